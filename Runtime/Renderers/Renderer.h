#pragma once

#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Meshes/MeshSerializeTraits.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"

#include <cstdint>

class GameObject;
class LODGroup;
class Renderer;
class ShaderPropertySheet;

// A renderer's link in the pending scene-registration queue; unlinked while both links are null.
struct RendererQueueNode
{
    RendererQueueNode* previous = nullptr;
    RendererQueueNode* next = nullptr;
    Renderer* owner = nullptr;

    bool IsLinked() const { return previous != nullptr || next != nullptr; }
};

// Base of every component that draws (class ID 25, abstract). It holds the materials, lightmap assignment,
// static-batch subsets, sorting layer and order, the property block and the cached world matrix and bounds, and
// owns one node of the renderer node scene while it is enabled, renderable and active in the hierarchy.
class Renderer : public Component, public RenderNodeSource
{
public:
    static constexpr int kClassID = 25;

    Renderer(uint8_t rendererType, int label, ObjectCreationMode mode);
    ~Renderer() override;

    // Object operations.
    void PrepareForDeletion() override;
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void ResetWithScript() override;
    int GetClassIDVirtual() const override { return kClassID; }

    // Component operations.
    uint32_t GetSupportedMessages() override { return 0; }
    void SupportedMessagesChanged(uint32_t mask) override;
    void Deactivate(DeactivateOperation operation) override;

    // Renderer operations.
    virtual void UpdateLocalAABB() {}
    virtual void SetSubsetIndex(int materialIndex, int subset);
    virtual void UpdateSceneRegistration();
    virtual void AddToScene();
    virtual void RemoveFromScene();

    // Render node source operations.
    void BecameVisible() override;
    void BecameInvisible() override;
    int GetLayer() const override;
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    int GetMaterialInstanceID(int index) const override;
    int GetSubsetIndex(int materialIndex) const override;
    void UpdateTransformInfo() override;
    AABB GetWorldAABB() override;
    void SetSceneHandle(SceneHandle handle) override { m_SceneHandle = handle; }
    // The base's node: the source with its materials' shared states, subsets and property sheet.
    int AddAsRenderNode(RenderNodeQueue& queue, int32_t callerValueA, int32_t callerValueB, int tagID) override;

    // Membership.
    bool GetEnabled() const { return m_Enabled != 0; }
    void SetEnabled(bool enabled);
    bool IsRenderable() const { return m_IsRenderable != 0; }
    void SetIsRenderable(bool renderable);
    bool IsInScene() const { return m_SceneHandle != kInvalidSceneHandle; }
    SceneHandle GetSceneHandle() const { return m_SceneHandle; }
    bool IsQueued() const { return m_QueueNode.IsLinked(); }
    void QueueSceneUpdate(bool queued);
    bool IsVisible() const { return m_IsVisibleInScene != 0; }

    // Materials and static-batch subsets.
    const dynamic_array<PPtr<Material>>& GetMaterials() const { return m_Materials; }
    void SetMaterialCount(int count);
    // The caller keeps index below the count.
    void SetMaterial(PPtr<Material> material, int index);
    // The renderer's own copy of slot index's material (made on first use, growing the list to reach the
    // slot); null for a negative index.
    Material* GetMaterialInstance(int index);
    const dynamic_array<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }
    bool IsStaticBatched() const { return !m_SubsetIndices.empty(); }
    void ClearSubsetIndices();
    void SyncSubsetIndices();
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(PPtr<Transform> root) { m_StaticBatchRoot = root; }

    // Sorting.
    int GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingLayerID(int id);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order);
    int16_t GetSortingLayerIndex() const { return m_SortingLayerIndex; }
    EngineString GetSortingLayerName() const;
    void SetSortingLayerName(const EngineString& name);

    // Lightmaps: which 0 is the baked, 1 the real-time assignment. An index reads -1 for none.
    int GetLightmapIndex(int which) const;
    void SetLightmapIndex(int value, int which);
    const Vector4f& GetLightmapScaleOffset(int which) const { return m_LightmapST[which != 0 ? 1 : 0]; }
    void SetLightmapScaleOffset(const Vector4f& value, int which);

    // Property block, copied on write: render nodes in flight may hold the sheet.
    ShaderPropertySheet* GetPropertyBlock() const { return m_PropertyBlock; }
    ShaderPropertySheet& GetOrCreatePropertyBlock();
    void SetPropertyBlock(const ShaderPropertySheet& source);
    void ClearPropertyBlock();

    // Transform data.
    // The transform that places the renderer; null without a game object.
    Transform* GetRenderTransform() const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    void SetBoundsDirty();
    void SetTransformDirty();
    // Rewrites the renderer's node: layer, will-render flag, bounds and LOD fields (after a layer, registration or
    // LOD group change).
    void UpdateSceneNode();
    // The local bounds in the space the matrix maps world space to; false when they have no extent.
    bool GetLocalBoundsInSpace(const Matrix4x4f& worldToSpace, AABB& outBounds);

    // The LOD group that claimed the renderer (null for none) and the levels of it that list the renderer.
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    uint32_t GetLODLevelMask() const { return m_LODLevelMask; }
    // Only LOD groups call this; the node's LOD fields follow.
    void SetLODGroup(LODGroup* group, uint32_t levelMask);

    // Applies the queued membership changes; with includeDeferred the renderers queued during an earlier walk
    // first rejoin the queue.
    static void ProcessPendingRegistrations(bool includeDeferred);
    // The player loop's per-frame step.
    static void ProcessAllPendingRegistrations() { ProcessPendingRegistrations(true); }
    // The transform that places statically batched renderers whose root does not resolve; null outside the
    // class's initialised span.
    static Transform* GetIdentityRenderTransform();

    static void RegisterClass();
    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Meta flags of the stored fields.
    static constexpr uint32_t kHiddenMetaFlags = 1;
    static constexpr uint32_t kLightmapMetaFlags = 0x800001;

protected:
    // The world matrix and kind when the transform changed, the local box when the bounds did.
    void RefreshMatrixAndLocalAABB();

private:
    bool IsWantedInScene() const;
    void QueueNodeDirty();
    void RecomputeSortingKey();
    void LinkAtQueueFront();
    void UnlinkFromQueue();

    SceneHandle m_SceneHandle = kInvalidSceneHandle;
    LODGroup* m_LODGroup = nullptr;
    uint32_t m_LODLevelMask = 0;
    dynamic_array<PPtr<Material>> m_Materials;
    dynamic_array<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    RendererQueueNode m_QueueNode;
    uint8_t m_Enabled = 1;
    uint8_t m_IsRenderable = 1;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayerIndex = 0;
};

// The sorting key of a layer index and an order: layer in the high half, order in the low, each offset by 32768
// so that an unsigned comparison orders by layer, then by order.
inline uint32_t MakeSortingKey(int layerIndex, int order)
{
    return (static_cast<uint32_t>(static_cast<uint16_t>(layerIndex + 32768)) << 16) |
           static_cast<uint32_t>(static_cast<uint16_t>(order + 32768));
}

// True when none of the box's six floats is infinite or NaN.
bool IsFinite(const AABB& box);

// The world bounds of the first renderer on the game object; false with the zero box when there is none or
// its bounds have no extent.
bool GetRendererWorldAABB(const GameObject& gameObject, AABB& outBounds);
AABB GetRendererWorldAABB(const GameObject& gameObject);
// The renderer's bounds in the space of the game object's transform; false with the zero box when there is no
// renderer or its local bounds have no extent.
bool GetRendererBoundsInLocalSpace(const GameObject& gameObject, AABB& outBounds);

void RegisterRendererClassCallbacks();

// The stored 16-bit lightmap index for a value from a script or component: -1 and values past the largest index
// store none; the latter are reported with the object as context.
uint16_t LightmapIndexFromScript(int value, int contextInstanceID);

template <typename TransferFunction> void Renderer::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    bool enabled = m_Enabled != 0;
    transfer.Transfer(enabled, "m_Enabled", kHiddenMetaFlags);
    transfer.Align();
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    bool receiveShadows = m_ReceiveShadows != 0;
    transfer.Transfer(receiveShadows, "m_ReceiveShadows");
    transfer.Align();
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kLightmapMetaFlags);
    transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic", kLightmapMetaFlags);
    transfer.Transfer(m_LightmapST[0], "m_LightmapTilingOffset", kLightmapMetaFlags);
    transfer.Transfer(m_LightmapST[1], "m_LightmapTilingOffsetDynamic", kLightmapMetaFlags);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", kHiddenMetaFlags);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHiddenMetaFlags);
    bool useLightProbes = m_UseLightProbes == 1;
    transfer.Transfer(useLightProbes, "m_UseLightProbes");
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    PPtr<Transform> probeAnchor(m_ProbeAnchor);
    transfer.Transfer(probeAnchor, "m_ProbeAnchor");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHiddenMetaFlags);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHiddenMetaFlags);
    transfer.Align();
    if constexpr (TransferFunction::kIsReading) {
        m_Enabled = enabled ? 1 : 0;
        m_ReceiveShadows = receiveShadows ? 1 : 0;
        m_UseLightProbes = useLightProbes ? 1 : 0;
    }
    // The remap visitor writes references back too.
    m_ProbeAnchor = probeAnchor.GetInstanceID();
}

// "OrbelEngine.Renderer::GetClosestReflectionProbesInternal" (the probes that affect a renderer), "get_material" and
// "get_isVisible", for scripts.
void RegisterReflectionProbeQueryBindings();
