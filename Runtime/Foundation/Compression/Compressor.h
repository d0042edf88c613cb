#pragma once

#include "Runtime/Foundation/Compression/CompressionCodec.h"

// Encodes blocks for archives. None of the engine's compressors can stream: the stream operations refuse.
class Compressor : public CompressionCodec
{
public:
    // Room a destination needs for any source of this size; 0 when the size is too large to compress.
    virtual size_t GetMaxCompressedSize(size_t sourceSize) const = 0;
    // On success the destination size becomes the compressed size; false when it does not fit.
    virtual bool CompressMemory(const void* source, size_t sourceSize, void* destination, size_t& destinationSize) = 0;

    virtual bool BeginStream(void** state, int level);
    virtual void EndStream(void** state);
    virtual bool CompressStream(void** state, const void* source, size_t& sourceSize, void* destination,
                                size_t& destinationSize, bool finish);

protected:
    using CompressionCodec::CompressionCodec;
};

// An LZ4 compressor for kCompressionLZ4; null for every other type (LZMA and kCompressionLZ4HC included).
Compressor* CreateCompressor(CompressionType type, int label);
