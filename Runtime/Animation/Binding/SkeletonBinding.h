#pragma once

#include "Runtime/Animation/Binding/HierarchyBindingWalk.h"
#include "Runtime/Animation/Evaluation/Skeleton/Skeleton.h"

#include <cstdint>

class GameObject;

// The avatar skeleton of an animator tied to the live transforms below it. With a transform hierarchy every human
// node (and the chain above the human root) drives the transform at its path; with an optimised hierarchy only the
// exposed transforms (direct children of the animator) are kept. Bound transforms that are destroyed drop out
// through object events. Records come from the animator's allocator.
namespace animation {

struct ExposedTransform
{
    Transform* transform = nullptr;    // none once destroyed
    int32_t nodeIndex = -1;            // the avatar node of its name
    int32_t skinnedRootNodeIndex = -1; // the node its skinned mesh is rooted at, else nodeIndex
};

struct SkeletonBinding
{
    int32_t m_NodeCount = 0;                // avatar skeleton nodes; 0 in the optimised mode
    Transform** m_NodeTransforms = nullptr; // per node, the transform it drives or none
    int32_t m_ChangeBits = 0;               // position and rotation change bits when any node is bound
    int32_t m_RootObject = 0;               // instance ID of the animator's game object
    int32_t m_ExposedCount = 0;
    ExposedTransform* m_Exposed = nullptr;
    SkeletonPose* m_DefaultPose = nullptr; // the bound transforms' local poses at bind time
};

// The root-bone name hash of a game object's skinned mesh renderer; the renderer's module installs it. False when
// the object has none (or no mesh naming a root bone).
using SkinnedRootBoneHashQuery = bool (*)(GameObject& gameObject, uint32_t& hash);
void SetSkinnedRootBoneHashQuery(SkinnedRootBoneHashQuery query);

// Null when the allocator refuses (keeping nothing).
SkeletonBinding* CreateSkeletonBinding(Transform& root, const AvatarConstant& avatar, BlobAllocator& allocator);
SkeletonBinding* CreateExposedTransformBinding(Transform& root, const AvatarConstant& avatar, BlobAllocator& allocator);
// Removes the object events and gives back the arrays, the pose and the record; null is ignored.
void DestroySkeletonBinding(SkeletonBinding* binding, BlobAllocator& allocator);

// The bound nodes' local positions (fourth lane 0) and rotations into pose; scales are left alone.
void ReadSkeletonPoseFromTransforms(const SkeletonBinding& binding, SkeletonPose& pose);
// Each bound node's transform takes the pose's translation and normalised rotation without announcing it (only
// the pending change bits are set; SendTransformChanges announces them later on the main thread). Touches only
// this binding's transforms, so one animator's write may run in a job of its own. skipRoot leaves node 0 alone.
void WriteSkeletonPoseToTransforms(const SkeletonBinding& binding, const SkeletonPose& pose, bool skipRoot);

} // namespace animation
