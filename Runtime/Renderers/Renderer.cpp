#include "Runtime/Renderers/Renderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderNodeQueue.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/PropertyBlock.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kMaxLightmapIndex = 0xFFFF;
// Bit of a game object's supported messages: something on it handles "OnWillRenderObject".
constexpr uint32_t kWillRenderObjectMessageBit = 16;
// Hide flags of the identity render transform's game object: hidden, not saved, not editable.
constexpr int kIdentityTransformHideFlags = 61;
constexpr const char* kInvalidSortingLayerText =
    "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).";

PPtr<Transform> g_IdentityRenderTransform;

// Awake modes with this bit leave the scene membership alone; any of these make the layer index be derived.
constexpr int kAwakeKeepsMembership = 1;
constexpr int kAwakeDerivesLayerIndex = 13;
} // namespace

// The intrusive pending queue and the list of renderers queued while a walk ran. Each is a ring around its
// head node; an unlinked renderer has null links.
struct RendererQueue
{
    RendererQueueNode pending;
    RendererQueueNode deferred;

    RendererQueue() { Reset(); }
    void Reset()
    {
        pending.previous = pending.next = &pending;
        deferred.previous = deferred.next = &deferred;
    }
    static bool IsEmpty(const RendererQueueNode& head) { return head.next == &head; }
    static void InsertAfter(RendererQueueNode& position, RendererQueueNode& node)
    {
        node.previous = &position;
        node.next = position.next;
        position.next->previous = &node;
        position.next = &node;
    }
    static void Unlink(RendererQueueNode& node)
    {
        if (!node.IsLinked())
            return;
        node.previous->next = node.next;
        node.next->previous = node.previous;
        node.previous = node.next = nullptr;
    }
    // Moves every node of source, in order, to the end of target.
    static void AppendAll(RendererQueueNode& source, RendererQueueNode& target)
    {
        if (IsEmpty(source))
            return;
        RendererQueueNode* first = source.next;
        RendererQueueNode* last = source.previous;
        first->previous = target.previous;
        target.previous->next = first;
        last->next = &target;
        target.previous = last;
        source.previous = source.next = &source;
    }
};

namespace {
RendererQueue g_RendererQueue;

void ProcessRendererRegistrationsBeforeCulling()
{
    Renderer::ProcessPendingRegistrations(false);
}

// The camera's will-render messages go to the game object of the renderer behind a node; other sources
// (intermediate renderers) have none.
GameObject* FindRenderNodeOwner(RenderNodeSource& source)
{
    auto* renderer = dynamic_cast<Renderer*>(&source);
    return renderer ? renderer->GetGameObjectPtr() : nullptr;
}

RenderNodeSource* FindRendererSource(Object* object, SceneHandle* handle)
{
    if (!object || !IsDerivedFrom(*object, Renderer::kClassID))
        return nullptr;
    auto* renderer = static_cast<Renderer*>(object);
    if (handle)
        *handle = renderer->GetSceneHandle();
    return renderer;
}

void OnTransformChanged(Component* component, int, MessageData&)
{
    static_cast<Renderer*>(component)->SetTransformDirty();
}

void OnLayersChanged(Component* component, int, MessageData&)
{
    static_cast<Renderer*>(component)->UpdateSceneNode();
}

int SortingLayerIndexOf(int uniqueID)
{
    const TagManager* tags = GetTagManager();
    return tags ? tags->GetSortingLayerIndexFromUniqueID(static_cast<uint32_t>(uniqueID)) : 0;
}
} // namespace

Renderer::Renderer(uint8_t rendererType, int label, ObjectCreationMode mode)
    : Component(label, mode), RenderNodeSource(rendererType), m_Materials(label), m_SubsetIndices(label)
{
    m_ReflectionProbeUsage = 1;
    m_UseLightProbes = 1;
    m_QueueNode.owner = this;
}

Renderer::~Renderer()
{
    if (m_LODGroup)
        m_LODGroup->RemoveRenderer(*this);
    // Deactivation normally takes the node away first; a node left behind must not point at freed memory.
    if (RendererNodeScene* scene = GetRendererNodeScene(); scene && IsInScene())
        scene->RemoveNode(m_SceneHandle);
    RendererQueue::Unlink(m_QueueNode);
    ClearPropertyBlock();
}

// ---- Object and component operations ----

void Renderer::PrepareForDeletion()
{
    Component::PrepareForDeletion();
    UnlinkFromQueue();
}

void Renderer::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    if ((mode & kAwakeKeepsMembership) == 0)
        SetIsRenderable(IsRenderable());
    if ((mode & kAwakeDerivesLayerIndex) != 0)
        m_SortingLayerIndex = static_cast<int16_t>(SortingLayerIndexOf(m_SortingLayerID));
    QueueSceneUpdate(GetGameObjectPtr() && GetGameObjectPtr()->IsActive());
    RecomputeSortingKey();
}

void Renderer::CheckConsistency()
{
    Component::CheckConsistency();
    SyncSubsetIndices();
}

void Renderer::ResetWithScript()
{
    SetMaterialCount(1);
}

void Renderer::SupportedMessagesChanged(uint32_t mask)
{
    RendererNodeScene* scene = GetRendererNodeScene();
    if (scene && IsInScene())
        scene->SetNodeNeedsWillRenderCallback(m_SceneHandle, (mask & kWillRenderObjectMessageBit) != 0);
}

void Renderer::Deactivate(DeactivateOperation operation)
{
    Component::Deactivate(operation);
    RemoveFromScene();
    UnlinkFromQueue();
}

// ---- Scene membership ----

bool Renderer::IsWantedInScene() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return m_Enabled != 0 && m_IsRenderable != 0 && gameObject && gameObject->IsActive();
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled ? 1 : 0;
    SetIsRenderable(IsRenderable());
}

void Renderer::SetIsRenderable(bool renderable)
{
    m_IsRenderable = renderable ? 1 : 0;
    const bool wanted = IsWantedInScene();
    if (wanted == IsInScene())
        return;
    if (wanted) {
        if (!IsQueued())
            LinkAtQueueFront();
        return;
    }
    RemoveFromScene();
    UnlinkFromQueue();
    InvokeEvent(kObjectBecameInvisible);
}

void Renderer::QueueSceneUpdate(bool queued)
{
    if (queued) {
        if (!IsQueued())
            LinkAtQueueFront();
    } else {
        UnlinkFromQueue();
    }
}

void Renderer::LinkAtQueueFront()
{
    RendererQueue::InsertAfter(g_RendererQueue.pending, m_QueueNode);
}

void Renderer::UnlinkFromQueue()
{
    RendererQueue::Unlink(m_QueueNode);
}

void Renderer::ProcessPendingRegistrations(bool includeDeferred)
{
    RendererQueue& queue = g_RendererQueue;
    if (includeDeferred)
        RendererQueue::AppendAll(queue.deferred, queue.pending);
    // The walk takes the queue over: renderers queued meanwhile land in the emptied queue and wait for the
    // next call, and one unqueued meanwhile simply leaves the walk's list.
    RendererQueueNode walk;
    walk.previous = walk.next = &walk;
    RendererQueue::AppendAll(queue.pending, walk);
    while (!RendererQueue::IsEmpty(walk)) {
        RendererQueueNode* node = walk.next;
        RendererQueue::Unlink(*node);
        node->owner->UpdateSceneRegistration();
    }
    RendererQueue::AppendAll(queue.pending, queue.deferred);
}

void Renderer::UpdateSceneRegistration()
{
    if (IsWantedInScene()) {
        AddToScene();
        UpdateSceneNode();
    } else {
        RemoveFromScene();
    }
}

void Renderer::AddToScene()
{
    RendererNodeScene* scene = GetRendererNodeScene();
    if (scene && m_SceneHandle == kInvalidSceneHandle)
        m_SceneHandle = scene->AddRenderer(this);
}

void Renderer::UpdateSceneNode()
{
    RendererNodeScene* scene = GetRendererNodeScene();
    if (!scene || !IsInScene())
        return;
    const GameObject* gameObject = GetGameObjectPtr();
    const bool willRender = gameObject && (gameObject->GetSupportedMessages() & kWillRenderObjectMessageBit) != 0;
    int lodGroup = 0;
    uint32_t lodMask = 0;
    if (m_LODGroup)
        m_LODGroup->GetLODInfo(*this, lodGroup, lodMask);
    scene->RefreshNode(m_SceneHandle, GetLayer(), willRender, GetWorldAABB(), kRendererLODArray,
                       static_cast<uint16_t>(lodGroup), lodMask);
}

void Renderer::SetLODGroup(LODGroup* group, uint32_t levelMask)
{
    m_LODGroup = group;
    m_LODLevelMask = group ? levelMask : 0;
    RendererNodeScene* scene = GetRendererNodeScene();
    if (!scene || !IsInScene())
        return;
    int lodGroup = 0;
    uint32_t lodMask = 0;
    if (m_LODGroup)
        m_LODGroup->GetLODInfo(*this, lodGroup, lodMask);
    scene->SetNodeLOD(m_SceneHandle, kRendererLODArray, static_cast<uint16_t>(lodGroup), lodMask);
}

void Renderer::RemoveFromScene()
{
    if (m_SceneHandle == kInvalidSceneHandle)
        return;
    const bool wasVisible = IsVisible();
    if (RendererNodeScene* scene = GetRendererNodeScene())
        scene->RemoveNode(m_SceneHandle);
    m_SceneHandle = kInvalidSceneHandle;
    if (wasVisible)
        BecameInvisible();
}

// ---- Render node source ----

void Renderer::BecameVisible()
{
    m_IsVisibleInScene = 1;
    InvokeEvent(kObjectBecameVisible);
    if (GetGameObjectPtr()) {
        MessageData data;
        SendMessage(kOnBecameVisible, data);
    }
}

void Renderer::BecameInvisible()
{
    m_IsVisibleInScene = 0;
    if (GetGameObjectPtr()) {
        MessageData data;
        SendMessage(kOnBecameInvisible, data);
    }
    InvokeEvent(kObjectBecameInvisible);
}

int Renderer::GetLayer() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject ? static_cast<int>(gameObject->GetLayer()) : 0;
}

int Renderer::GetMaterialInstanceID(int index) const
{
    return m_Materials[static_cast<size_t>(index)].GetInstanceID();
}

int Renderer::GetSubsetIndex(int materialIndex) const
{
    if (m_SubsetIndices.empty())
        return materialIndex;
    // Stored indices come from data: a slot past the list draws the material's own index.
    if (materialIndex < 0 || static_cast<size_t>(materialIndex) >= m_SubsetIndices.size())
        return materialIndex;
    return static_cast<int>(m_SubsetIndices[static_cast<size_t>(materialIndex)]);
}

void Renderer::RefreshMatrixAndLocalAABB()
{
    Transform* transform = GetRenderTransform();
    if (m_TransformDirty) {
        if (transform) {
            m_TransformType = transform->CalculateLocalToWorldMatrix(m_WorldMatrix);
        } else {
            m_WorldMatrix.SetIdentity();
            m_TransformType = 0;
        }
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
}

void Renderer::UpdateTransformInfo()
{
    RefreshMatrixAndLocalAABB();
    m_WorldAABB = TransformAABB(m_LocalAABB, m_WorldMatrix);
}

AABB Renderer::GetWorldAABB()
{
    RefreshTransformInfoIfDirty();
    return m_WorldAABB;
}

int Renderer::AddAsRenderNode(RenderNodeQueue& queue, int32_t callerValueA, int32_t callerValueB, int tagID)
{
    return queue.AddRenderer(*this, callerValueA, callerValueB, tagID);
}

Transform* Renderer::GetRenderTransform() const
{
    if (!m_SubsetIndices.empty()) {
        Transform* root = m_StaticBatchRoot;
        return root ? root : GetIdentityRenderTransform();
    }
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject ? gameObject->QueryTransform() : nullptr;
}

Matrix4x4f Renderer::GetLocalToWorldMatrix() const
{
    Transform* transform = GetRenderTransform();
    Matrix4x4f matrix;
    return transform ? transform->GetLocalToWorldMatrix() : matrix.SetIdentity();
}

Matrix4x4f Renderer::GetWorldToLocalMatrix() const
{
    Transform* transform = GetRenderTransform();
    Matrix4x4f matrix;
    return transform ? transform->GetWorldToLocalMatrix() : matrix.SetIdentity();
}

void Renderer::QueueNodeDirty()
{
    RendererNodeScene* scene = GetRendererNodeScene();
    if (scene && IsInScene())
        scene->SetNodeDirty(m_SceneHandle);
}

void Renderer::SetBoundsDirty()
{
    m_BoundsDirty = 1;
    QueueNodeDirty();
}

void Renderer::SetTransformDirty()
{
    m_TransformDirty = 1;
    m_BoundsDirty = 1;
    QueueNodeDirty();
}

// ---- Materials and static-batch subsets ----

void Renderer::SetMaterialCount(int count)
{
    count = std::max(count, 0);
    if (static_cast<size_t>(count) == m_Materials.size())
        return;
    m_Materials.resize_initialized(static_cast<size_t>(count), PPtr<Material>());
    SyncSubsetIndices();
    SetBoundsDirty();
}

void Renderer::SetMaterial(PPtr<Material> material, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Materials.size())
        return;
    m_Materials[static_cast<size_t>(index)] = material;
}

Material* Renderer::GetMaterialInstance(int index)
{
    // Scripts pass the index: a negative one would write before the list.
    if (index < 0)
        return nullptr;
    const size_t slot = static_cast<size_t>(index);
    Material* material = slot < m_Materials.size() ? m_Materials[slot].Resolve() : nullptr;
    Material* instance = Material::GetInstantiatedMaterial(material, this);
    if (instance != material) {
        SetMaterialCount(std::max(GetMaterialCount(), index + 1));
        m_Materials[slot] = instance;
    }
    return instance;
}

void Renderer::SyncSubsetIndices()
{
    if (!m_SubsetIndices.empty() && m_SubsetIndices.size() != m_Materials.size()) {
        const size_t oldSize = m_SubsetIndices.size();
        m_SubsetIndices.resize_uninitialized(m_Materials.size());
        for (size_t index = oldSize; index < m_SubsetIndices.size(); ++index)
            m_SubsetIndices[index] = static_cast<uint32_t>(index);
    }
    SetBoundsDirty();
}

void Renderer::SetSubsetIndex(int materialIndex, int subset)
{
    if (m_SubsetIndices.empty()) {
        m_SubsetIndices.resize_uninitialized(m_Materials.size());
        for (size_t index = 0; index < m_SubsetIndices.size(); ++index)
            m_SubsetIndices[index] = static_cast<uint32_t>(index);
    }
    if (materialIndex >= 0 && static_cast<size_t>(materialIndex) < m_SubsetIndices.size())
        m_SubsetIndices[static_cast<size_t>(materialIndex)] = static_cast<uint32_t>(subset);
    SetBoundsDirty();
}

void Renderer::ClearSubsetIndices()
{
    m_SubsetIndices.clear_dealloc();
    SetBoundsDirty();
}

// ---- Sorting ----

void Renderer::RecomputeSortingKey()
{
    m_SortingKey = MakeSortingKey(m_SortingLayerIndex, m_SortingOrder);
}

void Renderer::SetSortingLayerID(int id)
{
    if (id == m_SortingLayerID)
        return;
    const TagManager* tags = GetTagManager();
    const bool known = id == 0 || (tags && tags->IsSortingLayerUniqueIDValid(static_cast<uint32_t>(id)));
    if (!known) {
        ReportMessage(kInvalidSortingLayerText, 0, "", __LINE__, kReportError, GetInstanceID());
        return;
    }
    m_SortingLayerID = id;
    m_SortingLayerIndex = static_cast<int16_t>(SortingLayerIndexOf(id));
    RecomputeSortingKey();
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    RecomputeSortingKey();
}

EngineString Renderer::GetSortingLayerName() const
{
    return SortingLayerNameOfID(m_SortingLayerID);
}

void Renderer::SetSortingLayerName(const EngineString& name)
{
    SetSortingLayerID(SortingLayerIDOfName(name));
}

// ---- Lightmaps ----

int Renderer::GetLightmapIndex(int which) const
{
    const uint16_t index = which != 0 ? m_LightmapIndexDynamic : m_LightmapIndex;
    return index == kNoLightmapIndex ? -1 : index;
}

uint16_t LightmapIndexFromScript(int value, int contextInstanceID)
{
    if (value == -1)
        return kNoLightmapIndex;
    if (static_cast<uint32_t>(value) > static_cast<uint32_t>(kMaxLightmapIndex)) {
        ReportMessage(FormatString("Lightmap index must be less than %d", kMaxLightmapIndex).c_str(), 0, "", __LINE__,
                      kReportError, contextInstanceID);
        return kNoLightmapIndex;
    }
    return static_cast<uint16_t>(value);
}

void Renderer::SetLightmapIndex(int value, int which)
{
    (which != 0 ? m_LightmapIndexDynamic : m_LightmapIndex) = LightmapIndexFromScript(value, GetInstanceID());
}

void Renderer::SetLightmapScaleOffset(const Vector4f& value, int which)
{
    Vector4f& stored = m_LightmapST[which != 0 ? 1 : 0];
    if (stored.x == value.x && stored.y == value.y && stored.z == value.z && stored.w == value.w)
        return;
    if (!m_SubsetIndices.empty())
        ReportMessage(FormatString("The renderer %s is a part of a static batch. Setting the lightmap scale and "
                                   "offset will not affect the rendering. The scale and offset is already burnt "
                                   "into the lightmapping UVs in the static batch.",
                                   GetName())
                          .c_str(),
                      0, "", __LINE__, kReportWarning, GetInstanceID());
    stored = value;
}

// ---- Property block ----

ShaderPropertySheet& Renderer::GetOrCreatePropertyBlock()
{
    if (!m_PropertyBlock)
        m_PropertyBlock = ShaderPropertySheet::Create(kMemShader);
    return *MakePropertyBlockWritable(m_PropertyBlock, kMemShader);
}

void Renderer::SetPropertyBlock(const ShaderPropertySheet& source)
{
    if (m_PropertyBlock && m_PropertyBlock->GetHash() == source.GetHash())
        return;
    GetOrCreatePropertyBlock().CopyFrom(source);
}

void Renderer::ClearPropertyBlock()
{
    ReleasePropertyBlock(m_PropertyBlock);
}

// ---- Class ----

Transform* Renderer::GetIdentityRenderTransform()
{
    return g_IdentityRenderTransform;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Renderer)

void Renderer::RegisterClass()
{
    if (!FindClassInfo(Component::kClassID))
        Component::RegisterClass();
    RegisterObjectClass(kClassID, Component::kClassID, "Renderer", static_cast<int>(sizeof(Renderer)), &ProduceNothing,
                        true, false);
}

void Renderer::InitializeClass()
{
    // Outside the message registration window (tools that start no handler) the handlers are left out.
    if (GetMessageHandler()) {
        RegisterMessageCallback(kClassID, kOnTransformChanged, &OnTransformChanged, 0);
        RegisterMessageCallback(kClassID, kOnLayersChanged, &OnLayersChanged, 0);
    }
    SetPendingRegistrationProcessor(&ProcessRendererRegistrationsBeforeCulling);
    SetRendererSourceLookup(&FindRendererSource);
    SetRenderNodeOwnerLookup(&FindRenderNodeOwner);
    // No animation module: no material bindings to register.
}

void Renderer::PostInitializeClass()
{
    GameObject* gameObject =
        CreateGameObjectWithHideFlags("", false, kIdentityTransformHideFlags, "Transform", static_cast<char*>(nullptr));
    g_IdentityRenderTransform = gameObject ? gameObject->QueryTransform() : nullptr;
}

void Renderer::CleanupClass()
{
    g_IdentityRenderTransform = PPtr<Transform>();
    SetPendingRegistrationProcessor(nullptr);
    SetRendererSourceLookup(nullptr);
    SetRenderNodeOwnerLookup(nullptr);
    g_RendererQueue.Reset();
}

void RegisterRendererClassCallbacks()
{
    RegisterClassCallbacks(Renderer::kClassID, &Renderer::RegisterClass, &Renderer::InitializeClass,
                           &Renderer::PostInitializeClass, &Renderer::CleanupClass);
}

// ---- Bounds helpers ----

bool IsFinite(const AABB& box)
{
    const float values[6] = {box.m_Center.x, box.m_Center.y, box.m_Center.z,
                             box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
    for (float value : values) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        if ((bits & 0x7F800000u) == 0x7F800000u)
            return false;
    }
    return true;
}

namespace {
Renderer* FindRenderer(const GameObject& gameObject)
{
    return static_cast<Renderer*>(gameObject.FindComponentDerivedFrom(Renderer::kClassID));
}

bool HasExtent(const AABB& box)
{
    return box.m_Extent.x != 0.0f || box.m_Extent.y != 0.0f || box.m_Extent.z != 0.0f;
}
} // namespace

bool GetRendererWorldAABB(const GameObject& gameObject, AABB& outBounds)
{
    outBounds = AABB();
    Renderer* renderer = FindRenderer(gameObject);
    if (!renderer)
        return false;
    const AABB bounds = renderer->GetWorldAABB();
    if (!HasExtent(bounds))
        return false;
    outBounds = bounds;
    return true;
}

AABB GetRendererWorldAABB(const GameObject& gameObject)
{
    AABB bounds;
    GetRendererWorldAABB(gameObject, bounds);
    return bounds;
}

bool GetRendererBoundsInLocalSpace(const GameObject& gameObject, AABB& outBounds)
{
    outBounds = AABB();
    Renderer* renderer = FindRenderer(gameObject);
    Transform* transform = gameObject.QueryTransform();
    if (!renderer || !transform)
        return false;
    return renderer->GetLocalBoundsInSpace(transform->GetWorldToLocalMatrix(), outBounds);
}

bool Renderer::GetLocalBoundsInSpace(const Matrix4x4f& worldToSpace, AABB& outBounds)
{
    GetWorldAABB();
    if (!HasExtent(m_LocalAABB))
        return false;
    Matrix4x4f toSpace;
    MultiplyMatrices4x4(&worldToSpace, &m_WorldMatrix, &toSpace);
    outBounds = TransformAABB(m_LocalAABB, toSpace);
    return true;
}
