#pragma once

#include "Runtime/Animation/Evaluation/Math/float4.h"
#include "Runtime/Animation/Evaluation/Skeleton/Skeleton.h"

#include <cstdint>

// Muscle space: a bone's local rotation as up to three numbers that mean the same movement on every avatar, 0 at
// the bone's neutral position and ±1 at its limits (values beyond extrapolate). The bone's axes record gives the
// neutral frame (m_PreQ), the axes frame (m_PostQ), per-axis signs that mirror left and right, the limits and the
// parametrisation (m_Type): 1 a twist about X then a swing about Y and Z, 2 the swing then the twist, 3 Euler
// angles in order XYZ, anything else plain half-angle tangents. A muscle triple is (X, Y, Z, unused).
//
// Everything but the arc tangent (double precision, the one library call) is the runtime's polynomial math, so
// the two directions are inverse only up to the approximations. Nothing here allocates.
namespace human {

// The muscle triple of a local rotation (unit quaternion) through an axes record; the fourth lane is 0.
math::float4 MusclesFromRotation(const math::float4& q, const animation::Axes& axes);
// The local rotation (unit quaternion) of a muscle triple. Type 3 reads the triple as Euler angles in radians
// without limits or signs.
math::float4 RotationFromMuscles(const math::float4& m, const animation::Axes& axes);

// The muscle triple of a node's local rotation in pose: through its axes, or for a node without axes the plain
// half-angle tangents (q.x, q.y, q.z) / q.w with no limits or signs (w = 0 divides by 0.000001). A node outside the
// skeleton or the pose gives zeros.
math::float4 NodeMuscles(const animation::Skeleton& skeleton, const animation::SkeletonPose& pose, int32_t node);
// Sets a node's local rotation in pose from a muscle triple (translation and scale untouched): through its axes,
// or normalise(m.x, m.y, m.z, 1) without. A node outside the skeleton or the pose is left alone.
void SetNodeRotationFromMuscles(const animation::Skeleton& skeleton, animation::SkeletonPose& pose, int32_t node,
                                const math::float4& m);

} // namespace human
