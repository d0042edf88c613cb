// The Animator's binding lifecycle on the sample's gate as the data writer wrote it: the built sample's first
// scene loaded as the player loads it, the gate with its Animator (the gate's controller and avatar) found in it.
#include "Runtime/Animation/Assets/AnimatorController.h"
#include "Runtime/Animation/Binding/GenericBindingConstant.h"
#include "Runtime/Animation/Director/PlaybackState.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Tests/Support/GateAnimatorFixture.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST_F(GateAnimatorTest, TheGateBindsItsControllerAndAvatarAndPlaysThroughTheDirector)
{
    Animator* animator = LoadGateAnimator();
    ASSERT_NE(animator, nullptr);
    EXPECT_TRUE(animator->IsInitialized());
    ASSERT_NE(animator->GetControllerPlayable(), nullptr);
    EXPECT_EQ(animator->GetRootPlayable(), animator->GetControllerPlayable());
    EXPECT_EQ(animator->GetControllerPlayables().size(), 1u);
    ASSERT_NE(animator->GetPlaybackState(), nullptr);
    EXPECT_EQ(animator->GetPlaybackState()->GetUpdatePhase(), 3);
    // The bar's position is the one curve: its slot takes the bar's own position as the default.
    const animation::GenericBindingConstant* bindings = animator->GetControllerSet().bindings;
    ASSERT_NE(bindings, nullptr);
    EXPECT_EQ(bindings->m_TransformCount, 1);
    const AnimatorEvaluationContext& context = animator->GetEvaluationContext();
    EXPECT_EQ(context.clipCount, 2);
    EXPECT_NE(context.valueConstant, nullptr);
    EXPECT_EQ(context.avatarConstant, animator->GetAvatarSet().constant);
    EXPECT_FALSE(context.isHuman);
    // The avatar memory holds the gate's world place.
    const animation::xform& root = animator->GetAvatarSet().memory->m_AvatarX;
    EXPECT_FLOAT_EQ(root.t.x(), -4.0f);
    EXPECT_FLOAT_EQ(root.t.z(), 1.0f);
    EXPECT_FLOAT_EQ(root.s.w(), 1.0f);
    animator->GetGameObject().QueryTransform()->SetPosition(Vector3f(2.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(animator->GetAvatarSet().memory->m_AvatarX.t.x(), 2.0f);
    // The gate's avatar is generic: bound, yet no human bone to answer for.
    EXPECT_EQ(animator->GetStats().rfind("Clip Count: 2\n", 0), 0u) << animator->GetStats();
    EXPECT_EQ(animator->GetBoneTransform(0), nullptr);
    animator->GetGameObject().SetActive(false);
    EXPECT_EQ(animator->GetStats(), "Not initialized");
}

TEST_F(GateAnimatorTest, AssetChangesClearTheBindingsAndRebindBindsAgain)
{
    Animator* animator = LoadGateAnimator();
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(animator->IsInitialized());
    RuntimeAnimatorController* controller = animator->GetRuntimeAnimatorController();
    ASSERT_NE(controller, nullptr);

    // The same controller again does not even rebind: the bindings stay the very same block.
    const animation::GenericBindingConstant* before = animator->GetControllerSet().bindings;
    animator->SetRuntimeAnimatorController(controller);
    EXPECT_EQ(animator->GetControllerSet().bindings, before);

    for (ComponentMessage* message : {&kOnDidModifyAnimatorController, &kOnDidModifyMotion, &kOnDidDeleteMotion,
                                      &kOnDidModifyAvatar}) {
        SCOPED_TRACE(message->name);
        MessageData data;
        animator->SendMessage(*message, data);
        EXPECT_FALSE(animator->IsInitialized());
        EXPECT_EQ(animator->GetControllerSet().bindings, nullptr);
        animator->Rebind();
        EXPECT_TRUE(animator->IsInitialized());
    }
    // The controller tells its users itself.
    controller->NotifyUsers(kOnDidModifyAnimatorController);
    EXPECT_FALSE(animator->IsInitialized());
    EXPECT_TRUE(animator->EnsureInitialized());

    // Without a controller nothing binds but the avatar; the queries answer neutrally.
    animator->SetRuntimeAnimatorController(nullptr);
    EXPECT_FALSE(animator->IsInitialized());
    EXPECT_TRUE(animator->GetAvatarSet().initialized);
    EXPECT_EQ(animator->GetRootPlayable(), nullptr);
    EXPECT_EQ(animator->GetLayerCount(), 0);
    EXPECT_EQ(animator->SetBool(static_cast<uint32_t>(Animator::StringToHash("Raise")), true),
              kParameterNothingToActOn);
    animator->SetRuntimeAnimatorController(controller);
    EXPECT_TRUE(animator->IsInitialized());
}

TEST_F(GateAnimatorTest, EnablingAndUpdateModesMoveThePlaybackState)
{
    Animator* animator = LoadGateAnimator();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(animator->GetPlaybackState(), nullptr);

    animator->SetEnabled(false);
    EXPECT_EQ(animator->GetPlaybackState(), nullptr);
    animator->SetEnabled(true);
    ASSERT_NE(animator->GetPlaybackState(), nullptr);
    EXPECT_EQ(animator->GetPlaybackState()->GetUpdatePhase(), 3);

    struct Case
    {
        int32_t mode;
        int32_t phase;
        int32_t timeMode;
    } cases[] = {{kUpdateAnimatePhysics, 0, kDirectorTimeScaledAlt},
                 {kUpdateUnscaledTime, 3, kDirectorTimeUnscaled},
                 {kUpdateNormal, 3, kDirectorTimeScaledAlt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        animator->SetUpdateMode(c.mode);
        ASSERT_NE(animator->GetPlaybackState(), nullptr);
        EXPECT_EQ(animator->GetPlaybackState()->GetUpdatePhase(), c.phase);
        EXPECT_EQ(animator->GetPlaybackState()->GetTimeUpdateMode(), c.timeMode);
    }

    // Switching the game object off clears everything; the bindings come back on demand.
    GameObject& gate = animator->GetGameObject();
    gate.SetActive(false);
    EXPECT_FALSE(animator->IsInitialized());
    EXPECT_EQ(animator->GetPlaybackState(), nullptr);
    gate.SetActive(true);
    EXPECT_TRUE(animator->EnsureInitialized());
}

TEST_F(GateAnimatorTest, CullingAnimatorsWatchTheRenderersBelowThemEvenOnesAddedLater)
{
    Animator* animator = LoadGateAnimator();
    ASSERT_NE(animator, nullptr);
    EXPECT_TRUE(animator->GetWatchedRenderers().empty()); // cull nothing watches nothing
    EXPECT_TRUE(animator->IsVisible());

    animator->SetCullingMode(kCullEverything);
    ASSERT_EQ(animator->GetWatchedRenderers().size(), 2u); // the bar's renderer and the banner's skinned one
    EXPECT_FALSE(animator->IsVisible());                   // never drawn yet

    GameObject& gate = animator->GetGameObject();
    Component* added = AddComponent(gate, MeshRenderer::kClassID, nullptr, nullptr);
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(animator->GetWatchedRenderers().size(), 3u);
    EXPECT_EQ(animator->GetWatchedRenderers()[0], added->GetInstanceID()); // the gate's own comes first

    // A destroyed renderer leaves the list through its object event.
    DestroyObjectWithChecks(added);
    EXPECT_EQ(animator->GetWatchedRenderers().size(), 2u);

    animator->SetCullingMode(kCullNothing);
    EXPECT_TRUE(animator->GetWatchedRenderers().empty());
    EXPECT_TRUE(animator->IsVisible());
}

TEST_F(GateAnimatorTest, AScriptReloadDropsOnlyTheCurveBindings)
{
    Animator* animator = LoadGateAnimator();
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(animator->IsInitialized());
    EngineEventCallbacks::Get().didReloadScripts.Invoke();
    EXPECT_EQ(animator->GetControllerSet().bindings, nullptr);
    EXPECT_TRUE(animator->GetAvatarSet().initialized);
    EXPECT_NE(animator->GetControllerPlayable(), nullptr);
    EXPECT_TRUE(animator->EnsureInitialized());
}

} // namespace

// A loader that drops a file's objects deletes them in its own order: a bound Animator may go after its game
// object and must not reach for it (the address-sanitizer build shows a touch).
TEST_F(GateAnimatorTest, ABoundAnimatorDeletedAfterItsGameObjectLetsGoOfItsBindings)
{
    Animator* animator = LoadGateAnimator();
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(animator->IsInitialized());
    GameObject& gate = animator->GetGameObject();
    std::vector<Object*> order{&gate};
    for (size_t index = 0; index < gate.GetComponentCount(); ++index)
        order.push_back(&gate.GetComponentAtIndex(index));
    for (Object* object : order)
        DeleteObject(object);
}
