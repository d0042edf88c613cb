#include "Runtime/Culling/RendererNodeScene.h"

#include "Runtime/Foundation/Logging/Assert.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Startup/RuntimeStatic.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <algorithm>

namespace {
// Static objects come from baked data: more than this is taken for damaged data rather than sized for.
constexpr int kMaxStaticOcclusionObjects = 1 << 20;
constexpr AABB kPlaceholderBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

// A node of no static object and no LOD group, as both node tables add them.
CullingNode MakeDynamicNode(RenderNodeSource* source, int layer)
{
    CullingNode node;
    node.source = source;
    node.layer = layer;
    return node;
}

PendingRegistrationProcessor g_NodeScenePendingRegistrations = nullptr;
OcclusionSceneBinding* g_NodeSceneOcclusionBinding = nullptr;
RendererSourceLookup g_NodeSceneRendererLookup = nullptr;

constinit RuntimeStatic<RendererNodeScene> g_RendererNodeScene(kMemRenderer, 16, "Renderer", "RendererNodeScene");

void CreateRendererNodeScene(void* record)
{
    auto* scene = static_cast<RuntimeStatic<RendererNodeScene>*>(record);
    if (scene->Get())
        return;
    RuntimeStatic<RendererNodeScene>::Create(record);
    if (scene->Get())
        EngineEventCallbacks::Get().cullingEvent.Register(&RendererNodeScene::CullingFinishedCallback);
}

void DestroyRendererNodeScene(void* record)
{
    auto* scene = static_cast<RuntimeStatic<RendererNodeScene>*>(record);
    if (!scene->Get())
        return;
    EngineEventCallbacks::Get().cullingEvent.Unregister(&RendererNodeScene::CullingFinishedCallback);
    RuntimeStatic<RendererNodeScene>::Destroy(record);
}

StartupRegistrar g_RendererNodeSceneEntry(CreateRendererNodeScene, DestroyRendererNodeScene, 0, &g_RendererNodeScene);
} // namespace

// ---- IntermediateRendererList ----

void IntermediateRendererList::Add(RenderNodeSource* renderer, int layer, const AABB& worldBounds)
{
    nodes.push_back(MakeDynamicNode(renderer, layer));
    bounds.push_back(worldBounds);
}

void IntermediateRendererList::Clear()
{
    for (CullingNode& node : nodes)
        delete node.source;
    nodes.clear();
    bounds.clear();
}

// ---- RendererNodeScene ----

RendererNodeScene::RendererNodeScene() = default;

RendererNodeScene::~RendererNodeScene()
{
    if (m_PortalStates && g_NodeSceneOcclusionBinding)
        g_NodeSceneOcclusionBinding->FreePortalStates(m_PortalStates);
}

SceneHandle RendererNodeScene::AddRenderer(RenderNodeSource* renderer)
{
    if (m_CallbackDepth > 0 || !renderer)
        return kInvalidSceneHandle;
    const AABB bounds = renderer->GetWorldAABB();
    return AddNode(renderer, renderer->GetLayer(), bounds);
}

int RendererNodeScene::AddNode(RenderNodeSource* source, int layer, const AABB& worldBounds)
{
    m_Nodes.push_back(MakeDynamicNode(source, layer));
    m_Bounds.push_back(worldBounds);
    m_Visibility.push_back(0);
    return GetNodeCount() - 1;
}

RenderNodeSource* RendererNodeScene::RemoveNode(SceneHandle handle)
{
    if (handle < 0 || handle >= GetNodeCount()) {
        ORBEL_ERROR("Invalid SceneHandle");
        return nullptr;
    }
    CullingNode& node = m_Nodes[handle];
    RenderNodeSource* removed = node.source;
    if (m_CallbackDepth > 0) {
        m_PendingRemovals.push_back(handle);
        node.pendingRemoval = 1;
        return removed;
    }
    if (handle < m_StaticNodeCount) {
        // Static positions are the data's object indices: the slot stays.
        m_Visibility[handle] = 0;
        node.source = nullptr;
        node.dirtyBounds = 0;
        node.pendingRemoval = 0;
        return removed;
    }

    const int last = GetNodeCount() - 1;
    if (handle != last) {
        if (m_Nodes[last].source) {
            m_Nodes[handle] = m_Nodes[last];
            m_Bounds[handle] = m_Bounds[last];
            m_Visibility[handle] = m_Visibility[last] != 0 ? 1 : 0;
            if (m_Nodes[handle].dirtyBounds)
                m_DirtyList.push_back(handle);
            m_Nodes[handle].source->SetSceneHandle(handle);
        } else {
            // Only placeholders of static objects lack a source, and they stay in the static range.
            ORBEL_ASSERT(last < std::max(m_StaticNodeCount, m_ClearingStaticNodeCount));
        }
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
    return removed;
}

void RendererNodeScene::SetNodeDirty(SceneHandle handle)
{
    if (handle < 0 || handle >= GetNodeCount())
        return;
    CullingNode& node = m_Nodes[handle];
    if (node.dirtyBounds)
        return;
    node.dirtyBounds = 1;
    m_DirtyList.push_back(handle);
}

void RendererNodeScene::RefreshNode(SceneHandle handle, int layer, bool needsWillRenderCallback,
                                    const AABB& worldBounds, uint16_t lodArray, uint16_t lodGroup, uint32_t lodMask)
{
    if (handle < 0 || handle >= GetNodeCount())
        return;
    CullingNode& node = m_Nodes[handle];
    node.layer = layer;
    node.needsWillRenderCallback = needsWillRenderCallback ? 1 : 0;
    node.lodArray = lodArray;
    node.lodGroup = lodGroup;
    node.lodMask = lodMask;
    node.dirtyBounds = 0;
    m_Bounds[handle] = worldBounds;
}

void RendererNodeScene::SetNodeLOD(SceneHandle handle, uint16_t lodArray, uint16_t lodGroup, uint32_t lodMask)
{
    if (handle < 0 || handle >= GetNodeCount())
        return;
    CullingNode& node = m_Nodes[handle];
    node.lodArray = lodArray;
    node.lodGroup = lodGroup;
    node.lodMask = lodMask;
}

void RendererNodeScene::SetNodeNeedsWillRenderCallback(SceneHandle handle, bool needs)
{
    if (handle >= 0 && handle < GetNodeCount())
        m_Nodes[handle].needsWillRenderCallback = needs ? 1 : 0;
}

void RendererNodeScene::UpdateDirtyNodes()
{
    for (int32_t index : m_DirtyList) {
        if (index < 0 || index >= GetNodeCount())
            continue;
        CullingNode& node = m_Nodes[index];
        if (!node.dirtyBounds)
            continue;
        if (node.source)
            m_Bounds[index] = node.source->GetWorldAABB();
        node.dirtyBounds = 0;
    }
    m_DirtyList.clear();
}

void RendererNodeScene::SetVisibleFromList(const IndexList& list, int offset)
{
    const int count = GetNodeCount();
    for (int entry = 0; entry < list.count; ++entry) {
        const int index = list.indices[entry] + offset;
        if (index >= 0 && index < count)
            m_Visibility[index] |= kVisibleThisFrame;
    }
}

void RendererNodeScene::OnCullingFinished(const IndexList& visibleStatic, const IndexList& visibleDynamic)
{
    SetVisibleFromList(visibleStatic, 0);
    SetVisibleFromList(visibleDynamic, m_StaticNodeCount);

    SetInCallbacks(true);
    const int count = GetNodeCount();
    for (int index = 0; index < count; ++index) {
        if (m_Visibility[index] != kVisibleThisFrame || !m_Nodes[index].source)
            continue;
        m_Visibility[index] |= kBecameVisibleSent;
        m_Nodes[index].source->BecameVisible();
    }
    SetInCallbacks(false);
}

void RendererNodeScene::CullingFinishedCallback(void* visibleStatic, void* visibleDynamic)
{
    RendererNodeScene* scene = GetRendererNodeScene();
    if (!scene || !visibleStatic || !visibleDynamic)
        return;
    scene->OnCullingFinished(*static_cast<const IndexList*>(visibleStatic),
                             *static_cast<const IndexList*>(visibleDynamic));
}

void RendererNodeScene::AdvanceVisibilityFrame()
{
    // Runs outside callbacks, so a became-invisible handler may remove nodes at once. Walking down from the
    // last node means a node that a removal moves into an earlier slot has already been advanced, and a
    // removed node is never reached again; nodes added meanwhile lie past the start.
    for (int index = GetNodeCount() - 1; index >= 0; --index) {
        if (index >= GetNodeCount())
            continue;
        const uint8_t visibility = m_Visibility[index];
        m_Visibility[index] = static_cast<uint8_t>((visibility & kVisibleThisFrame) * 2);
        if (visibility == kVisibleLastFrame && m_Nodes[index].source)
            m_Nodes[index].source->BecameInvisible();
    }
}

void RendererNodeScene::SetInCallbacks(bool enter)
{
    m_CallbackDepth += enter ? 1 : -1;
}

void RendererNodeScene::FlushPendingRemovals()
{
    if (m_PendingRemovals.empty())
        return;
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
    // Highest first, so a swap never moves a node that is still pending. A node asked twice is removed once:
    // a second removal would take whichever node moved into its slot.
    for (size_t position = m_PendingRemovals.size(); position-- > 0;) {
        if (position + 1 < m_PendingRemovals.size() && m_PendingRemovals[position] == m_PendingRemovals[position + 1])
            continue;
        RemoveNode(m_PendingRemovals[position]);
    }
    m_PendingRemovals.clear_dealloc();
}

// ---- Occlusion binding ----

void RendererNodeScene::InvalidateOcclusionBinding()
{
    ClearOcclusionBinding();
    m_RebuildNeeded = true;
}

void RendererNodeScene::RebuildOcclusionBindingIfNeeded()
{
    if (!m_RebuildNeeded)
        return;
    m_RebuildNeeded = false;
    RebuildOcclusionBinding();
}

void RendererNodeScene::ClearOcclusionBinding()
{
    if (m_PortalStates && g_NodeSceneOcclusionBinding)
        g_NodeSceneOcclusionBinding->FreePortalStates(m_PortalStates);
    m_PortalStates = nullptr;
    m_OcclusionData = nullptr;
    m_ClearingStaticNodeCount = m_StaticNodeCount;
    m_StaticNodeCount = 0;

    for (CullingNode& node : m_Nodes)
        node.staticIndex = -1;
    // The previous binding's placeholders; a removal may move another placeholder in, so test the slot again.
    for (int index = 0; index < GetNodeCount();) {
        if (m_Nodes[index].source)
            ++index;
        else
            RemoveNode(index);
    }
    m_ClearingStaticNodeCount = 0;
}

void RendererNodeScene::RebuildOcclusionBinding()
{
    UpdateDirtyNodes();
    ClearOcclusionBinding();

    OcclusionSceneBinding* binding = g_NodeSceneOcclusionBinding;
    const void* data = binding ? binding->GetActiveSceneData() : nullptr;
    if (!data)
        return;
    const int staticCount = binding->GetStaticObjectCount(data);
    if (staticCount < 0 || staticCount > kMaxStaticOcclusionObjects) {
        ORBEL_ERROR("Occlusion data holds an invalid number of static objects");
        return;
    }
    m_OcclusionData = data;
    m_StaticNodeCount = staticCount;

    ApplyStaticIndices();
    PermuteStaticNodes();
    m_PortalStates = binding->CreatePortalStates(data);
}

void RendererNodeScene::ApplyStaticIndices()
{
    OcclusionSceneBinding* binding = g_NodeSceneOcclusionBinding;
    size_t instanceIDCount = 0;
    const int32_t* instanceIDs = binding->GetObjectInstanceIDs(&instanceIDCount);
    if (!instanceIDs)
        instanceIDCount = 0;

    for (int object = 0; object < m_StaticNodeCount; ++object) {
        const uint32_t userIndex = binding->GetStaticObjectUserIndex(m_OcclusionData, object);
        SceneHandle handle = kInvalidSceneHandle;
        if (userIndex < instanceIDCount && g_NodeSceneRendererLookup) {
            // Never loads: an object that is not in memory is missing.
            Object* found = FindObjectInInstanceIDMap(instanceIDs[userIndex]);
            RenderNodeSource* source = found ? g_NodeSceneRendererLookup(found, &handle) : nullptr;
            if (!source || handle < 0 || handle >= GetNodeCount() || m_Nodes[handle].source != source)
                handle = kInvalidSceneHandle;
        }
        if (handle == kInvalidSceneHandle)
            handle = AddNode(nullptr, 0, kPlaceholderBounds);
        m_Nodes[handle].staticIndex = object;
    }
    // A renderer named by two objects keeps only the later one, so fewer nodes than objects may be marked;
    // pad so that every static position exists.
    while (GetNodeCount() < m_StaticNodeCount)
        AddNode(nullptr, 0, kPlaceholderBounds);
}

void RendererNodeScene::PermuteStaticNodes()
{
    for (int position = 0; position < GetNodeCount(); ++position) {
        for (;;) {
            const int target = m_Nodes[position].staticIndex;
            if (target == -1 || target == position)
                break;
            SwapNodes(position, target);
        }
    }
}

void RendererNodeScene::SwapNodes(int first, int second)
{
    std::swap(m_Nodes[first], m_Nodes[second]);
    std::swap(m_Bounds[first], m_Bounds[second]);
    std::swap(m_Visibility[first], m_Visibility[second]);
    if (m_Nodes[first].source)
        m_Nodes[first].source->SetSceneHandle(first);
    if (m_Nodes[second].source)
        m_Nodes[second].source->SetSceneHandle(second);
}

void RendererNodeScene::SetPortalOpen(int portalIndex, bool open)
{
    if (g_NodeSceneOcclusionBinding)
        g_NodeSceneOcclusionBinding->SetPortalOpen(m_OcclusionData, m_PortalStates, portalIndex, open);
}

// ---- Intermediate renderers ----

void RendererNodeScene::AddIntermediateRenderer(RenderNodeSource* renderer, int layer, const AABB& worldBounds)
{
    m_Intermediate.Add(renderer, layer, worldBounds);
}

void RendererNodeScene::ClearIntermediateRenderers()
{
    m_Intermediate.Clear();
}

// ---- Process-wide access ----

RendererNodeScene* GetRendererNodeScene()
{
    return g_RendererNodeScene.Get();
}

void CreateProcessRendererNodeScene()
{
    CreateRendererNodeScene(&g_RendererNodeScene);
}

void DestroyProcessRendererNodeScene()
{
    DestroyRendererNodeScene(&g_RendererNodeScene);
}

void PrepareRenderersForCulling()
{
    // No particle module exists yet to bring its renderers up to date first.
    if (g_NodeScenePendingRegistrations)
        g_NodeScenePendingRegistrations();
}

void SetPendingRegistrationProcessor(PendingRegistrationProcessor processor)
{
    g_NodeScenePendingRegistrations = processor;
}

void SetOcclusionSceneBinding(OcclusionSceneBinding* binding)
{
    g_NodeSceneOcclusionBinding = binding;
}

OcclusionSceneBinding* GetOcclusionSceneBinding()
{
    return g_NodeSceneOcclusionBinding;
}

void SetRendererSourceLookup(RendererSourceLookup lookup)
{
    g_NodeSceneRendererLookup = lookup;
}

RenderNodeSource* FindRendererSourceByInstanceID(int instanceID)
{
    Object* object = instanceID != 0 && g_NodeSceneRendererLookup ? ResolveNullable(instanceID) : nullptr;
    return object ? g_NodeSceneRendererLookup(object, nullptr) : nullptr;
}
