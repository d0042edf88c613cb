// LZ4 blocks from data files: the one-shot form with a destination size taken from the input, and the
// stream form fed in pieces.
#include "Runtime/Foundation/Compression/Decompressor.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const size_t destinationSize = input.TakeSize(1 << 16);
    const size_t piece = input.TakeSize(255) + 1;
    Decompressor* decompressor = CreateDecompressor(kCompressionLZ4, kMemFile);
    DecompressAtOnceAndInPieces(*decompressor, input.Rest(), input.RestSize(), destinationSize, piece);
    delete decompressor;
    return 0;
}
