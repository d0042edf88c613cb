#include "Runtime/GI/Enlighten/HLRTManager.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/EnlightenThreadGroup.h"
#include "Runtime/GI/Enlighten/GITextures.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/Cubemap.h"

#include <new>

Enlighten::IGpuTexture* GIGpuTextureAllocator::CreateCubemap(int32_t size, int32_t)
{
    // The kit is handed nothing, so the cube map would have no owner: free it rather than keep one per call.
    if (Cubemap* cubemap = CreateGICubemap(size, true))
        DeleteObject(cubemap);
    else
        ORBEL_ERROR("Error allocating texture for dynamic cubemap.");
    return nullptr;
}

HLRTManager::HLRTManager(EnlightenThreadGroup* threadGroup, EnlightenRuntimeManager* owner,
                         Enlighten::IGpuTextureAllocator* textureAllocator)
    : Enlighten::MultithreadCpuUpdateManager(threadGroup, textureAllocator), m_ThreadGroup(threadGroup), m_Owner(owner)
{
}

HLRTManager::~HLRTManager()
{
    // The base class would stop the group after this destructor freed it.
    Stop();
    delete m_ThreadGroup;
}

Enlighten::CpuSystem* HLRTManager::CreateSystem(const Enlighten::SystemDesc&, const Geo::GeoGuid& guid,
                                                int32_t outputWidth, int32_t outputHeight)
{
    return new AtlasedSystem(m_Owner, guid, outputWidth, outputHeight);
}

EnlightenThreadGroup* CreateEnlightenThreadGroup(int threadCount)
{
    return new EnlightenThreadGroup(threadCount);
}

HLRTManager* CreateHLRTManager(EnlightenThreadGroup* threadGroup, EnlightenRuntimeManager* owner,
                               Enlighten::IGpuTextureAllocator* textureAllocator)
{
    void* memory = Geo::GetGlobalAllocator().Allocate(sizeof(HLRTManager), alignof(HLRTManager));
    if (!memory) {
        delete threadGroup;
        return nullptr;
    }
    return new (memory) HLRTManager(threadGroup, owner, textureAllocator);
}

void ReleaseHLRTManager(HLRTManager* manager)
{
    if (!manager)
        return;
    manager->~HLRTManager();
    Geo::GetGlobalAllocator().Free(manager);
}
