#include "Runtime/Animation/Evaluation/Human/HumanSetup.h"
#include "Runtime/Animation/Evaluation/Human/MuscleSpace.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Evaluation/Tests/Support/Float4Checks.h"
#include "Runtime/Animation/Evaluation/Tests/Support/TPoseHuman.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace humansetuptests {
namespace {

using animation::Axes;
using animation::xform;
using float4checks::AxisAngle;
using float4checks::ExpectNear4;
using float4checks::ExpectSameRotation;
using math::float4;
using tpose_fixture::TPoseHuman;
using tpose_fixture::TPoseOptions;

constexpr float kTolerance = 1e-5f;

// The direction of an axes frame's X axis (the twist axis) in the avatar frame.
float4 TwistAxis(const TPoseHuman& fixture, int32_t node)
{
    return animation::QuatMulVec(
        math::QuatProduct(fixture.setupPose->m_X[size_t(node)].q, fixture.NodeAxes(node).m_PostQ),
        float4(1.0f, 0.0f, 0.0f, 0.0f));
}

float Distance(const float4& a, const float4& b)
{
    const float4 d = a - b;
    return std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
}

bool AxesFinite(const Axes& axes)
{
    for (int lane = 0; lane < 4; ++lane)
        if (!std::isfinite(axes.m_PreQ[lane]) || !std::isfinite(axes.m_PostQ[lane]))
            return false;
    return std::isfinite(axes.m_Length);
}

TEST(HumanSetupRecords, CreateHumanGivesDefaultsAndCounts)
{
    CountingBlobAllocator allocator;
    animation::Skeleton* skeleton = animation::NewSkeleton(1, 0, allocator);
    animation::SkeletonPose* pose = animation::NewSkeletonPose(*skeleton, allocator);
    human::Human* record = human::CreateHuman(skeleton, pose, 2, 3, allocator);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_Skeleton.Get(), skeleton);
    EXPECT_EQ(record->m_SkeletonPose.Get(), pose);
    EXPECT_TRUE(record->m_LeftHand.IsNull());
    ASSERT_EQ(record->m_HandlesCount, 2u);
    ASSERT_EQ(record->m_ColliderCount, 3u);
    EXPECT_EQ(record->m_Handles[1].m_ID, 0xFFFFFFFFu);
    EXPECT_EQ(record->m_ColliderArray[2].m_Type, 1u);
    EXPECT_EQ(record->m_HumanBoneIndex[23], -1);
    EXPECT_EQ(record->m_ColliderIndex[0], -1);
    EXPECT_FLOAT_EQ(record->m_HumanBoneMass[human::kHips], 12.0f / 82.5f);
    EXPECT_FLOAT_EQ(record->m_ArmStretch, 0.05f);

    human::Human* bare = human::CreateHuman(nullptr, nullptr, 0, 0, allocator);
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->m_Skeleton.IsNull());
    EXPECT_TRUE(bare->m_Handles.IsNull());
    EXPECT_TRUE(bare->m_ColliderArray.IsNull());

    human::Hand* hand = human::CreateHand(allocator);
    ASSERT_NE(hand, nullptr);
    for (int32_t index : hand->m_HandBoneIndex.m_Data)
        EXPECT_EQ(index, -1);

    human::FreeHuman(record, allocator);
    human::FreeHuman(bare, allocator);
    human::FreeHand(hand, allocator);
    animation::FreeSkeletonPose(pose, allocator);
    animation::FreeSkeleton(skeleton, allocator);
    EXPECT_EQ(allocator.LiveBlocks(), 0u);
}

// Every refusal on the way gives null and keeps nothing.
TEST(HumanSetupRecords, RefusalsGiveNullAndKeepNothing)
{
    for (size_t allowance = 0; allowance < 3; ++allowance) {
        CountingBlobAllocator allocator(allowance);
        EXPECT_EQ(human::CreateHuman(nullptr, nullptr, 2, 3, allocator), nullptr) << allowance;
        EXPECT_EQ(allocator.LiveBlocks(), 0u) << allowance;
    }
    CountingBlobAllocator refusing(0);
    EXPECT_EQ(human::CreateHand(refusing), nullptr);
}

// The fixture gives back every block, whether it was built or a refusal stopped it.
TEST(HumanSetupFixture, FreesEverythingItTakes)
{
    size_t needed = 0;
    {
        CountingBlobAllocator allocator;
        {
            TPoseHuman fixture(allocator);
            ASSERT_TRUE(fixture.Built());
            EXPECT_TRUE(human::ValidateHuman(*fixture.record));
            needed = allocator.requests;
        }
        EXPECT_EQ(allocator.LiveBlocks(), 0u);
    }
    for (size_t allowance = 0; allowance < needed; ++allowance) {
        CountingBlobAllocator allocator(allowance);
        {
            TPoseHuman fixture(allocator);
            EXPECT_FALSE(fixture.Built()) << allowance;
        }
        EXPECT_EQ(allocator.LiveBlocks(), 0u) << allowance;
    }
}

TEST(HumanSetupFixture, MapsEveryBoneAndPhalangeOfItsOptions)
{
    CountingBlobAllocator allocator;
    TPoseHuman full(allocator);
    TPoseHuman reduced(allocator, TPoseOptions{false, false, false, false, false, false});
    ASSERT_TRUE(full.Built() && reduced.Built());
    for (int32_t bone = 0; bone < human::kBoneCount; ++bone) {
        EXPECT_GE(full.Node(bone), 1) << bone; // node 0 is the root above the hips
        EXPECT_EQ(reduced.Node(bone) >= 0, tpose_fixture::TPoseHasBone(reduced.Options(), bone)) << bone;
    }
    for (int32_t phalange = 0; phalange < human::kHandPhalangeCount; ++phalange) {
        EXPECT_GE(full.PhalangeNode(true, phalange), 0);
        EXPECT_GE(full.PhalangeNode(false, phalange), 0);
        EXPECT_EQ(reduced.PhalangeNode(true, phalange), -1);
    }
    EXPECT_TRUE(full.record->m_HasLeftHand && full.record->m_HasRightHand);
    EXPECT_FALSE(reduced.record->m_HasLeftHand);
    // The set-up pose came over by ID: every node sits where the table puts it, the stray avatar node nowhere.
    ExpectNear4(full.Position(full.Node(human::kLeftHand)), float4(-0.72f, 1.44f, 0.0f, 0.0f), kTolerance);
    ExpectNear4(reduced.Position(reduced.Node(human::kRightToes)), float4(0.09f, 0.02f, 0.13f, 0.0f), kTolerance);
    // The default pose is the set-up pose made local.
    ExpectNear4(full.defaultPose->m_X[size_t(full.Node(human::kLeftLowerArm))].t, float4(-0.29f, 0.0f, 0.0f, 0.0f),
                kTolerance);
}

// m_RootX is the centre of mass and the body orientation of the set-up pose, m_Scale the centre's height: a body
// turned and lifted moves them with it.
TEST(HumanSetupAxes, RootFollowsTheSetupBody)
{
    CountingBlobAllocator allocator;
    TPoseHuman fixture(allocator);
    ASSERT_TRUE(fixture.Built());
    const human::Human& record = *fixture.record;
    EXPECT_FLOAT_EQ(record.m_Scale, record.m_RootX.t.y());
    EXPECT_GT(record.m_Scale, 0.8f);
    EXPECT_LT(record.m_Scale, 1.2f);
    EXPECT_NEAR(record.m_RootX.t.x(), 0.0f, kTolerance); // the figure is symmetric
    ExpectSameRotation(record.m_RootX.q, float4(0.0f, 0.0f, 0.0f, 1.0f), kTolerance);
    const float4 center = record.m_RootX.t;

    xform body;
    body.t = float4(0.3f, 0.5f, -0.2f, 0.0f);
    body.q = AxisAngle(0.0f, 1.0f, 0.0f, 0.8f);
    animation::SkeletonPose& movedPose = *animation::NewSkeletonPose(*fixture.skeleton, allocator);
    for (uint32_t node = 0; node < movedPose.m_Count; ++node)
        movedPose.m_X[node] = animation::xformMul(body, fixture.setupPose->m_X[node]);
    human::HumanSetupAxes(*fixture.record, movedPose);
    ExpectNear4(record.m_RootX.t, animation::xformMulVec(body, center), 1e-4f);
    ExpectSameRotation(record.m_RootX.q, body.q, 1e-4f);
    EXPECT_NEAR(record.m_Scale, center.y() + 0.5f, 1e-4f);
    ExpectSameRotation(human::HumanOrientation(record, movedPose), float4(0.0f, 0.0f, 0.0f, 1.0f), 1e-4f);
}

// The feet take the ankle height as length and point their twist axis down, whatever the nodes' own frames.
TEST(HumanSetupAxes, FeetMeasureTheAnkleHeightAndPointDown)
{
    CountingBlobAllocator allocator;
    for (const bool turned : {false, true}) {
        TPoseHuman fixture(allocator, TPoseOptions{true, true, true, true, true, turned});
        ASSERT_TRUE(fixture.Built());
        for (const int32_t foot : {human::kLeftFoot, human::kRightFoot}) {
            EXPECT_NEAR(fixture.BoneAxes(foot).m_Length, 0.08f, kTolerance) << turned;
            ExpectNear4(TwistAxis(fixture, fixture.Node(foot)), float4(0.0f, -1.0f, 0.0f, 0.0f), 1e-4f);
        }
        EXPECT_NEAR(human::FootHeight(*fixture.record, true), 0.08f, kTolerance);
        EXPECT_FLOAT_EQ(human::FootHeight(*fixture.record, false), fixture.BoneAxes(human::kRightFoot).m_Length);
    }
}

// Lengths and twist axes of the body from the reference table: toward the next bone (or away from the previous
// one), scaled.
TEST(HumanSetupAxes, BodyBonesAimAtTheirReferences)
{
    struct Case
    {
        int32_t bone, reference;
        float lengthScale;
    };
    const Case cases[] = {
        {human::kHips, human::kSpine, 1.0f},
        {human::kLeftUpperLeg, human::kLeftLowerLeg, 1.0f},
        {human::kRightLowerArm, human::kRightHand, 1.0f},
        {human::kSpine, human::kChest, 1.0f},
        {human::kLeftHand, human::kLeftLowerArm, -0.5f},
    };
    CountingBlobAllocator allocator;
    TPoseHuman fixture(allocator, TPoseOptions{true, true, true, true, true, true});
    ASSERT_TRUE(fixture.Built());
    for (const Case& c : cases) {
        const float4 from = fixture.Position(fixture.Node(c.bone));
        const float4 to = fixture.Position(fixture.Node(c.reference));
        const float distance = Distance(to, from);
        EXPECT_NEAR(fixture.BoneAxes(c.bone).m_Length, std::fabs(c.lengthScale) * distance, kTolerance) << c.bone;
        const float4 direction = (to - from) * (c.lengthScale / std::fabs(c.lengthScale) / distance);
        ExpectNear4(TwistAxis(fixture, fixture.Node(c.bone)), direction, 1e-4f);
    }
    // Head and toes turn their twist axes to a fixed axis (up, forward) but measure their length to the reference;
    // eyes and jaw take 0.1.
    EXPECT_NEAR(fixture.BoneAxes(human::kHead).m_Length,
                Distance(fixture.Position(fixture.Node(human::kHead)), fixture.Position(fixture.Node(human::kNeck))),
                kTolerance);
    ExpectNear4(TwistAxis(fixture, fixture.Node(human::kHead)), float4(0.0f, 1.0f, 0.0f, 0.0f), 1e-4f);
    EXPECT_NEAR(fixture.BoneAxes(human::kRightToes).m_Length,
                0.5f * Distance(fixture.Position(fixture.Node(human::kRightToes)),
                                fixture.Position(fixture.Node(human::kRightFoot))),
                kTolerance);
    ExpectNear4(TwistAxis(fixture, fixture.Node(human::kRightToes)), float4(0.0f, 0.0f, 1.0f, 0.0f), 1e-4f);
    EXPECT_FLOAT_EQ(fixture.BoneAxes(human::kJaw).m_Length, 0.1f);
}

// Without neck and chest the spine aims at the head and the head measures a quarter of its distance to the spine.
TEST(HumanSetupAxes, MissingBonesFallBackToTheNextReference)
{
    CountingBlobAllocator allocator;
    TPoseHuman fixture(allocator, TPoseOptions{false, false, true, true, true, false});
    ASSERT_TRUE(fixture.Built());
    const float4 spine = fixture.Position(fixture.Node(human::kSpine));
    const float4 head = fixture.Position(fixture.Node(human::kHead));
    EXPECT_NEAR(fixture.BoneAxes(human::kSpine).m_Length, Distance(head, spine), kTolerance);
    EXPECT_NEAR(fixture.BoneAxes(human::kHead).m_Length, 0.25f * Distance(head, spine), kTolerance);
}

// The right hand mirrors the rows (signs -x, y, -z and the inverted pre-rotation); the left takes them as written.
TEST(HumanSetupAxes, RightHandMirrorsThePhalangeRows)
{
    CountingBlobAllocator allocator;
    TPoseHuman fixture(allocator);
    ASSERT_TRUE(fixture.Built());
    constexpr float kDegree = 0.017453292f;
    for (int32_t phalange = 0; phalange < human::kHandPhalangeCount; ++phalange) {
        const human::AxesDefault& row = human::PhalangeAxesDefault(phalange);
        const Axes& left = fixture.NodeAxes(fixture.PhalangeNode(true, phalange));
        const Axes& right = fixture.NodeAxes(fixture.PhalangeNode(false, phalange));
        ExpectNear4(left.m_Sgn, float4(row.sgn[0], row.sgn[1], row.sgn[2], 1.0f), 0.0f);
        ExpectNear4(right.m_Sgn, float4(-row.sgn[0], row.sgn[1], -row.sgn[2], -1.0f), 0.0f);
        ExpectNear4(left.m_Limit.m_Min, float4(row.min[0], row.min[1], row.min[2], 0.0f) * float4(kDegree), 1e-6f);
        ExpectNear4(right.m_Limit.m_Max, float4(row.max[0], row.max[1], row.max[2], 0.0f) * float4(kDegree), 1e-6f);
        EXPECT_EQ(right.m_Type, static_cast<uint32_t>(row.type));
        // The set-up globals are identities here, so the pre-rotation is m_PreQ with the frame taken off.
        const float4 rowPre = math::normalize(float4(row.preQ[0], row.preQ[1], row.preQ[2], row.preQ[3]));
        ExpectSameRotation(math::QuatProduct(left.m_PreQ, math::QuatConjugate(left.m_PostQ)), rowPre, 1e-5f);
        ExpectSameRotation(math::QuatProduct(right.m_PreQ, math::QuatConjugate(right.m_PostQ)),
                           math::QuatConjugate(rowPre), 1e-5f);
    }
}

// A finger with only its proximal phalange gets the avatar frame and length 1; distal phalanges take 0.75 of their
// distance to the intermediate one, intermediate ones their distance to the distal one.
TEST(HumanSetupAxes, PhalangesMeasureTheirNeighbours)
{
    CountingBlobAllocator allocator;
    TPoseHuman fixture(allocator, TPoseOptions{true, true, true, true, true, true});
    ASSERT_TRUE(fixture.Built());
    for (const bool isLeft : {true, false})
        for (int32_t finger = 0; finger < human::kFingerCount; ++finger) {
            const int32_t proximal = fixture.PhalangeNode(isLeft, finger * 3);
            const int32_t intermediate = fixture.PhalangeNode(isLeft, finger * 3 + 1);
            const int32_t distal = fixture.PhalangeNode(isLeft, finger * 3 + 2);
            const float toDistal = Distance(fixture.Position(distal), fixture.Position(intermediate));
            EXPECT_NEAR(fixture.NodeAxes(intermediate).m_Length, toDistal, kTolerance);
            EXPECT_NEAR(fixture.NodeAxes(distal).m_Length, 0.75f * toDistal, kTolerance);
            ExpectNear4(TwistAxis(fixture, distal), TwistAxis(fixture, intermediate), 1e-4f); // straight fingers
            EXPECT_NEAR(fixture.NodeAxes(proximal).m_Length,
                        Distance(fixture.Position(intermediate), fixture.Position(proximal)), kTolerance);
        }

    human::Hand onlyProximal = *fixture.leftHand;
    onlyProximal.m_HandBoneIndex[1] = -1;
    onlyProximal.m_HandBoneIndex[2] = -1;
    human::HandSetupAxes(onlyProximal, *fixture.setupPose, *fixture.skeleton, true);
    const int32_t thumb = fixture.PhalangeNode(true, 0);
    EXPECT_FLOAT_EQ(fixture.NodeAxes(thumb).m_Length, 1.0f);
    // The axes frame is the avatar frame: the node's global rotation times m_PostQ is the identity.
    ExpectSameRotation(math::QuatProduct(fixture.setupPose->m_X[size_t(thumb)].q, fixture.NodeAxes(thumb).m_PostQ),
                       float4(0.0f, 0.0f, 0.0f, 1.0f), 1e-5f);
}

// A reference standing on the node itself gives no direction: the bone is set up as one without a reference
// (avatar frame, length 1) rather than with a zero length and a frame from a zero vector.
TEST(HumanSetupAxes, ReferenceOnTheNodeCountsAsNone)
{
    CountingBlobAllocator allocator;
    TPoseHuman fixture(allocator, TPoseOptions{true, true, true, true, true, true});
    ASSERT_TRUE(fixture.Built());
    const int32_t upper = fixture.Node(human::kLeftUpperLeg);
    const int32_t lower = fixture.Node(human::kLeftLowerLeg);
    fixture.setupPose->m_X[size_t(lower)].t = fixture.setupPose->m_X[size_t(upper)].t;
    human::SetupAxes(*fixture.skeleton, *fixture.setupPose, human::BoneAxesDefault(human::kLeftUpperLeg), upper, lower,
                     true, 1.0f);
    const Axes& axes = fixture.NodeAxes(upper);
    EXPECT_TRUE(AxesFinite(axes));
    EXPECT_FLOAT_EQ(axes.m_Length, 1.0f);
    ExpectSameRotation(math::QuatProduct(fixture.setupPose->m_X[size_t(upper)].q, axes.m_PostQ),
                       float4(0.0f, 0.0f, 0.0f, 1.0f), 1e-5f);

    // The whole set-up of a body whose knee sits on its hip stays finite too.
    human::HumanSetupAxes(*fixture.record, *fixture.setupPose);
    for (uint32_t axesId = 0; axesId < fixture.skeleton->m_AxesCount; ++axesId)
        EXPECT_TRUE(AxesFinite(fixture.skeleton->m_AxesArray[axesId])) << axesId;
}

// The muscles of bone b after turning its set-up global rotation by turn (in the avatar frame), everything else at
// the set-up pose.
float4 MusclesAfterTurn(TPoseHuman& fixture, int32_t bone, const float4& turn)
{
    animation::SkeletonPose& global = *fixture.setupPose;
    const int32_t node = fixture.Node(bone);
    const float4 saved = global.m_X[size_t(node)].q;
    global.m_X[size_t(node)].q = math::normalize(math::QuatProduct(turn, saved));
    animation::PoseToLocal(*fixture.skeleton, global, *fixture.defaultPose);
    const float4 muscles = human::NodeMuscles(*fixture.skeleton, *fixture.defaultPose, node);
    global.m_X[size_t(node)].q = saved;
    animation::PoseToLocal(*fixture.skeleton, global, *fixture.defaultPose);
    return muscles;
}

// The axes make muscles a property of the movement, not of the rig: the same turn gives the same muscles whatever
// frames the nodes carry, and a turn mirrored across the body's middle gives the same muscles on the other side.
TEST(HumanSetupAxes, MusclesDoNotDependOnTheRigOrTheSide)
{
    CountingBlobAllocator allocator;
    TPoseHuman plain(allocator);
    TPoseHuman turned(allocator, TPoseOptions{true, true, true, true, true, true});
    ASSERT_TRUE(plain.Built() && turned.Built());
    const float4 turn = AxisAngle(0.3f, -0.5f, 0.8f, 0.6f);
    const float4 mirrored(turn.x(), -turn.y(), -turn.z(), turn.w()); // x -> -x reflected
    const int32_t pairs[][2] = {{human::kLeftUpperArm, human::kRightUpperArm},
                                {human::kLeftLowerLeg, human::kRightLowerLeg},
                                {human::kLeftShoulder, human::kRightShoulder},
                                {human::kLeftFoot, human::kRightFoot}};
    for (const auto& pair : pairs) {
        const float4 left = MusclesAfterTurn(plain, pair[0], turn);
        EXPECT_GT(std::fabs(left.x()) + std::fabs(left.y()) + std::fabs(left.z()), 0.05f) << pair[0];
        ExpectNear4(MusclesAfterTurn(turned, pair[0], turn), left, 1e-4f);
        ExpectNear4(MusclesAfterTurn(plain, pair[1], mirrored), left, 1e-4f);
    }
}

// The centre of mass of a human whose only weight is one bone is that bone's segment centre.
float4 SegmentCenterOf(const TPoseHuman& fixture, int32_t bone)
{
    human::Human record; // only the indices and masses are read
    record.m_HumanBoneIndex = fixture.record->m_HumanBoneIndex;
    for (float& mass : record.m_HumanBoneMass.m_Data)
        mass = 0.0f;
    record.m_HumanBoneMass[size_t(bone)] = 2.0f;
    return human::HumanCenterOfMass(record, *fixture.setupPose);
}

TEST(HumanSetupMasses, SegmentCentresFollowTheMappedBones)
{
    CountingBlobAllocator allocator;
    TPoseHuman full(allocator);
    TPoseHuman reduced(allocator, TPoseOptions{false, false, false, true, true, false});
    TPoseHuman noNeck(allocator, TPoseOptions{false, true, true, true, true, false});
    ASSERT_TRUE(full.Built() && reduced.Built() && noNeck.Built());
    auto at = [](const TPoseHuman& fixture, int32_t bone) { return fixture.Position(fixture.Node(bone)); };
    struct Case
    {
        const TPoseHuman& fixture;
        int32_t bone;
        float4 expected;
    };
    const Case cases[] = {
        {full, human::kHips,
         (at(full, human::kLeftUpperLeg) + at(full, human::kRightUpperLeg) + at(full, human::kSpine)) *
             float4(1.0f / 3.0f)},
        {full, human::kLeftLowerArm, (at(full, human::kLeftLowerArm) + at(full, human::kLeftHand)) * float4(0.5f)},
        {full, human::kRightUpperLeg,
         (at(full, human::kRightUpperLeg) + at(full, human::kRightLowerLeg)) * float4(0.5f)},
        {full, human::kSpine, (at(full, human::kSpine) + at(full, human::kChest)) * float4(0.5f)},
        {reduced, human::kSpine,
         (at(reduced, human::kLeftUpperArm) + at(reduced, human::kRightUpperArm)) * float4(0.45f) +
             at(reduced, human::kSpine) * float4(0.1f)},
        {full, human::kChest,
         (at(full, human::kChest) + at(full, human::kNeck) + at(full, human::kLeftShoulder) +
          at(full, human::kRightShoulder)) *
             float4(0.25f)},
        {noNeck, human::kChest,
         (at(noNeck, human::kLeftUpperArm) + at(noNeck, human::kChest) + at(noNeck, human::kRightUpperArm)) *
             float4(1.0f / 3.0f)},
        {full, human::kNeck, (at(full, human::kNeck) + at(full, human::kHead)) * float4(0.5f)},
        {full, human::kLeftToes, at(full, human::kLeftToes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bone);
        ExpectNear4(SegmentCenterOf(c.fixture, c.bone), c.expected, 1e-5f);
    }
}

TEST(HumanSetupMasses, MissingBonesPassTheirMassesOn)
{
    CountingBlobAllocator allocator;
    TPoseHuman full(allocator);
    TPoseHuman reduced(allocator, TPoseOptions{false, false, false, true, true, false});
    ASSERT_TRUE(full.Built() && reduced.Built());
    EXPECT_FLOAT_EQ(full.record->m_HumanBoneMass[human::kSpine], 2.5f / 82.5f);
    EXPECT_FLOAT_EQ(reduced.record->m_HumanBoneMass[human::kSpine], (2.5f + 24.0f + 1.0f + 0.5f + 0.5f) / 82.5f);
    for (const int32_t bone : {human::kNeck, human::kChest, human::kLeftShoulder, human::kRightShoulder})
        EXPECT_EQ(reduced.record->m_HumanBoneMass[size_t(bone)], 0.0f) << bone;

    // Missing toes go to their foot; nothing else changes and the total stays.
    human::Human record;
    record.m_HumanBoneIndex = full.record->m_HumanBoneIndex;
    record.m_HumanBoneIndex[human::kLeftToes] = -1;
    human::HumanFoldMissingMasses(record);
    EXPECT_FLOAT_EQ(record.m_HumanBoneMass[human::kLeftFoot], (0.8f + 0.2f) / 82.5f);
    EXPECT_EQ(record.m_HumanBoneMass[human::kLeftToes], 0.0f);
    EXPECT_FLOAT_EQ(record.m_HumanBoneMass[human::kRightToes], 0.2f / 82.5f);
    float total = 0.0f;
    for (float mass : record.m_HumanBoneMass.m_Data)
        total += mass;
    EXPECT_NEAR(total, 1.0f, 1e-6f);
}

TEST(HumanSetupColliders, OneColliderPerMappedBoneSizedFromTheBody)
{
    CountingBlobAllocator allocator;
    TPoseHuman fixture(allocator);
    TPoseHuman reduced(allocator, TPoseOptions{false, false, false, false, true, false});
    ASSERT_TRUE(fixture.Built() && reduced.Built());
    const human::Human& record = *fixture.record;
    constexpr float kHipWidth = 0.18f, kShoulderWidth = 0.34f;
    const human::Collider& hips = record.m_ColliderArray[size_t(record.m_ColliderIndex[human::kHips])];
    EXPECT_EQ(hips.m_Type, 1u);
    EXPECT_NEAR(hips.m_X.s.y(), kHipWidth, kTolerance);
    EXPECT_NEAR(hips.m_X.s.z(), 1.5f * kHipWidth, kTolerance);
    EXPECT_EQ(hips.m_X.t.x(), 0.0f);
    EXPECT_NEAR(hips.m_X.s.x(), fixture.BoneAxes(human::kHips).m_Length, kTolerance);

    const human::Collider& head = record.m_ColliderArray[size_t(record.m_ColliderIndex[human::kHead])];
    EXPECT_EQ(head.m_Type, 2u);
    EXPECT_NEAR(head.m_X.s.x(), 0.6f * kShoulderWidth, kTolerance);
    EXPECT_NEAR(head.m_X.t.y(), 0.2f * 0.6f * kShoulderWidth, kTolerance);
    EXPECT_NEAR(head.m_X.t.x(), 0.5f * fixture.BoneAxes(human::kHead).m_Length, kTolerance);

    const human::Collider& foot = record.m_ColliderArray[size_t(record.m_ColliderIndex[human::kRightFoot])];
    EXPECT_NEAR(foot.m_X.t.y(), -0.25f * 0.85f * kShoulderWidth, kTolerance);
    EXPECT_EQ(foot.m_MinLimitX, -45.0f);
    EXPECT_EQ(foot.m_MaxLimitZ, 50.0f);

    const human::Collider& leftArm = record.m_ColliderArray[size_t(record.m_ColliderIndex[human::kLeftLowerArm])];
    const human::Collider& rightArm = record.m_ColliderArray[size_t(record.m_ColliderIndex[human::kRightLowerArm])];
    EXPECT_EQ(leftArm.m_MinLimitX, -130.0f);
    EXPECT_EQ(rightArm.m_MaxLimitX, 130.0f);
    EXPECT_EQ(rightArm.m_YMotionType, 1u);
    EXPECT_NEAR(rightArm.m_X.s.z(), 0.25f * rightArm.m_X.s.x(), kTolerance);

    // Colliders follow bone order, one per mapped bone; missing bones get none.
    int32_t expected = 0;
    for (int32_t bone = 0; bone < human::kBoneCount; ++bone) {
        const bool mapped = reduced.Node(bone) >= 0;
        EXPECT_EQ(reduced.record->m_ColliderIndex[size_t(bone)], mapped ? expected : -1) << bone;
        expected += mapped ? 1 : 0;
    }
    EXPECT_EQ(static_cast<uint32_t>(expected), reduced.record->m_ColliderCount);
}

// Fewer colliders than mapped bones: the array fills and the rest get none instead of writing past it.
TEST(HumanSetupColliders, ShortColliderArrayStopsAtItsEnd)
{
    CountingBlobAllocator allocator;
    TPoseHuman fixture(allocator);
    ASSERT_TRUE(fixture.Built());
    human::Human* small = human::CreateHuman(fixture.skeleton, fixture.defaultPose, 0, 2, allocator);
    ASSERT_NE(small, nullptr);
    small->m_HumanBoneIndex = fixture.record->m_HumanBoneIndex;
    human::HumanSetupColliders(*small, *fixture.setupPose);
    EXPECT_EQ(small->m_ColliderIndex[human::kHips], 0);
    EXPECT_EQ(small->m_ColliderIndex[human::kLeftUpperLeg], 1);
    EXPECT_EQ(small->m_ColliderIndex[human::kRightUpperLeg], -1);
    human::FreeHuman(small, allocator);
}

TEST(HumanSetupNodes, FindAndCopyByID)
{
    CountingBlobAllocator allocator;
    TPoseHuman fixture(allocator);
    ASSERT_TRUE(fixture.Built());
    const animation::Skeleton& skeleton = *fixture.skeleton;
    EXPECT_EQ(human::FindNodeByID(skeleton, tpose_fixture::kTPoseStrayID), -1);
    EXPECT_EQ(human::FindNodeByID(skeleton, tpose_fixture::kTPoseRootID), 0);

    const uint32_t ids[3] = {tpose_fixture::TPoseBoneID(human::kJaw), 999u, tpose_fixture::kTPoseRootID};
    int32_t nodes[3] = {5, 5, 5};
    human::NodesFromIDs(nodes, ids, 3, skeleton);
    EXPECT_EQ(nodes[0], fixture.Node(human::kJaw));
    EXPECT_EQ(nodes[1], -1);
    EXPECT_EQ(nodes[2], 0);

    std::vector<int32_t> inverse(skeleton.m_Count, 7);
    const int32_t indices[3] = {2, -1, static_cast<int32_t>(skeleton.m_Count)};
    human::InvertIndexArray(inverse.data(), indices, 3, skeleton);
    EXPECT_EQ(inverse[2], 0);
    for (size_t node = 0; node < inverse.size(); ++node) {
        if (node != 2) {
            EXPECT_EQ(inverse[node], -1) << node;
        }
    }

    // A pose goes over by ID into a skeleton with the nodes in another order; IDs it lacks are skipped.
    animation::Skeleton* other = animation::NewSkeleton(3, 0, allocator);
    animation::SkeletonPose* otherPose = animation::NewSkeletonPose(*other, allocator);
    other->m_ID[0] = tpose_fixture::TPoseBoneID(human::kHead);
    other->m_ID[1] = 12345u;
    other->m_ID[2] = tpose_fixture::kTPoseRootID;
    human::CopyPoseByID(skeleton, *fixture.setupPose, *other, *otherPose);
    ExpectNear4(otherPose->m_X[0].t, fixture.Position(fixture.Node(human::kHead)), 0.0f);
    ExpectNear4(otherPose->m_X[1].t, float4(0.0f), 0.0f);

    const int32_t scatter[3] = {2, 40, -1};
    animation::SkeletonPose* scattered = animation::NewSkeletonPose(*other, allocator);
    human::ScatterPose(*otherPose, *scattered, 3, scatter);
    ExpectNear4(scattered->m_X[2].t, otherPose->m_X[0].t, 0.0f);
    ExpectNear4(scattered->m_X[0].t, float4(0.0f), 0.0f);
    human::CopyPose(*fixture.setupPose, *scattered); // the shorter count wins
    ExpectNear4(scattered->m_X[1].t, fixture.Position(1), 0.0f);

    animation::Skeleton* copy = animation::NewSkeleton(skeleton.m_Count, skeleton.m_AxesCount, allocator);
    ASSERT_TRUE(human::CopySkeleton(skeleton, *copy));
    EXPECT_EQ(copy->m_ID[5], skeleton.m_ID[5]);
    EXPECT_EQ(copy->m_Node[5].m_ParentId, skeleton.m_Node[5].m_ParentId);
    EXPECT_EQ(copy->m_AxesArray[4].m_Length, skeleton.m_AxesArray[4].m_Length);
    EXPECT_FALSE(human::CopySkeleton(skeleton, *other));
    EXPECT_EQ(other->m_ID[1], 12345u);

    animation::FreeSkeleton(copy, allocator);
    animation::FreeSkeletonPose(scattered, allocator);
    animation::FreeSkeletonPose(otherPose, allocator);
    animation::FreeSkeleton(other, allocator);
}

} // namespace
} // namespace humansetuptests
