#pragma once

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Scripting/Physics2DScriptBindings.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <string>

// The scripting runtime with the 2D module and its internal calls, and the test scripts' calls
// (Physics2DTests.Physics2DCalls).
class Physics2DScriptTest : public ScriptBehaviourTest
{
protected:
    // The module initialises before the classes, as at engine start: the world's manager is the published one.
    void RegisterExtraClasses() override
    {
        RegisterPhysics2DClassCallbacks();
        InitializePhysics2DModule();
    }

    void TearDown() override
    {
        ManagerContext::Get().SetManager(ManagerContext::kPhysics2DSettings, nullptr);
        ScriptBehaviourTest::TearDown();
        CleanupPhysics2DModule();
        GetRenamedFieldRegistry().Clear();
    }

    // Starts the scripts; with settings, loads them into their slot too. False when something failed.
    bool StartScripts(bool withSettings = true)
    {
        AddInternalCallRegistration(&RegisterPhysics2DScriptBindings);
        Start(ORBEL_PHYSICS2D_SCRIPTS, "Physics2DScripts.dll");
        if (HasFatalFailure())
            return false;
        if (!withSettings)
            return true;
        auto* settings = Produce<Physics2DSettings>();
        settings->Reset();
        ManagerContext::Get().SetManager(ManagerContext::kPhysics2DSettings, settings);
        settings->AwakeAfterLoad(0);
        return GetPhysics2DManager() != nullptr;
    }

    ManagedCall Prepare(const char* method)
    {
        ManagedCall call(GetScriptingMethod("Physics2DScripts.dll", "Physics2DTests", "Physics2DCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        return call;
    }

    static std::string Text(MonoObject* result)
    {
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }
};
