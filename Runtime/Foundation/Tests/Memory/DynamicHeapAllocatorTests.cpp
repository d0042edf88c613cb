#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/Tlsf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <new>
#include <thread>
#include <vector>

namespace {
constexpr size_t kPoolSize = 4 * 1048576;

struct LargeCase
{
    const char* name;
    size_t firstRequest; // 0 for none
    size_t request;
    bool expectLarge;
};
} // namespace

TEST(DynamicHeapAllocator, ChoosesPoolsOrLargeBlocksByRequestSize)
{
    const LargeCase cases[] = {
        {"pool size or more is always large", 0, kPoolSize, true},
        {"quarter of the pool or more without a pool is large", 0, kPoolSize / 4, true},
        {"below a quarter makes a new pool", 0, kPoolSize / 4 - 16, false},
        {"quarter or more fits the first pool with room", 1000, kPoolSize / 2, false},
    };
    for (const LargeCase& test : cases) {
        SCOPED_TRACE(test.name);
        DynamicHeapAllocator heap(kPoolSize, 0, true, "TEST_HEAP");
        void* first = test.firstRequest ? heap.Allocate(test.firstRequest, 16) : nullptr;
        size_t reservedBefore = heap.GetReservedMemorySize();
        void* block = heap.Allocate(test.request, 16);
        ASSERT_NE(block, nullptr);
        size_t reservedGrowth = heap.GetReservedMemorySize() - reservedBefore;
        if (test.expectLarge) {
            EXPECT_EQ(reservedGrowth, test.request);
            EXPECT_EQ(heap.GetBookkeepingSize(), DynamicHeapAllocator::GetLargeAllocationOverhead(16));
        } else {
            EXPECT_EQ(reservedGrowth, test.firstRequest ? 0u : kPoolSize);
            EXPECT_EQ(heap.GetBookkeepingSize(), 0u);
        }
        EXPECT_TRUE(heap.Contains(block));
        EXPECT_GE(heap.GetPtrSize(block), test.request);
        heap.Deallocate(block);
        heap.Deallocate(first);
        EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
        EXPECT_EQ(heap.GetNumberOfAllocations(), 0u);
    }
}

TEST(DynamicHeapAllocator, LargeBlockKeepsPointerSizedHeaderAndPad)
{
    DynamicHeapAllocator heap(kPoolSize, 0, false, "TEST_HEAP");
    const size_t size = 5 * 1048576;
    auto* block = static_cast<char*>(heap.Allocate(size, 16));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    const size_t* words = reinterpret_cast<const size_t*>(block);
    // 16-aligned system memory: the pad fills the space up to the next aligned address after the header.
    EXPECT_EQ(words[-1], size * 2 + 1);
    EXPECT_EQ(words[-2], 16 - sizeof(size_t));
    EXPECT_EQ(heap.GetPtrSize(block), size);
    heap.Deallocate(block);
}

TEST(DynamicHeapAllocator, LastFreeOfAPoolReturnsItAndSplitSizeSeparatesPools)
{
    DynamicHeapAllocator heap(kPoolSize, 1024, false, "TEST_HEAP");
    void* small = heap.Allocate(1000, 16);
    EXPECT_EQ(heap.GetReservedMemorySize(), kPoolSize);
    void* large = heap.Allocate(2000, 16);
    EXPECT_EQ(heap.GetReservedMemorySize(), 2 * kPoolSize);
    void* secondSmall = heap.Allocate(500, 16);
    EXPECT_EQ(heap.GetReservedMemorySize(), 2 * kPoolSize);
    heap.Deallocate(large);
    EXPECT_EQ(heap.GetReservedMemorySize(), kPoolSize);
    heap.Deallocate(small);
    EXPECT_EQ(heap.GetReservedMemorySize(), kPoolSize);
    heap.Deallocate(secondSmall);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_TRUE(heap.CheckIntegrity());
}

// Emptied pools up to the limit stay reserved and serve the next pool the heap needs, in their old place and
// with every block of the old pool usable again; beyond the limit, or when the limit drops, they go back.
TEST(DynamicHeapAllocator, SparePoolsAreKeptUpToTheLimitAndReused)
{
    for (bool locking : {false, true}) {
        SCOPED_TRACE(locking ? "locking" : "not locking");
        DynamicHeapAllocator heap(kPoolSize, 1024, locking, "TEST_HEAP");
        heap.SetSparePoolLimit(kPoolSize);
        void* small = heap.Allocate(1000, 16);
        void* large = heap.Allocate(2000, 16);
        char* smallPool = static_cast<char*>(small);
        heap.Deallocate(small);
        EXPECT_EQ(heap.GetSparePoolBytes(), kPoolSize);
        EXPECT_EQ(heap.GetReservedMemorySize(), 2 * kPoolSize);
        heap.Deallocate(large);
        EXPECT_EQ(heap.GetSparePoolBytes(), kPoolSize) << "over the limit: the second empty pool goes back";
        EXPECT_EQ(heap.GetReservedMemorySize(), kPoolSize);

        std::vector<void*> blocks;
        for (size_t i = 0; i < 64; ++i) {
            blocks.push_back(heap.Allocate(48 * 1024, 16));
            ASSERT_NE(blocks.back(), nullptr);
            std::memset(blocks.back(), 0x5A, 48 * 1024);
        }
        EXPECT_EQ(heap.GetSparePoolBytes(), 0u);
        EXPECT_EQ(heap.GetReservedMemorySize(), kPoolSize) << "the spare pool served, no fresh one was taken";
        EXPECT_EQ(static_cast<char*>(blocks.front()), smallPool);
        EXPECT_TRUE(heap.CheckIntegrity());
        for (void* block : blocks)
            heap.Deallocate(block);
        EXPECT_EQ(heap.GetSparePoolBytes(), kPoolSize);
        heap.SetSparePoolLimit(0);
        EXPECT_EQ(heap.GetSparePoolBytes(), 0u);
        EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    }
}

// A freed large block is kept within the spare limit and serves the next large request that fits it and needs
// at least half of it, in its old place; every block is accounted as its own request, as without the spare.
TEST(DynamicHeapAllocator, SpareLargeBlocksServeLaterLargeRequestsUpToTheLimit)
{
    for (bool locking : {false, true}) {
        SCOPED_TRACE(locking ? "locking" : "not locking");
        DynamicHeapAllocator heap(kPoolSize, 0, locking, "TEST_HEAP");
        const size_t size = 3 * 1048576;
        const size_t systemSize = size + DynamicHeapAllocator::GetLargeAllocationOverhead(16);
        heap.SetSparePoolLimit(systemSize);
        void* first = heap.Allocate(size, 16);
        ASSERT_NE(first, nullptr);
        std::memset(first, 0x5A, size);
        heap.Deallocate(first);
        EXPECT_EQ(heap.GetSparePoolBytes(), systemSize);
        EXPECT_EQ(heap.GetReservedMemorySize(), systemSize);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);

        void* tooSmall = heap.Allocate(size / 2 - 4096, 16);
        EXPECT_EQ(heap.GetSparePoolBytes(), systemSize) << "a request needing less than half takes fresh memory";
        void* again = heap.Allocate(size - 100, 16);
        EXPECT_EQ(again, first);
        EXPECT_EQ(heap.GetSparePoolBytes(), 0u);
        EXPECT_EQ(heap.GetPtrSize(again), size - 100);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), size - 100 + size / 2 - 4096);
        EXPECT_EQ(heap.GetNumberOfAllocations(), 2u);

        heap.Deallocate(again);
        heap.Deallocate(tooSmall);
        EXPECT_EQ(heap.GetSparePoolBytes(), systemSize) << "over the limit: the second block goes back";
        heap.SetSparePoolLimit(0);
        EXPECT_EQ(heap.GetSparePoolBytes(), 0u);
        EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
        EXPECT_EQ(heap.GetBookkeepingSize(), 0u);
    }
}

// Frees jump between pools and lists in any order: each block goes back to its own pool, and each pool goes
// back when its last block does, also right after the pool of the previous free went back.
TEST(DynamicHeapAllocator, FreesInAnyOrderReturnEachPoolWhenItEmpties)
{
    const size_t poolSize = 256 * 1024;
    DynamicHeapAllocator heap(poolSize, 1024, true, "TEST_HEAP");
    std::vector<void*> blocks;
    for (size_t i = 0; i < 900; ++i) {
        blocks.push_back(heap.Allocate(i % 3 == 0 ? 4000 : 600, 16));
        ASSERT_NE(blocks.back(), nullptr);
    }
    ASSERT_GE(heap.GetReservedMemorySize(), 4 * poolSize) << "the blocks spread over several pools of both lists";
    // Every other block first, then the rest backwards.
    for (size_t i = 0; i < blocks.size(); i += 2)
        heap.Deallocate(blocks[i]);
    EXPECT_TRUE(heap.CheckIntegrity());
    for (size_t i = blocks.size() - 1; i < blocks.size(); i -= 2) {
        heap.Deallocate(blocks[i]);
        ASSERT_TRUE(heap.CheckIntegrity()) << "after freeing block " << i;
    }
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0u);
}

// A freed block is kept for the next request of its own size class only, counts as freed meanwhile, and goes
// back to its pool when the pool empties: the pool is then released and nothing hands the block out again.
TEST(DynamicHeapAllocator, FreedBlocksServeTheirOwnSizeClassUntilTheirPoolEmpties)
{
    struct Case
    {
        size_t freed;
        size_t request;
        bool reused;
    };
    const Case cases[] = {{600, 600, true}, {600, 608, true}, {600, 592, false}, {600, 620, false},
                          {40, 33, true},   {40, 48, true},   {40, 64, false},  {5000, 5000, true},
                          {5000, 5200, false}};
    const size_t poolSize = 256 * 1024;
    DynamicHeapAllocator heap(poolSize, 0, true, "TEST_HEAP");
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.freed << " then " << test.request);
        void* keeper = heap.Allocate(100, 16); // keeps the pool from emptying
        void* freed = heap.Allocate(test.freed, 16);
        ASSERT_NE(freed, nullptr);
        size_t before = heap.GetAllocatedMemorySize();
        size_t freedSize = heap.GetPtrSize(freed);
        heap.Deallocate(freed);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), before - freedSize);
        void* taken = heap.Allocate(test.request, 16);
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(taken == freed, test.reused);
        EXPECT_GE(heap.GetPtrSize(taken), test.request);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), before - freedSize + heap.GetPtrSize(taken));
        heap.Deallocate(taken);
        heap.Deallocate(keeper);
        EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
        // The blocks kept from the released pool must not come back.
        void* fresh = heap.Allocate(test.request, 16);
        EXPECT_TRUE(heap.Contains(fresh));
        EXPECT_TRUE(heap.CheckIntegrity());
        heap.Deallocate(fresh);
    }
}

// Above 1 KB a request takes the kept block of the nearest class from its own on, as long as that block is less
// than a quarter larger, and up to 64 KB only; counts stay exact and the emptied pool still goes back.
TEST(DynamicHeapAllocator, LargerRequestsTakeTheNearestKeptBlockWithinAQuarter)
{
    struct Case
    {
        size_t request;
        int taken; // index into the kept blocks, -1 for none
    };
    const size_t keptSizes[] = {20000, 24000, 60000}; // 20480, 24576 and 60416 bytes once rounded
    const Case cases[] = {{20480, 0}, {19000, 0}, {21000, 1}, {16384, -1}, {25000, -1},
                          {57000, 2}, {62000, -1}, {70000, -1}};
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "request " << test.request);
        DynamicHeapAllocator heap(kPoolSize, 0, true, "TEST_HEAP");
        void* keeper = heap.Allocate(100, 16); // keeps the pool from emptying
        void* kept[std::size(keptSizes)];
        for (size_t i = 0; i < std::size(keptSizes); ++i)
            kept[i] = heap.Allocate(keptSizes[i], 16);
        for (void* block : kept)
            heap.Deallocate(block);
        size_t before = heap.GetAllocatedMemorySize();
        void* taken = heap.Allocate(test.request, 16);
        ASSERT_NE(taken, nullptr);
        const void* expected = test.taken < 0 ? nullptr : kept[test.taken];
        for (void* block : kept)
            EXPECT_EQ(taken == block, block == expected);
        EXPECT_GE(heap.GetPtrSize(taken), test.request);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), before + heap.GetPtrSize(taken));
        EXPECT_EQ(heap.GetNumberOfAllocations(), 2u);
        heap.Deallocate(taken);
        heap.Deallocate(keeper);
        EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    }
}

// Within a bulk scope a thread's alike requests come back to back from runs; once the scope ends (and its
// unused blocks went back), the heap counts exactly what the same requests count without it, and freeing them
// one by one in any order gives every pool back.
TEST(DynamicHeapAllocator, BulkRunsCountEachBlockAsItsOwnRequest)
{
    const size_t sizes[] = {200, 200, 700, 40, 200, 1000};
    for (bool locking : {false, true}) {
        SCOPED_TRACE(locking ? "locking" : "not locking");
        DynamicHeapAllocator plain(kPoolSize, 1024, locking, "PLAIN_HEAP");
        DynamicHeapAllocator bulk(kPoolSize, 1024, locking, "BULK_HEAP");
        std::vector<void*> plainBlocks;
        std::vector<char*> bulkBlocks;
        for (int i = 0; i < 300; ++i)
            plainBlocks.push_back(plain.Allocate(sizes[i % std::size(sizes)], 16));
        {
            BulkAllocationScope scope;
            for (int i = 0; i < 300; ++i) {
                size_t size = sizes[i % std::size(sizes)];
                bulkBlocks.push_back(static_cast<char*>(bulk.Allocate(size, 16)));
                ASSERT_NE(bulkBlocks.back(), nullptr);
                std::memset(bulkBlocks.back(), i & 0xFF, size);
            }
            EXPECT_GT(bulk.GetNumberOfAllocations(), plainBlocks.size()) << "runs carved ahead count until the end";
            EXPECT_EQ(bulkBlocks[1] - bulkBlocks[0], 208 + TlsfBlockHeaderSize()) << "alike blocks come back to back";
        }
        EXPECT_EQ(bulk.GetNumberOfAllocations(), plainBlocks.size());
        EXPECT_EQ(bulk.GetAllocatedMemorySize(), plain.GetAllocatedMemorySize());
        for (size_t i = 0; i < bulkBlocks.size(); ++i) {
            size_t size = sizes[i % std::size(sizes)];
            ASSERT_EQ(bulk.GetPtrSize(bulkBlocks[i]), plain.GetPtrSize(plainBlocks[i]));
            ASSERT_EQ(bulkBlocks[i][size - 1], static_cast<char>(i & 0xFF)) << "blocks overlap";
        }
        EXPECT_TRUE(bulk.CheckIntegrity());
        for (size_t i = 0; i < bulkBlocks.size(); ++i) {
            bulk.Deallocate(bulkBlocks[(i * 7) % bulkBlocks.size()]);
            plain.Deallocate(plainBlocks[i]);
        }
        EXPECT_TRUE(bulk.CheckIntegrity());
        EXPECT_EQ(bulk.GetReservedMemorySize(), 0u);
        EXPECT_EQ(bulk.GetAllocatedMemorySize(), 0u);
    }
}

// Requests a run does not serve (large or over-aligned) and requests outside any scope take the heap as ever;
// scopes nest, and only the outermost end hands back the unused blocks.
TEST(DynamicHeapAllocator, BulkRunsOnlyServeSmallRequestsInsideAScope)
{
    DynamicHeapAllocator heap(kPoolSize, 0, true, "TEST_HEAP");
    void* outside = heap.Allocate(200, 16);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 1u);
    void* inner = nullptr;
    {
        BulkAllocationScope outer;
        void* large = heap.Allocate(DynamicHeapAllocator::kRunBlockSizeMax + 16, 16);
        void* aligned = heap.Allocate(200, 64);
        EXPECT_EQ(heap.GetNumberOfAllocations(), 3u);
        {
            BulkAllocationScope nested;
            inner = heap.Allocate(200, 16);
        }
        EXPECT_GT(heap.GetNumberOfAllocations(), 4u) << "the nested end kept the run";
        heap.Deallocate(large);
        heap.Deallocate(aligned);
    }
    EXPECT_EQ(heap.GetNumberOfAllocations(), 2u);
    heap.Deallocate(outside);
    heap.Deallocate(inner);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

// A heap destroyed inside a scope takes the thread's runs of it along: a heap made later in its place starts
// from its own pools.
TEST(DynamicHeapAllocator, BulkRunsDoNotOutliveTheirHeap)
{
    alignas(DynamicHeapAllocator) unsigned char place[sizeof(DynamicHeapAllocator)];
    BulkAllocationScope scope;
    auto* first = new (place) DynamicHeapAllocator(kPoolSize, 0, true, "FIRST_HEAP");
    ASSERT_NE(first->Allocate(200, 16), nullptr);
    first->~DynamicHeapAllocator();
    auto* second = new (place) DynamicHeapAllocator(kPoolSize, 0, true, "SECOND_HEAP");
    void* block = second->Allocate(200, 16);
    EXPECT_TRUE(second->Contains(block));
    second->Deallocate(block);
    second->~DynamicHeapAllocator();
}

// Loading threads fill one shared heap from their own runs at once; another thread frees everything.
TEST(DynamicHeapAllocator, BulkRunsOfSeveralThreadsShareALockingHeap)
{
    DynamicHeapAllocator heap(1048576, 1024, true, "TEST_HEAP");
    constexpr int kThreads = 4;
    constexpr int kBlocks = 3000;
    std::vector<std::vector<char*>> blocks(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&heap, &blocks, t] {
            BulkAllocationScope scope;
            for (int i = 0; i < kBlocks; ++i) {
                size_t size = 100 + 300 * (i % 3);
                char* block = static_cast<char*>(heap.Allocate(size, 16));
                if (!block)
                    return;
                std::memset(block, t + 1, size);
                blocks[t].push_back(block);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(heap.GetNumberOfAllocations(), size_t(kThreads) * kBlocks);
    EXPECT_TRUE(heap.CheckIntegrity());
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(blocks[t].size(), size_t(kBlocks));
        for (int i = 0; i < kBlocks; ++i) {
            size_t size = 100 + 300 * (i % 3);
            ASSERT_EQ(blocks[t][i][0], t + 1);
            ASSERT_EQ(blocks[t][i][size - 1], t + 1) << "a block was handed to two threads";
        }
    }
    for (std::vector<char*>& list : blocks)
        for (char* block : list)
            heap.Deallocate(block);
    EXPECT_TRUE(heap.CheckIntegrity());
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST(DynamicHeapAllocator, ReallocateKeepsContentsAcrossPoolsAndLargeBlocks)
{
    DynamicHeapAllocator heap(kPoolSize, 0, true, "TEST_HEAP");
    auto* block = static_cast<unsigned char*>(heap.Allocate(100, 16));
    for (int i = 0; i < 100; ++i)
        block[i] = static_cast<unsigned char>(i);
    const size_t sizes[] = {3000, 2 * 1048576, 50, 64 * 1024};
    size_t kept = 100;
    for (size_t size : sizes) {
        block = static_cast<unsigned char*>(heap.Reallocate(block, size, 16));
        ASSERT_NE(block, nullptr);
        kept = std::min(kept, size);
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(block[i], static_cast<unsigned char>(i)) << "after growing to " << size;
        EXPECT_EQ(heap.GetNumberOfAllocations(), 1u);
    }
    EXPECT_EQ(heap.Reallocate(block, 0, 16), nullptr);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST(DynamicHeapAllocator, ForeignBlocksAreNotClaimed)
{
    DynamicHeapAllocator heap(kPoolSize, 0, true, "TEST_HEAP");
    DynamicHeapAllocator other(kPoolSize, 0, true, "OTHER_HEAP");
    void* mine = heap.Allocate(64, 16);
    void* foreign = other.Allocate(64, 16);
    EXPECT_TRUE(heap.Contains(mine));
    EXPECT_FALSE(heap.Contains(foreign));
    EXPECT_FALSE(heap.TryDeallocate(foreign));
    EXPECT_TRUE(heap.TryDeallocate(nullptr));
    EXPECT_TRUE(other.TryDeallocate(foreign));
    heap.Deallocate(mine);
}

TEST(DynamicHeapAllocator, AlignedRequestsAreAligned)
{
    DynamicHeapAllocator heap(kPoolSize, 0, false, "TEST_HEAP");
    std::vector<void*> blocks;
    for (size_t alignment : {16, 32, 64, 128, 4096}) {
        for (size_t size : {size_t(1), size_t(100), size_t(5000), kPoolSize}) {
            void* block = heap.Allocate(size, alignment);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << size << " at " << alignment;
            blocks.push_back(block);
        }
    }
    for (void* block : blocks)
        heap.Deallocate(block);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST(DynamicHeapAllocator, IntegrityCheckSeesACorruptBlockHeader)
{
    DynamicHeapAllocator heap(kPoolSize, 0, true, "TEST_HEAP");
    void* first = heap.Allocate(256, 16);
    void* second = heap.Allocate(256, 16);
    ASSERT_TRUE(heap.CheckIntegrity());
    // The word before a block holds its size and state bits: claim that the block before it is free.
    size_t& header = reinterpret_cast<size_t*>(second)[-1];
    const size_t saved = header;
    header |= 2;
    EXPECT_FALSE(heap.CheckIntegrity());
    header = saved;
    EXPECT_TRUE(heap.CheckIntegrity());
    heap.Deallocate(second);
    heap.Deallocate(first);
}
