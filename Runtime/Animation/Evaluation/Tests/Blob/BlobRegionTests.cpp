// The blob region maps its address space as it fills, and keeps all of it within a 32-bit offset of itself.
#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlobMemoryRefused.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace blob_region_tests {
uintptr_t Address(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

// Requests far larger than the region's first span, each needing the region to grow, together a good part of the
// window.
constexpr size_t kLargeBlock = size_t(40) << 20;
constexpr int kLargeBlocks = 8;

TEST(BlobRegion, GrowsAsItFillsAndKeepsEveryBlockWithinAnOffsetOfEveryOther)
{
    void* small = BlobRegionAllocate(16, 16);
    ASSERT_NE(small, nullptr);
    const size_t reservedBefore = BlobRegionReservedBytes();
    EXPECT_LT(reservedBefore, BlobRegionCapacity()) << "the window is not mapped at first use";

    std::vector<void*> blocks{small};
    for (int index = 0; index < kLargeBlocks; ++index) {
        void* block = BlobRegionAllocate(kLargeBlock, 16);
        ASSERT_NE(block, nullptr) << index;
        blocks.push_back(block);
    }
    const size_t reservedAfter = BlobRegionReservedBytes();
    // Whatever an earlier test in this process left mapped, the region now maps at least what the blocks take.
    EXPECT_GE(reservedAfter, kLargeBlocks * kLargeBlock) << "the region grew to take them";
    EXPECT_LE(reservedAfter, BlobRegionCapacity());

    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
    for (void* block : blocks) {
        const size_t size = block == small ? 16 : kLargeBlock;
        EXPECT_TRUE(IsInBlobRegion(block));
        EXPECT_TRUE(IsInBlobRegion(static_cast<char*>(block) + size - 1));
        EXPECT_EQ(Address(block) % 16, 0u);
        low = std::min(low, Address(block));
        high = std::max(high, Address(block) + size);
    }
    // Any field in one block reaches any byte of another with a 32-bit offset.
    EXPECT_LE(high - low, size_t(INT32_MAX));
    EXPECT_LE(high - low, BlobRegionCapacity());
    int local = 0;
    EXPECT_FALSE(IsInBlobRegion(&local));

    // Given back, the room is used again without mapping more.
    for (void* block : blocks)
        BlobRegionFree(block);
    for (int index = 0; index < kLargeBlocks; ++index) {
        blocks[size_t(index)] = BlobRegionAllocate(kLargeBlock, 16);
        ASSERT_NE(blocks[size_t(index)], nullptr) << index;
    }
    EXPECT_EQ(BlobRegionReservedBytes(), reservedAfter);
    for (int index = 0; index < kLargeBlocks; ++index)
        BlobRegionFree(blocks[size_t(index)]);
}

// A request the window could never hold, and any request once the system gives no more address space, are refused
// as out of memory, naming the size; the region goes on serving what it has room for.
TEST(BlobRegion, RefusalsAreReportedAsOutOfMemoryWithTheSizeAsked)
{
    const auto expectReported = [](const std::string& text, size_t size) {
        EXPECT_NE(text.find("Could not allocate memory for animation data: out of memory (" + std::to_string(size) +
                            " bytes asked"),
                  std::string::npos)
            << text;
    };
    {
        ReportCapture capture;
        EXPECT_EQ(BlobRegionAllocate(BlobRegionCapacity(), 16), nullptr);
        expectReported(capture.Finish(), BlobRegionCapacity());
    }
    void* block = BlobRegionAllocate(64, 16);
    EXPECT_NE(block, nullptr);
    BlobRegionFree(block);

    SKIP_WHERE_ADDRESS_SPACE_CANNOT_BE_LIMITED();
    const int status = blobmemory::RunWithBlobMemoryRefused([&] {
        ReportCapture capture;
        EXPECT_EQ(BlobRegionAllocate(48, 16), nullptr);
        expectReported(capture.Finish(), 48);
    });
    EXPECT_EQ(status, 0);
}
} // namespace blob_region_tests
