#include "Runtime/UI/CanvasRenderer.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyWalk.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"

#include <algorithm>
#include <climits>

namespace {
constexpr int kAlpha8Format = 1;

void OnRendererTransformChanged(Component* component, int, MessageData& data)
{
    static_cast<CanvasRenderer*>(component)->OnTransformChanged(data.GetInt());
}

void OnRendererGroupChanged(Component* component, int, MessageData&)
{
    static_cast<CanvasRenderer*>(component)->MarkDirty(kRendererGroupAlphaChange);
}

void OnRendererHierarchyChanged(Component* component, int, MessageData&)
{
    static_cast<CanvasRenderer*>(component)->OnCanvasHierarchyChanged();
}

Canvas* FirstCanvasAbove(Transform* transform)
{
    UpwardWalkGuard<Transform> guard;
    for (Transform* t = transform; guard.Admits(t); t = t->GetParent())
        if (GameObject* gameObject = t->GetGameObjectPtr())
            if (Component* canvas = gameObject->FindComponentExactClass(Canvas::kClassID))
                return static_cast<Canvas*>(canvas);
    return nullptr;
}

// Dirty bit 4 on each parent canvas upward, up to the first that has elements.
void FlagParentCanvasesForRebuild(Canvas* canvas)
{
    if (!canvas)
        return;
    UpwardWalkGuard<Canvas> guard(canvas);
    for (Canvas* parent = canvas->GetParentCanvas(); guard.Admits(parent); parent = parent->GetParentCanvas()) {
        parent->SetDirty(kCanvasElementsDirty);
        if (!parent->GetRenderData().elements.empty())
            break;
    }
}

bool IsPixelPerfectScreenCanvas(const Canvas* canvas)
{
    return canvas && canvas->GetRenderMode() != kCanvasWorldSpace && canvas->GetPixelPerfect();
}

int MaterialCountFor(int materials, int subMeshes)
{
    return std::min(std::min(materials, subMeshes), kMaxCanvasSubMeshes);
}
} // namespace

CanvasRenderer::CanvasRenderer(int label, ObjectCreationMode mode)
    : Component(label, mode), m_SubMeshes(kMemDynamicArray), m_Materials(kMemDynamicArray),
      m_PopMaterials(kMemDynamicArray)
{
}

CanvasRenderer::~CanvasRenderer()
{
    // PrepareForDeletion unlinked on the deleting thread; here only an object that never left the registry does.
    CheckNotLinkedOnBatchDeleteThread(IsLinked(),
                                      "A canvas renderer still had an element or a pending change in a canvas when "
                                      "the deletion thread destroyed it");
    if (!IsBatchDeleteThread())
        ReleaseElements();
    if (m_MeshData)
        m_MeshData->Release();
    m_MeshData = nullptr;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(CanvasRenderer)

void CanvasRenderer::RegisterClass()
{
    RegisterDerivedClass<CanvasRenderer, Component>("CanvasRenderer", false);
}

void CanvasRenderer::InitializeClass()
{
    if (!GetMessageHandler())
        return;
    RegisterMessageCallback(kClassID, kOnTransformChanged, &OnRendererTransformChanged, kMessageParameterInt);
    RegisterMessageCallback(kClassID, kOnCanvasGroupChanged, &OnRendererGroupChanged, kMessageParameterNone);
    RegisterMessageCallback(kClassID, kOnCanvasHierarchyChanged, &OnRendererHierarchyChanged, kMessageParameterNone);
}

Canvas* CanvasRenderer::GetCanvas() const
{
    // A registered element's render data lives in its canvas and outlives neither side of the link.
    if (m_MainHandle.renderData && m_MainHandle.renderData->owner &&
        m_MainHandle.renderData->owner->GetInstanceID() == m_CanvasID)
        return m_MainHandle.renderData->owner;
    Object* object = m_CanvasID ? FindObjectInInstanceIDMap(m_CanvasID) : nullptr;
    return object && object->GetClassID() == Canvas::kClassID ? static_cast<Canvas*>(object) : nullptr;
}

void CanvasRenderer::SetCanvas(Canvas* canvas)
{
    m_CanvasID = canvas ? canvas->GetInstanceID() : 0;
}

void CanvasRenderer::Queue()
{
    // Listed once: a renderer leaves the list before it changes canvas.
    if (m_QueuedIn)
        return;
    CanvasManager::AddDirtyRenderer(GetCanvas(), *this);
}

void CanvasRenderer::MarkDirty(uint16_t bits)
{
    m_DirtyFlags = static_cast<uint16_t>(m_DirtyFlags | bits);
    Queue();
}

void CanvasRenderer::LeaveCanvas()
{
    if (m_QueuedIn)
        CanvasManager::RemoveDirtyRenderer(m_QueuedIn, *this);
}

// ---- State set by scripts ----

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    if (m_MeshData)
        m_MeshData->Release();
    m_MeshData = nullptr;
    m_SubMeshes.clear();
    m_LocalBounds = MinMaxBounds();
    if (mesh) {
        m_MeshData = mesh->AcquireSharedData();
        m_LocalBounds = MinMaxBounds(mesh->GetBounds());
        const int count = mesh->GetSubMeshCount();
        if (count > kMaxCanvasSubMeshes)
            ORBEL_WARNING(FormatString("Mesh has more than the %d submeshes. Extra submeshes will be ignored.",
                                       kMaxCanvasSubMeshes)
                              .c_str());
        for (int i = 0; i < count; ++i)
            m_SubMeshes.push_back(mesh->GetSubMesh(i));
    }
    MarkDirty(kRendererMeshChange);
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    if (!(color == m_Color))
        m_Color = color;
    MarkDirty(kRendererColorChange);
}

void CanvasRenderer::SetListSize(dynamic_array<int32_t>& list, int count)
{
    // Scripts give the count: only the first 8 entries are ever drawn, so a list past the cap would be memory
    // spent for nothing.
    count = std::clamp(count, 0, kMaxCanvasMaterialListSize);
    if (static_cast<size_t>(count) == list.size())
        return;
    list.resize_initialized(static_cast<size_t>(count), 0);
    MarkDirty(kRendererMaterialChange);
}

bool CanvasRenderer::SetListEntry(dynamic_array<int32_t>& list, Material* material, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= list.size()) {
        ORBEL_ERROR("Failed setting material. Index is out of bounds.");
        return false;
    }
    int32_t& entry = list[static_cast<size_t>(index)];
    Material* previous = PPtr<Material>(entry).Resolve();
    entry = material ? material->GetInstanceID() : 0;
    if (previous == material)
        return false;
    MarkDirty(kRendererMaterialChange);
    return true;
}

Material* CanvasRenderer::GetListEntry(const dynamic_array<int32_t>& list, int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return nullptr;
    return PPtr<Material>(list[static_cast<size_t>(index)]).Resolve();
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    const int32_t previousTexture = m_Texture;
    const bool previousAlpha = m_IsAlphaTexture;
    if (texture) {
        m_Texture = texture->GetDeviceTextureId();
        m_TexelSize[0] = texture->GetTexelSizeX();
        m_TexelSize[1] = texture->GetTexelSizeY();
        m_TextureSize[0] = static_cast<float>(texture->GetDataWidth());
        m_TextureSize[1] = static_cast<float>(texture->GetDataHeight());
        m_IsAlphaTexture = texture->GetClassID() == Texture2D::kClassID &&
                           static_cast<Texture2D*>(texture)->GetTextureFormat() == kAlpha8Format;
    } else {
        m_Texture = 0;
        m_TexelSize[0] = m_TexelSize[1] = 0;
        m_TextureSize[0] = m_TextureSize[1] = 0;
        m_IsAlphaTexture = false;
    }
    if (m_Texture != previousTexture || m_IsAlphaTexture != previousAlpha)
        MarkDirty(kRendererMaterialChange);
}

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    if (m_HasRectClipping && rect.x == m_ClipRect.x && rect.y == m_ClipRect.y && rect.width == m_ClipRect.width &&
        rect.height == m_ClipRect.height)
        return;
    m_ClipRect = rect;
    m_HasRectClipping = true;
    MarkDirty(kRendererClipChange);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_HasRectClipping)
        return;
    m_HasRectClipping = false;
    MarkDirty(kRendererClipChange);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (cull == m_Cull)
        return;
    m_Cull = cull;
    MarkDirty(kRendererCullChange);
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (value == m_HasPopInstruction)
        return;
    m_HasPopInstruction = value;
    if (m_MainHandle.renderData)
        m_MainHandle.renderData->SetDirty(kCanvasElementsDirty);
    else if (Canvas* canvas = GetCanvas())
        canvas->SetDirty(kCanvasElementsDirty);
}

void CanvasRenderer::Clear()
{
    SetMesh(nullptr);
    m_Color = ColorRGBAf(1, 1, 1, 1);
    SetMaterialCount(0);
    const bool hadTexture = m_Texture != 0 || m_IsAlphaTexture;
    m_Texture = 0;
    m_TexelSize[0] = m_TexelSize[1] = 0;
    m_TextureSize[0] = m_TextureSize[1] = 0;
    m_IsAlphaTexture = false;
    if (hadTexture)
        MarkDirty(kRendererMaterialChange);
    MarkDirty(kRendererClearChange);
}

// ---- Elements ----

void CanvasRenderer::RegisterElement(Canvas& canvas, bool pop)
{
    Canvas* current = GetCanvas();
    if (current != &canvas) {
        LeaveCanvas();
        SetCanvas(&canvas);
    }
    CanvasRendererHandle& handle = pop ? m_PopHandle : m_MainHandle;
    // A handle is listed by one render data at a time.
    if (handle.renderData)
        handle.renderData->ReleaseHandle(handle);
    canvas.GetRenderData().Register(handle);
    m_DirtyFlags = static_cast<uint16_t>(m_DirtyFlags | kRendererNewElement);
    m_AddedVertices = 0;
    m_AddedIndices = 0;
    Queue();
}

void CanvasRenderer::ReleaseElements()
{
    if (m_MainHandle.renderData)
        m_MainHandle.renderData->ReleaseHandle(m_MainHandle);
    if (m_PopHandle.renderData)
        m_PopHandle.renderData->ReleaseHandle(m_PopHandle);
    LeaveCanvas();
}

void CanvasRenderer::PrepareForDeletion()
{
    ReleaseElements();
    // Wholesale deletion may have freed the canvas's game object: the clear must not queue anywhere.
    SetCanvas(nullptr);
    Clear();
    LeaveCanvas();
}

void CanvasRenderer::WillDestroyComponent()
{
    LeaveCanvas();
}

void CanvasRenderer::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    GameObject* gameObject = GetGameObjectPtr();
    if (!gameObject || !gameObject->IsActive() || m_MainHandle.renderData || (mode & 1))
        return;
    Canvas* canvas = FirstCanvasAbove(gameObject->QueryTransform());
    if (canvas != GetCanvas())
        LeaveCanvas();
    SetCanvas(canvas);
    if (!canvas)
        return;
    canvas->SetDirty(kCanvasElementsDirty);
    FlagParentCanvasesForRebuild(canvas);
}

void CanvasRenderer::CheckConsistency()
{
    Component::CheckConsistency();
    if (m_MainHandle.renderData)
        m_MainHandle.renderData->SetDirty(kCanvasElementsDirty);
}

bool CanvasRenderer::FindCanvas()
{
    GameObject* gameObject = GetGameObjectPtr();
    Canvas* found = gameObject ? FirstCanvasAbove(gameObject->QueryTransform()) : nullptr;
    Canvas* current = GetCanvas();
    if (found != current) {
        LeaveCanvas();
        SetCanvas(found);
    }
    if (found) {
        found->SetDirty(kCanvasElementsDirty);
        if (m_MainHandle.renderData && m_MainHandle.renderData != &found->GetRenderData())
            m_MainHandle.renderData->SetDirty(kCanvasElementsDirty);
        FlagParentCanvasesForRebuild(found);
        return false;
    }
    if (m_MainHandle.renderData) {
        m_MainHandle.renderData->SetDirty(kCanvasElementsDirty);
        return false;
    }
    return true;
}

void CanvasRenderer::OnTransformChanged(int mask)
{
    Canvas* canvas = GetCanvas();
    if (m_MovedWithCanvas) {
        m_MovedWithCanvas = false;
        if ((mask & kInheritedChange) && !IsPixelPerfectScreenCanvas(canvas)) {
            MarkDirty(kRendererMovedWithCanvas);
            return;
        }
    }
    bool rebuilds = false;
    if (mask & kParentChanged)
        rebuilds = !FindCanvas();
    if ((mask & kSiblingOrderChanged) && m_MainHandle.renderData) {
        m_MainHandle.renderData->SetDirty(kCanvasElementsDirty);
        rebuilds = true;
    }
    canvas = GetCanvas();
    if ((mask & kPoseChanged) && IsPixelPerfectScreenCanvas(canvas) && GetMessageHandler()) {
        MessageData data;
        SendMessage(kOnRectTransformDimensionsChange, data);
    }
    if (!rebuilds)
        MarkDirty(kRendererTransformChange);
}

void CanvasRenderer::OnCanvasHierarchyChanged()
{
    Canvas* canvas = GetCanvas();
    FlagParentCanvasesForRebuild(canvas);
    LeaveCanvas();
    SetCanvas(nullptr);
}

void CanvasRenderer::UpdateTotals()
{
    CanvasRenderData* data = m_MainHandle.renderData;
    if (!data)
        return;
    int64_t vertices = 0;
    int64_t indices = 0;
    if (!m_Cull) {
        const size_t count = std::min<size_t>(m_SubMeshes.size(), kMaxCanvasSubMeshes);
        for (size_t i = 0; i < count; ++i) {
            vertices += m_SubMeshes[i].vertexCount;
            indices += m_SubMeshes[i].indexCount;
        }
        if (m_HasPopInstruction) {
            vertices *= 2;
            indices *= 2;
        }
    }
    // Script meshes may claim any count; the totals stay within their type.
    vertices = std::min<int64_t>(vertices, INT_MAX / 4);
    indices = std::min<int64_t>(indices, INT_MAX / 4);
    const int64_t vertexTotal =
        std::clamp<int64_t>(int64_t(data->vertexTotal) + vertices - m_AddedVertices, 0, INT_MAX);
    const int64_t indexTotal = std::clamp<int64_t>(int64_t(data->indexTotal) + indices - m_AddedIndices, 0, INT_MAX);
    data->vertexTotal = static_cast<int32_t>(vertexTotal);
    data->indexTotal = static_cast<int32_t>(indexTotal);
    m_AddedVertices = static_cast<int32_t>(vertices);
    m_AddedIndices = static_cast<int32_t>(indices);
}

void CanvasRenderer::SyncInto(CanvasRenderElement& element, CanvasRendererHandle& handle, bool pop)
{
    const uint16_t flags = m_DirtyFlags;
    CanvasRenderData& data = *handle.renderData;
    const bool altersBatches = (flags & kRendererAltersBatches) != 0;
    uint16_t geometry = 0;
    const dynamic_array<int32_t>& materials = pop ? m_PopMaterials : m_Materials;
    const int subMeshCount = static_cast<int>(std::min<size_t>(m_SubMeshes.size(), kMaxCanvasSubMeshes));
    if (flags & kRendererElementIndexDirty) {
        element.elementIndex = handle.elementIndex;
        geometry = kCanvasGeometryDirty;
    }
    if (flags & kRendererMatrixDirty) {
        GameObject* gameObject = GetGameObjectPtr();
        Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
        if (transform) {
            const Matrix4x4f localToWorld = transform->GetLocalToWorldMatrix();
            MultiplyMatrices4x4(&data.canvasMatrix, &localToWorld, &element.localToCanvas);
        }
        if (altersBatches)
            geometry = kCanvasGeometryDirty;
    }
    if (flags & kRendererCullDirty) {
        element.cull = m_Cull;
        geometry = kCanvasGeometryDirty;
    }
    if (flags & kRendererMeshDirty) {
        element.SetMesh(m_MeshData);
        for (int i = 0; i < kMaxCanvasSubMeshes; ++i)
            element.subMeshes[i] = i < subMeshCount ? m_SubMeshes[static_cast<size_t>(i)] : SubMesh();
        element.materialCount = MaterialCountFor(static_cast<int>(materials.size()), subMeshCount);
        geometry = kCanvasGeometryDirty;
    }
    if (flags & kRendererLocalBoundsDirty) {
        element.localBounds = m_LocalBounds;
        geometry = kCanvasGeometryDirty;
    }
    if (flags & kRendererBoundsDirty) {
        element.UpdateCanvasBounds();
        if (altersBatches)
            geometry = kCanvasGeometryDirty;
    }
    if (flags & kRendererClippingDirty) {
        element.hasRectClipping = m_HasRectClipping;
        element.clipRect[0] = m_ClipRect.x;
        element.clipRect[1] = m_ClipRect.y;
        element.clipRect[2] = m_ClipRect.width;
        element.clipRect[3] = m_ClipRect.height;
        if (altersBatches)
            geometry = kCanvasGeometryDirty;
    }
    if (flags & kRendererColorDirty) {
        element.color = m_Color;
        geometry = kCanvasGeometryDirty;
    }
    if (flags & kRendererAlphaDirty) {
        element.inheritedAlpha = 1;
        GameObject* gameObject = GetGameObjectPtr();
        Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
        Canvas* canvas = GetCanvas();
        GameObject* canvasObject = canvas ? canvas->GetGameObjectPtr() : nullptr;
        if (transform)
            element.inheritedAlpha =
                CanvasGroupAlphaBetween(*transform, canvasObject ? canvasObject->QueryTransform() : nullptr, 1);
        geometry = kCanvasGeometryDirty;
    }
    if (flags & kRendererMaterialsDirty) {
        const size_t count = std::min<size_t>(materials.size(), kMaxCanvasSubMeshes);
        for (size_t i = 0; i < kMaxCanvasSubMeshes; ++i)
            element.materials[i] = i < count ? materials[i] : 0;
        element.materialCount = MaterialCountFor(static_cast<int>(materials.size()), subMeshCount);
        element.texture = m_Texture;
        element.texelSize[0] = m_TexelSize[0];
        element.texelSize[1] = m_TexelSize[1];
        element.textureSize[0] = m_TextureSize[0];
        element.textureSize[1] = m_TextureSize[1];
        element.isAlphaTexture = m_IsAlphaTexture;
        geometry = kCanvasGeometryDirty;
    }
    data.SetDirty(geometry);
}

void CanvasRenderer::SyncDirtyState()
{
    if (!m_MainHandle.renderData || m_DirtyFlags == 0)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if ((!gameObject || !gameObject->IsActive()) && !(m_DirtyFlags & kRendererSyncWhileInactive))
        return;
    if (m_DirtyFlags & (kRendererCullDirty | kRendererMeshDirty))
        UpdateTotals();
    if (CanvasRenderElement* element = m_MainHandle.renderData->ElementOf(m_MainHandle))
        SyncInto(*element, m_MainHandle, false);
    if (m_PopHandle.renderData)
        if (CanvasRenderElement* element = m_PopHandle.renderData->ElementOf(m_PopHandle))
            SyncInto(*element, m_PopHandle, true);
    m_DirtyFlags = 0;
}
