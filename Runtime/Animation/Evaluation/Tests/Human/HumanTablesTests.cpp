#include "Runtime/Animation/Evaluation/Human/HumanTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

using namespace human;

namespace {

TEST(HumanTables, BoneAndMuscleLookups)
{
    struct Case
    {
        int32_t bone, axis, muscle;
    };
    const Case cases[] = {
        {kHips, 0, -1},
        {kHips, 1, -1},
        {kHips, 2, -1},
        {kLeftLowerLeg, 0, 22},
        {kLeftLowerLeg, 1, -1},
        {kLeftLowerLeg, 2, 21},
        {kRightHand, 1, 51},
        {kJaw, 2, 16},
        {24, 0, -1},
        {kSpine, 3, -1},
        {-1, 0, -1},
        {kSpine, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bone " << c.bone << " axis " << c.axis);
        EXPECT_EQ(c.muscle, MuscleFromBone(c.bone, c.axis));
    }
    EXPECT_EQ(kRightHand, BoneFromMuscle(51));
    EXPECT_EQ(-1, BoneFromMuscle(52));
    EXPECT_EQ(kSpine, BoneFromTDoF(0));
    EXPECT_EQ(kRightShoulder, BoneFromTDoF(6));
    EXPECT_EQ(-1, BoneFromTDoF(7));
    EXPECT_EQ(-1, BoneFromTDoF(-1));
}

// Every muscle belongs to exactly one (bone, axis) and the two directions agree; the muscle runs of the two legs and
// of the two arms are laid out alike, which mirroring relies on.
TEST(HumanTables, MusclesMapBothWaysAndLimbsAreLaidOutAlike)
{
    std::set<int32_t> seen;
    for (int32_t bone = 0; bone < kBoneCount; ++bone) {
        for (int32_t axis = 0; axis < 3; ++axis) {
            const int32_t muscle = MuscleFromBone(bone, axis);
            if (muscle < 0)
                continue;
            EXPECT_TRUE(seen.insert(muscle).second) << muscle;
            EXPECT_EQ(bone, BoneFromMuscle(muscle));
            EXPECT_EQ(axis, AxisFromMuscle(muscle));
        }
    }
    EXPECT_EQ(size_t(kMuscleCount), seen.size());
    for (int32_t m = 0; m < 8; ++m) {
        EXPECT_EQ(BoneFromMuscle(18 + m) + 1, BoneFromMuscle(26 + m)) << m;
        EXPECT_EQ(AxisFromMuscle(18 + m), AxisFromMuscle(26 + m)) << m;
    }
    for (int32_t m = 0; m < 9; ++m) {
        EXPECT_EQ(BoneFromMuscle(34 + m) + 1, BoneFromMuscle(43 + m)) << m;
        EXPECT_EQ(AxisFromMuscle(34 + m), AxisFromMuscle(43 + m)) << m;
    }
}

TEST(HumanTables, RequiredBonesAndMasses)
{
    const std::set<int32_t> required = {kHips,          kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg,
                                        kLeftFoot,      kRightFoot,    kSpine,         kHead,         kLeftUpperArm,
                                        kRightUpperArm, kLeftLowerArm, kRightLowerArm, kLeftHand,     kRightHand};
    for (int32_t bone = -1; bone <= kBoneCount; ++bone)
        EXPECT_EQ(required.count(bone) == 1, RequiredBone(bone)) << bone;
    EXPECT_FALSE(RequiredBone(kChest));

    double sum = 0.0;
    for (const BoneInfo& info : kBoneTable)
        sum += info.defaultMass;
    EXPECT_NEAR(82.5, sum, 1e-5);
    EXPECT_EQ(0.0f, kBoneTable[kLeftEye].defaultMass);
    EXPECT_EQ(0.0f, kBoneTable[kJaw].defaultMass);
    // Parents come before their children, so the hierarchy can be walked in index order.
    for (int32_t bone = 1; bone < kBoneCount; ++bone)
        EXPECT_LT(kBoneTable[bone].parent, bone);
}

TEST(HumanTables, Names)
{
    EXPECT_STREQ("LeftUpperArm", BoneName(13));
    EXPECT_STREQ("Jaw", BoneName(23));
    EXPECT_STREQ("Left Lower Leg Stretch", MuscleName(21));
    EXPECT_STREQ("Right Hand In-Out", MuscleName(51));
    EXPECT_STREQ("Little", FingerName(4));
    EXPECT_STREQ("Intermediate", PhalangeName(1));
    EXPECT_STREQ("3 Stretched", FingerDoFName(3));
}

TEST(HumanTables, HandMusclesAndPhalanges)
{
    EXPECT_EQ(18, MuscleFromPhalange(13, 2));
    EXPECT_EQ(-1, MuscleFromPhalange(13, 1));
    EXPECT_EQ(1, MuscleFromPhalange(0, 1));
    EXPECT_EQ(-1, MuscleFromPhalange(15, 2));
    EXPECT_EQ(-1, MuscleFromPhalange(0, 3));
    const int32_t expected[kHandMuscleCount] = {0, 0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12, 13, 14};
    std::set<int32_t> seen;
    for (int32_t m = 0; m < kHandMuscleCount; ++m) {
        EXPECT_EQ(expected[m], PhalangeFromMuscle(m)) << m;
        // The muscle is found again on one axis of its phalange.
        int found = 0;
        for (int32_t axis = 0; axis < 3; ++axis)
            found += MuscleFromPhalange(PhalangeFromMuscle(m), axis) == m;
        EXPECT_EQ(1, found) << m;
    }
}

// The muscle limits are read from the bone's axes row: a muscle's axis has non-zero limits, an axis without a
// muscle has none (the rows of the eyes, feet and hands keep 0 on X).
TEST(HumanTables, AxesRowsAgreeWithTheMuscles)
{
    for (int32_t bone = 1; bone < kBoneCount; ++bone) {
        const AxesDefault& row = BoneAxesDefault(bone);
        EXPECT_EQ(1, row.type) << bone;
        for (int32_t axis = 0; axis < 3; ++axis) {
            const bool hasMuscle = MuscleFromBone(bone, axis) >= 0;
            EXPECT_EQ(hasMuscle, row.min[axis] != 0.0f || row.max[axis] != 0.0f) << bone << " " << axis;
            EXPECT_EQ(1.0f, std::fabs(row.sgn[axis])) << bone << " " << axis;
        }
    }
    EXPECT_EQ(-20.0f, BoneAxesDefault(kLeftEye).min[1]);
    EXPECT_EQ(15.0f, BoneAxesDefault(kRightEye).max[2]);
    EXPECT_EQ(-2, BoneAxesDefault(kRightFoot).axisSource);
    EXPECT_EQ(0.09f, BoneAxesDefault(kJaw).preQ[0]);
    for (int32_t p = 0; p < kHandPhalangeCount; ++p) {
        const AxesDefault& row = PhalangeAxesDefault(p);
        for (int32_t axis = 0; axis < 3; ++axis)
            EXPECT_EQ(MuscleFromPhalange(p, axis) >= 0, row.min[axis] != 0.0f || row.max[axis] != 0.0f) << p;
    }
    EXPECT_EQ(-7.5f, PhalangeAxesDefault(9).min[1]);
}

TEST(HumanTables, GoalsAndTranslationEntries)
{
    for (int32_t goal = 0; goal < kGoalCount; ++goal) {
        const GoalInfo& info = kGoalTable[goal];
        EXPECT_EQ(info.bone, info.end);
        EXPECT_EQ(info.top, kBoneTable[info.middle].parent);
        EXPECT_EQ(info.middle, kBoneTable[info.end].parent);
    }
    EXPECT_EQ(kLeftHand, kGoalTable[kLeftHandGoal].bone);
    for (const TDoFInfo& entry : kTDoFTable)
        EXPECT_EQ(entry.reference, kBoneTable[entry.bone].parent) << entry.bone;
}

} // namespace
