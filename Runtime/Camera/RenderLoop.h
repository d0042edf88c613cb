#pragma once

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderObjectData.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>

class Camera;
class Material;
class ParsedShader;
class RenderTexture;
struct CullResults;

// Slots of the render textures a camera render produces, by kind.
enum BuiltinRenderTextureKind
{
    kBuiltinTextureActive = 1,
    kBuiltinTextureCameraTarget = 2,
    kBuiltinTextureDepthNormals = 4,
    kBuiltinTextureDeferredDepth = 5,
    kBuiltinTextureDeferredDepthAlt = 6,
    kBuiltinTexturePrePassNormals = 7,
    kBuiltinTexturePrePassLight = 8,
    kBuiltinTextureGBuffer0 = 10,
    kBuiltinTextureGBuffer3 = 13,
    kBuiltinTextureReflections = 14,
    kBuiltinRenderTextureCount = 15,
};

// A camera's render context: the records of its visible objects, one per material slot, split at queue 2500,
// and the render textures the render produces. One per camera, created and deleted with it.
class RenderLoop
{
public:
    explicit RenderLoop(Camera& camera);
    ~RenderLoop();
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    // Takes the camera's matrices and sort mode, empties both lists (their memory stays) and the texture slots.
    void Prepare(bool hooksSuppressed, bool replacing);
    // Prepare, then one record per material slot of every visible object, in visible-object order.
    void BuildRenderObjectLists(CullResults& cullResults);

    // Kinds outside the 15 slots are reported once and ignored (null for Get).
    void SetBuiltinTexture(int kind, RenderTexture* texture);
    RenderTexture* GetBuiltinTexture(int kind) const;
    // Returns every held slot to the temporary pool and clears it.
    void ReleaseBuiltinTextures();

    Camera& GetCamera() const { return *m_Camera; }
    ImageFilters& GetImageFilters() { return m_ImageFilters; }
    CullResults* GetCullResults() const { return m_CullResults; }
    void SetCullResults(CullResults* results) { m_CullResults = results; }
    const Matrix4x4f& GetWorldToCamera() const { return m_WorldToCamera; }
    const Rectf& GetPixelViewport() const { return m_PixelViewport; }
    const Vector3f& GetCameraPosition() const { return m_CameraPosition; }
    bool IsOrthographicSort() const { return m_OrthographicSort; }
    bool AreHooksSuppressed() const { return m_HooksSuppressed; }
    bool IsReplacing() const { return m_Replacing; }

    dynamic_array<RenderObjectData>& GetOpaqueObjects() { return m_OpaqueObjects; }
    dynamic_array<RenderObjectData>& GetTransparentObjects() { return m_TransparentObjects; }

    // Render-queue range of the loop that runs now.
    int32_t m_QueueRangeStart = 0;
    int32_t m_QueueRangeEnd = 0;
    // The shadow part of the cull results and the frame's shadow map cache; null between renders.
    void* m_ShadowCullData = nullptr;
    void* m_ShadowMapCache = nullptr;

private:
    void AddRecords(VisibleObject& visible, float distance, float distanceAlongView, ParsedShader* replacement,
                    int replacementTag);

    Camera* m_Camera;
    CullResults* m_CullResults = nullptr;
    Matrix4x4f m_WorldToCamera;
    Rectf m_PixelViewport;
    Vector3f m_CameraPosition;
    bool m_OrthographicSort = false;
    bool m_HooksSuppressed = false;
    bool m_Replacing = false;
    dynamic_array<RenderObjectData> m_OpaqueObjects{kMemDynamicArray};
    dynamic_array<RenderObjectData> m_TransparentObjects{kMemDynamicArray};
    RenderTexture* m_BuiltinTextures[kBuiltinRenderTextureCount] = {};
    ImageFilters m_ImageFilters;
};

// A material slot's material: from the registry, else loaded; the default material when the slot resolves to none
// (hadMaterial tells which).
Material* ResolveSlotMaterial(int instanceID, bool& hadMaterial);

// The sub-shader of the replacement shader that draws a material's shader: without replacement the material
// shader's active one; with no tag, sub-shader 0; else the first whose tag value equals the material's (its
// shader's when the material gives none); -1 for no match.
int GetReplacementSubShaderIndex(const ParsedShader* materialShader, const ParsedShader* replacement, int tagID,
                                 int tagValue);

// Strict weak orders of whole records for the light pre-pass and the G-buffer pass; coarse distance sorts front
// to back in buckets of the distance's top 8 bits.
bool LessPrePassOrder(const RenderObjectData& a, const RenderObjectData& b, bool coarseDistance);
bool LessGBufferOrder(const RenderObjectData& a, const RenderObjectData& b, bool coarseDistance);

// The two orders as comparators for the list sorts.
struct PrePassOrderLess
{
    bool coarseDistance = false;
    bool operator()(const RenderObjectData& a, const RenderObjectData& b) const
    {
        return LessPrePassOrder(a, b, coarseDistance);
    }
};
struct GBufferOrderLess
{
    bool coarseDistance = false;
    bool operator()(const RenderObjectData& a, const RenderObjectData& b) const
    {
        return LessGBufferOrder(a, b, coarseDistance);
    }
};

// Whether the opaque orders use coarse distance: sort mode 1 (front to back), or the default mode on a GPU
// without hidden-surface removal.
bool UseCoarseDistanceSort(int opaqueSortMode);
