#include "Runtime/GI/Enlighten/AtlasedSystem.h"

#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/GI/Enlighten/AtlasTextures.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/OrbelGPUTexture.h"
#include "Runtime/GI/Enlighten/OrbelGPUTextureUpdater.h"

namespace {
bool IsOutputSlot(int32_t outputIndex)
{
    return outputIndex >= 0 && outputIndex < Enlighten::kSystemOutputSlots;
}
} // namespace

AtlasedSystem::AtlasedSystem(EnlightenRuntimeManager* owner, const Geo::GeoGuid& guid, int32_t outputWidth,
                             int32_t outputHeight)
    : Enlighten::CpuSystem(guid, outputWidth, outputHeight, nullptr), m_Owner(owner)
{
}

AtlasedSystem::~AtlasedSystem()
{
    for (int32_t slot = 0; slot < Enlighten::kSystemOutputSlots; ++slot)
        ReleaseOutput(slot);
}

void AtlasedSystem::ReleaseOutput(int32_t outputIndex)
{
    OrbelGPUTexture*& texture = m_Outputs[outputIndex];
    AtlasTextures*& record = m_OutputAtlases[outputIndex];
    if (record && texture)
        record->useCount.fetch_sub(1);
    SetOutputUpdated(outputIndex, false);
    if (texture)
        texture->Release();
    texture = nullptr;
    record = nullptr;
}

Enlighten::IGpuTexture* AtlasedSystem::CreateOutputTexture(Enlighten::IGpuTextureAllocator*, int32_t outputIndex,
                                                           int32_t format)
{
    if (!IsOutputSlot(outputIndex))
        return nullptr;
    // Asked again: the earlier window gives its use of the atlas back first.
    ReleaseOutput(outputIndex);
    const Hash128 guid = HashOfKitGuid(GetGuid());
    const int32_t width = GetOutputWidth();
    const int32_t height = GetOutputHeight();
    const int32_t pitch = m_Owner ? m_Owner->GetAtlasRowPitch(guid, outputIndex) : 0;
    AtlasTextures* record = nullptr;
    void* memory = m_Owner ? m_Owner->AcquireSystemOutput(guid, record, outputIndex, width, height) : nullptr;
    // A refused request took no use; the outputs held already keep theirs on the record they took.
    if (record)
        m_Atlas = record;
    OrbelGPUTexture* texture = OrbelGPUTexture::Create(
        OrbelGPUTextureUpdater::Create(format, pitch, width, height, memory, GetActiveColorSpace(), outputIndex));
    if (!texture && record)
        record->useCount.fetch_sub(1); // no output holds the use the request took
    m_Outputs[outputIndex] = texture;
    m_OutputAtlases[outputIndex] = texture ? record : nullptr;
    return texture;
}

void AtlasedSystem::OnOutputsUpdated()
{
    for (int32_t slot = 0; slot < Enlighten::kSystemOutputSlots; ++slot) {
        if (!IsOutputUpdated(slot))
            continue;
        if (m_Outputs[slot])
            m_Outputs[slot]->GetUpdater()->EndUpdate();
        SetOutputUpdated(slot, false);
        if (m_Atlas)
            m_Atlas->dirty[slot == Enlighten::kDirectionalOutput ? 1 : 0].store(true);
    }
}

OrbelGPUTexture* AtlasedSystem::GetOutputTexture(int32_t outputIndex) const
{
    return IsOutputSlot(outputIndex) ? m_Outputs[outputIndex] : nullptr;
}
