#pragma once

#include "Runtime/Foundation/Compression/Compressor.h"
#include "Runtime/Foundation/Compression/Decompressor.h"

// Raw LZMA (LZMA1) data: a 5-byte properties header (lc/lp/pb byte, 32-bit little-endian dictionary size)
// followed by the stream, with or without an end marker. The uncompressed size is not stored: the caller
// knows it and sizes the destination. Decoder memory comes from the label "File".

constexpr size_t kLZMAPropertiesSize = 5;

// The largest dictionary (decoder window) accepted from data: the header sizes the decoder's memory, and data
// files are outside input. The memory form narrows a larger window to its destination, which decodes the same;
// a stream, whose output size is unknown, is refused.
constexpr uint32_t kMaxLZMADictionarySize = 128u * 1024u * 1024u;

class LZMADecompressor : public Decompressor
{
public:
    explicit LZMADecompressor(int label) : Decompressor(label) {}

    CompressionType GetCompressionType() const override { return kCompressionLZMA; }
    bool DecompressMemory(const void* source, size_t& sourceSize, void* destination, size_t& destinationSize) override;

    // A stream takes the properties header in its first call (at least 5 bytes), then data in pieces of any
    // size; each call decodes as far as input and output room allow.
    bool BeginStream(void** state) override;
    void EndStream(void** state) override;
    bool DecompressStream(void** state, const void* source, size_t& sourceSize, void* destination,
                          size_t& destinationSize, bool finish) override;
};

// Writes the same layout without an end marker. The engine's factory does not hand it out (the player never
// writes LZMA); tools that build data folders create it directly.
class LZMACompressor : public Compressor
{
public:
    explicit LZMACompressor(int label, int preset = 6) : Compressor(label), m_Preset(preset) {}

    CompressionType GetCompressionType() const override { return kCompressionLZMA; }
    size_t GetMaxCompressedSize(size_t sourceSize) const override;
    bool CompressMemory(const void* source, size_t sourceSize, void* destination, size_t& destinationSize) override;

private:
    int m_Preset;
};
