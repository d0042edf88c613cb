#include "Runtime/Foundation/Memory/BlockAllocator.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(BlockAllocatorTest, BumpsThroughBlocksAndKeepsTheFirstOnReset)
{
    BlockAllocator allocator(kMemTerrain, 8192);
    // Sizes round up to 16: 512 requests of 10 bytes fill exactly one block.
    auto* first = static_cast<uint8_t*>(allocator.Allocate(10));
    ASSERT_NE(first, nullptr);
    for (int i = 1; i < 512; ++i) {
        auto* next = static_cast<uint8_t*>(allocator.Allocate(10));
        ASSERT_EQ(next, first + 16 * i);
        std::memset(next, 0xAB, 10);
    }
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    auto* second = static_cast<uint8_t*>(allocator.Allocate(1));
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 16, 0u);
    // A request past the block size gets a block of its own size.
    auto* large = static_cast<uint8_t*>(allocator.Allocate(20000));
    ASSERT_NE(large, nullptr);
    std::memset(large, 0, 20000);
    EXPECT_EQ(allocator.GetBlockCount(), 3u);

    allocator.Reset();
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    EXPECT_EQ(allocator.Allocate(16), first) << "the first block is used again from its start";
    allocator.Release();
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
    EXPECT_NE(allocator.Allocate(16), nullptr);
}

} // namespace
