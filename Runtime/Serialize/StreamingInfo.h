#pragma once

#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

// The path of a streamed resource: a string whose "Array" node carries meta flag 1 in the stored layout.
struct StreamingInfoPath : EngineString
{
    using EngineString::EngineString;
    using EngineString::operator=;
};

template <> struct SerializeTraits<StreamingInfoPath>
{
    static const char* GetTypeString() { return "string"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(StreamingInfoPath& data, TransferFunction& transfer)
    {
        transfer.TransferString(static_cast<EngineString&>(data), 1);
    }
};

// Where a resource's bytes lie in a companion file: offset and size in it, and its path.
struct StreamingInfo
{
    static const char* GetTypeString() { return "StreamingInfo"; }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(offset, "offset");
        transfer.Transfer(size, "size");
        transfer.Transfer(path, "path");
        transfer.Align();
    }

    uint32_t offset = 0;
    uint32_t size = 0;
    StreamingInfoPath path;
};
