#include "Runtime/Player/CHeapSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {
TEST(CHeapSettings, TheEnvironmentKeepsTheTunablesItSets)
{
    struct Case
    {
        const char* tunables;
        const char* legacy;
        const char* name;
        bool set;
    };
    const Case cases[] = {
        {nullptr, nullptr, "trim_threshold", false},
        {"", nullptr, "trim_threshold", false},
        {"glibc.malloc.trim_threshold=268435456", nullptr, "trim_threshold", true},
        {"glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=4096", nullptr, "mmap_threshold", true},
        {"glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=4096", nullptr, "trim_threshold", false},
        // A name that only begins like the one asked for, or one of another namespace, is not it.
        {"glibc.malloc.trim_threshold_x=1", nullptr, "trim_threshold", false},
        {"glibc.elision.trim_threshold=1", nullptr, "trim_threshold", false},
        {"glibc.malloc.trim_threshold", nullptr, "trim_threshold", false},
        {nullptr, "65536", "trim_threshold", true},
        {"glibc.malloc.trim_threshold=1:", nullptr, "trim_threshold", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnvironmentSetsHeapTunable(c.tunables, c.legacy, c.name), c.set)
            << (c.tunables ? c.tunables : "(none)") << " / " << (c.legacy ? c.legacy : "(none)") << " / " << c.name;
}

// A thread of its own (so a heap of its own) allocates and touches three blocks of 3 MiB, frees them, and does
// it again, many times: the page faults per round after the first two. A heap that gives the freed top back
// faults every page in again (about 2,300 per round).
long FaultsPerRound()
{
    long faults = -1;
    std::thread worker([&] {
        constexpr size_t kBlock = (size_t(3) << 20) - 4096;
        const auto round = [](int blocks) {
            volatile char* held[3] = {};
            for (int b = 0; b < blocks; ++b) {
                held[b] = static_cast<volatile char*>(std::malloc(kBlock));
                for (size_t at = 0; held[b] && at < kBlock; at += 4096)
                    held[b][at] = 1;
            }
            for (int b = blocks - 1; b >= 0; --b)
                std::free(const_cast<char*>(held[b]));
        };
        round(1);
        round(3);
        constexpr int kRounds = 20;
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        for (int i = 0; i < kRounds; ++i)
            round(3);
        getrusage(RUSAGE_THREAD, &after);
        faults = (after.ru_minflt - before.ru_minflt) / kRounds;
    });
    worker.join();
    return faults;
}

enum class Heap
{
    kSmallTrimThreshold, // the library's own default, set outright so that earlier large frees cannot raise it
    kPlayer,
    kPlayerUnderTunables, // the player's settings with GLIBC_TUNABLES naming the trim threshold
};

// Exits with the faults per round, at most 200; 250 when the measurement failed.
[[noreturn]] void ExitWithFaultsPerRound(Heap heap)
{
    if (heap != Heap::kPlayerUnderTunables)
        unsetenv("GLIBC_TUNABLES");
    unsetenv("MALLOC_TRIM_THRESHOLD_");
    unsetenv("MALLOC_MMAP_THRESHOLD_");
    if (heap == Heap::kSmallTrimThreshold)
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    else
        ConfigurePlayerCHeap();
    const long faults = FaultsPerRound();
    std::exit(faults < 0 ? 250 : faults > 200 ? 200 : int(faults));
}

bool ExitedWithAtLeast(int status, int least)
{
    return WIFEXITED(status) && WEXITSTATUS(status) >= least && WEXITSTATUS(status) <= 200;
}

// A small trim threshold gives the freed blocks' pages back at each free, so each round faults most of them in
// again (the measurement sees it); the player's settings keep them, unless the environment names the threshold
// itself (read by the C library at start, so the child is started with it).
TEST(CHeapSettingsDeathTest, AThreadsFreedBlocksKeepTheirPagesUnlessTheEnvironmentSaysOtherwise)
{
#if defined(ORBEL_ADDRESS_SANITIZER) || defined(ORBEL_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizers bring their own allocator, which the C library's settings do not reach";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        ExitWithFaultsPerRound(Heap::kSmallTrimThreshold), [](int status) { return ExitedWithAtLeast(status, 100); },
        "");
    EXPECT_EXIT(
        ExitWithFaultsPerRound(Heap::kPlayer), [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) <= 2; },
        "");
    const char* kept = std::getenv("GLIBC_TUNABLES");
    const std::string before = kept ? kept : "";
    setenv("GLIBC_TUNABLES", "glibc.malloc.trim_threshold=131072", 1);
    EXPECT_EXIT(
        ExitWithFaultsPerRound(Heap::kPlayerUnderTunables), [](int status) { return ExitedWithAtLeast(status, 100); },
        "");
    if (kept)
        setenv("GLIBC_TUNABLES", before.c_str(), 1);
    else
        unsetenv("GLIBC_TUNABLES");
}
} // namespace
