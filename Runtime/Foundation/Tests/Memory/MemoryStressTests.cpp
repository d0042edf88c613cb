#include "Runtime/Foundation/Memory/BucketAllocator.h"
#include "Runtime/Foundation/Memory/DualThreadHeap.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Tests/Memory/FilledBlock.h"
#include "Runtime/Foundation/Tests/Support/AssertCapture.h"

#include "Runtime/Foundation/Tests/Memory/LabelledPools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {
constexpr int kThreadCount = 8;
} // namespace

TEST(MemoryStress, BlocksOfAFreshReserveBlockAreRecognisedTheMomentTheyAreHandedOut)
{
    // Reserve blocks of two pages, one bucket per thread: the threads grow side by side and keep adding reserve
    // blocks, so a page cursor published ahead of the reserve-block count is soon read by another thread.
    constexpr size_t kSmallReserve = 3 * BucketAllocator::kPageSize;
    AssertCapture failures;
    for (int round = 0; round < 4; ++round) {
        BucketAllocator allocator("RACE", 512, kThreadCount, kSmallReserve, BucketAllocator::kMaxReserveBlocks);
        std::atomic<int> unrecognised{0};
        std::vector<std::vector<void*>> kept(kThreadCount);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreadCount; ++t) {
            threads.emplace_back([&, t] {
                const size_t size = 512 * static_cast<size_t>(t + 1);
                while (void* block = allocator.Allocate(size, 16)) {
                    if (!allocator.Contains(block))
                        unrecognised.fetch_add(1);
                    kept[t].push_back(block);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(unrecognised.load(), 0);
        for (auto& blocks : kept) {
            for (void* block : blocks)
                allocator.Deallocate(block);
        }
        allocator.ThreadCleanup();
    }
    EXPECT_EQ(failures.Conditions(), std::vector<std::string>{});
}

TEST(MemoryStress, EightThreadsChurnBucketBlocksAndFreeEachOthers)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    BucketAllocator& buckets = *GetMemorySystem()->GetBucketAllocator();
    // Blocks in the main thread's cache count as used: compare with the cache handed back both times.
    buckets.ThreadCleanup();
    size_t usedBefore = buckets.GetAllocatedMemorySize();
    // Slots through which threads swap blocks, so that many blocks are freed by another thread.
    std::vector<std::atomic<FilledBlock*>> mailbox(64);
    std::atomic<int> corrupted{0};
    std::atomic<int> outsideBuckets{0};

    auto churn = [&](int seed) {
        std::mt19937 random(static_cast<unsigned>(seed));
        std::vector<FilledBlock> mine;
        for (int step = 0; step < 30000; ++step) {
            if (mine.size() < 64 && (random() % 3 != 0 || mine.empty())) {
                size_t size = 1 + random() % 128;
                auto* block = static_cast<unsigned char*>(AllocateWithLabel(size, kMemDefault, 16, "", __LINE__));
                if (!buckets.Contains(block))
                    outsideBuckets.fetch_add(1);
                unsigned char fill = static_cast<unsigned char>(random() | 1);
                std::memset(block, fill, size);
                mine.push_back({block, size, fill});
                continue;
            }
            size_t index = random() % mine.size();
            FilledBlock tagged = mine[index];
            mine[index] = mine.back();
            mine.pop_back();
            if (!HoldsFill(tagged))
                corrupted.fetch_add(1);
            if (random() % 2) {
                auto* boxed = new FilledBlock(tagged);
                FilledBlock* previous = mailbox[random() % mailbox.size()].exchange(boxed);
                if (!previous)
                    continue;
                tagged = *previous;
                delete previous;
                if (!HoldsFill(tagged))
                    corrupted.fetch_add(1);
            }
            FreeWithLabel(tagged.block, kMemDefault);
        }
        for (const FilledBlock& tagged : mine)
            FreeWithLabel(tagged.block, kMemDefault);
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < kThreadCount; ++i)
        threads.emplace_back(churn, i + 1);
    for (std::thread& thread : threads)
        thread.join();
    std::vector<std::thread>().swap(threads);
    for (std::atomic<FilledBlock*>& slot : mailbox) {
        if (FilledBlock* tagged = slot.exchange(nullptr)) {
            EXPECT_TRUE(HoldsFill(*tagged));
            FreeWithLabel(tagged->block, kMemDefault);
            delete tagged;
        }
    }
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(outsideBuckets.load(), 0);
    buckets.ThreadCleanup();
    EXPECT_EQ(buckets.GetAllocatedMemorySize(), usedBefore);
}

TEST(MemoryStress, ProducersAllocateConsumersFreeAndAllEndWithFullCaches)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    BucketAllocator& buckets = *GetMemorySystem()->GetBucketAllocator();
    buckets.ThreadCleanup();
    size_t usedBefore = buckets.GetAllocatedMemorySize();
    constexpr int kPairs = kThreadCount / 2;
    constexpr int kBlocksPerProducer = 40000;
    // A producer waits while its consumer is this far behind. Unbounded, a consumer that gets little processor
    // time lets the blocks in flight outgrow the bucket allocator's fixed reserve, whose pages also stay with
    // the buckets that earlier tests or runs carved them for; requests then go to the heaps, as designed.
    constexpr size_t kMaxQueued = 1000;

    // One queue per pair: every block is allocated on one thread and freed on another.
    struct Queue
    {
        std::mutex lock;
        std::vector<FilledBlock> blocks;
        bool done = false;
    };
    std::vector<Queue> queues(kPairs);
    std::atomic<int> corrupted{0};
    std::atomic<int> outsideBuckets{0};

    auto produce = [&](int pair) {
        std::mt19937 random(static_cast<unsigned>(pair + 100));
        std::vector<FilledBlock> batch;
        for (int i = 0; i < kBlocksPerProducer; ++i) {
            size_t size = 1 + random() % 128;
            auto* block = static_cast<unsigned char*>(AllocateWithLabel(size, kMemDefault, 16, "", __LINE__));
            if (!buckets.Contains(block))
                outsideBuckets.fetch_add(1);
            unsigned char fill = static_cast<unsigned char>(random() | 1);
            std::memset(block, fill, size);
            batch.push_back({block, size, fill});
            // Some blocks are freed here too, so the producer's cache fills up as well.
            if (random() % 4 == 0) {
                FilledBlock own = batch.back();
                batch.pop_back();
                if (!HoldsFill(own))
                    corrupted.fetch_add(1);
                FreeWithLabel(own.block, kMemDefault);
            }
            if (batch.size() >= 50) {
                for (bool queued = false; !queued;) {
                    {
                        std::lock_guard<std::mutex> guard(queues[pair].lock);
                        queued = queues[pair].blocks.size() < kMaxQueued;
                        if (queued)
                            queues[pair].blocks.insert(queues[pair].blocks.end(), batch.begin(), batch.end());
                    }
                    if (!queued)
                        std::this_thread::yield();
                }
                batch.clear();
            }
        }
        std::lock_guard<std::mutex> guard(queues[pair].lock);
        queues[pair].blocks.insert(queues[pair].blocks.end(), batch.begin(), batch.end());
        queues[pair].done = true;
    };
    auto consume = [&](int pair) {
        std::vector<FilledBlock> taken;
        for (;;) {
            bool done;
            {
                std::lock_guard<std::mutex> guard(queues[pair].lock);
                taken.swap(queues[pair].blocks);
                done = queues[pair].done;
            }
            for (const FilledBlock& tagged : taken) {
                if (!HoldsFill(tagged))
                    corrupted.fetch_add(1);
                FreeWithLabel(tagged.block, kMemDefault);
            }
            bool finished = done && taken.empty();
            taken.clear();
            if (finished)
                return;
            std::this_thread::yield();
        }
    };

    std::vector<std::thread> threads;
    for (int pair = 0; pair < kPairs; ++pair) {
        threads.emplace_back(produce, pair);
        threads.emplace_back(consume, pair);
    }
    for (std::thread& thread : threads)
        thread.join();
    std::vector<std::thread>().swap(threads);
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(outsideBuckets.load(), 0);
    // Every thread ended without the engine's clean-up; their caches came back when they ended.
    buckets.ThreadCleanup();
    EXPECT_EQ(buckets.GetAllocatedMemorySize(), usedBefore);
}

TEST(MemoryStress, WorkersFreeMainThreadHeapBlocksWhileTheMainThreadAllocates)
{
    DualThreadHeap& heap = *static_cast<DualThreadHeap*>(GetMemorySystem()->GetAllocator(kMemTexture));
    DynamicHeapAllocator* mainHeap = heap.GetMainThreadHeap();
    size_t countBefore = mainHeap->GetNumberOfAllocations();

    std::mutex lock;
    std::vector<FilledBlock> handedOver;
    std::atomic<bool> done{false};
    std::atomic<int> corrupted{0};
    auto freeHandedOver = [&] {
        for (;;) {
            FilledBlock tagged{};
            {
                std::lock_guard<std::mutex> guard(lock);
                if (!handedOver.empty()) {
                    tagged = handedOver.back();
                    handedOver.pop_back();
                }
            }
            if (tagged.block) {
                if (!HoldsFill(tagged))
                    corrupted.fetch_add(1);
                FreeWithLabel(tagged.block, kMemTexture);
                // Workers' own blocks go to the other-thread heap beside the queued frees.
                void* own = AllocateWithLabel(600, kMemTexture, 16, "", __LINE__);
                FreeWithLabel(own, kMemTexture);
            } else if (done.load()) {
                return;
            } else {
                std::this_thread::yield();
            }
        }
    };

    std::vector<std::thread> workers;
    for (int i = 0; i < kThreadCount - 1; ++i)
        workers.emplace_back(freeHandedOver);
    std::mt19937 random(99);
    for (int i = 0; i < 20000; ++i) {
        size_t size = 200 + random() % 3000;
        auto* block = static_cast<unsigned char*>(AllocateWithLabel(size, kMemTexture, 16, "", __LINE__));
        unsigned char fill = static_cast<unsigned char>(i | 1);
        std::memset(block, fill, size);
        std::lock_guard<std::mutex> guard(lock);
        handedOver.push_back({block, size, fill});
    }
    done.store(true);
    for (std::thread& worker : workers)
        worker.join();

    GetMemorySystem()->FrameMaintenance(false);
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(heap.GetPendingFreeCount(), 0u);
    EXPECT_EQ(mainHeap->GetNumberOfAllocations(), countBefore);
    EXPECT_TRUE(heap.CheckIntegrity());
}
