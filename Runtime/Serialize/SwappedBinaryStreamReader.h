#pragma once

#include "Runtime/Serialize/StreamReaderMode.h"

// Reads data of the other byte order: every 2-, 4- and 8-byte value is fully reversed; single bytes and raw
// byte arrays are not.
class SwappedBinaryStreamReader : public StreamReaderMode<SwappedBinaryStreamReader, true>
{
public:
    explicit SwappedBinaryStreamReader(uint32_t flags, int memoryLabel = kMemSerialization)
        : StreamReaderMode(flags, memoryLabel)
    {
    }
};
