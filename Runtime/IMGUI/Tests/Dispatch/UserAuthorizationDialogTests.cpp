#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/Tests/Support/GUIScriptTest.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Mono/Tests/Support/FreshRuntime.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UserAuthorization.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Serialize/ClassIDs.h"

// The engine's authorization dialog through the GUI pass and the managed runtime: made hidden for a pending
// request, answered by a press on its buttons, removed once answered.
namespace user_authorization_dialog_tests {
// Button centres of the built-in script's layout (Managed/OrbelEngine/UserAuthorizationDialog.cs).
const Vector2f kAllowButton(10 + 385 - 2 * 80 - 15 + 40, 10 + 155 - 20 + 10);
const Vector2f kDenyButton(10 + 385 - 80 - 5 + 40, 10 + 155 - 20 + 10);

class UserAuthorizationDialogTest : public GUIScriptTest
{
protected:
    void StartDialog()
    {
        StartGUI();
        if (HasFatalFailure())
            return;
        // Scripts are found by class name through the game's script manager, which the built-in one joins.
        ManagerContext::Get().SetManager(ManagerContext::kMonoManager, m_Manager);
        MonoScript* script = Produce<MonoScript>();
        script->Init(EngineString(), "UserAuthorizationDialog", "OrbelEngine", "OrbelEngine.dll", false);
        script->AwakeAfterLoad(kAwakeCreatedByCode);
    }

    void TearDown() override
    {
        // The record is the process's: leave nothing pending for the next case.
        GetUserAuthorization().Reply(false, false);
        ManagerContext::Get().SetManager(ManagerContext::kMonoManager, nullptr);
        GUIScriptTest::TearDown();
    }

    // One frame's GUI pass, with a press at the point when one is given.
    void RunPass(const Vector2f* press = nullptr)
    {
        if (press) {
            InputEvent event(0);
            event.type = InputEvent::kMouseDown;
            event.mousePosition = *press;
            GetGUIEventManager().QueueEvent(event);
        }
        ProcessGUIInputEvents();
    }

    GameObject* Dialog() { return PPtr<GameObject>(GetUserAuthorization().GetDialogID()).Resolve(); }
};

TEST_F(UserAuthorizationDialogTest, APendingRequestShowsTheHiddenDialogWhoseDenyRepliesFalseAndRemovesIt)
{
    REQUIRE_FRESH_RUNTIME();
    StartDialog();
    if (HasFatalFailure())
        return;
    // Nothing requested: no dialog.
    RunPass();
    EXPECT_EQ(Dialog(), nullptr);

    AsyncOperation* request = GetUserAuthorization().Request(kUserAuthorizationWebCam);
    ASSERT_NE(request, nullptr);
    EXPECT_FALSE(request->IsDone());
    EXPECT_NE(UpdateUserAuthorizationDialog(), nullptr);
    GameObject* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetHideFlags(), 1);
    EXPECT_STREQ(dialog->GetName(), "");
    Component* script = dialog->FindComponentExactClass(kMonoBehaviourClassID);
    ASSERT_NE(script, nullptr);
    EXPECT_STREQ(static_cast<MonoBehaviour*>(script)->GetScriptClassName().c_str(), "UserAuthorizationDialog");
    // The same dialog frame after frame while the request waits; a press beside the buttons answers nothing.
    EXPECT_EQ(UpdateUserAuthorizationDialog(), script);
    const Vector2f beside(5, 5);
    RunPass(&beside);
    EXPECT_EQ(Dialog(), dialog);
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(GetGUIEventManager().GetEventCount(), 1); // not used: it stays for the frame's other readers
    GetGUIEventManager().Clear();

    // "Deny": the request completes without the grant, and the next pass removes the dialog.
    RunPass(&kDenyButton);
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(GetUserAuthorization().GetRequestedMode(), 0);
    EXPECT_FALSE(GetUserAuthorization().HasAuthorization(kUserAuthorizationWebCam));
    EXPECT_EQ(GetGUIEventManager().GetEventCount(), 0); // the dialog used the press
    RunPass();
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(GetUserAuthorization().GetDialogID(), 0);
    request->Release();

    // "Allow" grants the requested bit.
    request = GetUserAuthorization().Request(kUserAuthorizationMicrophone);
    RunPass();
    ASSERT_NE(Dialog(), nullptr);
    RunPass(&kAllowButton);
    EXPECT_TRUE(request->IsDone());
    EXPECT_TRUE(GetUserAuthorization().HasAuthorization(kUserAuthorizationMicrophone));
    RunPass();
    EXPECT_EQ(Dialog(), nullptr);
    request->Release();
}
} // namespace user_authorization_dialog_tests
