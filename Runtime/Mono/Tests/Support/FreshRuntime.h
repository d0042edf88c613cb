#pragma once

#include "Runtime/Foundation/Tests/Support/OwnProcess.h"

#include <gtest/gtest.h>

// The managed runtime starts at most once per process. A test that starts it (or loads any runtime library)
// claims the process first: the first claim in a process wins and later ones skip. Where tests share the process
// on purpose, every such test runs alone instead (REQUIRE_OWN_PROCESS).
inline const testing::TestInfo*& RuntimeClaimant()
{
    static const testing::TestInfo* claimant = nullptr;
    return claimant;
}

inline bool ClaimRuntimeStart()
{
    static bool claimed = false;
    const bool first = !claimed;
    claimed = true;
    if (first)
        RuntimeClaimant() = testing::UnitTest::GetInstance()->current_test_info();
    return first;
}

inline bool RuntimeClaimedByThisTest()
{
    return RuntimeClaimant() != nullptr && RuntimeClaimant() == testing::UnitTest::GetInstance()->current_test_info();
}

#define REQUIRE_FRESH_RUNTIME()                                                                                        \
    REQUIRE_OWN_PROCESS();                                                                                             \
    if (!ClaimRuntimeStart())                                                                                          \
    GTEST_SKIP() << "the runtime already ran in this process; run this test alone"
