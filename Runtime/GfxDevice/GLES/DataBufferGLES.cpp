#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"

namespace {
bool IsValidBufferUsage(int usage)
{
    return usage >= 0 && usage < kDataBufferUsageCount;
}

GLenum UsageHint(int usage)
{
    static constexpr GLenum kHints[kDataBufferUsageCount] = {
        GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW,  GL_STATIC_COPY,  GL_STATIC_DRAW,  GL_DYNAMIC_DRAW,
        GL_STREAM_DRAW, GL_STATIC_DRAW,  GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW,
    };
    return IsValidBufferUsage(usage) ? kHints[usage] : GL_DYNAMIC_DRAW;
}
} // namespace

std::optional<int> GetBufferTargetForUsage(int usage)
{
    if (!IsValidBufferUsage(usage))
        return std::nullopt;
    const GpuCapsGLES& caps = GetGpuCapsGLES();
    const int copyWrite = caps.hasBufferCopy ? kGLBufferCopyWrite : kGLBufferArray;
    if (usage == 3 || usage >= 7)
        return copyWrite;
    if (!caps.isMaliGPU && caps.hasBufferCopy)
        return kGLBufferCopyWrite;
    return usage <= 2 ? kGLBufferArray : kGLBufferElementArray;
}

DataBufferGLES::DataBufferGLES(GLBufferPool& pool, size_t size, int usage, bool clear)
    : m_Pool(pool), m_Size(size), m_Usage(usage), m_UsageHint(UsageHint(usage))
{
    if (!IsValidBufferUsage(usage)) {
        PrintToLog("ERROR: Invalid DataBufferGLES usage: %d", usage);
        return;
    }
    if (!clear)
        return;
    Reallocate(size);
    if (GetGpuCapsGLES().hasClearBuffer)
        GetCurrentGLApi()->ClearBuffer(m_Buffer, *GetBufferTargetForUsage(usage));
    else
        GetCurrentGLApi()->ClearBufferRange(m_Buffer, *GetBufferTargetForUsage(usage), 0, GLsizeiptr(size));
}

DataBufferGLES::~DataBufferGLES()
{
    if (m_Buffer != 0)
        if (GLApi* api = GetCurrentGLApi())
            api->DeleteBuffer(m_Buffer);
}

void DataBufferGLES::AllocateWithData(size_t size, const void* data)
{
    const std::optional<int> target = GetBufferTargetForUsage(m_Usage);
    if (!target)
        return;
    GLApi& api = *GetCurrentGLApi();
    if (m_Buffer == 0)
        m_Buffer = api.CreateBuffer(*target, GLsizeiptr(size), data, m_UsageHint);
    else
        api.BufferData(m_Buffer, *target, GLsizeiptr(size), data, m_UsageHint);
    m_Size = size;
    m_Allocated = true;
}

void DataBufferGLES::Reallocate(size_t size)
{
    AllocateWithData(size, nullptr);
}

void DataBufferGLES::EnsureSize(size_t size)
{
    if (!m_Allocated || m_Size < size)
        Reallocate(size);
}

void DataBufferGLES::Upload(size_t offset, size_t size, const void* data)
{
    const std::optional<int> target = GetBufferTargetForUsage(m_Usage);
    if (!target)
        return;
    if (!m_Allocated) {
        if (offset == 0 && size == m_Size) {
            AllocateWithData(size, data);
            return;
        }
        Reallocate(m_Size);
    }
    if (data != nullptr)
        GetCurrentGLApi()->BufferSubData(m_Buffer, *target, GLintptr(offset), GLsizeiptr(size), data);
}

void* DataBufferGLES::Map(size_t offset, size_t size, GLbitfield access)
{
    const std::optional<int> target = GetBufferTargetForUsage(m_Usage);
    if (!target)
        return nullptr;
    if (!m_Allocated)
        Reallocate(m_Size);
    return GetCurrentGLApi()->MapBufferRange(m_Buffer, *target, GLintptr(offset), GLsizeiptr(size), access);
}

void DataBufferGLES::Unmap()
{
    if (const std::optional<int> target = GetBufferTargetForUsage(m_Usage))
        GetCurrentGLApi()->UnmapBuffer(m_Buffer, *target);
}

void DataBufferGLES::FlushMappedRange(size_t offset, size_t size)
{
    const std::optional<int> target = GetBufferTargetForUsage(m_Usage);
    if (target && GetGpuCapsGLES().hasMapBufferRange)
        GetCurrentGLApi()->FlushMappedBufferRange(m_Buffer, *target, GLintptr(offset), GLsizeiptr(size));
}

void DataBufferGLES::CopyFrom(const DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size)
{
    if (!GetBufferTargetForUsage(m_Usage))
        return;
    if (!m_Allocated)
        Reallocate(m_Size);
    GetCurrentGLApi()->CopyBufferSubData(source.m_Buffer, m_Buffer, GLintptr(sourceOffset), GLintptr(destinationOffset),
                                         GLsizeiptr(size));
}

void DataBufferGLES::RecordUse()
{
    m_LastUseFrame = m_Pool.GetCurrentFrame();
}

bool DataBufferGLES::IsInFlight() const
{
    return m_Pool.GetCurrentFrame() >= m_LastUseFrame && m_Pool.GetLastCompletedFrame() < m_LastUseFrame;
}

void DataBufferGLES::Release()
{
    m_Pool.ReleaseBuffer(this);
}
