#include "Runtime/Objects/ObjectModelStartup.h"

#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/SceneManager.h"

namespace {
void CreateObjectRegistryEntry(void*)
{
    InitializeObjectRegistry();
}

void DestroyObjectRegistryEntry(void*)
{
    CleanupObjectRegistry();
}

void CreateEventEntryPoolEntry(void*)
{
    EventManager::StaticInitialize();
}

void DestroyEventEntryPoolEntry(void*)
{
    EventManager::StaticCleanup();
}

void CreateBuiltinMessagesEntry(void*)
{
    RegisterBuiltinMessages();
}

void DestroyBuiltinMessagesEntry(void*)
{
    ReleaseMessageRegistrationList();
}

void CreateComponentRequirementTablesEntry(void*)
{
    CreateComponentRequirementTables();
}

void DestroyComponentRequirementTablesEntry(void*)
{
    DestroyComponentRequirementTables();
}

constexpr ObjectModelStartupEntry kObjectModelStartupEntries[] = {
    {kStartupObjectRegistry, CreateObjectRegistryEntry, DestroyObjectRegistryEntry, 0},
    {kStartupEventEntryPool, CreateEventEntryPoolEntry, DestroyEventEntryPoolEntry, 0},
    {kStartupBuiltinMessages, CreateBuiltinMessagesEntry, DestroyBuiltinMessagesEntry, 0},
    {kStartupSceneManager, CreateSceneManager, DestroySceneManager, 0},
    {kStartupComponentRequirementTables, CreateComponentRequirementTablesEntry, DestroyComponentRequirementTablesEntry, 0},
};

constexpr bool StepsAscend()
{
    for (size_t index = 1; index < sizeof(kObjectModelStartupEntries) / sizeof(kObjectModelStartupEntries[0]); ++index)
        if (kObjectModelStartupEntries[index - 1].step >= kObjectModelStartupEntries[index].step)
            return false;
    return true;
}
static_assert(StepsAscend(), "object-model start-up entries are listed in step order");

struct ObjectModelStartupRegistrar
{
    ObjectModelStartupRegistrar()
    {
        for (const ObjectModelStartupEntry& entry : kObjectModelStartupEntries)
            RegisterStartupCallbacks(entry.create, entry.destroy, entry.order, nullptr);
    }
} g_ObjectModelStartupRegistrar;
} // namespace

const ObjectModelStartupEntry* FindObjectModelStartupEntry(ObjectModelStartupStep step)
{
    for (const ObjectModelStartupEntry& entry : kObjectModelStartupEntries)
        if (entry.step == step)
            return &entry;
    return nullptr;
}
