#include "Runtime/Animation/Binding/TransformPathHash.h"

#include "Runtime/Animation/Evaluation/Skeleton/Skeleton.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Objects/HierarchyWalk.h"

#include <algorithm>
#include <cstring>

namespace {
// The children of every skeleton node, in node order, so that a match costs the node's children rather than a
// scan of the skeleton. As in a scan onwards from the parent, only nodes after their parent count: stored
// skeletons list parents first, and a node naming itself or a later node as its parent (bad data) is never
// reached, so a walk down always ends.
class SkeletonChildLists
{
public:
    explicit SkeletonChildLists(const animation::Skeleton& skeleton)
    {
        if (skeleton.m_Count == 0 || skeleton.m_Node.IsNull() || skeleton.m_ID.IsNull())
            return;
        const uint32_t count = skeleton.m_Count;
        const animation::Node* nodes = skeleton.m_Node.Get();
        m_First.resize_initialized(size_t(count) + 1, 0);
        if (m_First.size() != size_t(count) + 1)
            return; // out of memory: no node has children
        m_Count = count;
        m_IDs = skeleton.m_ID.Get();
        for (uint32_t node = 0; node < m_Count; ++node)
            if (HasParentBefore(nodes, node))
                ++m_First[size_t(nodes[node].m_ParentId) + 1];
        for (uint32_t node = 0; node < m_Count; ++node)
            m_First[node + 1] += m_First[node];
        m_Children.resize_initialized(m_First[m_Count], 0);
        dynamic_array<uint32_t> filled(m_First);
        if (m_Children.size() != m_First[m_Count] || filled.size() != m_First.size()) {
            m_Count = 0;
            return;
        }
        for (uint32_t node = 0; node < m_Count; ++node)
            if (HasParentBefore(nodes, node))
                m_Children[filled[size_t(nodes[node].m_ParentId)]++] = node;
    }

    uint32_t Count() const { return m_Count; }
    uint32_t IDOf(uint32_t node) const { return m_IDs[node]; }
    const uint32_t* begin(uint32_t node) const { return m_Children.begin() + m_First[node]; }
    const uint32_t* end(uint32_t node) const { return m_Children.begin() + m_First[node + 1]; }

private:
    static bool HasParentBefore(const animation::Node* nodes, uint32_t node)
    {
        return nodes[node].m_ParentId >= 0 && uint32_t(nodes[node].m_ParentId) < node;
    }

    uint32_t m_Count = 0;
    const uint32_t* m_IDs = nullptr;
    dynamic_array<uint32_t> m_First{kMemTempAlloc};
    dynamic_array<uint32_t> m_Children{kMemTempAlloc};
};

struct SkeletonMatchStep
{
    Transform* transform;
    uint32_t node;
    uint32_t state;
};

// Every matched node adds one and its own matches below. The count of a subtree does not depend on the order in
// which subtrees are visited, so a work list replaces the recursion that deep hierarchies would overflow.
uint32_t CountMatchesBelow(Transform& transform, const SkeletonChildLists& children, uint32_t node,
                           uint32_t nodeState)
{
    if (node >= children.Count())
        return 0;
    uint32_t total = 0;
    InlineStack<SkeletonMatchStep> pending;
    pending.Push(SkeletonMatchStep{&transform, node, nodeState});
    while (!pending.Empty()) {
        const SkeletonMatchStep step = pending.Top();
        pending.Pop();
        size_t matched = 0;
        for (const uint32_t* child = children.begin(step.node); child != children.end(step.node); ++child) {
            uint32_t childState = 0;
            Transform* found = FindChildByPathHash(*step.transform, step.state, children.IDOf(*child), matched,
                                                   childState);
            if (!found)
                continue;
            ++total;
            ++matched;
            pending.Push(SkeletonMatchStep{found, *child, childState});
        }
    }
    return total;
}
} // namespace

uint32_t AppendPathHash(uint32_t parentState, const char* name)
{
    uint32_t state = parentState;
    if (state != kEmptyPathHashState)
        state = CRC32Update(state, "/", 1);
    return CRC32Update(state, name, std::strlen(name));
}

Transform* FindChildByPathHash(Transform& transform, uint32_t parentState, uint32_t pathHash, size_t startIndex,
                               uint32_t& childState)
{
    const size_t count = transform.GetChildrenCount();
    for (size_t step = 0; step < count; ++step) {
        Transform& child = transform.GetChild((startIndex + step) % count);
        const uint32_t state = AppendPathHash(parentState, child.GetName());
        if (PathHashOfState(state) == pathHash) {
            childState = state;
            return &child;
        }
    }
    return nullptr;
}

uint32_t CountMatchingSkeletonNodes(Transform& transform, const animation::Skeleton& skeleton, uint32_t node,
                                    uint32_t nodeState)
{
    return CountMatchesBelow(transform, SkeletonChildLists(skeleton), node, nodeState);
}

uint32_t CountMatchingChildNames(Transform& transform, uint32_t nameHashCount, const uint32_t* nameHashes)
{
    if (!nameHashes)
        return 0;
    uint32_t total = 0;
    for (size_t index = 0; index < transform.GetChildrenCount(); ++index) {
        const uint32_t hash = ComputeStringCRC32(transform.GetChild(index).GetName());
        total += uint32_t(std::count(nameHashes, nameHashes + nameHashCount, hash));
    }
    return total;
}

void CollectTransformHierarchy(Transform& transform, dynamic_array<Transform*>& list)
{
    WalkSubtree(transform, 0, [&list](Transform& visited, int, int&) {
        list.push_back(&visited);
        return true;
    });
}

Transform* FindBestAvatarRoot(const animation::Skeleton& skeleton, const uint32_t* nameHashes,
                              uint32_t nameHashCount, Transform& root, bool matchPaths)
{
    dynamic_array<Transform*> candidates(kMemTempAlloc);
    CollectTransformHierarchy(root, candidates);
    const SkeletonChildLists children = matchPaths ? SkeletonChildLists(skeleton) : SkeletonChildLists({});
    const uint32_t names = std::min(nameHashCount, skeleton.m_Count);

    Transform* best = nullptr;
    uint32_t bestScore = 0;
    const size_t count = candidates.size();
    for (size_t index = 0; index < count; ++index) {
        Transform& candidate = *candidates[index];
        const uint32_t score = matchPaths ? CountMatchesBelow(candidate, children, 0, kEmptyPathHashState)
                                          : CountMatchingChildNames(candidate, names, nameHashes);
        if (score > bestScore) {
            best = &candidate;
            bestScore = score;
        }
        // Later candidates have fewer transforms below them than this one, so stop once the best score reaches
        // that number.
        if (bestScore >= count - index - 1)
            break;
    }
    return best;
}
