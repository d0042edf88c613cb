#pragma once

#include "Runtime/Foundation/Logging/Assert.h"

#include <cstddef>
#include <cstdint>

// A reference inside a blob: the distance from the field's own address to its target, so a blob made of one block
// stays valid when copied or moved as bytes. 0 is null. The field stays 32 bits wide (records keep their stored
// sizes), which is why every blob block comes from the one blob region (BlobRegion.h): any two blocks of it lie
// within reach of each other.
template <typename T> class OffsetPtr
{
public:
    OffsetPtr() = default;
    // Copying a field would copy a distance that is wrong at the new address.
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    bool IsNull() const { return m_Offset == 0; }
    int32_t GetOffset() const { return m_Offset; }

    T* Get() const
    {
        if (m_Offset == 0)
            return nullptr;
        // The distance applies with 32-bit wrap-around: it may be negative.
        const uintptr_t self = reinterpret_cast<uintptr_t>(this);
        return reinterpret_cast<T*>(self + static_cast<uintptr_t>(static_cast<intptr_t>(m_Offset)));
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](size_t index) const { return Get()[index]; }

    void Set(T* target)
    {
        if (!target) {
            m_Offset = 0;
            return;
        }
        const intptr_t distance = reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this);
        ORBEL_ASSERT_MSG(distance >= INT32_MIN && distance <= INT32_MAX && distance != 0,
                         "a blob target lies beyond a 32-bit offset of its reference");
        m_Offset = static_cast<int32_t>(distance);
    }
    void Reset() { m_Offset = 0; }

private:
    int32_t m_Offset = 0;
};
static_assert(sizeof(OffsetPtr<int>) == 4 && alignof(OffsetPtr<int>) == 4, "an offset field is 32 bits");

// The two operations every Create and Destroy routine of the animation runtime takes.
class BlobAllocator
{
public:
    virtual ~BlobAllocator() = default;
    // A block of at least size bytes at a multiple of alignment, or null.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Null is ignored; an allocator that frees its blocks together may ignore every call.
    virtual void Deallocate(void* block) = 0;
};
