#include "Runtime/Animation/Evaluation/Skeleton/SkeletonPoseOps.h"

#include "Runtime/Foundation/Logging/Assert.h"

#include <algorithm>

namespace animation {
namespace {

using math::AffineMatrix;
using math::float4;

// How one node's value in the target space follows from its parent's and its own value in the source space. To
// global, the parent comes from the target pose (computed before its children); to local, from the source pose.
// A root copies what the conversion carries.
struct XformToGlobal
{
    static constexpr bool kParentFromTarget = true;
    static void Root(const xform& from, xform& to) { to = from; }
    static void Node(const xform& parent, const xform& from, xform& to) { to = xformMul(parent, from); }
};
struct XformToLocal
{
    static constexpr bool kParentFromTarget = false;
    static void Root(const xform& from, xform& to) { to = from; }
    static void Node(const xform& parent, const xform& from, xform& to) { to = xformInvMul(parent, from); }
};
struct RotationToGlobal
{
    static constexpr bool kParentFromTarget = true;
    static void Root(const xform& from, xform& to) { to.q = from.q; }
    static void Node(const xform& parent, const xform& from, xform& to)
    {
        to.q = math::normalize(math::QuatProduct(parent.q, from.q));
    }
};
struct RotationToLocal
{
    static constexpr bool kParentFromTarget = false;
    static void Root(const xform& from, xform& to) { to.q = from.q; }
    static void Node(const xform& parent, const xform& from, xform& to)
    {
        to.q = math::normalize(math::QuatProduct(math::QuatConjugate(parent.q), from.q));
    }
};
struct AffineToGlobal
{
    static constexpr bool kParentFromTarget = true;
    static void Root(const AffineMatrix& from, AffineMatrix& to) { to = from; }
    static void Node(const AffineMatrix& parent, const AffineMatrix& from, AffineMatrix& to)
    {
        to = math::AffineProduct(parent, from);
    }
};
struct AffineToLocal
{
    static constexpr bool kParentFromTarget = false;
    static void Root(const AffineMatrix& from, AffineMatrix& to) { to = from; }
    static void Node(const AffineMatrix& parent, const AffineMatrix& from, AffineMatrix& to)
    {
        to = math::AffineRelative(parent, from);
    }
};

// Poses sized from stored data (a skeleton and its stored pose) may disagree; nothing is read or written past
// the shorter one.
template <typename Pose> bool HoldsNodes(const Pose& pose, uint32_t count)
{
    const bool holds = pose.m_Count >= count && (count == 0 || !pose.m_X.IsNull());
    ORBEL_ASSERT_MSG(holds, "a pose holds fewer elements than its skeleton has nodes");
    return holds;
}

bool IsNodeOf(const Skeleton& skeleton, int32_t index)
{
    const bool inside = index >= 0 && static_cast<uint32_t>(index) < skeleton.m_Count;
    ORBEL_ASSERT_MSG(inside, "a node index outside the skeleton");
    return inside;
}

template <typename Space, typename T> void ConvertNode(const Node* nodes, const T* from, T* to, int32_t index)
{
    const int32_t parent = nodes[index].m_ParentId;
    if (parent < 0)
        Space::Root(from[index], to[index]);
    else
        Space::Node(Space::kParentFromTarget ? to[parent] : from[parent], from[index], to[index]);
}

// Parents before children; backwards when to and from may be one pose, so that a parent's source value is read
// before it is overwritten.
template <typename Space, bool kBackwards, typename Pose>
void ConvertPose(const Skeleton& skeleton, const Pose& from, Pose& to)
{
    const uint32_t count = skeleton.m_Count;
    if (count == 0 || !HoldsNodes(from, count) || !HoldsNodes(to, count))
        return;
    const Node* nodes = skeleton.m_Node.Get();
    const auto* source = from.m_X.Get();
    auto* target = to.m_X.Get();
    if constexpr (kBackwards) {
        for (uint32_t index = count; index-- > 0;)
            ConvertNode<Space>(nodes, source, target, static_cast<int32_t>(index));
    } else {
        for (uint32_t index = 0; index < count; ++index)
            ConvertNode<Space>(nodes, source, target, static_cast<int32_t>(index));
    }
}

// Nodes on the chain from index up to stop, or to the root when stop is not an ancestor; at most m_Count.
uint32_t ChainLength(const Skeleton& skeleton, int32_t index, int32_t stop)
{
    uint32_t length = 1;
    for (int32_t node = index; node != stop && length < skeleton.m_Count; ++length) {
        node = skeleton.m_Node[static_cast<size_t>(node)].m_ParentId;
        if (node < 0)
            break;
    }
    return length;
}

int32_t AncestorOf(const Skeleton& skeleton, int32_t node, uint32_t steps)
{
    for (; steps > 0; --steps)
        node = skeleton.m_Node[static_cast<size_t>(node)].m_ParentId;
    return node;
}

// Parents first without remembering the whole path: the chain is done in segments from the top, each found by
// walking up from index again, so a long chain costs its length squared over the segment size and no memory.
template <typename Space, typename Pose>
void ConvertChainDown(const Skeleton& skeleton, const Pose& from, Pose& to, int32_t index, int32_t stop)
{
    if (!IsNodeOf(skeleton, index) || !HoldsNodes(from, skeleton.m_Count) || !HoldsNodes(to, skeleton.m_Count))
        return;
    constexpr uint32_t kSegment = 32;
    int32_t segmentNodes[kSegment];
    const Node* nodes = skeleton.m_Node.Get();
    for (uint32_t below = ChainLength(skeleton, index, stop); below > 0;) {
        const uint32_t length = std::min(below, kSegment);
        below -= length;
        int32_t node = AncestorOf(skeleton, index, below);
        for (uint32_t step = 0; step < length; ++step) {
            segmentNodes[step] = node;
            if (step + 1 < length)
                node = nodes[node].m_ParentId;
        }
        for (uint32_t step = length; step-- > 0;)
            ConvertNode<Space>(nodes, from.m_X.Get(), to.m_X.Get(), segmentNodes[step]);
    }
}

// Children first, from index up to stop or the root; reads only the source pose.
template <typename Space, typename Pose>
void ConvertChainUp(const Skeleton& skeleton, const Pose& from, Pose& to, int32_t index, int32_t stop)
{
    if (!IsNodeOf(skeleton, index) || !HoldsNodes(from, skeleton.m_Count) || !HoldsNodes(to, skeleton.m_Count))
        return;
    const Node* nodes = skeleton.m_Node.Get();
    int32_t node = index;
    for (uint32_t step = 0; step < skeleton.m_Count; ++step) {
        ConvertNode<Space>(nodes, from.m_X.Get(), to.m_X.Get(), node);
        const int32_t parent = nodes[node].m_ParentId;
        if (parent < 0 || node == stop)
            return;
        node = parent;
    }
}

template <typename Pose, typename Element>
Pose* NewPose(uint32_t count, const Element& initial, BlobAllocator& allocator)
{
    Pose* pose = NewBlobElements<Pose>(allocator, 1);
    if (!pose || count == 0)
        return pose;
    Element* elements = NewBlobElements<Element>(allocator, count);
    if (!elements) {
        allocator.Deallocate(pose);
        return nullptr;
    }
    std::fill(elements, elements + count, initial);
    pose->m_Count = count;
    pose->m_X.Set(elements);
    return pose;
}

template <typename Pose> void FreePose(Pose* pose, BlobAllocator& allocator)
{
    if (!pose)
        return;
    allocator.Deallocate(pose->m_X.Get());
    allocator.Deallocate(pose);
}

// The x axis of q, with 0 in w: the bone's main axis.
float4 MainAxis(const float4& q)
{
    const float x = q.x(), y = q.y(), z = q.z(), w = q.w();
    return float4(2.0f * (w * w + x * x) - 1.0f, 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f);
}

} // namespace

Skeleton* NewSkeleton(uint32_t nodeCount, uint32_t axesCount, BlobAllocator& allocator)
{
    Skeleton* skeleton = NewBlobElements<Skeleton>(allocator, 1);
    if (!skeleton)
        return nullptr;
    bool complete = true;
    if (nodeCount > 0) {
        skeleton->m_Node.Set(NewBlobElements<Node>(allocator, nodeCount));
        skeleton->m_ID.Set(NewBlobElements<uint32_t>(allocator, nodeCount));
        complete = !skeleton->m_Node.IsNull() && !skeleton->m_ID.IsNull();
    }
    if (axesCount > 0) {
        skeleton->m_AxesArray.Set(NewBlobElements<Axes>(allocator, axesCount));
        complete = complete && !skeleton->m_AxesArray.IsNull();
    }
    if (!complete) {
        FreeSkeleton(skeleton, allocator);
        return nullptr;
    }
    skeleton->m_Count = nodeCount;
    skeleton->m_AxesCount = axesCount;
    return skeleton;
}

void FreeSkeleton(Skeleton* skeleton, BlobAllocator& allocator)
{
    if (!skeleton)
        return;
    allocator.Deallocate(skeleton->m_AxesArray.Get());
    allocator.Deallocate(skeleton->m_ID.Get());
    allocator.Deallocate(skeleton->m_Node.Get());
    allocator.Deallocate(skeleton);
}

SkeletonPose* NewSkeletonPose(const Skeleton& skeleton, BlobAllocator& allocator)
{
    return NewPose<SkeletonPose>(skeleton.m_Count, xform(), allocator);
}

AffinePose* NewAffinePose(const Skeleton& skeleton, BlobAllocator& allocator)
{
    const AffineMatrix identity{float4(1.0f, 0.0f, 0.0f, 0.0f), float4(0.0f, 1.0f, 0.0f, 0.0f),
                                float4(0.0f, 0.0f, 1.0f, 0.0f), float4(0.0f, 0.0f, 0.0f, 0.0f)};
    return NewPose<AffinePose>(skeleton.m_Count, identity, allocator);
}

void FreeSkeletonPose(SkeletonPose* pose, BlobAllocator& allocator)
{
    FreePose(pose, allocator);
}

void FreeSkeletonPose(AffinePose* pose, BlobAllocator& allocator)
{
    FreePose(pose, allocator);
}

void PoseToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    ConvertPose<XformToGlobal, false>(skeleton, local, global);
}

void PoseToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    ConvertPose<XformToLocal, false>(skeleton, global, local);
}

void PoseRotationsToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    ConvertPose<RotationToLocal, true>(skeleton, global, local);
}

void AffinePoseToGlobal(const Skeleton& skeleton, const AffinePose& local, AffinePose& global)
{
    ConvertPose<AffineToGlobal, false>(skeleton, local, global);
}

void ChainToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t index,
                   int32_t stop)
{
    ConvertChainDown<XformToGlobal>(skeleton, local, global, index, stop);
}

void ChainToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t index,
                  int32_t stop)
{
    ConvertChainUp<XformToLocal>(skeleton, global, local, index, stop);
}

void ChainRotationsToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t index,
                            int32_t stop)
{
    ConvertChainDown<RotationToGlobal>(skeleton, local, global, index, stop);
}

void ChainRotationsToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t index,
                           int32_t stop)
{
    ConvertChainUp<RotationToLocal>(skeleton, global, local, index, stop);
}

void AffineChainToGlobal(const Skeleton& skeleton, const AffinePose& local, AffinePose& global, int32_t index,
                         int32_t stop)
{
    ConvertChainDown<AffineToGlobal>(skeleton, local, global, index, stop);
}

void AffineChainToLocal(const Skeleton& skeleton, const AffinePose& global, AffinePose& local, int32_t index,
                        int32_t stop)
{
    ConvertChainUp<AffineToLocal>(skeleton, global, local, index, stop);
}

AffineMatrix XformToAffine(const xform& x)
{
    const Matrix3Columns rotation = quatToMatrix3(x.q);
    return AffineMatrix{rotation.col0 * x.s.x(), rotation.col1 * x.s.y(), rotation.col2 * x.s.z(), x.t};
}

void PoseToAffine(const SkeletonPose& pose, AffinePose& affinePose)
{
    const uint32_t count = std::min(pose.m_Count, affinePose.m_Count);
    for (uint32_t index = 0; index < count; ++index)
        affinePose.m_X[index] = XformToAffine(pose.m_X[index]);
}

void PoseToAffineRemapped(const SkeletonPose& pose, AffinePose& affinePose, uint32_t count, const int32_t* indices)
{
    count = std::min(count, pose.m_Count);
    for (uint32_t index = 0; index < count; ++index) {
        const int32_t target = indices[index];
        if (target >= 0 && static_cast<uint32_t>(target) < affinePose.m_Count)
            affinePose.m_X[static_cast<size_t>(target)] = XformToAffine(pose.m_X[index]);
    }
}

void AlignBoneAxis(const Skeleton& skeleton, const SkeletonPose& target, SkeletonPose& current, int32_t node)
{
    if (!IsNodeOf(skeleton, node) || !HoldsNodes(target, skeleton.m_Count) || !HoldsNodes(current, skeleton.m_Count))
        return;
    AlignBoneAxisRotation(skeleton, target.m_X[static_cast<size_t>(node)].q, current.m_X[static_cast<size_t>(node)].q,
                          node);
}

void AlignBoneAxisRotation(const Skeleton& skeleton, const math::float4& targetQ, math::float4& currentQ, int32_t node)
{
    if (!IsNodeOf(skeleton, node))
        return;
    const int32_t axes = skeleton.m_Node[static_cast<size_t>(node)].m_AxesId;
    if (axes < 0)
        return;
    const float4& postQ = skeleton.m_AxesArray[static_cast<size_t>(axes)].m_PostQ;
    const float4 targetAxis = MainAxis(math::normalize(math::QuatProduct(targetQ, postQ)));
    const float4 currentAxis = MainAxis(math::normalize(math::QuatProduct(currentQ, postQ)));
    currentQ = math::normalize(math::QuatProduct(math::QuatFromToRotation(targetAxis, currentAxis), currentQ));
}

} // namespace animation
