#include "Runtime/Foundation/Compression/Compressor.h"

#include "Runtime/Foundation/Compression/LZ4Compression.h"

bool Compressor::BeginStream(void**, int)
{
    return false;
}

void Compressor::EndStream(void**)
{
}

bool Compressor::CompressStream(void**, const void*, size_t&, void*, size_t&, bool)
{
    return false;
}

Compressor* CreateCompressor(CompressionType type, int label)
{
    if (type == kCompressionLZ4)
        return new (label) LZ4Compressor(label);
    return nullptr;
}
