#pragma once

#include <cstdint>

class GLApi;

// What a shader write must be made visible to before the next read, in the order of their GL bits.
enum GLBarrierType
{
    kGLBarrierVertexAttribArray = 0,
    kGLBarrierElementArray,
    kGLBarrierUniform,
    kGLBarrierTextureFetch,
    kGLBarrierShaderImageAccess,
    kGLBarrierCommand,
    kGLBarrierPixelBuffer,
    kGLBarrierTextureUpdate,
    kGLBarrierBufferUpdate,
    kGLBarrierFramebuffer,
    kGLBarrierTransformFeedback,
    kGLBarrierAtomicCounter,
    kGLBarrierShaderStorage,
    kGLBarrierTypeCount
};

// The bits a flush may issue: before a draw, before a dispatch, and before an indirect draw (which reads its
// arguments as commands).
constexpr uint32_t kGLBarrierMaskDraw = 0x3C2F;
constexpr uint32_t kGLBarrierMaskCompute = 0x382C;
constexpr uint32_t kGLBarrierMaskIndirectDraw = 0x3C6F;

uint32_t GetGLBarrierBit(int type);

// Decides when glMemoryBarrier is needed: shader writes and barriers are stamped from one counter, so a barrier
// of a type is due only when a write came after the last barrier of that type.
class MemoryBarriersGLES
{
public:
    // The stamp of a shader write recorded now.
    uint64_t RecordWrite() { return ++m_Counter; }
    // The stamp of a write the next draw or dispatch makes: later than every barrier issued so far, its own flush
    // included, so the flush before that draw or dispatch cannot count as covering it.
    uint64_t NextWrite() const { return m_Counter + 1; }
    // The write becomes a pending barrier of the type when no barrier of the type followed it.
    void SetPending(int type, uint64_t writeTime);
    // Issues the barrier of the type at once when the write needs it.
    void BarrierNow(GLApi& api, int type, uint64_t writeTime);
    // Issues the pending bits the mask allows in one call; the others stay pending. The mask is the draw set
    // afterwards, even when nothing was pending.
    void FlushPending(GLApi& api);
    void SetMask(uint32_t mask) { m_Mask = mask; }

    uint32_t GetPending() const { return m_Pending; }
    uint32_t GetMask() const { return m_Mask; }
    uint64_t GetCounter() const { return m_Counter; }
    uint64_t GetLastBarrier(int type) const { return m_LastBarrier[type]; }

private:
    bool IsDue(int type, uint64_t writeTime) const;

    uint64_t m_Counter = 0;
    uint64_t m_LastBarrier[kGLBarrierTypeCount] = {};
    uint32_t m_Pending = 0;
    // The draw set from the start: an empty mask would hold back what the very first draw needs.
    uint32_t m_Mask = kGLBarrierMaskDraw;
};
