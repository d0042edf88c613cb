// Loads, checks and validates a baked occlusion blob of about 4 MB (4,096 tiles) in each byte order, against a
// plain copy of the same bytes plus one pass that sums every 32-bit word (reversing each word for the other
// order): the least any loader of the other order must do, and a pass over the copy for the checks. Both sides
// write into warm memory (the loader through an allocator that hands out one reused block). Each side checks its
// work: the loader's block checks 0, validates and holds the blob's memory-order words; the sum equals the sum of
// the memory-order words. Prints the median of five interleaved rounds of each, the ratios (target at most 2) and
// the load average.
#include "bench/BenchTimings.h"

#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDataValidation.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"
#include "Tools/DataWriter/OcclusionBakeGrid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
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
        if (!sound || std::memcmp(OcclusionBytes(data), blobs.native.data(), 64) != 0)
            break;
        FreeOcclusionData(data, &allocator);
    }
    // The last block stays in the allocator's memory: all of its words must be the memory order's.
    OcclusionMemoryStream stream(blob.data(), blob.size());
    OcclusionData* data = LoadOcclusionData(stream, &allocator);
    if (!sound || !data || std::memcmp(OcclusionBytes(data), blobs.native.data(), blobs.native.size()) != 0)
        state.SkipWithError("the loaded block does not hold the blob's words or did not validate");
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
        benchmark::DoNotOptimize(sum);
    }
    std::free(buffer);
    if (sum != blobs.sum)
        state.SkipWithError("the sum of the copied words is not the blob's");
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

// Keeps every round's real time per iteration, for medians.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                m_Times[run.run_name.str()].push_back(run.GetAdjustedRealTime());
    }
    double Median(const std::string& name) const
    {
        auto found = m_Times.find(name);
        if (found == m_Times.end() || found->second.empty())
            return 0;
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        const size_t middle = times.size() / 2;
        return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    }
    size_t Rounds(const std::string& name) const
    {
        auto found = m_Times.find(name);
        return found == m_Times.end() ? 0 : found->second.size();
    }

private:
    std::map<std::string, std::vector<double>> m_Times;
};
} // namespace

int main(int argc, char** argv)
{
    std::printf("blob: %zu bytes, 4096 tiles\n", GetBlobs().native.size());
    MedianReporter reporter;
    if (!RunBenchmarksWithRepetitions(argc, argv, reporter))
        return 1;
    const std::pair<const char*, const char*> pairs[] = {
        {"MemoryOrder/LoadCheckValidate", "MemoryOrder/CopyAndSum"},
        {"OtherOrder/LoadCheckValidate", "OtherOrder/CopyAndReversedSum"}};
    for (const auto& [loader, yardstick] : pairs) {
        const double top = reporter.Median(std::string(loader) + "/real_time");
        const double bottom = reporter.Median(std::string(yardstick) + "/real_time");
        if (top > 0 && bottom > 0)
            std::printf("%s / %s: %.2f (medians of %zu and %zu rounds: %.0f / %.0f us; target at most 2)\n", loader,
                        yardstick, top / bottom, reporter.Rounds(std::string(loader) + "/real_time"),
                        reporter.Rounds(std::string(yardstick) + "/real_time"), top, bottom);
    }
    PrintLoadAverage();
    benchmark::Shutdown();
    return 0;
}
