#pragma once

#include "Platform/GIKit/GIKitSystem.h"

struct AtlasTextures;
class EnlightenRuntimeManager;
class OrbelGPUTexture;

// A kit system whose outputs are windows into the real-time lightmap atlas that holds it: the textures it hands
// the kit point into the atlas textures' pixels, and written outputs mark the atlas textures for upload.
class AtlasedSystem final : public Enlighten::CpuSystem
{
public:
    AtlasedSystem(EnlightenRuntimeManager* owner, const Geo::GeoGuid& guid, int32_t outputWidth, int32_t outputHeight);
    // Gives back one use of the atlas per output it holds.
    ~AtlasedSystem() override;

    Enlighten::IGpuTexture* CreateOutputTexture(Enlighten::IGpuTextureAllocator* allocator, int32_t outputIndex,
                                                int32_t format) override;
    // Output 1 dirties the directionality texture, every other output the lightmap.
    void OnOutputsUpdated() override;

    AtlasTextures* GetAtlasTextures() const { return m_Atlas; }
    OrbelGPUTexture* GetOutputTexture(int32_t outputIndex) const;

private:
    void ReleaseOutput(int32_t outputIndex);

    EnlightenRuntimeManager* m_Owner;
    AtlasTextures* m_Atlas = nullptr; // the last record a request took
    OrbelGPUTexture* m_Outputs[Enlighten::kSystemOutputSlots] = {};
    // The record each output took its use of (null when its request was refused), given back with the output.
    AtlasTextures* m_OutputAtlases[Enlighten::kSystemOutputSlots] = {};
};
