#include "Runtime/GfxDevice/GLES/BuffersGLES.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"

#include <algorithm>
#include <limits>

namespace {
// The usage kind whose storage is made at once (nothing uploads into it).
constexpr int kStaticCopyUsage = 3;
} // namespace

int GetDataBufferUsageForMode(GfxBufferKind kind, int mode)
{
    if (kind == kGfxBufferIndex)
        return mode == kGfxBufferUsageStatic ? 4 : mode == kGfxBufferUsageStream ? 6 : 5;
    return std::clamp(mode, int(kGfxBufferUsageStatic), int(kGfxBufferUsageStreamOutput));
}

BufferGLES::BufferGLES(GfxBufferKind kind) : GfxBuffer(kind), m_DataUsage(GetDataBufferUsageForMode(kind, 0))
{
}

void BufferGLES::Release()
{
    if (m_Data)
        m_Data->Release();
    m_Data = nullptr;
    m_Mapped = false;
}

void BufferGLES::EnsureCapacity(size_t size)
{
    if (m_Data && (m_Data->GetSize() < size || m_Data->IsInFlight())) {
        m_Data->Release();
        m_Data = nullptr;
    }
    if (m_Data)
        return;
    m_Data = GetGLBufferPool().GetBuffer(size, m_DataUsage, false);
    if (m_Data && m_DataUsage == kStaticCopyUsage)
        m_Data->EnsureSize(size);
}

void BufferGLES::Update(int mode, uint32_t value, size_t size, const void* data)
{
    m_Value = value;
    if (mode != GetUsage()) {
        SetUsage(mode);
        m_DataUsage = GetDataBufferUsageForMode(GetKind(), mode);
        Release();
    }
    // The base record keeps sizes in 32 bits.
    if (size > std::numeric_limits<uint32_t>::max())
        size = 0;
    SetBufferSize(uint32_t(size));
    if (size == 0)
        return;
    EnsureCapacity(size);
    if (m_Data)
        m_Data->Upload(0, size, data);
}

void* BufferGLES::BeginWrite(size_t offset, size_t size, bool canMapRange)
{
    const size_t bufferSize = GetBufferSize();
    if (offset > bufferSize)
        return nullptr;
    if (size == 0)
        size = bufferSize - offset;
    // The caller writes through the pointer: the range must lie inside the buffer.
    if (size == 0 || size > bufferSize - offset)
        return nullptr;
    m_WriteOffset = offset;
    if (canMapRange) {
        GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        if (GetUsage() == kGfxBufferUsageDynamic) {
            EnsureCapacity(offset + size);
            access |= GL_MAP_INVALIDATE_BUFFER_BIT;
        } else if (GetUsage() == kGfxBufferUsageStream) {
            if (offset == 0)
                EnsureCapacity(bufferSize);
            access |= GL_MAP_INVALIDATE_RANGE_BIT;
        } else {
            return nullptr;
        }
        if (!m_Data || offset + size > m_Data->GetSize())
            return nullptr;
        void* pointer = m_Data->Map(offset, size, access);
        m_Mapped = pointer != nullptr;
        m_MappedSize = size;
        return pointer;
    }
    m_Staging.resize(bufferSize);
    return m_Staging.data() + offset;
}

void BufferGLES::EndWrite(size_t bytesWritten)
{
    if (m_Mapped) {
        m_Data->FlushMappedRange(0, std::min(bytesWritten, m_MappedSize));
        m_Data->Unmap();
        m_Mapped = false;
        return;
    }
    if (m_WriteOffset >= m_Staging.size())
        return;
    bytesWritten = std::min(bytesWritten, m_Staging.size() - m_WriteOffset);
    if (bytesWritten != 0) {
        EnsureCapacity(m_WriteOffset + bytesWritten);
        if (m_Data)
            m_Data->Upload(m_WriteOffset, bytesWritten, m_Staging.data() + m_WriteOffset);
    }
    if (GetUsage() == kGfxBufferUsageStatic)
        std::vector<uint8_t>().swap(m_Staging);
}

// Device operations.

GfxBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    auto* buffer = NewWithLabel<BufferGLES>(kMemGfxDevice, kGfxBufferIndex);
    AddBufferToList(*buffer);
    return buffer;
}

GfxBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    auto* buffer = NewWithLabel<BufferGLES>(kMemGfxDevice, kGfxBufferVertex);
    AddBufferToList(*buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, int usage, int mode, size_t size, const void* data, uint32_t)
{
    // The interface's usage is the buffer's mode; its mode argument is the value the buffer keeps.
    if (buffer)
        static_cast<BufferGLES*>(buffer)->Update(usage, uint32_t(mode), size, data);
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (!buffer)
        return nullptr;
    return static_cast<BufferGLES*>(buffer)->BeginWrite(offset, size, GetGpuCapsGLES().hasMapBufferRange);
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer)
        static_cast<BufferGLES*>(buffer)->EndWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (!buffer)
        return;
    RemoveBufferFromList(*buffer);
    auto* gles = static_cast<BufferGLES*>(buffer);
    DeleteWithLabel(gles, kMemGfxDevice);
}
