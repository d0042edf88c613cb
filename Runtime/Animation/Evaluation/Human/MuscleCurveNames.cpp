#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"

#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace human {

namespace {
struct CurveHash
{
    int32_t index;
    uint32_t hash;
};

char g_MuscleCurveNames[kMuscleCurveCount][kMuscleCurveNameSize];
CurveHash g_MuscleCurveHashIndex[kMuscleCurveCount];

// Names longer than a slot are cut to 127 characters.
void SetCurveName(int& slot, const char* first, const char* second = "", const char* third = "",
                  const char* fourth = "")
{
    std::snprintf(g_MuscleCurveNames[slot++], kMuscleCurveNameSize, "%s%s%s%s", first, second, third, fourth);
}

void BuildMuscleCurveNames()
{
    static const char* const kFixedNames[] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y",
                                              "MotionQ.z", "MotionQ.w", "RootT.x",   "RootT.y",   "RootT.z",
                                              "RootQ.x",   "RootQ.y",   "RootQ.z",   "RootQ.w"};
    static const char* const kTranslationLanes[] = {".x", ".y", ".z"};
    static const char* const kRotationLanes[] = {".x", ".y", ".z", ".w"};
    std::memset(g_MuscleCurveNames, 0, sizeof(g_MuscleCurveNames));

    int slot = 0;
    for (const char* name : kFixedNames)
        SetCurveName(slot, name);
    for (const GoalInfo& goal : kGoalTable) {
        for (const char* lane : kTranslationLanes)
            SetCurveName(slot, BoneName(goal.bone), "T", lane);
        for (const char* lane : kRotationLanes)
            SetCurveName(slot, BoneName(goal.bone), "Q", lane);
    }
    for (int32_t muscle = 0; muscle < kMuscleCount; ++muscle)
        SetCurveName(slot, MuscleName(muscle));
    for (const char* hand : {"LeftHand.", "RightHand."}) {
        for (int32_t finger = 0; finger < kFingerCount; ++finger) {
            for (int32_t fingerMuscle = 0; fingerMuscle < kFingerMuscleCount; ++fingerMuscle)
                SetCurveName(slot, hand, FingerName(finger), ".", FingerDoFName(fingerMuscle));
        }
    }
    for (const TDoFInfo& entry : kTDoFTable) {
        for (const char* lane : kTranslationLanes)
            SetCurveName(slot, BoneName(entry.bone), "TDOF", lane);
    }
}

void CreateMuscleCurveTables(void*)
{
    InitializeMuscleCurveTables();
}

StartupRegistrar g_MuscleCurveTablesRegistrar(CreateMuscleCurveTables, nullptr);

const char* const kGenericPlugNames[kGenericPlugCount] = {
    "T",
    "Q",
    "S",
    "A",
    "B",
    "C",
    "D",
    "E",
    "X",
    "Y",
    "Z",
    "W",
    "Result",
    "Min",
    "Max",
    "Value",
    "MinMin",
    "MinMax",
    "MaxMin",
    "MaxMax",
    "In",
    "Out",
    "RangeA",
    "RangeB",
    "RangeC",
    "RangeD",
    "RangeE",
    "WeightA",
    "WeightB",
    "WeightC",
    "WeightD",
    "WeightE",
    "OutA",
    "OutB",
    "OutC",
    "OutD",
    "OutE",
    "Num",
    "Den",
    "Rem",
    "DampTime",
    "DeltaTime",
    "PreviousValue",
    "GravityWeight",
    "SrcRefX",
    "DstRefX",
    "SrcPivotX",
    "DstPivotX",
    "RefWeight",
    "PivotWeight",
    "XI",
    "XO",
    "Condition",
    "StateTime",
    "StateSpeed",
    "StateExitTime",
    "DoTransition",
    "NextStateStartTime",
    "TransitionDuration",
    "TransitionOffset",
    "TransitionStartTime",
    "StateMachineWeight",
    "TransitionTime",
    "BlendWeight",
    "StateWeight",
    "StabilizeFeet",
    "RootX",
    "LeftFoot.WeightT",
    "LeftFoot.WeightR",
    "RightFoot.WeightT",
    "RightFoot.WeightR",
    "ComputeSource",
    "LookAt",
    "LeftFootX",
    "RightFootX",
    "LeftFootSpeedT",
    "LeftFootSpeedQ",
    "RightFootSpeedT",
    "RightFootSpeedQ",
    "LeftFootStableT",
    "LeftFootStableQ",
    "RightFootStableT",
    "RightFootStableQ",
    "RootSpeedT",
    "RootSpeedQ",
    "RootStableT",
    "RootStableQ",
    "LeftFootProjX",
    "RightFootProjX",
    "PlantFeet",
    "LeftFootSafeX",
    "RightFootSafeX",
    "PositionX",
    "PositionY",
    "PositionZ",
    "QuaternionX",
    "QuaternionY",
    "QuaternionZ",
    "QuaternionW",
    "ScaleX",
    "ScaleY",
    "ScaleZ",
    "DynamicCurve",
};

struct GenericPlugTable
{
    uint32_t id[kGenericPlugCount];

    GenericPlugTable()
    {
        for (int32_t k = 0; k < kGenericPlugCount; ++k)
            id[k] = ComputeStringCRC32(kGenericPlugNames[k]);
    }
};

// Built on first use; a function-local static, so a first use from two threads at once still builds it once.
const GenericPlugTable& GetGenericPlugTable()
{
    static const GenericPlugTable table;
    return table;
}
} // namespace

void InitializeMuscleCurveTables()
{
    BuildMuscleCurveNames();
    for (int32_t i = 0; i < kMuscleCurveCount; ++i)
        g_MuscleCurveHashIndex[i] = CurveHash{i, ComputeStringCRC32(g_MuscleCurveNames[i])};
    std::stable_sort(std::begin(g_MuscleCurveHashIndex), std::end(g_MuscleCurveHashIndex),
                     [](const CurveHash& a, const CurveHash& b) { return a.hash < b.hash; });
}

const char* MuscleCurveName(int32_t index)
{
    return g_MuscleCurveNames[index];
}

int32_t FindMuscleCurveIndex(uint32_t hash)
{
    // The first pair of that hash in sorted order, as a walk from the start would find it.
    const CurveHash* begin = std::begin(g_MuscleCurveHashIndex);
    const CurveHash* end = std::end(g_MuscleCurveHashIndex);
    const CurveHash* found =
        std::lower_bound(begin, end, hash, [](const CurveHash& pair, uint32_t key) { return pair.hash < key; });
    return found != end && found->hash == hash ? found->index : -1;
}

uint32_t GetGenericPlugID(int32_t position)
{
    return GetGenericPlugTable().id[position];
}

const char* GenericPlugName(int32_t position)
{
    return kGenericPlugNames[position];
}

} // namespace human
