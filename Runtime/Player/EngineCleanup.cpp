#include "Runtime/Player/EngineCleanup.h"

#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Objects/ClassRegistry.h"

#include <atomic>

void EngineFinalCleanup()
{
    static std::atomic<bool> s_CleanedUp{false};
    if (s_CleanedUp.exchange(true))
        return;

    CleanupAllClasses();
    RunStartupDestroyCallbacks();
    CleanupLogOutput();
    GetMemorySystem()->FrameMaintenance(true);
    ThreadMemoryCleanup();
}
