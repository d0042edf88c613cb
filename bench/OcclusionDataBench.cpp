// Loads, checks and validates a baked occlusion blob of about 4 MB (4,096 tiles) in each byte order, against a
// plain copy of the same bytes plus one pass that sums every 32-bit word (reversing each word for the other
// order): the least any loader of the other order must do, and a pass over the copy for the checks. Both sides
// write into warm memory (the loader through an allocator that hands out one reused block). Each side checks its
// work: the loader's block checks 0, validates and holds the blob's memory-order words; the sum equals the sum of
// the memory-order words. Prints the ratios of medians over interleaved rounds (target at most 2) and the load
// average.
#include "bench/BenchTimings.h"

#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDataValidation.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"
#include "Tools/DataWriter/OcclusionBakeGrid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
struct Blobs
{
    std::vector<uint8_t> native;
    std::vector<uint8_t> other;
    uint32_t sum = 0;
};

const Blobs& GetBlobs()
{
    static const Blobs blobs = [] {
        Blobs made;
        OcclusionBakeGridShape shape;
        shape.world = {{0, 0, 0}, {1024, 64, 1024}};
        shape.levels = 12;
        shape.objectsPerTile = 2;
        std::string error;
        OcclusionBakeOptions options;
        if (!BakeOcclusionData(MakeOcclusionBakeGrid(shape), options, made.native, error))
            std::fprintf(stderr, "the benchmark blob was not baked: %s\n", error.c_str());
        options.otherByteOrder = true;
        BakeOcclusionData(MakeOcclusionBakeGrid(shape), options, made.other, error);
        for (size_t at = 0; at + 4 <= made.native.size(); at += 4) {
            uint32_t word;
            std::memcpy(&word, made.native.data() + at, 4);
            made.sum += word;
        }
        return made;
    }();
    return blobs;
}

// Hands out one block, allocated once, for every load.
class ReusedBlockAllocator : public OcclusionAllocator
{
public:
    explicit ReusedBlockAllocator(size_t size)
        : m_Block(static_cast<uint8_t*>(std::aligned_alloc(64, size))), m_Size(size)
    {
        std::memset(m_Block, 0, m_Size);
    }
    ~ReusedBlockAllocator() override { std::free(m_Block); }
    void* Allocate(size_t bytes) override { return bytes <= m_Size ? m_Block : nullptr; }
    void Free(void*) override {}

private:
    uint8_t* m_Block;
    size_t m_Size;
};

void LoadAndValidate(benchmark::State& state, const std::vector<uint8_t>& blob)
{
    const Blobs& blobs = GetBlobs();
    ReusedBlockAllocator allocator((blob.size() + 20 + 63) & ~size_t(63));
    bool sound = true;
    for (auto _ : state) {
        OcclusionMemoryStream stream(blob.data(), blob.size());
        OcclusionData* data = LoadOcclusionData(stream, &allocator);
        sound = sound && data && CheckOcclusionData(data) == kOcclusionDataValid && ValidateOcclusionData(data).empty();
        benchmark::DoNotOptimize(data);
        FreeOcclusionData(data, &allocator);
    }
    // The last block stays in the allocator's memory: all of its words must be the memory order's.
    OcclusionMemoryStream stream(blob.data(), blob.size());
    const OcclusionData* data = LoadOcclusionData(stream, &allocator);
    CheckWork(state, sound, "every block loaded, checked 0 and validated") &&
        CheckWork(state, data && std::memcmp(OcclusionBytes(data), blobs.native.data(), blobs.native.size()) == 0,
                  "the loaded block holds the blob's words in memory order");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
}

void CopyAndSum(benchmark::State& state, const std::vector<uint8_t>& blob, bool reverse)
{
    const Blobs& blobs = GetBlobs();
    // The destination sits where the loader puts its block: 16 bytes past a 64-byte boundary.
    const size_t bytes = (blob.size() + 16 + 63) & ~size_t(63);
    uint8_t* buffer = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
    std::memset(buffer, 0, bytes);
    uint32_t* copy = reinterpret_cast<uint32_t*>(buffer + 16);
    uint32_t sum = 0;
    for (auto _ : state) {
        std::memcpy(copy, blob.data(), blob.size());
        benchmark::ClobberMemory();
        sum = 0;
        const size_t words = blob.size() / 4;
        if (reverse)
            for (size_t index = 0; index < words; ++index)
                sum += __builtin_bswap32(copy[index]);
        else
            for (size_t index = 0; index < words; ++index)
                sum += copy[index];
        KeepInMemory(sum);
    }
    std::free(buffer);
    CheckEqual(state, sum, blobs.sum, "the sum of the copied words");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
}

void BM_LoadNative(benchmark::State& state)
{
    LoadAndValidate(state, GetBlobs().native);
}
void BM_CopyNative(benchmark::State& state)
{
    CopyAndSum(state, GetBlobs().native, false);
}
void BM_LoadOther(benchmark::State& state)
{
    LoadAndValidate(state, GetBlobs().other);
}
void BM_CopyOther(benchmark::State& state)
{
    CopyAndSum(state, GetBlobs().other, true);
}
BENCHMARK(BM_LoadNative)->Name("MemoryOrder/LoadCheckValidate")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CopyNative)->Name("MemoryOrder/CopyAndSum")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LoadOther)->Name("OtherOrder/LoadCheckValidate")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CopyOther)->Name("OtherOrder/CopyAndReversedSum")->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    std::printf("blob: %zu bytes, 4096 tiles\n", GetBlobs().native.size());
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf(
            "\nloader / yardstick, memory order = %.2f, other order = %.2f (medians; target at most 2 each)\n",
            reporter.Ratio("MemoryOrder/LoadCheckValidate/real_time", "MemoryOrder/CopyAndSum/real_time"),
            reporter.Ratio("OtherOrder/LoadCheckValidate/real_time", "OtherOrder/CopyAndReversedSum/real_time"));
    });
}
