#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Evaluation/Controller/StateMachineMemory.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ControllerFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"

#include <string>
#include <vector>

namespace {
AnimatorControllerPlayable* g_HookedPlayable = nullptr;

void ClearControllerBinding()
{
    if (g_HookedPlayable)
        g_HookedPlayable->SetController(nullptr);
}

uint32_t HallHash(const char* text)
{
    return ComputeStringCRC32(text);
}

// Two layers, each on its own machine: "Idle" goes through the machine's entry node (full path "Hall.Wing" on
// machine 0, "Hall.Tower" on machine 1) to state 1 when "Open" is set.
animation::ControllerConstant* BuildHallController(BlobAllocator& allocator, void*)
{
    using namespace controllerfixtures;
    const ParameterLayout parameters = NewParameterLayout({{HallHash("Open"), kBoolValue}}, allocator);
    ConditionConstant open;
    open.m_ConditionMode = 1;
    open.m_EventID = HallHash("Open");
    StateMachineConstant* machines[2] = {};
    const char* entries[2] = {"Hall.Wing", "Hall.Tower"};
    for (int index = 0; index < 2; ++index) {
        StateConstant* states[] = {
            NewState({NewTransition(kSelectorStateBase, {open}, allocator)}, {nullptr}, allocator),
            NewState({}, {nullptr}, allocator)};
        SelectorStateConstant* entry = NewSelectorState({NewSelectorTransition(1, {}, allocator)}, true, allocator);
        entry->m_FullPathID = HallHash(entries[index]);
        machines[index] = NewStateMachineConstant(states, 2, 0, nullptr, 0, &entry, 1, 1, allocator);
    }
    LayerConstant* layers[] = {CreateLayerConstant(0, 0, allocator), CreateLayerConstant(1, 0, allocator)};
    return CreateControllerConstant(2, layers, 2, machines, parameters.constant, parameters.defaults, allocator);
}

class ControllerPlayableBehaviourTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override { RegisterAnimationClasses(); }

    void TearDown() override
    {
        g_HookedPlayable = nullptr;
        ScriptBehaviourTest::TearDown();
    }

    MonoBehaviour* MakeBehaviour(const char* className)
    {
        return MakeDetachedBehaviour("BehaviourTests", className, className);
    }

    // Behaviour 0 sits on machine 0's entry node on layer 0, behaviour 1 on machine 1's on layer 1.
    AnimatorController* NewHall(const char* wingClass, const char* towerClass)
    {
        AnimatorController* controller = Produce<AnimatorController>();
        EXPECT_TRUE(controller->BuildController(&BuildHallController, nullptr));
        controller->AwakeAfterLoad(0);
        StateMachineBehaviourVectorDescription description;
        StateKey keys[] = {StateKey{HallHash("Hall.Wing"), 0}, StateKey{HallHash("Hall.Tower"), 1}};
        if (keys[1].m_StateID < keys[0].m_StateID)
            std::swap(keys[0], keys[1]);
        for (const StateKey& key : keys) {
            const uint32_t behaviour = key.m_LayerIndex == 0 ? 0 : 1;
            description.m_StateMachineBehaviourRanges.entries.push_back(StateBehaviourRangeEntry{
                key, StateRange{uint32_t(description.m_StateMachineBehaviourIndices.size()), 1}});
            description.m_StateMachineBehaviourIndices.push_back(behaviour);
        }
        StateMachineBehaviourReferences behaviours(kMemDynamicArray);
        behaviours.push_back(PPtr<MonoBehaviour>(MakeBehaviour(wingClass)));
        behaviours.push_back(PPtr<MonoBehaviour>(MakeBehaviour(towerClass)));
        controller->SetStateMachineBehaviours(description, behaviours);
        return controller;
    }

    std::string Calls() { return CallStaticString("ScriptTests", "Record", "Take"); }
};
} // namespace

TEST_F(ControllerPlayableBehaviourTest, BehaviourThatClearsTheControllerEndsTheUpdateAfterItsMachine)
{
    REQUIRE_FRESH_RUNTIME();
    RegisterStateMachineBehaviourMethodSlots();
    Start(ORBEL_BEHAVIOUR_SCRIPTS, "BehaviourScripts.dll");
    Mono().mono_add_internal_call("BehaviourTests.Hooks::ClearController",
                                  reinterpret_cast<const void*>(&ClearControllerBinding));
    const std::string wing = std::to_string(HallHash("Hall.Wing"));
    const std::string tower = std::to_string(HallHash("Hall.Tower"));
    MonoClass* listener = GetScriptingClass("BehaviourScripts.dll", "BehaviourTests", "StateMachineListener");
    ASSERT_NE(nullptr, listener);
    struct Case
    {
        const char* wingClass;
        const char* towerClass;
        std::string calls;
        bool keepsController;
        size_t listeners;
    };
    const Case cases[] = {
        {"StateMachineListener", "StateMachineListener", "machine enter " + wing + ";machine enter " + tower + ";",
         true, 2},
        {"ControllerClearing", "StateMachineListener", "clearing enter " + wing + ";", false, 1},
        {"StateMachineListener", "Shared", "machine enter " + wing + ";", true, 1},
    };
    for (const Case& c : cases) {
        CountingBlobAllocator nodes;
        AnimatorControllerPlayable* playable = NewAnimationPlayable<AnimatorControllerPlayable>(nodes);
        g_HookedPlayable = playable;
        AnimatorController* controller = NewHall(c.wingClass, c.towerClass);
        playable->SetController(controller);
        ASSERT_TRUE(playable->BindBehaviours(nullptr));
        EXPECT_FALSE(playable->BindBehaviours(nullptr)) << "built once";
        // Instances are clones of the controller's behaviours, except for a class shared between Animators.
        const StateMachineBehaviourList& instances = playable->GetStateMachineBehaviours();
        ASSERT_EQ(2u, instances.size());
        const auto& originals = controller->GetStateMachineBehaviours();
        EXPECT_NE(originals[0].GetInstanceID(), instances[0].GetInstanceID());
        EXPECT_EQ(std::string(c.towerClass) == "Shared", originals[1].GetInstanceID() == instances[1].GetInstanceID());
        const dynamic_array<int32_t> found = playable->GetBehaviours(listener);
        EXPECT_EQ(c.listeners, found.size()) << c.wingClass;
        EXPECT_EQ(found.empty() ? nullptr : PPtr<MonoBehaviour>(found[0]).Resolve(), playable->GetBehaviour(listener));
        const StateMachineBehaviourList kept = instances;
        ASSERT_EQ(kParameterDone, playable->SetBool(HallHash("Open"), true));
        playable->UpdateController(0.1f);
        EXPECT_EQ(c.calls, Calls()) << c.wingClass;
        EXPECT_EQ(c.keepsController, playable->IsInitialized()) << c.wingClass;
        EXPECT_EQ(c.keepsController, playable->GetController() != nullptr) << c.wingClass;
        if (c.keepsController) {
            // Both machines went through their entry nodes to state 1.
            EXPECT_EQ(1, playable->LayerStateMachineMemory(0)->m_CurrentStateIndex);
            EXPECT_EQ(1, playable->LayerStateMachineMemory(1)->m_CurrentStateIndex);
        }
        g_HookedPlayable = nullptr;
        playable->UnbindAnimator();
        // The clones are gone; the controller's own behaviours, shared ones included, stay.
        EXPECT_EQ(nullptr, kept[0].Resolve());
        EXPECT_EQ(std::string(c.towerClass) == "Shared", kept[1].Resolve() != nullptr);
        EXPECT_NE(nullptr, originals[0].Resolve());
        EXPECT_NE(nullptr, originals[1].Resolve());
        EXPECT_TRUE(playable->GetStateMachineBehaviours().empty());
        ReleaseResourcesOnTree(playable);
        playable->DestroyWithAllocator(nodes);
        EXPECT_EQ(0u, nodes.LiveBlocks()) << c.wingClass;
    }
}
