#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Memory/StackAllocator.h"
#include "Runtime/Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
constexpr size_t kMainStackSize = 524288;
constexpr size_t kMB = 1048576;
} // namespace

TEST(StackAllocator, GrowsToThePeakOverflowAtMaintenanceWithAnEmptyStack)
{
    struct Case
    {
        size_t filled;   // stack bytes in use when the overflowing request comes
        size_t overflow; // the overflowing request
        size_t expectedBlockSize;
    };
    const Case cases[] = {{0, 614400, 2097152}, {500000, 90112, 1048576}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.overflow);
        StackAllocator stack(kMainStackSize, kMemTempJobAlloc, "TEST_STACK");
        void* filler = test.filled ? stack.Allocate(test.filled, 16) : nullptr;
        void* block = stack.Allocate(test.overflow, 16);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(GetMemorySystem()->GetAllocator(kMemTempJobAlloc)->Contains(block));
        EXPECT_EQ(stack.GetPeakOverflowBytes(), test.overflow);
        stack.FrameMaintenance(false); // overflow still live: nothing changes
        EXPECT_EQ(stack.GetBlockSize(), kMainStackSize);
        stack.Deallocate(block);
        stack.Deallocate(filler);
        stack.FrameMaintenance(false);
        EXPECT_EQ(stack.GetBlockSize(), test.expectedBlockSize);
        EXPECT_EQ(stack.GetReservedMemorySize(), test.expectedBlockSize);
        EXPECT_EQ(stack.GetPeakOverflowBytes(), 0u);
    }
}

TEST(StackAllocator, OutOfOrderFreesAreReclaimedOnceTheTopIsFreed)
{
    StackAllocator stack(65536, kMemTempOverflow, "TEST_STACK");
    void* first = stack.Allocate(100, 16);
    void* second = stack.Allocate(200, 64);
    void* third = stack.Allocate(300, 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 64, 0u);
    EXPECT_EQ(stack.GetBookkeepingSize(), 3 * sizeof(StackAllocator::BlockHeader));
    stack.Deallocate(first);
    stack.Deallocate(second);
    EXPECT_FALSE(stack.IsEmpty());
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 300u);
    stack.Deallocate(third);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.Allocate(100, 16), first);
}

TEST(StackAllocator, ReallocateResizesTheTopInPlaceAndMovesOthers)
{
    StackAllocator stack(65536, kMemTempOverflow, "TEST_STACK");
    auto* lower = static_cast<unsigned char*>(stack.Allocate(64, 16));
    auto* top = static_cast<unsigned char*>(stack.Allocate(64, 16));
    for (int i = 0; i < 64; ++i)
        lower[i] = top[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(stack.Reallocate(top, 4000, 16), top);
    EXPECT_EQ(stack.GetPtrSize(top), 4000u);
    EXPECT_EQ(stack.Reallocate(lower, 32, 16), lower);
    auto* moved = static_cast<unsigned char*>(stack.Reallocate(lower, 128, 16));
    ASSERT_NE(moved, lower);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(moved[i], static_cast<unsigned char>(i));
    auto* overflowed = stack.Reallocate(moved, 100000, 16);
    EXPECT_FALSE(stack.IsEmpty());
    EXPECT_EQ(stack.GetOverflowBytes(), GetMemorySystem()->GetAllocator(kMemTempOverflow)->GetPtrSize(overflowed));
    stack.Deallocate(overflowed);
    stack.Deallocate(top);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetOverflowBytes(), 0u);
}

TEST(StackAllocator, BlockSizeChangesOnlyWhileEmpty)
{
    StackAllocator stack(65536, kMemTempOverflow, "TEST_STACK");
    void* block = stack.Allocate(10, 16);
    EXPECT_FALSE(stack.SetBlockSize(262144));
    stack.Deallocate(block);
    EXPECT_TRUE(stack.SetBlockSize(262144));
    EXPECT_EQ(stack.GetReservedMemorySize(), 262144u);
    EXPECT_NE(stack.Allocate(200000, 16), nullptr);
}

TEST(ThreadsafeLinearAllocator, RequestsThatDoNotFitABlockOverflow)
{
    const size_t header = ThreadsafeLinearAllocator::kHeaderSize;
    struct Case
    {
        size_t size;
        bool overflows;
    };
    // total = size + alignment + header - 1 must stay below the block size.
    const Case cases[] = {{kMB - 16 - header + 1, true}, {kMB - 16 - header, false}, {2 * kMB, true}, {1, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.size);
        ThreadsafeLinearAllocator linear(kMB, 64, "TEST_LINEAR");
        void* block = linear.Allocate(test.size, 16);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        EXPECT_EQ(linear.GetPtrSize(block), test.size);
        EXPECT_EQ(linear.GetAllocatedMemorySize() == 0, test.overflows);
        if (!test.overflows) {
            EXPECT_TRUE(linear.Contains(block));
        }
        linear.Deallocate(block);
        EXPECT_EQ(linear.GetAllocatedMemorySize(), 0u);
    }
}

TEST(ThreadsafeLinearAllocator, SecondFreeIsReportedAndChangesNothing)
{
    ThreadsafeLinearAllocator linear(kMB, 64, "TEST_LINEAR");
    void* kept = linear.Allocate(64, 16);
    void* block = linear.Allocate(64, 16);
    linear.Deallocate(block);
    ReportCapture capture;
    linear.Deallocate(block);
    EXPECT_TRUE(capture.Contains("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!"));
    EXPECT_NE(linear.GetAllocatedMemorySize(), 0u);
    linear.Deallocate(kept);
    EXPECT_EQ(linear.GetAllocatedMemorySize(), 0u);
}

TEST(ThreadsafeLinearAllocator, FullBlocksOverflowUntilOneEmpties)
{
    const size_t blockSize = 4096;
    ThreadsafeLinearAllocator linear(blockSize, 4, "TEST_LINEAR");
    std::vector<void*> blocks;
    for (int i = 0; i < 8; ++i)
        blocks.push_back(linear.Allocate(2000, 16)); // two per block
    EXPECT_EQ(linear.GetBlockCount(), 4);
    EXPECT_EQ(linear.GetReservedMemorySize(), 4 * blockSize);
    void* overflowed = linear.Allocate(2000, 16);
    EXPECT_EQ(linear.GetCurrentBlockIndex(), -1);
    linear.Deallocate(blocks[4]);
    EXPECT_EQ(linear.GetCurrentBlockIndex(), -1);
    linear.Deallocate(blocks[5]);
    EXPECT_EQ(linear.GetCurrentBlockIndex(), 2);
    void* revived = linear.Allocate(2000, 16);
    EXPECT_EQ(revived, blocks[4]);

    {
        ReportCapture capture;
        linear.FrameMaintenance(true);
        EXPECT_TRUE(capture.Contains(
            "There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance"));
    }
    for (void* block : blocks) {
        if (block != blocks[4] && block != blocks[5])
            linear.Deallocate(block);
    }
    linear.Deallocate(revived);
    linear.Deallocate(overflowed);
    ReportCapture capture;
    linear.FrameMaintenance(true);
    EXPECT_FALSE(capture.Contains("remaining Allocations"));
}
