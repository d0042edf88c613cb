#pragma once

#include "Runtime/Animation/Evaluation/Human/Human.h"
#include "Runtime/Animation/Evaluation/Human/HumanPose.h"
#include "Runtime/Animation/Evaluation/Skeleton/Skeleton.h"
#include "Runtime/Animation/Evaluation/Skeleton/Xform.h"

#include <cstdint>

// Retargeting between a local pose of a human's skeleton and a human pose. Both directions place the body by its
// centre of mass and orientation, in units of the human's scale, so a pose keeps its balance on avatars of other
// proportions. They run every frame for each humanoid: every pose, scratch included, belongs to the caller and
// holds one transform per node of the human's skeleton; nothing here allocates.
//
// A human without a skeleton or reference pose, without a mapped Hips, or a pose shorter than the skeleton is
// refused: the functions return without writing. Bones that are not mapped (index -1) are skipped one by one, so a
// chain with an unmapped bone is left as it is. A human whose scale is 0 measures in plain units (nothing is divided
// by its scale).
namespace human {

// The local pose localOut of humanPose on this human. goalPose (null for none) supplies the goals and the final
// muscles; avatarX places the root and the goals. work receives the working pose (root and goals in the avatar
// frame and scaled, foot goals at the ankle) for the IK pass; its look-at and goal weights and hints are not
// touched. globalWork is scratch.
void RetargetTo(const Human& human, const HumanPose& humanPose, const HumanPose* goalPose,
                const animation::xform& avatarX, HumanPose& work, animation::SkeletonPose& localOut,
                animation::SkeletonPose& globalWork);

// The human pose poseOut measured from the local pose localIn. globalA, globalB, localB and localC are scratch.
// tdofReference (kTDoFCount entries, null for zeros) is subtracted from the measured translation DoF. Look-at and
// the goals' weights and hints of poseOut keep what the caller set.
void RetargetFrom(const Human& human, const animation::SkeletonPose& localIn, HumanPose& poseOut,
                  animation::SkeletonPose& globalA, animation::SkeletonPose& globalB, animation::SkeletonPose& localB,
                  animation::SkeletonPose& localC, const math::float4* tdofReference);

// Leaves each arm and leg bone the human's twist fraction (m_ArmTwist, m_ForeArmTwist, m_UpperLegTwist,
// m_LegTwist) of its twist and hands the rest to its child, whose rotation relative to the bone's parent is kept.
void TwistSolve(const Human& human, animation::SkeletonPose& localPose, animation::SkeletonPose& globalWork);

// Moves each translation DoF bone by its offset in pose (times the human's scale), in its reference bone's axes
// frame. Entries whose bone or reference is unmapped are skipped.
void ApplyTDoF(const Human& human, const HumanPose& pose, animation::SkeletonPose& localPose,
               animation::SkeletonPose& globalWork);
// Measures the translation DoF of globalIn into poseOut (skipped entries 0), less tdofReference (null for zeros),
// and moves each bone of localWork to its place in globalIn.
void ReadTDoF(const Human& human, const animation::SkeletonPose& globalIn, const math::float4* tdofReference,
              HumanPose& poseOut, animation::SkeletonPose& localWork, animation::SkeletonPose& globalWork);

// Takes the sideways (Y) bend out of the middle joint of upper-lower, keeping lower's rotation relative to upper's
// parent and upper's main axis, until the bend is below tolerance (degrees) or after passes passes. scratch is a
// pose of the skeleton for the chain rotations. Returns the number of passes that changed the pose.
int32_t RemoveMiddleBend(const Human& human, animation::SkeletonPose& localPose, animation::SkeletonPose& scratch,
                         int32_t upperBone, int32_t lowerBone, float tolerance, int32_t passes);

// Moves the twist of end into middle, keeping end's rotation relative to middle's parent and middle's main axis,
// until end's twist is below tolerance (degrees), stops shrinking, or after passes passes. Returns the number of
// passes that changed the pose.
int32_t MoveEndTwist(const Human& human, animation::SkeletonPose& localPose, animation::SkeletonPose& scratch,
                     int32_t middleBone, int32_t endBone, float tolerance, int32_t passes);

// Turns top so that end points at target's position of end (globalTarget) again; a segment of zero length leaves
// the limb as it is. Globals of the chain from top to end are recomputed.
void AlignLimb(const Human& human, const animation::SkeletonPose& globalTarget, animation::SkeletonPose& localPose,
               animation::SkeletonPose& globalPose, int32_t endBone, int32_t topBone);

} // namespace human
