#include "Runtime/Foundation/Containers/BlockPool.h"
#include "Runtime/Foundation/Containers/VersionedHandlePool.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Foundation/Strings/RefCountedString.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace {
// The last pass's 64 blocks or handles were all given, and all different.
template <typename T> void CheckDistinct(benchmark::State& state, const T (&items)[64])
{
    const std::set<T> distinct(std::begin(items), std::end(items));
    CheckWork(state, distinct.size() == 64 && !distinct.count(T{}), "the last pass got 64 different ones");
}

// Allocating and freeing 64 blocks of 48 bytes: the pool against the labelled heap entry points.
void BM_BlockPoolAllocateFree(benchmark::State& state)
{
    BlockPool pool(false, "bench", 48, 64 * 1024);
    void* blocks[64];
    for (auto _ : state) {
        for (void*& block : blocks)
            block = pool.Allocate();
        benchmark::DoNotOptimize(blocks);
        for (void* block : blocks)
            pool.Free(block);
    }
    CheckDistinct(state, blocks);
}
BENCHMARK(BM_BlockPoolAllocateFree);

void BM_HeapAllocateFree(benchmark::State& state)
{
    void* blocks[64];
    for (auto _ : state) {
        for (void*& block : blocks)
            block = AllocateWithLabel(48, kMemPoolAlloc, 16, "", 0);
        benchmark::DoNotOptimize(blocks);
        for (void* block : blocks)
            FreeWithLabel(block, kMemPoolAlloc);
    }
    CheckDistinct(state, blocks);
}
BENCHMARK(BM_HeapAllocateFree);

void BM_VersionedHandleAllocateFree(benchmark::State& state)
{
    VersionedHandlePool pool;
    uint32_t handles[64];
    for (auto _ : state) {
        for (uint32_t& handle : handles)
            handle = pool.Allocate();
        for (uint32_t handle : handles)
            pool.FreeHandle(handle);
    }
    CheckDistinct(state, handles);
}
BENCHMARK(BM_VersionedHandleAllocateFree);

void BM_DynamicArrayPushBack(benchmark::State& state)
{
    size_t size = 0;
    int last = -1;
    for (auto _ : state) {
        dynamic_array<int> array;
        for (int i = 0; i < state.range(0); ++i)
            array.push_back(i);
        benchmark::DoNotOptimize(array.data());
        size = array.size();
        last = array.back();
    }
    CheckWork(state, size == size_t(state.range(0)) && last == state.range(0) - 1, "the last array holds every value");
}
BENCHMARK(BM_DynamicArrayPushBack)->Arg(16)->Arg(4096);

void BM_CommonStringFind(benchmark::State& state)
{
    CommonStringTable::Create();
    std::vector<EngineString> names = {"m_Name", "Transform", "m_GameObject", "not a common name", "PPtr<Texture2D>"};
    int64_t found = 0, perPass = 0;
    for (const EngineString& name : names)
        perPass += CommonStringTable::Find(name.c_str()) != nullptr;
    for (auto _ : state) {
        for (const EngineString& name : names) {
            const char* common = CommonStringTable::Find(name.c_str());
            benchmark::DoNotOptimize(common);
            found += common != nullptr;
        }
    }
    CheckWork(state, perPass > 0 && perPass < int64_t(names.size()), "some names are common, not all") &&
        CheckEqual(state, found, int64_t(state.iterations()) * perPass, "the common names found");
    CommonStringTable::Destroy();
}
BENCHMARK(BM_CommonStringFind);

// Copying a counted text: one atomic increment and decrement per copy.
void BM_RefCountedStringCopy(benchmark::State& state)
{
    RefCountedString source;
    source.Set("a text that is not a common name", kMemString);
    bool shared = true;
    for (auto _ : state) {
        RefCountedString copy(source);
        benchmark::DoNotOptimize(copy.GetText());
        shared = shared && copy.GetText() == source.GetText();
    }
    CheckWork(state, shared, "every copy shares the text");
}
BENCHMARK(BM_RefCountedStringCopy);

void BM_FormatString(benchmark::State& state)
{
    constexpr const char* kFormatted = "level12 sharedassets 1.500000";
    size_t size = 0;
    char tail = 0;
    for (auto _ : state) {
        EngineString text = FormatString("level%d %s %f", 12, "sharedassets", 1.5);
        benchmark::DoNotOptimize(text.data());
        size = text.size();
        tail = text.empty() ? 0 : text.back();
    }
    CheckWork(state, size == std::strlen(kFormatted) && tail == '0', "the last text is formatted whole");
}
BENCHMARK(BM_FormatString);

// Folding the line breaks of a text of N lines, as a report does for a message with a long trace.
void BM_ReplaceStringLineBreaks(benchmark::State& state)
{
    EngineString lines;
    for (int i = 0; i < state.range(0); ++i)
        lines += "0x00007f0000001000 (libexample.so) ExampleFunction(int, float)\r\n";
    size_t size = 0;
    for (auto _ : state) {
        EngineString text = lines;
        ReplaceString(text, "\r\n", "\n");
        benchmark::DoNotOptimize(text.data());
        size = text.size();
    }
    CheckEqual(state, size, lines.size() - size_t(state.range(0)), "the last text's length with its breaks folded");
}
BENCHMARK(BM_ReplaceStringLineBreaks)->Arg(16)->Arg(1024);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nblock pool / labelled heap, 64 blocks of 48 bytes = %.2f\n",
                    reporter.Ratio("BM_BlockPoolAllocateFree", "BM_HeapAllocateFree"));
    });
}
