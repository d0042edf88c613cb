#include "Runtime/Navigation/NavNodePool.h"

#include "Runtime/Navigation/NavMeshAlloc.h"

uint32_t NavNextPow2(uint32_t v)
{
    if (v <= 1)
        return 1;
    v--;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

NodePool::NodePool(int maxNodes, int hashSize)
{
    // Chains are 16-bit; a hash size that is not a power of two would leave buckets unreachable by the mask.
    if (maxNodes <= 0 || maxNodes >= kNavNodePoolLimit || hashSize <= 0 || (hashSize & (hashSize - 1)) != 0)
        return;
    NavNode* nodes = static_cast<NavNode*>(NavAlloc(sizeof(NavNode) * size_t(maxNodes)));
    uint16_t* next = static_cast<uint16_t*>(NavAlloc(sizeof(uint16_t) * size_t(maxNodes)));
    uint16_t* first = static_cast<uint16_t*>(NavAlloc(sizeof(uint16_t) * size_t(hashSize)));
    if (!nodes || !next || !first) {
        NavFree(nodes);
        NavFree(next);
        NavFree(first);
        return;
    }
    for (int i = 0; i < maxNodes; ++i) {
        next[i] = kNavNodeNull;
        nodes[i] = NavNode{Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0u, 0u};
    }
    for (int i = 0; i < hashSize; ++i)
        first[i] = kNavNodeNull;
    m_Nodes = nodes;
    m_Next = next;
    m_First = first;
    m_MaxNodes = maxNodes;
    m_HashSize = hashSize;
}

NodePool::~NodePool()
{
    NavFree(m_Nodes);
    NavFree(m_Next);
    NavFree(m_First);
}

void NodePool::Clear()
{
    for (int i = 0; i < m_HashSize; ++i)
        m_First[i] = kNavNodeNull;
    m_NodeCount = 0;
}

uint32_t NodePool::Bucket(PolyRef id) const
{
    uint64_t a = id;
    a = (~a) + (a << 18);
    a = a ^ (a >> 31);
    a = a * 21;
    a = a ^ (a >> 11);
    a = a + (a << 6);
    a = a ^ (a >> 22);
    return uint32_t(a) & uint32_t(m_HashSize - 1);
}

NavNode* NodePool::FindNode(PolyRef id) const
{
    if (!m_Nodes)
        return nullptr;
    for (uint16_t i = m_First[Bucket(id)]; i != kNavNodeNull; i = m_Next[i]) {
        if (m_Nodes[i].id == id)
            return &m_Nodes[i];
    }
    return nullptr;
}

NavNode* NodePool::GetNode(PolyRef id)
{
    if (NavNode* found = FindNode(id))
        return found;
    if (m_NodeCount >= m_MaxNodes)
        return nullptr;
    const uint16_t i = uint16_t(m_NodeCount++);
    NavNode& node = m_Nodes[i];
    node.id = id;
    node.cost = 0.0f;
    node.total = 0.0f;
    node.flags = 0;
    const uint32_t bucket = Bucket(id);
    m_Next[i] = m_First[bucket];
    m_First[bucket] = i;
    return &node;
}

NodeQueue::NodeQueue(int capacity)
{
    if (capacity <= 0 || capacity >= kNavNodePoolLimit)
        return;
    m_Heap = static_cast<NavNode**>(NavAlloc(sizeof(NavNode*) * size_t(capacity + 1)));
    if (m_Heap)
        m_Capacity = capacity;
}

NodeQueue::~NodeQueue()
{
    NavFree(m_Heap);
}

void NodeQueue::BubbleUp(int i, NavNode* node)
{
    int parent = (i - 1) / 2;
    while (i > 0 && m_Heap[parent]->total > node->total) {
        m_Heap[i] = m_Heap[parent];
        i = parent;
        parent = (i - 1) / 2;
    }
    m_Heap[i] = node;
}

void NodeQueue::TrickleDown(int i, NavNode* node)
{
    int child = i * 2 + 1;
    while (child < m_Size) {
        if (child + 1 < m_Size && m_Heap[child]->total > m_Heap[child + 1]->total)
            child++;
        m_Heap[i] = m_Heap[child];
        i = child;
        child = i * 2 + 1;
    }
    BubbleUp(i, node);
}

void NodeQueue::Push(NavNode* node)
{
    m_Size++;
    BubbleUp(m_Size - 1, node);
}

NavNode* NodeQueue::Pop()
{
    NavNode* result = m_Heap[0];
    m_Size--;
    TrickleDown(0, m_Heap[m_Size]);
    return result;
}

void NodeQueue::Modify(NavNode* node)
{
    for (int i = 0; i < m_Size; ++i) {
        if (m_Heap[i] == node) {
            BubbleUp(i, node);
            return;
        }
    }
}
