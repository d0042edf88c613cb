#include "Runtime/Foundation/Threads/AtomicQueue.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

AtomicQueueNode* AllocateAtomicQueueNode()
{
    void* block = AllocateWithLabel(sizeof(AtomicQueueNode), kMemThread, alignof(AtomicQueueNode), "", __LINE__);
    if (!block)
        return nullptr;
    AtomicQueueNode* node = new (block) AtomicQueueNode;
    node->SetNext(nullptr);
    for (size_t index = 0; index < AtomicQueueNode::kDataWords; ++index)
        node->SetData(index, nullptr);
    return node;
}

void FreeAtomicQueueNode(AtomicQueueNode* node)
{
    FreeWithLabel(node, kMemThread);
}

AtomicQueue::AtomicQueue() : m_Head{nullptr, 0}, m_Tail(AllocateAtomicQueueNode())
{
    m_Head.pointer = m_Tail;
}

AtomicQueue::~AtomicQueue()
{
    if (m_Tail)
        FreeAtomicQueueNode(m_Tail);
}

void AtomicQueue::EnqueueChain(AtomicQueueNode* first, AtomicQueueNode* last)
{
    last->SetNext(nullptr);
    AtomicQueueNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    // Release: a consumer that sees the link also sees the payload written before it.
    __atomic_store_n(&previous->m_Next, first, __ATOMIC_RELEASE);
}

AtomicQueueNode* AtomicQueue::Dequeue()
{
    for (;;) {
        TaggedPointer head = AtomicLoadTagged(&m_Head);
        AtomicQueueNode* dummy = static_cast<AtomicQueueNode*>(head.pointer);
        AtomicQueueNode* next = __atomic_load_n(&dummy->m_Next, __ATOMIC_ACQUIRE);
        if (!next)
            return nullptr;
        // Copy before the swap: once next is the dummy, another consumer may overwrite its words.
        void* data[AtomicQueueNode::kDataWords];
        for (size_t index = 0; index < AtomicQueueNode::kDataWords; ++index)
            data[index] = next->GetData(index);
        if (!AtomicCompareExchangeTagged(&m_Head, head, TaggedPointer{next, head.tag + 1})) {
            // Another consumer took this node: a pause before the next try keeps the losers from taking the
            // head's line away from the one that just won it.
            CpuPause();
            continue;
        }
        for (size_t index = 0; index < AtomicQueueNode::kDataWords; ++index)
            dummy->SetData(index, data[index]);
        return dummy;
    }
}

bool AtomicQueue::IsEmpty() const
{
    const AtomicQueueNode* dummy = static_cast<const AtomicQueueNode*>(AtomicLoadTagged(&m_Head).pointer);
    return __atomic_load_n(&dummy->m_Next, __ATOMIC_ACQUIRE) == nullptr;
}

AtomicQueue* CreateAtomicQueue()
{
    AtomicQueue* queue = NewWithLabel<AtomicQueue>(kMemThread);
    if (queue && !queue->IsValid()) {
        DeleteWithLabel(queue, kMemThread);
        return nullptr;
    }
    return queue;
}

void DestroyAtomicQueue(AtomicQueue* queue)
{
    DeleteWithLabel(queue, kMemThread);
}
