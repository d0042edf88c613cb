#include "Runtime/Foundation/Threads/AtomicList.h"

namespace {
// Tags stay below 2^32 so that every comparison with a 32-bit tag is exact.
uintptr_t NextTag(uint32_t tag)
{
    return static_cast<uint32_t>(tag + 1u);
}

TaggedPointer LoadConsistent(TaggedPointer* word)
{
    // Compare-exchange that only ever writes back the value it found: an atomic 16-byte read.
    TaggedWordBits value = __sync_val_compare_and_swap(reinterpret_cast<TaggedWordBits*>(word), 0, 0);
    TaggedPointer result;
    __builtin_memcpy(&result, &value, sizeof(result));
    return result;
}
} // namespace

AtomicNode* AtomicList::Load(uint32_t& tag) const
{
    TaggedPointer word = LoadConsistent(&m_Word);
    tag = static_cast<uint32_t>(word.tag);
    return static_cast<AtomicNode*>(word.pointer);
}

bool AtomicList::AddIfTag(AtomicNode* first, AtomicNode* last, uint32_t tag)
{
    for (;;) {
        TaggedPointer word = AtomicLoadTagged(&m_Word);
        if (static_cast<uint32_t>(word.tag) != tag)
            return false;
        StoreNext(last, static_cast<AtomicNode*>(word.pointer));
        if (AtomicCompareExchangeTagged(&m_Word, word, TaggedPointer{first, word.tag}))
            return true;
    }
}

AtomicNode* AtomicList::CloseWithTag(uint32_t tag)
{
    return static_cast<AtomicNode*>(AtomicExchangeTagged(&m_Word, TaggedPointer{nullptr, tag}).pointer);
}

void AtomicList::Reset(AtomicNode* head, uint32_t tag)
{
    __atomic_store_n(&m_Word.pointer, head, __ATOMIC_RELAXED);
    __atomic_store_n(&m_Word.tag, static_cast<uintptr_t>(tag), __ATOMIC_RELEASE);
}

AtomicNode* AtomicList::TakeIfUnchanged(AtomicNode* head, uint32_t tag)
{
    if (AtomicCompareExchangeTagged(&m_Word, TaggedPointer{head, tag}, TaggedPointer{nullptr, NextTag(tag)}))
        return head;
    return nullptr;
}
