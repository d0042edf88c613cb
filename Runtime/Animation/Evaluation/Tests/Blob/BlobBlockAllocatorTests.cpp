#include "Runtime/Animation/Evaluation/Blob/BlobBlockAllocator.h"
#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
uintptr_t Address(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}
} // namespace

TEST(BlobBlockAllocator, RequestLargerThanABlockGetsABlockOfItsSizeAndTheNextOpensAnother)
{
    BlobBlockAllocator allocator(4096);
    void* large = allocator.Allocate(5000, 16);
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(IsInBlobRegion(large));
    EXPECT_EQ(Address(large) % 16, 0u);
    EXPECT_EQ(allocator.GetCurrentBlockCapacity(), 5000u);
    std::memset(large, 0xab, 5000);

    const size_t blocks = allocator.GetBlockCount();
    void* small = allocator.Allocate(16, 16);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), blocks + 1);
    EXPECT_EQ(allocator.GetCurrentBlockCapacity(), 4096u);
    EXPECT_TRUE(Address(small) + 16 <= Address(large) || Address(small) >= Address(large) + 5000);
}

TEST(BlobBlockAllocator, SmallAlignedRequestsAreConsecutiveInOneBlock)
{
    BlobBlockAllocator allocator(4096);
    void* first = allocator.Allocate(16, 16);
    void* second = allocator.Allocate(16, 16);
    void* third = allocator.Allocate(16, 16);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Address(first) % 16, 0u);
    EXPECT_EQ(Address(second), Address(first) + 16);
    EXPECT_EQ(Address(third), Address(first) + 32);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);

    // Alignment pads the cursor: a byte, then a 16-aligned request, skips to the next boundary.
    void* byte = allocator.Allocate(1, 1);
    EXPECT_EQ(Address(byte), Address(first) + 48);
    EXPECT_EQ(Address(allocator.Allocate(4, 16)), Address(first) + 64);
}

TEST(BlobBlockAllocator, ReservedBlockHoldsAllocationsAddingUpToItsSize)
{
    struct Case
    {
        size_t reserve;
        std::vector<size_t> sizes;
    };
    const Case cases[] = {
        {40, {12, 4, 8, 16}},
        {4, {4}},
        {8192, {4096, 4092, 4}},
        {100, {100}},
    };
    for (const Case& c : cases) {
        BlobBlockAllocator allocator(4096);
        allocator.Allocate(8, 4); // a partly used block before the reservation
        ASSERT_TRUE(allocator.Reserve(c.reserve));
        const size_t blocks = allocator.GetBlockCount();
        EXPECT_EQ(allocator.GetCurrentBlockCapacity(), c.reserve);
        char* expected = nullptr;
        for (size_t size : c.sizes) {
            char* at = static_cast<char*>(allocator.Allocate(size, 4));
            ASSERT_NE(at, nullptr);
            if (expected) {
                EXPECT_EQ(at, expected) << "reserve " << c.reserve;
            }
            expected = at + size;
        }
        EXPECT_EQ(allocator.GetBlockCount(), blocks) << "reserve " << c.reserve;
        // The block is full now: one more byte spills into a new block.
        allocator.Allocate(1, 1);
        EXPECT_EQ(allocator.GetBlockCount(), blocks + 1) << "reserve " << c.reserve;
    }
}

// A refused request leaves the blocks as they were, and every later one is refused too, until Release: the blob
// that lost a part is dropped whole, and its owner learns the size that was refused first.
TEST(BlobBlockAllocator, RefusedRequestsReturnNullChangeNothingAndRefuseTheRestUntilRelease)
{
    const size_t beyondCapacityField = size_t(UINT32_MAX) + 1;
    // Within the capacity field but more than the whole blob region may hold.
    const size_t beyondRegion = BlobRegionCapacity() + 16;
    ASSERT_LE(beyondRegion, size_t(UINT32_MAX));
    for (size_t size : {beyondCapacityField, size_t(UINT32_MAX), beyondRegion}) {
        SCOPED_TRACE(size);
        BlobBlockAllocator allocator(4096);
        char* first = static_cast<char*>(allocator.Allocate(16, 16));
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(allocator.HasRefused());
        EXPECT_FALSE(allocator.Reserve(size));
        EXPECT_FALSE(allocator.HasRefused()) << "a refused reservation leaves the blob to ordinary blocks";
        EXPECT_EQ(allocator.Allocate(size, 16), nullptr);
        EXPECT_TRUE(allocator.HasRefused());
        EXPECT_EQ(allocator.GetRefusedSize(), size);
        EXPECT_EQ(allocator.GetBlockCount(), 1u);
        EXPECT_EQ(allocator.GetCurrentBlockCapacity(), 4096u);
        EXPECT_EQ(allocator.GetCurrentBlockUsed(), 16u) << "the cursor stayed where it was";

        EXPECT_EQ(allocator.Allocate(16, 16), nullptr);
        EXPECT_FALSE(allocator.Reserve(64));
        EXPECT_EQ(allocator.GetRefusedSize(), size) << "the first refusal is the one kept";

        allocator.Release();
        EXPECT_FALSE(allocator.HasRefused());
        EXPECT_EQ(allocator.GetRefusedSize(), 0u);
        EXPECT_NE(allocator.Allocate(16, 16), nullptr);
    }

    BlobBlockAllocator empty(4096);
    EXPECT_TRUE(empty.Reserve(0));
    EXPECT_EQ(empty.Allocate(beyondRegion, 16), nullptr);
    EXPECT_EQ(empty.GetBlockCount(), 0u);
}

TEST(BlobBlockAllocator, ReleaseFreesEveryBlockAndStartsOver)
{
    BlobBlockAllocator allocator(64);
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(allocator.Allocate(48, 16), nullptr);
    ASSERT_TRUE(allocator.Reserve(200));
    EXPECT_EQ(allocator.GetBlockCount(), 11u);
    allocator.Release();
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
    EXPECT_EQ(allocator.GetCurrentBlockCapacity(), 0u);
    void* again = allocator.Allocate(8, 8);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    // Blocks left at destruction go back to the region too (checked by the leak-checking build).
}

TEST(BlobBlockAllocator, WideAlignmentStillFitsInANewBlock)
{
    BlobBlockAllocator allocator(64);
    void* wide = allocator.Allocate(64, 64);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(Address(wide) % 64, 0u);
}
