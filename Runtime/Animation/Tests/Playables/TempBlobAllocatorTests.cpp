// The evaluation's temporary allocator: small blocks carved from chunks of the blob region, larger ones taken from
// it directly, everything back in the region when the allocator goes.
#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Animation/Playables/TempBlobAllocator.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {
struct Block
{
    unsigned char* data;
    size_t size;
};

bool Overlap(const Block& a, const Block& b)
{
    return a.data < b.data + b.size && b.data < a.data + a.size;
}

// Small blocks that need several chunks, mixed with blocks that get their own, some larger than a worker thread's
// whole temporary stack: aligned, apart, holding their bytes, and all within a 32-bit offset of each other.
void AllocateCheckAndGiveBack(TempBlobAllocator& allocator)
{
    std::vector<Block> blocks;
    const std::pair<size_t, size_t> requests[] = {{8, 4},     {320, 16}, {40, 4}, {3000, 16},
                                                  {1, 1},     {500, 64}, {0, 4},  {TempBlobAllocator::kChunkSize, 16},
                                                  {24000, 16}};
    for (int round = 0; round < 12; ++round)
        for (const auto& [size, alignment] : requests) {
            void* block = allocator.Allocate(size, alignment);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << size;
            EXPECT_TRUE(IsInBlobRegion(block)) << size;
            std::memset(block, int(blocks.size() & 0xff), size);
            blocks.push_back({static_cast<unsigned char*>(block), std::max<size_t>(size, 1)});
        }
    ASSERT_GT(blocks.size() / 12 * 24000, MemorySystem::kOtherThreadTempSize) << "more than a worker's stack holds";
    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
    for (size_t index = 0; index < blocks.size(); ++index) {
        for (size_t other = index + 1; other < blocks.size(); ++other)
            ASSERT_FALSE(Overlap(blocks[index], blocks[other])) << index << " " << other;
        for (size_t byte = 0; byte < blocks[index].size && blocks[index].size > 1; ++byte)
            ASSERT_EQ(blocks[index].data[byte], index & 0xff) << index;
        low = std::min(low, reinterpret_cast<uintptr_t>(blocks[index].data));
        high = std::max(high, reinterpret_cast<uintptr_t>(blocks[index].data) + blocks[index].size);
    }
    EXPECT_LE(high - low, size_t(INT32_MAX));
    for (const Block& block : blocks)
        allocator.Deallocate(block.data);
    allocator.Deallocate(nullptr);
}

TEST(TempBlobAllocator, BlocksOfEverySizeAreAlignedDistinctAndWithinReachOnTheMainThreadAndOnAWorker)
{
    {
        TempBlobAllocator allocator;
        AllocateCheckAndGiveBack(allocator);
    }
    Thread worker;
    worker.Run(
        [](void*) -> void* {
            TempBlobAllocator allocator;
            AllocateCheckAndGiveBack(allocator);
            return nullptr;
        },
        nullptr);
    worker.WaitForExit(false);
}

// Chunks go back with the allocator, blocks of their own when given back, as the evaluation's Destroy routines do.
TEST(TempBlobAllocator, ChunksGoBackWithTheAllocatorAndLargeBlocksWhenGivenBack)
{
    const auto step = [] {
        TempBlobAllocator allocator;
        std::vector<void*> large;
        for (int index = 0; index < 64; ++index) {
            ASSERT_NE(allocator.Allocate(TempBlobAllocator::kChunkSize / 4, 16), nullptr);
            large.push_back(allocator.Allocate(TempBlobAllocator::kChunkSize * 4, 16));
            ASSERT_NE(large.back(), nullptr);
        }
        for (void* block : large)
            allocator.Deallocate(block);
    };
    step();
    const size_t reserved = BlobRegionReservedBytes();
    // Steps that kept what they took would need far more than the region may ever hold.
    for (int round = 0; round < 2000; ++round)
        step();
    EXPECT_EQ(BlobRegionReservedBytes(), reserved);
}

TEST(TempBlobAllocator, TheLatestSmallBlockGivenBackIsReusedAndOthersWaitForTheAllocator)
{
    TempBlobAllocator allocator;
    void* first = allocator.Allocate(64, 16);
    void* second = allocator.Allocate(64, 16);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    allocator.Deallocate(second);
    EXPECT_EQ(allocator.Allocate(64, 16), second);
    allocator.Deallocate(first);
    void* third = allocator.Allocate(64, 16);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    // A large block goes back to the region at once.
    void* large = allocator.Allocate(TempBlobAllocator::kChunkSize, 16);
    ASSERT_NE(large, nullptr);
    allocator.Deallocate(large);
}

TEST(TempBlobAllocator, RefusesWhatTheRegionCanNotHold)
{
    TempBlobAllocator allocator;
    EXPECT_EQ(allocator.Allocate(BlobRegionCapacity(), 16), nullptr);
    EXPECT_NE(allocator.Allocate(16, 16), nullptr);
}
} // namespace
