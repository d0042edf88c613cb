// A legacy state's time step: wrapping, the events a step passes and what their callbacks may do, and fading.
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Components/AnimationState.h"
#include "Runtime/Animation/Tests/Support/TimedClip.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

std::vector<float> g_Fired;
std::function<void(AnimationState&)> g_OnEvent;

void RecordEvent(AnimationEvent& event, Component*, AnimationState& state)
{
    g_Fired.push_back(event.time);
    if (g_OnEvent)
        g_OnEvent(state);
}

class AnimationStateTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        RegisterAnimationClasses();
        ObjectModelTest::SetUp();
        CreateMessageHandler();
        InitializeAllClasses();
        FinishMessageRegistration();
        AnimationState::SetEventDelivery(&RecordEvent);
        AnimationClip::SetLegacyClipChanged(&AnimationState::OnLegacyClipChanged);
        g_Fired.clear();
        g_OnEvent = nullptr;
    }
    void TearDown() override
    {
        AnimationState::SetEventDelivery(nullptr);
        AnimationClip::SetLegacyClipChanged(nullptr);
        g_OnEvent = nullptr;
        ObjectModelTest::TearDown();
    }

    // A clip over [0, length] with events at the given times.
    AnimationClip* Clip(float length, std::initializer_list<float> events)
    {
        AnimationClip* clip = Produce<AnimationClip>();
        MakeTimedClip(*clip, length, events);
        return clip;
    }

    // An enabled state of the clip at the given time, last updated at 0.
    void Start(AnimationState& state, AnimationClip* clip, int32_t mode, double time)
    {
        state.Init("Walk", clip, 0.0, mode, false);
        state.SetEnabled(true);
        state.SetWeightNow(1.0f, false);
        state.SetTime(time);
    }
};

struct WrapCase
{
    float t;
    int32_t mode;
    float expected;
};

TEST(AnimationStateWrapTest, WrapTimeFollowsTheModeOutsideTheRange)
{
    const std::pair<float, float> range{1.0f, 3.0f};
    const WrapCase cases[] = {
        {2.0f, kWrapOnce, 2.0f},     {2.0f, 3, 2.0f},
        {3.5f, kWrapOnce, 3.0f},     {0.5f, kWrapClampForever, 1.0f},
        {3.5f, kWrapLoop, 1.5f},     {0.5f, kWrapLoop, 2.5f},
        {3.0f, kWrapLoop, 1.0f},     {3.5f, kWrapPingPong, 2.5f},
        {5.5f, kWrapPingPong, 1.5f}, {0.5f, kWrapPingPong, 1.5f},
        {7.0f, kWrapDefault, 7.0f},  {-2.0f, 3, -2.0f},
    };
    for (const WrapCase& c : cases)
        EXPECT_FLOAT_EQ(WrapTime(c.t, range, c.mode), c.expected) << "t " << c.t << " mode " << c.mode;
    // A range of no length (its clip was deleted before the state was made) loops and bounces to its start.
    for (int32_t mode : {kWrapLoop, kWrapPingPong})
        EXPECT_EQ(WrapTime(4.0f, {0.0f, 0.0f}, mode), 0.0f);
    EXPECT_EQ(RepeatTime(4.0, 0.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(RepeatTime(-0.25, 0.0, 1.0), 0.75);
}

TEST_F(AnimationStateTest, ALoopStepFiresToTheEndThenFromTheStartOnlyOnce)
{
    AnimationClip* clip = Clip(1.0f, {0.1f, 0.9f});
    for (double step : {0.4, 2.5}) {
        SCOPED_TRACE(step);
        AnimationState state;
        Start(state, clip, kWrapLoop, 0.8);
        g_Fired.clear();
        state.Update(step, nullptr);
        EXPECT_EQ(g_Fired, (std::vector<float>{0.9f, 0.1f}));
        EXPECT_NEAR(state.GetWrappedTime(), std::fmod(0.8 + step, 1.0), 1e-5);
        EXPECT_NEAR(state.GetTime(), 0.8 + step, 1e-6);
        // The next step goes on from the cursor: nothing again until 0.9.
        g_Fired.clear();
        state.Update(step + 0.05, nullptr);
        EXPECT_TRUE(g_Fired.empty());
    }
}

TEST_F(AnimationStateTest, APingPongBounceAtTheStopFiresItsEventOnce)
{
    AnimationClip* clip = Clip(1.0f, {0.5f, 1.0f});
    AnimationState state;
    Start(state, clip, kWrapPingPong, 0.7);
    state.Update(0.6, nullptr); // 0.7 -> 1.3: up to the stop, back down to 0.7
    EXPECT_EQ(g_Fired, (std::vector<float>{1.0f}));
    EXPECT_NEAR(state.GetWrappedTime(), 0.7f, 1e-5);
    g_Fired.clear();
    state.Update(0.9, nullptr); // down to 0.4: passes 0.5 backward
    EXPECT_EQ(g_Fired, (std::vector<float>{0.5f}));
}

TEST_F(AnimationStateTest, ACallbackThatStopsTheSpeedHoldsTheStateOnItsEvent)
{
    AnimationClip* clip = Clip(2.0f, {0.5f, 0.6f});
    AnimationState state;
    Start(state, clip, kWrapOnce, 0.0);
    g_OnEvent = [](AnimationState& s) {
        if (s.GetSpeed() != 0.0f)
            s.SetSpeed(0.0f);
    };
    state.Update(1.0, nullptr);
    EXPECT_EQ(g_Fired, (std::vector<float>{0.5f}));
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.5f);
    EXPECT_DOUBLE_EQ(state.GetTime(), 0.5);
    state.Update(2.0, nullptr);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.5f);
    // A speed again: the held event is passed, the next one fires.
    g_OnEvent = nullptr;
    state.SetSpeed(1.0f);
    g_Fired.clear();
    state.Update(2.5, nullptr);
    EXPECT_EQ(g_Fired, (std::vector<float>{0.6f}));
    EXPECT_NEAR(state.GetWrappedTime(), 1.0f, 1e-5);
}

TEST_F(AnimationStateTest, ACallbackThatSetsTheTimeEndsTheFiringAndKeepsItsTime)
{
    AnimationClip* clip = Clip(2.0f, {0.2f, 0.4f});
    AnimationState state;
    Start(state, clip, kWrapOnce, 0.0);
    g_OnEvent = [](AnimationState& s) { s.SetTime(1.5); };
    state.Update(0.5, nullptr);
    EXPECT_EQ(g_Fired, (std::vector<float>{0.2f}));
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 1.5f);
}

TEST_F(AnimationStateTest, AnUnknownWrapModeIsReportedAndFiresNothing)
{
    AnimationClip* clip = Clip(1.0f, {0.2f});
    AnimationState state;
    Start(state, clip, 3, 0.0);
    ReportCapture capture;
    state.Update(0.5, nullptr);
    EXPECT_NE(capture.Finish().find("Unknown wrapMode"), std::string::npos) << capture.Finish();
    EXPECT_TRUE(g_Fired.empty());
}

TEST_F(AnimationStateTest, AOnceStateFadesOutBeforeItsEndAndStops)
{
    AnimationClip* clip = Clip(2.0f, {});
    AnimationState state;
    Start(state, clip, kWrapOnce, 0.0);
    state.SetFadeLength(0.5f);
    EXPECT_FALSE(state.Update(1.5, nullptr));
    EXPECT_FLOAT_EQ(state.GetWeight(), 1.0f);
    // The step that starts the fade-out moves the weight by its time inside the fade and by its own length.
    EXPECT_FALSE(state.Update(1.6, nullptr));
    EXPECT_NEAR(state.GetWeight(), 0.6f, 1e-5);
    EXPECT_TRUE(state.GetFlags() & AnimationState::kAutoFadeStarted);
    EXPECT_TRUE(state.Update(2.1, nullptr));
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_EQ(state.GetWeight(), 0.0f);
    EXPECT_EQ(state.GetTime(), 0.0);
    EXPECT_FLOAT_EQ(state.GetStopTime(), 2.0f);
}

TEST_F(AnimationStateTest, FadesOfAMillisecondFinishAtOnceAndARefadeKeepsTheFasterSpeed)
{
    AnimationClip* clip = Clip(10.0f, {});
    AnimationState state;
    Start(state, clip, kWrapLoop, 0.0);
    state.FadeTo(0.0f, 0.001f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), -100000.0f);
    state.Update(0.01, nullptr);
    EXPECT_EQ(state.GetWeight(), 0.0f);
    EXPECT_FALSE(state.IsFading());
    // Towards the weight it has: done at once too.
    state.FadeTo(0.0f, 2.0f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 100000.0f);
    state.SetWeightNow(1.0f, false);
    state.FadeTo(0.0f, 1.0f, false);
    state.FadeTo(0.0f, 4.0f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), -1.0f);
}

TEST_F(AnimationStateTest, StopKeepsTheWeightAndADeletedClipKeepsTheRange)
{
    AnimationClip* clip = Clip(2.0f, {0.5f});
    AnimationState state;
    Start(state, clip, kWrapLoop, 1.0);
    state.Stop();
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_EQ(state.GetWeight(), 1.0f);
    EXPECT_EQ(state.GetTime(), 0.0);
    DeleteObject(clip);
    EXPECT_EQ(state.GetClip(), nullptr);
    EXPECT_EQ(state.GetRange(), std::make_pair(0.0f, 2.0f));
    EXPECT_EQ(state.GetFlags() & AnimationState::kHasEvents, 0u);
    // It keeps advancing without events.
    state.SetEnabled(true);
    state.Update(2.5, nullptr);
    EXPECT_NEAR(state.GetWrappedTime(), 0.5f, 1e-5);
    EXPECT_TRUE(g_Fired.empty());
}

TEST_F(AnimationStateTest, AStateWithoutRangeWrapsToItsStart)
{
    AnimationState state;
    state.Init("Clone", nullptr, 0.0, kWrapLoop, true);
    state.SetEnabled(true);
    state.Update(3.0, nullptr);
    EXPECT_EQ(state.GetWrappedTime(), 0.0f);
    EXPECT_DOUBLE_EQ(state.GetTime(), 3.0);
    state.SetWrapMode(kWrapPingPong);
    state.Update(4.0, nullptr);
    EXPECT_EQ(state.GetWrappedTime(), 0.0f);
}

} // namespace
