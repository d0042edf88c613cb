#include "Runtime/GI/Enlighten/OrbelGPUTexture.h"

#include "Runtime/GI/Enlighten/OrbelGPUTextureUpdater.h"

#include <new>

OrbelGPUTexture* OrbelGPUTexture::Create(OrbelGPUTextureUpdater* updater)
{
    if (!updater)
        return nullptr;
    void* memory = Geo::GetGlobalAllocator().Allocate(sizeof(OrbelGPUTexture), alignof(OrbelGPUTexture));
    if (!memory) {
        updater->Release();
        return nullptr;
    }
    return new (memory) OrbelGPUTexture(updater);
}

void OrbelGPUTexture::Release()
{
    if (m_Updater)
        m_Updater->Release();
    m_Updater = nullptr;
    this->~OrbelGPUTexture();
    Geo::GetGlobalAllocator().Free(this);
}

Enlighten::IGpuTextureUpdater* OrbelGPUTexture::GetUpdater()
{
    return m_Updater;
}
