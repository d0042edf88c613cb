#include "Runtime/Foundation/Utilities/ProcessorCount.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/Program/DialogPainting.h"
#include "Runtime/Player/Program/EngineGlue.h"

#include <cstdlib>
#include <malloc.h>

namespace {
// The C heap reserves 64 MiB of address space for each thread that allocates, up to eight per core: the player's
// job and download workers alone would set aside gigabytes the engine's own allocators then lack under an
// address-space limit. A few shared heaps (one per processor the process may run on, at most eight) serve the
// libraries' allocations; MALLOC_ARENA_MAX still decides.
void BoundCHeapArenas()
{
    if (std::getenv("MALLOC_ARENA_MAX"))
        return;
    const int cores = GetAllowedProcessorCount();
    mallopt(M_ARENA_MAX, cores < 8 ? cores : 8);
}
} // namespace

int main(int argc, char** argv)
{
    BoundCHeapArenas();
    InstallPlayerEngineServices();
    InstallDialogPainter();
    return PlayerMain(argc, argv);
}
