#include "Runtime/Animation/Evaluation/Controller/ControllerValidation.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"
#include "Runtime/Animation/Evaluation/Tests/Support/BlendTreeFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ControllerFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"

#include <gtest/gtest.h>

#include <string>

using namespace animation;
using namespace controllerfixtures;

namespace {
constexpr uint32_t kClipCount = 2;
constexpr uint32_t kTriggerID = 13;

// Two layers over two state machines. The first machine has two motion sets and two states: "idle" goes to "walk",
// to the entry selector and nowhere, "walk" plays a 1D tree over both clips in set 0 and the leaf in set 1; any
// state leads to "walk" and the selector to "idle" or nowhere. The second machine has one state playing nothing.
struct ValidController
{
    ValidController()
    {
        parameters = NewParameterLayout({{10, kFloatValue}, {11, kIntValue}, {kTriggerID, kTriggerValue}}, allocator);
        leaf = blendtreefixtures::BuildBlendTree({blendtreefixtures::Leaf(0)}, allocator);
        blend = blendtreefixtures::BuildBlendTree({blendtreefixtures::Node1D(10, {1, 2}, {0.0f, 1.0f}),
                                                   blendtreefixtures::Leaf(0), blendtreefixtures::Leaf(1)},
                                                  allocator);
        const ConditionConstant trigger{1, kTriggerID, 0.0f, 0.0f};
        toWalk = NewTransition(1, {trigger}, allocator);
        toSelector = NewTransition(kSelectorStateBase, {}, allocator);
        toNothing = NewTransition(kNoDestination, {ConditionConstant{3, 10, 0.5f, 0.0f}}, allocator);
        anyState = NewTransition(1, {trigger}, allocator);
        entry = NewSelectorTransition(0, {trigger}, allocator);
        idle = NewState({toWalk, toSelector, toNothing}, {leaf, nullptr}, allocator);
        walk = NewState({}, {blend, leaf}, allocator);
        still = NewState({}, {nullptr}, allocator);
        selector = NewSelectorState({entry, NewSelectorTransition(kNoDestination, {}, allocator)}, true, allocator);
        StateConstant* baseStates[] = {idle, walk};
        SelectorStateConstant* selectors[] = {selector};
        base = NewStateMachineConstant(baseStates, 2, 0, &anyState, 1, selectors, 1, 2, allocator);
        second = NewStateMachineConstant(&still, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
        LayerConstant* layers[] = {CreateLayerConstant(0, 1, allocator), CreateLayerConstant(1, 0, allocator)};
        StateMachineConstant* machines[] = {base, second};
        constant =
            CreateControllerConstant(2, layers, 2, machines, parameters.constant, parameters.defaults, allocator);
    }

    LayerConstant& Layer(uint32_t index) { return *constant->m_LayerArray[index]; }

    CountingBlobAllocator allocator;
    ParameterLayout parameters;
    BlendTreeConstant* leaf = nullptr;
    BlendTreeConstant* blend = nullptr;
    TransitionConstant* toWalk = nullptr;
    TransitionConstant* toSelector = nullptr;
    TransitionConstant* toNothing = nullptr;
    TransitionConstant* anyState = nullptr;
    SelectorTransitionConstant* entry = nullptr;
    StateConstant* idle = nullptr;
    StateConstant* walk = nullptr;
    StateConstant* still = nullptr;
    SelectorStateConstant* selector = nullptr;
    StateMachineConstant* base = nullptr;
    StateMachineConstant* second = nullptr;
    ControllerConstant* constant = nullptr;
};

// The first machine keeps one motion set, its states two blend-tree indices.
void DropSecondMotionSet(ValidController& c)
{
    c.base->m_MotionSetCount = 1;
    c.Layer(0).m_StateMachineMotionSetIndex = 0;
}

struct ControllerCase
{
    const char* name;
    void (*change)(ValidController&);
    const char* refusedField; // null: accepted
};

const ControllerCase kCases[] = {
    {"valid as built", [](ValidController&) {}, nullptr},
    {"no default values", [](ValidController& c) { c.constant->m_DefaultValues.Reset(); }, nullptr},
    {"index arrays longer than the motion sets", [](ValidController& c) { DropSecondMotionSet(c); }, nullptr},
    {"machine without states, any default state",
     [](ValidController& c) {
         c.second->m_StateConstantCount = 0;
         c.second->m_DefaultState = 7;
     },
     nullptr},
    {"layer array missing", [](ValidController& c) { c.constant->m_LayerArray.Reset(); }, "m_LayerArray"},
    {"layer entry missing", [](ValidController& c) { c.constant->m_LayerArray[1].Reset(); }, "m_LayerArray"},
    {"machine array missing", [](ValidController& c) { c.constant->m_StateMachineArray.Reset(); },
     "m_StateMachineArray"},
    {"machine entry missing", [](ValidController& c) { c.constant->m_StateMachineArray[0].Reset(); },
     "m_StateMachineArray"},
    {"layer names no machine", [](ValidController& c) { c.Layer(1).m_StateMachineIndex = 2; }, "m_StateMachineIndex"},
    {"layer names no motion set", [](ValidController& c) { c.Layer(1).m_StateMachineMotionSetIndex = 1; },
     "m_StateMachineMotionSetIndex"},
    {"skeleton mask without elements",
     [](ValidController& c) {
         SkeletonMask* mask = NewBlobElements<SkeletonMask>(c.allocator, 1);
         mask->m_Count = 3;
         c.Layer(0).m_SkeletonMask.Set(mask);
     },
     "m_SkeletonMask"},
    {"more motion sets than layers", [](ValidController& c) { c.second->m_MotionSetCount = 3; }, "m_MotionSetCount"},
    {"default state past the states", [](ValidController& c) { c.base->m_DefaultState = 2; }, "m_DefaultState"},
    {"state array missing", [](ValidController& c) { c.base->m_StateConstantArray.Reset(); }, "m_StateConstantArray"},
    {"state entry missing", [](ValidController& c) { c.base->m_StateConstantArray[1].Reset(); },
     "m_StateConstantArray"},
    {"transition array missing", [](ValidController& c) { c.idle->m_TransitionConstantArray.Reset(); },
     "m_TransitionConstantArray"},
    {"transition entry missing", [](ValidController& c) { c.idle->m_TransitionConstantArray[2].Reset(); },
     "m_TransitionConstantArray"},
    {"condition entry missing", [](ValidController& c) { c.toWalk->m_ConditionConstantArray[0].Reset(); },
     "m_ConditionConstantArray"},
    {"any-state entry missing", [](ValidController& c) { c.base->m_AnyStateTransitionConstantArray[0].Reset(); },
     "m_AnyStateTransitionConstantArray"},
    {"selector entry missing", [](ValidController& c) { c.base->m_SelectorStateConstantArray[0].Reset(); },
     "m_SelectorStateConstantArray"},
    {"selector transition array missing", [](ValidController& c) { c.selector->m_TransitionConstantArray.Reset(); },
     "m_TransitionConstantArray"},
    {"selector condition array missing", [](ValidController& c) { c.entry->m_ConditionConstantArray.Reset(); },
     "m_ConditionConstantArray"},
    {"destination past the states", [](ValidController& c) { c.toWalk->m_DestinationState = 2; }, "m_DestinationState"},
    {"destination below the selector base", [](ValidController& c) { c.toWalk->m_DestinationState = 29999; },
     "m_DestinationState"},
    {"destination past the selectors",
     [](ValidController& c) { c.toSelector->m_DestinationState = kSelectorStateBase + 1; }, "m_DestinationState"},
    {"any-state destination just below none",
     [](ValidController& c) { c.anyState->m_DestinationState = kNoDestination - 1; }, "m_DestinationState"},
    {"selector destination past the selectors",
     [](ValidController& c) { c.entry->m_Destination = kSelectorStateBase + 1; }, "m_Destination"},
    {"selector destination past the states", [](ValidController& c) { c.entry->m_Destination = 2; }, "m_Destination"},
    {"index array shorter than the motion sets", [](ValidController& c) { c.walk->m_BlendTreeConstantIndexCount = 1; },
     "m_BlendTreeConstantIndexArray"},
    {"index array missing", [](ValidController& c) { c.walk->m_BlendTreeConstantIndexArray.Reset(); },
     "m_BlendTreeConstantIndexArray"},
    {"index past the blend trees", [](ValidController& c) { c.walk->m_BlendTreeConstantIndexArray[1] = 2; },
     "m_BlendTreeConstantIndexArray"},
    {"negative index other than -1", [](ValidController& c) { c.idle->m_BlendTreeConstantIndexArray[1] = -2; },
     "m_BlendTreeConstantIndexArray"},
    {"unread index past the blend trees",
     [](ValidController& c) {
         DropSecondMotionSet(c);
         c.walk->m_BlendTreeConstantIndexArray[1] = 2;
     },
     "m_BlendTreeConstantIndexArray"},
    {"blend tree entry missing", [](ValidController& c) { c.walk->m_BlendTreeConstantArray[0].Reset(); },
     "m_BlendTreeConstantArray"},
    {"blend tree clip past the clip list", [](ValidController& c) { c.blend->m_NodeArray[2]->m_ClipID = kClipCount; },
     "m_ClipID"},
    {"blend tree child before its parent", [](ValidController& c) { c.blend->m_NodeArray[0]->m_ChildIndices[1] = 0; },
     "m_ChildIndices"},
    {"parameter layout missing", [](ValidController& c) { c.constant->m_Values.Reset(); }, "m_Values"},
    {"parameter index past its part", [](ValidController& c) { c.parameters.constant->m_ValueArray[1].m_Index = 1; },
     "m_Index"},
    {"defaults with fewer floats", [](ValidController& c) { c.parameters.defaults->m_FloatCount = 0; },
     "m_DefaultValues"},
    {"defaults with bools missing", [](ValidController& c) { c.parameters.defaults->m_BoolValues.Reset(); },
     "m_DefaultValues"},
};

TEST(ControllerValidation, RefusesEachBrokenFieldAndNamesIt)
{
    for (const ControllerCase& c : kCases) {
        ValidController controller;
        ASSERT_NE(nullptr, controller.constant);
        c.change(controller);
        const char* field = "untouched";
        const bool accepted = ValidateControllerConstant(*controller.constant, kClipCount, &field);
        if (!c.refusedField) {
            EXPECT_TRUE(accepted) << c.name << ": refused " << field;
            EXPECT_STREQ("untouched", field) << c.name;
            continue;
        }
        EXPECT_FALSE(accepted) << c.name;
        EXPECT_STREQ(c.refusedField, field) << c.name;
        EXPECT_FALSE(ValidateControllerConstant(*controller.constant, kClipCount)) << c.name;
    }
}

TEST(ControllerValidation, ClipListMustHoldEveryLeafClip)
{
    ValidController controller;
    const char* field = nullptr;
    EXPECT_FALSE(ValidateControllerConstant(*controller.constant, kClipCount - 1, &field));
    EXPECT_STREQ("m_ClipID", field);
}

TEST(ControllerValidation, ControllerWithoutLayersNeedsNoParameterLayout)
{
    CountingBlobAllocator allocator;
    StateMachineConstant* empty = NewStateMachineConstant(nullptr, 0, 0, nullptr, 0, nullptr, 0, 0, allocator);
    ControllerConstant* constant = CreateControllerConstant(0, nullptr, 1, &empty, nullptr, nullptr, allocator);
    ASSERT_NE(nullptr, constant);
    EXPECT_TRUE(ValidateControllerConstant(*constant, 0));
}
} // namespace
