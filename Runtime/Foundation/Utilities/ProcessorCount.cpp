#include "Runtime/Foundation/Utilities/ProcessorCount.h"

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
