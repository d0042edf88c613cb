#include "Runtime/Camera/ShadowMapCache.h"

#include "Runtime/Textures/TemporaryRenderTexturePool.h"

ShadowMapCache* ShadowMapCache::Create()
{
    return NewWithLabel<ShadowMapCache>(kMemShadow);
}

void ShadowMapCache::Destroy(ShadowMapCache* cache)
{
    if (cache)
        DeleteWithLabel(cache, kMemShadow);
}

ShadowMapCacheEntry* ShadowMapCache::Find(ShadowMapCache* cache, int32_t lightInstanceID)
{
    if (!cache)
        return nullptr;
    const auto found = cache->m_Entries.find(lightInstanceID);
    return found == cache->m_Entries.end() ? nullptr : &found->second;
}

void ShadowMapCache::Store(ShadowMapCache* cache, const ShadowMapCacheEntry& entry, int32_t lightInstanceID)
{
    if (cache)
        cache->m_Entries.emplace(lightInstanceID, entry);
}

void ShadowMapCache::Clear(ShadowMapCache* cache)
{
    if (!cache)
        return;
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    for (auto& [id, entry] : cache->m_Entries)
        if (entry.shadowMap && pool)
            pool->Release(entry.shadowMap);
    cache->m_Entries.clear();
}
