#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>
#include <functional>
#include <map>

class RenderTexture;

// The shadow data a render loop produced for one light: the map (lent by the temporary pool, may be null) and
// the cascade values the receivers are set up with, copied unchanged from the light's shadow culling data.
struct ShadowMapCacheEntry
{
    RenderTexture* shadowMap = nullptr;
    Matrix4x4f worldToShadow[4] = {};
    // The near distance of each cascade, then the far distance of the last.
    float cascadeSplitDistances[5] = {};
    // Centre and squared radius per cascade.
    Vector4f cascadeSplitSpheres[4] = {};
    int32_t cascadeCount = 0;
};

// What one camera rendering already rendered per light (by the light's instance ID), so that a second loop of the
// same rendering reuses a shadow map instead of rendering it again. Main thread only.
class ShadowMapCache
{
public:
    static ShadowMapCache* Create();
    // Removes the entries without releasing their maps, then frees the cache; null does nothing.
    static void Destroy(ShadowMapCache* cache);

    // The entry stored under the light, or null; valid until the cache is cleared or destroyed.
    static ShadowMapCacheEntry* Find(ShadowMapCache* cache, int32_t lightInstanceID);
    // Stores a copy; a light already present keeps its first entry (and the dropped map is not released).
    static void Store(ShadowMapCache* cache, const ShadowMapCacheEntry& entry, int32_t lightInstanceID);
    // Gives every stored map back to the temporary pool, in ascending light order, then empties the cache.
    static void Clear(ShadowMapCache* cache);

    size_t GetCount() const { return m_Entries.size(); }

private:
    using EntryMap = std::map<int32_t, ShadowMapCacheEntry, std::less<int32_t>,
                              stl_allocator<std::pair<const int32_t, ShadowMapCacheEntry>, kMemShadow>>;
    EntryMap m_Entries;
};
