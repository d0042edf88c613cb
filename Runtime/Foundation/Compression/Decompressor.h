#pragma once

#include "Runtime/Foundation/Compression/CompressionCodec.h"

// Decodes blocks stored in archives, bundles and shader blobs. Sizes are in/out: on success the source
// size becomes the bytes consumed and the destination size the bytes produced; the destination capacity is
// never exceeded. Every failure is a plain false: callers report it in their own words.
class Decompressor : public CompressionCodec
{
public:
    virtual bool DecompressMemory(const void* source, size_t& sourceSize, void* destination,
                                  size_t& destinationSize) = 0;

    // A stream keeps its decoder in *state, which starts out null; EndStream frees it and nulls the slot.
    virtual bool BeginStream(void** state) = 0;
    virtual void EndStream(void** state) = 0;
    virtual bool DecompressStream(void** state, const void* source, size_t& sourceSize, void* destination,
                                  size_t& destinationSize, bool finish) = 0;

protected:
    using CompressionCodec::CompressionCodec;
};

// LZMA for kCompressionLZMA, LZ4 for kCompressionLZ4 and kCompressionLZ4HC, null for anything else.
Decompressor* CreateDecompressor(CompressionType type, int label);
