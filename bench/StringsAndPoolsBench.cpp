#include "Runtime/Foundation/Containers/BlockPool.h"
#include "Runtime/Foundation/Containers/VersionedHandlePool.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Foundation/Strings/RefCountedString.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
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
}
BENCHMARK(BM_VersionedHandleAllocateFree);

void BM_DynamicArrayPushBack(benchmark::State& state)
{
    for (auto _ : state) {
        dynamic_array<int> array;
        for (int i = 0; i < state.range(0); ++i)
            array.push_back(i);
        benchmark::DoNotOptimize(array.data());
    }
}
BENCHMARK(BM_DynamicArrayPushBack)->Arg(16)->Arg(4096);

void BM_CommonStringFind(benchmark::State& state)
{
    CommonStringTable::Create();
    std::vector<EngineString> names = {"m_Name", "Transform", "m_GameObject", "not a common name", "PPtr<Texture2D>"};
    for (auto _ : state) {
        for (const EngineString& name : names)
            benchmark::DoNotOptimize(CommonStringTable::Find(name.c_str()));
    }
    CommonStringTable::Destroy();
}
BENCHMARK(BM_CommonStringFind);

// Copying a counted text: one atomic increment and decrement per copy.
void BM_RefCountedStringCopy(benchmark::State& state)
{
    RefCountedString source;
    source.Set("a text that is not a common name", kMemString);
    for (auto _ : state) {
        RefCountedString copy(source);
        benchmark::DoNotOptimize(copy.GetText());
    }
}
BENCHMARK(BM_RefCountedStringCopy);

void BM_FormatString(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatString("level%d %s %f", 12, "sharedassets", 1.5));
}
BENCHMARK(BM_FormatString);

// Folding the line breaks of a text of N lines, as a report does for a message with a long trace.
void BM_ReplaceStringLineBreaks(benchmark::State& state)
{
    EngineString lines;
    for (int i = 0; i < state.range(0); ++i)
        lines += "0x00007f0000001000 (libexample.so) ExampleFunction(int, float)\r\n";
    for (auto _ : state) {
        EngineString text = lines;
        ReplaceString(text, "\r\n", "\n");
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_ReplaceStringLineBreaks)->Arg(16)->Arg(1024);
} // namespace

BENCHMARK_MAIN();
