#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"
#include "Runtime/Animation/Tests/Playables/PlayableTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace {

uint32_t Bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

using ClipPlayableTest = AnimationPlayableTest;

TEST_F(ClipPlayableTest, PrepareFrameAdvancesOncePerUpdateBySpeedAndOnlyWhilePlaying)
{
    AnimationClipPlayable* node = NewClipNode(NewClip());
    node->m_Speed = 2.0f;
    node->PrepareFrame(Frame(1, 0.0, 0.5), nullptr);
    EXPECT_EQ(node->GetTime(), 1.0);
    EXPECT_EQ(node->m_PreviousTime, 0.0f);

    // The same update reached again through a second parent.
    node->PrepareFrame(Frame(1, 0.0, 0.5), nullptr);
    EXPECT_EQ(node->GetTime(), 1.0);

    node->SetPlayState(kPlayablePaused);
    node->PrepareFrame(Frame(2, 0.5, 1.0), nullptr);
    EXPECT_EQ(node->GetTime(), 1.0);
    EXPECT_EQ(node->m_LastPreparedUpdateId, 1);

    // Paused, the time still moves when set, and the old time becomes the previous time.
    node->SetTime(3.25);
    EXPECT_EQ(node->GetTime(), 3.25);
    EXPECT_EQ(node->m_PreviousTime, 1.0f);
    DropTree(node);
}

TEST_F(ClipPlayableTest, StartStateAndEventFlagsFollowTheFirstMovingAdvance)
{
    AnimationClipPlayable* node = NewClipNode(NewClip());
    struct Step
    {
        double previous, current;
        int32_t startState, eventFlags;
    };
    // A waiting clip (delta 0) stays unstarted; the first moving advance flags its events once.
    const Step steps[] = {{0.0, 0.0, kClipNotStarted, kClipEventDefault},
                          {0.0, 0.1, kClipFirstUpdate, kClipEventFirstUpdate},
                          {0.1, 0.2, kClipRunning, kClipEventDefault},
                          {0.2, 0.2, kClipRunning, kClipEventDefault}};
    int32_t updateId = 0;
    for (const Step& step : steps) {
        node->PrepareFrame(Frame(++updateId, step.previous, step.current), nullptr);
        EXPECT_EQ(node->m_StartState, step.startState) << "update " << updateId;
        EXPECT_EQ(node->m_EventFlags, step.eventFlags) << "update " << updateId;
    }
    DropTree(node);
}

TEST_F(ClipPlayableTest, FirstMovingAdvanceStartsTheEventRangeJustBelowZeroForOneCollection)
{
    AnimationClip* clip = NewClip();
    AnimationClipPlayable* node = NewClipNode(clip);
    SetEvaluationContextOnTree(node, Context());
    node->m_StateInfo.speedMultiplier = -1.5f;

    AnimationEventList events;
    node->PrepareFrame(Frame(1, 0.0, 0.1), nullptr);
    node->CollectAnimationEvents(0.75f, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].clip, clip);
    EXPECT_EQ(Bits(events[0].fromTime), 0xB58637BDu);
    EXPECT_EQ(events[0].clipInfo.clipInstanceID, clip->GetInstanceID());
    EXPECT_EQ(events[0].clipInfo.weight, 0.75f);
    EXPECT_EQ(events[0].stateInfo.speedMultiplier, -1.5f);
    EXPECT_EQ(events[0].speed, -1.5f);

    node->PrepareFrame(Frame(2, 0.1, 0.2), nullptr);
    node->CollectAnimationEvents(1.0f, events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].fromTime, 0.1f);
    EXPECT_EQ(events[1].toTime, 0.2f);
    DropTree(node);
}

TEST_F(ClipPlayableTest, FirstAdvanceThatTouchesTheEndStartsJustAboveOne)
{
    AnimationClipPlayable* node = NewClipNode(NewClip());
    node->SetTime(0.5);
    node->PrepareFrame(Frame(1, 0.0, 0.5), nullptr); // 0.5 -> 1.0, clamped to the clip's end
    AnimationEventList events;
    node->CollectAnimationEvents(1.0f, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Bits(events[0].fromTime), 0x3F800008u);
    EXPECT_EQ(events[0].toTime, 1.0f);
    DropTree(node);
}

TEST_F(ClipPlayableTest, ZeroWeightWithoutEventBitsCollectsNothingButStillAsksItsInputs)
{
    AnimationClip* outerClip = NewClip();
    AnimationClip* innerClip = NewClip();
    AnimationClipPlayable* outer = NewClipNode(outerClip);
    AnimationClipPlayable* inner = NewClipNode(innerClip);
    ASSERT_TRUE(ConnectAnimationPlayables(inner, outer, 0, -1));
    outer->m_StartState = kClipRunning;
    outer->m_EventFlags = kClipEventDefault;
    inner->m_StartState = kClipFirstUpdate;
    inner->m_EventFlags = kClipEventFirstUpdate;

    AnimationEventList events;
    outer->CollectAnimationEvents(0.0f, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].clip, innerClip);
    EXPECT_EQ(events[0].clipInfo.weight, 0.0f);

    // Unstarted nodes and clips without events collect nothing whatever the weight.
    events.clear();
    inner->m_StartState = kClipNotStarted;
    AnimationClipPlayable* silent = NewClipNode(NewClip({}, false));
    silent->m_StartState = kClipRunning;
    silent->CollectAnimationEvents(1.0f, events);
    inner->CollectAnimationEvents(1.0f, events);
    EXPECT_TRUE(events.empty());
    DropTree(outer);
    DropTree(silent);
}

TEST_F(ClipPlayableTest, ClipOfLengthZeroReportsTimesWithDivisorOne)
{
    // A legacy clip takes its length from its keys: a single event at 0 gives length 0, while the muscle clip
    // spans 0 to 2 seconds.
    AnimationClip* clip = NewClip({0.0f, 2.0f, false});
    clip->SetLegacy(true);
    ASSERT_EQ(clip->GetLength(), 0.0f);
    AnimationClipPlayable* node = NewClipNode(clip);
    node->m_StartState = kClipRunning;
    node->m_EventFlags = kClipEventDefault;
    node->SetTime(0.25);
    node->SetTime(0.5);
    AnimationEventList events;
    node->CollectAnimationEvents(1.0f, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].fromTime, 0.5f);
    EXPECT_EQ(events[0].toTime, 1.0f);
    DropTree(node);
}

TEST_F(ClipPlayableTest, TransitionRangeEndsWhereTheTransitionEndsOnLoopingClips)
{
    animation::StateMachineMemory transition;
    transition.m_TransitionStartTime = 0.5f;
    transition.m_TransitionDuration = 0.25f;
    struct Case
    {
        bool loop;
        bool fixed;
        float from, to;
    };
    // Clip of 2 s; the node plays 1.6 -> 1.8 s. The transition starts at 1.0 s and lasts 0.5 s (normalized) or
    // 0.25 s (fixed); a clip that does not loop keeps its own range.
    const Case cases[] = {{true, false, 1.5f, 1.5f}, {true, true, 1.25f, 1.25f}, {false, false, 1.6f, 1.8f}};
    for (const Case& testCase : cases) {
        transition.m_FixedTransition = testCase.fixed;
        AnimationClipPlayable* node = NewClipNode(NewClip({0.0f, 2.0f, testCase.loop}));
        SetEvaluationContextOnTree(node, Context());
        node->m_StartState = kClipRunning;
        node->m_EventFlags = kClipEventTransitionRange;
        node->m_TransitionRecord = &transition;
        node->SetTime(1.6);
        node->SetTime(1.8);
        AnimationEventList events;
        node->CollectAnimationEvents(1.0f, events);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_FLOAT_EQ(events[0].fromTime, testCase.from) << testCase.loop << testCase.fixed;
        EXPECT_FLOAT_EQ(events[0].toTime, testCase.to) << testCase.loop << testCase.fixed;
        DropTree(node);
    }
}

TEST_F(ClipPlayableTest, BindingFindsTheClipsRecordAndReleaseAnimatorDropsTheCache)
{
    AnimationClip* listed = NewClip();
    AnimationClipPlayable* node = NewClipNode(listed);
    AnimatorEvaluationContext context = Context();
    AnimationClipPlayable* unlisted = NewClipNode(Produce<AnimationClip>());
    AnimationClipPlayable* empty = NewClipNode(nullptr);
    for (AnimationClipPlayable* each : {node, unlisted, empty})
        each->SetEvaluationContext(context);

    EXPECT_TRUE(node->IsBound());
    EXPECT_EQ(node->m_MuscleClip, listed->GetMuscleClip());
    EXPECT_EQ(node->m_BindingEntry, &entries[0]);
    EXPECT_NE(node->m_ClipMemory, nullptr);
    for (AnimationClipPlayable* each : {unlisted, empty}) {
        EXPECT_TRUE(each->IsBound());
        EXPECT_EQ(each->m_MuscleClip, nullptr);
        EXPECT_EQ(each->m_ClipMemory, nullptr);
    }

    const size_t withCache = nodes.LiveBlocks();
    node->ReleaseAnimator();
    EXPECT_FALSE(node->IsBound());
    EXPECT_EQ(node->m_ClipMemory, nullptr);
    EXPECT_EQ(node->m_MuscleClip, nullptr);
    EXPECT_EQ(nodes.LiveBlocks(), withCache - 1);

    // Bound again: the cache is rebuilt; bound again with no record, the node stays without muscle clip.
    node->SetEvaluationContext(context);
    EXPECT_NE(node->m_ClipMemory, nullptr);
    node->ReleaseAnimator();
    node->SetEvaluationContext(AnimatorEvaluationContext{});
    EXPECT_TRUE(node->IsBound());
    EXPECT_EQ(node->m_MuscleClip, nullptr);
    for (AnimationClipPlayable* each : {node, unlisted, empty})
        DropTree(each);
    EXPECT_EQ(nodes.LiveBlocks(), 0u);
}

TEST_F(ClipPlayableTest, RecordAskingForMoreCurvesThanTheClipHasLeavesTheNodeUnbound)
{
    AnimationClipPlayable* node = NewClipNode(NewClip());
    entries[0].m_CurveCount = 2; // the clip has one curve
    AnimatorEvaluationContext context = Context();
    context.allowConstantClipSamplingOptimization = 1;
    node->SetEvaluationContext(context);
    EXPECT_TRUE(node->IsBound());
    EXPECT_EQ(node->m_MuscleClip, nullptr);
    EXPECT_EQ(node->m_ClipMemory, nullptr);
    DropTree(node);
}

} // namespace
