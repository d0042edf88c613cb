#pragma once

#include "Runtime/Culling/CullingNode.h"
#include "Runtime/Culling/IndexList.h"
#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"

#include <cstddef>
#include <cstdint>

class Object;

// Renderers made by drawing calls for one frame: nodes (static index -1, no LOD) and their world bounds at the
// same index. The list owns the sources and deletes them when cleared. The node scene keeps one, and so does
// each camera for the drawing calls aimed at it alone.
struct IntermediateRendererList
{
    dynamic_array<CullingNode> nodes;
    dynamic_array<AABB> bounds;

    IntermediateRendererList() = default;
    IntermediateRendererList(const IntermediateRendererList&) = delete;
    IntermediateRendererList& operator=(const IntermediateRendererList&) = delete;
    ~IntermediateRendererList() { Clear(); }

    void Add(RenderNodeSource* renderer, int layer, const AABB& worldBounds);
    // Deletes every source and empties both arrays.
    void Clear();
    int GetCount() const { return static_cast<int>(nodes.size()); }
};

// Records of renderers that belong to someone else (the terrains' trees), for one camera's cull: the list never
// deletes them.
struct BorrowedRendererList
{
    dynamic_array<CullingNode> nodes;
    dynamic_array<AABB> bounds;

    void Clear()
    {
        nodes.clear();
        bounds.clear();
    }
    int GetCount() const { return static_cast<int>(nodes.size()); }
};

// What the node scene needs of the scene's baked occlusion data and of the occlusion bridge. The bridge
// installs one with SetOcclusionSceneBinding; while none is installed every node is dynamic and there are no
// portal states.
class OcclusionSceneBinding
{
public:
    virtual ~OcclusionSceneBinding() = default;
    // The loaded data of the active scene's settings; null when there are no settings or they hold no data.
    virtual const void* GetActiveSceneData() = 0;
    // The settings' table of renderer instance IDs, indexed by the data's user indices.
    virtual const int32_t* GetObjectInstanceIDs(size_t* count) = 0;
    virtual int GetStaticObjectCount(const void* data) = 0;
    virtual uint32_t GetStaticObjectUserIndex(const void* data, int objectIndex) = 0;
    // A block of one bit per portal of the data (all closed), and its release.
    virtual void* CreatePortalStates(const void* data) = 0;
    virtual void FreePortalStates(void* portalStates) = 0;
    // Does nothing without data; reports an index outside the data.
    virtual void SetPortalOpen(const void* data, void* portalStates, int portalIndex, bool open) = 0;
};

// The renderer behind a live object: null unless the object is a renderer (class 25 or derived). Fills the
// renderer's scene handle. Renderers install it; while none is installed no object is a renderer.
using RendererSourceLookup = RenderNodeSource* (*)(Object* object, SceneHandle* handle);

// Applies the renderers' queued scene-registration changes.
using PendingRegistrationProcessor = void (*)();

// The process-wide table of renderer nodes: a renderer's scene handle is the index of its node. Main thread
// only; culling jobs read the arrays while a camera culls, and nothing changes them meanwhile.
class RendererNodeScene
{
public:
    // Visibility byte bits.
    static constexpr uint8_t kVisibleThisFrame = 1;
    static constexpr uint8_t kVisibleLastFrame = 2;
    static constexpr uint8_t kBecameVisibleSent = 4;

    RendererNodeScene();
    ~RendererNodeScene();
    RendererNodeScene(const RendererNodeScene&) = delete;
    RendererNodeScene& operator=(const RendererNodeScene&) = delete;

    // -1 while callbacks run: the renderer registers again with its next registration update.
    SceneHandle AddRenderer(RenderNodeSource* renderer);
    // Returns the new node's index.
    int AddNode(RenderNodeSource* source, int layer, const AABB& worldBounds);
    // The removed node's source; null for an invalid handle.
    RenderNodeSource* RemoveNode(SceneHandle handle);
    void SetNodeDirty(SceneHandle handle);
    // The renderer's rewrite of its own node after its layer, bounds, supported messages or LOD group changed;
    // clears the dirty flag (the bounds are current). An invalid handle is ignored.
    void RefreshNode(SceneHandle handle, int layer, bool needsWillRenderCallback, const AABB& worldBounds,
                     uint16_t lodArray, uint16_t lodGroup, uint32_t lodMask);
    // A LOD group claimed, released or moved the renderer: only the node's LOD fields change.
    void SetNodeLOD(SceneHandle handle, uint16_t lodArray, uint16_t lodGroup, uint32_t lodMask);
    void SetNodeNeedsWillRenderCallback(SceneHandle handle, bool needs);
    void UpdateDirtyNodes();

    // One culled camera's visible nodes: static node indices, and dynamic ones counted from the first dynamic node.
    void OnCullingFinished(const IndexList& visibleStatic, const IndexList& visibleDynamic);
    // Once per frame before anything is culled.
    void AdvanceVisibilityFrame();
    void SetInCallbacks(bool enter);
    bool IsInCallbacks() const { return m_CallbackDepth > 0; }
    void FlushPendingRemovals();

    void InvalidateOcclusionBinding();
    void RebuildOcclusionBindingIfNeeded();
    void ClearOcclusionBinding();
    void RebuildOcclusionBinding();
    void SetPortalOpen(int portalIndex, bool open);
    const void* GetOcclusionData() const { return m_OcclusionData; }
    void* GetPortalStates() const { return m_PortalStates; }

    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    int GetStaticNodeCount() const { return m_StaticNodeCount; }
    int GetDynamicNodeCount() const { return GetNodeCount() - m_StaticNodeCount; }
    const CullingNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    const uint8_t* GetVisibility() const { return m_Visibility.data(); }
    const CullingNode* GetDynamicNodes() const { return m_Nodes.data() + m_StaticNodeCount; }
    const AABB* GetDynamicBounds() const { return m_Bounds.data() + m_StaticNodeCount; }

    void AddIntermediateRenderer(RenderNodeSource* renderer, int layer, const AABB& worldBounds);
    void ClearIntermediateRenderers();
    const IntermediateRendererList& GetIntermediateRenderers() const { return m_Intermediate; }

    // The shape of the culling-finished registry: the two arguments are the IndexList pointers.
    static void CullingFinishedCallback(void* visibleStatic, void* visibleDynamic);

private:
    void SetVisibleFromList(const IndexList& list, int offset);
    void ApplyStaticIndices();
    void PermuteStaticNodes();
    void SwapNodes(int first, int second);

    IntermediateRendererList m_Intermediate;
    dynamic_array<int32_t> m_PendingRemovals;
    dynamic_array<CullingNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    dynamic_array<int32_t> m_DirtyList;
    void* m_PortalStates = nullptr;
    const void* m_OcclusionData = nullptr;
    int m_CallbackDepth = 0;
    bool m_RebuildNeeded = false;
    int m_StaticNodeCount = 0;
    // The static count of the binding being cleared, while its placeholders are removed.
    int m_ClearingStaticNodeCount = 0;
};

// The scene made at start-up; null before and after.
RendererNodeScene* GetRendererNodeScene();
// What the start-up entry does, for programs that run no start-up table (tests, fuzzers): nothing when the
// scene already exists, or no longer does.
void CreateProcessRendererNodeScene();
void DestroyProcessRendererNodeScene();

// Brings every renderer's node up to date before culling: the renderers' queued registrations.
void PrepareRenderersForCulling();

void SetPendingRegistrationProcessor(PendingRegistrationProcessor processor);
void SetOcclusionSceneBinding(OcclusionSceneBinding* binding);
OcclusionSceneBinding* GetOcclusionSceneBinding();
void SetRendererSourceLookup(RendererSourceLookup lookup);
// The renderer an instance ID names (loaded on demand); null when it names none or no lookup is installed.
RenderNodeSource* FindRendererSourceByInstanceID(int instanceID);
