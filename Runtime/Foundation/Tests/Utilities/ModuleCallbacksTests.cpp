#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// The registrations and the once-only array run once per process; the initialise array at every engine start.
std::string g_RegistrationLog;
std::string g_InitializeLog;

void FirstModuleInitialize()
{
    g_InitializeLog += "first init;";
}
void FirstModuleOnce()
{
    g_RegistrationLog += "first once;";
}
void SecondModuleInitialize()
{
    g_InitializeLog += "second init;";
}

void RegisterFirstModule()
{
    g_RegistrationLog += "first registers;";
    ModuleCallbacks::Get().initializeOnce.Register(&FirstModuleOnce);
    ModuleCallbacks::Get().initialize.Register(&FirstModuleInitialize);
}
void RegisterSecondModule()
{
    g_RegistrationLog += "second registers;";
    ModuleCallbacks::Get().initialize.Register(&SecondModuleInitialize);
}

ModuleCallbackRegistrar g_FirstModule(&RegisterFirstModule);
ModuleCallbackRegistrar g_SecondModule(&RegisterSecondModule);
// The log as the static initialisers left it.
const std::string g_LogAfterStaticInitialisers = g_RegistrationLog;
} // namespace

TEST(ModuleCallbacks, ModulesRegisterOnceThenTheEngineRunsTheirArrays)
{
    // Static initialisers only recorded the registration routines.
    EXPECT_EQ(g_LogAfterStaticInitialisers, "");
    // However often this runs in a process (an earlier run of this test did too), the routines ran once.
    ModuleCallbacks::RunInitialize();
    EXPECT_EQ(g_RegistrationLog, "first registers;second registers;first once;");
    ModuleCallbacks::RunInitialize();
    EXPECT_EQ(g_RegistrationLog, "first registers;second registers;first once;");

    g_InitializeLog.clear();
    ModuleCallbacks::Get().initialize.Invoke();
    EXPECT_EQ(g_InitializeLog, "first init;second init;");
}
