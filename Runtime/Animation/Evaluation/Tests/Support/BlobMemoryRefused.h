#pragma once

// A process out of memory for blobs, as a player at its address-space limit is: a child process whose address space
// is held to what it uses now plus a little, with the room the blob region already has taken up, so that every blob
// request after that is refused. The address flavour's sanitizer reserves terabytes of shadow memory up front, so no
// such limit can apply there.
#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(ORBEL_ADDRESS_SANITIZER) || defined(ORBEL_THREAD_SANITIZER)
#define SKIP_WHERE_ADDRESS_SPACE_CANNOT_BE_LIMITED()                                                                   \
    GTEST_SKIP() << "the sanitizer's shadow memory takes more address space than any limit would allow"
#else
#define SKIP_WHERE_ADDRESS_SPACE_CANNOT_BE_LIMITED()                                                                   \
    do {                                                                                                               \
    } while (0)
#endif

namespace blobmemory {

// Room left for the child's own small allocations: less than any step the blob region grows by.
constexpr size_t kSpareAddressSpace = size_t(4) << 20;

inline size_t AddressSpaceInUse()
{
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return size_t(pages) * size_t(sysconf(_SC_PAGESIZE));
}

// Takes every block the region will still give, largest first, and answers whether it now refuses the least of
// requests; nothing is given back (the child ends). The refusals on the way are reported: not the caller's business.
inline bool TakeWhatTheRegionHolds()
{
    ReportCapture quiet;
    for (size_t size = size_t(256) << 20; size >= 16; size /= 2)
        while (BlobRegionAllocate(size, 16)) {
        }
    return BlobRegionAllocate(1, 1) == nullptr;
}

// Runs body in the child and returns its exit status: 0 when body's checks held, 1 when one failed (its message is
// printed by the child), another value when the child could not be set up or died.
template <typename Body> int RunWithBlobMemoryRefused(Body body)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{AddressSpaceInUse() + kSpareAddressSpace, RLIM_INFINITY};
        if (limit.rlim_cur == kSpareAddressSpace || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        if (!TakeWhatTheRegionHolds())
            _exit(4);
        body();
        std::fflush(stdout);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace blobmemory
