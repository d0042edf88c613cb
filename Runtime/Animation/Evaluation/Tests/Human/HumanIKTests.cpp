#include "Runtime/Animation/Evaluation/Human/HumanIK.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Evaluation/Tests/Support/Float4Checks.h"
#include "Runtime/Animation/Evaluation/Tests/Support/HumanFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/SkeletonFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/TPoseHuman.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace humaniktests {
namespace {

using animation::SkeletonPose;
using animation::xform;
using float4checks::AxisAngle;
using float4checks::ExpectNear4;
using float4checks::ExpectSameRotation;
using math::float4;

constexpr float kDegree = float4checks::kTestPi / 180.0f;

float Length3(const float4& v)
{
    return math::length(v).x();
}

void ExpectFinite(const SkeletonPose& pose)
{
    for (uint32_t node = 0; node < pose.m_Count; ++node)
        for (const float4* value : {&pose.m_X[node].t, &pose.m_X[node].q, &pose.m_X[node].s})
            for (int lane = 0; lane < 4; ++lane)
                EXPECT_TRUE(std::isfinite((*value)[lane])) << "node " << node << " lane " << lane;
}

bool SamePoseBits(const SkeletonPose& a, const SkeletonPose& b)
{
    return a.m_Count == b.m_Count && std::memcmp(a.m_X.Get(), b.m_X.Get(), sizeof(xform) * a.m_Count) == 0;
}

// A lone limb below a root: top at (0, 1, 0), then two segments of 0.5 hanging down, the middle bent forward by
// bendDegrees about X. Nodes have no axes, so the relaxing step reads plain half-angle tangents.
struct Limb
{
    CountingBlobAllocator allocator;
    animation::Skeleton* skeleton = MakeSkeleton(allocator, {-1, 0, 1, 2}, 0);
    SkeletonPose* local = animation::NewSkeletonPose(*skeleton, allocator);
    SkeletonPose* global = animation::NewSkeletonPose(*skeleton, allocator);
    static constexpr int32_t kTop = 1, kMiddle = 2, kEnd = 3;

    explicit Limb(float bendDegrees, float upper = 0.5f, float lower = 0.5f)
    {
        local->m_X[kTop].t = float4(0.0f, 1.0f, 0.0f, 0.0f);
        local->m_X[kMiddle].t = float4(0.0f, -upper, 0.0f, 0.0f);
        local->m_X[kMiddle].q = AxisAngle(1.0f, 0.0f, 0.0f, bendDegrees * kDegree);
        local->m_X[kEnd].t = float4(0.0f, -lower, 0.0f, 0.0f);
        Refresh();
    }
    void Refresh() { animation::PoseToGlobal(*skeleton, *local, *global); }
    float4 At(int32_t node) const { return global->m_X[node].t; }
};

TEST(HumanIKLimbs, ReachPutsTheEndOnAnyGoalWithinReach)
{
    const float4 goals[] = {
        float4(0.2f, 0.4f, 0.3f, 0.0f),   float4(-0.3f, 0.5f, -0.1f, 0.0f), float4(0.0f, 0.8f, 0.5f, 0.0f),
        float4(0.1f, 0.05f, 0.05f, 0.0f), float4(0.0f, 1.3f, 0.05f, 0.0f),
    };
    for (const float4& goal : goals) {
        Limb limb(30.0f);
        human::LimbReach(*limb.skeleton, *limb.local, *limb.global, Limb::kTop, Limb::kMiddle, Limb::kEnd, goal, 1.0f);
        limb.Refresh();
        // The polynomial arc cosine keeps the end within 0.1 percent of the limb's length.
        EXPECT_LT(Length3(limb.At(Limb::kEnd) - goal), 0.001f * 1.0f) << goal.x() << " " << goal.y();
        EXPECT_NEAR(Length3(limb.At(Limb::kMiddle) - limb.At(Limb::kTop)), 0.5f, 1e-5f);
    }
}

TEST(HumanIKLimbs, ReachWeightBlendsTowardsTheUntouchedLimb)
{
    Limb limb(30.0f);
    const Limb untouched(30.0f);
    human::LimbReach(*limb.skeleton, *limb.local, *limb.global, Limb::kTop, Limb::kMiddle, Limb::kEnd,
                     float4(0.3f, 0.5f, 0.2f, 0.0f), 0.0f);
    for (int32_t node : {Limb::kTop, Limb::kMiddle})
        ExpectSameRotation(limb.local->m_X[node].q, untouched.local->m_X[node].q, 1e-6f);

    Limb half(30.0f);
    const float4 goal(0.3f, 0.5f, 0.2f, 0.0f);
    human::LimbReach(*half.skeleton, *half.local, *half.global, Limb::kTop, Limb::kMiddle, Limb::kEnd, goal, 0.5f);
    half.Refresh();
    const float before = Length3(untouched.At(Limb::kEnd) - goal);
    const float after = Length3(half.At(Limb::kEnd) - goal);
    EXPECT_LT(after, before * 0.5f);
    EXPECT_GT(after, 0.01f);
}

TEST(HumanIKLimbs, StretchFollowsItsRampUpToTheLimit)
{
    struct Case
    {
        float ratio;
        float scale;
    };
    // Limb length 1, stretch 0.05: nothing up to a ratio of 0.95, then 1 + 0.05 g² with g reaching 1 at 1.05.
    const Case cases[] = {{0.9f, 1.0f}, {0.95f, 1.0f}, {1.0f, 1.0f + 0.05f * 0.25f}, {1.05f, 1.05f}, {2.0f, 1.05f}};
    for (const Case& c : cases) {
        Limb limb(0.0f);
        const float4 target(0.0f, 1.0f - c.ratio, 0.0f, 0.0f);
        human::LimbStretch(*limb.skeleton, *limb.local, *limb.global, Limb::kTop, Limb::kMiddle, Limb::kEnd, target,
                           0.05f);
        EXPECT_NEAR(limb.local->m_X[Limb::kMiddle].t.y(), -0.5f * c.scale, 1e-5f) << c.ratio;
        EXPECT_NEAR(limb.local->m_X[Limb::kEnd].t.y(), -0.5f * c.scale, 1e-5f) << c.ratio;
        EXPECT_EQ(limb.local->m_X[Limb::kTop].t.y(), 1.0f);
    }
}

TEST(HumanIKLimbs, HintSwingsABentLimbAndIgnoresAStraightOne)
{
    // Straight within the 5 percent tolerance: the middle is 0.04 off the top-end line of a 1.0 limb.
    Limb straight(0.0f);
    straight.local->m_X[Limb::kMiddle].t = float4(0.0f, -0.5f, 0.04f, 0.0f);
    straight.local->m_X[Limb::kEnd].t = float4(0.0f, -0.5f, -0.04f, 0.0f);
    straight.Refresh();
    const Limb straightBefore(0.0f);
    SkeletonPose* localBefore = animation::NewSkeletonPose(*straight.skeleton, straight.allocator);
    std::memcpy(localBefore->m_X.Get(), straight.local->m_X.Get(), sizeof(xform) * 4);
    human::LimbHint(*straight.skeleton, *straight.local, *straight.global, Limb::kTop, Limb::kMiddle, Limb::kEnd,
                    float4(1.0f, 0.5f, 0.0f, 0.0f), 1.0f, 0.05f);
    EXPECT_TRUE(SamePoseBits(*straight.local, *localBefore));

    // Bent well past twice the tolerance: the knee swings from +z round to the hint at +x, about the top-end line.
    Limb bent(60.0f);
    const float4 endBefore = bent.At(Limb::kEnd);
    human::LimbHint(*bent.skeleton, *bent.local, *bent.global, Limb::kTop, Limb::kMiddle, Limb::kEnd,
                    float4(1.0f, 0.5f, 0.0f, 0.0f), 1.0f, 0.05f);
    bent.Refresh();
    ExpectNear4(bent.At(Limb::kEnd), endBefore, 1e-5f);
    const float4 line = math::normalize(bent.At(Limb::kEnd) - bent.At(Limb::kTop));
    const float4 knee = bent.At(Limb::kMiddle) - bent.At(Limb::kTop);
    const float4 hint = float4(1.0f, 0.5f, 0.0f, 0.0f) - bent.At(Limb::kTop);
    const float4 across = knee - line * math::dot(knee, line);
    const float4 hintAcross = hint - line * math::dot(hint, line);
    ExpectNear4(math::normalize(across), math::normalize(hintAcross), 1e-5f);
}

TEST(HumanIKLimbs, CoincidentJointsLeaveTheLimbAloneWithoutNaN)
{
    struct Case
    {
        float upper, lower;
    };
    for (const Case c : {Case{0.0f, 0.5f}, Case{0.5f, 0.0f}, Case{0.0f, 0.0f}}) {
        Limb limb(30.0f, c.upper, c.lower);
        SkeletonPose* localBefore = animation::NewSkeletonPose(*limb.skeleton, limb.allocator);
        std::memcpy(localBefore->m_X.Get(), limb.local->m_X.Get(), sizeof(xform) * 4);
        const float4 goal(0.2f, 0.6f, 0.3f, 0.0f);
        human::LimbStretch(*limb.skeleton, *limb.local, *limb.global, Limb::kTop, Limb::kMiddle, Limb::kEnd,
                           float4(0.0f, -5.0f, 0.0f, 0.0f), 0.05f);
        human::LimbReach(*limb.skeleton, *limb.local, *limb.global, Limb::kTop, Limb::kMiddle, Limb::kEnd, goal, 1.0f);
        EXPECT_TRUE(SamePoseBits(*limb.local, *localBefore)) << c.upper << " " << c.lower;
        ExpectFinite(*limb.global);
    }
}

TEST(HumanIKLimbs, ReachWithTheGoalBehindOrOnTheTopStaysFinite)
{
    // The end exactly opposite the goal (the top turns half round) and a goal on the top itself (no direction).
    for (const float4& goal : {float4(0.0f, 1.8f, 0.0f, 0.0f), float4(0.0f, 1.0f, 0.0f, 0.0f)}) {
        Limb limb(0.0f);
        human::LimbReach(*limb.skeleton, *limb.local, *limb.global, Limb::kTop, Limb::kMiddle, Limb::kEnd, goal, 1.0f);
        limb.Refresh();
        ExpectFinite(*limb.local);
        ExpectFinite(*limb.global);
        EXPECT_NEAR(math::length(limb.local->m_X[Limb::kTop].q).x(), 1.0f, 1e-5f);
    }
}

TEST(HumanIKLookAt, ClampKeepsATurnWithinItsAngleAndPullsInOneBeyond)
{
    const float4 within = AxisAngle(0.0f, 1.0f, 0.0f, 40.0f * kDegree);
    const float4 same = human::ClampRotation(within, 90.0f * kDegree);
    EXPECT_EQ(std::memcmp(&same, &within, sizeof(float4)), 0);

    const float4 beyond = AxisAngle(0.0f, 1.0f, 0.0f, 150.0f * kDegree);
    const float4 clamped = human::ClampRotation(beyond, 90.0f * kDegree);
    const float c = std::cos(45.0f * kDegree);
    const float h = (c - beyond.w()) / c;
    // The cosine is the runtime's polynomial one.
    ExpectNear4(clamped, float4(0.0f, beyond.y() * (1.0f - h), 0.0f, c + (1.0f - c) * h), 1e-4f);
    // A negative w is taken on the other hemisphere first.
    ExpectNear4(human::ClampRotation(-beyond, 90.0f * kDegree), clamped, 1e-6f);
}

TEST(HumanIKLookAt, LookAtRotationEndsTheRayOnTheTarget)
{
    // Bone and origin at one point, looking along -Y of an identity frame: the turn brings -Y onto the target.
    const float4 origin(0.0f, 1.0f, 0.0f, 0.0f);
    const float4 target(0.0f, 1.0f, 2.0f, 0.0f);
    const float4 turn = human::LookAtRotation(origin, origin, float4(0.0f, 0.0f, 0.0f, 1.0f),
                                              float4(0.0f, 1.0f, 0.0f, 0.0f), target, 1.0f);
    ExpectNear4(animation::QuatMulVec(turn, float4(0.0f, -1.0f, 0.0f, 0.0f)), float4(0.0f, 0.0f, 1.0f, 0.0f), 1e-5f);
    const float4 half = human::LookAtRotation(origin, origin, float4(0.0f, 0.0f, 0.0f, 1.0f),
                                              float4(0.0f, 1.0f, 0.0f, 0.0f), target, 0.5f);
    ExpectSameRotation(half, math::normalize(turn * float4(0.5f, 0.5f, 0.5f, 1.0f)), 1e-6f);
}

// A human with the poses the pass works on: a local pose starting from the reference pose, its globals, and a
// scratch pose, all from the rig's allocator.
struct SolveRig
{
    CountingBlobAllocator allocator;
    human::Human* human = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    SkeletonPose* scratch = nullptr;
    human::HumanPose pose;

    void Init(human::Human* record)
    {
        human = record;
        local = Copy(*human->m_SkeletonPose);
        global = animation::NewSkeletonPose(Skeleton(), allocator);
        scratch = animation::NewSkeletonPose(Skeleton(), allocator);
        Refresh();
    }
    const animation::Skeleton& Skeleton() const { return *human->m_Skeleton; }
    int32_t Node(int32_t bone) const { return human->m_HumanBoneIndex[size_t(bone)]; }
    float4 At(int32_t bone) const { return global->m_X[Node(bone)].t; }
    void Refresh() { animation::PoseToGlobal(Skeleton(), *local, *global); }
    // Solves, then brings every global up to date for the checks.
    void Solve()
    {
        human::HumanSolveIK(*human, pose, *local, *global, *scratch);
        Refresh();
    }
    // Solves and expects both poses to keep every bit.
    void SolveExpectingNoChange()
    {
        SkeletonPose* localBefore = Copy(*local);
        SkeletonPose* globalBefore = Copy(*global);
        human::HumanSolveIK(*human, pose, *local, *global, *scratch);
        EXPECT_TRUE(SamePoseBits(*local, *localBefore));
        EXPECT_TRUE(SamePoseBits(*global, *globalBefore));
    }
    SkeletonPose* Copy(const SkeletonPose& from)
    {
        SkeletonPose* copy = animation::NewSkeletonPose(Skeleton(), allocator);
        std::memcpy(copy->m_X.Get(), from.m_X.Get(), sizeof(xform) * Skeleton().m_Count);
        return copy;
    }
    // A bone's axes frame in global space; the head looks along its -Y, the eyes along their +X.
    float4 Frame(int32_t bone) const
    {
        const int32_t node = Node(bone);
        const float4 postQ = Skeleton().m_AxesArray[Skeleton().m_Node[node].m_AxesId].m_PostQ;
        return math::normalize(math::QuatProduct(global->m_X[node].q, postQ));
    }
    float4 LookDirection(int32_t bone, const float4& axis) const { return animation::QuatMulVec(Frame(bone), axis); }
    float LimbLength(int32_t goal) const
    {
        const human::GoalInfo& info = human::kGoalTable[goal];
        return Length3(At(info.middle) - At(info.top)) + Length3(At(info.end) - At(info.middle));
    }
};

// The small fixture human with both knees and elbows bent a little, as an animation leaves them. Its identity axes
// frames read a bend about X as the knee's twist and one about Z as the elbow's stretch, both of which the relaxing
// step keeps.
struct IKRig : SolveRig
{
    IKRig()
    {
        Init(human_fixture::MakeFixtureHuman(allocator, false));
        for (int32_t bone : {human::kLeftLowerLeg, human::kRightLowerLeg})
            local->m_X[Node(bone)].q = AxisAngle(1.0f, 0.0f, 0.0f, 20.0f * kDegree);
        for (int32_t bone : {human::kLeftLowerArm, human::kRightLowerArm})
            local->m_X[Node(bone)].q = AxisAngle(0.0f, 0.0f, 1.0f, 25.0f * kDegree);
        Refresh();
    }
};

float4 Direction(const float4& v)
{
    return v / math::length(v);
}

TEST(HumanSolveIK, WithEveryWeightZeroThePosesKeepEveryBit)
{
    IKRig rig;
    rig.pose.m_LookAtPosition = float4(0.3f, 1.5f, 2.0f, 0.0f);
    for (human::HumanGoal& goal : rig.pose.m_GoalArray) {
        goal.m_X.t = float4(0.5f, 0.2f, 0.4f, 0.0f);
        goal.m_X.q = AxisAngle(1.0f, 2.0f, 3.0f, 1.0f);
        goal.m_HintT = float4(0.0f, 0.5f, 1.0f, 0.0f);
    }
    // Negative weights clamp to 0 as well.
    rig.pose.m_GoalArray[1].m_WeightT = -1.0f;
    rig.pose.m_LookAtWeight = float4(1.0f, 0.0f, -0.5f, 0.0f);
    rig.SolveExpectingNoChange();
}

// A position goal of weight 1 at an offset from where the limb's end is; within reach of every limb of both figures.
struct GoalCase
{
    int32_t goal;
    float4 offset;
};
const GoalCase kReachableGoals[] = {
    {human::kLeftFootGoal, float4(0.05f, 0.15f, 0.1f, 0.0f)},
    {human::kRightFootGoal, float4(-0.1f, 0.3f, -0.2f, 0.0f)},
    {human::kLeftHandGoal, float4(0.1f, -0.2f, 0.15f, 0.0f)},
    {human::kRightHandGoal, float4(-0.25f, 0.1f, 0.2f, 0.0f)},
};

// The end lands within 0.1 percent of the limb's length (the polynomial arc cosine).
void ExpectGoalReached(SolveRig& rig, const GoalCase& c)
{
    const int32_t end = human::kGoalTable[c.goal].end;
    const float4 goal = rig.At(end) + c.offset;
    const float length = rig.LimbLength(c.goal);
    rig.pose.m_GoalArray[c.goal].m_X.t = goal;
    rig.pose.m_GoalArray[c.goal].m_WeightT = 1.0f;
    rig.Solve();
    EXPECT_LT(Length3(rig.At(end) - goal), 0.001f * length) << "goal " << c.goal;
    ExpectFinite(*rig.local);
}

TEST(HumanSolveIK, GoalsWithinReachPutHandsAndFeetOnThem)
{
    for (const GoalCase& c : kReachableGoals) {
        IKRig rig;
        ExpectGoalReached(rig, c);
    }
}

TEST(HumanSolveIK, BeyondReachTheLegStretchesToItsLimitAndPointsAtTheGoal)
{
    for (const float legStretch : {0.05f, 0.1f}) {
        IKRig rig;
        rig.human->m_LegStretch = legStretch;
        const float upper = Length3(rig.local->m_X[rig.Node(human::kLeftLowerLeg)].t);
        const float lower = Length3(rig.local->m_X[rig.Node(human::kLeftFoot)].t);
        const float4 top = rig.At(human::kLeftUpperLeg);
        const float4 goal = top + float4(0.3f, -1.5f, 0.4f, 0.0f);
        rig.pose.m_GoalArray[human::kLeftFootGoal].m_X.t = goal;
        rig.pose.m_GoalArray[human::kLeftFootGoal].m_WeightT = 1.0f;
        rig.Solve();
        EXPECT_NEAR(Length3(rig.local->m_X[rig.Node(human::kLeftLowerLeg)].t), upper * (1.0f + legStretch), 1e-5f);
        EXPECT_NEAR(Length3(rig.local->m_X[rig.Node(human::kLeftFoot)].t), lower * (1.0f + legStretch), 1e-5f);
        ExpectNear4(Direction(rig.At(human::kLeftFoot) - top), Direction(goal - top), 1e-4f);
        ExpectFinite(*rig.local);
    }
}

TEST(HumanSolveIK, AGoalOnALimbWithAnUnmappedBoneIsSkipped)
{
    IKRig rig;
    rig.human->m_HumanBoneIndex[size_t(human::kLeftLowerArm)] = -1;
    rig.pose.m_GoalArray[human::kLeftHandGoal].m_X.t = float4(0.0f, 0.5f, 0.5f, 0.0f);
    rig.pose.m_GoalArray[human::kLeftHandGoal].m_WeightT = 1.0f;
    rig.pose.m_GoalArray[human::kLeftHandGoal].m_WeightR = 1.0f;
    rig.pose.m_GoalArray[human::kLeftHandGoal].m_HintWeightT = 1.0f;
    rig.SolveExpectingNoChange();
}

TEST(HumanSolveIK, ARotationGoalSetsTheHandsGlobalRotation)
{
    IKRig rig;
    // An axes frame that differs from the bone's own, so a missing conj(m_PostQ) shows.
    const int32_t hand = rig.Node(human::kRightHand);
    const float4 postQ = AxisAngle(0.3f, -1.0f, 0.5f, 0.7f);
    rig.human->m_Skeleton->m_AxesArray[rig.Skeleton().m_Node[hand].m_AxesId].m_PostQ = postQ;
    const float4 goal = AxisAngle(1.0f, 0.5f, -0.2f, 1.2f);
    rig.pose.m_GoalArray[human::kRightHandGoal].m_X.q = goal;
    rig.pose.m_GoalArray[human::kRightHandGoal].m_WeightR = 1.0f;
    rig.Solve();
    ExpectSameRotation(rig.global->m_X[hand].q, math::normalize(math::QuatProduct(goal, math::QuatConjugate(postQ))),
                       1e-4f);
}

// The pose after looking at target with the given weights (clamp, body, head, eyes).
struct LookRun
{
    IKRig rig;
    LookRun(const float4& target, const float4& weights, bool withChest = true, bool withEyes = true)
    {
        if (!withChest)
            rig.human->m_HumanBoneIndex[size_t(human::kChest)] = -1;
        if (!withEyes)
            for (int32_t eye : {human::kLeftEye, human::kRightEye})
                rig.human->m_HumanBoneIndex[size_t(eye)] = -1;
        rig.pose.m_LookAtPosition = target;
        rig.pose.m_LookAtWeight = weights;
    }
};

// The fixture's head looks along its -Y, that is down; targets are placed around that.
TEST(HumanSolveIK, TheClampKeepsATargetWithinItsConeAndOnlyWhenWeighted)
{
    IKRig reference;
    const float4 head = reference.At(human::kHead);
    const float4 near = head + float4(0.3f, -1.0f, 0.2f, 0.0f); // about 20 degrees off the look direction
    const float4 far = head + float4(0.2f, 1.0f, 0.3f, 0.0f);   // nearly behind it

    LookRun free(near, float4(0.0f, 0.0f, 1.0f, 0.0f));
    LookRun clamped(near, float4(0.5f, 0.0f, 1.0f, 0.0f));
    free.rig.Solve();
    clamped.rig.Solve();
    for (uint32_t node = 0; node < free.rig.Skeleton().m_Count; ++node)
        ExpectSameRotation(clamped.rig.local->m_X[node].q, free.rig.local->m_X[node].q, 1e-5f);

    // Beyond the cone a clamp weight pulls the look short of the target; weight 0 does not.
    LookRun freeFar(far, float4(0.0f, 0.0f, 1.0f, 0.0f));
    LookRun clampedFar(far, float4(0.5f, 0.0f, 1.0f, 0.0f));
    freeFar.rig.Solve();
    clampedFar.rig.Solve();
    const float4 down(0.0f, -1.0f, 0.0f, 0.0f);
    const auto offTarget = [&](const IKRig& rig) {
        const float4 look = rig.LookDirection(human::kHead, down);
        return math::dot(look, Direction(far - rig.At(human::kHead))).x();
    };
    EXPECT_GT(offTarget(freeFar.rig), 0.99f);
    EXPECT_LT(offTarget(clampedFar.rig), 0.5f);
}

TEST(HumanSolveIK, TheBodyTurnIsSharedWithTheChestOnlyWhenThereIsOne)
{
    IKRig reference;
    const float4 target = reference.At(human::kHead) + float4(0.6f, -1.0f, 0.5f, 0.0f);
    const float bodyWeight = 0.8f;
    for (const bool withChest : {true, false}) {
        LookRun run(target, float4(0.0f, bodyWeight, 0.0f, 0.0f), withChest);
        IKRig& rig = run.rig;
        const int32_t spine = rig.Node(human::kSpine);
        const int32_t head = rig.Node(human::kHead);
        const float4 frame =
            math::normalize(math::QuatProduct(rig.global->m_X[head].q, rig.Skeleton().m_AxesArray[head].m_PostQ));
        const float4 turn =
            human::LookAtRotation(rig.global->m_X[spine].t, rig.global->m_X[head].t, frame,
                                  float4(0.0f, 1.0f, 0.0f, 0.0f), target, withChest ? bodyWeight * 0.5f : bodyWeight);
        const float4 expected = math::normalize(math::QuatProduct(turn, rig.global->m_X[spine].q));
        rig.Solve();
        ExpectSameRotation(rig.global->m_X[spine].q, expected, 1e-5f);
        const float4 chest = rig.local->m_X[human_fixture::FixtureNodeOfBone(human::kChest)].q;
        if (withChest)
            EXPECT_GT(std::fabs(chest.x()) + std::fabs(chest.y()) + std::fabs(chest.z()), 0.01f);
        else
            ExpectSameRotation(chest, float4(0.0f, 0.0f, 0.0f, 1.0f), 0.0f);
    }
}

TEST(HumanSolveIK, TheHeadLooksFromBetweenTheEyesOrFromItselfWithoutThem)
{
    IKRig reference;
    const float4 target = reference.At(human::kHead) + float4(0.2f, -0.5f, 0.3f, 0.0f);
    const float4 down(0.0f, -1.0f, 0.0f, 0.0f);
    for (const bool withEyes : {true, false}) {
        LookRun run(target, float4(0.0f, 0.0f, 1.0f, 0.0f), true, withEyes);
        IKRig& rig = run.rig;
        rig.Solve();
        const xform& head = rig.global->m_X[rig.Node(human::kHead)];
        float4 origin = head.t;
        if (withEyes) {
            const SkeletonPose& reference = *rig.human->m_SkeletonPose;
            const float4 middle =
                (reference.m_X[rig.Node(human::kLeftEye)].t + reference.m_X[rig.Node(human::kRightEye)].t) *
                float4(0.5f);
            origin = animation::xformMulVec(head, middle);
        }
        EXPECT_GT(math::dot(rig.LookDirection(human::kHead, down), Direction(target - origin)).x(), 0.9999f)
            << withEyes;
    }
}

TEST(HumanSolveIK, EyesTurnOntoTheTargetAndAHeadWithoutEyesIgnoresTheirWeight)
{
    IKRig reference;
    const float4 target = reference.At(human::kHead) + float4(0.3f, 0.1f, 1.0f, 0.0f);
    LookRun eyes(target, float4(0.0f, 0.0f, 0.0f, 1.0f));
    eyes.rig.Solve();
    for (int32_t eye : {human::kLeftEye, human::kRightEye})
        EXPECT_GT(
            math::dot(eyes.rig.LookDirection(eye, float4(1.0f, 0.0f, 0.0f, 0.0f)), Direction(target - eyes.rig.At(eye)))
                .x(),
            0.9999f);

    LookRun none(target, float4(0.0f, 0.0f, 0.0f, 1.0f), true, false);
    none.rig.SolveExpectingNoChange();
}

// The elbow's offset across the shoulder-hand line and the hint's, as unit vectors.
void ExpectElbowTowardsHint(const IKRig& rig, const float4& hint)
{
    const float4 top = rig.At(human::kLeftUpperArm);
    const float4 line = Direction(rig.At(human::kLeftHand) - top);
    const auto across = [&](const float4& point) {
        const float4 v = point - top;
        return Direction(v - line * math::dot(v, line));
    };
    ExpectNear4(across(rig.At(human::kLeftLowerArm)), across(hint), 1e-4f);
}

TEST(HumanSolveIK, AHintSwingsTheElbowAlsoAfterTheBodyTurned)
{
    for (const float bodyWeight : {0.0f, 1.0f}) {
        IKRig rig;
        const float4 hint = rig.At(human::kLeftLowerArm) + float4(0.0f, -0.3f, 0.4f, 0.0f);
        rig.pose.m_LookAtPosition = rig.At(human::kHead) + float4(1.0f, -1.0f, 1.0f, 0.0f);
        rig.pose.m_LookAtWeight = float4(0.0f, bodyWeight, 0.0f, 0.0f);
        rig.pose.m_GoalArray[human::kLeftHandGoal].m_HintT = hint;
        rig.pose.m_GoalArray[human::kLeftHandGoal].m_HintWeightT = 1.0f;
        rig.Solve();
        SCOPED_TRACE(bodyWeight);
        ExpectElbowTowardsHint(rig, hint);
    }
}

TEST(HumanSolveIK, FootHintSitsInFrontOfTheKneeAndHandHintOnTheElbow)
{
    IKRig rig;
    EXPECT_EQ(std::memcmp(&rig.global->m_X[rig.Node(human::kRightLowerArm)].t,
                          &(const float4&)human::GoalHintPosition(*rig.human, *rig.global, human::kRightHandGoal),
                          sizeof(float4)),
              0);
    rig.human->m_Scale = 2.0f;
    const int32_t foot = rig.Node(human::kLeftFoot);
    const float4 y = animation::QuatMulVec(rig.global->m_X[foot].q, float4(0.0f, 1.0f, 0.0f, 0.0f));
    ExpectNear4(human::GoalHintPosition(*rig.human, *rig.global, human::kLeftFootGoal),
                rig.At(human::kLeftLowerLeg) - y * float4(0.5f), 1e-6f);
}

TEST(HumanSolveIK, ShortPosesAreRefused)
{
    IKRig rig;
    rig.pose.m_GoalArray[0].m_WeightT = 1.0f;
    rig.pose.m_GoalArray[0].m_X.t = float4(0.0f, 0.5f, 0.3f, 0.0f);
    SkeletonPose* local = rig.Copy(*rig.local);
    rig.global->m_Count = rig.Skeleton().m_Count - 1;
    human::HumanSolveIK(*rig.human, rig.pose, *rig.local, *rig.global, *rig.scratch);
    EXPECT_TRUE(SamePoseBits(*rig.local, *local));
}

// The shared T-pose figure with its set-up axes, in its reference pose.
struct TPoseIK : SolveRig
{
    tpose_fixture::TPoseHuman figure;

    explicit TPoseIK(const tpose_fixture::TPoseOptions& options = {}) : figure(allocator, options)
    {
        Init(figure.record);
    }
};

tpose_fixture::TPoseOptions Turned()
{
    tpose_fixture::TPoseOptions options;
    options.turnedNodes = true;
    return options;
}

TEST(HumanSolveIKTPose, WithEveryWeightZeroThePosesKeepEveryBit)
{
    for (const tpose_fixture::TPoseOptions& options : {tpose_fixture::TPoseOptions{}, Turned()}) {
        TPoseIK rig(options);
        ASSERT_TRUE(rig.figure.Built());
        rig.pose.m_LookAtPosition = float4(0.3f, 1.5f, 2.0f, 0.0f);
        for (human::HumanGoal& goal : rig.pose.m_GoalArray) {
            goal.m_X.t = float4(0.5f, 0.2f, 0.4f, 0.0f);
            goal.m_HintT = float4(0.0f, 0.5f, 1.0f, 0.0f);
        }
        rig.SolveExpectingNoChange();
    }
}

TEST(HumanSolveIKTPose, GoalsWithinReachPutHandsAndFeetOnThem)
{
    for (const tpose_fixture::TPoseOptions& options : {tpose_fixture::TPoseOptions{}, Turned()}) {
        for (const GoalCase& c : kReachableGoals) {
            TPoseIK rig(options);
            SCOPED_TRACE(options.turnedNodes);
            ExpectGoalReached(rig, c);
        }
    }
}

TEST(HumanSolveIKTPose, BeyondReachTheLegStretchesAtMostItsStretchAndPointsAtTheGoal)
{
    struct Case
    {
        float ratio; // distance to the goal over the leg's length
        float scale;
    };
    // The default stretch 0.05: nothing up to 0.95 of the length, the whole stretch from 1.05 on.
    const Case cases[] = {{1.02f, 1.0f + 0.05f * 0.7f * 0.7f}, {1.05f, 1.05f}, {1.5f, 1.05f}};
    for (const Case& c : cases) {
        TPoseIK rig;
        const float length = rig.LimbLength(human::kRightFootGoal);
        const float4 top = rig.At(human::kRightUpperLeg);
        const float4 goal = top + Direction(float4(0.2f, -1.0f, 0.3f, 0.0f)) * float4(c.ratio * length);
        rig.pose.m_GoalArray[human::kRightFootGoal].m_X.t = goal;
        rig.pose.m_GoalArray[human::kRightFootGoal].m_WeightT = 1.0f;
        rig.Solve();
        EXPECT_NEAR(rig.LimbLength(human::kRightFootGoal), length * c.scale, 1e-4f) << c.ratio;
        ExpectNear4(Direction(rig.At(human::kRightFoot) - top), Direction(goal - top), 1e-3f);
    }
}

TEST(HumanSolveIKTPose, TheStraightArmsOfTheTPoseIgnoreTheirHints)
{
    TPoseIK rig;
    for (int32_t goal : {human::kLeftHandGoal, human::kRightHandGoal}) {
        rig.pose.m_GoalArray[goal].m_HintT = rig.At(human::kGoalTable[goal].middle) + float4(0.0f, -0.3f, -0.4f, 0);
        rig.pose.m_GoalArray[goal].m_HintWeightT = 1.0f;
    }
    rig.SolveExpectingNoChange();
}

TEST(HumanSolveIKTPose, TheHeadLooksForwardAndTheClampKeepsATargetWithinItsCone)
{
    TPoseIK reference;
    ExpectNear4(animation::QuatMulVec(reference.Frame(human::kHead), float4(0.0f, -1.0f, 0.0f, 0.0f)),
                float4(0.0f, 0.0f, 1.0f, 0.0f), 0.05f);
    const float4 head = reference.At(human::kHead);
    const float4 within = head + float4(0.5f, 0.3f, 2.0f, 0.0f);
    TPoseIK free, clamped;
    for (TPoseIK* rig : {&free, &clamped}) {
        rig->pose.m_LookAtPosition = within;
        rig->pose.m_LookAtWeight = float4(rig == &free ? 0.0f : 0.4f, 0.5f, 1.0f, 1.0f);
        rig->Solve();
    }
    for (uint32_t node = 0; node < free.Skeleton().m_Count; ++node)
        ExpectSameRotation(clamped.local->m_X[node].q, free.local->m_X[node].q, 1e-5f);
}

TEST(HumanSolveIKTPose, WithoutChestTheSpineTurnsWithTheWholeBodyWeight)
{
    tpose_fixture::TPoseOptions options;
    options.chest = false;
    TPoseIK rig(options);
    ASSERT_EQ(rig.Node(human::kChest), -1);
    const float4 target = rig.At(human::kHead) + float4(1.0f, 0.5f, 1.5f, 0.0f);
    rig.pose.m_LookAtPosition = target;
    rig.pose.m_LookAtWeight = float4(0.0f, 0.7f, 0.0f, 0.0f);
    const int32_t spine = rig.Node(human::kSpine);
    const float4 turn = human::LookAtRotation(rig.global->m_X[spine].t, rig.At(human::kHead), rig.Frame(human::kHead),
                                              float4(0.0f, 1.0f, 0.0f, 0.0f), target, 0.7f);
    const float4 expected = math::normalize(math::QuatProduct(turn, rig.global->m_X[spine].q));
    rig.Solve();
    ExpectSameRotation(rig.global->m_X[spine].q, expected, 1e-5f);
}

TEST(HumanSolveIKTPose, WithoutEyesTheHeadIsTheOriginAndTheEyeStepDoesNothing)
{
    tpose_fixture::TPoseOptions options;
    options.eyes = false;
    TPoseIK eyesOnly(options);
    eyesOnly.pose.m_LookAtPosition = eyesOnly.At(human::kHead) + float4(0.4f, 0.2f, 1.0f, 0.0f);
    eyesOnly.pose.m_LookAtWeight = float4(0.0f, 0.0f, 0.0f, 1.0f);
    eyesOnly.SolveExpectingNoChange();

    TPoseIK head(options);
    const float4 target = head.At(human::kHead) + float4(0.4f, -0.3f, 0.6f, 0.0f);
    head.pose.m_LookAtPosition = target;
    head.pose.m_LookAtWeight = float4(0.0f, 0.0f, 1.0f, 0.0f);
    head.Solve();
    const float4 look = animation::QuatMulVec(head.Frame(human::kHead), float4(0.0f, -1.0f, 0.0f, 0.0f));
    EXPECT_GT(math::dot(look, Direction(target - head.At(human::kHead))).x(), 0.9999f);
}

// The twist about X of a local rotation in a bone's axes frame, in degrees.
float TwistDegrees(const animation::Axes& axes, const float4& localQ)
{
    const float4 r =
        math::normalize(math::QuatProduct(math::QuatProduct(math::QuatConjugate(axes.m_PreQ), localQ), axes.m_PostQ));
    return std::fabs(2.0f * std::atan(r.x() / r.w())) / kDegree;
}

TEST(HumanSolveIKTPose, ARotationGoalSetsTheHandAndTheForearmTakesUpItsTwist)
{
    for (const tpose_fixture::TPoseOptions& options : {tpose_fixture::TPoseOptions{}, Turned()}) {
        TPoseIK rig(options);
        SCOPED_TRACE(options.turnedNodes);
        const int32_t hand = rig.Node(human::kLeftHand);
        const int32_t forearm = rig.Node(human::kLeftLowerArm);
        const animation::Axes& axes = rig.figure.BoneAxes(human::kLeftHand);
        // The hand's frame twisted 60 degrees about its own X and tipped a little: most of it is twist.
        const float4 goal = math::normalize(math::QuatProduct(
            rig.Frame(human::kLeftHand),
            math::QuatProduct(AxisAngle(1.0f, 0.0f, 0.0f, 60.0f * kDegree), AxisAngle(0.0f, 0.0f, 1.0f, 0.2f))));
        const float4 handQ = math::normalize(math::QuatProduct(goal, math::QuatConjugate(axes.m_PostQ)));
        const float twistOnTheHand = TwistDegrees(
            axes, math::normalize(math::QuatProduct(math::QuatConjugate(rig.global->m_X[forearm].q), handQ)));
        const float4 forearmBefore = rig.local->m_X[forearm].q;
        rig.pose.m_GoalArray[human::kLeftHandGoal].m_X.q = goal;
        rig.pose.m_GoalArray[human::kLeftHandGoal].m_WeightR = 1.0f;
        rig.Solve();
        ExpectSameRotation(rig.global->m_X[hand].q, handQ, 1e-4f);
        EXPECT_GT(twistOnTheHand, 50.0f);
        EXPECT_LT(TwistDegrees(axes, rig.local->m_X[hand].q), 0.1f * twistOnTheHand);
        EXPECT_LT(math::dot(rig.local->m_X[forearm].q, forearmBefore).x(), 0.95f);
    }
}

} // namespace
} // namespace humaniktests
