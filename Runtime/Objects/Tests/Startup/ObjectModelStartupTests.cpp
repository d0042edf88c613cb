#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/SceneManager.h"

#include <gtest/gtest.h>

// Runs the process-wide start-up table; no other test of this program touches it, and ctest runs each test in
// a process of its own.

namespace {
int TableIndexOf(ObjectModelStartupStep step)
{
    const ObjectModelStartupEntry* entry = FindObjectModelStartupEntry(step);
    if (!entry)
        return -1;
    const StartupRegistrationTable& table = GetStartupRegistrationTable();
    for (int index = 0; index < table.GetCount(); ++index)
        if (table[index].create == entry->create && table[index].destroy == entry->destroy)
            return index;
    return -1;
}
} // namespace

TEST(ObjectModelStartup, EntriesStandInOrderAndTheRegistryExistsOnlyAfterTheTableRan)
{
    const int registry = TableIndexOf(kStartupObjectRegistry);
    const int eventPool = TableIndexOf(kStartupEventEntryPool);
    const int messages = TableIndexOf(kStartupBuiltinMessages);
    ASSERT_GE(registry, 0);
    EXPECT_GT(eventPool, registry);
    EXPECT_GT(messages, eventPool);
    const int scenes = TableIndexOf(kStartupSceneManager);
    EXPECT_GT(scenes, messages);
    EXPECT_GT(TableIndexOf(kStartupComponentRequirementTables), scenes);
    EXPECT_EQ(InstanceIDMap::GetBucketCount(), 0u);

    RunStartupCreateCallbacks();
    EXPECT_EQ(InstanceIDMap::GetBucketCount(), InstanceIDMap::InitialBucketCount);
    EXPECT_EQ(GetMessageRegistrationList().size(), static_cast<size_t>(kBuiltinMessageCount));
    EXPECT_NE(GetSceneManager(), nullptr);

    RunStartupDestroyCallbacks();
    EXPECT_EQ(InstanceIDMap::GetBucketCount(), 0u);
    EXPECT_EQ(GetSceneManager(), nullptr);
}
