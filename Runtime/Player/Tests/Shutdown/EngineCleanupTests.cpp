#include "Runtime/Player/EngineCleanup.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
// Runs in a child process: the clean-up tears down the process-wide memory system.
[[noreturn]] void CleanUpTwiceThenAllocate()
{
    void* before = AllocateWithLabel(64, kMemDefault, 16, "", __LINE__);
    std::memset(before, 0x5A, 64);

    EngineFinalCleanup();
    EngineFinalCleanup(); // a second call must do nothing

    // Blocks from before the tear-down are still freed by search, and new requests come from the fallback.
    FreeWithLabel(before, kMemDefault);
    char* after = static_cast<char*>(AllocateWithLabel(256, kMemTexture, 16, "", __LINE__));
    if (!after)
        std::_Exit(2);
    std::memset(after, 1, 256);
    FreeWithLabel(after, kMemTexture);
    int* object = new int(7);
    delete object;
    std::_Exit(0);
}
} // namespace

TEST(EngineFinalCleanupDeathTest, RunsOnceAndLeavesAllocationWorkingThroughTheFallback)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CleanUpTwiceThenAllocate(), testing::ExitedWithCode(0), "");
}
