#pragma once

#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Evaluation/Skeleton/Xform.h"

#include <cstddef>
#include <iterator>

// The motion one evaluation node yields: where the clip's motion stands now, at its start and stop, and the motion
// since the previous evaluation as a time, a velocity and an angular velocity; the humanoid path adds its roots,
// feet, target and foot speeds. A default-constructed record is a new one: every transform the identity, all else 0.
namespace animation {

struct alignas(16) MotionOutput
{
    float DeltaTime = 0.0f;       // real time the motion covers
    math::float4 Velocity;        // translation per second
    math::float4 AngularVelocity; // rotation vector per second, w 0
    xform PrevMotionX;            // humanoid scratch: the motion at the previous time
    xform MotionX;                // the motion now
    xform MotionStartX;           // the motion at the clip's start
    xform MotionStopX;            // the motion at the clip's stop
    xform PrevRootX;              // humanoid
    xform LeftFootX;              // humanoid
    xform RightFootX;             // humanoid
    xform TargetX;                // humanoid: what target matching aims at
    float GravityWeight = 0.0f;
    float RootMotionXZWeight = 0.0f;
    float LeftFootSpeedT = 0.0f;
    float LeftFootSpeedQ = 0.0f;
    float RightFootSpeedT = 0.0f;
    float RightFootSpeedQ = 0.0f;
};
static_assert(alignof(MotionOutput) == 16 && offsetof(MotionOutput, Velocity) == 16 &&
                  offsetof(MotionOutput, PrevMotionX) == 48 && offsetof(MotionOutput, GravityWeight) == 48 + 8 * 48,
              "the fields stand in their documented order");

// The seven transforms from MotionX on, in record order; PrevMotionX is the humanoid path's own scratch and no
// whole-record operation touches it.
using MotionXformField = xform MotionOutput::*;
inline constexpr MotionXformField kMotionXformFields[] = {
    &MotionOutput::MotionX,   &MotionOutput::MotionStartX, &MotionOutput::MotionStopX, &MotionOutput::PrevRootX,
    &MotionOutput::LeftFootX, &MotionOutput::RightFootX,   &MotionOutput::TargetX};
inline constexpr size_t kMotionXformCount = std::size(kMotionXformFields);
inline constexpr float MotionOutput::*kFootSpeedFields[] = {
    &MotionOutput::LeftFootSpeedT, &MotionOutput::LeftFootSpeedQ, &MotionOutput::RightFootSpeedT,
    &MotionOutput::RightFootSpeedQ};

// The fields an operation between two records copies or blends, from the evaluation's flags: root motion wants the
// generic motion transforms, humanoid the humanoid fields, and the layer's mask picks the humanoid root (root bit)
// and feet (the foot goal bits). Velocities follow root motion or the humanoid root.
struct MotionOutputFields
{
    bool velocities = false;                 // Velocity, AngularVelocity and GravityWeight
    bool transforms[kMotionXformCount] = {}; // one flag per entry of kMotionXformFields
    bool humanoid = false;                   // RootMotionXZWeight and the four foot speeds
};
MotionOutputFields SelectMotionOutputFields(bool hasRootMotion, bool isHuman, const human::HumanPoseMask& humanMask);

template <typename Fn> void ForEachSelectedXform(const MotionOutputFields& fields, Fn fn)
{
    for (size_t index = 0; index < kMotionXformCount; ++index)
        if (fields.transforms[index])
            fn(kMotionXformFields[index]);
}

// Delta time 0, velocities 0, the seven transforms identity, both weights 0; PrevMotionX and the foot speeds stay.
void MotionOutputClear(MotionOutput& motion);
// The start of a weighted accumulation: velocities, weights and foot speeds 0, the seven transforms with zero
// translation, the zero quaternion and unit scale, so that finishing the sum fills missing weight with the identity.
// DeltaTime and PrevMotionX stay.
void MotionOutputZero(MotionOutput& motion);
// The fields SelectMotionOutputFields picks; DeltaTime and PrevMotionX are never copied.
void MotionOutputCopy(MotionOutput& dst, const MotionOutput& src, bool hasRootMotion, bool isHuman,
                      const human::HumanPoseMask& humanMask);

// Velocity = translation / DeltaTime and AngularVelocity = the rotation vector of rotation / DeltaTime; both zero
// when DeltaTime is 0.
void SetVelocitiesFromDelta(MotionOutput& motion, const xform& delta);
void SetVelocityFromTranslation(MotionOutput& motion, const math::float4& translation);
// The motion since the previous evaluation rebuilt from the velocities: (Velocity·DeltaTime, the rotation of
// AngularVelocity·DeltaTime, scale 1).
xform MotionDeltaX(const MotionOutput& motion);
math::float4 MotionDeltaTranslation(const MotionOutput& motion);
math::float4 MotionDeltaRotation(const MotionOutput& motion);

} // namespace animation
