// Root motion, target matching and the pose write-back on the sample's gate as the player loads it: the gate's
// Animator plays "GateController", whose states move the "Bar" child by a position curve. A rigid body on the gate
// shows who moves the object when a body takes the built-in move.
#include "Platform/PhysicsKit/PhysicsKitStandIn.h"
#include "Runtime/Animation/Binding/GenericBindingConstant.h"
#include "Runtime/Animation/Binding/SkeletonBinding.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Tests/Support/GateAnimatorFixture.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/AnimatorMoveRecord.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A body that moves its object itself: it takes every built-in move and counts them.
class MoveTaker : public Component
{
public:
    static constexpr int kClassID = 326; // unused by the engine
    static inline int s_Taken = 0;
    MoveTaker(int label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { Component::Transfer(transfer); }

    static void RegisterClass() { RegisterDerivedClass<MoveTaker, Component>("MoveTaker", false); }
    static void InitializeClass()
    {
        RegisterMessageCallback(kClassID, kOnAnimatorMoveBuiltin, &Take, kMessageParameterAnimatorMove);
    }
    static void Take(Component*, int, MessageData& data)
    {
        data.GetObject<AnimatorMoveRecord>()->applied = true;
        ++s_Taken;
    }
};
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(inline, MoveTaker)

// Takes the Animator's move as a script would: the built-in motion applies only when it asks for it.
class MoveHandler : public Component
{
public:
    static constexpr int kClassID = 325; // unused by the engine
    static inline int s_Moves = 0;
    static inline bool s_ApplyBuiltin = false;
    MoveHandler(int label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { Component::Transfer(transfer); }

    static void RegisterClass() { RegisterDerivedClass<MoveHandler, Component>("MoveHandler", false); }
    static void InitializeClass() { RegisterMessageCallback(kClassID, kOnAnimatorMove, &Move, 0); }
    static void Move(Component* component, int, MessageData&)
    {
        ++s_Moves;
        if (s_ApplyBuiltin)
            static_cast<Animator*>(component->GetGameObject().FindComponentExactClass(Animator::kClassID))
                ->ApplyBuiltinRootMotion();
    }
};
IMPLEMENT_OBJECT_TRANSFER_SLOTS_WITH(inline, MoveHandler)

void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

void ExpectSameRotation(const Quaternionf& actual, const Quaternionf& expected)
{
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
}

class AnimatorRootMotionTest : public GateAnimatorTest
{
protected:
    void SetUp() override
    {
        MoveTaker::s_Taken = 0;
        GateAnimatorTest::SetUp();
    }

    void RecordMoreClassCallbacks() override
    {
        GateAnimatorTest::RecordMoreClassCallbacks();
        RegisterClassCallbacks(MoveTaker::kClassID, &MoveTaker::RegisterClass, &MoveTaker::InitializeClass, nullptr,
                               nullptr);
        RegisterClassCallbacks(MoveHandler::kClassID, &MoveHandler::RegisterClass, &MoveHandler::InitializeClass,
                               nullptr, nullptr);
    }

    // The gate's Animator, bound.
    Animator* LoadBoundGateAnimator()
    {
        Animator* animator = LoadGateAnimator();
        return animator && animator->IsInitialized() ? animator : nullptr;
    }

    static Transform& TransformOf(Animator& animator) { return *animator.GetGameObject().QueryTransform(); }

    // Puts layer 0's current state at the given normalized time.
    static bool MoveLayer0To(Animator& animator, float normalizedTime)
    {
        AnimatorStateInfo info;
        if (!animator.GetAnimatorStateInfo(0, 0, info))
            return false;
        animator.GotoStateNormalizedTime(0, uint32_t(info.fullPathHash), normalizedTime, 0.0f, 0.0f);
        animator.GetControllerPlayable()->UpdateController(0.0f);
        return animator.GetAnimatorStateInfo(0, 0, info) && std::fabs(info.normalizedTime - normalizedTime) < 1e-4f;
    }
};

TEST_F(AnimatorRootMotionTest, MatchTargetIgnoresBadTargetsAndBusyMatchesAndMovesPassedTimesToTheNextCycle)
{
    Animator* animator = LoadBoundGateAnimator();
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(MoveLayer0To(*animator, 0.8f)) << "the looping state could not be put at 0.8";
    const animation::AvatarInput& input = *animator->GetAvatarSet().input;
    const Vector3f place(1.0f, 2.0f, 3.0f);
    const MatchTargetWeightMask mask;

    animator->MatchTarget(place, Quaternionf::Identity(), 6, mask, 0.2f, 0.5f);
    EXPECT_FALSE(animator->IsMatchingTarget());
    EXPECT_EQ(input.m_TargetIndex, -1);

    struct Case
    {
        float start, end;
        float expectedTargetTime; // in the state's loop count
    } cases[] = {
        {0.9f, 0.95f, 0.95f}, // both still ahead in this cycle
        {0.5f, 0.9f, 0.9f},   // the start has passed, the end has not: match from now on
        {0.2f, 0.5f, 1.5f},   // both passed: the next cycle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        animator->MatchTarget(place, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), 3, mask, c.start, c.end);
        EXPECT_TRUE(animator->IsMatchingTarget());
        EXPECT_EQ(input.m_TargetIndex, 3);
        EXPECT_FLOAT_EQ(input.m_TargetTime, c.expectedTargetTime);
        // A second match while this one runs changes nothing.
        animator->MatchTarget(place, Quaternionf::Identity(), 1, mask, 0.0f, 0.1f);
        EXPECT_EQ(input.m_TargetIndex, 3);
        EXPECT_FLOAT_EQ(input.m_TargetTime, c.expectedTargetTime);
        animator->InterruptMatchTarget(false);
        EXPECT_FALSE(animator->IsMatchingTarget());
    }
    // Completing a match only asks the next evaluation to snap; it is still running until then.
    animator->MatchTarget(place, Quaternionf::Identity(), 0, mask, 0.9f, 0.95f);
    animator->InterruptMatchTarget(true);
    EXPECT_TRUE(animator->IsMatchingTarget());
}

TEST_F(AnimatorRootMotionTest, TargetRotationTurnsOnlyTheGoalsByTheirOffsets)
{
    Animator* animator = LoadBoundGateAnimator();
    ASSERT_NE(animator, nullptr);
    const animation::AvatarInput& input = *animator->GetAvatarSet().input;
    animator->SetTarget(1, 0.25f);
    EXPECT_EQ(input.m_TargetIndex, 1);
    EXPECT_FLOAT_EQ(input.m_TargetTime, 0.25f);
    ExpectSameRotation(animator->GetTargetRotation(), Quaternionf::Identity());
    for (int32_t target = 2; target <= 5; ++target) {
        SCOPED_TRACE(target);
        animator->SetTarget(target, 0.5f);
        const math::float4 offset = math::normalize(human::GoalRotationOffset(target - 2));
        ExpectSameRotation(animator->GetTargetRotation(), Quaternionf(offset.x(), offset.y(), offset.z(), offset.w()));
    }
    animator->SetTarget(6, 0.75f);
    EXPECT_EQ(input.m_TargetIndex, 5);
    EXPECT_FLOAT_EQ(input.m_TargetTime, 0.5f);
}

TEST_F(AnimatorRootMotionTest, RootMotionMovesTheObjectOnlyWhenAskedAndNotTakenAndTheRootFollowsTheObject)
{
    Animator* animator = LoadBoundGateAnimator();
    ASSERT_NE(animator, nullptr);
    Transform& transform = TransformOf(*animator);
    const Vector3f start = transform.GetPosition();
    const Vector3f elsewhere(10.0f, 0.5f, -3.0f);

    // Without a handler and without applyRootMotion the object stays and the root comes back to it.
    animator->SetApplyRootMotion(false);
    animator->SetRootPosition(elsewhere);
    animator->ApplyRootMotion();
    ExpectNear(transform.GetPosition(), start);
    ExpectNear(animator->GetRootPosition(), start);
    EXPECT_EQ(animator->GetAnimatorFlags() & kAnimatorApplyingRootMotion, 0);

    // Outside ApplyRootMotion the built-in motion does nothing.
    animator->SetApplyRootMotion(true);
    animator->SetRootPosition(elsewhere);
    animator->ApplyBuiltinRootMotion();
    ExpectNear(transform.GetPosition(), start);

    // With applyRootMotion the object goes where the root motion took the root.
    animator->ApplyRootMotion();
    ExpectNear(transform.GetPosition(), elsewhere);

    // A body that takes the move keeps the transform to itself, and the root follows the object again.
    ASSERT_NE(AddComponent(animator->GetGameObject(), MoveTaker::kClassID, nullptr), nullptr);
    animator->SetRootPosition(start);
    animator->ApplyRootMotion();
    EXPECT_EQ(MoveTaker::s_Taken, 1);
    ExpectNear(transform.GetPosition(), elsewhere);
    ExpectNear(animator->GetRootPosition(), elsewhere);
}

TEST_F(AnimatorRootMotionTest, AMoveHandlerGetsTheBuiltInMotionOnlyByAskingForIt)
{
    Animator* animator = LoadBoundGateAnimator();
    ASSERT_NE(animator, nullptr);
    Transform& transform = *animator->GetGameObject().QueryTransform();
    const Vector3f start = transform.GetPosition();
    const Vector3f elsewhere(-6.0f, 1.0f, 4.0f);
    ASSERT_NE(AddComponent(animator->GetGameObject(), MoveHandler::kClassID, nullptr), nullptr);
    MoveHandler::s_Moves = 0;
    MoveHandler::s_ApplyBuiltin = false;

    // The handler takes the move even with applyRootMotion on: the object stays.
    animator->SetApplyRootMotion(true);
    animator->SetRootPosition(elsewhere);
    animator->ApplyRootMotion();
    EXPECT_EQ(MoveHandler::s_Moves, 1);
    ExpectNear(transform.GetPosition(), start);

    // Asking for the built-in motion from the handler applies it.
    MoveHandler::s_ApplyBuiltin = true;
    animator->SetRootPosition(elsewhere);
    animator->ApplyRootMotion();
    MoveHandler::s_ApplyBuiltin = false;
    EXPECT_EQ(MoveHandler::s_Moves, 2);
    ExpectNear(transform.GetPosition(), elsewhere);
}

TEST_F(AnimatorRootMotionTest, AnUnboundAnimatorAnswersNeutrallyAndIgnoresSetters)
{
    Animator* animator = LoadBoundGateAnimator();
    ASSERT_NE(animator, nullptr);
    animator->GetGameObject().SetActive(false);
    ASSERT_FALSE(animator->IsInitialized());
    animator->SetRootPosition(Vector3f(1.0f, 2.0f, 3.0f));
    animator->SetFeetPivotActive(0.5f);
    animator->SetStabilizeFeet(true);
    animator->SetLayersAffectMassCenter(true);
    ExpectNear(animator->GetRootPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    ExpectSameRotation(animator->GetRootRotation(), Quaternionf::Identity());
    EXPECT_EQ(animator->GetFeetPivotActive(), 0.0f);
    EXPECT_FALSE(animator->GetStabilizeFeet());
    EXPECT_FALSE(animator->GetLayersAffectMassCenter());
    EXPECT_EQ(animator->GetPivotWeight(), 0.0f);
    EXPECT_EQ(animator->GetGravityWeight(), 0.0f);
    animator->MatchTarget(Vector3f(0, 0, 0), Quaternionf::Identity(), 0, MatchTargetWeightMask(), 0.0f, 1.0f);
    EXPECT_FALSE(animator->IsMatchingTarget());
}

TEST_F(AnimatorRootMotionTest, TheWriteBackPutsCurveValuesOnTheChildTransforms)
{
    Animator* animator = LoadBoundGateAnimator();
    ASSERT_NE(animator, nullptr);
    const animation::GenericBindingConstant* bindings = animator->GetControllerSet().bindings;
    ASSERT_EQ(bindings->m_TransformWriteCount, 1);
    const animation::TransformWrite& bar = bindings->m_TransformWrites[0];
    ASSERT_NE(bar.transform, nullptr);
    ASSERT_GE(bar.positionSlot, 0);
    animation::ValueArray& values = *animator->GetAvatarSet().workspace->m_Values;
    values.m_PositionValues[bar.positionSlot] = math::float4(0.0f, 1.25f, 0.0f, 0.0f);
    const Vector3f gatePlace = TransformOf(*animator).GetPosition();

    animator->WriteBackPose();
    ExpectNear(bar.transform->GetLocalPosition(), Vector3f(0.0f, 1.25f, 0.0f));
    ExpectNear(TransformOf(*animator).GetPosition(), gatePlace);
    // Only optimised hierarchies keep a global pose to report as fresh.
    EXPECT_FALSE(animator->GetAvatarSet().writeBackDone);
    EXPECT_FALSE(animator->IsRootPositionOrRotationControlledByCurves());
}

TEST_F(AnimatorRootMotionTest, AnOptimisedHierarchyWritesItsExposedTransformsWithIdentityAxesWhenDegenerate)
{
    Animator* animator = LoadBoundGateAnimator();
    ASSERT_NE(animator, nullptr);
    animator->SetHasTransformHierarchy(false);
    ASSERT_TRUE(animator->EnsureInitialized());
    const AvatarBindingSet& set = animator->GetAvatarSet();
    ASSERT_NE(set.skeleton, nullptr);
    ASSERT_GT(set.skeleton->m_ExposedCount, 0);
    const animation::ExposedTransform& exposed = set.skeleton->m_Exposed[0];
    ASSERT_NE(exposed.transform, nullptr);
    const Vector3f before = exposed.transform->GetLocalPosition();

    // A sound root: the node's place relative to the root is its reference place.
    animator->WriteBackPose();
    EXPECT_TRUE(set.writeBackDone);
    ExpectNear(exposed.transform->GetLocalPosition(), before);
    ExpectSameRotation(exposed.transform->GetLocalRotation(), Quaternionf::Identity());

    // A turned root squashed to almost nothing leaves the node axes too short to carry a rotation.
    exposed.transform->SetLocalRotation(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    animation::xform& root = set.memory->m_AvatarX;
    root.q = math::float4(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    root.s = math::float4(1e-8f, 1e-8f, 1e-8f, 1.0f);
    animator->WriteBackPose();
    ExpectSameRotation(exposed.transform->GetLocalRotation(), Quaternionf::Identity());
}

// The gate with the physics classes, the kit running and a physics manager loaded.
class AnimatorRigidbodyTest : public AnimatorRootMotionTest
{
protected:
    void SetUp() override
    {
        ResetPhysicsKitStandIn();
        AnimatorRootMotionTest::SetUp();
        m_Physics = Make<PhysicsManager>();
        ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, m_Physics);
        m_Physics->AwakeAfterLoad(0);
    }

    void TearDown() override
    {
        // Bodies give their kit actors back while the kit still runs.
        ObjectPtrArray bodies;
        FindObjectsOfClass(Rigidbody::kClassID, bodies, false);
        for (Object* body : bodies)
            body->PrepareForDeletion();
        ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, nullptr);
        AnimatorRootMotionTest::TearDown();
        ResetPhysicsKitStandIn();
    }

    void RecordMoreClassCallbacks() override
    {
        AnimatorRootMotionTest::RecordMoreClassCallbacks();
        RegisterPhysicsClassCallbacks();
    }

    PhysicsManager* m_Physics = nullptr;
};

TEST_F(AnimatorRigidbodyTest, ARigidbodyTakesTheFramesBuiltInMoveAndLeavesTheTransformAlone)
{
    Animator* animator = LoadBoundGateAnimator();
    ASSERT_NE(animator, nullptr);
    Transform& transform = TransformOf(*animator);
    const Vector3f start = transform.GetPosition();
    const Quaternionf startRotation = transform.GetRotation();
    const Vector3f elsewhere = start + Vector3f(4.0f, 0.0f, -2.0f);
    const Quaternionf turned(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    const float dot = startRotation.x * turned.x + startRotation.y * turned.y + startRotation.z * turned.z +
                      startRotation.w * turned.w;
    ASSERT_LT(std::fabs(dot), 0.99f) << "the gate already faces the turned rotation";
    animator->SetApplyRootMotion(true);

    // Alone, the Animator's built-in motion puts the object where its root went.
    animator->SetRootPosition(elsewhere);
    animator->SetRootRotation(turned);
    Frame(1.0 / 30.0);
    ExpectNear(transform.GetPosition(), elsewhere);
    ExpectSameRotation(transform.GetRotation(), turned);
    transform.SetPositionAndRotation(start, startRotation);

    // With a body on the object the body takes the move: its velocity becomes the root motion's (none on the gate)
    // and it turns to the root's rotation, while the transform stays for the physics step to move.
    auto* body = static_cast<Rigidbody*>(AddComponent(animator->GetGameObject(), Rigidbody::kClassID, nullptr));
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->GetActor(), nullptr);
    body->SetVelocity(Vector3f(3.0f, 0.0f, 0.0f));
    animator->SetRootPosition(elsewhere);
    animator->SetRootRotation(turned);
    Frame(1.0 / 30.0);
    ExpectNear(transform.GetPosition(), start);
    ExpectSameRotation(transform.GetRotation(), startRotation);
    ExpectNear(body->GetVelocity(), Vector3f(0.0f, 0.0f, 0.0f));
    ExpectSameRotation(body->GetRotation(), turned);
    // The root comes back to the object for the next evaluation.
    ExpectNear(animator->GetRootPosition(), start);
}

} // namespace
