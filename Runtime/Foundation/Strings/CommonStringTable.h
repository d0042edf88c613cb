#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

// One fixed block of 99 common type and field names, each followed by a zero byte, plus a final zero byte
// that is the shared empty text. Offsets into the block are stored in serialized type trees (with the top
// bit set), so the names and their order never change.
extern const char kCommonStringBlock[];
const size_t kCommonStringBlockSize = 1043;
const size_t kCommonStringCount = 99;
const size_t kCommonStringEmptyOffset = kCommonStringBlockSize - 1;

// True for a pointer from the block's first byte up to and including its empty text.
bool IsInCommonStringBlock(const char* text);

// ELF (PJW) hash of a zero-terminated text.
uint32_t CommonStringHash(const char* text);

// Hash lookup from a text to its copy inside the block. Read-only between Create and Destroy.
class CommonStringTable
{
public:
    static const int kBucketCount = 19;

    struct Entry
    {
        uint32_t hash;
        const char* name;
    };

    // The global table, null before Create and after Destroy.
    static CommonStringTable* Get();
    // Start-up create and destroy callbacks (no object); Destroy copes with a table never created.
    static void Create(void* unused = nullptr);
    static void Destroy(void* unused = nullptr);

    // The equal name inside the block, or null. A null text, or one already in the block, comes back as is.
    // Case-sensitive; null while no table exists.
    static const char* Find(const char* text);

    const dynamic_array<Entry>& GetBucket(int index) const { return m_Buckets[index]; }

private:
    CommonStringTable();
    const char* FindInBuckets(const char* text) const;

    dynamic_array<Entry> m_Buckets[kBucketCount];
};
