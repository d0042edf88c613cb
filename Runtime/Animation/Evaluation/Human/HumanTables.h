#pragma once

#include <cstdint>

// The fixed humanoid model: 24 body bones, 52 body muscles, two hands of 15 phalanges and 20 muscles, 7 translation
// degrees of freedom and 4 goals. Every human record, pose and set-up indexes these tables, so their order is
// behaviour: clips store muscle values by these numbers.
namespace human {

constexpr int kBoneCount = 24;
constexpr int kMuscleCount = 52;
constexpr int kGoalCount = 4;
constexpr int kTDoFCount = 7;
constexpr int kFingerCount = 5;
constexpr int kPhalangesPerFinger = 3;
constexpr int kFingerMuscleCount = 4;
constexpr int kHandPhalangeCount = kFingerCount * kPhalangesPerFinger; // 15
constexpr int kHandMuscleCount = kFingerCount * kFingerMuscleCount;    // 20
constexpr int kMuscleCurveCount = 155;

enum Bone : int32_t
{
    kHips = 0,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw
};

enum Goal : int32_t
{
    kLeftFootGoal = 0,
    kRightFootGoal,
    kLeftHandGoal,
    kRightHandGoal
};

// One body bone: its parent in the human hierarchy (-1 for Hips), whether an avatar must map it, its default mass
// and the muscle driven by each axis X (twist), Y and Z (swings), -1 where none.
struct BoneInfo
{
    const char* name;
    int32_t parent;
    bool required;
    float defaultMass;
    int32_t muscle[3];
};

// The defaults an avatar's axes records start from. The pre-rotation is written unnormalised with w 1; limits are
// in degrees per axis X, Y, Z; the fourth lanes are stored and unused. Axis source: 0 towards a reference bone,
// 1-3 the fixed +X/+Y/+Z, -1/-2 the fixed -X/-Y, anything else -Z.
struct AxesDefault
{
    float preQ[4];
    float mainAxis[4];
    float min[4];
    float max[4];
    float sgn[4];
    int32_t type;
    int32_t axisSource;
};

struct GoalInfo
{
    int32_t bone;
    int32_t top;
    int32_t middle;
    int32_t end;
};

struct TDoFInfo
{
    int32_t bone;
    int32_t reference;
};

inline constexpr BoneInfo kBoneTable[kBoneCount] = {
    {"Hips", -1, true, 12.0f, {-1, -1, -1}},
    {"LeftUpperLeg", kHips, true, 10.0f, {20, 19, 18}},
    {"RightUpperLeg", kHips, true, 10.0f, {28, 27, 26}},
    {"LeftLowerLeg", kLeftUpperLeg, true, 4.0f, {22, -1, 21}},
    {"RightLowerLeg", kRightUpperLeg, true, 4.0f, {30, -1, 29}},
    {"LeftFoot", kLeftLowerLeg, true, 0.8f, {-1, 24, 23}},
    {"RightFoot", kRightLowerLeg, true, 0.8f, {-1, 32, 31}},
    {"Spine", kHips, true, 2.5f, {2, 1, 0}},
    {"Chest", kSpine, false, 24.0f, {5, 4, 3}},
    {"Neck", kChest, false, 1.0f, {8, 7, 6}},
    {"Head", kNeck, true, 4.0f, {11, 10, 9}},
    {"LeftShoulder", kChest, false, 0.5f, {-1, 35, 34}},
    {"RightShoulder", kChest, false, 0.5f, {-1, 44, 43}},
    {"LeftUpperArm", kLeftShoulder, true, 2.0f, {38, 37, 36}},
    {"RightUpperArm", kRightShoulder, true, 2.0f, {47, 46, 45}},
    {"LeftLowerArm", kLeftUpperArm, true, 1.5f, {40, -1, 39}},
    {"RightLowerArm", kRightUpperArm, true, 1.5f, {49, -1, 48}},
    {"LeftHand", kLeftLowerArm, true, 0.5f, {-1, 42, 41}},
    {"RightHand", kRightLowerArm, true, 0.5f, {-1, 51, 50}},
    {"LeftToes", kLeftFoot, false, 0.2f, {-1, -1, 25}},
    {"RightToes", kRightFoot, false, 0.2f, {-1, -1, 33}},
    {"LeftEye", kHead, false, 0.0f, {-1, 13, 12}},
    {"RightEye", kHead, false, 0.0f, {-1, 15, 14}},
    {"Jaw", kHead, false, 0.0f, {-1, 17, 16}},
};

inline constexpr GoalInfo kGoalTable[kGoalCount] = {
    {kLeftFoot, kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
    {kRightFoot, kRightUpperLeg, kRightLowerLeg, kRightFoot},
    {kLeftHand, kLeftUpperArm, kLeftLowerArm, kLeftHand},
    {kRightHand, kRightUpperArm, kRightLowerArm, kRightHand},
};

inline constexpr TDoFInfo kTDoFTable[kTDoFCount] = {
    {kSpine, kHips},         {kChest, kSpine},        {kNeck, kChest},          {kLeftUpperLeg, kHips},
    {kRightUpperLeg, kHips}, {kLeftShoulder, kChest}, {kRightShoulder, kChest},
};

// Names; the argument is not checked, callers pass indices in range.
const char* BoneName(int32_t bone);
const char* MuscleName(int32_t muscle);
const char* FingerName(int32_t finger);
const char* PhalangeName(int32_t phalange);
const char* FingerDoFName(int32_t index);

// False for any bone above 23, negative numbers included.
bool RequiredBone(int32_t bone);
// The muscle of a body bone on axis 0 (X), 1 (Y) or 2 (Z); -1 for none or out of range.
int32_t MuscleFromBone(int32_t bone, int32_t axis);
// The bone a body muscle drives (-1 for 52 and above) and its axis; callers reject negative numbers first.
int32_t BoneFromMuscle(int32_t muscle);
int32_t AxisFromMuscle(int32_t muscle);
// The bone of a translation DoF entry; -1 above 6.
int32_t BoneFromTDoF(int32_t entry);
// The hand muscle (0-19) of a phalange (0-14) on an axis (0-2), or -1.
int32_t MuscleFromPhalange(int32_t phalange, int32_t axis);
// The phalange (0-14) of a hand muscle (0-19).
int32_t PhalangeFromMuscle(int32_t handMuscle);

const AxesDefault& BoneAxesDefault(int32_t bone);
const AxesDefault& PhalangeAxesDefault(int32_t phalange);

} // namespace human
