#pragma once

#include "Platform/GIKit/GIKitSystem.h"

class OrbelGPUTextureUpdater;

// A system's output as the kit sees it: a window into an atlas texture, reached through its updater (owned).
// Made and freed through the kit's allocator.
class OrbelGPUTexture final : public Enlighten::IGpuTexture
{
public:
    // Takes the updater; null (and the updater released) when the allocator refuses.
    static OrbelGPUTexture* Create(OrbelGPUTextureUpdater* updater);

    void Release() override;
    Enlighten::IGpuTextureUpdater* GetUpdater() override;

private:
    explicit OrbelGPUTexture(OrbelGPUTextureUpdater* updater) : m_Updater(updater) {}
    ~OrbelGPUTexture() override = default;

    OrbelGPUTextureUpdater* m_Updater;
};
