#include "Runtime/Animation/Evaluation/Human/HumanIK.h"
#include "Runtime/Animation/Evaluation/Human/HumanSetup.h"
#include "Runtime/Animation/Evaluation/Human/MuscleSpace.h"
#include "Runtime/Animation/Evaluation/Human/Retarget.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Animation/Evaluation/Tests/Support/Float4Checks.h"
#include "Runtime/Animation/Evaluation/Tests/Support/HumanFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/TPoseHuman.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace retargettests {
namespace {

using animation::SkeletonPose;
using animation::xform;
using float4checks::AxisAngle;
using float4checks::ExpectNear4;
using float4checks::ExpectSameRotation;
using math::float4;

constexpr float kDegree = float4checks::kTestPi / 180.0f;

// The small fixture's T-pose with a skeleton root above Hips, as avatars have: node 0 is the root, every body node
// follows one index later.
human::Human* MakeRootedHuman(BlobAllocator& allocator)
{
    using namespace animation;
    human::Human* result = NewBlobElements<human::Human>(allocator, 1);
    const uint32_t count = human::kBoneCount + 1;
    Skeleton* skeleton = NewSkeleton(count, count, allocator);
    SkeletonPose* pose = NewSkeletonPose(*skeleton, allocator);
    skeleton->m_Node[0].m_ParentId = -1;
    skeleton->m_Node[0].m_AxesId = -1;
    for (uint32_t index = 0; index < static_cast<uint32_t>(human::kBoneCount); ++index) {
        const human_fixture::FixtureNode& body = human_fixture::kBodyNodes[index];
        const uint32_t node = index + 1;
        skeleton->m_Node[node].m_ParentId = body.parent + 1;
        skeleton->m_Node[node].m_AxesId = static_cast<int32_t>(node);
        skeleton->m_ID[node] = 1000 + node;
        skeleton->m_AxesArray[node] = human_fixture::FixtureAxes(human::BoneAxesDefault(body.bone), false, body.length);
        pose->m_X[node].t = float4(body.x, body.y, body.z, 0.0f);
        result->m_HumanBoneIndex[size_t(body.bone)] = static_cast<int32_t>(node);
    }
    result->m_LeftHand.Set(NewBlobElements<human::Hand>(allocator, 1));
    result->m_RightHand.Set(NewBlobElements<human::Hand>(allocator, 1));
    result->m_Skeleton.Set(skeleton);
    result->m_SkeletonPose.Set(pose);
    return result;
}

// The poses a retarget works with, all of one skeleton.
struct RetargetPoses
{
    RetargetPoses(const animation::Skeleton& skeleton, BlobAllocator& allocator)
        : skeleton(skeleton), globalA(animation::NewSkeletonPose(skeleton, allocator)),
          globalB(animation::NewSkeletonPose(skeleton, allocator)),
          localB(animation::NewSkeletonPose(skeleton, allocator)),
          localC(animation::NewSkeletonPose(skeleton, allocator))
    {
    }

    const animation::Skeleton& skeleton;
    SkeletonPose* globalA;
    SkeletonPose* globalB;
    SkeletonPose* localB;
    SkeletonPose* localC;
    human::HumanPose pose;
    human::HumanPose work;
};

struct RootedHuman
{
    CountingBlobAllocator allocator;
    human::Human* human = MakeRootedHuman(allocator);
};

struct RetargetRig : ::testing::Test, RootedHuman, RetargetPoses
{
    RetargetRig() : RetargetPoses(*human->m_Skeleton, allocator) {}

    SkeletonPose* local = animation::NewSkeletonPose(skeleton, allocator);

    void SetUp() override { CopyInto(*human->m_SkeletonPose, *local); }

    int32_t Node(int32_t bone) const { return human->m_HumanBoneIndex[bone]; }
    xform& Local(int32_t bone) { return local->m_X[Node(bone)]; }

    void CopyInto(const SkeletonPose& from, SkeletonPose& to) const
    {
        for (uint32_t node = 0; node < skeleton.m_Count; ++node)
            to.m_X[node] = from.m_X[node];
    }
    void RetargetFrom(const SkeletonPose& in)
    {
        human::RetargetFrom(*human, in, pose, *globalA, *globalB, *localB, *localC, nullptr);
    }
    // The rotation of node relative to top's parent.
    float4 RotationBelow(const SkeletonPose& pose, int32_t node, int32_t top) const
    {
        float4 q = pose.m_X[node].q;
        for (int32_t above = skeleton.m_Node[node].m_ParentId; node != top; above = skeleton.m_Node[above].m_ParentId) {
            q = math::QuatProduct(pose.m_X[above].q, q);
            node = above;
        }
        return math::normalize(q);
    }
    float4 MainAxis(const float4& q) const { return animation::QuatMulVec(q, float4(1.0f, 0.0f, 0.0f, 0.0f)); }
    // The end keeps its rotation relative to top's parent and top keeps its main axis.
    void ExpectEndKeptAndTopAimed(int32_t top, int32_t end, const float4& kept, const float4& topAxis) const
    {
        ExpectSameRotation(RotationBelow(*local, end, top), kept, 1e-4f);
        ExpectNear4(MainAxis(local->m_X[top].q), topAxis, 1e-4f);
    }
    void ExpectPosesEqual(const SkeletonPose& a, const SkeletonPose& b) const
    {
        for (uint32_t node = 0; node < skeleton.m_Count; ++node) {
            SCOPED_TRACE(node);
            ExpectNear4(a.m_X[node].t, b.m_X[node].t, 0.0f);
            ExpectNear4(a.m_X[node].q, b.m_X[node].q, 0.0f);
        }
    }
    void ExpectFinite(const SkeletonPose& a) const
    {
        for (uint32_t node = 0; node < skeleton.m_Count; ++node)
            for (int lane = 0; lane < 4; ++lane) {
                ASSERT_TRUE(std::isfinite(a.m_X[node].t[lane])) << node;
                ASSERT_TRUE(std::isfinite(a.m_X[node].q[lane])) << node;
            }
    }
};

TEST_F(RetargetRig, TheSetUpPoseRoundTripsThroughAHumanPose)
{
    RetargetFrom(*local);
    for (float muscle : pose.m_DoFArray)
        EXPECT_NEAR(muscle, 0.0f, 1e-4f);
    animation::PoseToGlobal(skeleton, *local, *globalA);
    ExpectNear4(pose.m_RootX.t, human::HumanCenterOfMass(*human, *globalA), 1e-5f);
    ExpectSameRotation(pose.m_RootX.q, float4(0.0f, 0.0f, 0.0f, 1.0f), 1e-5f);

    SkeletonPose& out = *localB;
    human::RetargetTo(*human, pose, nullptr, xform(), work, out, *globalB);
    // The root stands at the centre of mass and Hips hangs from it where the set-up pose has it.
    animation::PoseToGlobal(skeleton, out, *globalB);
    ExpectNear4(globalB->m_X[Node(human::kHips)].t, globalA->m_X[Node(human::kHips)].t, 1e-4f);
    for (uint32_t node = 1; node < skeleton.m_Count; ++node) {
        SCOPED_TRACE(node);
        ExpectNear4(globalB->m_X[node].t, globalA->m_X[node].t, 1e-4f);
        ExpectSameRotation(globalB->m_X[node].q, globalA->m_X[node].q, 1e-4f);
    }
}

TEST_F(RetargetRig, ARootScaleAndAvatarTransformPlaceTheRootAndGoals)
{
    human->m_Scale = 2.0f;
    RetargetFrom(*local);
    animation::PoseToGlobal(skeleton, *local, *globalA);
    ExpectNear4(pose.m_RootX.t * float4(2.0f), human::HumanCenterOfMass(*human, *globalA), 1e-5f);

    xform avatarX;
    avatarX.t = float4(3.0f, 0.0f, -1.0f, 0.0f);
    avatarX.q = AxisAngle(0.0f, 1.0f, 0.0f, 30.0f * kDegree);
    human::RetargetTo(*human, pose, nullptr, avatarX, work, *localB, *globalB);
    const xform expectedRoot = animation::xformMul(avatarX, xform{pose.m_RootX.t * float4(2.0f), pose.m_RootX.q});
    ExpectNear4(work.m_RootX.t, expectedRoot.t, 1e-5f);
    ExpectNear4(localB->m_X[0].t, expectedRoot.t, 1e-5f);
    ExpectSameRotation(work.m_RootX.q, avatarX.q, 1e-5f);
}

TEST_F(RetargetRig, FootGoalsSitAtTheSoleAndWriteBackToTheAnkle)
{
    // Turn the left leg so the foot's axes point somewhere other than the avatar's axes.
    Local(human::kLeftUpperLeg).q = AxisAngle(1.0f, 0.2f, 0.0f, 30.0f * kDegree);
    Local(human::kLeftFoot).q = AxisAngle(0.0f, 0.0f, 1.0f, -20.0f * kDegree);
    RetargetFrom(*local);
    animation::PoseToGlobal(skeleton, *local, *globalA);

    const xform root{pose.m_RootX.t, pose.m_RootX.q};
    for (int32_t goal : {human::kLeftFootGoal, human::kRightFootGoal, human::kLeftHandGoal}) {
        SCOPED_TRACE(goal);
        const int32_t node = Node(human::kGoalTable[goal].bone);
        const xform placed = animation::xformMul(root, pose.m_GoalArray[goal].m_X);
        const float length = goal == human::kLeftHandGoal ? 0.0f : skeleton.m_AxesArray[node].m_Length;
        const float4 sole = globalA->m_X[node].t + animation::QuatMulVec(placed.q, float4(length, 0.0f, 0.0f, 0.0f));
        ExpectNear4(placed.t, sole, 1e-5f);
        ExpectSameRotation(placed.q, globalA->m_X[node].q, 1e-5f);

        human::HumanPose goals = pose;
        goals.m_GoalArray[goal].m_X = placed;
        human::RetargetTo(*human, pose, &goals, xform(), work, *localB, *globalB);
        ExpectNear4(work.m_GoalArray[goal].m_X.t, globalA->m_X[node].t, 1e-5f);
    }
}

TEST_F(RetargetRig, WithoutChestTheSpineSegmentCentreComesFromTheUpperArms)
{
    human->m_HumanBoneIndex[human::kChest] = -1;
    for (float& mass : human->m_HumanBoneMass.m_Data)
        mass = 0.0f;
    human->m_HumanBoneMass[human::kSpine] = 1.0f;
    RetargetFrom(*local);
    animation::PoseToGlobal(skeleton, *local, *globalA);
    const auto at = [&](int32_t bone) { return globalA->m_X[Node(bone)].t; };
    const float4 expected =
        (at(human::kLeftUpperArm) + at(human::kRightUpperArm)) * float4(0.45f) + at(human::kSpine) * float4(0.1f);
    ExpectNear4(pose.m_RootX.t, expected, 1e-5f);
}

TEST_F(RetargetRig, RemoveMiddleBendLeavesAStraightLimbAlone)
{
    Local(human::kLeftUpperArm).q = AxisAngle(0.3f, 1.0f, 0.2f, 25.0f * kDegree);
    Local(human::kLeftLowerArm).q = AxisAngle(0.0f, 0.0f, 1.0f, 40.0f * kDegree); // bent only on its muscle axis
    CopyInto(*local, *localB);
    EXPECT_EQ(human::RemoveMiddleBend(*human, *local, *localC, human::kLeftUpperArm, human::kLeftLowerArm, 0.1f, 10),
              0);
    ExpectPosesEqual(*local, *localB);
}

TEST_F(RetargetRig, RemoveMiddleBendMovesTheSidewaysBendIntoTheUpperBone)
{
    const int32_t upper = Node(human::kLeftUpperArm), lower = Node(human::kLeftLowerArm);
    Local(human::kLeftUpperArm).q = AxisAngle(0.3f, 1.0f, 0.2f, 25.0f * kDegree);
    Local(human::kLeftLowerArm).q =
        math::QuatProduct(AxisAngle(0.0f, 0.0f, 1.0f, 40.0f * kDegree), AxisAngle(0.0f, 1.0f, 0.0f, 20.0f * kDegree));
    const float4 kept = RotationBelow(*local, lower, upper);
    const float4 upperAxis = MainAxis(local->m_X[upper].q);

    EXPECT_GT(human::RemoveMiddleBend(*human, *local, *localC, human::kLeftUpperArm, human::kLeftLowerArm, 0.1f, 10),
              0);
    const float4 muscles = human::NodeMuscles(skeleton, *local, lower);
    ExpectEndKeptAndTopAimed(upper, lower, kept, upperAxis);
    // What is left of the bend on Y, measured as the lower bone's swing about Y in its axes frame.
    const animation::Axes& axes = skeleton.m_AxesArray[lower];
    const float4 r = math::QuatProduct(math::QuatConjugate(axes.m_PreQ), local->m_X[lower].q);
    const float tx = r.x() / r.w();
    const float ty = (r.y() / r.w() - tx * r.z() / r.w()) / (1.0f + tx * tx);
    // Each pass takes about a quarter of the bend; ten passes leave well under a tenth of the 22.5 degrees.
    EXPECT_LT(std::fabs(2.0f * std::atan(ty)) / kDegree, 2.0f);
    EXPECT_GT(std::fabs(muscles.z()), 0.1f); // the real elbow bend stays
}

TEST_F(RetargetRig, MoveEndTwistHandsTheTwistToTheMiddleBone)
{
    const int32_t middle = Node(human::kLeftLowerArm), end = Node(human::kLeftHand);
    Local(human::kLeftLowerArm).q = AxisAngle(0.0f, 0.0f, 1.0f, 30.0f * kDegree);
    Local(human::kLeftHand).q =
        math::QuatProduct(AxisAngle(1.0f, 0.0f, 0.0f, 50.0f * kDegree), AxisAngle(0.0f, 0.0f, 1.0f, 15.0f * kDegree));
    const float4 kept = RotationBelow(*local, end, middle);
    const float4 middleAxis = MainAxis(local->m_X[middle].q);

    EXPECT_GT(human::MoveEndTwist(*human, *local, *localC, human::kLeftLowerArm, human::kLeftHand, 0.1f, 5), 0);
    ExpectEndKeptAndTopAimed(middle, end, kept, middleAxis);
    const float4 q = local->m_X[end].q;
    EXPECT_LT(std::fabs(2.0f * std::atan(q.x() / q.w())) / kDegree, 0.5f);
}

TEST_F(RetargetRig, TwistSolveKeepsTheGivenFractionOfEachTwist)
{
    human->m_ForeArmTwist = 0.25f;
    const int32_t bone = Node(human::kLeftLowerArm), child = Node(human::kLeftHand);
    Local(human::kLeftLowerArm).q =
        math::QuatProduct(AxisAngle(0.0f, 0.0f, 1.0f, 30.0f * kDegree), AxisAngle(1.0f, 0.0f, 0.0f, 40.0f * kDegree));
    const float4 kept = RotationBelow(*local, child, bone);
    const float4 axis = MainAxis(local->m_X[bone].q);
    const float twist = human::NodeMuscles(skeleton, *local, bone).x();

    human::TwistSolve(*human, *local, *globalB);
    EXPECT_NEAR(human::NodeMuscles(skeleton, *local, bone).x(), 0.25f * twist, 0.01f);
    ExpectEndKeptAndTopAimed(bone, child, kept, axis);
}

TEST_F(RetargetRig, TranslationDoFAreReadAndAppliedOnlyWhenTheHumanHasThem)
{
    const float4 offset(0.01f, 0.02f, -0.03f, 0.0f);
    const float4 setUpSpine = human->m_SkeletonPose->m_X[Node(human::kSpine)].t;
    human->m_Scale = 1.5f;
    human->m_HasTDoF = true;
    // Measured as they are, the offsets hold each bone's place in the set-up pose; they serve as the reference.
    human::HumanPose measured;
    animation::PoseToGlobal(skeleton, *local, *globalA);
    CopyInto(*local, *localB);
    human::ReadTDoF(*human, *globalA, nullptr, measured, *localB, *globalB);
    ExpectNear4(measured.m_TDoFArray[0], setUpSpine / float4(1.5f), 1e-6f);
    float4 reference[human::kTDoFCount];
    for (int32_t entry = 0; entry < human::kTDoFCount; ++entry)
        reference[entry] = measured.m_TDoFArray[entry] * float4(1.5f);

    pose.m_TDoFArray[0] = offset;
    human::ApplyTDoF(*human, pose, *local, *globalB);
    ExpectNear4(local->m_X[Node(human::kSpine)].t, setUpSpine + offset * float4(1.5f), 1e-6f);
    animation::PoseToGlobal(skeleton, *local, *globalA);
    CopyInto(*local, *localB);
    human::ReadTDoF(*human, *globalA, reference, measured, *localB, *globalB);
    ExpectNear4(measured.m_TDoFArray[0], offset, 1e-6f);
    for (int32_t entry = 1; entry < human::kTDoFCount; ++entry)
        ExpectNear4(measured.m_TDoFArray[entry], float4(0.0f), 1e-6f);

    human::RetargetFrom(*human, *local, pose, *globalA, *globalB, *localB, *localC, reference);
    ExpectNear4(pose.m_TDoFArray[0], offset, 1e-5f);
    human::RetargetTo(*human, pose, nullptr, xform(), work, *localB, *globalB);
    ExpectNear4(localB->m_X[Node(human::kSpine)].t, setUpSpine + offset * float4(1.5f), 1e-5f);

    human->m_HasTDoF = false;
    human::RetargetFrom(*human, *local, pose, *globalA, *globalB, *localB, *localC, reference);
    ExpectNear4(pose.m_TDoFArray[0], float4(0.0f), 0.0f);
    pose.m_TDoFArray[0] = offset;
    human::RetargetTo(*human, pose, nullptr, xform(), work, *localB, *globalB);
    ExpectNear4(localB->m_X[Node(human::kSpine)].t, setUpSpine, 0.0f);
}

// A pose may scale a node to nothing (a clip hiding it), and a scale's fourth lane is carried along as whatever it
// holds: measuring the translation DoF from such a node divides by neither (the address flavour traps on it).
TEST_F(RetargetRig, TranslationDoFAreMeasuredFromANodeScaledToNothing)
{
    human->m_HasTDoF = true;
    Local(human::kHips).s = float4(0.0f, 1.0f, 1.0f, 0.0f);
    Local(human::kSpine).s = float4(0.0f);
    animation::PoseToGlobal(skeleton, *local, *globalA);
    CopyInto(*local, *localB);
    human::HumanPose measured;
    human::ReadTDoF(*human, *globalA, nullptr, measured, *localB, *globalB);
    for (const float4& entry : measured.m_TDoFArray)
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_TRUE(std::isfinite(entry[lane]));
}

TEST_F(RetargetRig, AChainWithAnUnmappedBoneIsSkipped)
{
    Local(human::kLeftLowerArm).q =
        math::QuatProduct(AxisAngle(0.0f, 0.0f, 1.0f, 40.0f * kDegree), AxisAngle(0.0f, 1.0f, 0.0f, 20.0f * kDegree));
    Local(human::kLeftHand).q = AxisAngle(1.0f, 0.0f, 0.0f, 50.0f * kDegree);
    human->m_HumanBoneIndex[human::kLeftLowerArm] = -1;
    CopyInto(*local, *localB);
    EXPECT_EQ(human::RemoveMiddleBend(*human, *local, *localC, human::kLeftUpperArm, human::kLeftLowerArm, 0.1f, 10),
              0);
    EXPECT_EQ(human::MoveEndTwist(*human, *local, *localC, human::kLeftLowerArm, human::kLeftHand, 0.1f, 5), 0);
    human::TwistSolve(*human, *local, *globalB);
    const xform& hand = local->m_X[Node(human::kLeftHand)];
    ExpectNear4(hand.q, localB->m_X[Node(human::kLeftHand)].q, 0.0f);
    ExpectNear4(local->m_X[Node(human::kLeftUpperArm)].q, localB->m_X[Node(human::kLeftUpperArm)].q, 0.0f);

    RetargetFrom(*local);
    for (float muscle : pose.m_DoFArray)
        ASSERT_TRUE(std::isfinite(muscle));
    human::RetargetTo(*human, pose, nullptr, xform(), work, *localB, *globalB);
    ExpectFinite(*localB);
}

// Stored humans may map a limb's end onto a node that does not hang below the limb (the skeleton's root, or the
// other side); there is no chain to keep the end's rotation along, so the limb is left as it is.
TEST_F(RetargetRig, ALimbWhoseEndIsNotBelowItIsLeftAlone)
{
    Local(human::kLeftLowerArm).q =
        math::QuatProduct(AxisAngle(0.0f, 0.0f, 1.0f, 40.0f * kDegree), AxisAngle(1.0f, 0.0f, 0.0f, 30.0f * kDegree));
    for (const int32_t endNode : {0, Node(human::kRightHand)}) {
        SCOPED_TRACE(endNode);
        human->m_HumanBoneIndex[human::kLeftHand] = endNode;
        CopyInto(*local, *localB);
        human::TwistSolve(*human, *local, *globalB);
        EXPECT_EQ(human::MoveEndTwist(*human, *local, *localC, human::kLeftLowerArm, human::kLeftHand, 0.1f, 5), 0);
        for (const int32_t node : {0, Node(human::kLeftLowerArm), Node(human::kRightHand)})
            ExpectNear4(local->m_X[node].q, localB->m_X[node].q, 1e-6f);
    }
}

TEST_F(RetargetRig, AHumanWithoutHipsOrAPoseShorterThanTheSkeletonIsRefused)
{
    Local(human::kLeftLowerArm).q = AxisAngle(0.0f, 0.0f, 1.0f, 40.0f * kDegree);
    pose.m_DoFArray[5] = 0.5f;
    for (const bool shortPose : {false, true}) {
        SCOPED_TRACE(shortPose);
        const int32_t hips = human->m_HumanBoneIndex[human::kHips];
        if (shortPose)
            localB->m_Count = skeleton.m_Count - 1;
        else
            human->m_HumanBoneIndex[human::kHips] = -1;
        const human::HumanPose before = pose;
        RetargetFrom(*local);
        EXPECT_EQ(std::memcmp(&pose, &before, sizeof(pose)), 0);
        human::RetargetTo(*human, pose, nullptr, xform(), work, *globalA, *localB);
        for (uint32_t node = 0; node < skeleton.m_Count; ++node)
            ExpectNear4(globalA->m_X[node].t, float4(0.0f), 0.0f);
        human->m_HumanBoneIndex[human::kHips] = hips;
        localB->m_Count = skeleton.m_Count;
    }
}

TEST_F(RetargetRig, AlignLimbLeavesALimbWithTwoJointsAtOnePointAlone)
{
    // Lower arm and hand at the elbow: the limb's end sits on its top, so there is no direction to turn.
    Local(human::kLeftLowerArm).t = float4(0.0f);
    Local(human::kLeftHand).t = float4(0.0f);
    animation::PoseToGlobal(skeleton, *local, *globalA);
    CopyInto(*globalA, *globalB);
    CopyInto(*local, *localB);
    human::AlignLimb(*human, *globalA, *localB, *globalB, human::kLeftHand, human::kLeftUpperArm);
    ExpectPosesEqual(*localB, *local);
    ExpectPosesEqual(*globalB, *globalA);

    RetargetFrom(*local);
    for (float muscle : pose.m_DoFArray)
        ASSERT_TRUE(std::isfinite(muscle));
    ExpectFinite(*localB);
}

// Stored values that retargeting and IK would divide by: each is refused by the check with its field or is data the
// steps take as it is, and either way the steps run on it without dividing by zero (the address flavour traps on
// a float division by zero here) and give finite poses.
TEST_F(RetargetRig, StoredZerosAreRefusedOrTakenAndNeverDividedBy)
{
    struct Case
    {
        const char* what;
        const char* refusedField; // null: the check takes it
        void (*store)(human::Human& human);
    };
    const Case cases[] = {
        {"scale 0", "m_Scale", [](human::Human& h) { h.m_Scale = 0.0f; }},
        // An axis without a muscle has limits 0 and reads 0.
        {"limits 0", nullptr,
         [](human::Human& h) {
             animation::Axes& axes =
                 h.m_Skeleton->m_AxesArray[h.m_Skeleton->m_Node[h.m_HumanBoneIndex[human::kLeftLowerArm]].m_AxesId];
             axes.m_Limit.m_Min = float4(0.0f);
             axes.m_Limit.m_Max = float4(0.0f);
         }},
        {"stretch 0", nullptr, [](human::Human& h) { h.m_ArmStretch = 0.0f; }},
        {"masses 0", nullptr,
         [](human::Human& h) {
             for (float& mass : h.m_HumanBoneMass.m_Data)
                 mass = 0.0f;
         }},
    };
    Local(human::kLeftUpperArm).q = AxisAngle(0.3f, 1.0f, 0.2f, 25.0f * kDegree);
    Local(human::kLeftLowerArm).q = AxisAngle(0.0f, 1.0f, 1.0f, 40.0f * kDegree);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        RootedHuman stored;
        test.store(*stored.human);
        const char* field = nullptr;
        EXPECT_EQ(test.refusedField == nullptr, human::ValidateHuman(*stored.human, &field));
        EXPECT_STREQ(test.refusedField, field);

        human::HumanPose measured;
        human::RetargetFrom(*stored.human, *local, measured, *globalA, *globalB, *localB, *localC, nullptr);
        for (int lane = 0; lane < 3; ++lane)
            EXPECT_TRUE(std::isfinite(measured.m_RootX.t[lane]));
        for (float muscle : measured.m_DoFArray)
            ASSERT_TRUE(std::isfinite(muscle));
        human::RetargetTo(*stored.human, measured, nullptr, xform(), work, *localB, *globalB);
        ExpectFinite(*localB);
        animation::PoseToGlobal(skeleton, *localB, *globalB);
        // An arm reaching far past its length, with the human's own stretch.
        human::LimbStretch(skeleton, *localB, *globalB, Node(human::kLeftUpperArm), Node(human::kLeftLowerArm),
                           Node(human::kLeftHand), float4(-5.0f, 1.5f, 0.0f, 0.0f), stored.human->m_ArmStretch);
        ExpectFinite(*localB);
    }
}

// The shared T-pose human, set up as the avatar builder does it.
struct TPoseFigure
{
    explicit TPoseFigure(const tpose_fixture::TPoseOptions& options) : figure(allocator, options) {}

    CountingBlobAllocator allocator;
    tpose_fixture::TPoseHuman figure;
};

struct TPoseRig : TPoseFigure, RetargetPoses
{
    explicit TPoseRig(const tpose_fixture::TPoseOptions& options = {})
        : TPoseFigure(options), RetargetPoses(*figure.skeleton, allocator)
    {
    }
    const human::Human& Human() const { return *figure.record; }
    void RetargetFromSetUpPose()
    {
        human::RetargetFrom(Human(), *figure.defaultPose, pose, *globalA, *globalB, *localB, *localC, nullptr);
    }
};

TEST(RetargetTPose, TheSetUpPoseGivesNeutralMusclesAndComesBack)
{
    for (const bool turnedNodes : {false, true}) {
        SCOPED_TRACE(turnedNodes);
        tpose_fixture::TPoseOptions options;
        options.turnedNodes = turnedNodes;
        TPoseRig rig(options);
        ASSERT_TRUE(rig.figure.Built());
        rig.RetargetFromSetUpPose();
        // Muscles measure from each bone's neutral frame; the set-up pose sits there but for the default rows'
        // pre-rotation offsets, which are what the reference pose's own rotations read as.
        human::HumanPose offsets;
        human::BodyToMuscles(rig.Human(), *rig.figure.defaultPose, offsets);
        for (int32_t muscle = 0; muscle < human::kMuscleCount; ++muscle)
            EXPECT_NEAR(rig.pose.m_DoFArray[muscle], offsets.m_DoFArray[muscle], 1e-3f) << human::MuscleName(muscle);
        for (int32_t muscle = 0; muscle < human::kHandMuscleCount; ++muscle)
            EXPECT_NEAR(rig.pose.m_LeftHandPose.m_DoFArray[muscle], offsets.m_LeftHandPose.m_DoFArray[muscle], 1e-3f);

        animation::PoseToGlobal(rig.skeleton, *rig.figure.defaultPose, *rig.globalA);
        const float scale = rig.Human().m_Scale;
        ExpectNear4(rig.pose.m_RootX.t * float4(scale), human::HumanCenterOfMass(rig.Human(), *rig.globalA), 1e-4f);
        ExpectSameRotation(rig.pose.m_RootX.q, float4(0.0f, 0.0f, 0.0f, 1.0f), 1e-5f);

        human::RetargetTo(rig.Human(), rig.pose, nullptr, xform(), rig.work, *rig.localB, *rig.globalB);
        const int32_t hips = rig.figure.Node(human::kHips);
        animation::PoseToGlobal(rig.skeleton, *rig.localB, *rig.globalB);
        ExpectNear4(rig.globalB->m_X[hips].t, rig.globalA->m_X[hips].t, 1e-4f);
        ExpectSameRotation(rig.globalB->m_X[hips].q, rig.globalA->m_X[hips].q, 1e-4f);
        // Below Hips the T-pose comes back as far as muscle space expresses it: a phalange's rotation about an
        // axis without a muscle does not survive its round trip, and each pass through muscles (two in
        // RetargetFrom, one back) adds about 1e-4 from the tangent polynomial to a bone with non-zero muscles.
        SkeletonPose& expressed = *rig.localC;
        human::CopyPose(*rig.figure.defaultPose, expressed);
        human::BodyFromMuscles(rig.Human(), offsets, expressed);
        for (uint32_t node = 1; node < rig.skeleton.m_Count; ++node) {
            if (static_cast<int32_t>(node) == hips)
                continue;
            SCOPED_TRACE(node);
            ExpectNear4(rig.localB->m_X[node].t, rig.figure.defaultPose->m_X[node].t, 1e-4f);
            ExpectSameRotation(rig.localB->m_X[node].q, expressed.m_X[node].q, 2.5e-4f);
        }
    }
}

TEST(RetargetTPose, WithoutChestTheSpineSegmentCentreComesFromTheUpperArmsAndSpine)
{
    tpose_fixture::TPoseOptions options;
    options.chest = false;
    TPoseRig rig(options);
    ASSERT_TRUE(rig.figure.Built());
    human::Human& record = *rig.figure.record;
    for (float& mass : record.m_HumanBoneMass.m_Data)
        mass = 0.0f;
    record.m_HumanBoneMass[human::kSpine] = 1.0f;
    rig.RetargetFromSetUpPose();
    const auto at = [&](int32_t bone) { return rig.figure.Position(rig.figure.Node(bone)); };
    const float4 expected =
        (at(human::kLeftUpperArm) + at(human::kRightUpperArm)) * float4(0.45f) + at(human::kSpine) * float4(0.1f);
    ExpectNear4(rig.pose.m_RootX.t * float4(record.m_Scale), expected, 1e-5f);
}

TEST(RetargetTPose, FootGoalsLieTheirLengthBelowTheAnkleAndWriteBackToIt)
{
    TPoseRig rig;
    ASSERT_TRUE(rig.figure.Built());
    rig.RetargetFromSetUpPose();
    const float scale = rig.Human().m_Scale;
    xform root = rig.pose.m_RootX;
    root.t = root.t * float4(scale);
    human::HumanPose goals = rig.pose;
    for (int32_t goal : {human::kLeftFootGoal, human::kRightFootGoal}) {
        SCOPED_TRACE(goal);
        const int32_t bone = human::kGoalTable[goal].bone;
        xform placed = rig.pose.m_GoalArray[goal].m_X;
        placed.t = placed.t * float4(scale);
        placed = animation::xformMul(root, placed);
        // In the T-pose the foot's down axis is the avatar's -Y.
        const float4 ankle = rig.figure.Position(rig.figure.Node(bone));
        ExpectNear4(placed.t, ankle - float4(0.0f, rig.figure.BoneAxes(bone).m_Length, 0.0f, 0.0f), 1e-5f);
        placed.t = placed.t / float4(scale);
        goals.m_GoalArray[goal].m_X = placed;
    }
    human::RetargetTo(rig.Human(), rig.pose, &goals, xform(), rig.work, *rig.localB, *rig.globalB);
    for (int32_t goal : {human::kLeftFootGoal, human::kRightFootGoal})
        ExpectNear4(rig.work.m_GoalArray[goal].m_X.t,
                    rig.figure.Position(rig.figure.Node(human::kGoalTable[goal].bone)), 1e-5f);
}

TEST(RetargetTPose, RemoveMiddleBendStopsAtOnceOnTheStraightLimbs)
{
    TPoseRig rig;
    ASSERT_TRUE(rig.figure.Built());
    animation::SkeletonPose& local = *rig.localB;
    for (uint32_t node = 0; node < rig.skeleton.m_Count; ++node)
        local.m_X[node] = rig.figure.defaultPose->m_X[node];
    const int32_t limbs[][2] = {{human::kLeftUpperArm, human::kLeftLowerArm},
                                {human::kRightUpperLeg, human::kRightLowerLeg}};
    for (const auto& limb : limbs) {
        EXPECT_EQ(human::RemoveMiddleBend(rig.Human(), local, *rig.localC, limb[0], limb[1], 0.1f, 10), 0);
        for (uint32_t node = 0; node < rig.skeleton.m_Count; ++node)
            ExpectNear4(local.m_X[node].q, rig.figure.defaultPose->m_X[node].q, 0.0f);
    }
}

} // namespace
} // namespace retargettests
