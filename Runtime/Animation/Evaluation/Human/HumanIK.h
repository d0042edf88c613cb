#pragma once

#include "Runtime/Animation/Evaluation/Human/Human.h"
#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Evaluation/Math/float4.h"
#include "Runtime/Animation/Evaluation/Skeleton/Skeleton.h"

#include <cstdint>

// The IK pass that runs after retargeting: it turns the spine, neck, head and eyes towards the look-at target and
// bends the arms and legs so that hands and feet reach their goals, editing the avatar's local and global skeleton
// poses in place. The working human pose gives the weights, goals and hints in the avatar frame.
//
// Every turn acts on a global rotation (new = turn · old) and then recomputes that node's local rotation; globals are
// recomputed along the chain before they are read. The poses belong to the caller, scratch included; nothing here
// allocates. Limbs are given as node indices of the human's skeleton (top, middle, end). A limb with a zero-length
// segment, a shortest arc from or to a zero-length vector, and a chain with an unmapped bone are left as they are
// rather than divided by zero: a NaN or zero rotation here would spread into every later transform.
namespace human {

// The whole pass: look-at (clamp, body, head, eyes), then goal positions with stretch, reach and hint, then goal
// rotations. Weights are clamped to 0-1 and a step runs only when its weight is above 0, so with every weight 0 the
// poses are left exactly as they were. Poses shorter than the human's skeleton are refused and left unchanged.
void HumanSolveIK(const Human& human, const HumanPose& pose, animation::SkeletonPose& local,
                  animation::SkeletonPose& global, animation::SkeletonPose& scratch);

// The default hint of a goal measured on a global pose: the elbow for a hand goal; for a foot goal the knee moved
// 0.25 x m_Scale against the Y axis of the foot's axes frame, in front of the knee. Zero when the bones are unmapped.
math::float4 GoalHintPosition(const Human& human, const animation::SkeletonPose& global, int32_t goal);

// The global rotation that turns a bone (at bonePosition) so that the look ray from origin, along lookAxis in
// lookFrame, ends at target; the shortest arc weighted by its vector part, normalised.
math::float4 LookAtRotation(const math::float4& bonePosition, const math::float4& origin, const math::float4& lookFrame,
                            const math::float4& lookAxis, const math::float4& target, float weight);

// A rotation limited to angle (radians) away from the identity, pulled towards it the further it goes beyond; the
// result is not normalised again. A rotation within the angle comes back unchanged.
math::float4 ClampRotation(const math::float4& q, float angle);

// Lengthens the limb (the local translations of middle and end) by up to stretch of its length as the target nears
// and passes its reach, on a ramp that starts at a reach ratio of 1 - stretch. A stretch of 0 or less changes nothing.
void LimbStretch(const animation::Skeleton& skeleton, animation::SkeletonPose& local,
                 const animation::SkeletonPose& global, int32_t top, int32_t middle, int32_t end,
                 const math::float4& target, float stretch);

// Bends the middle joint so that the limb spans the distance to the goal and turns the top so that the end points
// at it; weight blends the middle linearly and the top by 1 - (1 - weight)^4. Reads and leaves the globals from
// top down to end.
void LimbReach(const animation::Skeleton& skeleton, animation::SkeletonPose& local, animation::SkeletonPose& global,
               int32_t top, int32_t middle, int32_t end, const math::float4& goalPosition, float weight);

// Turns the top about the top-end line so the middle joint swings towards the hint. A limb that is straight within
// tolerance of its length ignores the hint; bends up to twice that ramp in.
void LimbHint(const animation::Skeleton& skeleton, animation::SkeletonPose& local, animation::SkeletonPose& global,
              int32_t top, int32_t middle, int32_t end, const math::float4& hintPosition, float weight,
              float tolerance);

// Gives a goal's end bone the global rotation (its local rotation follows from the parent's current global one) and
// moves its twist into the middle bone, one pass to 0.05 degrees. The parent's global must be current; scratch is a
// pose of the skeleton.
void EndRotation(const Human& human, animation::SkeletonPose& local, animation::SkeletonPose& global,
                 animation::SkeletonPose& scratch, int32_t goal, const math::float4& rotation);

} // namespace human
