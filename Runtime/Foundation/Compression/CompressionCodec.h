#pragma once

#include "Runtime/Foundation/Compression/CompressionType.h"

#include <cstddef>
#include <new>

// Common base of compressors and decompressors: each lives in a block of the memory label its creator
// chose, and `delete` returns it there. Create codecs with `new (label) Codec(label)`, which gives null when
// the memory system has no block.
class CompressionCodec
{
public:
    CompressionCodec(const CompressionCodec&) = delete;
    CompressionCodec& operator=(const CompressionCodec&) = delete;
    virtual ~CompressionCodec() = default;

    virtual CompressionType GetCompressionType() const = 0;

    int GetMemoryLabel() const { return m_MemoryLabel; }

    static void* operator new(size_t size, int label) noexcept;
    static void operator delete(void* block, int label); // only used when a constructor throws
    void operator delete(CompressionCodec* codec, std::destroying_delete_t);

protected:
    explicit CompressionCodec(int label) : m_MemoryLabel(label) {}

private:
    int m_MemoryLabel;
};
