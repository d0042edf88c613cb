#include "Runtime/Animation/Evaluation/Human/HumanTables.h"

namespace human {

namespace {
constexpr const char* kMuscleNames[kMuscleCount] = {
    "Spine Front-Back",
    "Spine Left-Right",
    "Spine Twist Left-Right",
    "Chest Front-Back",
    "Chest Left-Right",
    "Chest Twist Left-Right",
    "Neck Nod Down-Up",
    "Neck Tilt Left-Right",
    "Neck Turn Left-Right",
    "Head Nod Down-Up",
    "Head Tilt Left-Right",
    "Head Turn Left-Right",
    "Left Eye Down-Up",
    "Left Eye In-Out",
    "Right Eye Down-Up",
    "Right Eye In-Out",
    "Jaw Close",
    "Jaw Left-Right",
    "Left Upper Leg Front-Back",
    "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out",
    "Left Lower Leg Stretch",
    "Left Lower Leg Twist In-Out",
    "Left Foot Up-Down",
    "Left Foot Twist In-Out",
    "Left Toes Up-Down",
    "Right Upper Leg Front-Back",
    "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch",
    "Right Lower Leg Twist In-Out",
    "Right Foot Up-Down",
    "Right Foot Twist In-Out",
    "Right Toes Up-Down",
    "Left Shoulder Down-Up",
    "Left Shoulder Front-Back",
    "Left Arm Down-Up",
    "Left Arm Front-Back",
    "Left Arm Twist In-Out",
    "Left Forearm Stretch",
    "Left Forearm Twist In-Out",
    "Left Hand Down-Up",
    "Left Hand In-Out",
    "Right Shoulder Down-Up",
    "Right Shoulder Front-Back",
    "Right Arm Down-Up",
    "Right Arm Front-Back",
    "Right Arm Twist In-Out",
    "Right Forearm Stretch",
    "Right Forearm Twist In-Out",
    "Right Hand Down-Up",
    "Right Hand In-Out",
};

constexpr const char* kFingerNames[kFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
constexpr const char* kPhalangeNames[kPhalangesPerFinger] = {"Proximal", "Intermediate", "Distal"};
constexpr const char* kFingerDoFNames[kFingerMuscleCount] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};

// Finger muscle of (phalange within its finger, axis): the proximal phalange carries 1 Stretched on Z and Spread on
// Y, the others one stretch each on Z, and no phalange a twist.
constexpr int32_t kFingerMuscleOfPhalangeAxis[kPhalangesPerFinger][3] = {{-1, 1, 0}, {-1, -1, 2}, {-1, -1, 3}};
constexpr int32_t kPhalangeOfFingerMuscle[kFingerMuscleCount] = {0, 0, 1, 2};

struct MuscleSource
{
    int32_t bone[kMuscleCount];
    int32_t axis[kMuscleCount];
};

// The muscle-to-bone table is the bone table read backwards, so the two can never disagree.
constexpr MuscleSource MakeMuscleSource()
{
    MuscleSource source{};
    for (int32_t m = 0; m < kMuscleCount; ++m)
        source.bone[m] = source.axis[m] = -1;
    for (int32_t bone = 0; bone < kBoneCount; ++bone) {
        for (int32_t axis = 0; axis < 3; ++axis) {
            const int32_t muscle = kBoneTable[bone].muscle[axis];
            if (muscle >= 0) {
                source.bone[muscle] = bone;
                source.axis[muscle] = axis;
            }
        }
    }
    return source;
}

constexpr MuscleSource kMuscleSource = MakeMuscleSource();

constexpr AxesDefault kBoneAxesDefaults[kBoneCount] = {
    {{0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 1}, 1, 0},
    {{-0.268f, 0, 0, 1}, {1, 0, 0, 0}, {-60, -60, -90, 0}, {60, 60, 50, 0}, {1, 1, 1, 1}, 1, 0},
    {{-0.268f, 0, 0, 1}, {1, 0, 0, 0}, {-60, -60, -90, 0}, {60, 60, 50, 0}, {-1, -1, 1, 1}, 1, 0},
    {{0.839f, 0, 0, 1}, {1, 0, 0, 0}, {-90, 0, -80, 0}, {90, 0, 80, 0}, {1, 1, -1, 1}, 1, 0},
    {{0.839f, 0, 0, 1}, {1, 0, 0, 0}, {-90, 0, -80, 0}, {90, 0, 80, 0}, {-1, 1, -1, 1}, 1, 0},
    {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, -30, -50, 0}, {0, 30, 50, 0}, {1, 1, 1, 1}, 1, -2},
    {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, -30, -50, 0}, {0, 30, 50, 0}, {1, -1, 1, 1}, 1, -2},
    {{0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 1}, 1, 0},
    {{0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 1}, 1, 0},
    {{0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 1}, 1, 0},
    {{0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 1}, 1, 2},
    {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, -15, -15, 0}, {0, 15, 30, 0}, {1, 1, -1, 1}, 1, 0},
    {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, -15, -15, 0}, {0, 15, 30, 0}, {1, 1, 1, 1}, 1, 0},
    {{0, 0.268f, 0.364f, 1}, {0, 0, 1, 0}, {-90, -100, -60, 0}, {90, 100, 100, 0}, {1, 1, -1, 1}, 1, 0},
    {{0, -0.268f, -0.364f, 1}, {0, 0, 1, 0}, {-90, -100, -60, 0}, {90, 100, 100, 0}, {-1, 1, 1, 1}, 1, 0},
    {{0, 0.839f, 0, 1}, {0, 1, 0, 0}, {-90, 0, -80, 0}, {90, 0, 80, 0}, {1, 1, -1, 1}, 1, 0},
    {{0, -0.839f, 0, 1}, {0, 1, 0, 0}, {-90, 0, -80, 0}, {90, 0, 80, 0}, {-1, 1, 1, 1}, 1, 0},
    {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, -40, -80, 0}, {0, 40, 80, 0}, {1, 1, -1, 1}, 1, 0},
    {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, -40, -80, 0}, {0, 40, 80, 0}, {1, 1, 1, 1}, 1, 0},
    {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, -50, 0}, {0, 0, 50, 0}, {1, 1, 1, 1}, 1, 3},
    {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, -50, 0}, {0, 0, 50, 0}, {1, 1, 1, 1}, 1, 3},
    {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, -20, -10, 0}, {0, 20, 15, 0}, {1, 1, -1, 1}, 1, 3},
    {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, -20, -10, 0}, {0, 20, 15, 0}, {1, -1, -1, 1}, 1, 3},
    {{0.09f, 0, 0, 1}, {1, 0, 0, 0}, {0, -10, -10, 0}, {0, 10, 10, 0}, {1, 1, -1, 1}, 1, 3},
};

constexpr AxesDefault kPhalangeAxesDefaults[kHandPhalangeCount] = {
    {{0, 0.125f, 0.125f, 1}, {0, 1, 0, 0}, {0, -25, -20, 0}, {0, 25, 20, 0}, {-1, -1, 1, 1}, 1, 0},
    {{0, -0.2f, 0, 1}, {0, 1, 0, 0}, {0, 0, -40, 0}, {0, 0, 35, 0}, {-1, 1, 1, 1}, 1, 0},
    {{0, -0.2f, 0, 1}, {0, 1, 0, 0}, {0, 0, -40, 0}, {0, 0, 35, 0}, {-1, 1, 1, 1}, 1, 0},
    {{0, 0.08f, 0.3f, 1}, {0, 0, 1, 0}, {0, -20, -50, 0}, {0, 20, 50, 0}, {-1, -1, -1, 1}, 1, 0},
    {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, 1}, 1, 0},
    {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, 1}, 1, 0},
    {{0, 0.04f, 0.3f, 1}, {0, 0, 1, 0}, {0, -7.5f, -50, 0}, {0, 7.5f, 50, 0}, {-1, -1, -1, 1}, 1, 0},
    {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, 1}, 1, 0},
    {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, 1}, 1, 0},
    {{0, -0.04f, 0.3f, 1}, {0, 0, 1, 0}, {0, -7.5f, -50, 0}, {0, 7.5f, 50, 0}, {-1, 1, -1, 1}, 1, 0},
    {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, 1}, 1, 0},
    {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, 1}, 1, 0},
    {{0, -0.08f, 0.3f, 1}, {0, 0, 1, 0}, {0, -20, -50, 0}, {0, 20, 50, 0}, {-1, 1, -1, 1}, 1, 0},
    {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, 1}, 1, 0},
    {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, 1}, 1, 0},
};

constexpr bool Below(int32_t value, int32_t count)
{
    return static_cast<uint32_t>(value) < static_cast<uint32_t>(count);
}
} // namespace

const char* BoneName(int32_t bone)
{
    return kBoneTable[bone].name;
}

const char* MuscleName(int32_t muscle)
{
    return kMuscleNames[muscle];
}

const char* FingerName(int32_t finger)
{
    return kFingerNames[finger];
}

const char* PhalangeName(int32_t phalange)
{
    return kPhalangeNames[phalange];
}

const char* FingerDoFName(int32_t index)
{
    return kFingerDoFNames[index];
}

bool RequiredBone(int32_t bone)
{
    return Below(bone, kBoneCount) && kBoneTable[bone].required;
}

int32_t MuscleFromBone(int32_t bone, int32_t axis)
{
    if (!Below(bone, kBoneCount) || !Below(axis, 3))
        return -1;
    return kBoneTable[bone].muscle[axis];
}

int32_t BoneFromMuscle(int32_t muscle)
{
    return Below(muscle, kMuscleCount) ? kMuscleSource.bone[muscle] : -1;
}

int32_t AxisFromMuscle(int32_t muscle)
{
    return Below(muscle, kMuscleCount) ? kMuscleSource.axis[muscle] : -1;
}

int32_t BoneFromTDoF(int32_t entry)
{
    return Below(entry, kTDoFCount) ? kTDoFTable[entry].bone : -1;
}

int32_t MuscleFromPhalange(int32_t phalange, int32_t axis)
{
    if (!Below(phalange, kHandPhalangeCount) || !Below(axis, 3))
        return -1;
    const int32_t fingerMuscle = kFingerMuscleOfPhalangeAxis[phalange % kPhalangesPerFinger][axis];
    return fingerMuscle < 0 ? -1 : (phalange / kPhalangesPerFinger) * kFingerMuscleCount + fingerMuscle;
}

int32_t PhalangeFromMuscle(int32_t handMuscle)
{
    return (handMuscle / kFingerMuscleCount) * kPhalangesPerFinger +
           kPhalangeOfFingerMuscle[handMuscle % kFingerMuscleCount];
}

const AxesDefault& BoneAxesDefault(int32_t bone)
{
    return kBoneAxesDefaults[bone];
}

const AxesDefault& PhalangeAxesDefault(int32_t phalange)
{
    return kPhalangeAxesDefaults[phalange];
}

} // namespace human
