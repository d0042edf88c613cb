#include "Runtime/Animation/Evaluation/Motion/RootMotion.h"

#include "Runtime/Animation/Evaluation/Human/MuscleCurveNames.h"
#include "Runtime/Animation/Evaluation/Motion/MotionXform.h"
#include "Runtime/Foundation/Math/MathConstants.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace animation {

namespace {

constexpr int32_t kTransformCurveCount = 7;

bool HasCurvesFrom(const ClipMuscleConstant& constant, int32_t first)
{
    for (int32_t curve = first; curve < first + kTransformCurveCount; ++curve)
        if (constant.m_IndexArray[curve] != -1)
            return true;
    return false;
}

} // namespace

// The whole wraps between two cycle counts. A jump beyond what 32 bits count saturates (the power costs one squaring
// per bit), and a count that is not a number gives none.
uint32_t LoopWrapCount(float cycles)
{
    const float wraps = std::trunc(std::fabs(cycles));
    if (!(wraps >= 0.0f))
        return 0;
    return wraps < 4294967296.0f ? static_cast<uint32_t>(wraps) : UINT32_MAX;
}

void ApplyClipRootSettings(const ClipMuscleConstant& constant, xform& start, xform& stop, xform* const* others,
                           uint32_t otherCount)
{
    math::float4 orientation = RotationAboutY(constant.m_OrientationOffsetY * kDegreesToRadians);
    float offsetX = 0.0f, offsetY = constant.m_Level, offsetZ = 0.0f;
    if (constant.m_KeepOriginalPositionY)
        offsetY = constant.m_Level - start.t.y();
    if (constant.m_KeepOriginalPositionXZ) {
        offsetX = -start.t.x();
        offsetZ = -start.t.z();
    }
    if (constant.m_KeepOriginalOrientation)
        orientation = math::normalize(math::QuatProduct(orientation, math::QuatConjugate(start.q)));
    const math::float4 offset(offsetX, offsetY, offsetZ, 0.0f);

    auto adjust = [&](xform& x) {
        x.t += offset;
        x.q = math::normalize(math::QuatProduct(orientation, x.q));
    };
    adjust(start);
    adjust(stop);
    for (uint32_t i = 0; i < otherCount; ++i)
        adjust(*others[i]);

    auto pin = [&](xform& x) {
        if (constant.m_LoopBlendOrientation)
            x.q = start.q;
        if (constant.m_LoopBlendPositionY)
            x.t = math::float4(x.t.x(), start.t.y(), x.t.z(), x.t.w());
        if (constant.m_LoopBlendPositionXZ)
            x.t = math::float4(start.t.x(), x.t.y(), start.t.z(), x.t.w());
    };
    pin(stop);
    for (uint32_t i = 0; i < otherCount; ++i)
        pin(*others[i]);
}

xform ComputeLoopDelta(const xform& current, const xform& previous, const xform& start, const xform& stop,
                       uint32_t count)
{
    if (count == 0)
        return XformRelative(current, previous);
    xform fromStart = XformRelative(current, start);
    // A wrap crosses no whole cycle; every further one crosses the cycle's motion from start to stop.
    if (count >= 2)
        fromStart = xformMulNS(XformPower(XformRelative(stop, start), count - 1), fromStart);
    return XformRelative(xformMulNS(stop, fromStart), previous);
}

void ComputeClipRootMotion(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& output,
                           ClipMemory& memory)
{
    const bool hasMotion = HasCurvesFrom(constant, human::kMotionCurveFirst);
    const bool hasRoot = HasCurvesFrom(constant, human::kRootCurveFirst);
    output.Velocity = math::float4();
    output.AngularVelocity = math::float4();
    output.MotionX = xform();
    if (!hasMotion && !hasRoot)
        return;

    const ClipTimeAt previousAt = ClipTimeOf(constant, input, input.m_PreviousNormalizedTime);
    const ClipTimeAt currentAt = ClipTimeOf(constant, input, input.m_NormalizedTime);
    const float previousTime = previousAt.time;
    const float currentTime = currentAt.time;

    xform start, stop, previous, current;
    if (hasMotion) {
        start = ReadMotionStartX(constant);
        stop = ReadMotionStopX(constant);
        previous = ReadMotionX(constant, memory, previousTime);
        current = ReadMotionX(constant, memory, currentTime);
    } else {
        start = XformYaw(ReadRootStartX(constant));
        stop = XformYaw(ReadRootStopX(constant));
        previous = XformYaw(ReadRootX(constant, memory, previousTime));
        current = XformYaw(ReadRootX(constant, memory, currentTime));
        xform* others[] = {&previous, &current};
        ApplyClipRootSettings(constant, start, stop, others, 2);
    }
    output.MotionX = current;
    output.MotionStartX = start;
    output.MotionStopX = stop;

    const xform delta = ReduceMotionDelta(
        constant,
        MotionDeltaBetween(constant, input, current, previous, start, stop, currentAt.cycles - previousAt.cycles),
        hasRoot);
    output.DeltaTime = input.m_Speed == 0.0f
                           ? 0.0f
                           : (input.m_NormalizedTime - input.m_PreviousNormalizedTime) *
                                 (constant.m_StopTime - constant.m_StartTime) / std::fabs(input.m_Speed);
    SetVelocitiesFromDelta(output, delta);
}

ClipTimeAt ClipTimeOf(const ClipMuscleConstant& constant, const ClipInput& input, float normalizedTime)
{
    ClipTimeAt at;
    at.time = ComputeClipTime(normalizedTime, constant.m_StartTime, constant.m_StopTime,
                              constant.m_CycleOffset + input.m_CycleOffset, constant.m_LoopTime, input.m_Speed,
                              at.normalized, at.cycles, input.m_NormalizedTime < 0.0f);
    return at;
}

bool HasMotionCurves(const ClipMuscleConstant& constant)
{
    return HasCurvesFrom(constant, human::kMotionCurveFirst);
}

xform MotionDeltaBetween(const ClipMuscleConstant& constant, const ClipInput& input, const xform& current,
                         const xform& previous, xform start, xform stop, float wraps)
{
    if (constant.m_LoopTime) {
        // Played backwards, a wrap runs from the start back into the stop.
        if ((input.m_Speed < 0.0f) != (wraps < 0.0f))
            std::swap(start, stop);
        return ComputeLoopDelta(current, previous, start, stop, LoopWrapCount(wraps));
    }
    if (input.m_PreviousNormalizedTime != input.m_NormalizedTime)
        return XformRelative(current, previous);
    return xform();
}

xform ReduceMotionDelta(const ClipMuscleConstant& constant, xform delta, bool aboutVerticalOnly)
{
    // Only the rotation's vector part over its scalar part is kept.
    const float w = delta.q.w() == 0.0f ? 0.000001f : delta.q.w();
    math::float4 turn(delta.q.x() / w, delta.q.y() / w, delta.q.z() / w, 0.0f);
    if (aboutVerticalOnly)
        turn = math::float4(0.0f, turn.y(), 0.0f, 0.0f);
    if (constant.m_LoopBlendPositionY)
        delta.t = math::float4(delta.t.x(), 0.0f, delta.t.z(), delta.t.w());
    if (constant.m_LoopBlendPositionXZ)
        delta.t = math::float4(0.0f, delta.t.y(), 0.0f, delta.t.w());
    if (constant.m_LoopBlendOrientation)
        turn = math::float4();
    delta.q = QuatFromVectorPart(turn);
    return delta;
}

float ClipDeltaTime(const ClipMuscleConstant& constant, const ClipInput& input)
{
    if (input.m_Speed == 0.0f)
        return 0.0f;
    return (input.m_NormalizedTime - input.m_PreviousNormalizedTime) * (constant.m_StopTime - constant.m_StartTime) /
           std::fabs(input.m_Speed);
}

} // namespace animation
