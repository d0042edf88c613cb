#pragma once

// Shared by the type-tree fuzz programs: a stored tree that was accepted is walked and then used to read data
// through the type-tree reader, which must stay inside its range whatever the tree and the data say.
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A value with a field of every kind the reader treats differently: fixed size, converted, text, array of
// variable elements.
struct FuzzElement
{
    static const char* GetTypeString() { return "Element"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(weight, "weight");
    }
    EngineString name;
    float weight = 0;
};

struct FuzzRecord
{
    static const char* GetTypeString() { return "Record"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "m_Count");
        transfer.Transfer(ratio, "m_Ratio");
        transfer.Transfer(label, "m_Name");
        transfer.Transfer(values, "m_Values");
        transfer.Transfer(elements, "m_Elements");
        uint32_t size = 0;
        transfer.TransferTypelessDataSize("m_Data", size);
        std::vector<uint8_t> data(size);
        transfer.TransferTypelessData(size, data.data());
    }
    int32_t count = 0;
    double ratio = 0;
    EngineString label;
    dynamic_array<int16_t> values;
    std::vector<FuzzElement> elements;
};

inline void WalkAndReadWithTree(const TypeTree& tree, const uint8_t* data, size_t size, bool swapBytes)
{
    for (size_t index = 0; index < tree.Nodes().size(); ++index) {
        const TypeTreeIterator node(&tree, index);
        node.Type();
        node.Name();
        node.Parent();
        node.LastChild();
    }
    TypeTreesEqual(TypeTreeIterator(&tree, 0), TypeTreeIterator(&tree, 0));

    if (GetConverterRegistry().Count() == 0)
        RegisterAllConverters();
    dynamic_array<uint8_t> buffer;
    buffer.assign(data, data + size);
    MemoryCacheReader cache(buffer);
    TypeTreeReader reader(swapBytes ? uint32_t(kSwapByteOrder) : 0u);
    reader.Setup(TypeTreeIterator(&tree, 0), 0, buffer.size());
    reader.GetCache().InitRead(cache, 0, buffer.size());
    FuzzRecord record;
    reader.Transfer(record, TypeTreeIterator(&tree, 0).Name());
    reader.GetCache().End();
}
