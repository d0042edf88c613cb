#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"

#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {
// Each test fills a registry of its own through slot routines that append to it.
ModuleCallbacks* g_Registry = nullptr;
std::string g_Log;

void UIInitialize()
{
    g_Log += "ui init;";
}
void UIOnce(ModuleCallbacks& registry)
{
    g_Log += registry.initialized ? "once, already initialized;" : "once;";
}
// Stands for the start-up table's create run.
void StartupCreates()
{
    g_Log += g_Registry->initialized ? "startup, already initialized;" : "startup;";
}
void RegisterUI()
{
    g_Log += "ui registers;";
    AppendModuleCallbacks(*g_Registry, {&UIInitialize, nullptr, nullptr, nullptr});
    g_Registry->initializeOnce.Register(&UIOnce);
}
void AudioInitialize()
{
    g_Log += "audio init;";
}
void RegisterAudio()
{
    g_Log += "audio registers;";
    AppendModuleCallbacks(*g_Registry, {&AudioInitialize, nullptr, nullptr, nullptr});
}

class ModuleCallbacksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Registry = &m_Registry;
        g_Log.clear();
    }
    void TearDown() override { g_Registry = nullptr; }

    ModuleCallbacks m_Registry;
    ModuleCallbacks::Routine m_Slots[kModuleSlotCount] = {};
};
} // namespace

TEST_F(ModuleCallbacksTest, RoutinesRunOnceInSlotOrderAndEmptySlotsHoldEmptyCallbacks)
{
    m_Slots[kModuleAudio] = &RegisterAudio;
    m_Slots[kModuleUI] = &RegisterUI;
    m_Registry.Initialize(m_Slots, &StartupCreates);
    m_Registry.Initialize(m_Slots, &StartupCreates);
    // The start-up table's creates come between the module routines and the once-only array, and the registry
    // counts as initialised only after all of them.
    EXPECT_EQ(g_Log, "ui registers;audio registers;startup;once;");
    EXPECT_TRUE(m_Registry.initialized);
    for (int count : {m_Registry.initialize.GetCount(), m_Registry.registerClasses.GetCount(),
                      m_Registry.registerInternalCalls.GetCount(), m_Registry.cleanup.GetCount()})
        EXPECT_EQ(count, kModuleSlotCount);
    for (int slot = 0; slot < kModuleSlotCount; ++slot) {
        const bool built = slot == kModuleUI || slot == kModuleAudio;
        EXPECT_EQ(IsEmptyModuleCallback(m_Registry.initialize[slot]), !built) << slot;
        EXPECT_TRUE(IsEmptyModuleClassCallback(m_Registry.registerClasses[slot])) << slot;
        EXPECT_TRUE(IsEmptyModuleCallback(m_Registry.cleanup[slot])) << slot;
    }
    g_Log.clear();
    ModuleCallbacks::Fire(m_Registry.initialize);
    EXPECT_EQ(g_Log, "ui init;audio init;");
}

TEST_F(ModuleCallbacksTest, AnEmptyOnceOnlyArrayStillMarksTheRegistryInitialized)
{
    m_Registry.Initialize(m_Slots, &StartupCreates);
    EXPECT_TRUE(m_Registry.initialized);
    EXPECT_EQ(m_Registry.initializeOnce.GetCount(), 0);
    EXPECT_EQ(m_Registry.initialize.GetCount(), kModuleSlotCount);
}

namespace {
void Appended()
{
    g_Log += "appended;";
}
void Appending()
{
    g_Log += "appending;";
    g_Registry->cleanup.Register(&Appended);
}
} // namespace

TEST_F(ModuleCallbacksTest, ACallbackAppendedWhileItsArrayFiresRunsInThatFiring)
{
    m_Registry.cleanup.Register(&Appending);
    ModuleCallbacks::Fire(m_Registry.cleanup);
    EXPECT_EQ(g_Log, "appending;appended;");
}

TEST_F(ModuleCallbacksTest, ASixtyFifthCallbackIsReportedAndNotStored)
{
    for (int i = 0; i < kMaxCallback; ++i)
        m_Registry.registerInternalCalls.Register(&Appended);
    ReportCapture capture;
    EXPECT_FALSE(m_Registry.registerInternalCalls.Register(&Appending));
    EXPECT_TRUE(capture.Contains("Callback registration failed. Increase kMaxCallback."));
    EXPECT_EQ(m_Registry.registerInternalCalls.GetCount(), kMaxCallback);
    EXPECT_EQ(m_Registry.registerInternalCalls[kMaxCallback - 1], &Appended);
}

namespace {
bool g_LateEntryCreated = false;
void CreateLateEntry(void*)
{
    g_LateEntryCreated = true;
}

// An entry that joins the process-wide start-up table before the registry starts is created by its start.
[[noreturn]] void RegisterEntryThenStartTheRegistry()
{
    RegisterStartupCallbacks(&CreateLateEntry, nullptr, 0, nullptr);
    ModuleCallbacks::RunInitialize();
    std::_Exit(g_LateEntryCreated && ModuleCallbacks::Get().initialized ? 0 : 1);
}
} // namespace

TEST(ModuleCallbacksDeathTest, TheProcessRegistryRunsTheStartupTablesCreateCallbacks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RegisterEntryThenStartTheRegistry(), testing::ExitedWithCode(0), "");
}
