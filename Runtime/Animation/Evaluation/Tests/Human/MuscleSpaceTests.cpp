#include "Runtime/Animation/Evaluation/Human/MuscleSpace.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Animation/Evaluation/Tests/Math/MathReference.h"
#include "Runtime/Animation/Evaluation/Tests/Support/Float4Checks.h"
#include "Runtime/Animation/Evaluation/Tests/Support/HumanFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/SkeletonFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace musclespacetests {
namespace {

using animation::Axes;
using float4checks::ExpectNear4;
using float4checks::ExpectSameRotation;
using math::float4;
using mathref::Quat;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

Quat Conjugate(const Quat& q)
{
    return {-q[0], -q[1], -q[2], q[3]};
}

Quat Normalised(const Quat& q)
{
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return {q[0] / n, q[1] / n, q[2] / n, q[3] / n};
}

// The rotation by angle (radians) about the axis (x, y, z).
Quat AxisAngleQuat(double x, double y, double z, double angle)
{
    const double s = std::sin(angle / 2.0) / std::sqrt(x * x + y * y + z * z);
    return {x * s, y * s, z * s, std::cos(angle / 2.0)};
}

// Pre- and post-rotations about skew axes that do not commute with each other or with the bone's own rotation, so
// a product in the wrong order or a missing conjugate shows.
const Quat kPre = AxisAngleQuat(1.0, 2.0, 3.0, 50.0 * kDegree);
const Quat kPost = AxisAngleQuat(-2.0, 1.0, 0.5, 35.0 * kDegree);

struct AxesSetup
{
    uint32_t type;
    float sgn[3];
    double minDegrees[3];
    double maxDegrees[3];
    bool skewFrames;
};

Axes MakeAxes(const AxesSetup& setup)
{
    Axes axes;
    axes.m_Type = setup.type;
    axes.m_Sgn = float4(setup.sgn[0], setup.sgn[1], setup.sgn[2], 1.0f);
    axes.m_Limit.m_Min = float4(float(setup.minDegrees[0] * kDegree), float(setup.minDegrees[1] * kDegree),
                                float(setup.minDegrees[2] * kDegree), 1.0f);
    axes.m_Limit.m_Max = float4(float(setup.maxDegrees[0] * kDegree), float(setup.maxDegrees[1] * kDegree),
                                float(setup.maxDegrees[2] * kDegree), -1.0f);
    if (setup.skewFrames) {
        axes.m_PreQ = mathref::ToFloat4(kPre);
        axes.m_PostQ = mathref::ToFloat4(kPost);
    }
    return axes;
}

// The muscle value of an angle (radians) under the axis' limits (degrees), as the limits are meant: divided by the
// limit on its own side, unchanged when that limit lies on the other side, 0 for a zero limit.
double ExpectedMuscle(double angle, double minDegrees, double maxDegrees)
{
    const double bound = (angle < 0.0 ? minDegrees : maxDegrees) * kDegree;
    if (bound == 0.0)
        return 0.0;
    const bool ownSide = angle < 0.0 ? bound < 0.0 : bound > 0.0;
    return ownSide ? angle / std::fabs(bound) : angle;
}

// The bone-frame rotation of per-axis angles (radians) in the parametrisation of the type.
Quat BoneRotation(uint32_t type, const double angles[3])
{
    if (type == 3)
        return mathref::Compose(angles, 0);
    const double tx = std::tan(angles[0] / 2.0), ty = std::tan(angles[1] / 2.0), tz = std::tan(angles[2] / 2.0);
    const Quat twist = Normalised({tx, 0.0, 0.0, 1.0});
    const Quat swing = Normalised({0.0, ty, tz, 1.0});
    if (type == 1)
        return mathref::Product(swing, twist);
    if (type == 2)
        return mathref::Product(twist, swing);
    return Normalised({tx, ty, tz, 1.0});
}

// The local rotation of a bone-frame rotation: pre · r · conj(post).
Quat LocalRotation(const AxesSetup& setup, const Quat& boneRotation)
{
    if (!setup.skewFrames)
        return boneRotation;
    return mathref::Product(mathref::Product(kPre, boneRotation), Conjugate(kPost));
}

// The limits of an axes record never set up (minimum 1, maximum -1 radian), which leave angles as they are.
constexpr double kInvertedDegrees = 1.0 / kDegree;
constexpr AxesSetup kInvertedLimits{3,
                                    {1, 1, 1},
                                    {kInvertedDegrees, kInvertedDegrees, kInvertedDegrees},
                                    {-kInvertedDegrees, -kInvertedDegrees, -kInvertedDegrees},
                                    true};

TEST(MuscleSpaceConversion, NeutralRotationGivesZeroMusclesForEveryType)
{
    for (uint32_t type : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        const AxesSetup setup{type, {-1, 1, -1}, {-60, -100, -40}, {80, 50, 120}, true};
        const Axes axes = MakeAxes(setup);
        const float4 neutral = mathref::ToFloat4(LocalRotation(setup, {0.0, 0.0, 0.0, 1.0}));
        ExpectNear4(human::MusclesFromRotation(neutral, axes), float4(0.0f), 1e-5f);
        ExpectSameRotation(human::RotationFromMuscles(float4(0.0f), axes), neutral, 1e-6f);
    }
}

struct LimitCase
{
    int axis;
    double degrees;
    double minDegrees;
    double maxDegrees;
    float sign;
    double expected;
};

TEST(MuscleSpaceConversion, LimitsScaleTheAngleOfEachAxis)
{
    const double radians20 = 20.0 * kDegree;
    const LimitCase cases[] = {
        {0, 20, -40, 40, 1, 0.5},
        {0, -20, -40, 40, 1, -0.5},
        {1, 20, -40, 40, 1, 0.5},
        {1, -20, -40, 40, 1, -0.5},
        {2, 20, -40, 40, 1, 0.5},
        {2, -20, -40, 40, 1, -0.5},
        // A negative sign mirrors the axis before the limits apply.
        {0, 20, -40, 40, -1, -0.5},
        {2, -20, -40, 40, -1, 0.5},
        // Each side has its own limit.
        {2, 25, -90, 50, 1, 0.5},
        {2, -45, -90, 50, 1, -0.5},
        {1, -30, -60, 10, -1, 3.0},
        // An axis without a muscle reads 0 whatever the rotation.
        {0, 20, 0, 0, 1, 0.0},
        {1, -20, 0, 0, 1, 0.0},
        {2, 170, 0, 0, 1, 0.0},
        {2, -170, 0, 0, -1, 0.0},
        // A limit on the other side of zero leaves the angle in radians.
        {0, 20, 1.0 / kDegree, -1.0 / kDegree, 1, radians20},
        {1, -20, 10, 40, 1, -radians20},
        {2, 20, -40, -10, 1, radians20},
    };
    for (uint32_t type : {1u, 2u, 4u}) {
        for (const LimitCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << type << " axis " << c.axis << " angle " << c.degrees
                                            << " limits " << c.minDegrees << " " << c.maxDegrees);
            AxesSetup setup{type, {1, 1, 1}, {-40, -40, -40}, {40, 40, 40}, false};
            setup.sgn[c.axis] = c.sign;
            setup.minDegrees[c.axis] = c.minDegrees;
            setup.maxDegrees[c.axis] = c.maxDegrees;
            const Axes axes = MakeAxes(setup);
            const Quat rotation = mathref::AxisRotation(c.axis, c.degrees * kDegree);
            const float4 muscles = human::MusclesFromRotation(mathref::ToFloat4(rotation), axes);
            float expected[4] = {0, 0, 0, 0};
            expected[c.axis] = float(c.expected);
            ExpectNear4(muscles, float4(expected[0], expected[1], expected[2], 0.0f), 1e-5f);

            // Back again, through the turn polynomial (about 4e-4 off the tangent); an axis without a muscle loses its
            // rotation.
            const Quat back = c.minDegrees == 0.0 && c.maxDegrees == 0.0 ? Quat{0.0, 0.0, 0.0, 1.0} : rotation;
            ExpectSameRotation(human::RotationFromMuscles(muscles, axes), mathref::ToFloat4(back), 5e-4f);
        }
    }
}

struct SweepCase
{
    AxesSetup setup;
    float rotationTolerance;
    float muscleTolerance;
};

// Every combination of these angles about the three axes, skew pre- and post-rotations and mixed signs: the
// muscles are the angles scaled by the limits, and turning them back gives the rotation (up to sign).
TEST(MuscleSpaceConversion, RotationsSurviveTheRoundTripWithinTheApproximations)
{
    const SweepCase cases[] = {
        {{1, {-1, 1, -1}, {-60, -100, -40}, {80, 50, 120}, true}, 1e-3f, 1e-4f},
        {{2, {1, -1, -1}, {-90, -30, -80}, {45, 100, 60}, true}, 1e-3f, 1e-4f},
        {{0, {-1, -1, 1}, {-40, -40, -40}, {40, 40, 40}, true}, 1e-3f, 1e-4f},
        // Euler angles through the polynomial conversions, with the limits that leave angles as they are and with
        // limits that scale them (the way back multiplies by what the way there divided by).
        {kInvertedLimits, 5e-3f, 1e-2f},
        {{3, {-1, 1, -1}, {-60, -100, -40}, {80, 50, 120}, true}, 5e-3f, 1e-2f},
    };
    const double sweep[] = {-170, -120, -45, -5, 0, 30, 95, 170};
    for (const SweepCase& c : cases) {
        const Axes axes = MakeAxes(c.setup);
        for (double x : sweep)
            for (double y : sweep)
                for (double z : sweep) {
                    SCOPED_TRACE(testing::Message()
                                 << "type " << c.setup.type << " angles " << x << " " << y << " " << z);
                    const double angles[3] = {x * kDegree, y * kDegree, z * kDegree};
                    const float4 q = mathref::ToFloat4(LocalRotation(c.setup, BoneRotation(c.setup.type, angles)));
                    const float4 muscles = human::MusclesFromRotation(q, axes);
                    ExpectSameRotation(human::RotationFromMuscles(muscles, axes), q, c.rotationTolerance);

                    // Euler angles are unique only with the middle angle inside a quarter turn.
                    if (c.setup.type == 3 && std::fabs(y) >= 90.0)
                        continue;
                    float expected[3];
                    for (int axis = 0; axis < 3; ++axis) {
                        const double signedAngle = c.setup.type == 3 ? angles[axis] : c.setup.sgn[axis] * angles[axis];
                        expected[axis] =
                            float(ExpectedMuscle(signedAngle, c.setup.minDegrees[axis], c.setup.maxDegrees[axis]));
                    }
                    ExpectNear4(muscles, float4(expected[0], expected[1], expected[2], 0.0f), c.muscleTolerance);
                }
    }
}

// A half turn has w = 0: the tangents divide by 0.000001 and the angle comes out a hair short of ±180 degrees.
TEST(MuscleSpaceConversion, HalfTurnGivesAnglesNearHalfATurn)
{
    const float pi = float4checks::kTestPi;
    const Axes twistSwing = MakeAxes({1, {1, 1, 1}, {-180, -180, -180}, {180, 180, 180}, false});
    const Axes inverted = MakeAxes({1,
                                    {1, 1, 1},
                                    {kInvertedDegrees, kInvertedDegrees, kInvertedDegrees},
                                    {-kInvertedDegrees, -kInvertedDegrees, -kInvertedDegrees},
                                    false});
    ExpectNear4(human::MusclesFromRotation(float4(1.0f, 0.0f, 0.0f, 0.0f), inverted), float4(pi, 0.0f, 0.0f, 0.0f),
                1e-5f);
    ExpectNear4(human::MusclesFromRotation(float4(0.0f, -1.0f, 0.0f, 0.0f), inverted), float4(0.0f, -pi, 0.0f, 0.0f),
                1e-5f);
    ExpectNear4(human::MusclesFromRotation(float4(0.0f, 0.0f, 1.0f, 0.0f), twistSwing), float4(0.0f, 0.0f, 1.0f, 0.0f),
                1e-5f);
    // Muscles at the limit of a half turn give the half turn back.
    ExpectSameRotation(human::RotationFromMuscles(float4(0.0f, 0.0f, 1.0f, 0.0f), twistSwing),
                       float4(0.0f, 0.0f, 1.0f, 0.0f), 1e-5f);
}

class MuscleSpaceNodes : public testing::Test
{
protected:
    void SetUp() override
    {
        // Node 0 has axes, node 1 none.
        skeleton = MakeSkeleton(allocator, {-1, 0}, 1);
        skeleton->m_AxesArray[0] = MakeAxes({1, {-1, 1, 1}, {-40, -40, -40}, {40, 40, 40}, true});
        pose = animation::NewSkeletonPose(*skeleton, allocator);
        for (uint32_t node = 0; node < pose->m_Count; ++node) {
            pose->m_X[node].t = float4(1.0f + float(node), 2.0f, 3.0f, 0.0f);
            pose->m_X[node].s = float4(0.5f, 2.0f, 1.5f, 1.0f);
        }
    }

    CountingBlobAllocator allocator;
    animation::Skeleton* skeleton = nullptr;
    animation::SkeletonPose* pose = nullptr;
};

TEST_F(MuscleSpaceNodes, NodeWithoutAxesUsesPlainHalfAngleTangents)
{
    // Muscles (0.5, 0, 0) are tan of half of 2·atan 0.5, about 53.13 degrees, about X.
    const float4 rotation = float4checks::AxisAngle(1, 0, 0, float(2.0 * std::atan(0.5)));
    human::SetNodeRotationFromMuscles(*skeleton, *pose, 1, float4(0.5f, 0.0f, 0.0f, 7.0f));
    ExpectNear4(pose->m_X[1].q, rotation, 1e-6f);
    ExpectNear4(pose->m_X[1].t, float4(2.0f, 2.0f, 3.0f, 0.0f), 0.0f);
    ExpectNear4(pose->m_X[1].s, float4(0.5f, 2.0f, 1.5f, 1.0f), 0.0f);
    ExpectNear4(human::NodeMuscles(*skeleton, *pose, 1), float4(0.5f, 0.0f, 0.0f, 0.0f), 1e-6f);

    const float4 tangents(-0.25f, 0.75f, 2.0f, 0.0f);
    human::SetNodeRotationFromMuscles(*skeleton, *pose, 1, tangents);
    ExpectNear4(human::NodeMuscles(*skeleton, *pose, 1), tangents, 1e-5f);

    // A half turn divides by 0.000001 and gives no limits, signs or arc tangents.
    pose->m_X[1].q = float4(0.0f, 0.0f, -1.0f, 0.0f);
    ExpectNear4(human::NodeMuscles(*skeleton, *pose, 1), float4(0.0f, 0.0f, -1e6f, 0.0f), 1.0f);
}

TEST_F(MuscleSpaceNodes, NodeWithAxesConvertsThroughThem)
{
    const Axes& axes = skeleton->m_AxesArray[0];
    const float4 muscles(0.5f, -0.25f, 0.75f, 0.0f);
    human::SetNodeRotationFromMuscles(*skeleton, *pose, 0, muscles);
    ExpectNear4(pose->m_X[0].q, human::RotationFromMuscles(muscles, axes), 0.0f);
    ExpectNear4(pose->m_X[0].t, float4(1.0f, 2.0f, 3.0f, 0.0f), 0.0f);
    ExpectNear4(human::NodeMuscles(*skeleton, *pose, 0), muscles, 1e-3f);
}

TEST_F(MuscleSpaceNodes, NodesOutsideTheSkeletonOrPoseAreLeftAlone)
{
    const float4 identity(0.0f, 0.0f, 0.0f, 1.0f);
    for (int32_t node : {-1, 2, 1000}) {
        human::SetNodeRotationFromMuscles(*skeleton, *pose, node, float4(0.5f, 0.5f, 0.5f, 0.0f));
        ExpectNear4(human::NodeMuscles(*skeleton, *pose, node), float4(0.0f), 0.0f);
    }
    // A pose shorter than the skeleton (stored data may disagree) is not read or written past its end.
    pose->m_Count = 1;
    human::SetNodeRotationFromMuscles(*skeleton, *pose, 1, float4(0.5f, 0.0f, 0.0f, 0.0f));
    pose->m_Count = 2;
    ExpectNear4(pose->m_X[0].q, identity, 0.0f);
    ExpectNear4(pose->m_X[1].q, identity, 0.0f);
    // An axes index outside the axes array counts as no axes.
    skeleton->m_Node[0].m_AxesId = 5;
    human::SetNodeRotationFromMuscles(*skeleton, *pose, 0, float4(0.5f, 0.0f, 0.0f, 0.0f));
    ExpectNear4(pose->m_X[0].q, float4checks::AxisAngle(1, 0, 0, float(2.0 * std::atan(0.5))), 1e-6f);
}

// The passes over the fixture human (24 body bones, both hands) and a copy of its reference pose.
class MuscleSpacePasses : public testing::Test
{
protected:
    void SetUp() override
    {
        record = human_fixture::MakeFixtureHuman(allocator, true);
        skeleton = record->m_Skeleton.Get();
        pose = animation::NewSkeletonPose(*skeleton, allocator);
        for (uint32_t node = 0; node < pose->m_Count; ++node)
            pose->m_X[node] = record->m_SkeletonPose->m_X[node];
        MarkPose();
        for (int32_t muscle = 0; muscle < human::kMuscleCount; ++muscle)
            muscles.m_DoFArray[muscle] = 0.9f * std::sin(1.7f * float(muscle + 1));
        for (int32_t muscle = 0; muscle < human::kHandMuscleCount; ++muscle) {
            muscles.m_LeftHandPose.m_DoFArray[muscle] = 0.8f * std::cos(1.3f * float(muscle));
            muscles.m_RightHandPose.m_DoFArray[muscle] = -0.7f * std::sin(0.9f * float(muscle + 2));
        }
        FillMuscles(marked, kMarkedMuscle);
    }

    // Every node's rotation set to one that no muscles give, so a node left alone shows.
    void MarkPose()
    {
        for (uint32_t node = 0; node < pose->m_Count; ++node)
            pose->m_X[node].q = kMarked;
    }

    static void FillMuscles(human::HumanPose& humanPose, float value)
    {
        for (float& muscle : humanPose.m_DoFArray)
            muscle = value;
        for (float& muscle : humanPose.m_LeftHandPose.m_DoFArray)
            muscle = value;
        for (float& muscle : humanPose.m_RightHandPose.m_DoFArray)
            muscle = value;
    }

    // The rotation the node's axes give the muscles of the bone or phalange (0 on an axis without a muscle).
    float4 ExpectedRotation(int32_t node, const int32_t (&axisMuscles)[3], const float* values) const
    {
        float lanes[3];
        for (int axis = 0; axis < 3; ++axis)
            lanes[axis] = axisMuscles[axis] >= 0 ? values[axisMuscles[axis]] : 0.0f;
        return human::RotationFromMuscles(float4(lanes[0], lanes[1], lanes[2], 0.0f),
                                          skeleton->m_AxesArray[skeleton->m_Node[node].m_AxesId]);
    }

    static int32_t NodeOfBone(int32_t bone) { return human_fixture::FixtureNodeOfBone(bone); }

    const float4 kMarked = float4checks::AxisAngle(1, -1, 2, 0.7f);
    static constexpr float kMarkedMuscle = 7.0f;
    CountingBlobAllocator allocator;
    human::Human* record = nullptr;
    animation::Skeleton* skeleton = nullptr;
    animation::SkeletonPose* pose = nullptr;
    human::HumanPose muscles;
    human::HumanPose marked;
};

TEST_F(MuscleSpacePasses, BodyFromMusclesSetsEachMappedBoneThroughItsAxesAndBodyToMusclesReadsThemBack)
{
    human::BodyFromMuscles(*record, muscles, *pose);
    EXPECT_EQ(kMarked.x(), pose->m_X[NodeOfBone(human::kHips)].q.x()) << "Hips has no muscles and is not set";
    for (int32_t bone = 1; bone < human::kBoneCount; ++bone) {
        SCOPED_TRACE(testing::Message() << "bone " << bone);
        const int32_t axisMuscles[3] = {human::MuscleFromBone(bone, 0), human::MuscleFromBone(bone, 1),
                                        human::MuscleFromBone(bone, 2)};
        const int32_t node = NodeOfBone(bone);
        ExpectNear4(pose->m_X[node].q, ExpectedRotation(node, axisMuscles, muscles.m_DoFArray), 0.0f);
        ExpectNear4(pose->m_X[node].t, record->m_SkeletonPose->m_X[node].t, 0.0f);
    }
    for (int32_t hand = 0; hand < 2; ++hand) {
        const human::Hand& phalanges = hand == 0 ? *record->m_LeftHand : *record->m_RightHand;
        const float* values = hand == 0 ? muscles.m_LeftHandPose.m_DoFArray : muscles.m_RightHandPose.m_DoFArray;
        for (int32_t phalange = 0; phalange < human::kHandPhalangeCount; ++phalange) {
            SCOPED_TRACE(testing::Message() << "hand " << hand << " phalange " << phalange);
            const int32_t axisMuscles[3] = {human::MuscleFromPhalange(phalange, 0),
                                            human::MuscleFromPhalange(phalange, 1),
                                            human::MuscleFromPhalange(phalange, 2)};
            const int32_t node = phalanges.m_HandBoneIndex[size_t(phalange)];
            ExpectNear4(pose->m_X[node].q, ExpectedRotation(node, axisMuscles, values), 0.0f);
        }
    }

    // Every body and hand muscle comes back, up to the turn polynomial.
    human::BodyToMuscles(*record, *pose, marked);
    for (int32_t muscle = 0; muscle < human::kMuscleCount; ++muscle)
        EXPECT_NEAR(muscles.m_DoFArray[muscle], marked.m_DoFArray[muscle], 1e-3) << "muscle " << muscle;
    for (int32_t muscle = 0; muscle < human::kHandMuscleCount; ++muscle) {
        EXPECT_NEAR(muscles.m_LeftHandPose.m_DoFArray[muscle], marked.m_LeftHandPose.m_DoFArray[muscle], 1e-3)
            << "left hand muscle " << muscle;
        EXPECT_NEAR(muscles.m_RightHandPose.m_DoFArray[muscle], marked.m_RightHandPose.m_DoFArray[muscle], 1e-3)
            << "right hand muscle " << muscle;
    }
}

TEST_F(MuscleSpacePasses, OneBoneTouchesOnlyItsOwnMuscles)
{
    human::BodyFromMuscles(*record, muscles, *pose);
    // The lower leg has muscles on X (22) and Z (21) only.
    human::BoneToMuscles(*record, *pose, marked, human::kLeftLowerLeg);
    for (int32_t muscle = 0; muscle < human::kMuscleCount; ++muscle) {
        const bool own = muscle == 21 || muscle == 22;
        EXPECT_NEAR(own ? muscles.m_DoFArray[muscle] : kMarkedMuscle, marked.m_DoFArray[muscle], 1e-3)
            << "muscle " << muscle;
    }
    for (int32_t bone : {-1, int32_t(human::kHips), human::kBoneCount}) {
        human::BoneToMuscles(*record, *pose, marked, bone);
        human::BoneFromMuscles(*record, muscles, *pose, bone);
    }
    EXPECT_EQ(kMarked.x(), pose->m_X[NodeOfBone(human::kHips)].q.x());
    for (int32_t muscle = 0; muscle < human::kMuscleCount; ++muscle) {
        if (muscle != 21 && muscle != 22) {
            EXPECT_EQ(kMarkedMuscle, marked.m_DoFArray[muscle]) << "muscle " << muscle;
        }
    }

    // Offsets are added to every hand muscle written.
    human::HandToMuscles(*record->m_LeftHand, *skeleton, *pose, marked.m_LeftHandPose.m_DoFArray, 0.25f);
    for (int32_t muscle = 0; muscle < human::kHandMuscleCount; ++muscle)
        EXPECT_NEAR(muscles.m_LeftHandPose.m_DoFArray[muscle] + 0.25f, marked.m_LeftHandPose.m_DoFArray[muscle], 1e-3)
            << "hand muscle " << muscle;
}

TEST_F(MuscleSpacePasses, UnmappedBonesAndHandsWithoutTheirFlagAreSkipped)
{
    record->m_HumanBoneIndex[human::kChest] = -1;
    record->m_HasLeftHand = false;
    human::BodyFromMuscles(*record, muscles, *pose);
    ExpectNear4(pose->m_X[NodeOfBone(human::kChest)].q, kMarked, 0.0f);
    for (int32_t phalange = 0; phalange < human::kHandPhalangeCount; ++phalange) {
        ExpectNear4(pose->m_X[record->m_LeftHand->m_HandBoneIndex[size_t(phalange)]].q, kMarked, 0.0f);
        EXPECT_NE(kMarked.x(), pose->m_X[record->m_RightHand->m_HandBoneIndex[size_t(phalange)]].q.x());
    }
    EXPECT_NE(kMarked.x(), pose->m_X[NodeOfBone(human::kSpine)].q.x());

    human::BodyToMuscles(*record, *pose, marked);
    for (int32_t muscle = 0; muscle < human::kMuscleCount; ++muscle) {
        const bool chest = muscle >= 3 && muscle <= 5;
        EXPECT_EQ(chest, marked.m_DoFArray[muscle] == kMarkedMuscle) << "muscle " << muscle;
    }
    for (int32_t muscle = 0; muscle < human::kHandMuscleCount; ++muscle) {
        EXPECT_EQ(kMarkedMuscle, marked.m_LeftHandPose.m_DoFArray[muscle]);
        EXPECT_NE(kMarkedMuscle, marked.m_RightHandPose.m_DoFArray[muscle]);
    }
}

// Indices of stored records are checked against the skeleton and the pose, and absent targets are skipped.
TEST_F(MuscleSpacePasses, IndicesOutsideTheSkeletonOrPoseAndAbsentTargetsAreSkipped)
{
    const int32_t last = int32_t(pose->m_Count) - 1;
    record->m_HumanBoneIndex[human::kHead] = 1000;
    record->m_HumanBoneIndex[human::kNeck] = -5;
    record->m_LeftHand->m_HandBoneIndex[0] = int32_t(skeleton->m_Count);
    ASSERT_EQ(last, record->m_RightHand->m_HandBoneIndex[human::kHandPhalangeCount - 1]);
    pose->m_Count = uint32_t(last); // the last phalange's node lies past a shorter pose
    human::BodyFromMuscles(*record, muscles, *pose);
    human::BodyToMuscles(*record, *pose, marked);
    pose->m_Count = uint32_t(last + 1);
    ExpectNear4(pose->m_X[last].q, kMarked, 0.0f);
    for (int32_t muscle : {6, 7, 8, 9, 10, 11})
        EXPECT_EQ(kMarkedMuscle, marked.m_DoFArray[muscle]) << "muscle " << muscle;
    EXPECT_EQ(kMarkedMuscle, marked.m_LeftHandPose.m_DoFArray[human::MuscleFromPhalange(0, 2)]);
    EXPECT_EQ(kMarkedMuscle,
              marked.m_RightHandPose.m_DoFArray[human::MuscleFromPhalange(human::kHandPhalangeCount - 1, 2)]);

    // A hand flagged but absent, and a human without a skeleton, touch nothing.
    FillMuscles(marked, kMarkedMuscle);
    MarkPose();
    record->m_LeftHand.Reset();
    human::BodyFromMuscles(*record, muscles, *pose);
    human::BodyToMuscles(*record, *pose, marked);
    for (int32_t muscle = 0; muscle < human::kHandMuscleCount; ++muscle)
        EXPECT_EQ(kMarkedMuscle, marked.m_LeftHandPose.m_DoFArray[muscle]);
    FillMuscles(marked, kMarkedMuscle);
    MarkPose();
    record->m_Skeleton.Reset();
    human::BodyFromMuscles(*record, muscles, *pose);
    human::BodyToMuscles(*record, *pose, marked);
    human::BoneFromMuscles(*record, muscles, *pose, human::kSpine);
    human::BoneToMuscles(*record, *pose, marked, human::kSpine);
    for (int32_t muscle = 0; muscle < human::kMuscleCount; ++muscle)
        EXPECT_EQ(kMarkedMuscle, marked.m_DoFArray[muscle]);
    ExpectNear4(pose->m_X[NodeOfBone(human::kSpine)].q, kMarked, 0.0f);
}

} // namespace
} // namespace musclespacetests
