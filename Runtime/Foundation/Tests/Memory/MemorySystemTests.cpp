#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Memory/DualThreadHeap.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Memory/StackAllocator.h"
#include "Runtime/Foundation/Memory/TLSAllocator.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include "Runtime/Foundation/Tests/Memory/LabelledPools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <iterator>
#include <malloc.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// Huge test requests must come back as null from the sanitizers' heaps too.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}
#endif

namespace {
const char* const kListOrder[] = {"ALLOC_DEFAULT",  "ALLOC_TEMP_JOB", "ALLOC_GFX",        "ALLOC_CACHEOBJECTS",
                                  "ALLOC_TYPETREE", "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
constexpr size_t kUnobtainable = size_t(1) << 50;

MemorySystem& Memory()
{
    return *GetMemorySystem();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Every run of digits becomes '#', so that lines compare without their figures.
std::string WithoutFigures(const std::string& line)
{
    std::string result;
    for (char c : line) {
        bool digit = c >= '0' && c <= '9';
        if (!digit)
            result += c;
        else if (result.empty() || result.back() != '#')
            result += '#';
    }
    return result;
}

void ExpectOverviewLines(const std::vector<std::string>& lines, size_t first)
{
    ASSERT_GE(lines.size(), first + std::size(kListOrder));
    for (size_t i = 0; i < std::size(kListOrder); ++i) {
        std::string expected = "[ " + std::string(kListOrder[i]) + " ] used: #B | peak: #B | reserved: #B ";
        EXPECT_EQ(WithoutFigures(lines[first + i]), expected);
    }
}

DualThreadHeap& DefaultHeap()
{
    return *static_cast<DualThreadHeap*>(Memory().GetAllocator(kMemDefault));
}
} // namespace

TEST(MemorySystem, OverviewListsTheSevenAllocatorsInListOrder)
{
    ASSERT_TRUE(Memory().IsActive());
    EXPECT_EQ(Memory().GetAllocatorCount(), 7);
    EngineString text;
    Memory().AppendMemoryOverview(text);
    std::string overview(text.c_str());
    ASSERT_EQ(overview.rfind("Memory overview\n\n", 0), 0u);
    std::vector<std::string> lines = Lines(overview);
    EXPECT_EQ(lines.size(), 2 + std::size(kListOrder));
    ExpectOverviewLines(lines, 2);
}

TEST(MemorySystem, LabelsReachTheirAllocators)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    struct Case
    {
        int label;
        const char* allocator;
    };
    const Case cases[] = {
        {kMemDynamicGeometry, "ALLOC_GFX"},        {kMemTexture, "ALLOC_GFX"},
        {kMemThread, "ALLOC_DEFAULT_THREAD"},      {kMemGfxThread, "ALLOC_GFX_THREAD"},
        {kMemSerialization, "ALLOC_CACHEOBJECTS"}, {kMemFile, "ALLOC_CACHEOBJECTS"},
        {kMemProfiler, "ALLOC_PROFILER"},          {kMemTypeTree, "ALLOC_TYPETREE"},
        {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},      {kMemTempAlloc, "ALLOC_TEMP_THREAD"},
        {kMemTempLabels, "ALLOC_DEFAULT"},         {kMemTempOverflow, "ALLOC_DEFAULT"},
        {kMemRegularLabels, "ALLOC_DEFAULT"},      {kMemNewDelete, "ALLOC_DEFAULT"},
        {kMemEditorMetric, "ALLOC_DEFAULT"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        Allocator* allocator = Memory().GetAllocator(test.label);
        ASSERT_NE(allocator, nullptr);
        EXPECT_STREQ(allocator->GetName(), test.allocator);
        for (size_t size : {24, 3000}) {
            void* block = AllocateWithLabel(size, test.label, 16, "", __LINE__);
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(allocator->Contains(block));
            std::memset(block, 0x5A, size);
            FreeWithLabel(block, test.label);
        }
    }
    // Nothing registers custom allocators: such labels are served by the default one.
    EXPECT_EQ(Memory().GetAllocator(kMemLabelCount + 3), nullptr);
    void* custom = AllocateWithLabel(100, kMemLabelCount + 3, 16, "", __LINE__);
    EXPECT_TRUE(Memory().GetAllocator(kMemDefault)->Contains(custom));
    FreeWithLabel(custom, kMemLabelCount + 3);
}

// The entry points serve small requests of labels served by a dual-thread heap from the bucket allocator, each
// size from its own bucket; a bucket block freed under any label goes back to it, and the counts stay exact.
TEST(MemorySystem, EntryPointsServeSmallRequestsFromTheirBucketAndTakeBucketBlocksBackUnderAnyLabel)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    BucketAllocator& buckets = *Memory().GetBucketAllocator();
    struct Case
    {
        size_t size;
        size_t alignment;
        int label;
        size_t bucketSize; // 0: not a bucket block
    };
    const Case cases[] = {
        {1, 16, kMemDefault, 16},       {16, 8, kMemNewDelete, 16},     {17, 16, kMemTexture, 32},
        {100, 16, kMemTypeTree, 112},   {128, 16, kMemDefault, 128},    {129, 16, kMemDefault, 0},
        {24, 32, kMemDefault, 0},       {24, 16, kMemThread, 0},        {24, 16, kMemTempJobAlloc, 0},
        {24, 16, kMemTempAlloc, 0},     {24, 16, kMemLabelCount + 3, 32},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "size " << test.size << " label " << test.label);
        buckets.ThreadCleanup();
        size_t usedBefore = buckets.GetAllocatedMemorySize();
        void* block = AllocateWithLabel(test.size, test.label, test.alignment, "", __LINE__);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, test.size);
        EXPECT_EQ(buckets.Contains(block), test.bucketSize != 0);
        if (test.bucketSize == 0) {
            FreeWithLabel(block, test.label);
            continue;
        }
        EXPECT_EQ(buckets.GetPtrSize(block), test.bucketSize);
        FreeWithLabel(block, kMemThread);
        buckets.ThreadCleanup();
        EXPECT_EQ(buckets.GetAllocatedMemorySize(), usedBefore);
    }
}

TEST(MemorySystem, SizeZeroAndAlignment)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    void* first = AllocateWithLabel(0, kMemDefault, 16, "", __LINE__);
    void* second = AllocateWithLabel(0, kMemDefault, 16, "", __LINE__);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_GE(Memory().GetAllocator(kMemDefault)->GetPtrSize(first), 1u);
    FreeWithLabel(first, kMemDefault);
    FreeWithLabel(second, kMemDefault);

    struct Case
    {
        size_t requested;
        size_t guaranteed;
    };
    const Case cases[] = {{0, 16}, {4, 16}, {8, 16}, {16, 16}, {32, 32}, {64, 64}, {4096, 4096}};
    for (const Case& test : cases) {
        for (int label : {kMemDefault, kMemTempAlloc, kMemTempJobAlloc, kMemGfxThread}) {
            for (size_t size : {8, 100, 5000}) {
                void* block = AllocateWithLabel(size, label, test.requested, "", __LINE__);
                ASSERT_NE(block, nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % test.guaranteed, 0u)
                    << "label " << label << " size " << size << " alignment " << test.requested;
                FreeWithLabel(block, label);
            }
        }
    }
}

TEST(MemorySystem, OverflowingSizesAreRefusedBeforeAnyAllocator)
{
    const size_t firstRefused = SIZE_MAX - 16 - MemorySystem::kOverflowMargin + 1;
    {
        ReportCapture capture;
        EXPECT_EQ(AllocateWithLabel(firstRefused, kMemDefault, 16, "", __LINE__), nullptr);
        EXPECT_EQ(AllocateWithOptions(SIZE_MAX, 16, kMemDefault, kMemoryOptionsReturnNullOnFailure, "", 1), nullptr);
        const std::string& text = capture.Finish();
        EXPECT_NE(text.find("Overflow in memory allocator."), std::string::npos);
        EXPECT_EQ(text.find("Could not allocate memory"), std::string::npos);
    }
    ReportCapture capture;
    EXPECT_EQ(AllocateWithOptions(firstRefused - 1, 16, kMemDefault, kMemoryOptionsReturnNullOnFailure, "", 1),
              nullptr);
    EXPECT_FALSE(capture.Contains("Overflow in memory allocator."));
}

TEST(MemorySystem, FailedRequestReportsOutOfMemoryUnlessAskedForNull)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    {
        ReportCapture capture;
        EXPECT_EQ(AllocateWithOptions(kUnobtainable, 16, kMemDefault, kMemoryOptionsReturnNullOnFailure, "", 7),
                  nullptr);
        EXPECT_FALSE(capture.Contains("Could not allocate memory"));
    }
    ReportCapture capture;
    EXPECT_EQ(AllocateWithLabel(kUnobtainable, kMemPhysics, 16, "Physics.cpp", 321), nullptr);
    const std::string& text = capture.Finish();
    std::string expected =
        "Could not allocate memory: System out of memory!\nTrying to allocate: " + std::to_string(kUnobtainable) +
        "B with 16 alignment. MemoryLabel: Physics\nAllocation happend at: Line:321 in "
        "Physics.cpp\nMemory overview\n\n";
    size_t start = text.find(expected);
    ASSERT_NE(start, std::string::npos) << text;
    ExpectOverviewLines(Lines(text.substr(start + expected.size())), 0);
    EXPECT_NE(text.find("DynamicHeapAllocator out of memory - Could not get memory for large allocation " +
                        std::to_string(kUnobtainable) + "!"),
              std::string::npos);
}

TEST(MemorySystem, FailingLargeRequestPrintsOutsideTheHeapLock)
{
    // Another thread holds the log lock (as the log code does while it allocates): the failing request blocks in
    // its first print, and must not keep the heap locked meanwhile.
    DynamicHeapAllocator heap(1048576, 0, true, "TEST_HEAP");
    Mutex& logLock = GetLogOutputMutex();
    logLock.Lock();
    std::thread failing([&heap] {
        ReportCapture capture;
        EXPECT_EQ(heap.Allocate(kUnobtainable, 16), nullptr);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto other = std::async(std::launch::async, [&heap] {
        void* block = heap.Allocate(64, 16);
        heap.Deallocate(block);
        return block != nullptr;
    });
    const bool finished = other.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    logLock.Unlock();
    failing.join();
    EXPECT_TRUE(finished) << "the heap stayed locked while the failing request waited to print";
    EXPECT_TRUE(other.get());
}

TEST(MemorySystem, ReallocateMovesBlocksBetweenAllocatorsAndKeepsContents)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    auto* block = static_cast<unsigned char*>(AllocateWithLabel(40, kMemDefault, 16, "", __LINE__));
    for (int i = 0; i < 40; ++i)
        block[i] = static_cast<unsigned char>(i);
    // Bucket block -> heap block of another allocator -> back to a bucket.
    block = static_cast<unsigned char*>(ReallocateWithLabel(block, 3000, 16, kMemDefault, 0, "", __LINE__));
    block = static_cast<unsigned char*>(ReallocateWithLabel(block, 5000, 16, kMemTexture, 0, "", __LINE__));
    EXPECT_TRUE(Memory().GetAllocator(kMemTexture)->Contains(block));
    block = static_cast<unsigned char*>(ReallocateWithLabel(block, 20, 16, kMemDefault, 0, "", __LINE__));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(block[i], static_cast<unsigned char>(i));
    EXPECT_EQ(ReallocateWithLabel(block, 0, 16, kMemDefault, 0, "", __LINE__), nullptr);
}

TEST(MemorySystem, FailedTemporaryReallocationEndsWithNullAndKeepsTheBlock)
{
    for (int label : {kMemTempAlloc, kMemTempJobAlloc, kMemTempOverflow}) {
        SCOPED_TRACE(label);
        auto* block = static_cast<unsigned char*>(AllocateWithLabel(64, label, 16, "", __LINE__));
        std::memset(block, 0x77, 64);
        ReportCapture capture; // the heaps' probe lines
        EXPECT_EQ(ReallocateWithLabel(block, kUnobtainable, 16, label, kMemoryOptionsReturnNullOnFailure, "", 1),
                  nullptr);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(block[i], 0x77);
        FreeWithLabel(block, label);
    }
}

TEST(MemorySystem, BlockFromTheFallbackHeapOutlivesTheSetUp)
{
    alignas(64) static char area[64 * 1024];
    MemorySystem* memory = MemorySystem::CreateInArea(area, sizeof(area));
    ASSERT_FALSE(memory->IsActive());
    auto* early = static_cast<unsigned char*>(memory->Allocate(64, 16, kMemBaseObject, 0, "", __LINE__));
    auto* earlyFreed = memory->Allocate(64, 16, kMemString, 0, "", __LINE__);
    std::memset(early, 0x3C, 64);
    EXPECT_TRUE(memory->GetFallbackAllocator()->Contains(early));

    {
        ReportCapture capture; // a second temporary allocator is reported
        memory->InitializeDefaultAllocators();
    }
    ASSERT_TRUE(memory->IsActive());
    auto* moved = static_cast<unsigned char*>(memory->Reallocate(early, 4000, 16, kMemSerialization, 0, "", 1));
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(memory->GetAllocator(kMemSerialization)->Contains(moved));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(moved[i], 0x3C);
    memory->Deallocate(earlyFreed, kMemPhysics);
    EXPECT_EQ(memory->GetFallbackAllocator()->GetNumberOfAllocations(), 0u);
    memory->Deallocate(moved, kMemSerialization);

    memory->DestroyAllocators();
    EXPECT_FALSE(memory->IsActive());
    void* late = memory->Allocate(100, 16, kMemDefault, 0, "", __LINE__);
    EXPECT_TRUE(memory->GetFallbackAllocator()->Contains(late));
    memory->Deallocate(late, kMemDefault);
    EXPECT_EQ(memory->GetFallbackAllocator()->GetNumberOfAllocations(), 0u);
}

TEST(MemorySystem, TemporaryRequestLargerThanTheMainStackOverflowsToTempJobAndTheStackGrows)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    StackAllocator* stack = TLSAllocator::GetCurrentAllocator();
    ASSERT_NE(stack, nullptr);
    ASSERT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->GetOverflowLabel(), kMemTempJobAlloc);
    size_t before = stack->GetBlockSize();
    size_t request = before + 4096;

    void* inStack = AllocateWithLabel(1000, kMemTempAlloc, 16, "", __LINE__);
    EXPECT_FALSE(stack->IsEmpty());
    void* overflowed = AllocateWithLabel(request, kMemTempAlloc, 16, "", __LINE__);
    ASSERT_NE(overflowed, nullptr);
    EXPECT_TRUE(Memory().GetAllocator(kMemTempJobAlloc)->Contains(overflowed));
    FreeWithLabel(overflowed, kMemTempAlloc);
    FreeWithLabel(inStack, kMemTempAlloc);
    EXPECT_TRUE(stack->IsEmpty());

    Memory().FrameMaintenance(false);
    EXPECT_GE(stack->GetBlockSize(), before + request);
    void* fits = AllocateWithLabel(request, kMemTempAlloc, 16, "", __LINE__);
    EXPECT_FALSE(stack->IsEmpty());
    FreeWithLabel(fits, kMemTempAlloc);
}

TEST(MemorySystem, TemporaryMemoryOnAThreadWithoutAStackComesFromTempOverflow)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    std::thread worker([] {
        Allocator* overflow = Memory().GetAllocator(kMemTempOverflow);
        void* block = AllocateWithLabel(2000, kMemTempAlloc, 16, "", __LINE__);
        EXPECT_TRUE(overflow->Contains(block));
        block = ReallocateWithLabel(block, 4000, 16, kMemTempAlloc, 0, "", __LINE__);
        EXPECT_TRUE(overflow->Contains(block));
        FreeWithLabel(block, kMemTempAlloc);
        EXPECT_FALSE(Memory().GetAllocator(kMemTempAlloc)->IsAssigned());

        // With its own stack the thread's temporary memory stays on it, and overflows to TempOverflow.
        Memory().ThreadInitialize(0);
        StackAllocator* stack = TLSAllocator::GetCurrentAllocator();
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->GetBlockSize(), MemorySystem::kOtherThreadTempSize);
        EXPECT_EQ(stack->GetOverflowLabel(), kMemTempOverflow);
        void* temp = AllocateWithLabel(100, kMemTempAlloc, 16, "", __LINE__);
        EXPECT_TRUE(stack->Contains(temp));
        void* grown = ReallocateWithLabel(temp, 100000, 16, kMemTempAlloc, 0, "", __LINE__);
        EXPECT_TRUE(overflow->Contains(grown));
        FreeWithLabel(grown, kMemTempAlloc);
        Memory().ThreadCleanup();
        EXPECT_EQ(TLSAllocator::GetCurrentAllocator(), nullptr);
    });
    worker.join();
}

TEST(MemorySystem, WorkerFreeIntoTheMainThreadHeapWaitsForTheMainThreadsNextHeapAllocation)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    DualThreadHeap& heap = DefaultHeap();
    DynamicHeapAllocator* mainHeap = heap.GetMainThreadHeap();
    void* block = AllocateWithLabel(4096, kMemDefault, 16, "", __LINE__);
    ASSERT_TRUE(mainHeap->Contains(block));
    size_t blockSize = mainHeap->GetPtrSize(block);

    std::thread worker([block] { FreeWithLabel(block, kMemDefault); });
    worker.join();
    EXPECT_EQ(heap.GetPendingFreeCount(), 1u);
    EXPECT_TRUE(mainHeap->Contains(block));

    void* small = AllocateWithLabel(64, kMemDefault, 16, "", __LINE__); // the bucket serves it: no drain
    EXPECT_EQ(heap.GetPendingFreeCount(), 1u);
    size_t usedBefore = mainHeap->GetAllocatedMemorySize();
    void* fresh = AllocateWithLabel(8192, kMemDefault, 16, "", __LINE__);
    EXPECT_EQ(heap.GetPendingFreeCount(), 0u);
    EXPECT_EQ(mainHeap->GetAllocatedMemorySize(), usedBefore - blockSize + mainHeap->GetPtrSize(fresh));
    FreeWithLabel(fresh, kMemDefault);
    FreeWithLabel(small, kMemDefault);
}

// Objects loaded on a worker fill pools of the default heap, and the main thread frees them all at an unload: the
// emptied pools stay for the next load, which then takes no fresh memory. Earlier tests and runs in the process
// may have left spare pools (and spare large blocks) in the heap: the load takes the spare pools before fresh
// memory, so the pools it fills are the fresh ones plus the spare ones it took.
TEST(MemorySystem, PoolsEmptiedByAnUnloadServeTheNextLoad)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    DynamicHeapAllocator* threadHeap = DefaultHeap().GetOtherThreadHeap();
    constexpr size_t kObjects = 30000;
    constexpr size_t kObjectSize = 200; // above the bucket allocator's blocks
    std::vector<void*> objects(kObjects);
    auto load = [&objects] {
        std::thread worker([&objects] {
            for (void*& object : objects)
                object = AllocateWithLabel(kObjectSize, kMemBaseObject, 16, "", __LINE__);
        });
        worker.join();
    };
    auto unload = [&objects] {
        for (void* object : objects)
            FreeWithLabel(object, kMemBaseObject);
    };
    size_t reservedBefore = threadHeap->GetReservedMemorySize();
    size_t spareBefore = threadHeap->GetSparePoolBytes();
    load();
    size_t reservedLoaded = threadHeap->GetReservedMemorySize();
    size_t spareLoaded = threadHeap->GetSparePoolBytes();
    size_t poolsFilled = (reservedLoaded - reservedBefore) + (spareBefore - spareLoaded);
    EXPECT_GE(poolsFilled, kObjects * kObjectSize);
    unload();
    EXPECT_EQ(threadHeap->GetReservedMemorySize(), reservedLoaded);
    EXPECT_EQ(threadHeap->GetSparePoolBytes() - spareLoaded, poolsFilled) << "every pool the load filled is kept";
    load();
    EXPECT_EQ(threadHeap->GetReservedMemorySize(), reservedLoaded) << "the second load took fresh pools";
    EXPECT_TRUE(threadHeap->CheckIntegrity());
    unload();
}

// A loading thread's bulk scope serves each label from that label's own allocator; once the scope ended, each
// allocator counts exactly the blocks in use, and the main thread frees them one by one as ever.
TEST(MemorySystem, BulkScopeKeepsEveryBlockWithItsLabelsAllocator)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    MemorySystem* memory = GetMemorySystem();
    const int labels[] = {kMemBaseObject, kMemTexture, kMemSerialization};
    constexpr size_t kBlocks = 500;
    std::vector<std::pair<void*, int>> blocks;
    blocks.reserve(kBlocks * std::size(labels));
    std::vector<size_t> usedBefore;
    for (int label : labels)
        usedBefore.push_back(memory->GetAllocator(label)->GetAllocatedMemorySize());
    std::thread worker([&blocks, &labels] {
        BulkAllocationScope scope;
        for (size_t i = 0; i < kBlocks; ++i) {
            for (int label : labels)
                blocks.emplace_back(AllocateWithLabel(200 + 16 * (i % 4), label, 16, "", __LINE__), label);
        }
    });
    worker.join();
    std::vector<size_t> used(std::size(labels), 0);
    for (const auto& [block, label] : blocks) {
        ASSERT_NE(block, nullptr);
        Allocator* allocator = memory->GetAllocator(label);
        ASSERT_TRUE(allocator->Contains(block)) << GetMemoryLabelName(label);
        used[static_cast<size_t>(std::find(std::begin(labels), std::end(labels), label) - std::begin(labels))] +=
            allocator->GetPtrSize(block);
    }
    for (size_t i = 0; i < std::size(labels); ++i) {
        EXPECT_EQ(memory->GetAllocator(labels[i])->GetAllocatedMemorySize(), usedBefore[i] + used[i])
            << GetMemoryLabelName(labels[i]);
    }
    for (const auto& [block, label] : blocks)
        FreeWithLabel(block, label);
    for (size_t i = 0; i < std::size(labels); ++i)
        EXPECT_EQ(memory->GetAllocator(labels[i])->GetAllocatedMemorySize(), usedBefore[i]);
}

TEST(MemorySystem, WorkerFreeWithAnotherAllocatorsLabelReachesTheOwner)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    std::thread worker([] {
        DynamicHeapAllocator* gfxThreadHeap =
            static_cast<DualThreadHeap*>(Memory().GetAllocator(kMemTexture))->GetOtherThreadHeap();
        size_t before = gfxThreadHeap->GetNumberOfAllocations();
        void* block = AllocateWithLabel(3000, kMemTexture, 16, "", __LINE__);
        EXPECT_EQ(gfxThreadHeap->GetNumberOfAllocations(), before + 1);
        FreeWithLabel(block, kMemDefault);
        EXPECT_EQ(gfxThreadHeap->GetNumberOfAllocations(), before);
    });
    worker.join();
    EXPECT_EQ(DefaultHeap().GetPendingFreeCount(), 0u);
}

TEST(MemorySystem, GlobalNewAndDeleteUseTheNewDeleteLabel)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    Allocator* allocator = Memory().GetAllocator(kMemNewDelete);
    auto* value = new int(7);
    auto* values = new int[1000];
    struct alignas(64) Wide
    {
        char bytes[64];
    };
    auto* wide = new Wide;
    auto* nothrow = new (std::nothrow) char[3];
    EXPECT_TRUE(allocator->Contains(value));
    EXPECT_TRUE(allocator->Contains(values));
    EXPECT_TRUE(allocator->Contains(wide));
    EXPECT_TRUE(allocator->Contains(nothrow));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    delete value;
    delete[] values;
    delete wide;
    delete[] nothrow;
    // Called directly: a new-expression whose block is unused may be left out by the compiler.
    EXPECT_THROW(::operator delete(::operator new(kUnobtainable)), std::bad_alloc);
    EXPECT_EQ(::operator new(kUnobtainable, std::nothrow), nullptr);
}

TEST(MemorySystem, TotalsCoverTheBucketAllocatorAndTheList)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    size_t allocated = Memory().GetTotalAllocatedMemory();
    void* block = AllocateWithLabel(100000, kMemGeometry, 16, "", __LINE__);
    EXPECT_GE(Memory().GetTotalAllocatedMemory(), allocated + 100000);
    EXPECT_EQ(Memory().GetTotalUnusedReservedMemory(),
              Memory().GetTotalReservedMemory() - Memory().GetTotalAllocatedMemory());
    FreeWithLabel(block, kMemGeometry);
}

namespace {
// Blocks of a few sizes (bucket, heap pool, large) made by operator new before the final clean-up, read and
// deleted after it: true when every byte is still as written.
bool BlocksOutliveTheFinalCleanup()
{
    std::vector<std::pair<char*, size_t>> blocks;
    for (size_t size : {size_t(24), size_t(4096), size_t(300 * 1024), size_t(2 * 1024 * 1024)}) {
        char* block = new char[size];
        std::memset(block, 0x5a, size);
        blocks.emplace_back(block, size);
    }
    ThreadMemoryCleanup();
    bool intact = true;
    for (auto [block, size] : blocks)
        intact = intact && std::all_of(block, block + size, [](char c) { return c == 0x5a; });
    for (auto [block, size] : blocks)
        delete[] block;
    return intact;
}
} // namespace

// Libraries loaded into the player keep objects made by the engine's operator new until their exit handlers
// run, after the main thread's final memory clean-up: those blocks must stay readable and deleting them must be
// harmless. A fresh process, whose large blocks the system maps and unmaps, so freed pages fault.
TEST(MemorySystem, BlocksLiveAtTheFinalCleanupStayValidAndDeletableUntilTheProcessEnds)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            mallopt(M_MMAP_THRESHOLD, 64 * 1024);
            const bool intact = BlocksOutliveTheFinalCleanup();
            // The static objects of the test program went with the allocators' bookkeeping: end here.
            _exit(intact ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
