#include "Runtime/Foundation/Containers/BlockPool.h"

#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

TEST(BlockPool, CarvesBubblesIntoBlocksAndAddsABubbleWhenEmpty)
{
    BlockPool pool(false, "test", 12, 4096);
    EXPECT_EQ(pool.GetBlocksPerBubble(), 341u);
    std::vector<char*> blocks;
    for (int i = 0; i < 341; ++i)
        blocks.push_back(static_cast<char*>(pool.Allocate()));
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    // Every block is whole and separate: filling them all must not disturb another one.
    for (size_t i = 0; i < blocks.size(); ++i)
        std::memset(blocks[i], static_cast<int>(i), 12);
    EXPECT_EQ(std::set<char*>(blocks.begin(), blocks.end()).size(), 341u);
    EXPECT_EQ(blocks[1] - blocks[0], 12); // handed out in address order
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i][11], static_cast<char>(i));

    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 2u);

    pool.ReleaseBubbles();
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
}

TEST(BlockPool, DerivesItsSizes)
{
    struct Case
    {
        uint32_t blockSize;
        uint32_t bubbleSize;
        uint32_t expectedBlock;
        uint32_t expectedBubble;
    };
    const uint32_t link = sizeof(void*);
    const Case cases[] = {
        {12, 5000, 12, 8192},
        {1, 4096, link, 4096},    // a free block holds the link to the next
        {5000, 4096, 5000, 8192}, // a bubble holds at least one block
        {16, 0, 16, 4096},
    };
    for (const Case& c : cases) {
        BlockPool pool(false, "sizes", c.blockSize, c.bubbleSize);
        EXPECT_EQ(pool.GetBlockSize(), c.expectedBlock);
        EXPECT_EQ(pool.GetBubbleSize(), c.expectedBubble);
        EXPECT_EQ(pool.GetBlocksPerBubble(), c.expectedBubble / c.expectedBlock);
        EXPECT_NE(pool.Allocate(), nullptr);
    }
}

TEST(BlockPool, ReusesTheNewestFreedBlockFirst)
{
    BlockPool pool(false, "test", 12, 4096);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    pool.Free(a);
    pool.Free(b);
    pool.Free(nullptr);
    EXPECT_EQ(pool.Allocate(), b);
    EXPECT_EQ(pool.Allocate(), a);
}

TEST(BlockPool, RefusesOversizedRequestsAndGrowthWhenForbidden)
{
    BlockPool pool(false, "test", 12, 4096);
    {
        ReportCapture capture;
        EXPECT_EQ(pool.AllocateSized(13), nullptr);
        EXPECT_TRUE(capture.Contains("requested larger amount than block size! requested: 13, blocksize: 12"));
    }
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    EXPECT_NE(pool.AllocateSized(12), nullptr);

    BlockPool fixed(false, "fixed", 2048, 4096);
    fixed.SetGrowthAllowed(false);
    EXPECT_EQ(fixed.Allocate(), nullptr);
    fixed.SetGrowthAllowed(true);
    void* first = fixed.Allocate();
    EXPECT_NE(fixed.Allocate(), nullptr);
    fixed.SetGrowthAllowed(false);
    EXPECT_EQ(fixed.Allocate(), nullptr);
    fixed.Free(first);
    EXPECT_EQ(fixed.Allocate(), first);
    EXPECT_EQ(fixed.GetBubbleCount(), 1u);
}

TEST(BlockPoolList, OwnsRegisteredPoolsUntilDestroyed)
{
    // Destroying a list that a start-up run made earlier in this process would free the pools in use there, and
    // later blocks would be handed out twice. ctest runs each test in a process of its own, where it never exists.
    if (GetRegisteredBlockPools())
        GTEST_SKIP() << "the process's start-up run already made the pool list";
    BlockPool* early = NewWithLabel<BlockPool>(kMemPoolAlloc, false, "early", 32, 4096);
    {
        ReportCapture capture;
        EXPECT_FALSE(RegisterBlockPool(early));
        EXPECT_FALSE(capture.Finish().empty());
    }
    DeleteWithLabel(early, kMemPoolAlloc);

    CreateBlockPoolList();
    ASSERT_NE(GetRegisteredBlockPools(), nullptr);
    BlockPool* pool = NewWithLabel<BlockPool>(kMemPoolAlloc, false, "mempoolalloc", 32, 4096);
    pool->Allocate();
    EXPECT_TRUE(RegisterBlockPool(pool));
    EXPECT_EQ(GetRegisteredBlockPools()->size(), 1u);
    EXPECT_EQ((*GetRegisteredBlockPools())[0], pool);
    // The list releases and frees the pool; freeing it twice would stop the sanitizer build.
    DestroyBlockPoolList();
    EXPECT_EQ(GetRegisteredBlockPools(), nullptr);
    DestroyBlockPoolList();
}
