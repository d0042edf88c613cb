#include "Runtime/Animation/Evaluation/Human/HumanIK.h"
#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"
#include "Runtime/Animation/Evaluation/Tests/Support/Float4Checks.h"
#include "Runtime/Animation/Evaluation/Tests/Support/HumanFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/SkeletonFixtures.h"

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
    // The end exactly opposite the goal, and a goal on the top itself: the shortest arc is undefined there.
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

} // namespace
} // namespace humaniktests
