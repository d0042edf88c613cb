#pragma once

#include "Runtime/Serialize/StreamReaderMode.h"

// Reads fields in native (little-endian) order through a block cache.
class BinaryStreamReader : public StreamReaderMode<BinaryStreamReader, false>
{
public:
    explicit BinaryStreamReader(uint32_t flags, int memoryLabel = kMemSerialization)
        : StreamReaderMode(flags, memoryLabel)
    {
    }
};
