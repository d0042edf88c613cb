#include "Runtime/Foundation/Memory/BucketAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {
constexpr size_t kReserveSize = 4194304;
constexpr size_t kPagesPerReserve = kReserveSize / BucketAllocator::kPageSize - 2;

class BucketAllocatorTest : public testing::Test
{
protected:
    BucketAllocator m_Buckets{"TEST_BUCKET", 16, 8, kReserveSize, 1};
};
} // namespace

TEST_F(BucketAllocatorTest, SizesMapToBucketsOfTheirGranularity)
{
    struct Case
    {
        size_t size;
        int bucket;
    };
    const Case cases[] = {{1, 0}, {16, 0}, {17, 1}, {32, 1}, {40, 2}, {112, 6}, {113, 7}, {128, 7}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.size);
        EXPECT_EQ(m_Buckets.GetBucketIndex(test.size), test.bucket);
        void* block = m_Buckets.Allocate(test.size, 16);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(m_Buckets.GetPtrSize(block), 16u * static_cast<size_t>(test.bucket + 1));
        m_Buckets.Deallocate(block);
    }
    EXPECT_EQ(m_Buckets.Allocate(129, 16), nullptr);
    EXPECT_EQ(m_Buckets.Allocate(16, 32), nullptr);
    // Blocks in this thread's cache count as used until the cache is handed back.
    m_Buckets.ThreadCleanup();
    EXPECT_EQ(m_Buckets.GetAllocatedMemorySize(), 0u);
}

TEST_F(BucketAllocatorTest, BlocksAreAlignedAndStayInsideTheirPage)
{
    std::vector<std::pair<char*, size_t>> blocks;
    for (int i = 0; i < 20000; ++i) {
        size_t size = 1 + static_cast<size_t>(i * 7) % 128;
        char* block = static_cast<char*>(m_Buckets.Allocate(size, 16));
        ASSERT_NE(block, nullptr);
        blocks.emplace_back(block, m_Buckets.GetPtrSize(block));
    }
    for (auto [block, size] : blocks) {
        uintptr_t address = reinterpret_cast<uintptr_t>(block);
        uintptr_t page = address & ~(BucketAllocator::kPageSize - 1);
        ASSERT_EQ(address % 16, 0u);
        ASSERT_GE(address, page + BucketAllocator::kPageHeaderSize);
        ASSERT_LE(address + size, page + BucketAllocator::kPageSize);
        ASSERT_TRUE(m_Buckets.Contains(block));
    }
    for (auto [block, size] : blocks)
        m_Buckets.Deallocate(block);
    m_Buckets.ThreadCleanup();
    EXPECT_EQ(m_Buckets.GetAllocatedMemorySize(), 0u);
    EXPECT_GT(m_Buckets.GetPeakAllocatedMemorySize(), 0u);
}

TEST_F(BucketAllocatorTest, ReallocateKeepsABlockThatCoversTheRequestElseMovesIt)
{
    auto* block = static_cast<unsigned char*>(m_Buckets.Allocate(40, 16));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(m_Buckets.GetPtrSize(block), 48u);
    for (int i = 0; i < 48; ++i)
        block[i] = static_cast<unsigned char>(i + 1);
    EXPECT_EQ(m_Buckets.Reallocate(block, 45, 16), block);
    auto* moved = static_cast<unsigned char*>(m_Buckets.Reallocate(block, 49, 16));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, block);
    EXPECT_EQ(m_Buckets.GetPtrSize(moved), 64u);
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(moved[i], static_cast<unsigned char>(i + 1));
    EXPECT_EQ(m_Buckets.Reallocate(moved, 200, 16), nullptr); // beyond the largest bucket; old block stays
    EXPECT_EQ(m_Buckets.Reallocate(moved, 0, 16), nullptr);
    m_Buckets.ThreadCleanup();
    EXPECT_EQ(m_Buckets.GetAllocatedMemorySize(), 0u);
}

TEST_F(BucketAllocatorTest, ExhaustedReserveServesOnlyFreedBlocks)
{
    const size_t blocksPerPage = (BucketAllocator::kPageSize - BucketAllocator::kPageHeaderSize) / 128;
    std::vector<void*> blocks;
    while (void* block = m_Buckets.Allocate(128, 16))
        blocks.push_back(block);
    EXPECT_EQ(blocks.size(), kPagesPerReserve * blocksPerPage);
    EXPECT_EQ(m_Buckets.Allocate(16, 16), nullptr);
    m_Buckets.Deallocate(blocks.back());
    EXPECT_EQ(m_Buckets.Allocate(120, 16), blocks.back());
    EXPECT_EQ(m_Buckets.GetReservedMemorySize(), kReserveSize);

    int outside = 0;
    EXPECT_FALSE(m_Buckets.TryDeallocate(&outside));
    for (void* block : blocks)
        EXPECT_TRUE(m_Buckets.TryDeallocate(block));
}

TEST_F(BucketAllocatorTest, UsedCountIsExactOnceTheThreadCacheIsHandedBack)
{
    // Enough blocks per bucket to move several batches and remainders through the cache.
    std::vector<void*> blocks;
    size_t live = 0;
    for (int i = 0; i < 3000; ++i) {
        size_t size = 1 + static_cast<size_t>(i * 37) % 128;
        void* block = m_Buckets.Allocate(size, 16);
        ASSERT_NE(block, nullptr);
        blocks.push_back(block);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i % 3 == 0)
            live += m_Buckets.GetPtrSize(blocks[i]);
        else
            m_Buckets.Deallocate(blocks[i]);
    }
    size_t peak = m_Buckets.GetPeakAllocatedMemorySize();
    m_Buckets.ThreadCleanup();
    EXPECT_EQ(m_Buckets.GetAllocatedMemorySize(), live);
    EXPECT_EQ(m_Buckets.GetPeakAllocatedMemorySize(), peak);
    for (size_t i = 0; i < blocks.size(); i += 3)
        m_Buckets.Deallocate(blocks[i]);
    m_Buckets.ThreadCleanup();
    EXPECT_EQ(m_Buckets.GetAllocatedMemorySize(), 0u);
}

TEST_F(BucketAllocatorTest, EndingThreadHandsItsCacheBackWithoutCleanUp)
{
    std::thread worker([this] {
        std::vector<void*> blocks;
        for (int i = 0; i < 500; ++i)
            blocks.push_back(m_Buckets.Allocate(1 + static_cast<size_t>(i) % 128, 16));
        for (void* block : blocks)
            m_Buckets.Deallocate(block);
    });
    worker.join();
    EXPECT_EQ(m_Buckets.GetAllocatedMemorySize(), 0u);
    EXPECT_GT(m_Buckets.GetPeakAllocatedMemorySize(), 0u);
}

// Two threads hand back 50 cached blocks each (a full batch and a remainder), one after the other. A thread that
// runs short while another holds the later cache must get the earlier thread's blocks in one piece, not a
// batch of one and single blocks of the other: blocks of one cache line would then serve two running threads.
TEST_F(BucketAllocatorTest, AHandedBackCacheGoesWholeToTheNextThreadThatRunsShort)
{
    constexpr size_t kTaken = 2 * BucketAllocator::kBatchSize; // empties the cache: every block held is known
    constexpr size_t kCached = 50;
    auto takeThenCache = [this](std::vector<void*>& blocks) {
        for (size_t i = 0; i < kTaken; ++i)
            blocks.push_back(m_Buckets.Allocate(48, 16));
        for (size_t i = 0; i < kCached; ++i)
            m_Buckets.Deallocate(blocks[i]);
    };
    std::vector<void*> first;
    std::vector<void*> second;
    std::latch secondTook(1);
    std::latch secondMayCache(1);
    std::thread secondThread([&] {
        for (size_t i = 0; i < kTaken; ++i)
            second.push_back(m_Buckets.Allocate(48, 16));
        secondTook.count_down();
        secondMayCache.wait();
        for (size_t i = 0; i < kCached; ++i)
            m_Buckets.Deallocate(second[i]);
    });
    secondTook.wait();
    std::thread firstThread([&] { takeThenCache(first); });
    firstThread.join();
    secondMayCache.count_down();
    secondThread.join();

    std::vector<void*> held;
    for (size_t i = 0; i < BucketAllocator::kBatchSize; ++i)
        held.push_back(m_Buckets.Allocate(48, 16)); // this thread now holds the rest of one handed-back cache
    std::vector<void*> taken;
    std::thread later([&] {
        for (size_t i = 0; i < kCached; ++i)
            taken.push_back(m_Buckets.Allocate(48, 16));
        for (void* block : taken)
            m_Buckets.Deallocate(block);
    });
    later.join();
    auto within = [&](const std::vector<void*>& cached) {
        std::set<void*> set(cached.begin(), cached.begin() + kCached);
        return std::all_of(taken.begin(), taken.end(), [&](void* block) { return set.count(block) == 1; });
    };
    EXPECT_TRUE(within(first) || within(second));

    for (void* block : held)
        m_Buckets.Deallocate(block);
    for (std::vector<void*>* blocks : {&first, &second}) {
        for (size_t i = kCached; i < kTaken; ++i)
            m_Buckets.Deallocate((*blocks)[i]);
    }
    m_Buckets.ThreadCleanup();
    EXPECT_EQ(m_Buckets.GetAllocatedMemorySize(), 0u);
}

// Two running threads: the second frees the first's blocks and then allocates. Its blocks must come from pages
// of its own, and the freed ones must go back to the first thread, which gets them again before any new page.
TEST_F(BucketAllocatorTest, BlocksFreedByAnotherRunningThreadGoBackToTheThreadWhosePagesTheyAreOn)
{
    constexpr size_t kCount = 100;
    auto pageOf = [](void* block) {
        return reinterpret_cast<uintptr_t>(block) & ~(BucketAllocator::kPageSize - 1);
    };
    std::vector<void*> first;
    std::vector<void*> second;
    std::vector<void*> again;
    std::latch firstAllocated(1);
    std::latch secondDone(1);
    std::latch firstDone(1);
    std::thread owner([&] {
        for (size_t i = 0; i < kCount; ++i)
            first.push_back(m_Buckets.Allocate(48, 16));
        firstAllocated.count_down();
        secondDone.wait();
        // The rest of the cache's current batch, then the returned blocks.
        for (size_t i = 0; i < 2 * kCount; ++i)
            again.push_back(m_Buckets.Allocate(48, 16));
        for (void* block : again)
            m_Buckets.Deallocate(block);
        firstDone.count_down();
    });
    std::thread other([&] {
        m_Buckets.Deallocate(m_Buckets.Allocate(48, 16)); // a cache of its own before the first thread's blocks
        firstAllocated.wait();
        for (void* block : first)
            m_Buckets.Deallocate(block);
        for (size_t i = 0; i < kCount; ++i)
            second.push_back(m_Buckets.Allocate(48, 16));
        secondDone.count_down();
        firstDone.wait();
        for (void* block : second)
            m_Buckets.Deallocate(block);
    });
    owner.join();
    other.join();

    std::set<uintptr_t> firstPages;
    for (void* block : first)
        firstPages.insert(pageOf(block));
    for (void* block : second)
        EXPECT_EQ(firstPages.count(pageOf(block)), 0u);
    std::set<void*> firstBlocks(first.begin(), first.end());
    size_t regained = static_cast<size_t>(
        std::count_if(again.begin(), again.end(), [&](void* block) { return firstBlocks.count(block) == 1; }));
    EXPECT_EQ(regained, kCount);
    EXPECT_EQ(m_Buckets.GetAllocatedMemorySize(), 0u);
}

TEST(BucketAllocatorCaches, ThreadCacheOfADestroyedAllocatorIsDroppedNotHandedBack)
{
    std::mutex lock;
    std::condition_variable changed;
    int stage = 0;
    auto waitFor = [&](int wanted) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return stage >= wanted; });
    };
    auto advanceTo = [&](int next) {
        std::lock_guard<std::mutex> guard(lock);
        stage = next;
        changed.notify_all();
    };

    auto first = std::make_unique<BucketAllocator>("FIRST", 16, 8, kReserveSize, 1);
    std::unique_ptr<BucketAllocator> second;
    bool servedBySecond = false;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            first->Deallocate(first->Allocate(48, 16)); // leaves blocks of the first in this thread's cache
        advanceTo(1);
        waitFor(2);
        void* block = second->Allocate(48, 16);
        servedBySecond = second->Contains(block);
        second->Deallocate(block);
    });
    waitFor(1);
    first.reset();
    // Likely the slot the first one had: the worker's stale cache must not serve its blocks.
    second = std::make_unique<BucketAllocator>("SECOND", 16, 8, kReserveSize, 1);
    advanceTo(2);
    worker.join();
    EXPECT_TRUE(servedBySecond);
    EXPECT_EQ(second->GetAllocatedMemorySize(), 0u);
}

TEST(BucketAllocatorCaches, AllocatorsBeyondTheCachedSlotsServeFromTheSharedLists)
{
    std::vector<std::unique_ptr<BucketAllocator>> allocators;
    for (int i = 0; i <= BucketAllocator::kCachedAllocatorSlots; ++i)
        allocators.push_back(std::make_unique<BucketAllocator>("MANY", 16, 8, kReserveSize, 1));
    for (auto& allocator : allocators) {
        std::vector<void*> blocks;
        for (int i = 0; i < 300; ++i) {
            void* block = allocator->Allocate(1 + static_cast<size_t>(i) % 128, 16);
            ASSERT_TRUE(allocator->Contains(block));
            blocks.push_back(block);
        }
        for (void* block : blocks)
            allocator->Deallocate(block);
        allocator->ThreadCleanup();
        EXPECT_EQ(allocator->GetAllocatedMemorySize(), 0u);
    }
}
