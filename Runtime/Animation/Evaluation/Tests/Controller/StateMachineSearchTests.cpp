#include "Runtime/Animation/Evaluation/Tests/Support/StateMachineRig.h"

#include <gtest/gtest.h>

using namespace statemachinerig;

namespace {

void SetBool(StateMachineRig& rig, uint32_t slot, bool value)
{
    rig.parameters->m_BoolValues[slot] = value;
}

} // namespace

TEST(StateMachineSearch, SkippedSelfTransitionsAndUntakenTransitionsConsumeNoTrigger)
{
    for (const bool toSelf : {false, true}) {
        SCOPED_TRACE(toSelf ? "may go to itself" : "may not go to itself");
        StateMachineRig rig;
        TransitionDescription self{0, {If(1, kTriggerA)}};
        self.toSelf = toSelf;
        TransitionConstant* toItself = rig.Transition(self);
        TransitionConstant* toOther = rig.Transition({1, {If(1, kTriggerB)}});
        rig.Build({rig.State({1, {toItself, toOther}}), rig.State({2})});
        SetBool(rig, 1, true);
        SetBool(rig, 2, true);

        StateTimes times{0.0f, 0.1f};
        TransitionTestResult result;
        ASSERT_TRUE(SearchStateMachineTransitions(*rig.machine, rig.input, rig.output, *rig.memory, *rig.scratch, times,
                                                  0.1f, result));
        EXPECT_TRUE(rig.memory->m_InTransition);
        EXPECT_EQ(toSelf ? 0 : 1, rig.memory->m_TransitionIndex);
        EXPECT_EQ(toSelf ? 0 : 1, rig.memory->m_NextStateIndex);
        EXPECT_EQ(0, rig.memory->m_TransitionSourceStateIndex);
        // Only the transition taken consumes its trigger.
        EXPECT_EQ(toSelf ? 1 : 0, rig.triggerFlags[1]);
        EXPECT_EQ(toSelf ? 0 : 1, rig.triggerFlags[2]);
        EXPECT_EQ(kStateEntered, rig.output.nextStateCode);
        EXPECT_FALSE(rig.output.interrupted);
    }
}

TEST(StateMachineSearch, TakenTransitionCarriesTheNextStatesStart)
{
    StateMachineRig rig;
    TransitionDescription description{1};
    description.hasExitTime = true;
    description.exitTime = 0.75f;
    description.duration = 0.25f;
    description.offset = 0.125f;
    description.fixed = true;
    rig.Build({rig.State({1, {rig.Transition(description)}}), rig.State({2})});
    rig.memory->m_CurrentStateDuration = 2.0f;

    StateTimes times{0.7f, 0.8f};
    TransitionTestResult result;
    ASSERT_TRUE(SearchStateMachineTransitions(*rig.machine, rig.input, rig.output, *rig.memory, *rig.scratch, times,
                                              0.1f, result));
    EXPECT_NEAR(0.05f, result.overflow, 1e-6f);
    EXPECT_EQ(0.75f, rig.memory->m_TransitionStartTime);
    EXPECT_EQ(0.25f, rig.memory->m_TransitionDuration);
    EXPECT_EQ(0.125f, rig.memory->m_TransitionOffset);
    EXPECT_TRUE(rig.memory->m_FixedTransition);
    EXPECT_TRUE(rig.memory->m_ActiveGotoState);
    EXPECT_EQ(1, rig.memory->m_TransitionType);
    EXPECT_EQ(0u, rig.request.stateID);
    EXPECT_EQ(0.125f, rig.request.normalizedTime);
    EXPECT_NEAR(0.1f, rig.request.fixedTimeOffset, 1e-6f); // overflow in seconds of the current state

    // A current state that does not advance carries no seconds.
    StateMachineRig still;
    still.Build({still.State({1, {still.Transition(description)}}), still.State({2})});
    still.memory->m_CurrentStateDuration = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(SearchStateMachineTransitions(*still.machine, still.input, still.output, *still.memory, *still.scratch,
                                              times, 0.1f, result));
    EXPECT_EQ(0.0f, still.request.fixedTimeOffset);
}

TEST(StateMachineSearch, SelectorChainsResolveToAStateOrFallBackToStateZero)
{
    StateMachineRig rig;
    SetBool(rig, 1, true); // trigger A
    std::vector<SelectorStateConstant*> selectors = {
        rig.Selector(true, 500, {{1, {If(1, kBoolParam)}}, {kSelectorStateBase + 1, {}}}),
        rig.Selector(false, 501, {{2, {If(1, kTriggerA)}}}),
        rig.Selector(true, 502, {{1, {If(1, kBoolParam)}}}),
        rig.Selector(true, 503, {{kSelectorStateBase + 4, {}}}),
        rig.Selector(false, 504, {{kSelectorStateBase + 3, {}}}),
    };
    rig.Build({rig.State({1}), rig.State({2}), rig.State({3})}, {}, selectors);
    rig.dispatcher.hasBehaviours = true;
    rig.input.layerIndex = 3;

    struct Case
    {
        uint32_t destination;
        int32_t state;
        int32_t transitionType;
        size_t messages;
    };
    const Case cases[] = {
        {1, 1, 1, 0},
        {kSelectorStateBase, 2, 1 | 2 | 4, 2},     // entry, then exit, then a state
        {kSelectorStateBase + 2, 0, 1 | 2, 1},     // every arm fails
        {kSelectorStateBase + 3, 0, 1 | 2 | 4, 5}, // a cycle ends once it passed as many nodes as there are
        {kSelectorStateBase + 9, 0, 1, 0},         // a node the machine lacks
        {kNoDestination, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        rig.memory->m_TransitionType = 1;
        rig.dispatcher.sent.clear();
        rig.triggerFlags[1] = 0;
        EXPECT_EQ(c.state, ResolveDestination(*rig.machine, *rig.scratch, c.destination, rig.input, *rig.memory));
        EXPECT_EQ(c.transitionType, rig.memory->m_TransitionType);
        EXPECT_EQ(c.messages, rig.dispatcher.sent.size());
    }

    // Messages name the node and the layer; the exit node's arm consumed its trigger.
    rig.dispatcher.sent.clear();
    ASSERT_EQ(2, ResolveDestination(*rig.machine, *rig.scratch, kSelectorStateBase, rig.input, *rig.memory));
    ASSERT_EQ(2u, rig.dispatcher.sent.size());
    EXPECT_EQ(500u, rig.dispatcher.sent[0].fullPathID);
    EXPECT_EQ(kOnStateMachineEnter, rig.dispatcher.sent[0].mask);
    EXPECT_EQ(3, rig.dispatcher.sent[0].layerIndex);
    EXPECT_EQ(501u, rig.dispatcher.sent[1].fullPathID);
    EXPECT_EQ(kOnStateMachineExit, rig.dispatcher.sent[1].mask);
    EXPECT_EQ(1, rig.triggerFlags[1]);

    // A script that stops the animator in the first message ends the chain at state 0.
    rig.dispatcher.sent.clear();
    rig.dispatcher.stopOnSend = true;
    EXPECT_EQ(0, ResolveDestination(*rig.machine, *rig.scratch, kSelectorStateBase, rig.input, *rig.memory));
    EXPECT_EQ(1u, rig.dispatcher.sent.size());
}

// A transition from the any-state list to state 1 runs; in the next frame every list holds a transition that would
// fire, and the any-state list's first transition fires only when trigger A is set.
TEST(StateMachineSearch, RunningTransitionIsInterruptedOnlyAsItsSourceAndOrderAllow)
{
    struct Case
    {
        const char* name;
        int32_t source;
        bool ordered;
        bool triggerA;
        int32_t next;
        int32_t transitionIndex;
        int32_t sourceState;
    };
    const Case cases[] = {
        {"ordered, an earlier any-state transition fires", 1, true, true, 2, 0, -1},
        {"ordered, only itself and later lists would fire", 1, true, false, 1, 1, -1},
        {"no interruption source", 0, true, true, 1, 1, -1},
        {"no interruption source, unordered", 0, false, true, 1, 1, -1},
        {"unordered: the any-state list fires again", 1, false, false, 1, 1, -1},
        {"unordered, source then destination", 3, false, true, 2, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateMachineRig rig;
        TransitionConstant* first = rig.Transition({2, {If(1, kTriggerA)}, false, 0, 10.0f, true});
        TransitionDescription runningDescription{1, {If(1, kBoolParam)}, false, 0, 10.0f, true};
        runningDescription.interruptionSource = c.source;
        runningDescription.ordered = c.ordered;
        TransitionConstant* running = rig.Transition(runningDescription);
        TransitionConstant* fromZero = rig.Transition({3, {If(1, kBoolParam)}});
        TransitionConstant* fromOne = rig.Transition({3, {If(1, kBoolParam)}});
        rig.Build({rig.State({1, {fromZero}}), rig.State({2, {fromOne}}), rig.State({3}), rig.State({4})},
                  {first, running});
        SetBool(rig, 0, true);

        rig.Step();
        ASSERT_TRUE(rig.memory->m_InTransition);
        ASSERT_EQ(1, rig.memory->m_NextStateIndex);
        ASSERT_EQ(1, rig.memory->m_TransitionIndex);
        ASSERT_FALSE(rig.output.interrupted);

        SetBool(rig, 1, c.triggerA);
        rig.Step();
        EXPECT_TRUE(rig.memory->m_InTransition);
        EXPECT_EQ(c.next, rig.memory->m_NextStateIndex);
        EXPECT_EQ(c.transitionIndex, rig.memory->m_TransitionIndex);
        EXPECT_EQ(c.sourceState, rig.memory->m_TransitionSourceStateIndex);
        const bool interrupted = c.next != 1 || (!c.ordered && c.source != 0);
        EXPECT_EQ(interrupted, rig.output.interrupted);
        EXPECT_EQ(interrupted, rig.memory->m_InInterruptedTransition);
        EXPECT_TRUE(rig.graph.faults.empty()) << rig.graph.faults.front();
    }
}

TEST(StateMachineSearch, GotoRequestStartsATransitionNoAutomaticOneInterrupts)
{
    StateMachineRig rig;
    TransitionConstant* any = rig.Transition({1, {If(1, kBoolParam)}});
    rig.Build({rig.State({1}), rig.State({2}), rig.State({3})}, {any});
    rig.memory->m_CurrentStatePreviousTime = 0.4f;

    // A state no one has leaves the request pending.
    rig.memory->m_ActiveGotoState = true;
    rig.request.stateID = 77;
    EXPECT_FALSE(ApplyGotoRequest(*rig.machine, rig.input, rig.output, *rig.memory));
    EXPECT_TRUE(rig.memory->m_ActiveGotoState);
    EXPECT_FALSE(rig.memory->m_InTransition);

    rig.request = {2003, 0.25f, 0.5f, 0.125f, 0.0f, true}; // state 2 by its full path
    ASSERT_TRUE(ApplyGotoRequest(*rig.machine, rig.input, rig.output, *rig.memory));
    EXPECT_EQ(2, rig.memory->m_NextStateIndex);
    EXPECT_EQ(-1, rig.memory->m_TransitionIndex);
    EXPECT_EQ(-1, rig.memory->m_TransitionSourceStateIndex);
    EXPECT_FALSE(rig.memory->m_ActiveGotoState);
    EXPECT_TRUE(rig.memory->m_InTransition && rig.memory->m_InDynamicTransition);
    EXPECT_EQ(0.5f, rig.memory->m_TransitionDuration);
    EXPECT_EQ(0.25f, rig.memory->m_TransitionOffset);
    EXPECT_EQ(0.125f, rig.memory->m_TransitionTime);
    EXPECT_EQ(0.4f, rig.memory->m_TransitionStartTime);
    EXPECT_TRUE(rig.memory->m_FixedTransition);
    EXPECT_EQ(0.375f, rig.memory->m_NextStatePreviousTime);
    EXPECT_EQ(kStateEntered, rig.output.nextStateCode);
    EXPECT_FALSE(rig.output.interrupted);

    // The any-state transition would fire, but a goto transition runs.
    rig.parameters->m_BoolValues[0] = true;
    TransitionTestResult result;
    EXPECT_FALSE(SearchStateMachineTransitions(*rig.machine, rig.input, rig.output, *rig.memory, *rig.scratch,
                                               StateTimes{0.4f, 0.5f}, 0.1f, result));
    EXPECT_EQ(2, rig.memory->m_NextStateIndex);

    // A second request while one runs reports the interruption.
    rig.memory->m_ActiveGotoState = true;
    rig.request.stateID = 1; // state 0 by its name
    ASSERT_TRUE(ApplyGotoRequest(*rig.machine, rig.input, rig.output, *rig.memory));
    EXPECT_EQ(0, rig.memory->m_NextStateIndex);
    EXPECT_TRUE(rig.output.interrupted);
}
