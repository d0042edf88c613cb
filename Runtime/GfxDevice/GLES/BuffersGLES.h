#pragma once

#include "Runtime/GfxDevice/GfxBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class DataBufferGLES;

// The data-buffer usage kind of an engine usage mode: vertex buffers 0 to 3 keep it, index buffers take 4 for
// static, 6 for stream and 5 for anything else.
int GetDataBufferUsageForMode(GfxBufferKind kind, int mode);

// A vertex or index buffer of the core and ES device over a pooled data buffer. The engine usage mode is the base
// buffer's usage; writes without buffer mapping go through a CPU staging copy.
class BufferGLES : public GfxBuffer
{
public:
    explicit BufferGLES(GfxBufferKind kind);
    ~BufferGLES() override { Release(); }
    // Gives the data buffer back to the pool.
    void Release() override;

    // Stores the value; a new mode gives the data buffer back. Data may be null (storage only).
    void Update(int mode, uint32_t value, size_t size, const void* data);
    // Null when the range is not inside the buffer or cannot be mapped.
    void* BeginWrite(size_t offset, size_t size, bool canMapRange);
    void EndWrite(size_t bytesWritten);

    uint32_t GetValue() const { return m_Value; }
    int GetDataUsage() const { return m_DataUsage; }
    DataBufferGLES* GetDataBuffer() const { return m_Data; }
    bool IsMapped() const { return m_Mapped; }

private:
    // A data buffer of at least the size that the GPU is not reading.
    void EnsureCapacity(size_t size);

    uint32_t m_Value = 0;
    int m_DataUsage;
    DataBufferGLES* m_Data = nullptr;
    std::vector<uint8_t> m_Staging;
    bool m_Mapped = false;
    size_t m_WriteOffset = 0;
    size_t m_MappedSize = 0;
};
