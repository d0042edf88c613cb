#pragma once

#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Textures/Texture.h"

#include <gtest/gtest.h>

// Behaviours with OnGUI through the GUI module and the scripting runtime, with the test scripts of GUIScripts.dll.
class GUIScriptTest : public ScriptBehaviourTest
{
protected:
    // The repaint makes the clip texture.
    void RegisterExtraClasses() override { RegisterTextureClassCallbacks(); }

    void StartGUI()
    {
        static const bool registered = (AddInternalCallRegistration(&RegisterIMGUIBindings), true);
        (void)registered;
        // The input event queue comes from the start-up table, as in the player.
        RunStartupCreateCallbacks();
        InitializeIMGUIModule();
        Start(ORBEL_GUI_SCRIPTS, "GUIScripts.dll");
        ASSERT_NE(GetGUIEventManagerPtr(), nullptr);
        GetGUIEventManager().Clear();
    }

    void TearDown() override
    {
        CleanupIMGUIModule();
        ScriptBehaviourTest::TearDown();
    }
};
