#pragma once

#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/ByteSwap.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"

#include "Runtime/Serialize/Tests/Support/StoredTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

// The object model's fixture with the player's own classes in place of the stand-ins under their class IDs.
class PlayerObjectTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        CommonStringTable::Create();
        InitializeObjectRegistry();
        EventManager::StaticInitialize();
        ManagerContext::Get().ClearAtStart();
        RegisterAllClassCallbacks();
        RegisterPlayerClassCallbacks();
        RegisterMoreClassCallbacks();
        RecordTestClass<TestPreloadData>();
        RegisterAllClasses();
        PlayerSettings::InitializeClass();
        ManagerContext::InitializeClassIDsEntry();
        SetObjectPersistence(&m_Persistence);
    }

    // Fixtures of modules above the player register their own classes here.
    virtual void RegisterMoreClassCallbacks() {}

    void TearDown() override
    {
        SetObjectPersistence(nullptr);
        DeleteAllObjects();
        ManagerContext::Get().ClearAtStart();
        PlayerSettings::CleanupClass();
        CleanupAllClasses();
        EventManager::StaticCleanup();
        CleanupObjectRegistry();
        CommonStringTable::Destroy();
    }
};

// The binary writer with every number in the other byte order: the data a machine of that order stored.
class SwappedStreamWriter : public TransferBase
{
public:
    static constexpr bool kIsReading = false;

    SwappedStreamWriter() : TransferBase(kSwapByteOrder, kMemSerialization) {}

    void SetCacheWriter(CacheWriterBase& cache) { m_Cache.InitWrite(cache); }
    bool CompleteWriting() { return m_Cache.CompleteWriting(); }

    template <typename T> void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <typename T> void TransferBasicData(T& data) { Write(data); }
    void Align() { m_Cache.Align(); }
    bool TransferString(EngineString& text, uint32_t)
    {
        Write(static_cast<int32_t>(text.size()));
        m_Cache.WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        return false;
    }
    template <typename Array> void TransferSTLStyleArray(Array& data, uint32_t)
    {
        Write(static_cast<int32_t>(data.size()));
        for (auto& element : data)
            SerializeTraits<typename Array::value_type>::Transfer(element, *this);
    }
    void TransferPPtr(int& instanceID)
    {
        Write(static_cast<int32_t>(instanceID));
        Write(int64_t(0));
    }

private:
    template <typename T> void Write(T value)
    {
        SwapEndianBytes(value);
        m_Cache.Write(value);
    }

    BufferedCacheWriter m_Cache;
};

template <typename T> dynamic_array<uint8_t> WriteSwapped(T& object)
{
    dynamic_array<uint8_t> buffer;
    MemoryCacheWriter cache(buffer);
    SwappedStreamWriter writer;
    writer.SetCacheWriter(cache);
    object.Transfer(writer);
    EXPECT_TRUE(writer.CompleteWriting());
    return buffer;
}

enum class CopyMode
{
    Binary,
    Swapped,
    TypeTree,
};
inline constexpr CopyMode kCopyModes[] = {CopyMode::Binary, CopyMode::Swapped, CopyMode::TypeTree};

inline const char* ModeName(CopyMode mode)
{
    return mode == CopyMode::Binary ? "binary" : mode == CopyMode::Swapped ? "swapped" : "type tree";
}

// Writes the object in the form the mode reads and reads it into target; false when the data ran out.
template <typename T> bool CopyThrough(CopyMode mode, T& source, T& target)
{
    dynamic_array<uint8_t> buffer;
    switch (mode) {
    case CopyMode::Binary:
        return WriteObjectToBuffer(source, buffer) && ReadObjectFromBuffer(target, buffer);
    case CopyMode::Swapped:
        return ReadSwappedObjectFromBuffer(target, WriteSwapped(source));
    case CopyMode::TypeTree: {
        TypeTree tree;
        GenerateTypeTree(source, tree);
        return WriteObjectToBuffer(source, buffer) && ReadObjectWithTypeTree(target, tree, buffer);
    }
    }
    return false;
}

inline std::vector<uint8_t> BytesOf(Object& object)
{
    dynamic_array<uint8_t> buffer;
    EXPECT_TRUE(WriteObjectToBuffer(object, buffer));
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

inline std::vector<std::string> ChildNames(const TypeTree& tree, const char* path)
{
    std::vector<std::string> names;
    TypeTreeIterator node = TypeTreeIterator(&tree, 0);
    if (*path)
        node = node.FindChildByPath(path);
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        names.push_back(child.Name());
    return names;
}
