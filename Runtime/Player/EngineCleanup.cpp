#include "Runtime/Player/EngineCleanup.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSetup.h"

#include <atomic>

void EngineFinalCleanup()
{
    static std::atomic<bool> s_CleanedUp{false};
    if (s_CleanedUp.exchange(true))
        return;

    // No job may run while the classes and the start-up objects go away.
    DestroyJobSystem();
    CleanupAllClasses();
    ManagerContext::Get().ClearAtStart();
    if (HasPlayerFirstSetupRun())
        RunStartupDestroyCallbacks();
    CleanupLogOutput();
    GetMemorySystem()->FrameMaintenance(true);
    ThreadMemoryCleanup();
}
