#include "Runtime/Foundation/Utilities/PluginInterfaceRegistry.h"

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/Mutex.h"

namespace {
struct RegisteredInterface
{
    InterfaceGUID guid;
    void* pointer;
};

// Few interfaces are ever registered, so a plain array searched in order serves. Made on first use, so that
// registrations from static initialisers of other files find it.
struct RegistryState
{
    Mutex lock;
    dynamic_array<RegisteredInterface> entries{kMemManager};
};

RegistryState& GetState()
{
    static RegistryState s_State;
    return s_State;
}

RegisteredInterface* FindEntry(dynamic_array<RegisteredInterface>& entries, const InterfaceGUID& guid)
{
    for (RegisteredInterface& entry : entries)
        if (entry.guid == guid)
            return &entry;
    return nullptr;
}

void* GetInterface(InterfaceGUID guid)
{
    RegistryState& state = GetState();
    MutexLock lock(state.lock);
    RegisteredInterface* entry = FindEntry(state.entries, guid);
    return entry ? entry->pointer : nullptr;
}

void RegisterInterface(InterfaceGUID guid, void* pointer)
{
    RegistryState& state = GetState();
    MutexLock lock(state.lock);
    RegisteredInterface* entry = FindEntry(state.entries, guid);
    if (entry && pointer) {
        entry->pointer = pointer;
    } else if (entry) {
        *entry = state.entries.back();
        state.entries.pop_back();
    } else if (pointer) {
        state.entries.push_back(RegisteredInterface{guid, pointer});
    }
}

PluginInterfaceRegistry g_Registry = {&GetInterface, &RegisterInterface};
} // namespace

PluginInterfaceRegistry* GetPluginInterfaceRegistry()
{
    return &g_Registry;
}
