#pragma once

#include "Runtime/GfxDevice/GLES/GLHeaders.h"

#include <cstddef>
#include <cstdint>
#include <optional>

class GLBufferPool;

// Usage kinds 0 to 10: vertex (0 static, 1 dynamic, 2 stream), 3 static copy, index (4 to 6), 7 static,
// 8 constant buffers, 9 and 10 dynamic.
constexpr int kDataBufferUsageCount = 11;
constexpr int kConstantBufferUsage = 8;

// The target index of a usage kind; nothing for a kind outside 0 to 10, which must not reach a GL call.
std::optional<int> GetBufferTargetForUsage(int usage);

// One GL buffer of the core and ES device, owned by the buffer pool: handed out by GLBufferPool::GetBuffer and
// given back with Release, never deleted by its user. The last-use frame tells the pool whether the GPU may
// still read it.
class DataBufferGLES
{
public:
    DataBufferGLES(GLBufferPool& pool, size_t size, int usage, bool clear);
    // Deletes the GL buffer (pool only).
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    void AllocateWithData(size_t size, const void* data);
    void Reallocate(size_t size);
    void EnsureSize(size_t size);
    // A whole-buffer first upload allocates with the data; any other first upload allocates the whole size first.
    void Upload(size_t offset, size_t size, const void* data);
    void* Map(size_t offset, size_t size, GLbitfield access);
    void Unmap();
    void FlushMappedRange(size_t offset, size_t size);
    void CopyFrom(const DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size);

    // Called whenever the device binds the buffer for drawing or dispatch.
    void RecordUse();
    bool IsInFlight() const;
    void Release();

    GLuint GetGLName() const { return m_Buffer; }
    size_t GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    GLenum GetUsageHint() const { return m_UsageHint; }
    bool IsAllocated() const { return m_Allocated; }
    int64_t GetLastUseFrame() const { return m_LastUseFrame; }
    // For a context whose objects are gone: the destructor then sends nothing.
    void ForgetGLName() { m_Buffer = 0; }

private:
    GLBufferPool& m_Pool;
    GLuint m_Buffer = 0;
    size_t m_Size;
    int m_Usage;
    GLenum m_UsageHint;
    bool m_Allocated = false;
    int64_t m_LastUseFrame = 0;
};
