#pragma once

#include "Runtime/Animation/Evaluation/Human/Human.h"
#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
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
// multiplied back by the limits, without signs.
math::float4 RotationFromMuscles(const math::float4& m, const animation::Axes& axes);

// A limit's projection of angles (radians) onto muscle values and back, per lane: the limit on the value's side
// divides (or multiplies) when it lies on that side, a limit on the other side leaves the value, a limit of 0 gives 0.
math::float4 ProjectOnLimits(const math::float4& angles, const animation::Limit& limit);
math::float4 UnprojectFromLimits(const math::float4& muscles, const animation::Limit& limit);
// The twist-then-swing rotation of a muscle triple in the axes' own frame, whatever their type: the sign-flipped
// half tangents of the unprojected values composed as a type-1 rotation, no pre- or post-rotation.
math::float4 ZYRollFromMuscles(const math::float4& m, const animation::Axes& axes);

// The muscle triple of a node's local rotation in pose: through its axes, or for a node without axes the plain
// half-angle tangents (q.x, q.y, q.z) / q.w with no limits or signs (w = 0 divides by 0.000001). A node outside the
// skeleton or the pose gives zeros.
math::float4 NodeMuscles(const animation::Skeleton& skeleton, const animation::SkeletonPose& pose, int32_t node);
// Sets a node's local rotation in pose from a muscle triple (translation and scale untouched): through its axes,
// or normalise(m.x, m.y, m.z, 1) without. A node outside the skeleton or the pose is left alone.
void SetNodeRotationFromMuscles(const animation::Skeleton& skeleton, animation::SkeletonPose& pose, int32_t node,
                                const math::float4& m);

// The whole-body and whole-hand passes between a local pose of the human's skeleton and the muscles of a human pose.
// Each axis of a bone that has a muscle (MuscleFromBone, MuscleFromPhalange) reads or writes it; axes without one
// read 0. Unmapped bones (index -1), indices outside the skeleton or the pose, a null skeleton and absent hands are
// skipped, leaving their muscles and rotations as they were. Hips has no muscles and is never set.

// The muscles of one body bone (0-23), or of every body bone and then each hand the human has.
void BoneToMuscles(const Human& human, const animation::SkeletonPose& pose, HumanPose& humanPose, int32_t bone);
void BodyToMuscles(const Human& human, const animation::SkeletonPose& pose, HumanPose& humanPose);
// The local rotation of one body bone (1-23) from the muscles, or of bones 1-23 and then each hand the human has.
void BoneFromMuscles(const Human& human, const HumanPose& humanPose, animation::SkeletonPose& pose, int32_t bone);
void BodyFromMuscles(const Human& human, const HumanPose& humanPose, animation::SkeletonPose& pose);

// The 20 muscles of one hand from its 15 phalanges, offset added to each value written, and back.
void HandToMuscles(const Hand& hand, const animation::Skeleton& skeleton, const animation::SkeletonPose& pose,
                   float (&handMuscles)[kHandMuscleCount], float offset);
void HandFromMuscles(const Hand& hand, const animation::Skeleton& skeleton,
                     const float (&handMuscles)[kHandMuscleCount], animation::SkeletonPose& pose);

} // namespace human
