// The override controller of the built sample: the gate's Animator plays "GateOverride", the gate controller with
// its raising clip replaced by "GateLift". Its table edits, its chains and what its users hear.
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/AnimatorOverrideController.h"
#include "Runtime/Animation/Tests/Support/GateAnimatorFixture.h"
#include "Runtime/Animation/Tests/Support/StoredLayouts.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/ComponentMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr double kGateFrame = 1.0 / 30.0;

std::vector<std::string> Names(const AnimationClipReferences& clips)
{
    std::vector<std::string> names;
    for (const PPtr<AnimationClip>& clip : clips) {
        const AnimationClip* resolved = clip.Resolve();
        names.push_back(resolved ? resolved->GetName() : "null");
    }
    return names;
}

class AnimatorOverrideControllerTest : public GateAnimatorTest
{
protected:
    // The gate's Animator and the controllers and clips it plays; false when the sample lacks one.
    bool LoadGate()
    {
        m_Animator = LoadGateAnimator();
        if (!m_Animator)
            return false;
        RuntimeAnimatorController* played = m_Animator->GetRuntimeAnimatorController();
        m_Override = played && played->GetClassID() == AnimatorOverrideController::kClassID
                         ? static_cast<AnimatorOverrideController*>(played)
                         : nullptr;
        m_Base = m_Override ? m_Override->GetController() : nullptr;
        if (!m_Base || m_Base->GetAnimationClips().size() != 2)
            return false;
        m_Down = m_Base->GetAnimationClips()[0].Resolve();
        m_Raise = m_Base->GetAnimationClips()[1].Resolve();
        m_Lift = m_Override->GetClipByName("GateRaise", true);
        return m_Down && m_Raise && m_Lift && m_Animator->EnsureInitialized();
    }

    AnimatorOverrideController* NewOverride(RuntimeAnimatorController* base)
    {
        auto* controller = Make<AnimatorOverrideController>();
        controller->SetController(base);
        return controller;
    }

    AnimationClip* PlayingClip()
    {
        AnimatorClipInfoList clips(kMemTempAlloc);
        if (!m_Animator->GetAnimatorClipInfo(0, true, clips) || clips.empty())
            return nullptr;
        return PPtr<AnimationClip>(clips[0].clipInstanceID).Resolve();
    }

    Animator* m_Animator = nullptr;
    AnimatorOverrideController* m_Override = nullptr;
    RuntimeAnimatorController* m_Base = nullptr;
    AnimationClip* m_Down = nullptr;
    AnimationClip* m_Raise = nullptr;
    AnimationClip* m_Lift = nullptr;
};

TEST_F(AnimatorOverrideControllerTest, TheGateRisesThroughTheOverridingClip)
{
    ASSERT_TRUE(LoadGate());
    EXPECT_EQ(m_Lift->GetName(), std::string("GateLift"));
    EXPECT_EQ(m_Override->GetAsset(), m_Base->GetAsset());
    EXPECT_EQ(ResolveBaseController(m_Override), m_Base);
    EXPECT_EQ(ResolveBaseController(m_Base), m_Base);
    EXPECT_EQ(ResolveBaseController(nullptr), nullptr);
    EXPECT_EQ(Names(m_Override->GetAnimationClips()), (std::vector<std::string>{"GateDown", "GateLift"}));
    AnimationClipReferences clips(kMemDynamicArray);
    m_Override->GetOriginalClips(clips);
    EXPECT_EQ(Names(clips), (std::vector<std::string>{"GateDown", "GateRaise"}));
    EXPECT_EQ(m_Override->GetClipOverrides().size(), 1u);
    EXPECT_EQ(m_Override->StringFromID(static_cast<uint32_t>(Animator::StringToHash("Raise"))),
              m_Base->StringFromID(static_cast<uint32_t>(Animator::StringToHash("Raise"))));

    Frame(kGateFrame);
    ASSERT_EQ(m_Animator->SetBool(static_cast<uint32_t>(Animator::StringToHash("Raise")), true), kParameterDone);
    for (int frame = 0; frame < 40; ++frame)
        Frame(kGateFrame);
    EXPECT_EQ(PlayingClip(), m_Lift);
    EXPECT_NEAR(BarHeight(*m_Animator), 2.0f, 1e-4f);
}

// Table edits tell the users, which bind anew; one that finds no base clip of the name changes nothing and tells
// nobody, and so does setting the base it has.
TEST_F(AnimatorOverrideControllerTest, TableEditsReachTheUsersAndANameNoBaseClipHasChangesNothing)
{
    ASSERT_TRUE(LoadGate());
    const animation::AnimationSetBindings* set = m_Override->GetAnimationSetBindings();
    ASSERT_NE(set, nullptr);
    m_Override->SetClipByName("GateFly", m_Down, true);
    m_Override->SetController(m_Base);
    EXPECT_TRUE(m_Animator->IsInitialized());
    EXPECT_EQ(m_Override->GetAnimationSetBindings(), set);
    ASSERT_EQ(m_Override->GetClipTable().size(), 1u);

    // A null override stores null: the base clip plays, the stored overrides say null.
    m_Override->SetClip(m_Raise, nullptr, true);
    EXPECT_FALSE(m_Animator->IsInitialized());
    ASSERT_EQ(m_Override->GetClipTable().size(), 1u);
    EXPECT_EQ(Names(m_Override->GetAnimationClips()), (std::vector<std::string>{"GateDown", "GateRaise"}));
    AnimationClipReferences stored(kMemDynamicArray);
    m_Override->GetOverrideClips(stored);
    EXPECT_EQ(Names(stored), (std::vector<std::string>{"GateDown", "null"}));
    EXPECT_EQ(m_Override->GetClipByName("GateRaise", true), m_Raise);
    EXPECT_EQ(m_Override->GetClipByName("GateRaise", false), nullptr);
    EXPECT_EQ(m_Override->GetClip(m_Down, false), m_Down);
    EXPECT_EQ(m_Override->GetClip(nullptr, true), nullptr);
    EXPECT_TRUE(m_Animator->EnsureInitialized());

    // Two base clips of one name: the first answers for both.
    m_Down->SetName("GateRaise");
    m_Override->SetClip(m_Raise, m_Lift, true);
    EXPECT_EQ(m_Override->GetClip(m_Raise, true), m_Lift);
    EXPECT_EQ(m_Override->GetAnimationClips()[0].Resolve(), m_Lift);
    EXPECT_EQ(m_Override->GetAnimationClips()[1].Resolve(), m_Raise);
}

// A chain answers with the constant of its first controller that is not an override; one that comes back to a
// controller or runs longer than the limit answers as one without base, and never recurses without end.
TEST_F(AnimatorOverrideControllerTest, ChainsEndAtTheirFirstPlainControllerAndLoopsAnswerAsNoBase)
{
    ASSERT_TRUE(LoadGate());
    AnimatorOverrideController* outer = NewOverride(m_Override);
    EXPECT_EQ(outer->GetAsset(), m_Base->GetAsset());
    EXPECT_EQ(ResolveBaseController(outer), m_Base);
    EXPECT_EQ(Names(outer->GetAnimationClips()), (std::vector<std::string>{"GateDown", "GateLift"}));
    EXPECT_EQ(&outer->GetStateMachineBehaviourVectorDescription(),
              &m_Base->GetStateMachineBehaviourVectorDescription());

    AnimatorOverrideController* own = NewOverride(nullptr);
    own->SetController(own);
    AnimatorOverrideController* first = NewOverride(nullptr);
    AnimatorOverrideController* second = NewOverride(first);
    first->SetController(second);
    for (AnimatorOverrideController* looping : {own, first, second}) {
        EXPECT_EQ(looping->GetAsset(), nullptr);
        EXPECT_EQ(ResolveBaseController(looping), nullptr);
        EXPECT_TRUE(looping->GetAnimationClips().empty());
        EXPECT_EQ(looping->GetAnimationSetBindings(), nullptr);
        EXPECT_EQ(looping->StringFromID(1), "");
        looping->SetDirty(); // the users' messages come back to it: they end
    }

    // The gate's override and 31 more are followed; one more is too long a chain.
    RuntimeAnimatorController* chain = m_Override;
    for (int links = 1; links < AnimatorOverrideController::kMaxChainLinks; ++links)
        chain = NewOverride(chain);
    EXPECT_EQ(ResolveBaseController(chain), m_Base);
    EXPECT_EQ(ResolveBaseController(NewOverride(chain)), nullptr);

    // An Animator refuses an override without base and keeps what it plays.
    ReportCapture capture;
    m_Animator->SetRuntimeAnimatorController(own);
    EXPECT_TRUE(capture.Contains("Could not set Runtime Animator Controller. The controller  is an "
                                 "AnimatorOverrideController with no AnimatorController to override."))
        << capture.Finish();
    EXPECT_EQ(m_Animator->GetRuntimeAnimatorController(), m_Override);
}

// Without a base the table names nothing to replace: building the set empties it. A change of the base, or a new
// base, reaches the Animators through the override, which bind anew and still play its clips.
TEST_F(AnimatorOverrideControllerTest, BaseChangesRebindTheAnimatorsAndNoBaseEmptiesTheTable)
{
    ASSERT_TRUE(LoadGate());
    AnimatorOverrideController* loose = NewOverride(m_Base);
    loose->SetClip(m_Raise, m_Lift, true);
    ASSERT_EQ(loose->GetClipTable().size(), 1u);
    loose->SetController(nullptr);
    EXPECT_EQ(loose->GetClipTable().size(), 1u);
    EXPECT_EQ(loose->GetAnimationSetBindings(), nullptr);
    EXPECT_TRUE(loose->GetClipTable().empty());
    EXPECT_TRUE(loose->GetClipOverrides().empty());

    m_Base->NotifyUsers(kOnDidModifyAnimatorController);
    EXPECT_FALSE(m_Animator->IsInitialized());
    EXPECT_TRUE(m_Animator->EnsureInitialized());
    AnimatorOverrideController* middle = NewOverride(m_Base);
    m_Override->SetController(middle);
    EXPECT_FALSE(m_Animator->IsInitialized());
    middle->SetDirty();
    Frame(kGateFrame);
    EXPECT_TRUE(m_Animator->IsInitialized());
    EXPECT_EQ(Names(m_Override->GetAnimationClips()), (std::vector<std::string>{"GateDown", "GateLift"}));
    EXPECT_EQ(ResolveBaseController(m_Override), m_Base);
}

// The stored form: the name, the base and the table, read back in every form; a remapping visits the base, then
// both references of every pair.
TEST_F(AnimatorOverrideControllerTest, TheBaseAndTheTableReadBackInEveryStoredForm)
{
    using namespace storedlayouts;
    ASSERT_TRUE(LoadGate());
    m_Override->SetClip(m_Down, m_Raise, true);
    TypeTree layout;
    GenerateTypeTree(*m_Override, layout);
    EXPECT_STREQ(TypeTreeIterator(&layout, 0).Type(), "AnimatorOverrideController");
    EXPECT_EQ(TypeTreeIterator(&layout, 0).Node().m_Version, 1);
    EXPECT_EQ(
        ChildFields(layout, ""),
        (std::vector<std::string>{"m_Name string", "m_Controller PPtr<RuntimeAnimatorController>", "m_Clips vector"}));
    EXPECT_EQ(ChildFields(layout, "m_Clips.Array.data"),
              (std::vector<std::string>{"m_OriginalClip PPtr<AnimationClip>", "m_OverrideClip PPtr<AnimationClip>"}));

    const StoredCopies copies = WriteEveryForm(*m_Override);
    for (size_t index = 0; index < copies.bytes.size(); ++index) {
        SCOPED_TRACE(index);
        auto* copy = Make<AnimatorOverrideController>();
        std::string reports;
        ASSERT_TRUE(ReadStoredCopy(*copy, copies, index, reports)) << reports;
        copy->AwakeAfterLoad(0);
        EXPECT_EQ(copy->GetName(), std::string("GateOverride"));
        EXPECT_EQ(copy->GetController(), m_Base);
        EXPECT_EQ(Names(copy->GetAnimationClips()), (std::vector<std::string>{"GateRaise", "GateLift"}));
        EXPECT_EQ(copy->GetClipOverrides().size(), 2u);
    }

    RecordingRemap remap;
    ReferenceRemapTransfer transfer(0, true, &remap);
    m_Override->VirtualTransferVisitPPtrs(transfer);
    const int32_t base = m_Base->GetInstanceID();
    EXPECT_EQ(remap.visited, (std::vector<int>{base, m_Raise->GetInstanceID(), m_Lift->GetInstanceID(),
                                               m_Down->GetInstanceID(), m_Raise->GetInstanceID()}));
    EXPECT_EQ(m_Override->GetClipOverrides()[0].overriddenClipInstanceID, m_Raise->GetInstanceID() - 100);
}

} // namespace
