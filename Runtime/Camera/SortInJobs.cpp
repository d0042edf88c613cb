#include "Runtime/Camera/SortInJobs.h"

namespace {
std::atomic<int> g_SortInJobsExtraJobs{0};
}

int GetSortInJobsExtraJobCount()
{
    return g_SortInJobsExtraJobs.load(std::memory_order_relaxed);
}

void CountSortInJobsExtraJob()
{
    g_SortInJobsExtraJobs.fetch_add(1, std::memory_order_relaxed);
}
