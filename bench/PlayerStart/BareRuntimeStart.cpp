// The floor under the player's start (bench/player-start.sh): the managed runtime started as the player starts it
// (LoadMono with the folders the player derives from its data folder), the game's script assemblies loaded through
// the player's own loader from the game's "Managed" folder, then the runtime shut down as the player's quit does.
// Nothing of the engine runs. Usage: BareRuntimeStart <game data folder> <assembly name>...
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <game data folder> <assembly name>...\n", argv[0]);
        return 2;
    }
    // The player names its data folder by full path and works in it, where the assemblies' relative paths start.
    char resolved[PATH_MAX];
    if (!realpath(argv[1], resolved) || chdir(resolved) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const EngineString dataFolder = resolved;
    const EngineString monoFolder = AppendPathName(dataFolder, "Mono");
    const EngineString assemblyFolders[] = {AppendPathName(dataFolder, "Managed"), monoFolder};
    SetMonoFallbackFolder(monoFolder.c_str());
    if (!LoadMono(assemblyFolders, 2, monoFolder + "/etc", monoFolder + "/mono.dll", nullptr, false)) {
        std::fprintf(stderr, "the managed runtime did not start\n");
        return 1;
    }
    int status = 0;
    for (int index = 2; index < argc; ++index) {
        if (!LoadAssemblyFromFile(ManagedAssemblyPath(argv[index]).c_str())) {
            std::fprintf(stderr, "%s did not load\n", argv[index]);
            status = 1;
        }
    }
    CleanupMonoRuntime();
    UnloadMono();
    return status;
}
