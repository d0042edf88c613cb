#include "Runtime/Foundation/Memory/DynamicHeapAllocator.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Tests/Memory/FilledBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

// Blocks a thread takes inside a bulk scope come from slabs: one pool block per size, cut front to back.
namespace {
constexpr size_t kSlabPoolSize = 1048576;
// Block sizes of a batch: several slabs of each, one of them the largest size slabs serve.
constexpr size_t kBatchSizes[] = {40, 200, 200, 700, DynamicHeapAllocator::kRunBlockSizeMax};

std::vector<FilledBlock> AllocateBatch(DynamicHeapAllocator& heap, size_t count)
{
    std::vector<FilledBlock> blocks;
    BulkAllocationScope scope;
    for (size_t i = 0; i < count; ++i) {
        const size_t size = kBatchSizes[i % std::size(kBatchSizes)];
        auto* block = static_cast<unsigned char*>(heap.Allocate(size, 16));
        if (!block)
            break;
        const auto fill = static_cast<unsigned char>(i % 251 + 1);
        std::memset(block, fill, size);
        blocks.push_back({block, size, fill});
    }
    return blocks;
}

size_t BytesOf(DynamicHeapAllocator& heap, const std::vector<FilledBlock>& blocks)
{
    size_t bytes = 0;
    for (const FilledBlock& filled : blocks)
        bytes += heap.GetPtrSize(filled.block);
    return bytes;
}
} // namespace

// Another thread frees a batch's blocks one by one in random order: the counts stay those of the blocks still in
// use after every free, no block is disturbed by its neighbours' frees, and once the last block of a slab goes the
// slab's memory serves other requests again: the pools go back to the system with the last block.
TEST(HeapSlabs, BlocksFreedOneByOneFromAnotherThreadKeepCountsExactAndGiveEverySlabBack)
{
    DynamicHeapAllocator heap(kSlabPoolSize, 0, true, "SLAB_HEAP");
    std::vector<FilledBlock> blocks;
    std::thread loader([&] { blocks = AllocateBatch(heap, 6000); });
    loader.join();
    ASSERT_EQ(blocks.size(), 6000u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), blocks.size());
    EXPECT_EQ(heap.GetAllocatedMemorySize(), BytesOf(heap, blocks));
    for (size_t i = 0; i < blocks.size(); ++i) {
        const size_t size = kBatchSizes[i % std::size(kBatchSizes)];
        ASSERT_EQ(heap.GetPtrSize(blocks[i].block), (size + 15) & ~size_t(15)) << "block " << i;
        ASSERT_TRUE(heap.Contains(blocks[i].block));
    }
    EXPECT_TRUE(heap.CheckIntegrity());

    std::shuffle(blocks.begin(), blocks.end(), std::mt19937(7));
    std::thread unloader([&] {
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (!HoldsFill(blocks[i]))
                ADD_FAILURE() << "block " << i << " was disturbed";
            heap.Deallocate(blocks[i].block);
            if (i % 500 == 0) {
                const std::vector<FilledBlock> rest(blocks.begin() + static_cast<ptrdiff_t>(i) + 1, blocks.end());
                EXPECT_EQ(heap.GetNumberOfAllocations(), rest.size());
                EXPECT_EQ(heap.GetAllocatedMemorySize(), BytesOf(heap, rest));
                EXPECT_TRUE(heap.CheckIntegrity());
            }
        }
    });
    unloader.join();
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

// A slab emptied while its pool stays (another block keeps it) gives its room back to the pool: batch after batch
// takes no further memory, and one request as large as the batch's slabs together fits where they were.
TEST(HeapSlabs, EmptiedSlabsGoBackToTheirPoolAndRepeatedBatchesDoNotGrow)
{
    DynamicHeapAllocator heap(kSlabPoolSize, 0, true, "SLAB_HEAP");
    void* keeper = heap.Allocate(100, 16);
    size_t reservedAfterFirst = 0;
    for (int batch = 0; batch < 5; ++batch) {
        SCOPED_TRACE(testing::Message() << "batch " << batch);
        std::vector<FilledBlock> blocks = AllocateBatch(heap, 500);
        ASSERT_EQ(blocks.size(), 500u);
        if (batch == 0)
            reservedAfterFirst = heap.GetReservedMemorySize();
        EXPECT_EQ(heap.GetReservedMemorySize(), reservedAfterFirst);
        for (const FilledBlock& filled : blocks)
            heap.Deallocate(filled.block);
        EXPECT_EQ(heap.GetNumberOfAllocations(), 1u);
        EXPECT_TRUE(heap.CheckIntegrity());
    }
    EXPECT_EQ(reservedAfterFirst, kSlabPoolSize) << "the batch fits the keeper's pool";
    void* whole = heap.Allocate(kSlabPoolSize * 3 / 4, 16);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(heap.GetReservedMemorySize(), kSlabPoolSize) << "the slabs' room went back to the pool";
    heap.Deallocate(whole);
    heap.Deallocate(keeper);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

// A slab block keeps its place for any size it holds; a larger one moves with its contents, and the old block
// goes back to its slab like any free.
TEST(HeapSlabs, ReallocatedBlocksStayWhileTheyFitAndMoveWithTheirContents)
{
    DynamicHeapAllocator heap(kSlabPoolSize, 0, true, "SLAB_HEAP");
    std::vector<FilledBlock> blocks = AllocateBatch(heap, 10);
    ASSERT_EQ(blocks.size(), 10u);
    FilledBlock& filled = blocks[1]; // 200 bytes in a block of 208
    const size_t blockSize = heap.GetPtrSize(filled.block);
    struct Case
    {
        size_t size;
        bool stays;
    };
    for (const Case& test : {Case{blockSize, true}, Case{16, true}, Case{blockSize + 1, false}}) {
        SCOPED_TRACE(testing::Message() << "to " << test.size);
        const size_t kept = std::min(filled.size, test.size);
        const size_t countBefore = heap.GetNumberOfAllocations();
        auto* moved = static_cast<unsigned char*>(heap.Reallocate(filled.block, test.size, 16));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved == filled.block, test.stays);
        filled = {moved, kept, filled.fill};
        EXPECT_TRUE(HoldsFill(filled));
        EXPECT_GE(heap.GetPtrSize(moved), test.size);
        EXPECT_EQ(heap.GetNumberOfAllocations(), countBefore);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), BytesOf(heap, blocks));
        EXPECT_TRUE(heap.CheckIntegrity());
    }
    for (const FilledBlock& each : blocks) {
        EXPECT_TRUE(HoldsFill(each));
        heap.Deallocate(each.block);
    }
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

// The integrity check walks every closed slab: a damaged slab record, a block header that no longer names its
// slab or size, or a freed mark lost or added (the slab's count of blocks in use then disagrees) all fail it.
// A second free of a block changes nothing.
TEST(HeapSlabs, IntegrityCheckSeesADamagedSlab)
{
    DynamicHeapAllocator heap(kSlabPoolSize, 0, true, "SLAB_HEAP");
    std::vector<FilledBlock> blocks = AllocateBatch(heap, 3 * std::size(kBatchSizes));
    ASSERT_EQ(blocks.size(), 3 * std::size(kBatchSizes));
    // Blocks 1 and 2 are alike and neighbours in one slab; block 1 is freed.
    unsigned char* freed = blocks[1].block;
    unsigned char* live = blocks[2].block;
    heap.Deallocate(freed);
    const size_t count = heap.GetNumberOfAllocations();
    heap.Deallocate(freed);
    EXPECT_EQ(heap.GetNumberOfAllocations(), count) << "a second free counts nothing";
    ASSERT_TRUE(heap.CheckIntegrity());

    // A block's header: the slab it belongs to, then its size word; the slab's record begins with its links and
    // its pool, then the block size.
    auto headerWords = [](unsigned char* block) { return reinterpret_cast<uintptr_t*>(block) - 2; };
    auto* record = reinterpret_cast<uintptr_t*>(headerWords(live)[0]);
    struct Case
    {
        const char* name;
        uintptr_t* word;
        uintptr_t damage; // xor-ed in
    };
    const Case cases[] = {
        {"header names another slab", &headerWords(live)[0], 64},
        {"header holds another size", &headerWords(live)[1], 16},
        {"a block's freed mark lost", &headerWords(freed)[1], 1},
        {"a live block marked freed", &headerWords(live)[1], 1},
        {"slab record's block size", &record[3], 16},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        *test.word ^= test.damage;
        EXPECT_FALSE(heap.CheckIntegrity());
        *test.word ^= test.damage;
        EXPECT_TRUE(heap.CheckIntegrity());
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i != 1)
            heap.Deallocate(blocks[i].block);
    }
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}
