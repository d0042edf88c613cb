#include "Runtime/Foundation/Compression/Decompressor.h"

#include "Runtime/Foundation/Compression/LZ4Compression.h"
#include "Runtime/Foundation/Compression/LZMACompression.h"

Decompressor* CreateDecompressor(CompressionType type, int label)
{
    switch (type) {
    case kCompressionLZMA:
        return new (label) LZMADecompressor(label);
    case kCompressionLZ4:
    case kCompressionLZ4HC:
        return new (label) LZ4Decompressor(label);
    default:
        return nullptr;
    }
}
