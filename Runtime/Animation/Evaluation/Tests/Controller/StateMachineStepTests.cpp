#include "Runtime/Animation/Evaluation/Tests/Support/StateMachineRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace statemachinerig;

namespace {

// State 0 (clip 0) goes to state 1 (clip 1) when the bool parameter is set.
void BuildTwoStates(StateMachineRig& rig, const TransitionDescription& description, StateWanted first = {1},
                    StateWanted second = {2})
{
    first.transitions = {rig.Transition(description)};
    second.clips = {1};
    rig.Build({rig.State(first), rig.State(second)});
}

// A 2 s first state that leaves at exit time 0.02 for the second (1 s by default) over a fixed 0.5 s, the second
// starting at 0.25.
void BuildExitTimeTransition(StateMachineRig& rig, StateWanted second = {2})
{
    rig.SetClipLength(0, 2.0f);
    TransitionDescription description{1};
    description.hasExitTime = true;
    description.exitTime = 0.02f;
    description.duration = 0.5f;
    description.fixed = true;
    description.offset = 0.25f;
    BuildTwoStates(rig, description, {1}, second);
}

} // namespace

TEST(StateMachineStep, FirstStepBuildsTheCurrentStateAndCodesFollowTheEvaluation)
{
    StateMachineRig rig;
    rig.SetClipLength(0, 2.0f);
    BuildTwoStates(rig, {1, {If(1, kBoolParam)}, false, 0.0f, 0.0f});

    rig.Step();
    FakePlayable* current = rig.StateMixer(0, 0);
    ASSERT_NE(nullptr, current);
    ASSERT_EQ(1u, current->inputs.size());
    FakePlayable* clip = current->inputs[0].source;
    EXPECT_EQ(rig.clips.Clip(0), clip->clip);
    EXPECT_EQ(0, clip->playState);
    EXPECT_EQ(1.0f, current->inputs[0].weight);
    EXPECT_EQ(1.0f, rig.SideWeight(0, 0));
    EXPECT_EQ(kStateEntered, rig.output.currentStateCode);
    EXPECT_EQ(kStateEntered, clip->code);
    EXPECT_EQ(kStateNotEvaluated, rig.output.nextStateCode);
    EXPECT_EQ(1.0f, rig.memory->m_MotionSetAutoWeightArray[0]);
    // A clip of 2 s at speed 1 advances 0.05 of its length in 0.1 s.
    EXPECT_FLOAT_EQ(2.0f, rig.memory->m_CurrentStateDuration);
    EXPECT_FLOAT_EQ(0.05f, rig.memory->m_CurrentStatePreviousTime);
    EXPECT_FLOAT_EQ(0.1f, clip->times.time);
    EXPECT_FLOAT_EQ(0.0f, clip->times.previousTime);
    EXPECT_EQ(rig.memory, clip->times.memory);

    rig.input.firstEval = 0;
    rig.Step();
    EXPECT_EQ(kStateContinued, rig.output.currentStateCode);
    EXPECT_EQ(1u, rig.StateMixer(0, 0)->inputs.size()); // built once
    EXPECT_FLOAT_EQ(0.1f, rig.memory->m_CurrentStatePreviousTime);
    EXPECT_TRUE(rig.graph.faults.empty()) << rig.graph.faults.front();
}

TEST(StateMachineStep, TransitionOfDurationZeroCompletesInTheFrameItStarts)
{
    StateMachineRig rig;
    BuildTwoStates(rig, {1, {If(1, kBoolParam)}, false, 0.0f, 0.0f});
    rig.Step();
    FakePlayable* oldState = rig.StateMixer(0, 0);
    FakePlayable* oldClip = oldState->inputs[0].source;

    rig.parameters->m_BoolValues[0] = true;
    rig.input.firstEval = 0;
    rig.Step();
    EXPECT_EQ(1, rig.memory->m_CurrentStateIndex);
    EXPECT_EQ(0, rig.memory->m_ExitStateIndex);
    EXPECT_FALSE(rig.memory->m_InTransition);
    EXPECT_EQ(-1, rig.memory->m_TransitionIndex);
    EXPECT_TRUE(rig.memory->m_ReleasePending);
    EXPECT_EQ(kStateLeft, rig.output.currentStateCode);
    EXPECT_EQ(kStateEntered, rig.output.nextStateCode);
    EXPECT_EQ(kStateLeft, oldClip->code);
    FakePlayable* newState = rig.StateMixer(0, 1);
    ASSERT_NE(nullptr, newState);
    EXPECT_EQ(rig.clips.Clip(1), newState->inputs[0].source->clip);
    EXPECT_EQ(0.0f, rig.SideWeight(0, 0));
    EXPECT_EQ(1.0f, rig.SideWeight(0, 1));

    // The next evaluation drops the old state's playables, children first, and moves the new ones to input 0.
    rig.parameters->m_BoolValues[0] = false;
    rig.Step();
    EXPECT_FALSE(rig.memory->m_ReleasePending);
    EXPECT_EQ(newState, rig.StateMixer(0, 0));
    EXPECT_TRUE(oldState->released && oldClip->released);
    const std::vector<std::string> order = {
        "teardown " + std::to_string(oldClip->id), "teardown " + std::to_string(oldState->id),
        "release " + std::to_string(oldClip->id), "release " + std::to_string(oldState->id)};
    EXPECT_EQ(order, rig.graph.log);
    EXPECT_EQ(kStateContinued, rig.output.currentStateCode);
    EXPECT_TRUE(rig.graph.faults.empty()) << rig.graph.faults.front();
}

TEST(StateMachineStep, StateOfSpeedZeroNeverReachesItsExitTime)
{
    StateMachineRig rig;
    TransitionDescription description{1};
    description.hasExitTime = true;
    description.exitTime = 0.5f;
    StateWanted still{1};
    still.speed = 0.0f;
    BuildTwoStates(rig, description, still);
    for (int frame = 0; frame < 20; ++frame)
        rig.Step();
    EXPECT_TRUE(std::isinf(rig.memory->m_CurrentStateDuration));
    EXPECT_EQ(0.0f, rig.memory->m_CurrentStatePreviousTime);
    EXPECT_FALSE(rig.memory->m_InTransition);
    EXPECT_EQ(0, rig.memory->m_CurrentStateIndex);
}

// With the current state lasting 2 s, a transition of duration 0.5 moves by 0.1 s / 0.5 when fixed and by
// 0.1 s / (2 s x 0.5) when normalized.
TEST(StateMachineStep, TransitionProgressIsInSecondsOrInStateDurations)
{
    for (const bool fixed : {true, false}) {
        SCOPED_TRACE(fixed ? "fixed" : "normalized");
        StateMachineRig rig;
        rig.SetClipLength(0, 2.0f);
        BuildTwoStates(rig, {1, {If(1, kBoolParam)}, false, 0.0f, 0.5f, fixed});
        rig.Step();
        rig.parameters->m_BoolValues[0] = true;
        rig.Step(); // found by conditions: no overflow, no increment
        ASSERT_TRUE(rig.memory->m_InTransition);
        EXPECT_EQ(0.0f, rig.memory->m_TransitionTime);
        rig.parameters->m_BoolValues[0] = false;
        rig.input.firstEval = 0;

        rig.Step();
        const float expected = fixed ? 0.2f : 0.1f;
        EXPECT_FLOAT_EQ(expected, rig.memory->m_TransitionTime);
        EXPECT_FLOAT_EQ(1.0f - expected, rig.SideWeight(0, 0));
        EXPECT_FLOAT_EQ(expected, rig.SideWeight(0, 1));
        EXPECT_EQ(kStateContinued, rig.output.nextStateCode);
        EXPECT_TRUE(rig.graph.faults.empty()) << rig.graph.faults.front();
    }
}

TEST(StateMachineStep, OverflowPastTheExitTimeStartsTheTransitionAndTheNextState)
{
    StateMachineRig rig;
    BuildExitTimeTransition(rig);
    rig.Step(); // 0 -> 0.05 passes 0.02 by 0.03, which is 0.06 s of the 2 s state
    ASSERT_TRUE(rig.memory->m_InTransition);
    EXPECT_NEAR(0.06f / 0.5f, rig.memory->m_TransitionTime, 1e-6f);
    // The next state (1 s) starts at its offset plus the carried 0.06 s; this frame's advance lies behind it.
    EXPECT_NEAR(0.25f + 0.06f, rig.memory->m_NextStatePreviousTime, 1e-6f);
    EXPECT_FALSE(rig.memory->m_ActiveGotoState);
    EXPECT_EQ(0.0f, rig.request.fixedTimeOffset);
    FakePlayable* nextClip = rig.StateMixer(0, 1)->inputs[0].source;
    EXPECT_EQ(kStateEntered, nextClip->code);
    EXPECT_NEAR(0.31f, nextClip->times.time, 1e-6f);
    EXPECT_NEAR(0.21f, nextClip->times.previousTime, 1e-6f);
}

// A next state whose stored speed times its speed parameter overflows passes in no time: the carried overflow is
// no share of its duration (it divided by the duration of 0).
TEST(StateMachineStep, ANextStateOfOverflowingSpeedTakesNoCarriedTime)
{
    StateMachineRig rig;
    StateWanted fast{2};
    fast.speed = 1e30f;
    fast.speedParamID = kFloatParam;
    rig.parameters->m_FloatValues[0] = 1e30f;
    BuildExitTimeTransition(rig, fast);
    rig.Step();
    ASSERT_TRUE(rig.memory->m_InTransition);
    EXPECT_EQ(0.0f, rig.memory->m_NextStateDuration);
    EXPECT_EQ(0.25f, rig.memory->m_NextStatePreviousTime);
    EXPECT_EQ(0.0f, rig.request.fixedTimeOffset);
}

TEST(StateMachineStep, EmptyCurrentStateLetsTheNextPlayFullyWhileTheAutoWeightRises)
{
    StateMachineRig rig;
    StateWanted empty{1};
    empty.clips = {kBlendTreeNoID};
    BuildTwoStates(rig, {1, {If(1, kBoolParam)}, false, 0.0f, 1.0f, true}, empty);
    rig.Step();
    EXPECT_EQ(0.0f, rig.memory->m_MotionSetAutoWeightArray[0]);
    rig.parameters->m_BoolValues[0] = true;
    rig.Step();
    rig.parameters->m_BoolValues[0] = false;
    rig.Step();
    rig.Step();
    EXPECT_FLOAT_EQ(0.2f, rig.memory->m_TransitionTime);
    EXPECT_EQ(0.0f, rig.SideWeight(0, 0));
    EXPECT_EQ(1.0f, rig.SideWeight(0, 1));
    EXPECT_FLOAT_EQ(0.2f, rig.memory->m_MotionSetAutoWeightArray[0]);
}

TEST(StateMachineStep, ClipPlayablesTakeTheStateAndLeafValues)
{
    StateMachineRig rig;
    rig.SetClipLength(0, 4.0f);
    StateWanted mirrored{1};
    mirrored.mirror = true;
    mirrored.cycleOffset = 0.25f;
    mirrored.speed = 2.0f;
    mirrored.speedParamID = kFloatParam;
    rig.parameters->m_FloatValues[0] = 0.5f;
    BuildTwoStates(rig, {1, {If(1, kBoolParam)}}, mirrored);
    rig.Step();
    const FakePlayable* clip = rig.StateMixer(0, 0)->inputs[0].source;
    EXPECT_TRUE(clip->stateValues.mirror);
    EXPECT_EQ(0.75f, clip->stateValues.cycleOffset); // 0.5 for the mirror plus the state's offset
    EXPECT_FLOAT_EQ(2.0f, clip->stateValues.timeScale);
    EXPECT_EQ(1u, clip->stateValues.nameID);
    EXPECT_EQ(1001u, clip->stateValues.pathID);
    EXPECT_EQ(2001u, clip->stateValues.fullPathID);
    // Speed 2 scaled by the parameter 0.5 plays the 4 s clip in 4 s.
    EXPECT_EQ(0.5f, rig.memory->m_CurrentStateSpeedModifier);
    EXPECT_FLOAT_EQ(4.0f, rig.memory->m_CurrentStateDuration);
    EXPECT_FLOAT_EQ(4.0f, clip->times.stateDuration);
    EXPECT_FLOAT_EQ(0.025f, clip->times.normalizedTime);
}

TEST(StateMachineStep, MissingAndOverriddenClipsKeepTheirPlayables)
{
    StateMachineRig rig;
    rig.clipList[0].m_Clip = nullptr;
    const StateMachineClipOverride overrides[] = {
        {rig.graph.ClipInstanceID(*rig.clips.Clip(1)), rig.graph.ClipInstanceID(*rig.clips.Clip(3))}};
    BuildTwoStates(rig, {1, {If(1, kBoolParam)}, false, 0.0f, 1.0f});
    rig.input.clipOverrides = overrides;
    rig.input.clipOverrideCount = 1;
    rig.Step();
    const FakePlayable* missing = rig.StateMixer(0, 0)->inputs[0].source;
    EXPECT_EQ(FakePlayable::Clip, missing->kind);
    EXPECT_EQ(nullptr, missing->clip);
    EXPECT_EQ(0, missing->timesWritten);

    rig.parameters->m_BoolValues[0] = true;
    rig.Step();
    EXPECT_EQ(rig.clips.Clip(3), rig.StateMixer(0, 1)->inputs[0].source->clip);
}

TEST(StateMachineStep, InterruptedTransitionBlendsFromAPlaceholder)
{
    StateMachineRig rig;
    TransitionDescription running{1, {If(1, kBoolParam)}, false, 0.0f, 10.0f, true};
    running.interruptionSource = 1;
    TransitionConstant* toOne = rig.Transition(running);
    TransitionConstant* toTwo = rig.Transition({2, {If(1, kTriggerA)}, false, 0.0f, 10.0f, true});
    rig.Build({rig.State({1, {toOne}}), rig.State({2, {}, {1}}), rig.State({3, {}, {2}})}, {toTwo});
    rig.Step();
    FakePlayable* firstState = rig.StateMixer(0, 0);
    rig.parameters->m_BoolValues[0] = true;
    rig.Step();
    ASSERT_TRUE(rig.memory->m_InTransition);
    rig.parameters->m_BoolValues[0] = false;
    rig.parameters->m_BoolValues[1] = true;
    rig.Step();
    ASSERT_EQ(2, rig.memory->m_NextStateIndex);
    EXPECT_TRUE(rig.memory->m_InInterruptedTransition);
    EXPECT_TRUE(firstState->released);
    const FakePlayable* placeholder = rig.StateMixer(0, 0);
    ASSERT_NE(nullptr, placeholder);
    EXPECT_TRUE(placeholder->placeholder);
    EXPECT_EQ(rig.clips.Clip(2), rig.StateMixer(0, 1)->inputs[0].source->clip);
    EXPECT_EQ(1.0f, rig.memory->m_MotionSetAutoWeightArray[0]);
    EXPECT_TRUE(rig.graph.faults.empty()) << rig.graph.faults.front();
}

TEST(StateMachineStep, DispatcherStopEndsTheFrameAtOnce)
{
    StateMachineRig rig;
    std::vector<SelectorStateConstant*> selectors = {rig.Selector(true, 500, {{1, {}}})};
    TransitionConstant* toEntry = rig.Transition({kSelectorStateBase, {If(1, kBoolParam)}, false, 0.0f, 1.0f});
    rig.Build({rig.State({1, {toEntry}}), rig.State({2, {}, {1}})}, {}, selectors);
    rig.dispatcher.hasBehaviours = true;
    rig.dispatcher.stopOnSend = true;
    rig.Step();
    rig.parameters->m_BoolValues[0] = true;
    rig.Step();
    EXPECT_EQ(1u, rig.dispatcher.sent.size());
    EXPECT_EQ(1u, rig.MotionSetMixer(0)->inputs.size()); // no next state was built
    EXPECT_EQ(kStateNotEvaluated, rig.output.nextStateCode);

    // Without a dispatcher no transition is searched at all.
    StateMachineRig alone;
    BuildTwoStates(alone, {1, {If(1, kBoolParam)}});
    alone.input.dispatcher = nullptr;
    alone.parameters->m_BoolValues[0] = true;
    alone.Step();
    EXPECT_FALSE(alone.memory->m_InTransition);
}

TEST(StateMachineStep, MachineWithoutStatesClearsItsAutoWeights)
{
    StateMachineRig rig;
    rig.Build({}, {}, {}, 2);
    rig.memory->m_MotionSetAutoWeightArray[0] = 1.0f;
    rig.memory->m_MotionSetAutoWeightArray[1] = 1.0f;
    rig.Step();
    EXPECT_EQ(0.0f, rig.memory->m_MotionSetAutoWeightArray[0]);
    EXPECT_EQ(0.0f, rig.memory->m_MotionSetAutoWeightArray[1]);
    EXPECT_EQ(0u, rig.MotionSetMixer(0)->inputs.size());
}

namespace {
// Everything a step writes that a later reader sees, of a machine with one state playing one clip.
void ExpectSameStep(StateMachineRig& full, StateMachineRig& quiet, int frame)
{
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    const StateMachineMemory& a = *full.memory;
    const StateMachineMemory& b = *quiet.memory;
    EXPECT_EQ(a.m_CurrentStateIndex, b.m_CurrentStateIndex);
    EXPECT_EQ(a.m_InTransition, b.m_InTransition);
    EXPECT_EQ(a.m_ActiveGotoState, b.m_ActiveGotoState);
    // Bit for bit, not within a tolerance.
    EXPECT_EQ(0, std::memcmp(&a.m_CurrentStatePreviousTime, &b.m_CurrentStatePreviousTime, sizeof(float)));
    EXPECT_EQ(0, std::memcmp(&a.m_CurrentStateDuration, &b.m_CurrentStateDuration, sizeof(float)));
    EXPECT_EQ(a.m_CurrentStateSpeedModifier, b.m_CurrentStateSpeedModifier);
    EXPECT_EQ(a.m_MotionSetAutoWeightArray[0], b.m_MotionSetAutoWeightArray[0]);
    EXPECT_EQ(full.output.currentStateCode, quiet.output.currentStateCode);
    EXPECT_EQ(full.output.nextStateCode, quiet.output.nextStateCode);
    EXPECT_EQ(full.output.ikOnFeet, quiet.output.ikOnFeet);
    EXPECT_EQ(full.output.interrupted, quiet.output.interrupted);
    ASSERT_NE(nullptr, full.StateMixer(0, 0));
    ASSERT_NE(nullptr, quiet.StateMixer(0, 0));
    EXPECT_EQ(full.SideWeight(0, 0), quiet.SideWeight(0, 0));
    const FakePlayable& mixerA = *full.StateMixer(0, 0);
    const FakePlayable& mixerB = *quiet.StateMixer(0, 0);
    ASSERT_EQ(mixerA.inputs.size(), mixerB.inputs.size());
    for (size_t port = 0; port < mixerA.inputs.size(); ++port) {
        EXPECT_EQ(mixerA.inputs[port].weight, mixerB.inputs[port].weight);
        const FakePlayable& clipA = *mixerA.inputs[port].source;
        const FakePlayable& clipB = *mixerB.inputs[port].source;
        EXPECT_EQ(clipA.code, clipB.code);
        EXPECT_EQ(clipA.timesWritten, clipB.timesWritten);
        EXPECT_EQ(0, std::memcmp(&clipA.times.time, &clipB.times.time, sizeof(float)));
        EXPECT_EQ(0, std::memcmp(&clipA.times.previousTime, &clipB.times.previousTime, sizeof(float)));
        EXPECT_EQ(clipA.times.normalizedTime, clipB.times.normalizedTime);
        EXPECT_EQ(clipA.times.stateDuration, clipB.times.stateDuration);
        EXPECT_EQ(clipA.times.speedModifier, clipB.times.speedModifier);
        EXPECT_EQ(clipA.times.firstEval, clipB.times.firstEval);
        EXPECT_EQ(clipA.stateValues.timeScale, clipB.stateValues.timeScale);
        EXPECT_EQ(clipA.stateValues.cycleOffset, clipB.stateValues.cycleOffset);
        EXPECT_EQ(clipA.stateValues.mirror, clipB.stateValues.mirror);
    }
}

struct QuietCase
{
    const char* name;
    StateWanted state;
    bool twoStates;
    // Whether the steps after the first may take the short way.
    bool quiet;
};
} // namespace

// A machine that can only move time on steps from what its last full step found; every write must come out as the
// full step's, frame after frame, while the speed, the step, the timing weight, the clip's length and a goto request
// change under it. Machines that read a parameter or can leave their state always step in full.
TEST(StateMachineStep, QuietMachinesStepAsTheFullStepDoes)
{
    StateWanted speedParameter{1};
    speedParameter.speedParamID = kFloatParam;
    StateWanted mirrored{1};
    mirrored.mirror = true;
    mirrored.cycleOffset = 0.25f;
    mirrored.speed = -0.5f;
    const QuietCase cases[] = {
        {"one clip", {1}, false, true},
        {"mirrored, offset, backwards", mirrored, false, true},
        {"speed parameter", speedParameter, false, false},
        {"a transition away", {1}, true, false},
    };
    for (const QuietCase& wanted : cases) {
        SCOPED_TRACE(wanted.name);
        StateMachineRig full;
        StateMachineRig quiet;
        quiet.graph.keepsStamp = true;
        for (StateMachineRig* rig : {&full, &quiet}) {
            rig->SetClipLength(0, 1.5f);
            if (wanted.twoStates)
                BuildTwoStates(*rig, {1, {If(1, kBoolParam)}, false, 0.0f, 0.0f}, wanted.state);
            else
                rig->Build({rig->State(wanted.state)});
        }
        for (int frame = 0; frame < 40; ++frame) {
            for (StateMachineRig* rig : {&full, &quiet}) {
                rig->input.firstEval = frame == 0 ? 1 : 2;
                rig->input.speed = frame < 12 ? 1.0f : 0.75f;
                rig->input.deltaTime = frame % 3 == 0 ? 0.1f : 1.0f / 60.0f;
                rig->parameters->m_FloatValues[0] = 0.5f + 0.1f * float(frame % 4);
                if (frame == 18)
                    rig->SetClipLength(0, 2.5f);
                if (frame == 24)
                    rig->motionSetWeights[0] = 0.5f;
                if (frame == 30) {
                    rig->request.stateID = 0;
                    rig->request.normalizedTime = 0.125f;
                    rig->memory->m_ActiveGotoState = true;
                }
                rig->Step();
            }
            ExpectSameStep(full, quiet, frame);
            EXPECT_EQ(wanted.quiet, quiet.scratch->m_Quiet.valid);
        }
        EXPECT_FALSE(full.scratch->m_Quiet.valid);
        EXPECT_TRUE(full.graph.faults.empty());
        EXPECT_TRUE(quiet.graph.faults.empty());
    }
}
