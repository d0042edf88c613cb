#include "Runtime/Animation/Evaluation/Motion/HumanoidClip.h"

#include "Runtime/Animation/Evaluation/Motion/MotionXform.h"
#include "Runtime/Animation/Evaluation/Motion/RootMotion.h"

#include <algorithm>
#include <cmath>

namespace animation {

namespace {

constexpr int32_t kLeftFootGoal = 0;
constexpr int32_t kRightFootGoal = 1;

// x lowered to height, never raised.
void LowerTo(xform& x, float height)
{
    if (height < x.t.y())
        x.t = math::float4(x.t.x(), height, x.t.z(), x.t.w());
}

float LowerFoot(const xform& a, const xform& b)
{
    return std::min(a.t.y(), b.t.y());
}

// The foot turned to face the other way after mirroring: a half turn about the vertical, applied first.
math::float4 HalfTurnAfter(const math::float4& q, const math::float4& axis)
{
    return math::QuatProduct(q, axis);
}

// How far and how much a foot moved per second, from where it stood before to where the delta and its goal put it.
void FootSpeeds(const xform& delta, const xform& goal, const xform& before, float deltaTime, float& speedT,
                float& speedQ)
{
    const xform moved = XformRelativeScaled(xformMul(delta, goal), before);
    const math::float4 t(moved.t.x(), moved.t.y(), moved.t.z(), 0.0f);
    speedT = math::length(t).x() / deltaTime;
    speedQ = math::length(math::QuatAxisAngles(moved.q)).x() / deltaTime;
}

} // namespace

void SampleMotionAndGoals(MotionOutput& output, const ClipMuscleConstant& constant, const ClipInput& input,
                          ClipMemory& memory)
{
    const float time = ClipTimeOf(constant, input, input.m_PreviousNormalizedTime).time;
    output.PrevMotionX = ReadMotionX(constant, memory, time);
    output.PrevRootX = ReadRootX(constant, memory, time);
    output.LeftFootX = ReadGoalX(constant, memory, time, kLeftFootGoal);
    output.RightFootX = ReadGoalX(constant, memory, time, kRightFootGoal);
}

void EvaluateHumanoidClip(const ClipMuscleConstant& constant, const ClipInput& input, const float* values,
                          MotionOutput& output, human::HumanPose& pose, ClipMemory& memory)
{
    const ClipTimeAt previousAt = ClipTimeOf(constant, input, input.m_PreviousNormalizedTime);
    const ClipTimeAt currentAt = ClipTimeOf(constant, input, input.m_NormalizedTime);
    const bool hasMotion = HasMotionCurves(constant);
    const bool mirror = constant.m_Mirror != input.m_Mirror;
    // The producer clamps the index; one from a script call is kept in range here as well.
    const int32_t targetIndex = std::clamp(input.m_TargetIndex, 0, 5);
    const human::HumanPose& deltaPose = constant.m_DeltaPose;

    const xform stopRoot = XformMulInverse(deltaPose.m_RootX, constant.m_StartX);
    const xform previousRoot = output.PrevRootX;
    xform previousLeft = output.LeftFootX;
    xform previousRight = output.RightFootX;

    HumanPoseFromClipValues(constant, values, pose);
    const xform currentRoot = pose.m_RootX;

    xform start, stop, previous, current;
    if (hasMotion) {
        start = ReadMotionStartX(constant);
        stop = ReadMotionStopX(constant);
        previous = output.PrevMotionX;
        current = ReadMotionX(constant, memory, currentAt.time);
    } else {
        start = XformYaw(constant.m_StartX);
        stop = XformYaw(stopRoot);
        previous = XformYaw(previousRoot);
        current = XformYaw(currentRoot);
    }
    // Where the feet stand at the clip's stop.
    const xform stopLeft =
        XformMulScaled(XformMulInverse(deltaPose.m_GoalArray[kLeftFootGoal].m_X, constant.m_LeftFootStartX), stopRoot);
    const xform stopRight = XformMulScaled(
        XformMulInverse(deltaPose.m_GoalArray[kRightFootGoal].m_X, constant.m_RightFootStartX), stopRoot);

    // The target of target matching: the clip's stop unless a target time is set.
    ClipTimeAt targetAt{constant.m_StopTime, 1.0f, currentAt.cycles};
    xform targetRoot = stopRoot;
    xform targetMotion = stop;
    xform targetLeft = stopLeft;
    xform targetRight = stopRight;
    xform targetGoal;
    if (input.m_TargetNormalizedTime != 1.0f) {
        targetAt = ClipTimeOf(constant, input, input.m_TargetNormalizedTime);
        targetRoot = ReadRootX(constant, memory, targetAt.time);
        targetLeft = xformMul(targetRoot, ReadGoalX(constant, memory, targetAt.time, kLeftFootGoal));
        targetRight = xformMul(targetRoot, ReadGoalX(constant, memory, targetAt.time, kRightFootGoal));
        targetMotion = hasMotion ? ReadMotionX(constant, memory, targetAt.time) : XformYaw(targetRoot);
    }
    int32_t goal = targetIndex - 2;
    if (targetIndex >= 2) {
        if (mirror)
            goal ^= 1; // left and right trade places
        targetGoal = ReadGoalX(constant, memory, targetAt.time, goal);
    }

    if (!hasMotion) {
        if (constant.m_HeightFromFeet) {
            LowerTo(start, LowerFoot(xformMul(constant.m_StartX, constant.m_LeftFootStartX),
                                     xformMul(constant.m_StartX, constant.m_RightFootStartX)));
            LowerTo(stop, LowerFoot(stopLeft, stopRight));
            LowerTo(previous, LowerFoot(xformMul(previousRoot, previousLeft), xformMul(previousRoot, previousRight)));
            LowerTo(current, LowerFoot(xformMul(currentRoot, pose.m_GoalArray[kLeftFootGoal].m_X),
                                       xformMul(currentRoot, pose.m_GoalArray[kRightFootGoal].m_X)));
            // The target stays on the higher foot.
            LowerTo(targetMotion, std::max(targetLeft.t.y(), targetRight.t.y()));
        }
        xform* others[] = {&previous, &current, &targetMotion};
        ApplyClipRootSettings(constant, start, stop, others, 3);
        output.RootMotionXZWeight = constant.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    }

    xform previousRootRelative = XformRelative(previousRoot, previous);
    xform currentRootRelative = XformRelative(currentRoot, current);
    xform targetRootRelative = XformRelative(targetRoot, targetMotion);

    if (LoopBlends(constant)) {
        // Loop-pose correction: the pose drifts from the start's to the stop's over the cycle.
        human::HumanPose correction;
        human::HumanPoseWeight(correction, deltaPose, currentAt.normalized);
        human::HumanPoseAdd(pose, pose, correction);
        previousLeft =
            xformMul(previousLeft, XformScaleBy(deltaPose.m_GoalArray[kLeftFootGoal].m_X, previousAt.normalized));
        previousRight =
            xformMul(previousRight, XformScaleBy(deltaPose.m_GoalArray[kRightFootGoal].m_X, previousAt.normalized));
        const xform rootDrift = XformRelative(XformRelative(constant.m_StartX, start), XformRelative(stopRoot, stop));
        previousRootRelative = xformMul(previousRootRelative, XformScaleBy(rootDrift, previousAt.normalized));
        currentRootRelative = xformMul(currentRootRelative, XformScaleBy(rootDrift, currentAt.normalized));
        targetRootRelative = xformMul(targetRootRelative, XformScaleBy(rootDrift, targetAt.normalized));
        const float cyclesToTarget = std::trunc(targetAt.cycles - currentAt.cycles);
        if (cyclesToTarget > 0.0f)
            targetMotion =
                xformMulNS(targetMotion, XformPower(XformRelative(stop, start), LoopWrapCount(cyclesToTarget)));
        if (targetIndex >= 2)
            targetGoal = xformMul(targetGoal, XformScaleBy(deltaPose.m_GoalArray[goal].m_X, targetAt.normalized));
    }

    pose.m_RootX = currentRootRelative;
    for (human::HumanGoal& poseGoal : pose.m_GoalArray)
        poseGoal.m_X = xformMul(currentRootRelative, poseGoal.m_X);
    output.LeftFootX = xformMul(previousRootRelative, previousLeft);
    output.RightFootX = xformMul(previousRootRelative, previousRight);

    xform delta = ReduceMotionDelta(
        constant,
        MotionDeltaBetween(constant, input, current, previous, start, stop, currentAt.cycles - previousAt.cycles),
        !hasMotion);
    output.TargetX = XformRelative(targetMotion, current);

    if (mirror) {
        const math::float4 aboutY(0.0f, 1.0f, 0.0f, 0.0f);
        human::HumanPoseMirror(pose);
        delta = XformMirror(delta);
        const xform left = XformMirror(output.LeftFootX);
        output.LeftFootX = XformMirror(output.RightFootX);
        output.RightFootX = left;
        output.LeftFootX.q = HalfTurnAfter(output.LeftFootX.q, aboutY);
        output.RightFootX.q = HalfTurnAfter(output.RightFootX.q, aboutY);
        output.TargetX = XformMirror(output.TargetX);
        if (targetIndex >= 1)
            targetRootRelative = XformMirror(targetRootRelative);
        if (targetIndex >= 2) {
            targetGoal = XformMirror(targetGoal);
            const bool foot = targetIndex <= 3;
            targetGoal.q = HalfTurnAfter(targetGoal.q, foot ? aboutY : math::float4(0.0f, 0.0f, 1.0f, 0.0f));
        }
    }
    if (targetIndex >= 1)
        output.TargetX = xformMul(output.TargetX, targetRootRelative);
    if (targetIndex >= 2)
        output.TargetX = xformMul(output.TargetX, targetGoal);

    output.MotionX = current;
    output.DeltaTime = ClipDeltaTime(constant, input);
    SetVelocitiesFromDelta(output, delta);
    if (output.DeltaTime == 0.0f) {
        output.LeftFootSpeedT = output.LeftFootSpeedQ = 0.0f;
        output.RightFootSpeedT = output.RightFootSpeedQ = 0.0f;
        return;
    }
    FootSpeeds(delta, pose.m_GoalArray[kLeftFootGoal].m_X, output.LeftFootX, output.DeltaTime, output.LeftFootSpeedT,
               output.LeftFootSpeedQ);
    FootSpeeds(delta, pose.m_GoalArray[kRightFootGoal].m_X, output.RightFootX, output.DeltaTime, output.RightFootSpeedT,
               output.RightFootSpeedQ);
}

} // namespace animation
