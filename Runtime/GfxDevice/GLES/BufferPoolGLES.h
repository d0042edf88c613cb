#pragma once

#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

// Every GL buffer of the core and ES device comes from here and goes back here: buffers the GPU may still read
// wait on the pending list, idle ones sit in free lists by usage kind and size and are handed out best-fit, and
// those idle too long are deleted. GPU progress comes from fences when the context has them, else from frame
// counts (the GPU is taken to be a fixed number of frames behind).
class GLBufferPool
{
public:
    GLBufferPool() = default;
    ~GLBufferPool();
    GLBufferPool(const GLBufferPool&) = delete;
    GLBufferPool& operator=(const GLBufferPool&) = delete;

    // A buffer of at least the size: an idle one of the kind wasting less than half again the size, else a new one.
    DataBufferGLES* GetBuffer(size_t size, int usage, bool clear);
    void ReleaseBuffer(DataBufferGLES* buffer);
    // Once per presented frame.
    void AdvanceFrame();
    // Deletes every pooled buffer with its GL object.
    void Clear();
    // Drops every pooled buffer without GL calls, for a context whose objects are already gone.
    void ForgetAll();

    int64_t GetCurrentFrame() const { return m_CurrentFrame; }
    int64_t GetLastCompletedFrame() const { return m_LastCompletedFrame; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    size_t GetFreeCount() const;
    size_t GetFenceCount() const { return m_Fences.size(); }

private:
    struct Fence
    {
        GLsync sync;
        int64_t frame;
    };
    using FreeList = std::multimap<size_t, DataBufferGLES*>;

    void ReadFences();
    void ReturnFinishedPending();
    void Trim();
    void DeleteEverything(bool withGL);

    int64_t m_CurrentFrame = 4;
    int64_t m_LastCompletedFrame = 0;
    std::vector<DataBufferGLES*> m_Pending;
    FreeList m_Free[kDataBufferUsageCount];
    std::deque<Fence> m_Fences;
};

// The one pool, created on first use.
GLBufferPool& GetGLBufferPool();
// Clears and frees the pool (device destruction); fences are dropped without GL calls.
void DestroyGLBufferPool();
// After each present: advances the pool's frame while the real device is a core or ES one. Installed by that
// device as the context module's after-present hook.
void AdvanceGLBufferPoolAfterPresent();
