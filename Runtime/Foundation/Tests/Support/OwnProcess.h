#pragma once

#include <gtest/gtest.h>

// Some tests need a process of their own: the managed runtime, for one, starts once per process. A test program
// started with --orbel_shared_process runs many tests in one process (CI's grouped runs); there such a test skips
// and, once the others are done, the program runs it again alone, in a process of its own (OrbelTestMain).
inline constexpr char kSharedProcessFlag[] = "--orbel_shared_process";

bool TestsShareTheProcess();
// Records the running test for a run of its own after the others; true.
bool RunAloneLater();

#define REQUIRE_OWN_PROCESS()                                                                                          \
    if (TestsShareTheProcess() && RunAloneLater())                                                                     \
    GTEST_SKIP() << "needs a process of its own: it runs alone once the others are done"
