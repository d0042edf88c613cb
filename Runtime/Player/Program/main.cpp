#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/Program/EngineGlue.h"

#include <cstdlib>
#include <malloc.h>
#include <thread>

namespace {
// The C heap reserves 64 MiB of address space for each thread that allocates, up to eight per core: the player's
// job and download workers alone would set aside gigabytes the engine's own allocators then lack under an
// address-space limit. A few shared heaps serve the libraries' allocations; MALLOC_ARENA_MAX still decides.
void BoundCHeapArenas()
{
    if (std::getenv("MALLOC_ARENA_MAX"))
        return;
    const unsigned cores = std::thread::hardware_concurrency();
    mallopt(M_ARENA_MAX, static_cast<int>(cores == 0 ? 1 : (cores < 8 ? cores : 8)));
}
} // namespace

int main(int argc, char** argv)
{
    BoundCHeapArenas();
    InstallPlayerEngineServices();
    return PlayerMain(argc, argv);
}
