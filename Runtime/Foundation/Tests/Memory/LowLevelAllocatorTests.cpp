#include "Runtime/Foundation/Memory/LowLevelAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {
constexpr size_t kLargePage = size_t(2) << 20;

bool HoldsPattern(const unsigned char* block, size_t size, unsigned char seed)
{
    for (size_t i = 0; i < size; i += 4093)
        if (block[i] != static_cast<unsigned char>(seed + i))
            return false;
    return block[size - 1] == static_cast<unsigned char>(seed + size - 1);
}

void WritePattern(unsigned char* block, size_t size, unsigned char seed)
{
    for (size_t i = 0; i < size; i += 4093)
        block[i] = static_cast<unsigned char>(seed + i);
    block[size - 1] = static_cast<unsigned char>(seed + size - 1);
}
} // namespace

// Blocks from 2 MiB up are mapped on their own: each is aligned to the large page, usable to its last byte, and
// freed by its size; reallocation across the threshold keeps the contents either way.
TEST(LowLevelAllocator, BlocksFromTwoMiBUpAreMappedAlignedAndKeepTheirContents)
{
    const size_t sizes[] = {16, kLargePage - 16, kLargePage, kLargePage + 1, 3 * kLargePage + 4096};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        for (bool largePages : {true, false}) {
            auto* block =
                static_cast<unsigned char*>(largePages ? LowLevelAllocate(size) : LowLevelAllocateSmallPages(size));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (size >= kLargePage ? kLargePage : 16), 0u);
            WritePattern(block, size, 7);
            EXPECT_TRUE(HoldsPattern(block, size, 7));
            LowLevelFree(block, size);
        }
    }

    auto* small = static_cast<unsigned char*>(LowLevelAllocate(4096));
    WritePattern(small, 4096, 3);
    auto* grown = static_cast<unsigned char*>(LowLevelReallocate(small, 3 * kLargePage, 4096));
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(HoldsPattern(grown, 4096, 3));
    WritePattern(grown, 3 * kLargePage, 5);
    WritePattern(grown, 8192, 5); // the part the shrunk block keeps, to its last byte
    auto* shrunk = static_cast<unsigned char*>(LowLevelReallocate(grown, 8192, 3 * kLargePage));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_TRUE(HoldsPattern(shrunk, 8192, 5));
    LowLevelFree(shrunk, 8192);
}
