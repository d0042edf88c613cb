#pragma once

#include "Runtime/Navigation/NavMeshTypes.h"

#include <cstdint>

// One visited polygon or off-mesh connection of a search.
struct NavNode
{
    Vector3f pos;
    float cost;
    float total;
    uint32_t flags; // bits 0-29 parent index (0 none), bit 30 open, bit 31 closed
    PolyRef id;
};

constexpr uint32_t kNavNodeParentMask = 0x3FFFFFFFu;
constexpr uint32_t kNavNodeOpen = 1u << 30;
constexpr uint32_t kNavNodeClosed = 1u << 31;
// Chains end at this index, so a pool holds fewer nodes.
constexpr uint16_t kNavNodeNull = 0xFFFFu;
constexpr int kNavNodePoolLimit = 0xFFFF;

inline uint32_t NavNodeParent(const NavNode& node)
{
    return node.flags & kNavNodeParentMask;
}
inline void SetNavNodeParent(NavNode& node, uint32_t index)
{
    node.flags = (node.flags & ~kNavNodeParentMask) | (index & kNavNodeParentMask);
}

// Nodes in a fixed array with a hash from reference to node; sized once, never allocates afterwards.
class NodePool
{
public:
    NodePool(int maxNodes, int hashSize);
    ~NodePool();
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    // False when an array could not be allocated or the sizes are out of range; such a pool hands out no node.
    bool IsValid() const { return m_Nodes != nullptr; }
    void Clear();
    NavNode* FindNode(PolyRef id) const;
    NavNode* GetNode(PolyRef id);

    uint32_t GetNodeIndex(const NavNode* node) const { return node ? uint32_t(node - m_Nodes) + 1 : 0; }
    NavNode* GetNodeAtIndex(uint32_t index) const
    {
        return index != 0 && index <= uint32_t(m_NodeCount) ? &m_Nodes[index - 1] : nullptr;
    }
    int GetMaxNodes() const { return m_MaxNodes; }
    int GetHashSize() const { return m_HashSize; }
    int GetNodeCount() const { return m_NodeCount; }

private:
    uint32_t Bucket(PolyRef id) const;

    NavNode* m_Nodes = nullptr;
    uint16_t* m_Next = nullptr;
    uint16_t* m_First = nullptr;
    int32_t m_MaxNodes = 0;
    int32_t m_HashSize = 0;
    int32_t m_NodeCount = 0;
};

// The open list: a binary min-heap on `total`. Each node is in it at most once and it never holds more nodes than
// the pool that owns them, so `Push` needs no bound test when the capacity is the pool's size.
class NodeQueue
{
public:
    explicit NodeQueue(int capacity);
    ~NodeQueue();
    NodeQueue(const NodeQueue&) = delete;
    NodeQueue& operator=(const NodeQueue&) = delete;

    bool IsValid() const { return m_Heap != nullptr; }
    void Clear() { m_Size = 0; }
    NavNode* Top() const { return m_Heap[0]; }
    bool Empty() const { return m_Size == 0; }
    int Size() const { return m_Size; }
    void Push(NavNode* node);
    NavNode* Pop();
    // Restores the order after the node's total fell.
    void Modify(NavNode* node);

private:
    void BubbleUp(int i, NavNode* node);
    void TrickleDown(int i, NavNode* node);

    NavNode** m_Heap = nullptr;
    int32_t m_Capacity = 0;
    int32_t m_Size = 0;
};

// Smallest power of two not below v (1 for v <= 1).
uint32_t NavNextPow2(uint32_t v);
