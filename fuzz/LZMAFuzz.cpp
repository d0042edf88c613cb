// Raw LZMA data from data files: the one-shot form with a destination size taken from the input, and the
// stream form fed in pieces.
#include "Runtime/Foundation/Compression/Decompressor.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const size_t destinationSize = input.TakeSize(1 << 16);
    const size_t piece = input.TakeSize(255) + 1;
    // Most runs narrow the stored window to 64 KiB: a decoder window of up to the accepted maximum per run
    // would leave little time for the data behind the header.
    const bool keepWindow = input.TakeSize(15) == 0;
    std::vector<uint8_t> bytes(input.Rest(), input.Rest() + input.RestSize());
    if (!keepWindow && bytes.size() >= 5) {
        uint32_t window = 0;
        std::memcpy(&window, bytes.data() + 1, 4);
        window = std::min<uint32_t>(window, 1u << 16);
        std::memcpy(bytes.data() + 1, &window, 4);
    }
    Decompressor* decompressor = CreateDecompressor(kCompressionLZMA, kMemFile);
    DecompressAtOnceAndInPieces(*decompressor, bytes.data(), bytes.size(), destinationSize, piece);
    delete decompressor;
    return 0;
}
