// The sample's gate recording and playing back: which mode each call leads to, what stays recorded, and which
// frame a playback time restores.
#include "Runtime/Animation/Evaluation/Controller/ControllerMemory.h"
#include "Runtime/Animation/Tests/Support/GateAnimatorFixture.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

namespace {
constexpr float kRecordingFrame = 0.25f;

bool InPlayback(const Animator& animator)
{
    const AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
    const animation::ControllerMemory* memory = playable ? playable->GetControllerMemory() : nullptr;
    return memory && memory->m_InPlayback;
}
} // namespace

TEST_F(GateAnimatorTest, RecorderModesFollowTheirCallsAndKeepTheFrames)
{
    Animator* gate = LoadGateAnimator();
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(gate->IsInitialized());
    EXPECT_EQ(gate->GetRecorderStartTime(), -1.0f);
    EXPECT_EQ(gate->GetRecorderStopTime(), -1.0f);
    EXPECT_EQ(gate->GetPlaybackTime(), -1.0f);

    // Nothing recorded: playback finds no frame and stays at 0.
    gate->StartPlayback();
    EXPECT_EQ(gate->GetRecorderMode(), kRecorderPlayback);
    EXPECT_TRUE(InPlayback(*gate));
    gate->SetPlaybackTimeChecked(1.0f);
    EXPECT_EQ(gate->GetPlaybackTime(), 0.0f);
    EXPECT_EQ(gate->GetPlaybackDeltaTime(), 0.0f);
    gate->StopPlayback();
    EXPECT_FALSE(InPlayback(*gate));

    gate->StartRecording(3);
    EXPECT_EQ(gate->GetRecorderMode(), kRecorderRecording);
    for (int frame = 0; frame < 5; ++frame)
        Frame(kRecordingFrame);
    const AnimatorRecorder& recorder = gate->GetRecorder();
    ASSERT_EQ(recorder.GetFrameCount(), 3u);
    // The ring keeps the third to the fifth frame.
    const float first = recorder.FrameAt(0)->time;
    const float middle = recorder.FrameAt(1)->time;
    const float last = recorder.FrameAt(2)->time;
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(first, middle);
    EXPECT_LT(middle, last);
    EXPECT_EQ(gate->GetRecorderStartTime(), first);
    EXPECT_EQ(gate->GetRecorderStopTime(), last);

    gate->StartPlayback(); // ignored while recording
    EXPECT_EQ(gate->GetRecorderMode(), kRecorderRecording);
    gate->StopRecording();
    EXPECT_EQ(gate->GetRecorderMode(), kRecorderOff);
    EXPECT_EQ(recorder.GetFrameCount(), 3u);
    gate->SetPlaybackTimeChecked(first); // only in playback
    EXPECT_EQ(gate->GetPlaybackTime(), -1.0f);
    EXPECT_EQ(recorder.CurrentFrameTime(), last);

    gate->StartPlayback();
    EXPECT_TRUE(InPlayback(*gate));
    gate->StartRecording(0); // keeps the mode and the frames in playback
    EXPECT_EQ(gate->GetRecorderMode(), kRecorderPlayback);
    EXPECT_EQ(recorder.GetFrameCount(), 3u);

    const struct
    {
        float time;
        float frameTime;
    } cases[] = {{first - 1.0f, first},   {first, first}, {(first + middle) / 2, first},
                 {last - 0.001f, middle}, {last, last},   {last + 2.0f, last}};
    for (const auto& test : cases) {
        gate->SetPlaybackTimeChecked(test.time);
        EXPECT_EQ(gate->GetPlaybackTime(), test.time);
        EXPECT_FLOAT_EQ(recorder.CurrentFrameTime(), test.frameTime) << test.time;
        EXPECT_FLOAT_EQ(gate->GetPlaybackDeltaTime(), test.time - test.frameTime) << test.time;
    }
    // In playback the speed may run backwards; leaving it does not.
    gate->SetSpeed(-2.0f);
    EXPECT_EQ(gate->GetSpeed(), -2.0f);
    gate->StopPlayback();
    EXPECT_EQ(gate->GetRecorderMode(), kRecorderOff);
    EXPECT_EQ(gate->GetSpeed(), 0.0f);
    EXPECT_FALSE(InPlayback(*gate));
    EXPECT_EQ(recorder.GetFrameCount(), 3u);
    gate->SetSpeed(-1.0f);
    EXPECT_EQ(gate->GetSpeed(), 0.0f);
}

TEST_F(GateAnimatorTest, APlaybackFrameEvaluatesTheRemainingTimeOnceFromTheRestoredFrame)
{
    Animator* gate = LoadGateAnimator();
    ASSERT_NE(gate, nullptr);
    ASSERT_EQ(gate->SetBool(static_cast<uint32_t>(Animator::StringToHash("Raise")), true), kParameterDone);
    gate->StartRecording(0);
    std::vector<float> heights;
    for (int frame = 0; frame < 8; ++frame) {
        Frame(kRecordingFrame / 4);
        heights.push_back(BarHeight(*gate));
    }
    gate->StopRecording();
    gate->StartPlayback();
    // Half-way between frames 3 and 4: the evaluation covers the half frame after frame 3.
    const float frame3 = gate->GetRecorder().FrameAt(3)->time;
    gate->SetPlaybackTimeChecked(frame3 + kRecordingFrame / 8);
    Frame(kRecordingFrame / 4);
    EXPECT_GT(BarHeight(*gate), heights[3]);
    EXPECT_LT(BarHeight(*gate), heights[4]);
    EXPECT_EQ(gate->GetPlaybackDeltaTime(), 0.0f);
    // Consumed once: the next frame of playback stays where it is.
    const float held = BarHeight(*gate);
    Frame(kRecordingFrame / 4);
    EXPECT_EQ(BarHeight(*gate), held);
}

TEST_F(GateAnimatorTest, AnUnboundAnimatorDoesNotRecordAndARecordedMemoryThatNoLongerFitsLeavesPlaybackAtZero)
{
    Animator* gate = LoadGateAnimator();
    ASSERT_NE(gate, nullptr);
    gate->ClearBindings();
    gate->StartRecording(0);
    EXPECT_EQ(gate->GetRecorderMode(), kRecorderOff);
    ASSERT_TRUE(gate->EnsureInitialized());

    gate->StartRecording(0);
    for (int frame = 0; frame < 3; ++frame)
        Frame(kRecordingFrame);
    gate->StopRecording();
    gate->StartPlayback();
    const AnimatorRecorder& recorder = gate->GetRecorder();
    ASSERT_EQ(recorder.GetFrameCount(), 3u);
    const RecordedFrame& damaged = *recorder.FrameAt(1);
    ASSERT_NE(damaged.controllerMemory, nullptr);
    damaged.controllerMemory->m_LayerCount += 1;
    {
        ReportCapture capture;
        gate->SetPlaybackTimeChecked(damaged.time + 0.01f);
        EXPECT_TRUE(capture.Contains("A recorded controller memory block is refused (m_LayerCount)"));
    }
    EXPECT_EQ(gate->GetPlaybackTime(), 0.0f);
    EXPECT_EQ(gate->GetPlaybackDeltaTime(), 0.0f);
    // The frames that fit still restore.
    const float last = recorder.FrameAt(2)->time;
    gate->SetPlaybackTimeChecked(last);
    EXPECT_EQ(gate->GetPlaybackTime(), last);
}
