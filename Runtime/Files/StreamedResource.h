#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <string_view>

// A byte range of a companion file of a serialized file (audio data stored beside it).
struct StreamedResource
{
    static const char* GetTypeString() { return "StreamedResource"; }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source", 1);
        transfer.Align();
        transfer.Transfer(m_Offset, "m_Offset", 1);
        transfer.Transfer(m_Size, "m_Size", 1);
    }

    bool operator==(const StreamedResource& other) const
    {
        return m_Source == other.m_Source && m_Offset == other.m_Offset && m_Size == other.m_Size;
    }

    EngineString m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;
};

// The file that holds the resource's bytes. The source comes from game data: it is taken relative to the
// folder of the serialized file that stores the record (a source spelt with that folder in front is accepted
// too) and refused, with out cleared and the reason reported, when it would reach outside that folder.
bool ResolveStreamedResourceSource(const StreamedResource& resource, std::string_view serializedFilePath,
                                   EngineString& out);
