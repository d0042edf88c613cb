#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GpuCapsGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <algorithm>

namespace {
GLBufferPool* g_GLBufferPool = nullptr;

// Trimming runs every tenth frame; a free buffer goes when its idle frames plus its size penalty reach the limit,
// so large buffers leave after 9 idle frames and small ones after about 59.
constexpr int64_t kTrimInterval = 10;
constexpr float kTrimLimit = 59.0f;
constexpr float kLargeBufferBytes = 300000.0f;
constexpr float kMaxSizePenalty = 50.0f;

void DeletePooledBuffer(DataBufferGLES* buffer, bool withGL)
{
    if (!withGL)
        buffer->ForgetGLName();
    DeleteWithLabel(buffer, kMemGfxDevice);
}
} // namespace

GLBufferPool::~GLBufferPool()
{
    DeleteEverything(false);
}

size_t GLBufferPool::GetFreeCount() const
{
    size_t count = 0;
    for (const FreeList& list : m_Free)
        count += list.size();
    return count;
}

DataBufferGLES* GLBufferPool::GetBuffer(size_t size, int usage, bool clear)
{
    if (usage < 0 || usage >= kDataBufferUsageCount)
        return NewWithLabel<DataBufferGLES>(kMemGfxDevice, *this, size, usage, clear);
    FreeList& list = m_Free[usage];
    const auto found = list.lower_bound(size);
    if (found == list.end() || found->first >= size * 3 / 2)
        return NewWithLabel<DataBufferGLES>(kMemGfxDevice, *this, size, usage, clear);
    DataBufferGLES* buffer = found->second;
    list.erase(found);
    if (clear) {
        buffer->EnsureSize(buffer->GetSize()); // a buffer never written has no storage to clear yet
        GetCurrentGLApi()->ClearBufferRange(buffer->GetGLName(), *GetBufferTargetForUsage(usage), 0,
                                            GLsizeiptr(buffer->GetSize()));
    }
    return buffer;
}

void GLBufferPool::ReleaseBuffer(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    const int usage = buffer->GetUsage();
    // A buffer of no usage kind never had a GL object and has no free list.
    if (usage < 0 || usage >= kDataBufferUsageCount)
        DeletePooledBuffer(buffer, true);
    else if (buffer->IsInFlight())
        m_Pending.push_back(buffer);
    else
        m_Free[usage].emplace(buffer->GetSize(), buffer);
}

void GLBufferPool::ReadFences()
{
    GLApi& api = *GetCurrentGLApi();
    while (!m_Fences.empty()) {
        const Fence& oldest = m_Fences.front();
        if (api.gl.glClientWaitSync(oldest.sync, 0, 0) != GL_ALREADY_SIGNALED)
            break;
        m_LastCompletedFrame = oldest.frame;
        api.gl.glDeleteSync(oldest.sync);
        m_Fences.pop_front();
    }
    m_Fences.push_back(Fence{api.gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame});
}

void GLBufferPool::ReturnFinishedPending()
{
    for (size_t index = 0; index < m_Pending.size();) {
        DataBufferGLES* buffer = m_Pending[index];
        if (buffer->IsInFlight()) {
            ++index;
            continue;
        }
        m_Pending[index] = m_Pending.back();
        m_Pending.pop_back();
        m_Free[buffer->GetUsage()].emplace(buffer->GetSize(), buffer);
    }
}

void GLBufferPool::Trim()
{
    for (FreeList& list : m_Free) {
        for (auto it = list.begin(); it != list.end();) {
            DataBufferGLES* buffer = it->second;
            const float idle = float(m_CurrentFrame - buffer->GetLastUseFrame());
            const float penalty =
                std::min(float(buffer->GetSize()) * kMaxSizePenalty / kLargeBufferBytes, kMaxSizePenalty);
            if (buffer->IsInFlight() || idle + penalty < kTrimLimit) {
                ++it;
                continue;
            }
            it = list.erase(it);
            DeletePooledBuffer(buffer, true);
        }
    }
}

void GLBufferPool::AdvanceFrame()
{
    if (GetGpuCapsGLES().hasFenceSync)
        ReadFences();
    else
        ++m_LastCompletedFrame;
    ++m_CurrentFrame;
    ReturnFinishedPending();
    if (m_CurrentFrame % kTrimInterval == 0)
        Trim();
}

void GLBufferPool::DeleteEverything(bool withGL)
{
    for (DataBufferGLES* buffer : m_Pending)
        DeletePooledBuffer(buffer, withGL);
    m_Pending.clear();
    for (FreeList& list : m_Free) {
        for (const auto& entry : list)
            DeletePooledBuffer(entry.second, withGL);
        list.clear();
    }
}

void GLBufferPool::Clear()
{
    DeleteEverything(true);
}

void GLBufferPool::ForgetAll()
{
    DeleteEverything(false);
}

GLBufferPool& GetGLBufferPool()
{
    if (g_GLBufferPool == nullptr)
        g_GLBufferPool = NewWithLabel<GLBufferPool>(kMemGfxDevice);
    return *g_GLBufferPool;
}

void DestroyGLBufferPool()
{
    if (g_GLBufferPool == nullptr)
        return;
    g_GLBufferPool->Clear();
    DeleteWithLabel(g_GLBufferPool, kMemGfxDevice);
    g_GLBufferPool = nullptr;
}

void AdvanceGLBufferPoolAfterPresent()
{
    const GfxDevice* device = GetRealGfxDevice();
    if (device == nullptr)
        return;
    const GfxRendererKind kind = device->GetRenderer();
    if (kind == kGfxRendererOpenGLES20 || kind == kGfxRendererOpenGLES3x || kind == kGfxRendererOpenGLCore)
        GetGLBufferPool().AdvanceFrame();
}
