#include "Runtime/Foundation/Utilities/PhysicalMemory.h"

#include <unistd.h>

int GetPhysicalMemoryMB()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    constexpr unsigned long long kMegabyte = 1024ull * 1024ull;
    unsigned long long bytes = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
    return static_cast<int>((bytes + kMegabyte - 1) / kMegabyte);
}
