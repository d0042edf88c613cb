#pragma once

#include <cstdint>

// A pointer and a tag changed together by one 16-byte compare-exchange (cmpxchg16b; built with -mcx16).
// The tag grows with every change so that a stale head read by one thread cannot be swapped back in.
struct alignas(16) TaggedPointer
{
    void* pointer;
    uintptr_t tag;
};
static_assert(sizeof(TaggedPointer) == 16, "tagged words are 16 bytes");

// The operand type of the 16-byte compare-exchange (a compiler extension, hence the marker for -Wpedantic).
__extension__ typedef unsigned __int128 TaggedWordBits;

inline TaggedPointer AtomicLoadTagged(const TaggedPointer* word)
{
    // Read tag first: a torn pair only makes the caller's compare-exchange fail and retry.
    TaggedPointer result;
    result.tag = __atomic_load_n(&word->tag, __ATOMIC_ACQUIRE);
    result.pointer = __atomic_load_n(&word->pointer, __ATOMIC_ACQUIRE);
    return result;
}

inline bool AtomicCompareExchangeTagged(TaggedPointer* word, TaggedPointer expected, TaggedPointer desired)
{
    TaggedWordBits oldValue, newValue;
    __builtin_memcpy(&oldValue, &expected, sizeof(oldValue));
    __builtin_memcpy(&newValue, &desired, sizeof(newValue));
    return __sync_bool_compare_and_swap(reinterpret_cast<TaggedWordBits*>(word), oldValue, newValue);
}

// Exchange of the whole word, returning the previous value.
inline TaggedPointer AtomicExchangeTagged(TaggedPointer* word, TaggedPointer desired)
{
    for (;;) {
        TaggedPointer current = AtomicLoadTagged(word);
        if (AtomicCompareExchangeTagged(word, current, desired))
            return current;
    }
}

inline void CpuPause()
{
    __builtin_ia32_pause();
}
