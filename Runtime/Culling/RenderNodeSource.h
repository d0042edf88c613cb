#pragma once

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector4f.h"

#include <cstddef>
#include <cstdint>

class RenderNodeQueue;
class ShaderPropertySheet;
struct ShaderChannelMap;
struct ShaderPassContext;

// A renderer's node in the renderer node scene: its index, -1 for none.
using SceneHandle = int32_t;
constexpr SceneHandle kInvalidSceneHandle = -1;

// Renderer type numbers, stored in each source and copied into its render nodes; the draw loops batch only
// sources of one type together.
enum RendererType : uint8_t
{
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 4,
    kRendererLegacyParticles = 5,
    kRendererTrail = 6,
    kRendererLine = 7,
    kRendererParticleSystem = 8,
    kRendererBillboard = 9,
    kRendererIntermediate = 10,
};

// Lightmap index meaning "not lightmapped" (65534 marks the same for the light-probe tests).
constexpr uint16_t kNoLightmapIndex = 0xFFFF;
constexpr uint16_t kNoLightmapIndexForProbes = 0xFFFE;
// m_CastShadows: the source casts shadows but is not drawn itself.
constexpr uint8_t kShadowCastingShadowsOnly = 3;

class RenderNodeSource;

// One pending draw of a batch: copied by value so the batcher allocates nothing per draw.
struct BatchInstance
{
    Matrix4x4f worldMatrix;
    RenderNodeSource* source = nullptr;
    // -1 when the draw comes from a visible-object record rather than a render node.
    int32_t renderNodeIndex = -1;
    int32_t subsetIndex = 0;
    int32_t transformType = 0;
};

// What a batched draw receives: the pending instances of one pass and renderer kind.
struct RenderBatchData
{
    const BatchInstance* instances = nullptr;
    size_t count = 0;
    bool dynamicBatching = true;
    const ShaderChannelMap* channels = nullptr; // the pass's channel map
};

// Anything that produces render nodes: renderers embed it, intermediate renderers are one. Culling and the node
// scene see renderers only through it; the operations the render loops add come with them.
class RenderNodeSource
{
public:
    explicit RenderNodeSource(uint8_t rendererType);
    RenderNodeSource(const RenderNodeSource&) = delete;
    RenderNodeSource& operator=(const RenderNodeSource&) = delete;
    virtual ~RenderNodeSource();

    // Visibility over all cameras changed: set or clear the visible flag and tell the owner's scripts.
    virtual void BecameVisible() = 0;
    virtual void BecameInvisible() = 0;
    // Layer of the owning game object.
    virtual int GetLayer() const = 0;
    // Material slots; an entry is a material's instance ID (0 for none). Callers stay below the count.
    virtual int GetMaterialCount() const = 0;
    virtual int GetMaterialInstanceID(int index) const = 0;

    // The node scene's view of the renderer that embeds the source: its world bounds (transform data refreshed
    // first when dirty) and the handle of its node. Sources that own no node keep the default.
    virtual AABB GetWorldAABB() { return m_WorldAABB; }
    virtual void SetSceneHandle(SceneHandle) {}

    // Appends the source to the queue as one render node keeping the two caller values and the material's values
    // for the tag; returns the node's index, -1 when the source cannot be drawn. The queue lives with the render
    // loops above culling, so the base gives no node: renderers append through RenderNodeQueue::AddRenderer.
    virtual int AddAsRenderNode(RenderNodeQueue& /*queue*/, int32_t /*callerValueA*/, int32_t /*callerValueB*/,
                                int /*tagID*/)
    {
        return -1;
    }
    // Draws one subset with the pass already set; channels is the pass's channel map (null: the subset's own
    // channels, fed to no particular input). Every kind that draws implements it.
    virtual void Render(int /*subsetIndex*/, const ShaderChannelMap* /*channels*/, ShaderPassContext& /*context*/) {}
    virtual bool SupportsBatchedRender() const { return false; }
    // Subtracted from the object's sort distance when render lists are sorted.
    virtual float GetSortingFudge() const { return 0.0f; }
    // The mesh subset material slot i draws.
    virtual int GetSubsetIndex(int materialIndex) const { return materialIndex; }
    // Batch keys: static-batch index, mesh batch key and a kind-specific third.
    virtual int GetBatchKeyA() const { return 0; }
    virtual int GetBatchKeyB() const { return 0; }
    virtual int GetBatchKeyC() const { return 0; }
    // Recomputes the world matrix, local bounds and world bounds from what the dirty flags say changed; the
    // flags are left for the caller to clear.
    virtual void UpdateTransformInfo() {}
    // Draws every instance of a batch with the pass already set; only kinds that support batched rendering get it.
    virtual void RenderBatch(const RenderBatchData& /*batch*/, ShaderPassContext& /*context*/) {}

    // Either dirty flag set: refresh the transform data and clear both.
    void RefreshTransformInfoIfDirty();

    // Baked (0) and real-time (1) lightmap scale-offset and index; 65535 is none.
    Vector4f m_LightmapST[2] = {Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Vector4f(1.0f, 1.0f, 0.0f, 0.0f)};
    uint16_t m_LightmapIndex = kNoLightmapIndex;
    uint16_t m_LightmapIndexDynamic = kNoLightmapIndex;
    uint8_t m_RendererType;
    uint8_t m_CastShadows = 1;
    uint8_t m_ReceiveShadows = 1;
    // Set while at least one camera sees the source.
    uint8_t m_IsVisibleInScene = 0;
    int32_t m_ReflectionProbeUsage = 0;
    uint8_t m_TransformDirty = 1;
    uint8_t m_BoundsDirty = 1;
    Matrix4x4f m_WorldMatrix;
    AABB m_WorldAABB;
    AABB m_LocalAABB;
    // Scale-kind bits of the world matrix (1 uniform, 2 non-uniform, 4 odd negative scale).
    int32_t m_TransformType = 0;
    // ((sorting layer index + 32768) << 16) | (sorting order + 32768).
    uint32_t m_SortingKey = 0x80008000u;
    // 0 off, 1 blend probes, 2 proxy volume.
    int32_t m_UseLightProbes = 0;
    // The light probe cell the last blend for this source ended in (-1 none); sampling a const source moves it.
    mutable int32_t m_LightProbeCellHint = -1;
    // Instance ID of the transform probes are sampled at; 0 samples at the bounds centre.
    int32_t m_ProbeAnchor = 0;
    // Per-renderer values overriding the materials'; reference-counted and copied on write, since render nodes in
    // flight hold it. The owner releases it.
    ShaderPropertySheet* m_PropertyBlock = nullptr;
};
