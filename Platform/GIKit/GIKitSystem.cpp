// The base system, whose output texture is the caller's memory.

#include "Platform/GIKit/GIKitSystem.h"

#include <cstddef>

namespace Enlighten {
void* CpuSystem::operator new(size_t size) noexcept
{
    return Geo::GetGlobalAllocator().Allocate(size, alignof(std::max_align_t));
}

void CpuSystem::operator delete(void* block)
{
    Geo::GetGlobalAllocator().Free(block);
}

CpuSystem::CpuSystem(const Geo::GeoGuid& guid, int32_t outputWidth, int32_t outputHeight, uint8_t* defaultOutput)
    : m_Guid(guid), m_OutputWidth(outputWidth), m_OutputHeight(outputHeight), m_DefaultOutput(defaultOutput)
{
}

CpuSystem::~CpuSystem()
{
    if (m_DefaultTexture)
        m_DefaultTexture->Release();
}

IGpuTexture* CpuSystem::CreateOutputTexture(IGpuTextureAllocator*, int32_t outputIndex, int32_t)
{
    if (outputIndex != kIrradianceOutput || !m_DefaultOutput)
        return nullptr;
    if (!m_DefaultTexture)
        m_DefaultTexture = new MemoryOutputTexture(m_DefaultOutput, m_OutputWidth * 4, kOutputFormatRgbm8);
    return m_DefaultTexture;
}

void CpuSystem::OnOutputsUpdated()
{
    for (int32_t slot = 0; slot < kSystemOutputSlots; ++slot)
        SetOutputUpdated(slot, false);
}

bool CpuSystem::IsOutputUpdated(int32_t outputIndex) const
{
    return outputIndex >= 0 && outputIndex < kSystemOutputSlots && m_OutputUpdated[outputIndex].load();
}

void CpuSystem::SetOutputUpdated(int32_t outputIndex, bool updated)
{
    if (outputIndex >= 0 && outputIndex < kSystemOutputSlots)
        m_OutputUpdated[outputIndex].store(updated);
}
} // namespace Enlighten
