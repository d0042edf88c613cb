// The legacy Animation component: its stored form, its states and their play, cross-fade and queue operations,
// the per-frame step with its lists and culling, and the networking's access to the states.
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Tests/Support/StoredLayouts.h"
#include "Runtime/Animation/Tests/Support/TimedClip.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/Support/ObjectFuzzSeeds.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"
#include "Runtime/Objects/Tests/Support/TestClock.h"
#include "Runtime/Renderers/MeshRenderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

struct LegacyFiredEvent
{
    std::string state;
    float time;
};
std::vector<LegacyFiredEvent> g_LegacyFired;
std::function<void(AnimationState&)> g_LegacyOnEvent;

void RecordLegacyEvent(AnimationEvent& event, Component*, AnimationState& state)
{
    g_LegacyFired.push_back({state.GetName().c_str(), event.time});
    if (g_LegacyOnEvent)
        g_LegacyOnEvent(state);
}

constexpr const char* kLegacyNotFound =
    "The animation state Missing could not be played because it couldn't be found!\nPlease attach an animation "
    "clip with the name 'Missing' or call this function only for existing animations.";

class LegacyAnimationTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        RegisterAnimationClasses();
        RegisterMeshRendererClassCallbacks();
        ObjectModelTest::SetUp();
        CreateMessageHandler();
        InitializeAllClasses();
        FinishMessageRegistration();
        SetTimeManagerView(&clock);
        AnimationState::SetEventDelivery(&RecordLegacyEvent);
        g_LegacyFired.clear();
        g_LegacyOnEvent = nullptr;
    }
    void TearDown() override
    {
        AnimationState::SetEventDelivery(nullptr);
        g_LegacyOnEvent = nullptr;
        ObjectModelTest::TearDown();
        SetTimeManagerView(nullptr);
    }

    AnimationClip* Clip(const char* name, float length, bool legacy = true, int32_t wrapMode = 0,
                        std::initializer_list<float> events = {})
    {
        AnimationClip* clip = Produce<AnimationClip>();
        clip->SetName(name);
        clip->SetLegacy(legacy);
        clip->SetWrapMode(wrapMode);
        MakeTimedClip(*clip, length, events);
        return clip;
    }

    Animation& Make(const char* name, std::initializer_list<AnimationClip*> clips, const char* renderer = nullptr)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", "Animation", renderer, nullptr);
        Animation& animation = *static_cast<Animation*>(object->FindComponentDerivedFrom(Animation::kClassID));
        for (AnimationClip* clip : clips)
            animation.m_Animations.push_back(PPtr<AnimationClip>(clip));
        return animation;
    }

    void Frame(double time)
    {
        clock.SetAll(time);
        UpdateAnimationList(*GetLegacyAnimationLists(), time, false);
    }

    TestClock clock;
};

TEST_F(LegacyAnimationTest, StoredFormsKeepEveryFieldAndMapCullingTwoAndThreeToOne)
{
    AnimationClip* clip = Clip("Swing", 1.0f);
    Animation& original = Make("Vane", {nullptr, clip});
    original.m_Animation = PPtr<AnimationClip>(clip);
    original.m_WrapMode = kWrapLoop;
    original.m_PlayAutomatically = false;
    original.m_AnimatePhysics = true;
    original.m_CullingType = 3;
    const storedlayouts::StoredCopies copies = storedlayouts::WriteEveryForm(original);
    for (size_t i = 0; i < copies.bytes.size(); ++i) {
        SCOPED_TRACE(i);
        Animation& read = *Produce<Animation>();
        std::string reports;
        EXPECT_TRUE(storedlayouts::ReadStoredCopy(read, copies, i, reports)) << reports;
        ASSERT_EQ(read.m_Animations.size(), 2u);
        EXPECT_EQ(read.m_Animations[1], PPtr<AnimationClip>(clip));
        EXPECT_EQ(read.m_Animation, PPtr<AnimationClip>(clip));
        EXPECT_EQ(read.m_WrapMode, kWrapLoop);
        EXPECT_FALSE(read.m_PlayAutomatically);
        EXPECT_TRUE(read.m_AnimatePhysics);
        EXPECT_EQ(read.m_CullingType, 1);
    }
}

TEST_F(LegacyAnimationTest, ALayoutTwoVisibilityFlagBecomesCullingByRenderers)
{
    Animation& original = Make("Vane", {});
    original.m_AnimatePhysics = true; // stored as the old visibility flag below
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToBuffer(original, bytes));
    TypeTree tree;
    GenerateTypeTree(original, tree);
    tree.Nodes()[0].m_Version = 2;
    for (TypeTreeNode& node : tree.Nodes()) {
        const char* name = TypeTreeIterator(&tree, static_cast<size_t>(&node - tree.Nodes().data())).Name();
        if (std::string(name) == "m_AnimatePhysics")
            node.m_NameStrOffset = tree.GetStringOffset("m_AnimateOnlyIfVisible");
        else if (std::string(name) == "m_CullingType")
            node.m_NameStrOffset = tree.GetStringOffset("m_SomethingElse");
    }
    Animation& read = *Produce<Animation>();
    ReportCapture capture;
    ReadObjectWithTypeTree(read, tree, bytes);
    EXPECT_EQ(read.m_CullingType, 1) << capture.Finish();
    EXPECT_FALSE(read.m_AnimatePhysics);
}

TEST_F(LegacyAnimationTest, StatesComeOnlyFromLegacyClipsAndUnknownNamesAreReported)
{
    AnimationClip* modern = Clip("Modern", 1.0f, false);
    AnimationClip* walk = Clip("Walk", 1.0f);
    Animation& animation = Make("Walker", {nullptr, modern, walk});
    ReportCapture capture;
    EXPECT_EQ(animation.GetStateCount(), 1);
    EXPECT_NE(capture.Finish().find("The AnimationClip 'Modern' used by the Animation component 'Walker' must be "
                                    "marked as Legacy."),
              std::string::npos)
        << capture.Finish();
    EXPECT_EQ(animation.GetState("Walk")->GetClip(), walk);
    ReportCapture missing;
    EXPECT_TRUE(animation.Play("Missing", 0));
    EXPECT_EQ(animation.PlayQueued("Missing", 0, 0), nullptr);
    EXPECT_NE(missing.Finish().find(kLegacyNotFound), std::string::npos) << missing.Finish();
    EXPECT_FALSE(animation.IsPlaying());
}

TEST_F(LegacyAnimationTest, CrossFadeAtAMillisecondStopsTheOthersAndAboveItFades)
{
    Animation& animation = Make("Walker", {Clip("Walk", 1.0f), Clip("Run", 1.0f), Clip("Wave", 1.0f)});
    AnimationState& walk = *animation.GetState("Walk");
    AnimationState& run = *animation.GetState("Run");
    AnimationState& wave = *animation.GetState("Wave");
    wave.SetLayer(1);
    animation.Play("Wave", 0);
    animation.Play("Walk", 0);
    animation.CrossFade("Run", 0.001f, 0);
    EXPECT_FALSE(walk.GetEnabled());
    EXPECT_EQ(walk.GetWeight(), 0.0f);
    EXPECT_EQ(run.GetWeight(), 1.0f);
    EXPECT_TRUE(wave.GetEnabled()); // another layer
    animation.CrossFade("Walk", 0.0011f, 0);
    EXPECT_TRUE(run.GetEnabled());
    EXPECT_TRUE(run.IsFading());
    EXPECT_TRUE(walk.IsFading());
    EXPECT_FLOAT_EQ(walk.GetFadeLength(), 0.0011f);
    // Play mode 4 reaches every layer.
    animation.CrossFade("Run", 0.0f, 4);
    EXPECT_FALSE(wave.GetEnabled());
}

TEST_F(LegacyAnimationTest, QueuedClonesShareANameStopKeepsWeightsAndPlayingDropsTheQueue)
{
    Animation& animation = Make("Walker", {Clip("Walk", 1.0f), Clip("Run", 1.0f)});
    animation.Play("Run", 0);
    AnimationState* first = animation.PlayQueued("Walk", 0, 0);
    AnimationState* second = animation.PlayQueued("Walk", 0, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetName(), "Walk - Queued Clone");
    EXPECT_EQ(second->GetName(), first->GetName());
    EXPECT_EQ(animation.GetState("Walk - Queued Clone"), first);
    EXPECT_EQ(animation.GetQueue().size(), 2u);
    EXPECT_EQ(animation.GetStateCount(), 4);
    animation.Stop();
    EXPECT_EQ(animation.GetState("Run")->GetWeight(), 1.0f);
    EXPECT_FALSE(animation.IsPlaying());
    EXPECT_TRUE(animation.GetQueue().empty());
    EXPECT_EQ(animation.GetStateCount(), 4);
    // Playing a layer drops its queued clones: the next step deletes them.
    animation.PlayQueued("Walk", 0, 0);
    animation.Play("Run", 0);
    EXPECT_TRUE(animation.GetQueue().empty());
    Frame(0.1);
    EXPECT_EQ(animation.GetStateCount(), 4);
}

TEST_F(LegacyAnimationTest, TheQueueWaitsForTheLayersPlayingTime)
{
    Animation& animation =
        Make("Walker", {Clip("Loop", 1.0f, true, kWrapLoop), Clip("Once", 3.0f, true, kWrapOnce), Clip("Next", 1.0f)});
    animation.Play("Loop", 0);
    animation.PlayQueued("Next", 0, 0);
    Frame(0.5);
    EXPECT_EQ(animation.GetQueue().size(), 1u) << "a looping layer-0 state holds a layer-0 record";
    animation.Stop();
    // On layer 1 the same record starts at once.
    animation.Play("Loop", 0);
    animation.GetState("Next")->SetLayer(1);
    animation.PlayQueued("Next", 0, 0);
    Frame(0.6);
    EXPECT_TRUE(animation.GetQueue().empty());
    animation.Stop();

    animation.CrossFade("Once", 0.0f, 4);
    animation.GetState("Once")->SetTime(2.2);
    animation.CrossFadeQueued("Next", 0.5f, 0, 4);
    Frame(0.7);
    EXPECT_EQ(animation.GetQueue().size(), 1u) << "0.8 s left: a fade of 0.5 waits";
    animation.Stop();
    animation.CrossFade("Once", 0.0f, 4);
    animation.GetState("Once")->SetTime(2.2);
    animation.CrossFadeQueued("Next", 1.0f, 0, 4);
    Frame(0.8);
    EXPECT_TRUE(animation.GetQueue().empty()) << "a fade of 1 starts";
}

TEST_F(LegacyAnimationTest, AnEventThatDisablesTheNextComponentLeavesItUnadvancedAndKeepsTheOrder)
{
    Animation& a = Make("A", {Clip("Ring", 2.0f, true, kWrapLoop, {0.05f})});
    Animation& b = Make("B", {Clip("Hum", 2.0f, true, kWrapLoop)});
    a.Play("Ring", 0);
    b.Play("Hum", 0);
    g_LegacyOnEvent = [&b](AnimationState&) { b.SetEnabled(false); };
    Frame(0.1);
    EXPECT_EQ(g_LegacyFired.size(), 1u);
    EXPECT_NEAR(a.GetState("Ring")->GetTime(), 0.1, 1e-6);
    EXPECT_DOUBLE_EQ(b.GetState("Hum")->GetTime(), 0.0);
    EXPECT_FALSE(b.IsInAnimationList());
    EXPECT_EQ(&static_cast<AnimationListNode*>(GetLegacyAnimationLists()->frame.Front())->owner->GetGameObject(),
              &a.GetGameObject());
}

TEST_F(LegacyAnimationTest, AnimatePhysicsAdvancesInEveryFixedStepOnly)
{
    Animation& animation = Make("Flag", {Clip("Flap", 10.0f, true, kWrapLoop)});
    animation.Play("Flap", 0);
    animation.SetAnimatePhysics(true);
    ASSERT_TRUE(animation.IsInAnimationList());
    LegacyAnimationLists& lists = *GetLegacyAnimationLists();
    for (double step : {0.02, 0.04, 0.06})
        UpdateAnimationList(lists, step, true);
    UpdateAnimationList(lists, 0.07, false);
    EXPECT_NEAR(animation.GetState("Flap")->GetTime(), 0.06, 1e-6);
}

TEST_F(LegacyAnimationTest, SyncedLayersShareTheWeightedNormalizedTime)
{
    Animation& animation = Make("Walker", {Clip("Walk", 1.0f, true, kWrapLoop), Clip("Run", 2.0f, true, kWrapLoop)});
    AnimationState& walk = *animation.GetState("Walk");
    AnimationState& run = *animation.GetState("Run");
    animation.Blend("Walk", 1.0f, 0.0f);
    animation.Blend("Run", 1.0f, 0.0f);
    walk.SetWeight(1.0f);
    run.SetWeight(3.0f);
    walk.SetTime(0.2);
    run.SetTime(1.2);
    walk.SetSpeed(0.0f);
    run.SetSpeed(0.0f);
    animation.SyncLayer(0);
    animation.SyncLayer(0);
    animation.Advance(0.0);
    EXPECT_NEAR(walk.GetTime(), 0.5, 1e-6);
    EXPECT_NEAR(run.GetTime(), 1.0, 1e-6);
    // A layer of weight 0 is left alone; a state without length never divides.
    walk.SetWeight(0.0f);
    run.SetWeight(0.0f);
    walk.SetTime(0.3);
    animation.Advance(0.0);
    EXPECT_NEAR(walk.GetTime(), 0.3, 1e-6);
}

TEST_F(LegacyAnimationTest, ACulledComponentCatchesUpWhenItsRendererComesIntoView)
{
    Animation& animation = Make("Lamp", {Clip("Blink", 1.0f, true, kWrapOnce, {0.6f, 0.9f})}, "MeshRenderer");
    animation.SetCullingType(1);
    animation.Play("Blink", 0);
    animation.GetState("Blink")->SetTime(0.5);
    EXPECT_EQ(animation.GetRenderers().size(), 1u);
    EXPECT_FALSE(animation.IsInAnimationList());
    Frame(1.0);
    EXPECT_TRUE(g_LegacyFired.empty());
    clock.SetAll(2.0);
    auto* renderer = static_cast<Renderer*>(animation.GetGameObject().FindComponentDerivedFrom(Renderer::kClassID));
    renderer->BecameVisible();
    EXPECT_TRUE(animation.IsInAnimationList());
    EXPECT_FALSE(animation.GetState("Blink")->GetEnabled());
    ASSERT_EQ(g_LegacyFired.size(), 2u);
    EXPECT_EQ(g_LegacyFired[0].time, 0.6f);
    EXPECT_EQ(g_LegacyFired[1].time, 0.9f);
    renderer->BecameInvisible();
    EXPECT_FALSE(animation.IsInAnimationList());
}

TEST_F(LegacyAnimationTest, CallbacksMayRemoveClipsAndStopStatesInsideTheStep)
{
    AnimationClip* ring = Clip("Ring", 1.0f, true, kWrapLoop, {0.1f, 0.2f});
    Animation& animation = Make("Bell", {ring, Clip("Hum", 1.0f, true, kWrapLoop)});
    animation.Blend("Ring", 1.0f, 0.0f);
    animation.Blend("Hum", 1.0f, 0.0f);
    animation.PlayQueued("Ring", 1, 0);
    g_LegacyOnEvent = [&animation, ring](AnimationState&) {
        animation.RemoveClip(*ring);
        animation.Stop();
    };
    Frame(0.5);
    EXPECT_EQ(g_LegacyFired.size(), 1u);
    EXPECT_EQ(animation.GetStateCount(), 1);
    EXPECT_EQ(animation.GetStates()[0]->GetName(), "Hum");
    EXPECT_FALSE(animation.IsPlaying());
}

TEST_F(LegacyAnimationTest, TheSyncProviderReadsAndWritesStatesByPosition)
{
    AnimationStateSyncProvider* sync = GetAnimationStateSyncProvider();
    ASSERT_NE(sync, nullptr);
    Animation& animation = Make("Walker", {Clip("Walk", 4.0f, true, kWrapLoop), Clip("Run", 4.0f)});
    EXPECT_EQ(sync->GetStateCount(animation), 2);
    animation.Play("Run", 0);
    animation.GetState("Run")->SetTime(1.5);
    AnimationStateSyncRecord records[3] = {};
    sync->ReadStates(animation, records, 3);
    EXPECT_EQ(records[1].enabled, 1);
    EXPECT_EQ(records[1].weight, 1.0f);
    EXPECT_EQ(records[1].time, 1.5f);
    EXPECT_EQ(records[0].enabled, 0);
    const AnimationStateSyncRecord written[2] = {{1, 0.25f, 3.5f}, {0, 0.0f, 0.0f}};
    sync->WriteStates(animation, written, 2);
    EXPECT_TRUE(animation.GetState("Walk")->GetEnabled());
    EXPECT_EQ(animation.GetState("Walk")->GetWeight(), 0.25f);
    EXPECT_FLOAT_EQ(animation.GetState("Walk")->GetWrappedTime(), 3.5f);
    EXPECT_FALSE(animation.GetState("Run")->GetEnabled());
}

} // namespace

namespace {
TEST_F(LegacyAnimationTest, AddClipKeepsTheClipUnderItsOwnNameCopiesUnderAnotherAndReplacesByName)
{
    constexpr int32_t kFirst = Animation::kWholeClipFirstFrame;
    constexpr int32_t kLast = Animation::kWholeClipLastFrame;
    AnimationClip* clip = Clip("Walk", 1.0f);
    Animation& animation = Make("Walker", {});
    animation.AddClip(*clip, "Walk", kFirst, kLast, false);
    ASSERT_EQ(animation.m_Animations.size(), 1u);
    EXPECT_EQ(animation.m_Animations[0].Resolve(), clip);
    ASSERT_EQ(animation.GetStateCount(), 1);

    animation.AddClip(*clip, "Run", kFirst, kLast, false);
    ASSERT_EQ(animation.m_Animations.size(), 2u);
    AnimationClip* copy = animation.m_Animations[1].Resolve();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, clip);
    EXPECT_EQ(std::string(copy->GetName()), "Run");
    ASSERT_EQ(animation.GetStateCount(), 2);
    EXPECT_EQ(animation.GetState("Run")->GetClip(), copy);
    EXPECT_FLOAT_EQ(animation.GetState("Run")->GetLength(), 1.0f);

    // The same new name again: the entry and the state are replaced, here by the first half second (60 per second).
    animation.AddClip(*clip, "Run", 0, 30, false);
    ASSERT_EQ(animation.m_Animations.size(), 2u);
    EXPECT_NE(animation.m_Animations[1].Resolve(), copy);
    ASSERT_EQ(animation.GetStateCount(), 2);
    EXPECT_FLOAT_EQ(animation.GetState("Run")->GetLength(), 0.5f);
    EXPECT_EQ(std::string(clip->GetName()), "Walk");

    ReportCapture capture;
    animation.AddClip(*Clip("Plain", 1.0f, false), "Plain", kFirst, kLast, false);
    EXPECT_TRUE(capture.Contains("must be marked as Legacy."));
    EXPECT_EQ(animation.m_Animations.size(), 2u);
}
} // namespace

namespace {
TEST_F(LegacyAnimationTest, StoredComponentsWriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS names no folder";
    AnimationClip* clip = Clip("Swing", 1.0f);
    Animation& animation = Make("Vane", {clip, nullptr});
    animation.m_Animation = PPtr<AnimationClip>(clip);
    animation.m_WrapMode = kWrapLoop;
    animation.m_CullingType = 1;
    EXPECT_TRUE(WriteObjectFuzzSeed(folder, "legacy-animation", animation));
    animation.m_AnimatePhysics = true;
    animation.m_WrapMode = kWrapPingPong;
    EXPECT_TRUE(WriteObjectFuzzSeed(folder, "legacy-animation-physics", animation));
}
} // namespace
