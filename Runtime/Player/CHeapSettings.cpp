#include "Runtime/Player/CHeapSettings.h"

#include "Runtime/Foundation/Utilities/ProcessorCount.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>

bool EnvironmentSetsHeapTunable(const char* tunables, const char* legacyValue, const char* name)
{
    if (legacyValue)
        return true;
    if (!tunables || !name)
        return false;
    const std::string wanted = std::string("glibc.malloc.") + name + "=";
    for (const char* entry = tunables; *entry;) {
        const char* end = std::strchr(entry, ':');
        const size_t length = end ? size_t(end - entry) : std::strlen(entry);
        if (length >= wanted.size() && std::strncmp(entry, wanted.c_str(), wanted.size()) == 0)
            return true;
        if (!end)
            break;
        entry = end + 1;
    }
    return false;
}

void ConfigurePlayerCHeap()
{
    // The C heap reserves 64 MiB of address space for each thread that allocates, up to eight per core: the
    // player's job and download workers alone would set aside gigabytes the engine's own allocators then lack
    // under an address-space limit. A few shared heaps (one per processor the process may run on, at most eight)
    // serve the libraries' allocations.
    if (!std::getenv("MALLOC_ARENA_MAX")) {
        const int cores = GetAllowedProcessorCount();
        mallopt(M_ARENA_MAX, cores < 8 ? cores : 8);
    }
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (!EnvironmentSetsHeapTunable(tunables, std::getenv("MALLOC_TRIM_THRESHOLD_"), "trim_threshold"))
        mallopt(M_TRIM_THRESHOLD, int(kPlayerHeapTrimThreshold));
    if (!EnvironmentSetsHeapTunable(tunables, std::getenv("MALLOC_MMAP_THRESHOLD_"), "mmap_threshold"))
        mallopt(M_MMAP_THRESHOLD, int(kPlayerHeapMmapThreshold));
}
