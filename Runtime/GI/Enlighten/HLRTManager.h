#pragma once

#include "Platform/GIKit/GIKitUpdateManager.h"

class EnlightenRuntimeManager;
class EnlightenThreadGroup;

// The engine's maker of GPU textures for the kit: only the cube map does anything, and every operation answers
// null (the cube map is the engine's own and is freed at once).
class GIGpuTextureAllocator final : public Enlighten::IGpuTextureAllocator
{
public:
    Enlighten::IGpuTexture* CreateTexture2D(int32_t, int32_t, int32_t) override { return nullptr; }
    Enlighten::IGpuTexture* CreateTexture3D(int32_t, int32_t, int32_t, int32_t) override { return nullptr; }
    // Makes a size x size GI cube map with mip maps and frees it again; reports when it cannot be made.
    Enlighten::IGpuTexture* CreateCubemap(int32_t size, int32_t format) override;
    Enlighten::IGpuTexture* CreateRenderTarget(int32_t, int32_t, int32_t) override { return nullptr; }
};

// The engine's update manager: the kit's own over an EnlightenThreadGroup that it owns, whose systems are
// AtlasedSystems writing into the real-time lightmap atlases of the owner.
class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    HLRTManager(EnlightenThreadGroup* threadGroup, EnlightenRuntimeManager* owner,
                Enlighten::IGpuTextureAllocator* textureAllocator);
    // Stops the workers, then frees the group.
    ~HLRTManager() override;
    EnlightenThreadGroup* GetThreadGroup() const { return m_ThreadGroup; }

protected:
    Enlighten::CpuSystem* CreateSystem(const Enlighten::SystemDesc& desc, const Geo::GeoGuid& guid, int32_t outputWidth,
                                       int32_t outputHeight) override;

private:
    EnlightenThreadGroup* m_ThreadGroup;
    EnlightenRuntimeManager* m_Owner;
};

// The group is not started; the update manager starts it.
EnlightenThreadGroup* CreateEnlightenThreadGroup(int threadCount);
// Through the kit's allocator; null (and the group freed) when the allocator refuses. The owner may be null: its
// systems then have no atlas and write nothing.
HLRTManager* CreateHLRTManager(EnlightenThreadGroup* threadGroup, EnlightenRuntimeManager* owner = nullptr,
                               Enlighten::IGpuTextureAllocator* textureAllocator = nullptr);
void ReleaseHLRTManager(HLRTManager* manager);
