#include "Runtime/Foundation/Containers/BlockPool.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Threads/EventQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs the process-wide table. No other test of this program touches it; the test leaves it destroyed, as it
// found it, so that it can run again in the same process.

namespace {
std::vector<std::string> g_Seen;

// What exists when an entry of order -1 or 1 is created or destroyed.
void Record(void* name, const char* moment)
{
    std::string seen = std::string(static_cast<const char*>(name)) + moment;
    seen += CommonStringTable::Get() ? " table" : " no table";
    seen += GetRegisteredBlockPools() ? ", pool list" : ", no pool list";
    g_Seen.push_back(seen);
}

void RecordCreate(void* name)
{
    Record(name, " create");
}

void RecordDestroy(void* name)
{
    Record(name, " destroy");
}

char g_Early[] = "early";
char g_Late[] = "late";
StartupRegistrar g_EarlyProbe(RecordCreate, RecordDestroy, -1, g_Early);
StartupRegistrar g_LateProbe(RecordCreate, RecordDestroy, 1, g_Late);
} // namespace

TEST(ProcessStartupTable, CreatesTheCommonStringTableAndPoolListAtOrderZeroAndDestroysThem)
{
    ASSERT_EQ(CommonStringTable::Get(), nullptr);
    ASSERT_EQ(GetRegisteredBlockPools(), nullptr);
    ASSERT_EQ(GetGlobalEventQueue(), nullptr);
    ASSERT_FALSE(HasPropertyNameTable());
    g_Seen.clear();

    RunStartupCreateCallbacks();
    ASSERT_NE(GetGlobalEventQueue(), nullptr);
    EXPECT_EQ(GetGlobalEventQueue()->GetLabel(), kMemPermanent);
    EXPECT_EQ(GetPluginInterfaceRegistry()->GetInterface(kGlobalEventQueueInterfaceGUID), GetGlobalEventQueue());
    EXPECT_TRUE(HasPropertyNameTable());
    ASSERT_NE(CommonStringTable::Get(), nullptr);
    EXPECT_EQ(CommonStringTable::Find("m_Name"), kCommonStringBlock + 427);
    ASSERT_NE(GetRegisteredBlockPools(), nullptr);
    // A pool handed over now is released by the destroy run.
    BlockPool* pool = NewWithLabel<BlockPool>(kMemPoolAlloc, false, "handed over", 16, 4096);
    EXPECT_TRUE(RegisterBlockPool(pool));
    EXPECT_NE(pool->Allocate(), nullptr);

    RunStartupDestroyCallbacks();
    EXPECT_EQ(GetGlobalEventQueue(), nullptr);
    EXPECT_FALSE(HasPropertyNameTable());
    EXPECT_EQ(CommonStringTable::Get(), nullptr);
    EXPECT_EQ(GetRegisteredBlockPools(), nullptr);
    EXPECT_EQ(g_Seen,
              (std::vector<std::string>{"early create no table, no pool list", "late create table, pool list",
                                        "late destroy table, pool list", "early destroy no table, no pool list"}));
}
