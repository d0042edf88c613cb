#include "Runtime/Foundation/Containers/VersionedHandlePool.h"

#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

TEST(VersionedHandlePool, HandsOutVersionedHandlesAndTellsStaleOnes)
{
    VersionedHandlePool pool;
    EXPECT_EQ(pool.GetSlotCount(), 1u); // the reserved slot 0
    EXPECT_FALSE(pool.IsValid(0));
    EXPECT_FALSE(pool.IsValid(0x00FFFFFF)); // the reserved slot's own value

    uint32_t first = pool.Allocate();
    uint32_t second = pool.Allocate();
    EXPECT_EQ(first, 0x01000001u);
    EXPECT_EQ(second, 0x01000002u);
    EXPECT_TRUE(pool.IsValid(first));

    pool.Free(1);
    EXPECT_FALSE(pool.IsValid(first));
    uint32_t reused = pool.Allocate();
    EXPECT_EQ(reused, 0x02000001u);
    EXPECT_FALSE(pool.IsValid(first));
    EXPECT_TRUE(pool.IsValid(reused));
    EXPECT_EQ(pool.AllocateIndex(), 3u);

    EXPECT_EQ(pool.FreeHandle(second), 2u);
    EXPECT_FALSE(pool.IsValid(second));
    EXPECT_EQ(pool.Allocate(), 0x02000002u);
}

TEST(VersionedHandlePool, VersionsRepeatAfter256Uses)
{
    VersionedHandlePool pool;
    uint32_t handle = 0;
    for (int use = 1; use <= 256; ++use) {
        handle = pool.Allocate();
        EXPECT_EQ(handle >> 24, static_cast<uint32_t>(use % 256));
        pool.Free(handle & VersionedHandlePool::kIndexMask);
    }
    EXPECT_EQ(handle, 0x00000001u);
    EXPECT_EQ(pool.GetSlotCount(), 2u);
}

TEST(VersionedHandlePool, FreeAllPutsTheHighestIndexFirst)
{
    VersionedHandlePool pool;
    for (int i = 0; i < 3; ++i)
        pool.Allocate();
    pool.Free(2);
    pool.FreeAll();
    EXPECT_EQ(pool.AllocateIndex(), 3u);
    EXPECT_EQ(pool.AllocateIndex(), 1u);
    EXPECT_EQ(pool.AllocateIndex(), 2u);
    EXPECT_EQ(pool.AllocateIndex(), 4u);
}

TEST(VersionedHandlePool, RefusesIndicesAndHandlesItDidNotHandOut)
{
    VersionedHandlePool pool;
    uint32_t live = pool.Allocate();
    uint32_t other = pool.Allocate();
    pool.Free(other & VersionedHandlePool::kIndexMask);

    EXPECT_FALSE(pool.IsValid(0x01000063)); // index 99, beyond the pool
    EXPECT_FALSE(pool.IsValid(0xFFFFFFFF));
    const uint32_t refused[] = {0, 2 /* already free */, 99, 0x00FFFFFF};
    for (uint32_t index : refused) {
        ReportCapture capture;
        pool.Free(index);
        EXPECT_FALSE(capture.Finish().empty()) << index;
    }
    {
        ReportCapture capture;
        EXPECT_EQ(pool.FreeHandle(other), 0u);
    }
    // The refusals changed nothing: the free list still has exactly slot 2, then new slots.
    EXPECT_TRUE(pool.IsValid(live));
    EXPECT_EQ(pool.AllocateIndex(), 2u);
    EXPECT_EQ(pool.AllocateIndex(), 3u);
    EXPECT_EQ(pool.GetSlotCount(), 4u);
}
