#include "Runtime/Animation/Evaluation/Controller/OffsetArray.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineTransitions.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"

#include <gtest/gtest.h>

#include <vector>

using namespace animation;

namespace {

// Parameters: float 10 = 0.5, integer 11 = 3, bool 12 = true, trigger 13 = false, trigger 16 = true; integer 14 and
// trigger 15 carry indices outside their parts, as corrupt stored data would.
class TransitionParameters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        constant = CreateValueArrayConstant(kFloatValue, 7, allocator);
        ASSERT_NE(nullptr, constant);
        const ValueConstant layout[] = {{10, 0, kFloatValue, 0},   {11, 0, kIntValue, 0}, {12, 0, kBoolValue, 0},
                                        {13, 0, kTriggerValue, 1}, {14, 0, 10, 0},        {15, 0, 10, 0},
                                        {16, 0, kTriggerValue, 2}};
        for (uint32_t i = 0; i < 7; ++i)
            constant->m_ValueArray[i] = layout[i];
        values = CreateValueArray(*constant, allocator);
        ASSERT_NE(nullptr, values);
        ASSERT_EQ(1u, values->m_IntCount);
        ASSERT_EQ(3u, values->m_BoolCount);
        values->m_FloatValues[0] = 0.5f;
        values->m_IntValues[0] = 3;
        values->m_BoolValues[0] = true;
        values->m_BoolValues[1] = false;
        values->m_BoolValues[2] = true;
        constant->m_ValueArray[4] = {14, 0, kIntValue, 7};
        constant->m_ValueArray[5] = {15, 0, kTriggerValue, 9};
    }

    // A transition whose conditions lie in the blob region.
    TransitionConstant* NewTransition(std::vector<ConditionConstant> conditions)
    {
        TransitionConstant* transition = NewBlobElements<TransitionConstant>(allocator, 1);
        std::vector<ConditionConstant*> records;
        for (const ConditionConstant& condition : conditions) {
            records.push_back(NewBlobElements<ConditionConstant>(allocator, 1));
            *records.back() = condition;
        }
        EXPECT_TRUE(NewOffsetArray(transition->m_ConditionConstantArray, transition->m_ConditionConstantCount,
                                   static_cast<uint32_t>(records.size()), records.data(), allocator));
        return transition;
    }

    TransitionTestResult Test(const TransitionConstant& transition, float previous, float current)
    {
        TransitionTimes times;
        times.values = values;
        times.previousNormalizedTime = previous;
        times.normalizedTime = current;
        TransitionTestResult result;
        result.found = true;
        result.overflow = -1.0f;
        TestTransition(transition, times, result, constant);
        return result;
    }

    CountingBlobAllocator allocator;
    ValueArrayConstant* constant = nullptr;
    ValueArray* values = nullptr;
};

struct ConditionCase
{
    uint32_t mode;
    uint32_t id;
    float threshold;
    bool holds;
};

TEST_F(TransitionParameters, ConditionFollowsTheModeTable)
{
    const ConditionCase cases[] = {
        {1, 12, 0.0f, true},
        {2, 12, 0.0f, false},
        {1, 13, 0.0f, false},
        {2, 13, 0.0f, true},
        {3, 11, 2.5f, true},
        {3, 11, 3.0f, false},
        {4, 11, 3.5f, true},
        {4, 11, 3.0f, false},
        {6, 11, 3.0f, true},
        {6, 11, 3.5f, false},
        {7, 11, 3.5f, true},
        {7, 11, 3.0f, false},
        {3, 10, 0.25f, true},
        {3, 10, 0.5f, false},
        {4, 10, 0.75f, true},
        {4, 10, 0.5f, false},
        // Equality modes take integers only; bool modes take bools and triggers only; numeric modes no bools.
        {6, 10, 0.5f, false},
        {7, 10, 0.25f, false},
        {1, 11, 0.0f, false},
        {2, 10, 0.0f, false},
        {3, 12, -1.0f, false},
        {4, 13, 1.0f, false},
        // Modes without a meaning, whatever the parameter.
        {5, 11, 3.0f, false},
        {5, 11, 2.0f, false},
        {5, 12, 0.0f, false},
        {5, 10, 0.5f, false},
        {0, 12, 0.0f, false},
        {8, 11, 2.0f, false},
        // An ID no entry has.
        {1, 99, 0.0f, false},
        {2, 99, 0.0f, false},
        {7, 99, 0.0f, false},
        // Indices outside their parts: false, without reading past the part.
        {7, 14, 3.5f, false},
        {4, 14, 100.0f, false},
        {2, 15, 0.0f, false},
        {1, 15, 0.0f, false}};
    for (const ConditionCase& c : cases) {
        const ConditionConstant condition{c.mode, c.id, c.threshold, 0.0f};
        EXPECT_EQ(c.holds, TestCondition(condition, constant, *values))
            << "mode " << c.mode << " parameter " << c.id << " threshold " << c.threshold;
    }
    EXPECT_FALSE(TestCondition(ConditionConstant{1, 12, 0.0f, 0.0f}, nullptr, *values));
}

struct ExitTimeCase
{
    float exitTime;
    float previous;
    float current;
    bool fires;
    float overflow;
};

TEST_F(TransitionParameters, ExitTimeRepeatsEveryLoopUpToOneAndFiresOnceBeyond)
{
    const ExitTimeCase cases[] = {
        {0.75f, 0.7f, 0.8f, true, 0.05f},  {0.75f, 0.9f, 1.1f, false, 0.0f},  // fractions 0.9 and 0.1: the wrap skipped
                                                                              // past nothing
        {0.75f, 0.6f, 1.8f, true, 0.05f},                                     // fractions 0.6 and 0.8
        {0.75f, 0.8f, 1.76f, true, 0.01f}, {0.9f, 0.85f, 1.05f, true, 0.15f}, // passed before the wrap: overflow counts
                                                                              // past the loop end
        {0.75f, 0.75f, 0.8f, false, 0.0f}, // already passed at the previous evaluation
        {0.75f, 0.7f, 0.75f, true, 0.0f},  {0.0f, 0.95f, 1.05f, true, 0.05f}, // the wrap passes exit time 0
        {0.0f, 0.0f, 0.1f, false, 0.0f},                                      // 0 is not above the previous fraction 0
        {1.0f, 0.9f, 1.0f, true, 0.0f}, // the fraction of 1.0 is 0: a wrap that reaches 1
        {2.5f, 2.4f, 2.7f, true, 0.2f},    {2.5f, 0.6f, 1.8f, false, 0.0f},   {2.5f, 2.5f, 3.5f, false, 0.0f},
    };
    for (const ExitTimeCase& c : cases) {
        TransitionConstant* transition = NewTransition({});
        transition->m_HasExitTime = true;
        transition->m_ExitTime = c.exitTime;
        const TransitionTestResult result = Test(*transition, c.previous, c.current);
        EXPECT_EQ(c.fires, result.found) << "exit " << c.exitTime << " from " << c.previous << " to " << c.current;
        EXPECT_NEAR(c.overflow, result.overflow, 1e-5f)
            << "exit " << c.exitTime << " from " << c.previous << " to " << c.current;
    }
}

TEST_F(TransitionParameters, ExitTimeBeyondOneFiresOnceOverASequenceOfFrames)
{
    TransitionConstant* transition = NewTransition({});
    transition->m_HasExitTime = true;
    transition->m_ExitTime = 2.5f;
    const float times[] = {0.0f, 0.9f, 1.8f, 2.4f, 2.7f, 3.6f, 4.5f, 5.4f};
    int fired = 0;
    for (size_t i = 1; i < std::size(times); ++i) {
        const TransitionTestResult result = Test(*transition, times[i - 1], times[i]);
        if (result.found) {
            ++fired;
            EXPECT_EQ(2.4f, times[i - 1]);
            EXPECT_NEAR(0.2f, result.overflow, 1e-5f);
        }
    }
    EXPECT_EQ(1, fired);
}

TEST_F(TransitionParameters, ConditionsAreTestedOnceTheExitTimeHolds)
{
    const ConditionConstant holds{3, 11, 2.5f, 0.0f};
    const ConditionConstant fails{6, 11, 3.5f, 0.0f};

    // Neither exit time nor conditions: never fires.
    EXPECT_FALSE(Test(*NewTransition({}), 0.0f, 0.5f).found);
    EXPECT_TRUE(Test(*NewTransition({holds, ConditionConstant{1, 12, 0.0f, 0.0f}}), 0.0f, 0.5f).found);
    EXPECT_FALSE(Test(*NewTransition({holds, fails}), 0.0f, 0.5f).found);
    EXPECT_FALSE(Test(*NewTransition({fails, holds}), 0.0f, 0.5f).found);

    TransitionConstant* timed = NewTransition({holds});
    timed->m_HasExitTime = true;
    timed->m_ExitTime = 0.5f;
    EXPECT_FALSE(Test(*timed, 0.1f, 0.2f).found);
    TransitionTestResult result = Test(*timed, 0.4f, 0.6f);
    EXPECT_TRUE(result.found);
    EXPECT_NEAR(0.1f, result.overflow, 1e-5f);
    timed->m_ConditionConstantArray[0]->m_EventThreshold = 3.5f;
    EXPECT_FALSE(Test(*timed, 0.4f, 0.6f).found);

    // A null condition entry in stored data makes the transition fail.
    TransitionConstant* broken = NewTransition({holds, holds});
    broken->m_ConditionConstantArray[1].Reset();
    EXPECT_FALSE(Test(*broken, 0.0f, 0.5f).found);
    // Without parameters no condition can hold.
    TransitionTimes noValues;
    TestTransition(*NewTransition({holds}), noValues, result, constant);
    EXPECT_FALSE(result.found);
}

TEST_F(TransitionParameters, OnlyModeOneConditionsOnTriggersAreFlagged)
{
    TransitionConstant* transition = NewTransition({
        ConditionConstant{1, 13, 0.0f, 0.0f}, // trigger at slot 1, flagged although it is false now
        ConditionConstant{1, 12, 0.0f, 0.0f}, // a bool: not consumed
        ConditionConstant{2, 16, 0.0f, 0.0f}, // mode 2 on a trigger: not consumed
        ConditionConstant{1, 15, 0.0f, 0.0f}, // slot 9, outside the flags: skipped
        ConditionConstant{1, 99, 0.0f, 0.0f}, // no such parameter
    });
    std::vector<uint8_t> flags(values->m_BoolCount, 0);
    FlagConsumedTriggers(transition->m_ConditionConstantArray.Get(), transition->m_ConditionConstantCount, constant,
                         flags.data(), static_cast<uint32_t>(flags.size()));
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 0}), flags);

    std::vector<uint8_t> untouched(values->m_BoolCount, 0);
    FlagConsumedTriggers(transition->m_ConditionConstantArray.Get(), transition->m_ConditionConstantCount, nullptr,
                         untouched.data(), static_cast<uint32_t>(untouched.size()));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0}), untouched);
}

TEST(StateMachineQueries, StatesAreFoundByFullPathPathOrNameInStateOrder)
{
    CountingBlobAllocator allocator;
    StateDescription first;
    first.m_NameID = 5;
    first.m_PathID = 6;
    first.m_FullPathID = 7;
    StateDescription second;
    second.m_FullPathID = 5; // also 5, but the first state comes first
    second.m_NameID = 8;
    StateConstant* states[] = {NewStateConstant(first, allocator), NewStateConstant(second, allocator)};
    StateMachineConstant* machine = NewStateMachineConstant(states, 2, 0, nullptr, 0, nullptr, 0, 0, allocator);
    ASSERT_NE(nullptr, machine);
    EXPECT_EQ(0, FindStateByID(*machine, 5));
    EXPECT_EQ(0, FindStateByID(*machine, 6));
    EXPECT_EQ(0, FindStateByID(*machine, 7));
    EXPECT_EQ(1, FindStateByID(*machine, 8));
    EXPECT_EQ(-1, FindStateByID(*machine, 9));
    StateMachineConstant* empty = NewStateMachineConstant(nullptr, 0, 0, nullptr, 0, nullptr, 0, 0, allocator);
    EXPECT_EQ(-1, FindStateByID(*empty, 0));
}

TEST(StateMachineQueries, BlendTreeOfAMotionSet)
{
    CountingBlobAllocator allocator;
    auto* tree = static_cast<BlendTreeConstant*>(allocator.Allocate(8, 4));
    BlendTreeConstant* trees[] = {nullptr, tree};
    StateDescription description;
    description.blendTrees = trees;
    description.motionSetCount = 2;
    StateConstant* state = NewStateConstant(description, allocator);
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(nullptr, StateBlendTree(*state, 0));
    EXPECT_EQ(tree, StateBlendTree(*state, 1));
    EXPECT_EQ(nullptr, StateBlendTree(*state, 2));
    state->m_BlendTreeConstantIndexArray[1] = 4; // outside the blend tree array
    EXPECT_EQ(nullptr, StateBlendTree(*state, 1));
}

TEST(StateMachineQueries, CurrentTransitionComesFromTheAnyStateOrTheSourceStateList)
{
    CountingBlobAllocator allocator;
    TransitionConstant* own[] = {NewBlobElements<TransitionConstant>(allocator, 1),
                                 NewBlobElements<TransitionConstant>(allocator, 1)};
    TransitionConstant* any[] = {NewBlobElements<TransitionConstant>(allocator, 1)};
    StateDescription description;
    description.transitions = own;
    description.transitionCount = 2;
    StateConstant* states[] = {NewStateConstant(description, allocator)};
    StateMachineConstant* machine = NewStateMachineConstant(states, 1, 0, any, 1, nullptr, 0, 0, allocator);
    ASSERT_NE(nullptr, machine);

    StateMachineMemory memory;
    EXPECT_EQ(nullptr, CurrentTransition(*machine, memory));
    memory.m_TransitionIndex = 0;
    EXPECT_TRUE(TransitionFromAnyState(memory));
    EXPECT_EQ(any[0], CurrentTransition(*machine, memory));
    memory.m_TransitionSourceStateIndex = 0;
    memory.m_TransitionIndex = 1;
    EXPECT_FALSE(TransitionFromAnyState(memory));
    EXPECT_EQ(own[1], CurrentTransition(*machine, memory));
    // Indices outside the machine answer none.
    memory.m_TransitionIndex = 2;
    EXPECT_EQ(nullptr, CurrentTransition(*machine, memory));
    memory.m_TransitionIndex = 0;
    memory.m_TransitionSourceStateIndex = 1;
    EXPECT_EQ(nullptr, CurrentTransition(*machine, memory));
    memory.m_TransitionSourceStateIndex = -1;
    memory.m_TransitionIndex = 1;
    EXPECT_EQ(nullptr, CurrentTransition(*machine, memory));
}

} // namespace
