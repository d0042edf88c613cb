#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

// The compute-buffer type bits the device interprets; only append and counter matter here (counter copies).
enum ComputeBufferTypeFlags : uint32_t
{
    kComputeBufferRaw = 1,
    kComputeBufferAppend = 2,
    kComputeBufferCounter = 4,
    kComputeBufferIndirectArgs = 256,
};

// A device buffer of count elements of stride bytes, owned by a script's ComputeBuffer. The ID comes from the
// real device (valid at once, before a threaded worker made the buffer); every other call goes to the current
// device. Every live buffer sits in one process-wide list. The destructor releases the device buffer.
class ComputeBuffer
{
public:
    ComputeBuffer(uint32_t count, uint32_t stride, uint32_t type);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    // Whole elements from the start of the buffer, never past it nor past the caller's size; nothing for a null
    // pointer, a size of 0 or a released buffer.
    void SetData(const void* source, size_t size);
    void GetData(void* destination, size_t size);
    // The source's hidden counter into the destination at the byte offset; only for an append or counter source.
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);

    // The device step of destruction: the buffer and its ID go back; the handle is 0 afterwards.
    void Release();

    uint32_t GetCount() const { return m_Count; }
    uint32_t GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }
    ComputeBufferID GetBufferHandle() const { return m_Handle; }
    // count x stride, in 64 bits: never wraps.
    uint64_t GetByteSize() const { return uint64_t(m_Count) * m_Stride; }
    // The bytes a transfer of size moves: whole elements, at most the buffer's size.
    size_t TransferSize(size_t size) const;

    struct ListNode
    {
        ListNode* previous = nullptr;
        ListNode* next = nullptr;
        ComputeBuffer* owner = nullptr;
    };

private:
    uint32_t m_Count;
    uint32_t m_Stride;
    uint32_t m_Type;
    ComputeBufferID m_Handle = 0;
    ListNode m_Node;
};

// The live buffers, walked both ways from the root: the count when the links agree, -1 when they do not (tests).
int CheckComputeBufferList();
// Whether the buffer is in the list (tests).
bool IsInComputeBufferList(const ComputeBuffer& buffer);
