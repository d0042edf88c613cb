#include "Runtime/GfxDevice/ComputeBuffer.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <algorithm>

namespace {
// The root of the circular list; linked to itself while empty. Main thread only (one writer).
ComputeBuffer::ListNode& ListRoot()
{
    static ComputeBuffer::ListNode root{&root, &root, nullptr};
    return root;
}
} // namespace

ComputeBuffer::ComputeBuffer(uint32_t count, uint32_t stride, uint32_t type)
    : m_Count(count), m_Stride(stride), m_Type(type)
{
    m_Node.owner = this;
    ListNode& root = ListRoot();
    m_Node.previous = root.previous;
    m_Node.next = &root;
    root.previous->next = &m_Node;
    root.previous = &m_Node;
    if (GfxDevice* real = GetRealGfxDevice())
        m_Handle = real->CreateComputeBufferID();
    if (GfxDevice* device = GetGfxDevice())
        device->CreateComputeBuffer(m_Handle, m_Count, m_Stride, m_Type);
}

ComputeBuffer::~ComputeBuffer()
{
    Release();
    if (m_Node.next) {
        m_Node.previous->next = m_Node.next;
        m_Node.next->previous = m_Node.previous;
        m_Node.previous = nullptr;
        m_Node.next = nullptr;
    }
}

void ComputeBuffer::Release()
{
    if (m_Handle == 0)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->DestroyComputeBuffer(m_Handle);
    if (GfxDevice* real = GetRealGfxDevice())
        real->FreeComputeBufferID(m_Handle);
    m_Handle = 0;
}

size_t ComputeBuffer::TransferSize(size_t size) const
{
    if (m_Stride == 0)
        return 0;
    const uint64_t bytes = std::min<uint64_t>(GetByteSize(), size);
    return static_cast<size_t>(bytes / m_Stride * m_Stride);
}

void ComputeBuffer::SetData(const void* source, size_t size)
{
    if (!source || size == 0 || m_Handle == 0)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->SetComputeBufferData(m_Handle, source, TransferSize(size));
}

void ComputeBuffer::GetData(void* destination, size_t size)
{
    if (!destination || size == 0 || m_Handle == 0)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->GetComputeBufferData(m_Handle, destination, TransferSize(size));
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    if (!source || !destination || source->m_Handle == 0 || destination->m_Handle == 0)
        return;
    if ((source->m_Type & (kComputeBufferAppend | kComputeBufferCounter)) == 0)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->CopyComputeBufferCount(source->m_Handle, destination->m_Handle, destinationOffset);
}

int CheckComputeBufferList()
{
    const ComputeBuffer::ListNode& root = ListRoot();
    int forward = 0;
    for (const ComputeBuffer::ListNode* node = root.next; node != &root; node = node->next) {
        if (!node || node->next->previous != node || !node->owner)
            return -1;
        ++forward;
    }
    int backward = 0;
    for (const ComputeBuffer::ListNode* node = root.previous; node != &root; node = node->previous) {
        if (!node || node->previous->next != node)
            return -1;
        ++backward;
    }
    return forward == backward ? forward : -1;
}

bool IsInComputeBufferList(const ComputeBuffer& buffer)
{
    const ComputeBuffer::ListNode& root = ListRoot();
    for (const ComputeBuffer::ListNode* node = root.next; node != &root; node = node->next)
        if (node->owner == &buffer)
            return true;
    return false;
}
