#include "Runtime/Player/Tests/Engine/EngineFixture.h"

#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/Settings/InputManager.h"

namespace {
constexpr int kEngineKeyW = 119;

void TakeTextFieldFocus()
{
    GetInputManager()->SetTextFieldInput(true);
}

void QueueClick()
{
    InputEvent event;
    event.type = InputEvent::kMouseDown;
    GetGUIEventManager().QueueEvent(event);
}
} // namespace

TEST_F(PlayerEngineTest, FramesEvaluateAxesAndEndWithTheirInputCleared)
{
    ASSERT_TRUE(StartEngine());
    InputManager* input = GetInputManager();
    ASSERT_NE(input, nullptr);
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();

    // "w" held over a few frames drives "Vertical"; the queue and the went-down set go with each frame.
    input->SetKeyState(kEngineKeyW, true);
    hooks.CanvasUpdate = &QueueClick;
    for (int frame = 0; frame < 3; ++frame) {
        SleepTenMilliseconds();
        PlayerLoop(true);
    }
    EXPECT_GT(input->GetAxis("Vertical"), 0.0f);
    EXPECT_EQ(input->GetAxisRaw("Vertical"), 1.0f);
    EXPECT_TRUE(input->GetKey(kEngineKeyW));
    EXPECT_FALSE(input->GetKeyDown(kEngineKeyW));
    EXPECT_EQ(GetGUIEventManager().GetEventCount(), 0);
    hooks.CanvasUpdate = nullptr;

    // A text field takes the keyboard during a frame: by its end every key set and axis is zero.
    hooks.IMGUIInputUpdate = &TakeTextFieldFocus;
    SleepTenMilliseconds();
    PlayerLoop(true);
    hooks.IMGUIInputUpdate = nullptr;
    EXPECT_FALSE(input->GetAnyKey());
    for (const InputAxis& axis : input->GetAxes())
        EXPECT_EQ(axis.value, 0.0f) << axis.GetName().c_str();
    SleepTenMilliseconds();
    PlayerLoop(true);
    EXPECT_EQ(input->GetAxis("Vertical"), 0.0f);

    // Keeping the focus resets nothing more: a key pressed now counts.
    input->SetKeyState(kEngineKeyW, true);
    SleepTenMilliseconds();
    PlayerLoop(true);
    EXPECT_GT(input->GetAxis("Vertical"), 0.0f);
}
