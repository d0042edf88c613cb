#include "Runtime/Mono/InternalCalls.h"

#include "Runtime/Foundation/Utilities/CallbackArray.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace {
CallbackArray<InternalCallRegistration> g_InternalCallRegistrations;
} // namespace

void AddInternalCallRegistration(InternalCallRegistration registration)
{
    g_InternalCallRegistrations.Register(registration);
}

void RegisterAllInternalCalls()
{
    size_t count = 0;
    const InternalCallFamilyEntry* families = GetCoreInternalCallFamilies(count);
    for (size_t index = 0; index < count; ++index)
        if (families[index].registration)
            families[index].registration();
    // The program loads the runtime before the engine starts, so the modules' registrations may run here first
    // (once per process); then the modules' families and those added by the program.
    ModuleCallbacks::RunInitialize();
    ModuleCallbacks::Fire(ModuleCallbacks::Get().registerInternalCalls);
    g_InternalCallRegistrations.Invoke();
}
