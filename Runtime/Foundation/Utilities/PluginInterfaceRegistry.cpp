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
        // The first registration stays: a plug-in cannot take over an interface the engine published.
        return;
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

void RegisterPluginInterface(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, void* pointer)
{
    RegisterInterface(InterfaceGUID{w0, w1, w2, w3}, pointer);
}

void* GetPluginInterface(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    return GetInterface(InterfaceGUID{w0, w1, w2, w3});
}
