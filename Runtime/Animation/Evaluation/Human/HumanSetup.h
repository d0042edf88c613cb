#pragma once

#include "Runtime/Animation/Evaluation/Human/Human.h"
#include "Runtime/Animation/Evaluation/Human/HumanTables.h"
#include "Runtime/Animation/Evaluation/Math/float4.h"
#include "Runtime/Animation/Evaluation/Skeleton/Skeleton.h"

#include <cstdint>

// Building an avatar's human: the records with their defaults, and everything derived from the set-up pose (its
// T-pose as global transforms of the human skeleton): the body root and scale, the default local pose, the axes of
// every mapped bone and phalange from the default rows, the masses of missing bones and one collider per mapped
// bone. Also the node and pose helpers the avatar builder matches nodes with. All of it runs once per avatar build.
//
// Order of use: CreateHuman and CreateHand for both hands, fill the bone and phalange indices (FindNodeByID),
// CopyPoseByID of the set-up pose, HumanFoldMissingMasses, HumanSetupAxes, HumanSetupColliders, then HandSetupAxes
// for each hand. The set-up functions assume the indices are filled and lie inside the skeleton (ValidateHuman).
namespace human {

// A new Human from the allocator, with its defaults, pointing at skeleton and defaultPose (either may be null), and
// handleCount handles and colliderCount colliders with theirs. Null when the allocator refuses; what was taken by
// then is given back. The blocks belong to whoever owns the allocator (the avatar constant being built, freed with
// it); a builder that gives up hands them back with FreeHuman.
Human* CreateHuman(animation::Skeleton* skeleton, animation::SkeletonPose* defaultPose, uint32_t handleCount,
                   uint32_t colliderCount, BlobAllocator& allocator);
// A Hand with every phalange -1; null when the allocator refuses. Freed with FreeHand.
Hand* CreateHand(BlobAllocator& allocator);
// Gives back the handles, the colliders and the record CreateHuman made; the skeleton, pose and hands it points to
// are the caller's. Null is ignored.
void FreeHuman(Human* record, BlobAllocator& allocator);
void FreeHand(Hand* hand, BlobAllocator& allocator);

// Moves the mass of each missing neck, shoulder, chest and toe onto the bone that carries it (neck and shoulders to
// the chest, the chest to the spine, toes to their foot), in that order, so a missing chest passes the neck's and
// shoulders' masses on to the spine. A missing bone's mass becomes 0.
void HumanFoldMissingMasses(Human& record);

// The centre of mass of a global pose of the human skeleton: the mass-weighted segment centres of the mapped
// bones (fourth lane 0). A segment whose partner bone is not mapped uses its own node.
math::float4 HumanCenterOfMass(const Human& record, const animation::SkeletonPose& globalPose);
// The body orientation of a global pose relative to the set-up pose's (m_RootX.q): the frame of the hips' and
// shoulders' right and up directions.
math::float4 HumanOrientation(const Human& record, const animation::SkeletonPose& globalPose);

// Root, scale, default local pose and the axes of every mapped body bone from the global set-up pose.
void HumanSetupAxes(Human& record, const animation::SkeletonPose& setupPose);
// The axes of a hand's mapped phalanges from the global set-up pose; the right hand mirrors the rows.
void HandSetupAxes(const Hand& hand, const animation::SkeletonPose& setupPose, animation::Skeleton& skeleton,
                   bool isLeft);
// One axes record from a default row. referenceNode -1 means none; so does a reference standing at the node's own
// position (its direction is undefined): such a bone gets the avatar frame and length 1 like one without. Nothing
// happens for a node without axes.
void SetupAxes(animation::Skeleton& skeleton, const animation::SkeletonPose& setupPose, const AxesDefault& row,
               int32_t node, int32_t referenceNode, bool isLeft, float lengthScale);
// One collider per mapped bone, in bone order, expressed in the bone's axes frame; m_ColliderIndex points at them.
// Bones past the end of the collider array get none.
void HumanSetupColliders(Human& record, const animation::SkeletonPose& setupPose);

// The axes of a mapped body bone whose node has them, else the default axes record.
animation::Axes BoneAxesOrDefault(const Human& record, int32_t bone);
// The ankle height of the set-up pose: m_Length of the foot's axes.
float FootHeight(const Human& record, bool isLeft);

// The first node with this ID, else -1.
int32_t FindNodeByID(const animation::Skeleton& skeleton, uint32_t id);
// out[i] = FindNodeByID(ids[i]) for i below count.
void NodesFromIDs(int32_t* out, const uint32_t* ids, uint32_t count, const animation::Skeleton& skeleton);
// out (one entry per node) gets -1, then out[indices[i]] = i for each index inside the skeleton.
void InvertIndexArray(int32_t* out, const int32_t* indices, uint32_t count, const animation::Skeleton& skeleton);
// Nodes, IDs and axes into a skeleton of the same counts; false (nothing copied) when they differ.
bool CopySkeleton(const animation::Skeleton& src, animation::Skeleton& dst);
// The first min(src, dst) transforms.
void CopyPose(const animation::SkeletonPose& src, animation::SkeletonPose& dst);
// dst[indices[i]] = src[i] for i below count and src's count; an index outside dst is skipped.
void ScatterPose(const animation::SkeletonPose& src, animation::SkeletonPose& dst, uint32_t count,
                 const int32_t* indices);
// Each source node's transform goes to the first destination node with the same ID, if any.
void CopyPoseByID(const animation::Skeleton& srcSkeleton, const animation::SkeletonPose& srcPose,
                  const animation::Skeleton& dstSkeleton, animation::SkeletonPose& dstPose);

} // namespace human
