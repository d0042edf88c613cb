#include "Runtime/Foundation/Memory/BucketAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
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
