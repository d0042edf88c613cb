#pragma once

#include "Runtime/Animation/Evaluation/Math/AnimationMath.h"
#include "Runtime/Animation/Evaluation/Skeleton/Skeleton.h"

#include <cstdint>

// Making skeletons and poses, and converting poses between local space (each node relative to its parent) and
// global space (relative to the skeleton's root space). Every block comes from the caller's BlobAllocator; the
// conversions write into poses the caller owns and allocate nothing.
//
// The whole-skeleton walks take parents before children (ValidateSkeleton guarantees it for stored skeletons); a
// node without a parent is a root wherever it stands and copies its transform. The chain walks follow parent links
// from index up to stop (or the root when stop is not an ancestor) and take at most m_Count steps, so a damaged
// parent chain ends them. Poses hold at least the skeleton's node count; a shorter one is refused with an
// assertion and left unchanged.
namespace animation {

// The SkeletonPose shape with affine matrices for elements, for skinning-style consumers; never stored.
struct AffinePose
{
    uint32_t m_Count = 0;
    OffsetPtr<math::AffineMatrix> m_X;
};

// Default nodes (-1, -1), identifiers 0 and default axes records; a count of 0 leaves its array null. Null when
// the allocator refuses (nothing is kept).
Skeleton* NewSkeleton(uint32_t nodeCount, uint32_t axesCount, BlobAllocator& allocator);
// Gives back the arrays and then the record of a skeleton made by NewSkeleton; null is ignored.
void FreeSkeleton(Skeleton* skeleton, BlobAllocator& allocator);

// One identity element per node of the skeleton; 0 nodes give a null array. Null when the allocator refuses.
SkeletonPose* NewSkeletonPose(const Skeleton& skeleton, BlobAllocator& allocator);
AffinePose* NewAffinePose(const Skeleton& skeleton, BlobAllocator& allocator);
// Gives back the element array and then the record; null is ignored.
void FreeSkeletonPose(SkeletonPose* pose, BlobAllocator& allocator);
void FreeSkeletonPose(AffinePose* pose, BlobAllocator& allocator);

// global[i] = xformMul(global[parent], local[i]), parents first.
void PoseToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
// local[i] = xformInvMul(global[parent], global[i]); global and local are different poses.
void PoseToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
// Rotations only, children before parents, so global and local may be the same pose; translations and scales of
// local are untouched.
void PoseRotationsToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
void AffinePoseToGlobal(const Skeleton& skeleton, const AffinePose& local, AffinePose& global);

// The global values of index and its ancestors up to stop, parents first; stop itself is computed from its
// parent's global value already in global. Works in place.
void ChainToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t index,
                   int32_t stop);
// The local values of index and its ancestors up to stop, children first; never reads what it wrote.
void ChainToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t index,
                  int32_t stop);
void ChainRotationsToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t index,
                            int32_t stop);
void ChainRotationsToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t index,
                           int32_t stop);
void AffineChainToGlobal(const Skeleton& skeleton, const AffinePose& local, AffinePose& global, int32_t index,
                         int32_t stop);
void AffineChainToLocal(const Skeleton& skeleton, const AffinePose& global, AffinePose& local, int32_t index,
                        int32_t stop);

// The matrix of a transform: rotation columns scaled by s.x, s.y, s.z, translation t (all four lanes).
math::AffineMatrix XformToAffine(const xform& x);
// XformToAffine of each transform, for the elements both poses have.
void PoseToAffine(const SkeletonPose& pose, AffinePose& affinePose);
// affinePose[indices[i]] = the matrix of pose[i] for i below count and pose's count; an index outside affinePose
// (-1 for an unmapped node, or damaged data) is skipped.
void PoseToAffineRemapped(const SkeletonPose& pose, AffinePose& affinePose, uint32_t count, const int32_t* indices);

// Turns current[node]'s rotation by the shortest arc that brings the bone's main axis (x of the rotation times
// the axes record's m_PostQ) onto its main axis in target. A node without axes is left alone.
void AlignBoneAxis(const Skeleton& skeleton, const SkeletonPose& target, SkeletonPose& current, int32_t node);
// The same on two loose rotations; currentQ is updated.
void AlignBoneAxisRotation(const Skeleton& skeleton, const math::float4& targetQ, math::float4& currentQ, int32_t node);

} // namespace animation
