#include "Runtime/Animation/Evaluation/Human/HumanTables.h"
#include "Runtime/Animation/Evaluation/Human/HumanTrait.h"
#include "Runtime/Animation/Evaluation/Human/MuscleSpace.h"

#include <gtest/gtest.h>

#include <cstdint>

// The script-side numbering of the human model: both hands follow the body, bones and muscles alike.
namespace humantraittests {
namespace {

TEST(HumanTrait, MuscleFromBoneAcrossBodyAndHands)
{
    struct Case
    {
        int32_t bone, dof, muscle;
    };
    const Case cases[] = {
        {1, 0, 20},  {1, 2, 18}, {0, 0, -1},  {24, 1, 53}, {24, 0, -1}, {41, 2, 75}, {54, 0, -1},
        {-1, 0, -1}, {7, 3, -1}, {7, -1, -1}, {53, 2, 91}, {39, 2, 72}, {25, 1, -1}, {3, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HumanTrait::MuscleFromBone(c.bone, c.dof), c.muscle) << c.bone << "," << c.dof;
}

TEST(HumanTrait, BoneFromMuscleInvertsMuscleFromBone)
{
    const int32_t cases[][2] = {{0, 7}, {52, 24}, {55, 26}, {72, 39}, {91, 53}, {92, -1}, {-1, -1}, {51, 18}};
    for (const auto& c : cases)
        EXPECT_EQ(HumanTrait::BoneFromMuscle(c[0]), c[1]) << c[0];
    // Every muscle is reached from exactly one (bone, dof).
    int32_t reached[HumanTrait::kMuscleCount] = {};
    for (int32_t bone = 0; bone < HumanTrait::kBoneCount; ++bone) {
        for (int32_t dof = 0; dof < 3; ++dof) {
            const int32_t muscle = HumanTrait::MuscleFromBone(bone, dof);
            if (muscle < 0)
                continue;
            ASSERT_LT(muscle, HumanTrait::kMuscleCount);
            ++reached[muscle];
            EXPECT_EQ(HumanTrait::BoneFromMuscle(muscle), bone);
            EXPECT_EQ(HumanTrait::DoFFromMuscle(muscle), dof);
        }
    }
    for (int32_t muscle = 0; muscle < HumanTrait::kMuscleCount; ++muscle)
        EXPECT_EQ(reached[muscle], 1) << muscle;
}

TEST(HumanTrait, ParentsAndRequiredBones)
{
    const int32_t parents[][2] = {{24, 17}, {26, 25}, {39, 18}, {0, -1}, {54, -1}, {-3, -1}, {27, 17}, {13, 11}};
    for (const auto& c : parents)
        EXPECT_EQ(HumanTrait::GetParentBone(c[0]), c[1]) << c[0];
    EXPECT_EQ(HumanTrait::RequiredBoneCount(), 15);
    EXPECT_TRUE(HumanTrait::RequiredBone(0));
    EXPECT_FALSE(HumanTrait::RequiredBone(8));
    EXPECT_FALSE(HumanTrait::RequiredBone(24));
    EXPECT_FALSE(HumanTrait::RequiredBone(-1));
}

TEST(HumanTrait, DefaultRangesInDegrees)
{
    struct Case
    {
        int32_t muscle;
        float min, max;
    };
    const Case cases[] = {{21, -80, 80}, {52, -20, 20}, {53, -25, 25}, {36, -60, 100},
                          {73, -25, 25}, {92, 0, 0},    {-1, 0, 0},    {61, -7.5f, 7.5f}};
    for (const Case& c : cases) {
        EXPECT_EQ(HumanTrait::GetMuscleDefaultMin(c.muscle), c.min) << c.muscle;
        EXPECT_EQ(HumanTrait::GetMuscleDefaultMax(c.muscle), c.max) << c.muscle;
    }
}

TEST(HumanTrait, LimitProjectionPerSideOfTheValue)
{
    animation::Limit limit;
    limit.m_Min = math::float4(-1.0f, -1.0f, -1.0f, 0.0f);
    limit.m_Max = math::float4(2.0f, 2.0f, 2.0f, 0.0f);
    const math::float4 angles = human::UnprojectFromLimits(math::float4(-0.5f, 0.25f, 0.0f, 0.0f), limit);
    EXPECT_FLOAT_EQ(angles.x(), -0.5f);
    EXPECT_FLOAT_EQ(angles.y(), 0.5f);
    EXPECT_FLOAT_EQ(angles.z(), 0.0f);
    const math::float4 back = human::ProjectOnLimits(angles, limit);
    EXPECT_FLOAT_EQ(back.x(), -0.5f);
    EXPECT_FLOAT_EQ(back.y(), 0.25f);
    EXPECT_FLOAT_EQ(back.z(), 0.0f);
    // A limit on the other side of the value leaves it; a limit of 0 gives 0.
    limit.m_Min = math::float4(0.5f, 0.0f, -1.0f, 0.0f);
    const math::float4 odd = human::UnprojectFromLimits(math::float4(-0.5f, -0.5f, 0.0f, 0.0f), limit);
    EXPECT_FLOAT_EQ(odd.x(), -0.5f);
    EXPECT_FLOAT_EQ(odd.y(), 0.0f);
}

} // namespace
} // namespace humantraittests
