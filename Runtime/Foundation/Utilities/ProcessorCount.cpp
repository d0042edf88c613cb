#include "Runtime/Foundation/Utilities/ProcessorCount.h"

#include <sched.h>
#include <unistd.h>

namespace {
ProcessorCountQuery g_ProcessorCountQuery = nullptr;
}

int GetProcessorCount()
{
    if (g_ProcessorCountQuery)
        return g_ProcessorCountQuery();
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    return processors > 0 ? static_cast<int>(processors) : 1;
}

void SetProcessorCountQuery(ProcessorCountQuery query)
{
    g_ProcessorCountQuery = query;
}

int GetAllowedProcessorCount()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return CPU_COUNT(&allowed);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    return processors > 0 ? static_cast<int>(processors) : 1;
}
