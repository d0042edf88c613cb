#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/StateMachineBehaviours.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/CloneObject.h"

#include <string>
#include <vector>

namespace {
// The controller playable's side: its instances of a controller's behaviours and the controller's description.
class TestBehaviourOwner : public StateMachineBehaviourOwner
{
public:
    bool IsValid() const override { return valid; }
    bool HasStateMachineBehaviours() const override { return !instances.IsEmpty(); }
    const StateMachineBehaviourList& GetStateMachineBehaviours() const override { return instances.Get(); }
    const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const override
    {
        return &description;
    }

    // The key's behaviours are the given positions of the controller's list.
    void Attach(uint32_t stateID, int32_t layer, const std::vector<uint32_t>& behaviourIndices)
    {
        auto& indices = description.m_StateMachineBehaviourIndices;
        const uint32_t start = static_cast<uint32_t>(indices.size());
        for (uint32_t index : behaviourIndices)
            indices.push_back(index);
        description.m_StateMachineBehaviourRanges.entries.push_back(StateBehaviourRangeEntry{
            StateKey{stateID, layer}, StateRange{start, static_cast<uint32_t>(behaviourIndices.size())}});
    }

    bool valid = true;
    StateMachineBehaviourInstances instances;
    StateMachineBehaviourVectorDescription description;
};

TestBehaviourOwner* g_CalledOwner = nullptr;

void SetBehaviourEnabledBinding(MonoObject* behaviour, bool enabled)
{
    if (auto* native = static_cast<MonoBehaviour*>(ScriptingObjectGetCachedPtr(behaviour)))
        native->SetEnabled(enabled);
}

void InvalidateOwnerBinding()
{
    if (g_CalledOwner)
        g_CalledOwner->valid = false;
}

constexpr uint32_t kGateState = 0x9A7E0001u;

AnimatorStateInfo GateStateInfo()
{
    AnimatorStateInfo info;
    info.fullPathHash = static_cast<int32_t>(kGateState);
    info.normalizedTime = 0.25f;
    info.loop = 1;
    return info;
}

class StateMachineBehaviourTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override
    {
        // Scripts see it through the managed Animator class, which the registry maps by name.
        RegisterClassCallbacks(Animator::kClassID, &Animator::RegisterClass, nullptr, nullptr, nullptr);
    }

    void TearDown() override
    {
        g_CalledOwner = nullptr;
        if (m_PlayableHandle)
            Mono().mono_gchandle_free(m_PlayableHandle);
        ScriptBehaviourTest::TearDown();
    }

    // The Animator's class initialisation registers the slots before any behaviour class is looked at.
    void StartBehaviours()
    {
        RegisterStateMachineBehaviourMethodSlots();
        Start(ORBEL_BEHAVIOUR_SCRIPTS, "BehaviourScripts.dll");
        Mono().mono_add_internal_call("BehaviourTests.Hooks::SetEnabled",
                                      reinterpret_cast<const void*>(&SetBehaviourEnabledBinding));
        Mono().mono_add_internal_call("BehaviourTests.Hooks::InvalidateOwner",
                                      reinterpret_cast<const void*>(&InvalidateOwnerBinding));
        m_Animator = Produce<Animator>();
        MonoClass* playableClass =
            GetScriptingClass("OrbelEngine.dll", "OrbelEngine.Experimental.Director", "AnimatorControllerPlayable");
        ASSERT_NE(playableClass, nullptr);
        m_Playable = Mono().mono_object_new(Mono().mono_domain_get(), playableClass);
        m_PlayableHandle = Mono().mono_gchandle_new(m_Playable, 1);
    }

    // A behaviour asset of a controller, as a load makes it.
    MonoBehaviour* MakeBehaviour(const char* className, const char* name)
    {
        return MakeDetachedBehaviour("BehaviourTests", className, name);
    }

    // An owner whose instances of the behaviours all belong to the gate state on layer 0.
    void Fill(TestBehaviourOwner& owner, const std::vector<const char*>& classNames)
    {
        StateMachineBehaviourList controller(kMemDynamicArray);
        std::vector<uint32_t> indices;
        for (const char* className : classNames) {
            indices.push_back(static_cast<uint32_t>(controller.size()));
            controller.push_back(PPtr<MonoBehaviour>(MakeBehaviour(className, className)));
        }
        owner.instances.Build(controller);
        owner.Attach(kGateState, 0, indices);
    }

    bool SendGate(AnimatorBehaviourDispatcher& dispatcher, uint32_t messageID)
    {
        return dispatcher.SendStateMessage(GateStateInfo(), 0, messageID);
    }

    std::string Calls() { return CallStaticString("ScriptTests", "Record", "Take"); }

    Animator* m_Animator = nullptr;
    MonoObject* m_Playable = nullptr;
    uint32_t m_PlayableHandle = 0;
};

#define START_BEHAVIOURS()                                                                                             \
    REQUIRE_FRESH_RUNTIME();                                                                                           \
    StartBehaviours();                                                                                                 \
    if (HasFatalFailure())                                                                                             \
    return
} // namespace

TEST_F(StateMachineBehaviourTest, OnlyAFourParameterMethodReceivesTheControllerPlayable)
{
    START_BEHAVIOURS();
    TestBehaviourOwner owner;
    Fill(owner, {"ThreeParameters", "FourParameters"});
    AnimatorBehaviourDispatcher dispatcher(m_Animator, m_Playable, owner);
    EXPECT_TRUE(SendGate(dispatcher, kOnStateEnterMessage));
    const std::string expected = "animator " + std::to_string(static_cast<int32_t>(kGateState)) + "/0 t=250 loop=1";
    EXPECT_EQ(Calls(), "three enter " + expected + ";four enter " + expected + " AnimatorControllerPlayable;");

    // Without a playable object the fourth argument is null.
    AnimatorBehaviourDispatcher bare(m_Animator, nullptr, owner);
    EXPECT_TRUE(SendGate(bare, kOnStateEnterMessage));
    EXPECT_EQ(Calls(), "three enter " + expected + ";four enter " + expected + " no playable;");
}

TEST_F(StateMachineBehaviourTest, KeysWithoutBehavioursAndStoredIndicesOutsideTheListsCallNothing)
{
    START_BEHAVIOURS();
    TestBehaviourOwner owner;
    Fill(owner, {"Counting"});
    owner.Attach(kGateState + 1, 0, {});  // present, count 0
    owner.Attach(kGateState + 2, 0, {7}); // an index past the instances
    // A stored range that runs past the index list.
    owner.description.m_StateMachineBehaviourRanges.entries.push_back(
        StateBehaviourRangeEntry{StateKey{kGateState + 3, 0}, StateRange{2, 40}});
    AnimatorBehaviourDispatcher dispatcher(m_Animator, m_Playable, owner);
    struct Case
    {
        uint32_t stateID;
        int32_t layer;
    };
    const Case cases[] = {
        {kGateState + 1, 0}, {kGateState + 2, 0}, {kGateState + 3, 0}, {kGateState, 1}, {kGateState + 4, 0}};
    for (const Case& c : cases) {
        AnimatorStateInfo info;
        info.fullPathHash = static_cast<int32_t>(c.stateID);
        EXPECT_FALSE(dispatcher.SendStateMessage(info, c.layer, kOnStateEnterMessage)) << c.stateID;
    }
    EXPECT_EQ(Calls(), "");
    // The one key that has the behaviour reaches it.
    EXPECT_TRUE(SendGate(dispatcher, kOnStateEnterMessage));
    EXPECT_EQ(Calls(), "counting enter 1;");
}

TEST_F(StateMachineBehaviourTest, UnknownMessageIDsWarnInHexadecimalAndCallNothing)
{
    START_BEHAVIOURS();
    TestBehaviourOwner owner;
    Fill(owner, {"ThreeParameters", "StateMachineListener"});
    AnimatorBehaviourDispatcher dispatcher(m_Animator, m_Playable, owner);
    struct Case
    {
        uint32_t messageID;
        bool stateMessage;
        const char* warning;
    };
    const Case cases[] = {
        {128, true, "Unknow Message ID: 80"},
        {3, true, "Unknow Message ID: 3"},
        {0xABCDEF00u, true, "Unknow Message ID: abcdef00"},
        {0, false, "Unknow Message ID: 0"},
        // A message of the other kind: its method would read the arguments as something else.
        {kOnStateMachineEnterMessage, true, "Unknow Message ID: 20"},
        {kOnStateEnterMessage, false, "Unknow Message ID: 1"},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        const bool called = c.stateMessage ? SendGate(dispatcher, c.messageID)
                                           : dispatcher.SendStateMachineMessage(kGateState, 0, c.messageID);
        EXPECT_FALSE(called) << c.warning;
        EXPECT_TRUE(capture.Contains(c.warning)) << capture.Finish();
    }
    EXPECT_EQ(Calls(), "");
}

TEST_F(StateMachineBehaviourTest, StateMachineMessagesComeThroughTheEvaluationsInterface)
{
    START_BEHAVIOURS();
    TestBehaviourOwner owner;
    Fill(owner, {"StateMachineListener"});
    AnimatorBehaviourDispatcher dispatcher(m_Animator, m_Playable, owner);
    animation::StateMachineBehaviourDispatcher& evaluation = dispatcher;
    EXPECT_TRUE(evaluation.IsValid());
    EXPECT_TRUE(evaluation.HasBehaviours(0));
    evaluation.Send(kGateState, 0, animation::kOnStateMachineEnter);
    evaluation.Send(kGateState, 0, animation::kOnStateMachineExit);
    const std::string hash = std::to_string(kGateState);
    EXPECT_EQ(Calls(), "machine enter " + hash + ";machine exit " + hash + " playable;");

    TestBehaviourOwner empty;
    AnimatorBehaviourDispatcher none(m_Animator, m_Playable, empty);
    EXPECT_FALSE(static_cast<animation::StateMachineBehaviourDispatcher&>(none).HasBehaviours(0));
    owner.valid = false;
    EXPECT_FALSE(evaluation.IsValid());
}

TEST_F(StateMachineBehaviourTest, ABehaviourThatDisablesItselfHearsNothingUntilEnabledAgain)
{
    START_BEHAVIOURS();
    TestBehaviourOwner owner;
    Fill(owner, {"SelfDisabling"});
    AnimatorBehaviourDispatcher dispatcher(m_Animator, m_Playable, owner);
    EXPECT_TRUE(SendGate(dispatcher, kOnStateEnterMessage));
    EXPECT_FALSE(SendGate(dispatcher, kOnStateUpdateMessage));
    EXPECT_EQ(Calls(), "disabling enter;");
    owner.instances.Get()[0].Resolve()->SetEnabled(true);
    EXPECT_TRUE(SendGate(dispatcher, kOnStateUpdateMessage));
    EXPECT_EQ(Calls(), "disabling update;");
}

TEST_F(StateMachineBehaviourTest, AThrowingBehaviourIsLoggedAndTheOthersStillRun)
{
    START_BEHAVIOURS();
    TestBehaviourOwner owner;
    Fill(owner, {"Throwing", "Counting"});
    AnimatorBehaviourDispatcher dispatcher(m_Animator, m_Playable, owner);
    ReportCapture capture;
    EXPECT_TRUE(SendGate(dispatcher, kOnStateEnterMessage));
    EXPECT_TRUE(capture.Contains("InvalidOperationException: gate jammed")) << capture.Finish();
    EXPECT_EQ(Calls(), "throwing enter;counting enter 1;");

    // Only a call that returns counts as delivered.
    TestBehaviourOwner alone;
    Fill(alone, {"Throwing"});
    AnimatorBehaviourDispatcher lone(m_Animator, m_Playable, alone);
    ReportCapture second;
    EXPECT_FALSE(SendGate(lone, kOnStateEnterMessage));
    EXPECT_EQ(Calls(), "throwing enter;");
}

TEST_F(StateMachineBehaviourTest, AnOwnerThatTurnsInvalidInACallbackEndsTheLoop)
{
    START_BEHAVIOURS();
    TestBehaviourOwner owner;
    Fill(owner, {"Invalidating", "Counting"});
    g_CalledOwner = &owner;
    AnimatorBehaviourDispatcher dispatcher(m_Animator, m_Playable, owner);
    EXPECT_TRUE(SendGate(dispatcher, kOnStateEnterMessage));
    EXPECT_EQ(Calls(), "invalidating enter;");
    EXPECT_FALSE(SendGate(dispatcher, kOnStateEnterMessage));
    EXPECT_EQ(Calls(), "");
}

TEST_F(StateMachineBehaviourTest, MethodsWithOtherParametersAreNotUsedAndBaseMethodsDoNotCount)
{
    START_BEHAVIOURS();
    TestBehaviourOwner owner;
    Fill(owner, {"WrongSignatures", "Parameterless", "Counting"});
    const MonoBehaviour& wrong = *owner.instances.Get()[0].Resolve();
    const MonoBehaviour& counting = *owner.instances.Get()[2].Resolve();
    for (uint32_t messageID = 1; messageID <= kOnStateMachineExitMessage; messageID <<= 1) {
        const int slot = FindStateMachineBehaviourMessage(messageID)->slot;
        EXPECT_FALSE(wrong.HasMethod(slot)) << messageID;
        // Counting declares only OnStateEnter; the base class's empty methods are not its own.
        EXPECT_EQ(counting.HasMethod(slot), messageID == kOnStateEnterMessage) << messageID;
    }
    AnimatorBehaviourDispatcher dispatcher(m_Animator, m_Playable, owner);
    EXPECT_FALSE(SendGate(dispatcher, kOnStateUpdateMessage));
    EXPECT_TRUE(SendGate(dispatcher, kOnStateExitMessage));
    EXPECT_EQ(Calls(), "bare exit;");
}

TEST_F(StateMachineBehaviourTest, EachOwnerPlaysItsOwnClonesWhileSharedClassesAreOneObject)
{
    START_BEHAVIOURS();
    StateMachineBehaviourList controller(kMemDynamicArray);
    MonoBehaviour* counting = MakeBehaviour("Counting", "Gate");
    MonoBehaviour* shared = MakeBehaviour("Shared", "Bell");
    MonoBehaviour* missing = MakeBehaviour(nullptr, "Lost");
    for (MonoBehaviour* behaviour : {counting, shared, static_cast<MonoBehaviour*>(nullptr), missing})
        controller.push_back(PPtr<MonoBehaviour>(behaviour));

    TestBehaviourOwner first, second;
    for (TestBehaviourOwner* owner : {&first, &second}) {
        owner->instances.Build(controller);
        owner->Attach(kGateState, 0, {0, 1, 2, 3});
        ASSERT_EQ(owner->instances.Get().size(), controller.size());
        MonoBehaviour* clone = owner->instances.Get()[0].Resolve();
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone, counting);
        EXPECT_STREQ(clone->GetName(), "Gate(Clone)");
        EXPECT_EQ(clone->GetHideFlags(), StateMachineBehaviourInstances::kCloneHideFlags);
        EXPECT_TRUE(owner->instances.IsClone(0));
        for (size_t i = 1; i < controller.size(); ++i) {
            EXPECT_EQ(owner->instances.Get()[i].GetInstanceID(), controller[i].GetInstanceID()) << i;
            EXPECT_FALSE(owner->instances.IsClone(i)) << i;
        }
    }
    EXPECT_NE(first.instances.Get()[0].GetInstanceID(), second.instances.Get()[0].GetInstanceID());
    // Building again keeps what is there.
    const int firstClone = first.instances.Get()[0].GetInstanceID();
    first.instances.Build(controller);
    EXPECT_EQ(first.instances.Get()[0].GetInstanceID(), firstClone);

    AnimatorBehaviourDispatcher firstDispatcher(m_Animator, m_Playable, first);
    AnimatorBehaviourDispatcher secondDispatcher(m_Animator, m_Playable, second);
    EXPECT_TRUE(SendGate(firstDispatcher, kOnStateEnterMessage));
    EXPECT_TRUE(SendGate(firstDispatcher, kOnStateEnterMessage));
    EXPECT_TRUE(SendGate(secondDispatcher, kOnStateEnterMessage));
    EXPECT_EQ(Calls(),
              "counting enter 1;shared enter 1;counting enter 2;shared enter 2;counting enter 1;shared enter 3;");

    first.instances.DestroyClones();
    EXPECT_TRUE(first.instances.IsEmpty());
    EXPECT_EQ(ResolveNullable(firstClone), nullptr);
    EXPECT_NE(ResolveNullable(second.instances.Get()[0].GetInstanceID()), nullptr);
    EXPECT_EQ(PPtr<MonoBehaviour>(shared).Resolve(), shared);
    EXPECT_EQ(PPtr<MonoBehaviour>(counting).Resolve(), counting);
}

TEST_F(StateMachineBehaviourTest, AFailedCloneLeavesANullInstanceAndAReport)
{
    START_BEHAVIOURS();
    StateMachineBehaviourList controller(kMemDynamicArray);
    controller.push_back(PPtr<MonoBehaviour>(MakeBehaviour("Counting", "Gate")));
    controller.push_back(PPtr<MonoBehaviour>(MakeBehaviour("Shared", "Bell")));
    TestBehaviourOwner owner;
    ReportCapture capture;
    SetCloneAllocationFailsForTests(true);
    owner.instances.Build(controller);
    SetCloneAllocationFailsForTests(false);
    EXPECT_TRUE(capture.Contains("Out of memory while cloning the state machine behaviour 'Gate'")) << capture.Finish();
    ASSERT_EQ(owner.instances.Get().size(), 2u);
    EXPECT_EQ(owner.instances.Get()[0].GetInstanceID(), 0);
    EXPECT_EQ(owner.instances.Get()[1].GetInstanceID(), controller[1].GetInstanceID());
    owner.Attach(kGateState, 0, {0, 1});
    AnimatorBehaviourDispatcher dispatcher(m_Animator, m_Playable, owner);
    EXPECT_TRUE(SendGate(dispatcher, kOnStateEnterMessage));
    EXPECT_EQ(Calls(), "shared enter 1;");
}
