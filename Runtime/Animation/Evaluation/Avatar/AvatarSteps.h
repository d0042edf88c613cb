#pragma once

#include "Runtime/Animation/Evaluation/Avatar/AvatarRecords.h"

// The steps that turn one animator's evaluated frame (motion output and human poses in its workspace) into root
// motion, foot placement, IK and finally the avatar pose the transform write-back copies. The animator runs each
// kind as one job per animator and waits for all of them before the next kind, in this order: root motion with
// pivot, integrate, retarget (with its foot goals), IK pass, write skeleton. A step touches only the records of its
// own animator; the constant is shared read-only. Nothing here allocates.
//
// A step whose records lack what it needs (no human with nodes, no motion output, no human poses, no output poses
// or poses shorter than their skeletons) returns without touching anything.
namespace animation {

// Corrects the motion's velocity so the avatar turns about the pivot between its feet (not on the first
// evaluation), moves the pivot towards the slower foot, and stores where the motion leads in m_NextAvatarX.
void AvatarRootMotionWithPivot(const AvatarConstant& avatar, const AvatarInput& input, AvatarWorkspace& workspace,
                               AvatarMemory& memory, AvatarOutput& output);

// m_AvatarX advanced by the motion (its translation in units of the human's scale when there is a human); runs
// for generic avatars too.
void AvatarIntegrateRootMotion(const AvatarConstant& avatar, const AvatarInput& input, const AvatarWorkspace& workspace,
                               AvatarMemory& memory, const AvatarOutput& output);

// The human pose onto the human skeleton (m_SkeletonPose0), placed by m_HumanPoseBase (refreshed from m_HumanPose
// with updateBasePose, else the muscles and goals come from m_HumanPose); the goal and look-at weights are cleared,
// then the foot goals when the input asks for the foot-goal pass.
void AvatarRetarget(const AvatarConstant& avatar, const AvatarInput& input, AvatarWorkspace& workspace,
                    AvatarMemory& memory, AvatarOutput& output, bool updateBasePose);

// Weights one foot goal fully, holds it against sliding faster than the foot and the avatar move (when
// stabilising, not on the first evaluation and time passes), then spaces it sideways by the human's feet spacing.
void AvatarFootGoal(const AvatarConstant& avatar, const AvatarInput& input, AvatarWorkspace& workspace,
                    AvatarMemory& memory, const AvatarOutput& output, bool isLeft);

// IK on the retargeted pose when any goal or look-at weight asks for it, the goal hints refreshed with
// updateGoals; the foot goals become the memory's feet and every weight is cleared.
void AvatarIKPass(const AvatarConstant& avatar, const AvatarInput& input, AvatarWorkspace& workspace,
                  AvatarMemory& memory, AvatarOutput& output, bool updateGoals);

// The twisted human pose written into the avatar: m_AvatarPose (local transforms) with a transform hierarchy, else
// m_AvatarMatrices (local matrices), both the avatar's reference pose with node 0 at m_AvatarX and the human nodes
// from the pose. Human nodes that map to no avatar node are skipped; when the human root maps to none nothing is
// written.
void AvatarWriteSkeleton(const AvatarConstant& avatar, const AvatarInput& input, AvatarWorkspace& workspace,
                         const AvatarMemory& memory, AvatarOutput& output);

} // namespace animation
