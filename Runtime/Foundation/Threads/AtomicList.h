#pragma once

#include "Runtime/Foundation/Threads/AtomicStack.h"

#include <cstdint>

// A list head and a 32-bit tag changed together by one compare-exchange. The tag is a version that the owner
// advances; nodes are only added while the tag still has the value the caller expects.
class AtomicList
{
public:
    AtomicList() : m_Word{nullptr, 0} {}
    AtomicList(const AtomicList&) = delete;
    AtomicList& operator=(const AtomicList&) = delete;

    void Clear() { Reset(nullptr, 0); }

    uint32_t GetTag() const { return static_cast<uint32_t>(__atomic_load_n(&m_Word.tag, __ATOMIC_ACQUIRE)); }
    AtomicNode* GetHead() const { return static_cast<AtomicNode*>(__atomic_load_n(&m_Word.pointer, __ATOMIC_ACQUIRE)); }
    // Head and tag as one consistent pair.
    AtomicNode* Load(uint32_t& tag) const;

    // Links first..last in front of the list while its tag equals tag; false as soon as the tag differs.
    bool AddIfTag(AtomicNode* first, AtomicNode* last, uint32_t tag);
    // Replaces the word by {null, tag} and returns the old head.
    AtomicNode* CloseWithTag(uint32_t tag);
    // Stores the word; only while no other thread touches the list.
    void Reset(AtomicNode* head, uint32_t tag);
    // {head, tag} becomes {null, tag + 1}; returns head on success, null when the word has changed.
    AtomicNode* TakeIfUnchanged(AtomicNode* head, uint32_t tag);

private:
    // Mutable: a consistent read is a compare-exchange of the word with itself.
    mutable TaggedPointer m_Word;
};
