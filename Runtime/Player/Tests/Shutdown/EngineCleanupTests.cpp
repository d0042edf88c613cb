#include "Runtime/Player/EngineCleanup.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSetup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {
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

bool g_StartupObjectDestroyed = false;

void MarkStartupObjectDestroyed(void*)
{
    g_StartupObjectDestroyed = true;
}

StartupRegistrar g_StartupObjectRegistrar(nullptr, MarkStartupObjectDestroyed);

// Exit status: 0 when everything was torn down as expected, else which step was not.
[[noreturn]] void CleanUpAfterStartUp(bool firstSetupRan)
{
    if (firstSetupRan)
        PlayerFirstSetup();
    CreateJobSystem(2);
    int standIn = 0;
    ManagerContext::Get().SetManager(ManagerContext::kTimeManager, reinterpret_cast<Object*>(&standIn));

    EngineFinalCleanup();
    if (IsJobSystemCreated())
        std::_Exit(1);
    if (ManagerContext::Get().HasManager(ManagerContext::kTimeManager))
        std::_Exit(2);
    if (g_StartupObjectDestroyed != firstSetupRan)
        std::_Exit(3);
    std::_Exit(0);
}
} // namespace

TEST(EngineFinalCleanupDeathTest, TearsDownJobsAndManagersAndUndoesOnlyTheStartUpThatRan)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool firstSetupRan : {false, true}) {
        SCOPED_TRACE(firstSetupRan ? "after the first set-up step" : "without the first set-up step");
        EXPECT_EXIT(CleanUpAfterStartUp(firstSetupRan), testing::ExitedWithCode(0), "");
    }
}

TEST(EngineFinalCleanupDeathTest, RunsOnceAndLeavesAllocationWorkingThroughTheFallback)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CleanUpTwiceThenAllocate(), testing::ExitedWithCode(0), "");
}
