#pragma once

#include "Runtime/Foundation/Containers/BlockPool.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Terrain/DetailDatabase.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <new>

class Camera;
class Material;
class Mesh;
class TerrainData;

// Map nodes from one process-wide pool of fixed blocks, made on first use (with the first node size asked for) and
// released at shutdown; null for a larger size.
BlockPool* GetDetailPatchNodePool(size_t nodeSize);

template <typename T> struct DetailNodeAllocator
{
    using value_type = T;
    DetailNodeAllocator() = default;
    template <typename U> DetailNodeAllocator(const DetailNodeAllocator<U>&) {}
    T* allocate(size_t count);
    void deallocate(T* block, size_t count);
    template <typename U> bool operator==(const DetailNodeAllocator<U>&) const { return true; }
};

// The grass and small meshes of one terrain for one camera: near patches get their meshes on first sight, kept
// per render mode until the data changes or (in collect mode) a render no longer asks for them.
class DetailRenderer
{
public:
    struct PatchEntry
    {
        PPtr<Mesh> mesh;
        bool visible = false;
        bool noMesh = false;
        bool built = false;
        int32_t lastUsedFrame = 0;
        int32_t x = 0;
        int32_t y = 0;
    };
    using PatchCache = std::map<int, PatchEntry, std::less<int>, DetailNodeAllocator<std::pair<const int, PatchEntry>>>;

    static constexpr float kCutoff = 0.375f;

    DetailRenderer(TerrainData* terrainData, const Vector3f& terrainPosition);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    void Render(Camera& camera, float viewDistance, int layer, float density, bool collectPatches);
    PatchEntry& GetOrCreatePatch(int x, int y, int renderMode, float density);
    void ReloadDirtyDetails();
    void ReloadAllDetails();
    void Cleanup();

    void SetLightmapIndices(uint32_t packed);
    void SetLightmapScaleOffsets(const Vector4f& baked, const Vector4f& realtime);
    Material* GetMaterial(int renderMode) const;
    const PatchCache& GetCache(int renderMode) const { return m_Caches[renderMode]; }
    // Whether billboards draw: the billboard material's shader is supported.
    bool DrawsBillboards() const;
    float GetWavePhase() const { return m_WavePhase; }
    int GetFrame() const { return m_Frame; }

private:
    DetailDatabase* Database() const;
    void Erase(PatchCache& cache, PatchCache::iterator at);

    PPtr<Material> m_Materials[kDetailRenderModeCount];
    PPtr<TerrainData> m_TerrainData;
    Vector3f m_TerrainSize = Vector3f(0.0f, 0.0f, 0.0f);
    uint16_t m_LightmapIndices[2] = {0xFFFF, 0xFFFF};
    Vector4f m_LightmapScaleOffsets[2] = {Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0)};
    PatchCache m_Caches[kDetailRenderModeCount];
    Vector3f m_TerrainPosition;
    int32_t m_Frame = 0;
    float m_WavePhase = 0.0f;
};

template <typename T> T* DetailNodeAllocator<T>::allocate(size_t count)
{
    if (count == 1)
        if (BlockPool* pool = GetDetailPatchNodePool(sizeof(T))) {
            void* block = pool->Allocate();
            if (!block)
                throw std::bad_alloc();
            return static_cast<T*>(block);
        }
    return static_cast<T*>(::operator new(count * sizeof(T)));
}

template <typename T> void DetailNodeAllocator<T>::deallocate(T* block, size_t count)
{
    if (count == 1)
        if (BlockPool* pool = GetDetailPatchNodePool(sizeof(T))) {
            pool->Free(block);
            return;
        }
    ::operator delete(block);
}
