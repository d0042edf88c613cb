#pragma once

#include "Runtime/Foundation/Threads/AtomicOps.h"

// A node's first word is its next link; users keep nodes in pools and never free them while a stack lives.
struct AtomicNode
{
    AtomicNode* next;
};

inline AtomicNode* LoadNext(const AtomicNode* node)
{
    return __atomic_load_n(&node->next, __ATOMIC_RELAXED);
}

inline void StoreNext(AtomicNode* node, AtomicNode* next)
{
    __atomic_store_n(&node->next, next, __ATOMIC_RELAXED);
}

// Swaps the next link of a node that is still private to the calling thread (building a chain) and returns the
// old link. Not an atomic read-modify-write: only the accesses themselves are atomic, for stale readers.
inline AtomicNode* ExchangeNext(AtomicNode* node, AtomicNode* next)
{
    AtomicNode* previous = LoadNext(node);
    StoreNext(node, next);
    return previous;
}

// A pop reads the next link of a head that another thread may have popped meanwhile and be writing to; the
// tag then makes the compare-exchange fail. That read is a race by design, kept out of the thread sanitizer's
// view so that nodes may be ordinary memory once popped (allocator blocks, for one).
#if defined(ORBEL_THREAD_SANITIZER)
__attribute__((no_sanitize("thread"), noinline))
#endif
inline AtomicNode*
ReadNextOfPossiblyTakenNode(const AtomicNode* node)
{
    return __atomic_load_n(&node->next, __ATOMIC_RELAXED);
}

// Lock-free stack on a {head, tag} word.
class AtomicStack
{
public:
    AtomicStack() : m_Head{nullptr, 0} {}

    void Push(AtomicNode* node) { PushChain(node, node); }

    void PushChain(AtomicNode* first, AtomicNode* last)
    {
        for (;;) {
            TaggedPointer head = AtomicLoadTagged(&m_Head);
            StoreNext(last, static_cast<AtomicNode*>(head.pointer));
            if (AtomicCompareExchangeTagged(&m_Head, head, TaggedPointer{first, head.tag + 1}))
                return;
        }
    }

    AtomicNode* Pop()
    {
        for (;;) {
            TaggedPointer head = AtomicLoadTagged(&m_Head);
            AtomicNode* node = static_cast<AtomicNode*>(head.pointer);
            if (!node)
                return nullptr;
            if (AtomicCompareExchangeTagged(&m_Head, head, TaggedPointer{ReadNextOfPossiblyTakenNode(node), head.tag + 1}))
                return node;
        }
    }

    AtomicNode* PopAll()
    {
        for (;;) {
            TaggedPointer head = AtomicLoadTagged(&m_Head);
            if (!head.pointer)
                return nullptr;
            if (AtomicCompareExchangeTagged(&m_Head, head, TaggedPointer{nullptr, head.tag + 1}))
                return static_cast<AtomicNode*>(head.pointer);
        }
    }

    void Clear() { AtomicExchangeTagged(&m_Head, TaggedPointer{nullptr, 0}); }
    bool IsEmpty() const { return AtomicLoadTagged(&m_Head).pointer == nullptr; }
    uintptr_t GetTag() const { return AtomicLoadTagged(&m_Head).tag; }

private:
    TaggedPointer m_Head;
};

// A stack in its own block (label kMemThread), as the engine's users hold them; null when out of memory.
AtomicStack* CreateAtomicStack();
void DestroyAtomicStack(AtomicStack* stack);
