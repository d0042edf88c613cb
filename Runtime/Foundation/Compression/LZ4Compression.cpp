#include "Runtime/Foundation/Compression/LZ4Compression.h"

#include <lz4.h>

namespace {
// The library counts in int: sizes from here on cannot be handed to it.
constexpr size_t kLZ4SizeLimit = 0x7FFFFFFF;

bool AreUsableBuffers(const void* source, size_t sourceSize, const void* destination, size_t destinationSize)
{
    return sourceSize < kLZ4SizeLimit && destinationSize < kLZ4SizeLimit && (source != nullptr || sourceSize == 0) &&
           (destination != nullptr || destinationSize == 0);
}
} // namespace

bool LZ4Decompressor::DecompressMemory(const void* source, size_t& sourceSize, void* destination,
                                       size_t& destinationSize)
{
    if (!AreUsableBuffers(source, sourceSize, destination, destinationSize))
        return false;
    // The safe decoder never reads past the source nor writes past the capacity; an overrun is an error.
    const int produced = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
                                             static_cast<int>(sourceSize), static_cast<int>(destinationSize));
    if (produced <= 0)
        return false;
    destinationSize = static_cast<size_t>(produced);
    return true;
}

bool LZ4Decompressor::BeginStream(void**)
{
    return false;
}

void LZ4Decompressor::EndStream(void**)
{
}

bool LZ4Decompressor::DecompressStream(void**, const void*, size_t&, void*, size_t&, bool)
{
    return false;
}

size_t LZ4Compressor::GetMaxCompressedSize(size_t sourceSize) const
{
    if (sourceSize > static_cast<size_t>(LZ4_MAX_INPUT_SIZE))
        return 0;
    return static_cast<size_t>(LZ4_compressBound(static_cast<int>(sourceSize)));
}

bool LZ4Compressor::CompressMemory(const void* source, size_t sourceSize, void* destination, size_t& destinationSize)
{
    if (!AreUsableBuffers(source, sourceSize, destination, destinationSize))
        return false;
    const int written = LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination),
                                             static_cast<int>(sourceSize), static_cast<int>(destinationSize));
    if (written <= 0)
        return false;
    destinationSize = static_cast<size_t>(written);
    return true;
}
