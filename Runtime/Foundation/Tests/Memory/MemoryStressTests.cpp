#include "Runtime/Foundation/Memory/BucketAllocator.h"
#include "Runtime/Foundation/Memory/DualThreadHeap.h"
#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {
constexpr int kThreadCount = 8;

// A block that carries its owner's pattern, so a block handed out twice shows up as corrupted contents.
struct Tagged
{
    unsigned char* block;
    size_t size;
    unsigned char fill;
};

bool IsIntact(const Tagged& tagged)
{
    for (size_t i = 0; i < tagged.size; ++i) {
        if (tagged.block[i] != tagged.fill)
            return false;
    }
    return true;
}
} // namespace

TEST(MemoryStress, EightThreadsChurnBucketBlocksAndFreeEachOthers)
{
    BucketAllocator& buckets = *GetMemorySystem()->GetBucketAllocator();
    size_t usedBefore = buckets.GetAllocatedMemorySize();
    // Slots through which threads swap blocks, so that many blocks are freed by another thread.
    std::vector<std::atomic<Tagged*>> mailbox(64);
    std::atomic<int> corrupted{0};
    std::atomic<int> outsideBuckets{0};

    auto churn = [&](int seed) {
        std::mt19937 random(static_cast<unsigned>(seed));
        std::vector<Tagged> mine;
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
            Tagged tagged = mine[index];
            mine[index] = mine.back();
            mine.pop_back();
            if (!IsIntact(tagged))
                corrupted.fetch_add(1);
            if (random() % 2) {
                auto* boxed = new Tagged(tagged);
                Tagged* previous = mailbox[random() % mailbox.size()].exchange(boxed);
                if (!previous)
                    continue;
                tagged = *previous;
                delete previous;
                if (!IsIntact(tagged))
                    corrupted.fetch_add(1);
            }
            FreeWithLabel(tagged.block, kMemDefault);
        }
        for (const Tagged& tagged : mine)
            FreeWithLabel(tagged.block, kMemDefault);
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < kThreadCount; ++i)
        threads.emplace_back(churn, i + 1);
    for (std::thread& thread : threads)
        thread.join();
    std::vector<std::thread>().swap(threads);
    for (std::atomic<Tagged*>& slot : mailbox) {
        if (Tagged* tagged = slot.exchange(nullptr)) {
            EXPECT_TRUE(IsIntact(*tagged));
            FreeWithLabel(tagged->block, kMemDefault);
            delete tagged;
        }
    }
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(outsideBuckets.load(), 0);
    EXPECT_EQ(buckets.GetAllocatedMemorySize(), usedBefore);
}

TEST(MemoryStress, WorkersFreeMainThreadHeapBlocksWhileTheMainThreadAllocates)
{
    DualThreadHeap& heap = *static_cast<DualThreadHeap*>(GetMemorySystem()->GetAllocator(kMemTexture));
    DynamicHeapAllocator* mainHeap = heap.GetMainThreadHeap();
    size_t countBefore = mainHeap->GetNumberOfAllocations();

    std::mutex lock;
    std::vector<Tagged> handedOver;
    std::atomic<bool> done{false};
    std::atomic<int> corrupted{0};
    auto freeHandedOver = [&] {
        for (;;) {
            Tagged tagged{};
            {
                std::lock_guard<std::mutex> guard(lock);
                if (!handedOver.empty()) {
                    tagged = handedOver.back();
                    handedOver.pop_back();
                }
            }
            if (tagged.block) {
                if (!IsIntact(tagged))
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
