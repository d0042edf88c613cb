#include "Runtime/GfxDevice/GLES/MemoryBarriersGLES.h"

#include "Runtime/GfxDevice/GLES/GLApi.h"

namespace {
constexpr uint32_t kBarrierBits[kGLBarrierTypeCount] = {0x1,   0x2,   0x4,   0x8,   0x20,   0x40,  0x80,
                                                        0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};

void SendBarrier(GLApi& api, uint32_t bits)
{
    // Contexts without shader writes have no entry point; nothing can have been written then.
    if (api.gl.glMemoryBarrier)
        api.gl.glMemoryBarrier(bits);
}
} // namespace

uint32_t GetGLBarrierBit(int type)
{
    return type >= 0 && type < kGLBarrierTypeCount ? kBarrierBits[type] : 0;
}

bool MemoryBarriersGLES::IsDue(int type, uint64_t writeTime) const
{
    return type >= 0 && type < kGLBarrierTypeCount && writeTime > m_LastBarrier[type];
}

void MemoryBarriersGLES::SetPending(int type, uint64_t writeTime)
{
    if (IsDue(type, writeTime))
        m_Pending |= kBarrierBits[type];
}

void MemoryBarriersGLES::BarrierNow(GLApi& api, int type, uint64_t writeTime)
{
    if (!IsDue(type, writeTime))
        return;
    SendBarrier(api, kBarrierBits[type]);
    m_LastBarrier[type] = m_Counter++;
    m_Pending &= ~kBarrierBits[type];
}

void MemoryBarriersGLES::FlushPending(GLApi& api)
{
    const uint32_t issued = m_Pending & m_Mask;
    if (issued != 0)
        SendBarrier(api, issued);
    for (int type = 0; type < kGLBarrierTypeCount; ++type) {
        if (issued & kBarrierBits[type])
            m_LastBarrier[type] = m_Counter;
    }
    m_Pending &= ~issued;
    ++m_Counter;
    m_Mask = kGLBarrierMaskDraw;
}
