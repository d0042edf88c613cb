#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxBuffer.h"

#include <cstddef>
#include <cstdint>

// A vertex or index buffer of the legacy device: a GL buffer object, or for usage 4 a plain memory copy that
// draws pass by address.
class BufferGL final : public GfxBuffer
{
public:
    static constexpr int kMemoryUsage = 4;

    explicit BufferGL(GfxBufferKind kind) : GfxBuffer(kind) {}

    unsigned GetTarget() const;
    bool HasStorage() const { return name != 0 || m_InMemory; }
    // Where array and element calls point: the copy's address, or 0 inside the bound GL buffer.
    const uint8_t* GetBaseAddress() const { return m_InMemory ? m_Memory.data() : nullptr; }

    uint32_t name = 0;
    uint32_t value = 0;
    size_t size = 0;
    size_t mappedOffset = 0;
    size_t mappedSize = 0;
    bool discard = false;
    bool m_InMemory = false;
    dynamic_array<uint8_t> m_Memory{kMemDynamicArray};
};
