#include "Runtime/Animation/Evaluation/Avatar/AvatarSteps.h"
#include "Runtime/Animation/Evaluation/Human/HumanIK.h"
#include "Runtime/Animation/Evaluation/Human/HumanSetup.h"
#include "Runtime/Animation/Evaluation/Tests/Support/AvatarFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/AvatarStepsRig.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Evaluation/Tests/Support/Float4Checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace animation;
using avatar_fixture::TPoseAvatar;
using avatar_steps_rig::AvatarRecords;
using avatar_steps_rig::AvatarStep;
using avatar_steps_rig::ExpectSameRecordBits;
using avatar_steps_rig::RunAvatarStep;
using float4checks::AxisAngle;
using float4checks::ExpectNear4;
using float4checks::ExpectSameRotation;
using math::float4;

namespace {

// The T-pose avatar and one animator's records on it.
struct StepsRig
{
    explicit StepsRig(bool hasTransformHierarchy = true)
        : avatar(allocator), records(*avatar.avatar, hasTransformHierarchy, allocator)
    {
    }

    const AvatarConstant& Avatar() const { return *avatar.avatar; }
    human::Human& Human() { return *avatar.human.record; }
    const Skeleton& HumanSkeleton() const { return *avatar.human.skeleton; }
    AvatarInput& Input() { return *records.input; }
    AvatarMemory& Memory() { return *records.memory; }
    AvatarOutput& Output() { return *records.output; }
    MotionOutput& Motion() { return *records.workspace->m_MotionOutput; }
    human::HumanPose& Pose() { return *records.workspace->m_HumanPose; }
    human::HumanGoal& Goal(int32_t goal) { return Pose().m_GoalArray[goal]; }
    void Run(AvatarStep step, bool flag = true) { RunAvatarStep(step, Avatar(), records, flag); }
    void FootGoal(bool isLeft) { AvatarFootGoal(Avatar(), Input(), *records.workspace, Memory(), Output(), isLeft); }

    CountingBlobAllocator allocator;
    TPoseAvatar avatar;
    AvatarRecords records;
};

xform MakeX(const float4& t, const float4& q = float4(0.0f, 0.0f, 0.0f, 1.0f),
            const float4& s = float4(1.0f, 1.0f, 1.0f, 1.0f))
{
    xform x;
    x.t = t;
    x.q = q;
    x.s = s;
    return x;
}

float4 Rotate(const float4& q, const float4& v)
{
    return QuatMulVec(q, v);
}

void ExpectNearX(const xform& actual, const xform& expected, float tolerance)
{
    ExpectNear4(actual.t, expected.t, tolerance);
    ExpectSameRotation(actual.q, expected.q, tolerance);
    ExpectNear4(actual.s, expected.s, tolerance);
}

void ExpectNearMatrix(const math::AffineMatrix& actual, const math::AffineMatrix& expected, float tolerance)
{
    ExpectNear4(actual.col0, expected.col0, tolerance);
    ExpectNear4(actual.col1, expected.col1, tolerance);
    ExpectNear4(actual.col2, expected.col2, tolerance);
    ExpectNear4(actual.col3, expected.col3, tolerance);
}

// Feet 0.2 apart on x; the motion forward 1 m/s for 0.1 s. One goal lands where its foot was, so only the other
// foot moves (0.3 m in 0.1 s).
void StepOneFoot(StepsRig& rig, bool rightMoves = true)
{
    MotionOutput& motion = rig.Motion();
    motion.DeltaTime = 0.1f;
    motion.Velocity = float4(0.0f, 0.0f, 1.0f, 0.0f);
    motion.RootMotionXZWeight = 1.0f;
    motion.LeftFootX = MakeX(float4(-0.1f, 0.0f, 0.0f, 0.0f));
    motion.RightFootX = MakeX(float4(0.1f, 0.0f, 0.0f, 0.0f));
    rig.Goal(human::kLeftFootGoal).m_X = MakeX(float4(-0.1f, 0.0f, rightMoves ? -0.1f : 0.2f, 0.0f));
    rig.Goal(human::kRightFootGoal).m_X = MakeX(float4(0.1f, 0.0f, rightMoves ? 0.2f : -0.1f, 0.0f));
}

TEST(AvatarRootMotion, PivotWeightFollowsTheSlowerFootByTheXZWeight)
{
    struct Case
    {
        const char* name;
        bool rightMoves;
        float xzWeight;
        float expectedWeight;
    };
    const Case cases[] = {
        {"right foot moves, full XZ weight", true, 1.0f, 0.0f},
        {"right foot moves, half XZ weight", true, 0.5f, 0.25f},
        {"left foot moves, full XZ weight", false, 1.0f, 1.0f},
        {"right foot moves, no XZ weight", true, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepsRig rig;
        ASSERT_TRUE(rig.records.Made());
        StepOneFoot(rig, c.rightMoves);
        rig.Motion().RootMotionXZWeight = c.xzWeight;
        rig.Run(AvatarStep::RootMotionWithPivot);
        EXPECT_FLOAT_EQ(rig.Memory().m_PivotWeight, c.expectedWeight);
        const float4 left = rig.Goal(human::kLeftFootGoal).m_X.t, right = rig.Goal(human::kRightFootGoal).m_X.t;
        ExpectNear4(rig.Memory().m_Pivot, left + (right - left) * float4(c.expectedWeight), 1e-6f);
    }
}

TEST(AvatarRootMotion, StillFeetGiveAnEvenPivotWeightWhateverTheXZWeight)
{
    for (const float xzWeight : {0.0f, 0.3f, 1.0f, 2.0f}) {
        for (const bool timePasses : {true, false}) {
            SCOPED_TRACE(testing::Message() << "XZ weight " << xzWeight << (timePasses ? "" : ", no time"));
            StepsRig rig;
            ASSERT_TRUE(rig.records.Made());
            StepOneFoot(rig);
            // Both goals where the motion takes their feet: no foot moves.
            rig.Goal(human::kRightFootGoal).m_X = MakeX(float4(0.1f, 0.0f, -0.1f, 0.0f));
            if (!timePasses) {
                rig.Motion().DeltaTime = 0.0f;
                rig.Goal(human::kRightFootGoal).m_X = MakeX(float4(0.4f, 0.0f, 0.7f, 0.0f));
            }
            rig.Memory().m_PivotWeight = 0.1f;
            rig.Motion().RootMotionXZWeight = xzWeight;
            rig.Run(AvatarStep::RootMotionWithPivot);
            EXPECT_EQ(rig.Memory().m_PivotWeight, 0.5f);
        }
    }
}

TEST(AvatarRootMotion, FirstEvaluationComputesThePivotWithoutCorrectingTheMotion)
{
    for (const bool firstEval : {true, false}) {
        SCOPED_TRACE(firstEval);
        StepsRig rig;
        ASSERT_TRUE(rig.records.Made());
        StepOneFoot(rig);
        rig.Memory().m_FirstEval = firstEval;
        rig.Memory().m_Pivot = float4(5.0f, 0.0f, 5.0f, 0.0f); // far from where the feet put it
        const float4 velocity = rig.Motion().Velocity;
        rig.Run(AvatarStep::RootMotionWithPivot);
        // The pivot and its weight are computed either way.
        EXPECT_EQ(rig.Memory().m_PivotWeight, 0.0f);
        ExpectNear4(rig.Memory().m_Pivot, rig.Goal(human::kLeftFootGoal).m_X.t, 0.0f);
        const bool corrected = std::memcmp(&rig.Motion().Velocity, &velocity, sizeof(velocity)) != 0;
        EXPECT_EQ(corrected, !firstEval);
    }
}

TEST(AvatarRootMotion, PivotCorrectionTurnsAboutLastFramesPivot)
{
    StepsRig rig;
    ASSERT_TRUE(rig.records.Made());
    StepOneFoot(rig);
    MotionOutput& motion = rig.Motion();
    motion.AngularVelocity = float4(0.0f, 0.5f, 0.0f, 0.0f); // 0.05 rad about y in the frame
    motion.RootMotionXZWeight = 0.8f;
    rig.Input().m_FeetPivotActive = 0.5f;
    AvatarMemory& memory = rig.Memory();
    memory.m_FirstEval = false;
    memory.m_PivotWeight = 0.25f; // last frame's pivot sat a quarter of the way from the left foot: x -0.05
    memory.m_Pivot = float4(0.3f, 0.7f, -0.2f, 0.0f);
    memory.m_AvatarX = MakeX(float4(1.0f, 0.0f, 2.0f, 0.0f), AxisAngle(0.0f, 1.0f, 0.0f, 1.2f));
    rig.Run(AvatarStep::RootMotionWithPivot);

    // k = 0.8 x 0.5; the height of the pivots does not count.
    const float4 correction(0.4f * (0.3f + 0.05f), 0.0f, 0.4f * -0.2f, 0.0f);
    const float4 turn = AxisAngle(0.0f, 1.0f, 0.0f, 0.05f);
    const float4 translation = float4(0.0f, 0.0f, 0.1f, 0.0f) + Rotate(turn, correction);
    ExpectNear4(motion.Velocity, translation / float4(0.1f), 1e-4f);
    const float scale = rig.Human().m_Scale;
    ASSERT_NE(scale, 1.0f);
    const xform expected = MakeX(memory.m_AvatarX.t + Rotate(memory.m_AvatarX.q, translation * float4(scale)),
                                 math::QuatProduct(memory.m_AvatarX.q, turn));
    ExpectNearX(rig.Output().m_NextAvatarX, expected, 1e-5f);
}

TEST(AvatarRootMotion, IntegrationMovesTheAvatarByTheMotionInTheHumansScale)
{
    CountingBlobAllocator allocator;
    TPoseAvatar fixture(allocator);
    ASSERT_TRUE(fixture.avatar);
    AvatarConstant* generic = CreateAvatarConstant(fixture.skeleton, fixture.pose, fixture.defaultPose, nullptr,
                                                   nullptr, -1, xform(), allocator);
    ASSERT_TRUE(generic);
    const float scale = fixture.human.record->m_Scale;
    ASSERT_NE(scale, 1.0f);
    for (const bool isHuman : {true, false}) {
        SCOPED_TRACE(isHuman);
        AvatarRecords records(isHuman ? *fixture.avatar : *generic, true, allocator, true);
        ASSERT_TRUE(records.Made());
        MotionOutput& motion = *records.workspace->m_MotionOutput;
        motion.DeltaTime = 0.5f;
        motion.Velocity = float4(0.0f, 0.2f, 1.0f, 0.0f);
        motion.AngularVelocity = float4(0.0f, 1.0f, 0.0f, 0.0f);
        const xform start =
            MakeX(float4(1.0f, 0.0f, 2.0f, 0.0f), AxisAngle(0.0f, 1.0f, 0.0f, 1.5708f), float4(2.0f, 2.0f, 2.0f, 1.0f));
        records.memory->m_AvatarX = start;
        RunAvatarStep(AvatarStep::IntegrateRootMotion, isHuman ? *fixture.avatar : *generic, records, false);
        const float4 step = float4(0.0f, 0.1f, 0.5f, 0.0f) * float4(isHuman ? scale : 1.0f);
        const xform expected = MakeX(start.t + Rotate(start.q, start.s * step),
                                     math::QuatProduct(start.q, AxisAngle(0.0f, 1.0f, 0.0f, 0.5f)), start.s);
        // The turn comes from the rotation vector through the polynomial sine.
        ExpectNear4(records.memory->m_AvatarX.t, expected.t, 1e-5f);
        ExpectSameRotation(records.memory->m_AvatarX.q, expected.q, 2e-4f);
        ExpectNear4(records.memory->m_AvatarX.s, expected.s, 0.0f);
    }
    DestroyAvatarConstant(generic, allocator);
}

// A foot that stood at F steps to F ∘ (distance along d, angle about a) in 0.1 s.
struct FootCase
{
    const char* name;
    float distance, angle;
    float footSpeedT, footSpeedQ;
    float avatarStep, avatarTurn; // the avatar's own motion in the frame
    bool firstEval, stabilize;
    float allowedT, allowedQ; // the part of the step the foot is let take
    float deltaTime = 0.1f;
};

TEST(AvatarFootGoal, StabilisationLimitsTheFootToItsSpeedAndTheAvatars)
{
    const FootCase cases[] = {
        {"within the limits", 0.05f, 0.05f, 2.0f, 1.0f, 0.0f, 0.0f, false, true, 1.0f, 1.0f},
        {"translation limit 0.1 keeps the position", 0.05f, 0.05f, 0.1f, 1.0f, 0.0f, 0.0f, false, true, 0.0f, 1.0f},
        {"translation limit below 0.1", 0.05f, 0.05f, 0.05f, 1.0f, 0.0f, 0.0f, false, true, 0.0f, 1.0f},
        {"rotation limit 10 degrees per second keeps the rotation", 0.05f, 0.05f, 2.0f, 0.17453292f, 0.0f, 0.0f, false,
         true, 1.0f, 0.0f},
        {"slow foot", 0.05f, 0.05f, 0.2f, 1.0f, 0.0f, 0.0f, false, true, 0.4f, 1.0f},
        {"fast foot's limit doubled", 0.5f, 0.05f, 1.5f, 1.0f, 0.0f, 0.0f, false, true, 0.6f, 1.0f},
        {"slow turn", 0.05f, 0.5f, 2.0f, 0.5f, 0.0f, 0.0f, false, true, 1.0f, 0.1f},
        {"fast turn's limit doubled", 0.05f, 0.5f, 2.0f, 2.0f, 0.0f, 0.0f, false, true, 1.0f, 0.8f},
        // 0.05 + 1 m/s is doubled; 0.1 + 0.5 rad/s is not.
        {"the avatar's motion widens the limits", 0.5f, 0.5f, 0.05f, 0.1f, 0.1f, 0.05f, false, true, 0.42f, 0.12f},
        {"first evaluation", 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, true, true, 1.0f, 1.0f},
        {"stabilisation off", 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, false, false, 1.0f, 1.0f},
        // No time passes: there is no speed to limit, still or moving avatar alike.
        {"no time", 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, false, true, 1.0f, 1.0f, 0.0f},
        {"no time, the avatar moving", 0.5f, 0.5f, 0.0f, 0.0f, 0.3f, 0.2f, false, true, 1.0f, 1.0f, 0.0f},
    };
    const float4 direction(0.6f, 0.0f, 0.8f, 0.0f);
    for (const bool isLeft : {true, false}) {
        for (const FootCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (isLeft ? ", left" : ", right"));
            StepsRig rig;
            ASSERT_TRUE(rig.records.Made());
            AvatarInput& input = rig.Input();
            input.m_DeltaTime = c.deltaTime;
            input.m_StabilizeFeet = c.stabilize;
            AvatarMemory& memory = rig.Memory();
            memory.m_FirstEval = c.firstEval;
            memory.m_AvatarX = MakeX(float4(0.5f, 0.0f, 0.3f, 0.0f), AxisAngle(0.0f, 1.0f, 0.0f, 0.4f));
            rig.Output().m_NextAvatarX = xformMul(memory.m_AvatarX, MakeX(float4(c.avatarStep, 0.0f, 0.0f, 0.0f),
                                                                          AxisAngle(0.0f, 1.0f, 0.0f, c.avatarTurn)));
            MotionOutput& motion = rig.Motion();
            (isLeft ? motion.LeftFootSpeedT : motion.RightFootSpeedT) = c.footSpeedT;
            (isLeft ? motion.LeftFootSpeedQ : motion.RightFootSpeedQ) = c.footSpeedQ;
            const xform before = MakeX(float4(-0.1f, 0.08f, 0.0f, 0.0f), AxisAngle(0.0f, 1.0f, 0.0f, 0.3f));
            (isLeft ? memory.m_LeftFootX : memory.m_RightFootX) = before;
            // About one axis: the limit scales each axis's angle, which is the rotation's angle only then.
            const float4 axis(0.0f, 0.0f, 1.0f, 0.0f);
            const xform goal = xformMul(
                before, MakeX(direction * float4(c.distance), AxisAngle(axis.x(), axis.y(), axis.z(), c.angle)));
            human::HumanGoal& footGoal = rig.Goal(isLeft ? human::kLeftFootGoal : human::kRightFootGoal);
            footGoal.m_X = goal;
            rig.FootGoal(isLeft);

            EXPECT_EQ(footGoal.m_WeightT, 1.0f);
            EXPECT_EQ(footGoal.m_WeightR, 1.0f);
            const xform expected =
                xformMul(before, MakeX(direction * float4(c.distance * c.allowedT),
                                       AxisAngle(axis.x(), axis.y(), axis.z(), c.angle * c.allowedQ)));
            ExpectNear4(footGoal.m_X.t, expected.t, 1e-6f);
            ExpectSameRotation(footGoal.m_X.q, expected.q, 2e-4f);
            const xform& remembered = isLeft ? memory.m_LeftFootX : memory.m_RightFootX;
            const bool stabilised = c.stabilize && !c.firstEval && c.deltaTime != 0.0f;
            EXPECT_TRUE(avatar_steps_rig::SameBytes(remembered, stabilised ? footGoal.m_X : before));
            if (!stabilised) {
                EXPECT_TRUE(avatar_steps_rig::SameBytes(footGoal.m_X, goal));
            }
        }
    }
}

TEST(AvatarFootGoal, FeetSpacingMovesTheFeetApartAlongTheGround)
{
    struct Case
    {
        const char* name;
        bool isLeft;
        float4 rotation;
        float4 expected; // per unit of spacing, human scale and avatar scale
    };
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {"left foot straight", true, float4(0.0f, 0.0f, 0.0f, 1.0f), float4(0.0f, 0.0f, -1.0f, 0.0f)},
        {"right foot straight", false, float4(0.0f, 0.0f, 0.0f, 1.0f), float4(0.0f, 0.0f, 1.0f, 0.0f)},
        {"right foot turned", false, AxisAngle(0.0f, 1.0f, 0.0f, 1.5707964f), float4(1.0f, 0.0f, 0.0f, 0.0f)},
        {"right foot tilted: no height", false, AxisAngle(1.0f, 0.0f, 0.0f, 0.7853982f), float4(0.0f, 0.0f, s, 0.0f)},
    };
    for (const float spacing : {0.0f, 0.2f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", spacing " << spacing);
            StepsRig rig;
            ASSERT_TRUE(rig.records.Made());
            rig.Human().m_FeetSpacing = spacing;
            rig.Memory().m_AvatarX.s = float4(2.0f, 3.0f, 4.0f, 1.0f);
            human::HumanGoal& goal = rig.Goal(c.isLeft ? human::kLeftFootGoal : human::kRightFootGoal);
            goal.m_X = MakeX(float4(0.3f, 0.1f, -0.2f, 0.0f), c.rotation);
            const xform before = goal.m_X;
            rig.FootGoal(c.isLeft);
            if (spacing == 0.0f) {
                for (int lane = 0; lane < 4; ++lane)
                    EXPECT_EQ(goal.m_X.t[lane], before.t[lane]);
            } else {
                const float4 offset = c.expected * float4(spacing * rig.Human().m_Scale) * rig.Memory().m_AvatarX.s;
                ExpectNear4(goal.m_X.t, before.t + offset, 1e-6f);
            }
            EXPECT_TRUE(avatar_steps_rig::SameBytes(goal.m_X.q, before.q));
        }
    }
}

// A rig whose working pose and output poses hold the T-pose retargeted at an avatar transform.
void RetargetTPose(StepsRig& rig)
{
    rig.Pose() = avatar_steps_rig::TPoseHumanPose(rig.avatar, rig.allocator);
    rig.Memory().m_AvatarX = MakeX(float4(0.5f, 0.0f, -1.0f, 0.0f), AxisAngle(0.0f, 1.0f, 0.0f, 0.6f));
    rig.Run(AvatarStep::Retarget, true);
}

TEST(AvatarIKPass, AnyGoalOrLookAtWeightAsksForIK)
{
    using Weigh = std::function<void(human::HumanPose&)>;
    const std::vector<std::pair<const char*, Weigh>> cases = {
        {"no weight", [](human::HumanPose&) {}},
        {"goal translation", [](human::HumanPose& pose) { pose.m_GoalArray[2].m_WeightT = 0.5f; }},
        {"goal rotation", [](human::HumanPose& pose) { pose.m_GoalArray[3].m_WeightR = 0.5f; }},
        {"hint", [](human::HumanPose& pose) { pose.m_GoalArray[0].m_HintWeightT = 0.5f; }},
        {"look-at clamp", [](human::HumanPose& pose) { pose.m_LookAtWeight = float4(0.5f, 0.0f, 0.0f, 0.0f); }},
        {"look-at eyes", [](human::HumanPose& pose) { pose.m_LookAtWeight = float4(0.0f, 0.0f, 0.0f, 0.5f); }},
    };
    for (const auto& [name, weigh] : cases) {
        SCOPED_TRACE(name);
        StepsRig rig;
        ASSERT_TRUE(rig.records.Made());
        RetargetTPose(rig);
        weigh(rig.Pose());
        // A marker in the global pose shows whether the pass computed it.
        SkeletonPose& global = *rig.Output().m_SkeletonPose1;
        global.m_X[0].s = float4(7.0f);
        rig.Run(AvatarStep::IKPass, false);
        EXPECT_EQ(global.m_X[0].s.x() != 7.0f, std::string(name) != "no weight");
        EXPECT_TRUE(avatar_steps_rig::SameBytes(rig.Output().m_SkeletonPose0->m_X[0], rig.Pose().m_RootX));
        for (const human::HumanGoal& goal : rig.Pose().m_GoalArray)
            EXPECT_TRUE(goal.m_WeightT == 0.0f && goal.m_WeightR == 0.0f && goal.m_HintWeightT == 0.0f);
        ExpectNear4(rig.Pose().m_LookAtWeight, float4(0.0f), 0.0f);
        EXPECT_TRUE(avatar_steps_rig::SameBytes(rig.Memory().m_LeftFootX, rig.Goal(human::kLeftFootGoal).m_X));
        EXPECT_TRUE(avatar_steps_rig::SameBytes(rig.Memory().m_RightFootX, rig.Goal(human::kRightFootGoal).m_X));
    }
}

TEST(AvatarIKPass, HandsReachTheirGoalsAndHintsFollowThePose)
{
    StepsRig rig;
    ASSERT_TRUE(rig.records.Made());
    RetargetTPose(rig);
    const int32_t hand = rig.avatar.human.Node(human::kLeftHand);
    SkeletonPose& local = *rig.Output().m_SkeletonPose0;
    SkeletonPose& global = *rig.Output().m_SkeletonPose1;
    // A straight arm gives the reach no plane to bend in.
    const int32_t leftElbow = rig.avatar.human.Node(human::kLeftLowerArm);
    local.m_X[leftElbow].q =
        math::normalize(math::QuatProduct(local.m_X[leftElbow].q, AxisAngle(0.0f, 1.0f, 0.0f, 0.4f)));
    PoseToGlobal(rig.HumanSkeleton(), local, global);
    const int32_t elbows[] = {rig.avatar.human.Node(human::kLeftLowerArm),
                              rig.avatar.human.Node(human::kRightLowerArm)};
    const float4 elbowsBefore[] = {global.m_X[elbows[0]].t, global.m_X[elbows[1]].t};
    // Well within reach: a third of the way to the shoulder and up.
    const float4 shoulder = global.m_X[rig.avatar.human.Node(human::kLeftUpperArm)].t;
    const float4 target =
        global.m_X[hand].t + (shoulder - global.m_X[hand].t) * float4(0.3f) + float4(0.0f, 0.1f, 0.0f, 0.0f);
    human::HumanGoal& goal = rig.Goal(human::kLeftHandGoal);
    goal.m_X.t = target;
    goal.m_WeightT = 1.0f;
    rig.Run(AvatarStep::IKPass, true);

    PoseToGlobal(rig.HumanSkeleton(), local, global);
    ExpectNear4(global.m_X[hand].t, target, 1e-3f);
    // A hand's hint is its elbow, measured before the solve moved the left one.
    EXPECT_GT(math::length(global.m_X[elbows[0]].t - elbowsBefore[0]).x(), 1e-3f);
    ExpectNear4(rig.Goal(human::kLeftHandGoal).m_HintT, elbowsBefore[0], 1e-5f);
    ExpectNear4(rig.Goal(human::kRightHandGoal).m_HintT, elbowsBefore[1], 1e-5f);
}

// The avatar's reference pose with node 0 at avatarX: what a still T-pose frame writes.
std::vector<xform> ExpectedTPose(const AvatarConstant& avatar, const xform& avatarX)
{
    const SkeletonPose& reference = *avatar.m_AvatarSkeletonPose;
    std::vector<xform> expected(reference.m_X.Get(), reference.m_X.Get() + reference.m_Count);
    expected[0] = avatarX;
    return expected;
}

float AngleBetweenDegrees(const float4& a, const float4& b)
{
    const float4 relative = math::QuatProduct(math::QuatConjugate(a), b);
    const float sine = math::length(relative * float4(1.0f, 1.0f, 1.0f, 0.0f)).x();
    return 2.0f * std::asin(std::min(sine, 1.0f)) * 57.29578f;
}

TEST(AvatarSteps, AStillTPoseFrameWritesTheAvatarsTPose)
{
    for (const bool hasTransformHierarchy : {true, false}) {
        SCOPED_TRACE(hasTransformHierarchy ? "pose" : "matrices");
        StepsRig rig(hasTransformHierarchy);
        ASSERT_TRUE(rig.records.Made());
        rig.Pose() = avatar_steps_rig::TPoseHumanPose(rig.avatar, rig.allocator);
        rig.Memory().m_AvatarX = MakeX(float4(0.5f, 0.0f, -1.0f, 0.0f), AxisAngle(0.0f, 1.0f, 0.0f, 0.6f));
        rig.Input().m_DeltaTime = 0.1f;
        rig.Motion().DeltaTime = 0.1f;
        for (const AvatarStep step : avatar_steps_rig::kFrameSteps)
            rig.Run(step, true);

        // Retargeting's round trip through muscle space brings the rotations back to about 0.03 degrees, except
        // the thumbs' proximal phalanges, whose rotation about an axis without a muscle is lost (about 8 degrees).
        const int32_t thumbs[] = {TPoseAvatar::AvatarNode(rig.avatar.human.PhalangeNode(true, 0)),
                                  TPoseAvatar::AvatarNode(rig.avatar.human.PhalangeNode(false, 0))};
        const std::vector<xform> expected = ExpectedTPose(rig.Avatar(), rig.Memory().m_AvatarX);
        for (size_t node = 0; node < expected.size(); ++node) {
            SCOPED_TRACE(node);
            const bool thumb = std::find(std::begin(thumbs), std::end(thumbs), node) != std::end(thumbs);
            const float maxDegrees = thumb ? 8.0f : 0.03f;
            if (hasTransformHierarchy) {
                const xform& actual = rig.records.workspace->m_AvatarPose->m_X[node];
                ExpectNear4(actual.t, expected[node].t, 1e-4f);
                EXPECT_LT(AngleBetweenDegrees(actual.q, expected[node].q), maxDegrees);
                ExpectNear4(actual.s, expected[node].s, 1e-4f);
            } else {
                const math::AffineMatrix& actual = rig.records.workspace->m_AvatarMatrices->m_X[node];
                const math::AffineMatrix wanted = XformToAffine(expected[node]);
                ExpectNear4(actual.col3, wanted.col3, 1e-4f);
                EXPECT_LT(AngleBetweenDegrees(AffineToXform(actual).q, expected[node].q), maxDegrees);
                if (!thumb)
                    ExpectNearMatrix(actual, wanted, 0.03f / 57.29578f);
            }
        }
    }
}

// The T-pose with a root away from the avatar's and the neck bent: a pose whose write shows.
void PoseToWrite(AvatarRecords& records, const tpose_fixture::TPoseHuman& figure)
{
    SkeletonPose& local = *records.output->m_SkeletonPose0;
    human::CopyPose(*figure.defaultPose, local);
    local.m_X[0] = MakeX(float4(0.2f, 0.9f, -0.3f, 0.0f), AxisAngle(0.0f, 1.0f, 0.0f, 0.3f));
    const int32_t neck = figure.Node(human::kNeck);
    local.m_X[neck].q = math::normalize(math::QuatProduct(local.m_X[neck].q, AxisAngle(1.0f, 0.0f, 0.0f, 0.5f)));
    records.memory->m_AvatarX =
        MakeX(float4(1.0f, 0.0f, 2.0f, 0.0f), AxisAngle(0.0f, 1.0f, 0.0f, -0.7f), float4(1.5f, 1.5f, 1.5f, 1.0f));
}

TEST(AvatarWriteSkeleton, AHumanRootOnNodeZeroEndsAtTheAvatarTransform)
{
    for (const bool hasTransformHierarchy : {true, false}) {
        SCOPED_TRACE(hasTransformHierarchy ? "pose" : "matrices");
        CountingBlobAllocator allocator;
        tpose_fixture::TPoseHuman figure(allocator);
        ASSERT_TRUE(figure.Built());
        AvatarConstant* avatar = CreateAvatarConstant(figure.skeleton, figure.defaultPose, figure.defaultPose,
                                                      figure.record, nullptr, -1, xform(), allocator);
        ASSERT_TRUE(avatar);
        ASSERT_EQ(avatar->m_HumanSkeletonIndexArray[0], 0);
        {
            AvatarRecords records(*avatar, hasTransformHierarchy, allocator);
            ASSERT_TRUE(records.Made());
            PoseToWrite(records, figure);
            RunAvatarStep(AvatarStep::WriteSkeleton, *avatar, records, false);

            const xform& avatarX = records.memory->m_AvatarX;
            const SkeletonPose& written = *records.output->m_SkeletonPose0;
            const int32_t hips = figure.Node(human::kHips);
            // The hips stay where the pose put them in the world, now below the avatar transform.
            const xform hipsInWorld = xformMul(written.m_X[0], written.m_X[hips]);
            if (hasTransformHierarchy) {
                const SkeletonPose& pose = *records.workspace->m_AvatarPose;
                EXPECT_TRUE(avatar_steps_rig::SameBytes(pose.m_X[0], avatarX));
                ExpectNearX(xformMul(pose.m_X[0], pose.m_X[hips]), hipsInWorld, 1e-5f);
            } else {
                const AffinePose& matrices = *records.workspace->m_AvatarMatrices;
                ExpectNearMatrix(matrices.m_X[0], XformToAffine(avatarX), 1e-6f);
                ExpectNearX(xformMul(avatarX, AffineToXform(matrices.m_X[hips])), hipsInWorld, 1e-5f);
            }
        }
        DestroyAvatarConstant(avatar, allocator);
    }
}

TEST(AvatarWriteSkeleton, HumanNodesMappedToNoAvatarNodeAreSkipped)
{
    for (const bool hasTransformHierarchy : {true, false}) {
        SCOPED_TRACE(hasTransformHierarchy ? "pose" : "matrices");
        StepsRig rig(hasTransformHierarchy);
        ASSERT_TRUE(rig.records.Made());
        tpose_fixture::TPoseHuman& figure = rig.avatar.human;
        PoseToWrite(rig.records, figure);
        const int32_t neck = figure.Node(human::kNeck), head = figure.Node(human::kHead),
                      jaw = figure.Node(human::kJaw);
        for (const int32_t node : {head, jaw}) {
            SkeletonPose& local = *rig.Output().m_SkeletonPose0;
            local.m_X[node].q =
                math::normalize(math::QuatProduct(local.m_X[node].q, AxisAngle(0.0f, 0.0f, 1.0f, 0.4f)));
        }
        // Damaged maps: one node unmapped, one beyond the avatar's nodes.
        int32_t* map = rig.avatar.avatar->m_HumanSkeletonIndexArray.Get();
        map[jaw] = -1;
        map[head] = 100000;
        rig.Run(AvatarStep::WriteSkeleton);

        const SkeletonPose& reference = *rig.Avatar().m_AvatarSkeletonPose;
        const xform& bentNeck = rig.Output().m_SkeletonPose1->m_X[neck];
        for (const int32_t node : {head, jaw}) {
            const int32_t avatarNode = TPoseAvatar::AvatarNode(node);
            if (hasTransformHierarchy)
                EXPECT_TRUE(avatar_steps_rig::SameBytes(rig.records.workspace->m_AvatarPose->m_X[avatarNode],
                                                        reference.m_X[avatarNode]));
            else
                EXPECT_TRUE(avatar_steps_rig::SameBytes(rig.records.workspace->m_AvatarMatrices->m_X[avatarNode],
                                                        XformToAffine(reference.m_X[avatarNode])));
        }
        // A mapped node is written.
        const int32_t avatarNeck = TPoseAvatar::AvatarNode(neck);
        ASSERT_GT(AngleBetweenDegrees(bentNeck.q, reference.m_X[avatarNeck].q), 20.0f);
        if (hasTransformHierarchy)
            ExpectNearX(rig.records.workspace->m_AvatarPose->m_X[avatarNeck], bentNeck, 0.0f);
        else
            ExpectNearMatrix(rig.records.workspace->m_AvatarMatrices->m_X[avatarNeck], XformToAffine(bentNeck), 0.0f);
    }
}

// Two rigs filled alike, so that one can run a step and the other show what it held before.
struct TwinRigs
{
    explicit TwinRigs(bool hasTransformHierarchy = true) : ran(hasTransformHierarchy), kept(hasTransformHierarchy) {}
    template <typename Fn> void Both(Fn fn)
    {
        fn(ran);
        fn(kept);
    }
    StepsRig ran, kept;
};

// A frame in which every step has work: weighted goals and look-at, motion, stabilised feet, a pose to write.
void BusyFrame(StepsRig& rig)
{
    RetargetTPose(rig);
    human::HumanPose& pose = rig.Pose();
    for (human::HumanGoal& goal : pose.m_GoalArray) {
        goal.m_WeightT = 0.5f;
        goal.m_WeightR = 0.5f;
        goal.m_X.t = goal.m_X.t + float4(0.02f, 0.05f, 0.03f, 0.0f);
    }
    pose.m_LookAtWeight = float4(0.5f, 0.5f, 0.5f, 0.5f);
    pose.m_LookAtPosition = float4(2.0f, 1.5f, 2.0f, 0.0f);
    StepOneFoot(rig);
    rig.Motion().AngularVelocity = float4(0.0f, 0.5f, 0.0f, 0.0f);
    rig.Input().m_DeltaTime = 0.1f;
    rig.Input().m_StabilizeFeet = true;
    rig.Input().m_FootGoalPass = true;
    rig.Memory().m_FirstEval = false;
    rig.Memory().m_Pivot = float4(0.3f, 0.0f, 0.2f, 0.0f);
    rig.Human().m_FeetSpacing = 0.1f;
}

TEST(AvatarSteps, RecordsLackingWhatAStepNeedsAreLeftAlone)
{
    using Step = std::function<void(StepsRig&, const AvatarConstant&)>;
    const auto kind = [](AvatarStep step) {
        return Step(
            [step](StepsRig& rig, const AvatarConstant& avatar) { RunAvatarStep(step, avatar, rig.records, true); });
    };
    const Step rootMotion = kind(AvatarStep::RootMotionWithPivot), integrate = kind(AvatarStep::IntegrateRootMotion),
               retarget = kind(AvatarStep::Retarget), ikPass = kind(AvatarStep::IKPass),
               write = kind(AvatarStep::WriteSkeleton);
    const Step footGoal = [](StepsRig& rig, const AvatarConstant& avatar) {
        AvatarFootGoal(avatar, rig.Input(), *rig.records.workspace, rig.Memory(), rig.Output(), true);
    };
    // Each cut returns what puts the records back for their destruction.
    using Cut = std::function<std::function<void()>(StepsRig&)>;
    struct Case
    {
        const char* name;
        Cut cut;
        std::vector<Step> steps;
    };
    const auto nullField = [](auto& field) {
        auto* saved = field;
        field = nullptr;
        return std::function<void()>([&field, saved] { field = saved; });
    };
    const auto nullOffset = [](auto& field) {
        auto* saved = field.Get();
        field.Reset();
        return std::function<void()>([&field, saved] { field.Set(saved); });
    };
    const auto shorten = [](auto* pose) {
        const uint32_t count = pose->m_Count;
        pose->m_Count = count - 1;
        return std::function<void()>([pose, count] { pose->m_Count = count; });
    };
    const std::vector<Case> cases = {
        {"no motion output",
         [&](StepsRig& rig) { return nullField(rig.records.workspace->m_MotionOutput); },
         {rootMotion, integrate, footGoal}},
        {"no working human pose",
         [&](StepsRig& rig) { return nullField(rig.records.workspace->m_HumanPose); },
         {rootMotion, retarget, footGoal, ikPass}},
        {"no base human pose",
         [&](StepsRig& rig) { return nullField(rig.records.workspace->m_HumanPoseBase); },
         {retarget}},
        {"no output pose",
         [&](StepsRig& rig) { return nullOffset(rig.records.output->m_SkeletonPose2); },
         {retarget, ikPass, write}},
        {"an output pose shorter than the human skeleton",
         [&](StepsRig& rig) { return shorten(rig.records.output->m_SkeletonPose1.Get()); },
         {retarget, ikPass, write}},
        {"no avatar pose", [&](StepsRig& rig) { return nullField(rig.records.workspace->m_AvatarPose); }, {write}},
        {"an avatar pose shorter than the avatar skeleton",
         [&](StepsRig& rig) { return shorten(rig.records.workspace->m_AvatarPose); },
         {write}},
        {"an unmapped human root",
         [&](StepsRig& rig) {
             int32_t* map = rig.avatar.avatar->m_HumanSkeletonIndexArray.Get();
             map[0] = -1;
             return std::function<void()>([map] { map[0] = 1; });
         },
         {write}},
    };
    for (const Case& c : cases) {
        for (size_t step = 0; step < c.steps.size(); ++step) {
            SCOPED_TRACE(testing::Message() << c.name << ", step " << step);
            TwinRigs twins;
            ASSERT_TRUE(twins.ran.records.Made() && twins.kept.records.Made());
            twins.Both(BusyFrame);
            std::function<void()> restore[2] = {c.cut(twins.ran), c.cut(twins.kept)};
            c.steps[step](twins.ran, twins.ran.Avatar());
            restore[0]();
            restore[1]();
            ExpectSameRecordBits(twins.ran.records, twins.kept.records);
        }
    }
    // Without a human only the integration runs, on records that have everything else.
    for (const Step& step : {rootMotion, retarget, footGoal, ikPass, write}) {
        TwinRigs twins;
        twins.Both(BusyFrame);
        AvatarConstant* generic =
            CreateAvatarConstant(twins.ran.avatar.skeleton, twins.ran.avatar.pose, twins.ran.avatar.defaultPose,
                                 nullptr, nullptr, -1, xform(), twins.ran.allocator);
        ASSERT_TRUE(generic);
        step(twins.ran, *generic);
        ExpectSameRecordBits(twins.ran.records, twins.kept.records);
        DestroyAvatarConstant(generic, twins.ran.allocator);
    }
}

} // namespace
