#pragma once

#include "Runtime/Foundation/Compression/Compressor.h"
#include "Runtime/Foundation/Compression/Decompressor.h"

// LZ4 blocks (no frame): the whole block is decoded or encoded in one call; streams are refused.

class LZ4Decompressor : public Decompressor
{
public:
    explicit LZ4Decompressor(int label) : Decompressor(label) {}

    CompressionType GetCompressionType() const override { return kCompressionLZ4; }
    bool DecompressMemory(const void* source, size_t& sourceSize, void* destination, size_t& destinationSize) override;
    bool BeginStream(void** state) override;
    void EndStream(void** state) override;
    bool DecompressStream(void** state, const void* source, size_t& sourceSize, void* destination,
                          size_t& destinationSize, bool finish) override;
};

class LZ4Compressor : public Compressor
{
public:
    explicit LZ4Compressor(int label) : Compressor(label) {}

    CompressionType GetCompressionType() const override { return kCompressionLZ4; }
    // n + n / 255 + 16 up to 0x7E000000 bytes, else 0.
    size_t GetMaxCompressedSize(size_t sourceSize) const override;
    bool CompressMemory(const void* source, size_t sourceSize, void* destination, size_t& destinationSize) override;
};
