// The evaluation's temporary allocator: small blocks carved from chunks of the thread's stack, larger ones taken
// from it directly, everything back on the stack when the allocator goes.
#include "Runtime/Animation/Playables/TempBlobAllocator.h"
#include "Runtime/Foundation/Memory/StackAllocator.h"
#include "Runtime/Foundation/Memory/TLSAllocator.h"
#include "Runtime/Foundation/Tests/Memory/LabelledPools.h"

#include <gtest/gtest.h>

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

TEST(TempBlobAllocator, SmallAndLargeBlocksAreAlignedDistinctAndKeepTheirBytes)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    StackAllocator* stack = TLSAllocator::GetCurrentAllocator();
    ASSERT_NE(stack, nullptr);
    ASSERT_TRUE(stack->IsEmpty());
    {
        TempBlobAllocator allocator;
        std::vector<Block> blocks;
        // Enough small blocks to need several chunks, mixed with blocks that get their own.
        const std::pair<size_t, size_t> requests[] = {{8, 4}, {320, 16}, {40, 4}, {3000, 16}, {1, 1}, {500, 64}};
        for (int round = 0; round < 12; ++round)
            for (const auto& [size, alignment] : requests) {
                void* block = allocator.Allocate(size, alignment);
                ASSERT_NE(block, nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << size;
                std::memset(block, int(blocks.size() & 0xff), size);
                blocks.push_back({static_cast<unsigned char*>(block), size});
            }
        for (size_t index = 0; index < blocks.size(); ++index) {
            for (size_t other = index + 1; other < blocks.size(); ++other)
                ASSERT_FALSE(Overlap(blocks[index], blocks[other])) << index << " " << other;
            for (size_t byte = 0; byte < blocks[index].size; ++byte)
                ASSERT_EQ(blocks[index].data[byte], index & 0xff) << index;
        }
        EXPECT_FALSE(stack->IsEmpty());
        for (const Block& block : blocks)
            allocator.Deallocate(block.data);
        allocator.Deallocate(nullptr);
    }
    EXPECT_TRUE(stack->IsEmpty());
}

TEST(TempBlobAllocator, TheLatestSmallBlockGivenBackIsReusedAndOthersWaitForTheAllocator)
{
    SKIP_WHERE_LABELLED_BLOCKS_BYPASS_THE_POOLS();
    StackAllocator* stack = TLSAllocator::GetCurrentAllocator();
    ASSERT_NE(stack, nullptr);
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
        // A large block goes back to the stack at once.
        void* large = allocator.Allocate(TempBlobAllocator::kChunkSize, 16);
        ASSERT_NE(large, nullptr);
        allocator.Deallocate(large);
    }
    EXPECT_TRUE(stack->IsEmpty());
}

TEST(TempBlobAllocator, RefusesBlocksBeyondItsReach)
{
    TempBlobAllocator allocator;
    EXPECT_EQ(allocator.Allocate(TempBlobAllocator::kReach, 16), nullptr);
}
} // namespace
