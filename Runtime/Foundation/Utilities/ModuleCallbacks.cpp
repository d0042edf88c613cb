#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"

#include "Runtime/Foundation/Startup/StartupRegistration.h"

namespace {
constinit ModuleCallbacks g_ModuleCallbacks;
constinit ModuleCallbacks::Routine g_Slots[kModuleSlotCount] = {};

void EmptyModuleCallback()
{
}
void EmptyModuleClassCallback(void*)
{
}
} // namespace

ModuleCallbacks& ModuleCallbacks::Get()
{
    return g_ModuleCallbacks;
}

void ModuleCallbacks::RunInitialize()
{
    g_ModuleCallbacks.Initialize(g_Slots, &RunStartupCreateCallbacks);
}

void ModuleCallbacks::Initialize(const Routine* slots, StartupCreateRun runStartupCreates)
{
    if (initialized)
        return;
    RegisterAllModuleCallbacks(*this, slots);
    // Entries the program's first set-up already created are skipped; later ones are created here.
    runStartupCreates();
    Fire(initializeOnce, *this);
    initialized = true;
}

void AppendModuleCallbacks(ModuleCallbacks& registry, const ModuleCallbackSet& callbacks)
{
    registry.initialize.Register(callbacks.initialize ? callbacks.initialize : &EmptyModuleCallback);
    registry.registerClasses.Register(callbacks.registerClasses ? callbacks.registerClasses
                                                                : &EmptyModuleClassCallback);
    registry.registerInternalCalls.Register(callbacks.registerInternalCalls ? callbacks.registerInternalCalls
                                                                            : &EmptyModuleCallback);
    registry.cleanup.Register(callbacks.cleanup ? callbacks.cleanup : &EmptyModuleCallback);
}

void AppendModuleCallbacks(const ModuleCallbackSet& callbacks)
{
    AppendModuleCallbacks(g_ModuleCallbacks, callbacks);
}

bool IsEmptyModuleCallback(ModuleCallbacks::Callback callback)
{
    return callback == &EmptyModuleCallback;
}

bool IsEmptyModuleClassCallback(ModuleCallbacks::ClassCallback callback)
{
    return callback == &EmptyModuleClassCallback;
}

void RegisterAllModuleCallbacks(ModuleCallbacks& registry, const ModuleCallbacks::Routine* slots)
{
    for (int slot = 0; slot < kModuleSlotCount; ++slot) {
        if (slots[slot])
            slots[slot]();
        else
            AppendModuleCallbacks(registry, ModuleCallbackSet());
    }
}

ModuleCallbackRegistrar::ModuleCallbackRegistrar(ModuleSlot slot, ModuleCallbacks::Routine routine)
{
    g_Slots[slot] = routine;
}
