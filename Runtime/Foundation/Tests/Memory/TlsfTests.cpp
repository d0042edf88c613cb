#include "Runtime/Foundation/Memory/Tlsf.h"
#include "Runtime/Foundation/Tests/Memory/FilledBlock.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {
struct PoolMemory
{
    explicit PoolMemory(size_t bytes) : size(bytes), memory(static_cast<char*>(std::aligned_alloc(16, bytes))) {}
    ~PoolMemory() { std::free(memory); }
    size_t size;
    char* memory;
};

} // namespace

TEST(Tlsf, RefusesPoolSizesOutsideItsBoundsWithTheSizeMessage)
{
    PoolMemory pool(TlsfPoolSizeMin());
    ReportCapture capture;
    EXPECT_EQ(TlsfCreate(pool.memory, TlsfPoolSizeMin() - 1), nullptr);
    EXPECT_EQ(TlsfCreate(pool.memory, TlsfPoolSizeMax() + 1), nullptr);
    char expected[128];
    std::snprintf(expected, sizeof(expected), "tlsf_create: Pool size must be between %u and %u bytes.\n",
                  static_cast<unsigned>(TlsfPoolSizeMin()), static_cast<unsigned>(TlsfPoolSizeMax()));
    EXPECT_TRUE(capture.Contains(expected));
    EXPECT_NE(TlsfCreate(pool.memory, TlsfPoolSizeMin()), nullptr);
}

TEST(Tlsf, BoundsFollowFromTheControlStructureAndTheBlockLimits)
{
    EXPECT_EQ(TlsfBlockHeaderSize(), 2 * sizeof(void*));
    EXPECT_EQ(TlsfPoolSizeMax() - TlsfPoolOverhead(), size_t(1) << 30);
    EXPECT_GT(TlsfPoolSizeMin(), TlsfPoolOverhead());
}

TEST(Tlsf, WholePoolIsOneBlockAgainOnceEverythingIsFreed)
{
    PoolMemory pool(64 * 1024);
    TlsfControl* control = TlsfCreate(pool.memory, pool.size);
    ASSERT_NE(control, nullptr);
    size_t whole = pool.size - TlsfPoolOverhead();
    std::vector<void*> blocks;
    while (void* block = TlsfAllocateAligned(control, 16, 200))
        blocks.push_back(block);
    EXPECT_GT(blocks.size(), 250u);
    EXPECT_EQ(TlsfAllocateAligned(control, 16, whole / 2), nullptr);
    for (size_t i = 0; i < blocks.size(); i += 2)
        TlsfFree(control, blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2)
        TlsfFree(control, blocks[i]);
    EXPECT_TRUE(TlsfCheck(control));
    EXPECT_TRUE(TlsfCheckPool(control));
    void* half = TlsfAllocateAligned(control, 16, whole / 2);
    ASSERT_NE(half, nullptr);
    EXPECT_TRUE(TlsfCheckPool(control));
}

// A used block cut into a run: back-to-back blocks of the size, the rest back in the pool, each block freed on
// its own in any order, after which the pool is whole again; a block too small for the run is left as it was.
TEST(Tlsf, SplitUsedMakesBlocksThatAreFreedOneByOne)
{
    PoolMemory pool(64 * 1024);
    TlsfControl* control = TlsfCreate(pool.memory, pool.size);
    ASSERT_NE(control, nullptr);
    const size_t whole = pool.size - TlsfPoolOverhead();
    const size_t size = 208;
    const size_t stride = size + TlsfBlockHeaderSize();
    char* run = static_cast<char*>(TlsfAllocateAligned(control, 16, 10 * stride + 1000));
    ASSERT_NE(run, nullptr);
    const size_t runSize = TlsfBlockSize(run);
    EXPECT_EQ(TlsfSplitUsed(control, run, size, runSize / stride + 2), 0u) << "more blocks than fit";
    EXPECT_EQ(TlsfSplitUsed(control, run, size + 8, 2), 0u) << "a size off the 16-byte steps";
    EXPECT_EQ(TlsfBlockSize(run), runSize);
    ASSERT_EQ(TlsfSplitUsed(control, run, size, 10), 10u);
    EXPECT_TRUE(TlsfCheck(control));
    EXPECT_TRUE(TlsfCheckPool(control));
    void* rest = TlsfAllocateAligned(control, 16, 900);
    EXPECT_EQ(rest, run + 10 * stride) << "the rest went back to the pool";
    TlsfFree(control, rest);
    std::vector<char*> blocks;
    for (size_t i = 0; i < 10; ++i) {
        blocks.push_back(run + i * stride);
        EXPECT_EQ(TlsfBlockSize(blocks.back()), size);
        std::memset(blocks.back(), static_cast<int>(i), size);
    }
    void* after = TlsfAllocateAligned(control, 16, 100);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(TlsfCheckPool(control));
    std::shuffle(blocks.begin(), blocks.end(), std::mt19937(7));
    for (char* block : blocks) {
        TlsfFree(control, block);
        ASSERT_TRUE(TlsfCheck(control));
        ASSERT_TRUE(TlsfCheckPool(control));
    }
    TlsfFree(control, after);
    EXPECT_EQ(TlsfAllocateAligned(control, 16, whole / 2), run) << "the pool is one block again";
}

TEST(Tlsf, RandomAllocateReallocateFreeKeepsContentsAlignmentAndStructure)
{
    PoolMemory pool(1 << 20);
    TlsfControl* control = TlsfCreate(pool.memory, pool.size);
    ASSERT_NE(control, nullptr);
    std::mt19937 random(12345);
    const size_t alignments[] = {16, 32, 64, 256, 4096};
    std::vector<FilledBlock> live;
    for (int step = 0; step < 20000; ++step) {
        int action = static_cast<int>(random() % 3);
        if (action == 0 || live.empty()) {
            size_t size = 1 + random() % 3000;
            size_t alignment = alignments[random() % 5];
            auto* block = static_cast<unsigned char*>(TlsfAllocateAligned(control, alignment, size));
            if (!block)
                continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
            ASSERT_GE(TlsfBlockSize(block), size);
            unsigned char fill = static_cast<unsigned char>(random());
            std::memset(block, fill, size);
            live.push_back({block, size, fill});
        } else {
            size_t index = random() % live.size();
            FilledBlock& block = live[index];
            ASSERT_TRUE(HoldsFill(block));
            if (action == 1) {
                size_t size = 1 + random() % 6000;
                auto* moved = static_cast<unsigned char*>(TlsfReallocateAligned(control, block.block, 16, size));
                if (!moved)
                    continue;
                block.block = moved;
                block.size = std::min(block.size, size);
                ASSERT_TRUE(HoldsFill(block));
                std::memset(moved, block.fill, size);
                block.size = size;
            } else {
                TlsfFree(control, block.block);
                live[index] = live.back();
                live.pop_back();
            }
        }
        if (step % 1000 == 0) {
            ASSERT_TRUE(TlsfCheck(control));
            ASSERT_TRUE(TlsfCheckPool(control));
        }
    }
    for (const FilledBlock& block : live)
        TlsfFree(control, block.block);
    EXPECT_TRUE(TlsfCheck(control));
    EXPECT_TRUE(TlsfCheckPool(control));
    EXPECT_NE(TlsfAllocateAligned(control, 16, (pool.size - TlsfPoolOverhead()) / 2), nullptr);
}
