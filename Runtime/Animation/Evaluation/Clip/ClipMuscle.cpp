#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Animation/Evaluation/Blob/RefuseField.h"

#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Animation/Evaluation/Values/ValueArrayOps.h"
#include "Runtime/Foundation/Hash/CRC32.h"

#include <cstring>
#include <limits>

namespace animation {
namespace {
constexpr int32_t kXformCurveCount = 7;

// The value of muscle curve `curve` through the index array, missing when the clip has no such curve.
template <typename ValueOf>
float MuscleCurveValue(const ClipMuscleConstant& constant, int32_t curve, float missing, ValueOf& valueOf)
{
    const int32_t index = constant.m_IndexArray[size_t(curve)];
    return index < 0 ? missing : valueOf(uint32_t(index));
}

// Curves first..first+2 as the translation, first+3..first+6 as the rotation.
template <typename ValueOf> xform XformFromCurves(const ClipMuscleConstant& constant, int32_t first, ValueOf valueOf)
{
    auto value = [&](int32_t offset, float missing) {
        return MuscleCurveValue(constant, first + offset, missing, valueOf);
    };
    xform x;
    x.t = math::float4(value(0, 0.0f), value(1, 0.0f), value(2, 0.0f), 0.0f);
    x.q = math::normalize(math::float4(value(3, 0.0f), value(4, 0.0f), value(5, 0.0f), value(6, 1.0f)));
    x.s = math::float4(1.0f);
    return x;
}

template <typename ValueOf>
void HumanPoseFromCurves(const ClipMuscleConstant& constant, ValueOf valueOf, human::HumanPose& pose)
{
    auto value = [&](int32_t curve) { return MuscleCurveValue(constant, curve, 0.0f, valueOf); };
    pose.m_RootX = XformFromCurves(constant, human::kRootCurveFirst, valueOf);
    for (int32_t goal = 0; goal < human::kGoalCount; ++goal) {
        const xform x = XformFromCurves(constant, human::kGoalCurveFirst + kXformCurveCount * goal, valueOf);
        pose.m_GoalArray[goal].m_X.t = x.t;
        pose.m_GoalArray[goal].m_X.q = x.q;
    }
    for (int32_t muscle = 0; muscle < human::kMuscleCount; ++muscle)
        pose.m_DoFArray[muscle] = value(human::kMuscleCurveFirst + muscle);
    for (int32_t finger = 0; finger < human::kHandMuscleCount; ++finger) {
        pose.m_LeftHandPose.m_DoFArray[finger] = value(human::kLeftHandCurveFirst + finger);
        pose.m_RightHandPose.m_DoFArray[finger] = value(human::kRightHandCurveFirst + finger);
    }
    for (int32_t entry = 0; entry < human::kTDoFCount; ++entry) {
        const int32_t first = human::kTDoFCurveFirst + 3 * entry;
        pose.m_TDoFArray[entry] = math::float4(value(first), value(first + 1), value(first + 2), 0.0f);
    }
}

xform SampledXform(const ClipMuscleConstant& constant, ClipMemory& memory, float time, int32_t first)
{
    const Clip& clip = *constant.m_Clip;
    return XformFromCurves(constant, first, [&](uint32_t index) { return SampleClipCurve(clip, time, memory, index); });
}

xform StartXform(const ClipMuscleConstant& constant, int32_t first)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    return XformFromCurves(constant, first, [&](uint32_t index) { return deltas[index].m_Start; });
}

xform StopXform(const ClipMuscleConstant& constant, int32_t first)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    return XformFromCurves(constant, first, [&](uint32_t index) { return deltas[index].m_Stop; });
}
// Entries a binding group spans from its first entry: a position, rotation or scale takes its three or four
// components, anything else one.
uint32_t BindingGroupSpan(uint32_t typeID)
{
    static const uint32_t position = ComputeStringCRC32("PositionX");
    static const uint32_t rotation = ComputeStringCRC32("QuaternionX");
    static const uint32_t scale = ComputeStringCRC32("ScaleX");
    if (typeID == position || typeID == scale)
        return 3;
    return typeID == rotation ? 4 : 1;
}

bool BindingGroupsInside(const ValueArrayConstant& binding)
{
    const ValueConstant* entries = binding.m_ValueArray.Get();
    for (uint32_t index = 0; index < binding.m_Count;) {
        const uint32_t span = BindingGroupSpan(entries[index].m_TypeID);
        if (span > binding.m_Count - index)
            return false;
        index += span;
    }
    return true;
}

// Runs on a store ValidateClip accepted, so every frame (time, key count, five words per key) lies inside the words.
bool StreamedTimesInOrder(const StreamedClip& streamed)
{
    const uint32_t* words = streamed.data.Get();
    float previous = -std::numeric_limits<float>::infinity();
    for (uint32_t position = 0; position < streamed.dataSize;) {
        float time = 0.0f;
        std::memcpy(&time, words + position, sizeof(time));
        if (!(time >= previous))
            return false;
        previous = time;
        position += 2 + 5 * words[position + 1];
    }
    return true;
}
} // namespace

ClipMuscleConstant::ClipMuscleConstant()
{
    for (int32_t& index : m_IndexArray.m_Data)
        index = -1;
}

bool ValidateClipMuscleConstant(const ClipMuscleConstant& constant, const char** field)
{
    const Clip* clip = constant.m_Clip.Get();
    if (!clip)
        return RefuseField(field, "m_Clip");
    if (!ValidateClip(*clip, field))
        return false;
    const uint64_t curveCount = ClipCurveCountOf(*clip);
    for (int32_t index : constant.m_IndexArray.m_Data)
        if (index < -1 || (index >= 0 && uint64_t(index) >= curveCount))
            return RefuseField(field, "m_IndexArray");
    if (constant.m_ValueArrayDeltaCount != curveCount || (curveCount > 0 && constant.m_ValueArrayDelta.IsNull()))
        return RefuseField(field, "m_ValueArrayDelta");
    const uint32_t referenceCount = constant.m_ValueArrayReferencePoseCount;
    if ((referenceCount != 0 && referenceCount != curveCount) ||
        (referenceCount > 0 && constant.m_ValueArrayReferencePose.IsNull()))
        return RefuseField(field, "m_ValueArrayReferencePose");
    return true;
}

bool ValidateStoredClipMuscleConstant(const ClipMuscleConstant& constant, const char** field)
{
    if (!ValidateClipMuscleConstant(constant, field))
        return false;
    const Clip& clip = *constant.m_Clip;
    if (!StreamedTimesInOrder(clip.m_StreamedClip))
        return RefuseField(field, "m_StreamedClip.data");
    const ValueArrayConstant* binding = clip.m_Binding.Get();
    if (!binding)
        return RefuseField(field, "m_Binding");
    if (!ValidateValueArrayConstant(*binding, field))
        return false;
    if (!BindingGroupsInside(*binding))
        return RefuseField(field, "m_Binding");
    return true;
}

xform ReadMotionX(const ClipMuscleConstant& constant, ClipMemory& memory, float time)
{
    return SampledXform(constant, memory, time, human::kMotionCurveFirst);
}

xform ReadRootX(const ClipMuscleConstant& constant, ClipMemory& memory, float time)
{
    return SampledXform(constant, memory, time, human::kRootCurveFirst);
}

xform ReadGoalX(const ClipMuscleConstant& constant, ClipMemory& memory, float time, int32_t goal)
{
    return SampledXform(constant, memory, time, human::kGoalCurveFirst + kXformCurveCount * goal);
}

xform ReadMotionStartX(const ClipMuscleConstant& constant)
{
    return StartXform(constant, human::kMotionCurveFirst);
}

xform ReadMotionStopX(const ClipMuscleConstant& constant)
{
    return StopXform(constant, human::kMotionCurveFirst);
}

xform ReadRootStartX(const ClipMuscleConstant& constant)
{
    return StartXform(constant, human::kRootCurveFirst);
}

xform ReadRootStopX(const ClipMuscleConstant& constant)
{
    return StopXform(constant, human::kRootCurveFirst);
}

void HumanPoseFromClipValues(const ClipMuscleConstant& constant, const float* values, human::HumanPose& pose)
{
    HumanPoseFromCurves(
        constant, [&](uint32_t index) { return values[index]; }, pose);
}

void HumanPoseFromClipStartValues(const ClipMuscleConstant& constant, const ValueDelta* deltas, human::HumanPose& pose)
{
    HumanPoseFromCurves(
        constant, [&](uint32_t index) { return deltas[index].m_Start; }, pose);
}

} // namespace animation
