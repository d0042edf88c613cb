// Labelled allocation against glibc malloc and mimalloc on the same workloads.
// mimalloc is loaded with dlopen and RTLD_LOCAL: linked normally it would replace malloc for the whole
// process and the glibc figures would measure mimalloc.
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/Tlsf.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {
using MallocFunction = void* (*)(size_t);
using FreeFunction = void (*)(void*);

MallocFunction g_MiMalloc = nullptr;
FreeFunction g_MiFree = nullptr;

bool LoadMimalloc()
{
    void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    g_MiMalloc = reinterpret_cast<MallocFunction>(dlsym(library, "mi_malloc"));
    g_MiFree = reinterpret_cast<FreeFunction>(dlsym(library, "mi_free"));
    return g_MiMalloc && g_MiFree;
}

struct Orbel
{
    static void* Allocate(size_t size) { return AllocateWithLabel(size, kMemDefault, 16, "", __LINE__); }
    static void Free(void* block) { FreeWithLabel(block, kMemDefault); }
};

struct Glibc
{
    static void* Allocate(size_t size) { return std::malloc(size); }
    static void Free(void* block) { std::free(block); }
};

struct Mimalloc
{
    static void* Allocate(size_t size) { return g_MiMalloc(size); }
    static void Free(void* block) { g_MiFree(block); }
};

// One TLSF pool and nothing around it (no label, no lock, no heap layers): the floor under the heap's mixed
// churn, since every block above the bucket sizes ends in a pool like this one.
struct BarePool
{
    static constexpr size_t kBytes = 16 * 1048576;
    static TlsfControl* Control()
    {
        static TlsfControl* control = TlsfCreate(std::aligned_alloc(16, kBytes), kBytes);
        return control;
    }
    static void* Allocate(size_t size) { return TlsfAllocateAligned(Control(), 16, size); }
    static void Free(void* block) { TlsfFree(Control(), block); }
};

// The main thread's default heap alone, its front of freed blocks before its pools, without a label, the bucket
// allocator, the dual-thread layer or a lock: the floor of the general path under the mixed churn (the smallest
// sizes, which the bucket allocator serves above, take the front here). It keeps its emptied pools like the
// default heap: giving them back would free large system blocks, which raises glibc's trim threshold for the
// rest of the process and so would change the glibc rows.
struct BareHeap
{
    static DynamicHeapAllocator& Heap()
    {
        static DynamicHeapAllocator* heap = [] {
            static DynamicHeapAllocator made(4 * 1048576, 1024, false, "BENCH_HEAP");
            made.SetSparePoolLimit(128 * 1048576);
            return &made;
        }();
        return *heap;
    }
    static void* Allocate(size_t size) { return Heap().Allocate(size, 16); }
    static void Free(void* block) { Heap().Deallocate(block); }
};

// A bare thread-local free list per 16-byte size class and nothing around it (no label, no counts, no owner or
// range checks, pages never given back): the floor under the small-block churn. A free finds the block's class
// in its page's first word, as any allocator without block headers must look it up from the address.
struct BareCache
{
    static constexpr size_t kPage = 16384;
    static constexpr size_t kClasses = 8;
    struct Node
    {
        Node* next;
    };
    struct Lists
    {
        Node* heads[kClasses];
    };
    static inline thread_local Lists t_Lists{};
    static __attribute__((noinline)) Node* Carve(size_t index)
    {
        char* page = static_cast<char*>(std::aligned_alloc(kPage, kPage));
        *reinterpret_cast<size_t*>(page) = index;
        size_t stride = (index + 1) * 16;
        Node* head = nullptr;
        for (char* block = page + kPage - stride; block >= page + 16; block -= stride)
            head = new (block) Node{head};
        return head;
    }
    static void* Allocate(size_t size)
    {
        size_t index = (size - 1) >> 4;
        Node* node = t_Lists.heads[index];
        if (__builtin_expect(!node, 0))
            node = Carve(index);
        t_Lists.heads[index] = node->next;
        return node;
    }
    static void Free(void* block)
    {
        if (!block)
            return;
        size_t index = *reinterpret_cast<size_t*>(reinterpret_cast<uintptr_t>(block) & ~(kPage - 1));
        t_Lists.heads[index] = new (block) Node{t_Lists.heads[index]};
    }
};

constexpr size_t kLiveBlocks = 256;
constexpr size_t kSizeCount = 4096;

std::vector<size_t> MakeSizes(size_t smallest, size_t largest, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<size_t> sizes(kSizeCount);
    for (size_t& size : sizes) {
        // Mixed workloads favour small blocks the way real programs do: a log-uniform spread.
        double low = std::log2(static_cast<double>(smallest));
        double high = std::log2(static_cast<double>(largest));
        double exponent = low + (high - low) * std::uniform_real_distribution<double>(0.0, 1.0)(random);
        size = static_cast<size_t>(std::exp2(exponent));
    }
    return sizes;
}

// Each iteration frees one of the live blocks and allocates a new one in its place.
template <typename Heap> void Churn(benchmark::State& state, size_t smallest, size_t largest)
{
    std::vector<size_t> sizes = MakeSizes(smallest, largest, 1234u + static_cast<unsigned>(state.thread_index()));
    std::vector<void*> live(kLiveBlocks, nullptr);
    size_t step = 0;
    for (auto _ : state) {
        size_t slot = step % kLiveBlocks;
        Heap::Free(live[slot]);
        void* block = Heap::Allocate(sizes[step % kSizeCount]);
        *static_cast<volatile char*>(block) = static_cast<char>(slot);
        live[slot] = block;
        ++step;
    }
    // Every live block is a block of its own: each still holds the mark of its slot.
    bool marked = true;
    for (size_t slot = 0; slot < std::min(step, kLiveBlocks); ++slot)
        marked = marked && live[slot] && *static_cast<volatile char*>(live[slot]) == static_cast<char>(slot);
    CheckWork(state, marked, "every live block holds its own mark");
    for (void* block : live)
        Heap::Free(block);
    state.SetItemsProcessed(state.iterations());
}

template <typename Heap> void SmallChurn(benchmark::State& state)
{
    Churn<Heap>(state, 16, 128);
}

template <typename Heap> void MixedChurn(benchmark::State& state)
{
    Churn<Heap>(state, 16, 65536);
}

// A loader's batch of objects of two classes, allocated one after another (in a bulk scope when asked), then all
// freed in the same order, as an unload does. Per object: one allocation and one free.
template <typename Heap, bool kBulk> void ObjectBatch(benchmark::State& state)
{
    constexpr size_t kObjects = 20000;
    constexpr size_t kObjectSizes[] = {232, 312};
    std::vector<void*> objects(kObjects);
    int64_t made = 0;
    for (auto _ : state) {
        {
            std::optional<BulkAllocationScope> scope;
            if (kBulk)
                scope.emplace();
            for (size_t i = 0; i < kObjects; ++i) {
                objects[i] = Heap::Allocate(kObjectSizes[i % 2]);
                *static_cast<volatile char*>(objects[i]) = 1;
            }
        }
        for (void* object : objects) {
            made += object != nullptr;
            Heap::Free(object);
        }
    }
    CheckEqual(state, made, int64_t(state.iterations()) * int64_t(kObjects), "the objects allocated");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjects));
}

// Time ratios of our heaps against the others on each workload both ran, medians of the rounds.
void PrintRatios(const TimingReporter& reporter)
{
    std::printf("\nTime ratios (ours / other; below 1 means ours is faster):\n");
    const std::vector<std::string> names = reporter.Names();
    for (const char* ours : {"Orbel/", "BareHeap/", "BarePool/", "BareCache/"}) {
        for (const std::string& name : names) {
            if (name.rfind(ours, 0) != 0)
                continue;
            const std::string workload = name.substr(std::strlen(ours));
            for (const char* other : {"Glibc/", "Mimalloc/", "BareCache/"}) {
                const double ratio = reporter.Ratio(name, other + workload);
                if (std::strcmp(ours, other) != 0 && ratio > 0.0)
                    std::printf("  %-9s %-36s vs %-9s %.2f\n", ours, workload.c_str(), other, ratio);
            }
        }
    }
}

void Register(const char* heap, void (*small)(benchmark::State&), void (*mixed)(benchmark::State&))
{
    std::string prefix = std::string(heap) + "/";
    benchmark::RegisterBenchmark((prefix + "SmallChurn").c_str(), small)->UseRealTime();
    benchmark::RegisterBenchmark((prefix + "SmallChurn").c_str(), small)->Threads(8)->UseRealTime();
    benchmark::RegisterBenchmark((prefix + "MixedChurn").c_str(), mixed)->UseRealTime();
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    Register("Orbel", SmallChurn<Orbel>, MixedChurn<Orbel>);
    benchmark::RegisterBenchmark("BareHeap/MixedChurn", MixedChurn<BareHeap>)->UseRealTime();
    benchmark::RegisterBenchmark("BarePool/MixedChurn", MixedChurn<BarePool>)->UseRealTime();
    benchmark::RegisterBenchmark("BareCache/SmallChurn", SmallChurn<BareCache>)->UseRealTime();
    benchmark::RegisterBenchmark("BareCache/SmallChurn", SmallChurn<BareCache>)->Threads(8)->UseRealTime();
    benchmark::RegisterBenchmark("Orbel/ObjectBatch", ObjectBatch<Orbel, false>)->UseRealTime();
    benchmark::RegisterBenchmark("Orbel/BulkObjectBatch", ObjectBatch<Orbel, true>)->UseRealTime();
    Register("Glibc", SmallChurn<Glibc>, MixedChurn<Glibc>);
    benchmark::RegisterBenchmark("Glibc/ObjectBatch", ObjectBatch<Glibc, false>)->UseRealTime();
    if (LoadMimalloc())
        Register("Mimalloc", SmallChurn<Mimalloc>, MixedChurn<Mimalloc>);
    else
        std::printf("libmimalloc.so.2 not found: mimalloc figures left out\n");
    return RunBenchProgram(argc, argv, &PrintRatios);
}
