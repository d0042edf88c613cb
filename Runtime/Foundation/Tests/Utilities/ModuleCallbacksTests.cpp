#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string g_ModuleLog;

void FirstModuleInitialize()
{
    g_ModuleLog += "first init;";
}
void FirstModuleOnce()
{
    g_ModuleLog += "first once;";
}
void SecondModuleInitialize()
{
    g_ModuleLog += "second init;";
}

void RegisterFirstModule()
{
    g_ModuleLog += "first registers;";
    ModuleCallbacks::Get().initializeOnce.Register(&FirstModuleOnce);
    ModuleCallbacks::Get().initialize.Register(&FirstModuleInitialize);
}
void RegisterSecondModule()
{
    g_ModuleLog += "second registers;";
    ModuleCallbacks::Get().initialize.Register(&SecondModuleInitialize);
}

ModuleCallbackRegistrar g_FirstModule(&RegisterFirstModule);
ModuleCallbackRegistrar g_SecondModule(&RegisterSecondModule);
} // namespace

TEST(ModuleCallbacks, ModulesRegisterOnceThenTheEngineRunsTheirArrays)
{
    // Static initialisers only recorded the registration routines.
    EXPECT_EQ(g_ModuleLog, "");
    ModuleCallbacks::RunInitialize();
    EXPECT_EQ(g_ModuleLog, "first registers;second registers;first once;");
    ModuleCallbacks::RunInitialize();
    EXPECT_EQ(g_ModuleLog, "first registers;second registers;first once;");

    g_ModuleLog.clear();
    ModuleCallbacks::Get().initialize.Invoke();
    EXPECT_EQ(g_ModuleLog, "first init;second init;");
}
