#include "Runtime/UI/Canvas.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyWalk.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/CanvasBatchIntermediateRenderer.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

#include <cmath>

namespace {
constexpr float kMinScaleFactor = 0.0001f;
constexpr float kConsistentMinScaleFactor = 0.001f;
constexpr int kDefaultMaterialHideFlags = 61;

int g_DefaultCanvasMaterialID = 0;

void OnCanvasTransformChanged(Component* component, int, MessageData& data)
{
    static_cast<Canvas*>(component)->OnTransformChanged(data.GetInt());
}

void OnCanvasHierarchyChangedMessage(Component* component, int, MessageData&)
{
    static_cast<Canvas*>(component)->OnCanvasHierarchyChanged();
}

Canvas* CanvasOn(const Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject ? static_cast<Canvas*>(gameObject->FindComponentExactClass(Canvas::kClassID)) : nullptr;
}

// The nearest canvas on the transform or above it, enabled or not.
Canvas* OwnerCanvasOf(Transform& transform)
{
    UpwardWalkGuard<Transform> guard;
    for (Transform* t = &transform; guard.Admits(t); t = t->GetParent())
        if (Canvas* canvas = CanvasOn(*t))
            return canvas;
    return nullptr;
}

RectTransform* RectTransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    return transform && transform->GetClassID() == RectTransform::kClassID ? static_cast<RectTransform*>(transform)
                                                                           : nullptr;
}

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result;
    MultiplyMatrices4x4(&a, &b, &result);
    return result;
}

bool ChildCanvasLess(const Canvas* a, const Canvas* b)
{
    if (a->GetRenderMode() != kCanvasScreenSpaceOverlay &&
        a->GetCachedSortingLayerValue() != b->GetCachedSortingLayerValue())
        return a->GetCachedSortingLayerValue() < b->GetCachedSortingLayerValue();
    if (a->GetSortingOrder() != b->GetSortingOrder())
        return a->GetSortingOrder() < b->GetSortingOrder();
    const float orderA = a->GetHierarchyOrder();
    const float orderB = b->GetHierarchyOrder();
    if (orderA == -1)
        return false;
    if (orderB == -1)
        return true;
    return orderA < orderB;
}

// Insertion sort: defined for any comparator, and the lists are short.
template <typename Less> void InsertionSort(dynamic_array<Canvas*>& list, Less less)
{
    for (size_t i = 1; i < list.size(); ++i) {
        Canvas* moving = list[i];
        size_t j = i;
        while (j > 0 && less(moving, list[j - 1])) {
            list[j] = list[j - 1];
            --j;
        }
        list[j] = moving;
    }
}

bool RemoveFrom(dynamic_array<Canvas*>& list, const Canvas* canvas)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == canvas) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}
} // namespace

Canvas::Canvas(int label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ChildCanvases(kMemDynamicArray), m_PendingRenderers(kMemDynamicArray)
{
    m_RenderData.owner = this;
}

Canvas::~Canvas()
{
    // PrepareForDeletion unlinked on the deleting thread; here only an object that never left the registry does.
    CheckNotLinkedOnBatchDeleteThread(IsLinked(), "A canvas was still linked to other canvases or renderers when the "
                                                  "deletion thread destroyed it");
    if (!IsBatchDeleteThread()) {
        Detach();
        ReleaseBatchResources(false);
    }
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Canvas)

void Canvas::RegisterClass()
{
    RegisterDerivedClass<Canvas, Behaviour>("Canvas", false);
}

void Canvas::InitializeClass()
{
    CreateCanvasManager();
    InstallCanvasFrameHooks();
    if (!GetMessageHandler())
        return;
    RegisterMessageCallback(kClassID, kOnTransformChanged, &OnCanvasTransformChanged, kMessageParameterInt);
    RegisterMessageCallback(kClassID, kOnCanvasHierarchyChanged, &OnCanvasHierarchyChangedMessage,
                            kMessageParameterNone);
}

void Canvas::CleanupClass()
{
    RemoveCanvasFrameHooks();
    DestroyCanvasManager();
    CanvasBatchIntermediateRenderer::ReleasePool();
    g_DefaultCanvasMaterialID = 0;
}

void Canvas::Reset()
{
    Behaviour::Reset();
    m_RenderMode = kCanvasWorldSpace;
    m_Camera = PPtr<Camera>();
    m_PlaneDistance = 100;
    m_PixelPerfect = false;
    m_ReceivesEvents = true;
    m_OverrideSorting = false;
    m_OverridePixelPerfect = false;
    m_SortingBucketNormalizedSize = 0;
    m_SortingLayerID = 0;
    m_SortingOrder = 0;
    m_TargetDisplay = 0;
}

// ---- Effective values ----

Canvas* Canvas::GetRootCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

const Canvas* Canvas::GetRootCanvas() const
{
    return const_cast<Canvas*>(this)->GetRootCanvas();
}

namespace {
const Canvas* SortingRootOf(const Canvas& canvas)
{
    const Canvas* current = &canvas;
    while (current->GetParentCanvas() && !current->GetOverrideSorting())
        current = current->GetParentCanvas();
    return current;
}
} // namespace

int Canvas::GetRenderMode() const
{
    const Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == kCanvasScreenSpaceCamera && !root->m_Camera.Resolve())
        return kCanvasScreenSpaceOverlay;
    return root->m_RenderMode;
}

void Canvas::SetRenderMode(int mode)
{
    Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == mode)
        return;
    root->m_RenderMode = mode;
    if (mode == kCanvasScreenSpaceOverlay) {
        TagManager* tags = GetTagManager();
        root->m_SortingLayerID = tags ? static_cast<int32_t>(tags->GetSortingLayerUniqueIDFromName("Default")) : 0;
        root->RefreshSortingLayerValue();
    }
    root->UpdateCanvasRectTransform(true);
}

float Canvas::GetScaleFactor() const
{
    return GetRootCanvas()->m_ScaleFactor;
}

void Canvas::SetScaleFactor(float scale)
{
    Canvas* root = GetRootCanvas();
    if (std::isnan(scale))
        return;
    if (scale < kMinScaleFactor)
        scale = kMinScaleFactor;
    if (scale == root->m_ScaleFactor)
        return;
    root->m_ScaleFactor = scale;
    root->UpdateCanvasRectTransform(true);
    BroadcastDimensionsChanged();
}

float Canvas::GetReferencePixelsPerUnit() const
{
    return GetRootCanvas()->m_ReferencePixelsPerUnit;
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas* root = GetRootCanvas();
    if (std::isnan(value))
        return;
    if (value < kMinScaleFactor)
        value = kMinScaleFactor;
    if (value == root->m_ReferencePixelsPerUnit)
        return;
    root->m_ReferencePixelsPerUnit = value;
    BroadcastDimensionsChanged();
}

bool Canvas::GetPixelPerfect() const
{
    const Canvas* current = this;
    while (current->m_ParentCanvas && !current->m_OverridePixelPerfect)
        current = current->m_ParentCanvas;
    return current->m_PixelPerfect;
}

void Canvas::SetPixelPerfect(bool value)
{
    if (m_PixelPerfect == value)
        return;
    m_PixelPerfect = value;
    BroadcastDimensionsChanged();
}

void Canvas::SetPlaneDistance(float distance)
{
    m_PlaneDistance = distance;
    if (!IsRootCanvas())
        return;
    if (CanvasManager* manager = GetCanvasManager())
        manager->SortRootCanvases();
    SetDirty(kCanvasGeometryDirty | kCanvasElementsDirty);
}

int Canvas::GetSortingOrder() const
{
    return SortingRootOf(*this)->m_SortingOrder;
}

void Canvas::SetSortingOrder(int order)
{
    if (m_ParentCanvas && !m_OverrideSorting)
        return;
    // Stored in 16 bits: orders outside -32768..32767 wrap.
    m_SortingOrder = static_cast<int16_t>(order);
    if (GetRenderMode() == kCanvasScreenSpaceOverlay)
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortRootCanvases();
}

int Canvas::GetSortingLayerID() const
{
    return SortingRootOf(*this)->m_SortingLayerID;
}

void Canvas::SetSortingLayerID(int id)
{
    if (GetRenderMode() == kCanvasScreenSpaceOverlay || (m_ParentCanvas && !m_OverrideSorting))
        return;
    TagManager* tags = GetTagManager();
    if (!tags || !tags->IsSortingLayerUniqueIDValid(static_cast<uint32_t>(id)))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    RefreshSortingLayerValue();
}

EngineString Canvas::GetSortingLayerName() const
{
    return SortingLayerNameOfID(m_SortingLayerID);
}

void Canvas::SetSortingLayerName(const EngineString& name)
{
    SetSortingLayerID(SortingLayerIDOfName(name));
}

int Canvas::GetSortingLayerValue() const
{
    return SortingRootOf(*this)->m_CachedSortingLayerValue;
}

void Canvas::RefreshSortingLayerValue()
{
    TagManager* tags = GetTagManager();
    m_CachedSortingLayerValue = static_cast<int16_t>(
        tags ? tags->GetSortingLayerIndexFromUniqueID(static_cast<uint32_t>(m_SortingLayerID)) : 0);
}

int Canvas::GetTargetDisplay() const
{
    return GetRootCanvas()->m_TargetDisplay;
}

void Canvas::SetTargetDisplay(int display)
{
    if (!IsRootCanvas() || GetRenderMode() != kCanvasScreenSpaceOverlay)
        return;
    // Stored in 8 bits: displays outside -128..127 wrap.
    m_TargetDisplay = static_cast<int8_t>(display);
}

float Canvas::GetSortingGridNormalizedSize() const
{
    const float size = GetRootCanvas()->m_SortingBucketNormalizedSize;
    return size == 0 ? 0.1f : size;
}

void Canvas::SetSortingGridNormalizedSize(float value)
{
    if (!IsRootCanvas() || std::isnan(value))
        return;
    value = value < 0 ? 0 : (value > 1 ? 1 : value);
    if (value == m_SortingBucketNormalizedSize)
        return;
    m_SortingBucketNormalizedSize = value;
    SetDirty(kCanvasGeometryDirty | kCanvasElementsDirty);
}

Camera* Canvas::GetWorldCamera() const
{
    return GetRootCanvas()->m_Camera.Resolve();
}

void Canvas::SetWorldCamera(Camera* camera)
{
    GetRootCanvas()->m_Camera = camera;
}

Rectf Canvas::GetPixelRect() const
{
    if (GetRenderMode() == kCanvasScreenSpaceCamera)
        if (Camera* camera = GetWorldCamera())
            return camera->GetPixelRect();
    const ScreenManagerWin* screen = GetScreenManager();
    return screen ? Rectf(0, 0, static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight()))
                  : Rectf(0, 0, 0, 0);
}

Material* Canvas::GetDefaultCanvasMaterial()
{
    if (Object* existing = FindObjectInInstanceIDMap(g_DefaultCanvasMaterialID))
        if (existing->GetClassID() == Material::kClassID)
            return static_cast<Material*>(existing);
    Shader* shader = FindShaderByName("UI/Default");
    if (!shader)
        shader = Shader::FindBuiltin("UI/UI-Default.shader");
    if (!shader)
        shader = Shader::GetErrorShader();
    if (!shader)
        return nullptr;
    Material* material = Material::CreateMaterial(shader->GetInstanceID(), kDefaultMaterialHideFlags);
    if (!material)
        return nullptr;
    material->SetName("Default UI Material");
    g_DefaultCanvasMaterialID = material->GetInstanceID();
    return material;
}

// ---- Geometry ----

Matrix4x4f Canvas::GetCanvasMatrix() const
{
    const Canvas* root = GetRootCanvas();
    GameObject* gameObject = root->GetGameObjectPtr();
    Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    return transform ? transform->GetWorldToLocalMatrix() : IdentityMatrix4x4();
}

float Canvas::GetInheritedAlpha() const
{
    // From the root down, so that no walk recurses.
    dynamic_array<const Canvas*> chain(kMemTempAlloc);
    for (const Canvas* canvas = this; canvas; canvas = canvas->m_ParentCanvas)
        chain.push_back(canvas);
    float alpha = 1;
    for (size_t i = chain.size(); i-- > 0;) {
        const Canvas* canvas = chain[i];
        GameObject* gameObject = canvas->GetGameObjectPtr();
        Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
        if (!transform)
            continue;
        const Canvas* parent = canvas->m_ParentCanvas;
        const Transform* stop = nullptr;
        if (parent && parent->GetGameObjectPtr())
            stop = parent->GetGameObjectPtr()->QueryTransform();
        alpha = CanvasGroupAlphaBetween(*transform, stop, alpha);
    }
    return alpha;
}

void Canvas::MarkBoundsDirty()
{
    for (Canvas* canvas = this; canvas; canvas = canvas->m_ParentCanvas)
        canvas->m_BoundsDirty = true;
}

void Canvas::UpdateCanvasRectTransform(bool force)
{
    if (!IsRootCanvas())
        return;
    const int mode = GetRenderMode();
    if (mode != kCanvasScreenSpaceOverlay && mode != kCanvasScreenSpaceCamera)
        return;
    RectTransform* rect = RectTransformOf(*this);
    if (!rect)
        return;
    rect->SetAnchorMin(Vector2f(0, 0));
    rect->SetAnchorMax(Vector2f(0, 0));
    rect->SetPivot(Vector2f(0.5f, 0.5f));

    Camera* camera = mode == kCanvasScreenSpaceCamera ? GetWorldCamera() : nullptr;
    const Rectf pixels = GetPixelRect();
    float unitsPerPixel = 1;
    if (camera && pixels.height != 0) {
        if (camera->GetOrthographic())
            unitsPerPixel = 2 * camera->GetOrthographicSize() / pixels.height;
        else
            unitsPerPixel =
                std::tan(camera->GetFieldOfView() * 0.5f * 0.0174532924f) * 2 * m_PlaneDistance / pixels.height;
    }
    const float scale = m_ScaleFactor;
    const Vector2f size(pixels.width / scale, pixels.height / scale);
    if (!(size == rect->GetSizeDelta()))
        rect->SetSizeDelta(size);

    int mask = 0;
    const Vector3f localScale = camera ? Vector3f(scale * unitsPerPixel, scale * unitsPerPixel, scale * unitsPerPixel)
                                       : Vector3f(scale, scale, 1);
    if (!(localScale == rect->GetLocalScale())) {
        rect->SetLocalScaleWithoutNotification(localScale);
        mask |= kScaleChanged;
    }
    if (!camera) {
        rect->SetAnchoredPosition(Vector2f(pixels.width / 2, pixels.height / 2));
        const Quaternionf rotation = rect->GetRotation();
        if (!(rotation == Quaternionf::Identity())) {
            rect->SetRotationWithoutNotification(Quaternionf::Identity());
            mask |= kRotationChanged;
        }
    } else if (force) {
        mask |= PlaceInFrontOfCamera();
    }
    if (mask != 0)
        rect->SendTransformChanged(mask);
}

int Canvas::PlaceInFrontOfCamera()
{
    if (!IsRootCanvas() || GetRenderMode() != kCanvasScreenSpaceCamera)
        return 0;
    Camera* camera = GetWorldCamera();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    Transform* cameraTransform =
        camera && camera->GetGameObjectPtr() ? camera->GetGameObject().QueryTransform() : nullptr;
    if (!transform || !cameraTransform || cameraTransform->IsChildOf(*transform))
        return 0;
    int mask = 0;
    Vector3f cameraPosition;
    Quaternionf cameraRotation;
    cameraTransform->GetPositionAndRotation(cameraPosition, cameraRotation);
    const Vector3f position = cameraPosition + RotateByQuaternion(cameraRotation, Vector3f(0, 0, m_PlaneDistance));
    if (!(position == transform->GetPosition())) {
        transform->SetPositionWithoutNotification(position);
        mask |= kPositionChanged;
    }
    if (!(cameraRotation == transform->GetRotation())) {
        transform->SetRotationWithoutNotification(cameraRotation);
        mask |= kRotationChanged;
    }
    return mask;
}

// ---- Nesting ----

void Canvas::FindParentCanvas()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    Canvas* found = nullptr;
    if (transform) {
        UpwardWalkGuard<Transform> guard(transform);
        for (Transform* t = transform->GetParent(); guard.Admits(t); t = t->GetParent()) {
            Canvas* candidate = CanvasOn(*t);
            // Only canvases in their managers: one that is leaving must not become anyone's parent.
            if (candidate && candidate != this && candidate->m_InManager && candidate->GetEnabled() &&
                candidate->IsActive()) {
                found = candidate;
                break;
            }
        }
    }
    if (found == m_ParentCanvas)
        return;
    if (m_ParentCanvas)
        m_ParentCanvas->MarkBoundsDirty();
    if (found)
        found->MarkBoundsDirty();
    CanvasManager* manager = GetCanvasManager();
    if (!m_ParentCanvas || m_OverrideSorting) {
        if (manager)
            manager->RemoveRootCanvas(*this);
    } else {
        RemoveFromParent();
    }
    m_ParentCanvas = found;
    if (!found || m_OverrideSorting) {
        if (manager)
            manager->AddRootCanvas(*this);
    } else {
        AppendToParent(*found);
    }
    m_RenderData.canvasMatrix = GetCanvasMatrix();
    SetDirty(kCanvasGeometryDirty | kCanvasElementsDirty);
}

void Canvas::AppendToParent(Canvas& parent)
{
    for (Canvas* child : parent.m_ChildCanvases)
        if (child == this)
            return;
    parent.m_ChildCanvases.push_back(this);
    parent.SetDirty(kCanvasElementsDirty);
}

void Canvas::RemoveFromParent()
{
    if (!m_ParentCanvas)
        return;
    if (RemoveFrom(m_ParentCanvas->m_ChildCanvases, this))
        m_ParentCanvas->SetDirty(kCanvasElementsDirty);
    CanvasManager::ForgetCanvas(*this);
}

void Canvas::SetOverrideSorting(bool value)
{
    if (!m_ParentCanvas || value == m_OverrideSorting)
        return;
    m_OverrideSorting = value;
    CanvasManager* manager = GetCanvasManager();
    if (value) {
        if (RemoveFrom(m_ParentCanvas->m_ChildCanvases, this))
            m_ParentCanvas->SetDirty(kCanvasElementsDirty);
        if (manager)
            manager->AddRootCanvas(*this);
    } else {
        AppendToParent(*m_ParentCanvas);
        if (manager)
            manager->RemoveRootCanvas(*this);
    }
    BroadcastHierarchyChanged();
    m_RenderData.canvasMatrix = GetCanvasMatrix();
    SetDirty(kCanvasGeometryDirty | kCanvasElementsDirty);
}

void Canvas::BroadcastHierarchyChanged()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    if (!transform || !GetMessageHandler())
        return;
    MessageData data;
    transform->BroadcastMessage(kOnCanvasHierarchyChanged, data);
}

void Canvas::BroadcastDimensionsChanged()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    if (!transform || !GetMessageHandler())
        return;
    MessageData data;
    transform->BroadcastMessage(kOnRectTransformDimensionsChange, data);
}

// ---- Life cycle ----

void Canvas::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    SetDirty(kCanvasGeometryDirty | kCanvasElementsDirty);
    if (m_InManager && (mode & (1 | 4))) {
        m_NeedsRectUpdate = true;
        BroadcastDimensionsChanged();
    }
    if (mode & (1 | 4 | 8))
        RefreshSortingLayerValue();
}

void Canvas::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (!(m_ScaleFactor >= kConsistentMinScaleFactor))
        m_ScaleFactor = kConsistentMinScaleFactor;
    CanvasManager* manager = GetCanvasManager();
    if (m_ParentCanvas && !m_OverrideSorting) {
        AppendToParent(*m_ParentCanvas);
        if (manager)
            manager->RemoveRootCanvas(*this);
    } else if (m_ParentCanvas && m_OverrideSorting) {
        if (RemoveFrom(m_ParentCanvas->m_ChildCanvases, this))
            m_ParentCanvas->SetDirty(kCanvasElementsDirty);
        if (manager && m_InManager)
            manager->AddRootCanvas(*this);
    }
    if (manager && GetRenderMode() == kCanvasScreenSpaceOverlay)
        manager->SortRootCanvases();
    SetDirty(kCanvasGeometryDirty | kCanvasElementsDirty);
}

void Canvas::AddToManager()
{
    m_InManager = true;
    if (CanvasManager* manager = GetCanvasManager())
        manager->AddRootCanvas(*this);
    RefreshSortingLayerValue();
    BroadcastHierarchyChanged();
    // Without message handlers (tools, tests of the bare class) the canvas still finds its parent.
    if (!GetMessageHandler())
        FindParentCanvas();
    m_RenderData.canvasMatrix = GetCanvasMatrix();
    SetDirty(kCanvasGeometryDirty | kCanvasElementsDirty);
    if (m_ParentCanvas)
        m_ParentCanvas->SetDirty(kCanvasGeometryDirty | kCanvasElementsDirty);
}

void Canvas::RemoveFromManager()
{
    if (!m_InManager)
        return;
    m_InManager = false;
    if (!m_ParentCanvas || m_OverrideSorting) {
        if (CanvasManager* manager = GetCanvasManager())
            manager->RemoveRootCanvas(*this);
    } else {
        RemoveFromParent();
    }
    BroadcastHierarchyChanged();
    Detach();
}

void Canvas::Detach()
{
    CanvasManager* manager = GetCanvasManager();
    if (manager)
        manager->RemoveRootCanvas(*this);
    if (m_ParentCanvas && RemoveFrom(m_ParentCanvas->m_ChildCanvases, this))
        m_ParentCanvas->SetDirty(kCanvasElementsDirty);
    // Nested canvases still here (they did not hear of the change) become roots rather than keep a pointer here.
    while (!m_ChildCanvases.empty()) {
        Canvas* child = m_ChildCanvases.back();
        m_ChildCanvases.pop_back();
        child->m_ParentCanvas = nullptr;
        if (manager && child->m_InManager)
            manager->AddRootCanvas(*child);
        child->SetDirty(kCanvasGeometryDirty | kCanvasElementsDirty);
    }
    if (manager)
        for (Canvas* root : manager->GetRootCanvases())
            if (root->m_ParentCanvas == this)
                root->m_ParentCanvas = nullptr;
    m_ParentCanvas = nullptr;
    m_InManager = false;
    CanvasManager::ForgetCanvas(*this);
    m_RenderData.Release();
    // Renderers handed to cameras this frame stay in the cameras' lists; they stop pointing here.
    CanvasBatchIntermediateRenderer::UnlinkAll(m_IntermediateRenderers);
}

bool Canvas::IsLinked() const
{
    return m_InManager || m_ParentCanvas || !m_ChildCanvases.empty() || !m_PendingRenderers.empty() ||
           !m_RenderData.elementPointers.empty() || m_IntermediateRenderers != nullptr;
}

void Canvas::PrepareForDeletion()
{
    // Runs on the deleting thread while every object of the batch is still allocated; the destructor may run later
    // on the deletion thread, after other batches were prepared, so every shared link goes here.
    Detach();
    ReleaseBatchResources(false);
}

void Canvas::OnTransformChanged(int mask)
{
    if (!m_InManager)
        return;
    if (mask & kParentChanged)
        FindParentCanvas();
    if ((mask & kSiblingOrderChanged) && m_ParentCanvas)
        m_ParentCanvas->SetDirty(kCanvasElementsDirty);
    GameObject* gameObject = GetGameObjectPtr();
    if (Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr) {
        WalkSubtree(*transform, 0, [&](Transform& node, int, int&) {
            GameObject* owner = node.GetGameObjectPtr();
            if (!owner)
                return false;
            if (&node != transform && owner->FindComponentExactClass(kClassID))
                return false;
            if (auto* renderer = static_cast<CanvasRenderer*>(owner->FindComponentExactClass(CanvasRenderer::kClassID)))
                if (renderer->GetCanvas() == this)
                    renderer->MarkMovedWithCanvas();
            return true;
        });
    }
    m_RenderData.canvasMatrix = GetCanvasMatrix();
    SetDirty(kCanvasGeometryDirty | kCanvasElementsDirty);
}

void Canvas::OnCanvasHierarchyChanged()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->MarkAllForRebuild();
    if (m_InManager)
        FindParentCanvas();
}

// ---- Element list ----

void Canvas::AppendMarker(Canvas& nested)
{
    CanvasRenderElement& element = m_RenderData.AppendElement();
    element.isNestedCanvas = true;
    element.elementIndex = static_cast<int32_t>(m_RenderData.elements.size() - 1);
    GameObject* gameObject = nested.GetGameObjectPtr();
    Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    if (!transform)
        return;
    element.localToCanvas = Multiply(m_RenderData.canvasMatrix, transform->GetLocalToWorldMatrix());
    Rectf rect;
    if (transform->GetClassID() == RectTransform::kClassID)
        rect = static_cast<RectTransform*>(transform)->GetRect();
    element.localBounds =
        MinMaxBounds(Vector3f(rect.x, rect.y, 0), Vector3f(rect.x + rect.width, rect.y + rect.height, 0));
    element.UpdateCanvasBounds();
}

void Canvas::RebuildRenderData()
{
    m_RenderData.Clear();
    m_RenderData.canvasMatrix = GetCanvasMatrix();
    for (Canvas* child : m_ChildCanvases)
        child->m_HierarchyOrder = -1;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject ? gameObject->QueryTransform() : nullptr;
    int metCanvases = 0;
    if (root) {
        WalkSubtree(
            *root, 0,
            [&](Transform& node, int, int& childValue) {
                GameObject* owner = node.GetGameObjectPtr();
                auto* renderer =
                    owner ? static_cast<CanvasRenderer*>(owner->FindComponentExactClass(CanvasRenderer::kClassID))
                          : nullptr;
                if (!renderer || !owner->IsActive())
                    return true;
                Canvas* ownerCanvas = OwnerCanvasOf(node);
                if (ownerCanvas == this) {
                    renderer->RegisterElement(*this, false);
                    childValue = 1;
                    return true;
                }
                Canvas* nested = ownerCanvas;
                UpwardWalkGuard<Canvas> guard;
                while (nested && nested->m_ParentCanvas && nested->m_ParentCanvas != this && guard.Admits(nested))
                    nested = nested->m_ParentCanvas;
                if (nested && nested->m_ParentCanvas == this && nested->m_HierarchyOrder == -1) {
                    AppendMarker(*nested);
                    nested->m_HierarchyOrder = static_cast<float>(metCanvases++);
                }
                return false;
            },
            [&](Transform& node, int childValue) {
                if (childValue != 1)
                    return;
                GameObject* owner = node.GetGameObjectPtr();
                auto* renderer =
                    owner ? static_cast<CanvasRenderer*>(owner->FindComponentExactClass(CanvasRenderer::kClassID))
                          : nullptr;
                if (renderer && renderer->GetHasPopInstruction() && owner->IsActive())
                    renderer->RegisterElement(*this, true);
            });
    }
    InsertionSort(m_ChildCanvases, &ChildCanvasLess);
    int counter = 0;
    const_cast<Canvas*>(SortingRootOf(*this))->NumberDepths(counter);
    m_RenderData.dirty = static_cast<uint16_t>((m_RenderData.dirty & ~kCanvasElementsDirty) | kCanvasGeometryDirty);
}

void Canvas::NumberDepths(int& counter)
{
    struct Frame
    {
        Canvas* canvas;
        size_t pointer;
        int position;
        size_t child;
    };
    InlineStack<Frame> stack;
    stack.Push(Frame{this, 0, 0, 0});
    while (!stack.Empty()) {
        Frame& frame = stack.Top();
        dynamic_array<CanvasRendererHandle*>& pointers = frame.canvas->m_RenderData.elementPointers;
        dynamic_array<Canvas*>& children = frame.canvas->m_ChildCanvases;
        Canvas* next = nullptr;
        if (frame.pointer < pointers.size()) {
            CanvasRendererHandle* handle = pointers[frame.pointer];
            if (!handle) {
                ++frame.pointer;
                ++frame.position;
            } else if (handle->elementIndex > frame.position && frame.child < children.size()) {
                next = children[frame.child++];
                ++frame.position;
            } else {
                handle->absoluteDepth = counter++;
                ++frame.pointer;
                ++frame.position;
            }
        } else if (frame.child < children.size()) {
            next = children[frame.child++];
        } else {
            stack.Pop();
            continue;
        }
        // Nesting is bounded by the hierarchy, but a damaged child list must not send the walk round for ever.
        if (next && stack.Size() < 4096)
            stack.Push(Frame{next, 0, 0, 0});
    }
}
