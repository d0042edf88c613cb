#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <algorithm>
#include <string>

namespace {
constexpr int kAnimatorClassID = 95;

void OnBecameVisibleMessage(Component* component, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(component)->HandleBecameVisible();
}

void OnBecameInvisibleMessage(Component* component, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(component)->HandleBecameInvisible();
}

void OnMeshDeleteMessage(Component* component, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(component)->OnMeshDeleted();
}

void OnMeshModifyMessage(Component*, int, MessageData&)
{
}

bool IsEmptyBox(const MinMaxBounds& box)
{
    return !box.IsValid();
}

AABB ZeroBox()
{
    return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

// The path of names from the animator's transform down to the renderer's (the animator's own name left out).
std::string PathBelow(const Transform& animatorTransform, const Transform& transform)
{
    std::string path;
    for (const Transform* t = &transform; t && t != &animatorTransform; t = t->GetParent()) {
        const GameObject* gameObject = t->GetGameObjectPtr();
        const std::string name = gameObject ? gameObject->GetName() : "";
        path = path.empty() ? name : name + "/" + path;
    }
    return path;
}
} // namespace

// An empty list's head points at itself.
static OwnedListNode<SkinnedMeshRenderer>& ListHead(OwnedListNode<SkinnedMeshRenderer>& head)
{
    if (!head.previous)
        head.previous = head.next = &head;
    return head;
}

OwnedListNode<SkinnedMeshRenderer>& SkinnedMeshRenderer::GetClothRenderers()
{
    static OwnedListNode<SkinnedMeshRenderer> head;
    return ListHead(head);
}

OwnedListNode<SkinnedMeshRenderer>& SkinnedMeshRenderer::GetVisibleSkinnedRenderers()
{
    static OwnedListNode<SkinnedMeshRenderer> head;
    return ListHead(head);
}

SkinnedMeshRenderer::SkinnedMeshRenderer(int label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode), m_Bones(kMemDynamicArray), m_SkeletonIndices(kMemDynamicArray),
      m_BlendShapeWeights(label), m_AABB(ZeroBox())
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    if (!m_BoneJobTicket.IsEmpty())
        WaitForJobTicket(m_BoneJobTicket);
    m_MeshUserNode.Unlink();
    m_VisibleNode.Unlink();
    m_ClothNode.Unlink();
}

void SkinnedMeshRenderer::Reset()
{
    Renderer::Reset();
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_AABB = ZeroBox();
}

void SkinnedMeshRenderer::PrepareForDeletion()
{
    UnbindAnimator();
    m_MeshUserNode.Unlink();
    m_VisibleNode.Unlink();
    m_ClothNode.Unlink();
    // A cloth still writing into the CPU array lets it go before the array does.
    if (Component* cloth = GetCloth())
        if (PhysicsModuleInterface* physics = GetPhysicsModuleInterface())
            physics->WriteClothVertices(*cloth, nullptr, nullptr, nullptr, 0, false);
    if (GfxDevice* device = GetGfxDevice()) {
        FinishPendingFill();
        if (m_GpuSkinning)
            device->DeleteGpuSkinningInfo(m_GpuSkinning);
        if (m_OutputBuffer)
            device->DeleteBuffer(m_OutputBuffer);
    }
    m_GpuSkinning = nullptr;
    m_OutputBuffer = nullptr;
    Renderer::PrepareForDeletion();
}

void SkinnedMeshRenderer::AwakeAfterLoad(int mode)
{
    GfxDevice* device = GetGfxDevice();
    if (!m_GpuSkinning && device)
        m_GpuSkinning = device->CreateGpuSkinningInfo();
    Renderer::AwakeAfterLoad(mode);
    UpdateCachedMesh();
    UpdateVisibleSkinList();
    SetTransformDirty();
    SetBoundsDirty();
}

void SkinnedMeshRenderer::Deactivate(DeactivateOperation operation)
{
    Renderer::Deactivate(operation);
    m_VisibleNode.Unlink();
    UnbindAnimator();
}

void SkinnedMeshRenderer::UpdateSceneRegistration()
{
    const GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject && gameObject->IsActive();
    // Bones move without telling the renderer: bounds that follow them are recomputed every frame.
    if (GetEnabled() && active && (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0)) {
        QueueSceneUpdate(true);
        SetTransformDirty();
        SetBoundsDirty();
    }
    UpdateVisibleSkinList();
    Renderer::UpdateSceneRegistration();
}

void SkinnedMeshRenderer::UpdateVisibleSkinList()
{
    const GameObject* gameObject = GetGameObjectPtr();
    const bool wanted = m_Visible && GetEnabled() && gameObject && gameObject->IsActive();
    if (wanted == m_VisibleNode.IsLinked())
        return;
    if (wanted) {
        OwnedListNode<SkinnedMeshRenderer>& head = GetVisibleSkinnedRenderers();
        // At the head of the list.
        m_VisibleNode.InsertBefore(*head.next);
    } else {
        m_VisibleNode.Unlink();
    }
}

void SkinnedMeshRenderer::HandleBecameVisible()
{
    m_Visible = true;
    if (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0)
        SetBoundsDirty();
    UpdateVisibleSkinList();
    m_NeedsSkin = true;
}

void SkinnedMeshRenderer::HandleBecameInvisible()
{
    m_Visible = false;
    UpdateVisibleSkinList();
}

// ---- Mesh ----

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh = PPtr<Mesh>(mesh);
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh != m_CachedMesh) {
        m_CachedMesh = mesh;
        SetTransformDirty();
        SetBoundsDirty();
        m_DirtyAABB = true;
        m_MeshUserNode.Unlink();
        if (mesh)
            mesh->AddObjectUser(m_MeshUserNode);
        if (mesh && GetCloth())
            UpdateClothSkin();
    }
    m_BlendShapeChannelCount = mesh ? int32_t(mesh->GetBlendShapeData().channels.size()) : 0;
    UnbindAnimator();
}

void SkinnedMeshRenderer::OnMeshDeleted()
{
    m_CachedMesh = nullptr;
    m_BlendShapeChannelCount = 0;
    m_MeshUserNode.Unlink();
}

// ---- Bones and the animator ----

void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform>>& bones)
{
    if (&bones != &m_Bones)
        m_Bones.assign(bones.begin(), bones.end());
    if (!m_Bones.empty())
        UnbindAnimator();
}

Transform* SkinnedMeshRenderer::GetRootBone() const
{
    if (const int id = m_RootBone.GetInstanceID(); id != 0) {
        Object* object = InstanceIDToObjectThreadSafe(id, false);
        if (object && object->GetClassID() == Transform::kClassID)
            return static_cast<Transform*>(object);
    }
    return GetRenderTransform();
}

bool SkinnedMeshRenderer::UsesAnimator() const
{
    return m_Bones.empty() && m_CachedMesh && !m_CachedMesh->GetSharedData().bindPoses.empty();
}

void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, Object*, ObjectEventKind kind)
{
    // The animator's skeleton binding went away, or the animator itself is being destroyed.
    if (kind == kObjectAnimatorEvent || kind == kObjectLeavesRegistry)
        static_cast<SkinnedMeshRenderer*>(userData)->UnbindAnimator();
}

void SkinnedMeshRenderer::UnbindAnimator()
{
    if (!m_Animator)
        return;
    m_AnimatorObject->RemoveEvent(&OnAnimatorEvent, this);
    if (!m_BoneJobTicket.IsEmpty())
        WaitForJobTicket(m_BoneJobTicket);
    m_SkeletonIndices.clear_dealloc();
    m_Animator = nullptr;
    m_AnimatorObject = nullptr;
}

bool SkinnedMeshRenderer::BindToAnimator()
{
    UnbindAnimator();
    Mesh* mesh = m_CachedMesh;
    if (!mesh)
        return false;
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    const size_t boneCount = mesh->GetSharedData().bindPoses.size();
    if (hashes.size() != boneCount) {
        ReportMessage("Bones do not match bindpose.", 0, "", __LINE__, kReportError, mesh->GetInstanceID());
        return false;
    }
    AnimationModuleInterface* animation = GetAnimationModuleInterface();
    Transform* own = GetGameObjectPtr() ? GetGameObjectPtr()->QueryTransform() : nullptr;
    if (!animation || !own)
        return false;
    Component* found = nullptr;
    for (Transform* t = own; t && !found; t = t->GetParent())
        if (GameObject* gameObject = t->GetGameObjectPtr())
            found = gameObject->FindComponentExactClass(kAnimatorClassID);
    if (!found)
        return false;
    // The animator is known here by class ID only; its object starts at the component's address.
    Animator& animator = *reinterpret_cast<Animator*>(found);
    int32_t rootIndex = 0;
    if (found->GetGameObjectPtr() != GetGameObjectPtr()) {
        uint32_t rootHash = mesh->GetRootBoneNameHash();
        if (rootHash == 0)
            rootHash = ComputeStringCRC32(PathBelow(*found->GetGameObject().QueryTransform(), *own).c_str());
        uint16_t rootNode = 0;
        if (rootHash == 0 || !animation->FindSkeletonIndices(animator, &rootHash, 1, &rootNode))
            return false;
        rootIndex = rootNode;
    }
    if (boneCount > 0xFFFF)
        return false;
    dynamic_array<uint16_t> indices(kMemDynamicArray);
    indices.resize_initialized(boneCount, 0);
    if (!animation->FindSkeletonIndices(animator, hashes.data(), int32_t(boneCount), indices.data()))
        return false;
    m_SkeletonIndices.swap(indices);
    m_RootSkeletonIndex = rootIndex;
    m_Animator = &animator;
    m_AnimatorObject = found;
    found->AddEvent(&OnAnimatorEvent, this);
    return true;
}

// ---- Settings and weights ----

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool value)
{
    m_UpdateWhenOffscreen = value;
    const GameObject* gameObject = GetGameObjectPtr();
    QueueSceneUpdate(gameObject && gameObject->IsActive());
    SetTransformDirty();
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const
{
    if (index < 0 || size_t(index) >= m_BlendShapeWeights.size() || index >= m_BlendShapeChannelCount)
        return 0.0f;
    return m_BlendShapeWeights[size_t(index)];
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float value)
{
    if (index < 0 || index >= m_BlendShapeChannelCount) {
        ReportMessage(
            FormatString("Array index (%d) is out of bounds (size=%d)", index, m_BlendShapeChannelCount).c_str(), 0, "",
            __LINE__, kReportError, GetInstanceID());
        return;
    }
    if (m_BlendShapeWeights.size() < size_t(m_BlendShapeChannelCount))
        m_BlendShapeWeights.resize_initialized(size_t(m_BlendShapeChannelCount), 0.0f);
    m_BlendShapeWeights[size_t(index)] = value;
}

int SkinnedMeshRenderer::GetActiveBlendShapeCount() const
{
    const int count = std::min(int(m_BlendShapeWeights.size()), m_BlendShapeChannelCount);
    for (int i = count - 1; i >= 0; --i)
        if (m_BlendShapeWeights[size_t(i)] > kBlendShapeWeightEpsilon)
            return i + 1;
    return 0;
}

// ---- Bounds ----

AABB SkinnedMeshRenderer::GetLocalBounds()
{
    if (m_TransformDirty || m_BoundsDirty) {
        UpdateTransformInfo();
        m_TransformDirty = 0;
        m_BoundsDirty = 0;
    }
    return m_UpdateWhenOffscreen ? m_LocalAABB : m_AABB;
}

void SkinnedMeshRenderer::SetLocalBounds(const AABB& bounds)
{
    m_AABB = bounds;
    m_DirtyAABB = false;
}

bool SkinnedMeshRenderer::GetBoneWorldMatrices(Matrix4x4f* out, int count)
{
    if (count <= 0)
        return false;
    if (UsesAnimator()) {
        if (m_SkeletonIndices.empty())
            BindToAnimator();
        const SkeletonSkinningHook hook = GetSkeletonSkinningHook();
        if (m_SkeletonIndices.size() < size_t(count) || !hook || !m_Animator)
            return false;
        auto* request = static_cast<SkinMatricesJobData*>(ORBEL_MALLOC(kMemTempJobAlloc, sizeof(SkinMatricesJobData)));
        if (!request)
            return false;
        *request =
            SkinMatricesJobData{m_Animator, m_SkeletonIndices.data(), m_RootSkeletonIndex, count, nullptr, true, out};
        hook(request);
        return true;
    }
    if (m_Bones.size() < size_t(count))
        return false;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        Transform* bone = m_Bones[size_t(i)];
        if (bone) {
            out[i] = bone->GetLocalToWorldMatrix();
            any = true;
        } else {
            out[i].SetIdentity();
        }
    }
    return any;
}

bool SkinnedMeshRenderer::GetBoneMatricesRelativeToRoot(const Matrix4x4f& worldToRoot, Matrix4x4f* out, int count)
{
    if (!GetBoneWorldMatrices(out, count))
        return false;
    for (int i = 0; i < count; ++i) {
        const Matrix4x4f world = out[i];
        MultiplyMatrices4x4(&worldToRoot, &world, &out[i]);
    }
    return true;
}

bool SkinnedMeshRenderer::CalculateSkinMatrices(const Matrix4x4f& worldToRoot, Matrix4x4f* out, int count)
{
    if (!m_CachedMesh || m_CachedMesh->GetSharedData().bindPoses.size() < size_t(std::max(count, 0)))
        return false;
    ScratchBoneMatrices world(count);
    if (!GetBoneWorldMatrices(world.Get(), count))
        return false;
    MultiplySkinMatrices(out, world.Get(), worldToRoot, m_CachedMesh->GetSharedData().bindPoses.data(), count);
    return true;
}

bool SkinnedMeshRenderer::CalculateBoneBounds(const Matrix4x4f* matrices, int count, MinMaxBounds& out)
{
    out = MinMaxBounds();
    if (!m_CachedMesh || !m_CachedMesh->CheckBoneIndices(count))
        return false;
    const dynamic_array<MinMaxBounds>& boneBounds = m_CachedMesh->GetBoneBounds();
    if (boneBounds.size() < size_t(std::max(count, 0)))
        return false;
    for (int i = 0; i < count; ++i) {
        const MinMaxBounds& box = boneBounds[size_t(i)];
        if (IsEmptyBox(box))
            continue;
        const AABB moved = TransformAABB(box.ToAABB(), matrices[i]);
        out.Encapsulate(moved.GetMin());
        out.Encapsulate(moved.GetMax());
    }
    return true;
}

bool SkinnedMeshRenderer::CalculateRootLocalBounds(MinMaxBounds& out)
{
    Transform* root = GetRootBone();
    if (!m_CachedMesh || !root)
        return false;
    const int count = int(m_CachedMesh->GetSharedData().bindPoses.size());
    ScratchBoneMatrices matrices(count);
    if (!GetBoneMatricesRelativeToRoot(root->GetWorldToLocalMatrix(), matrices.Get(), count))
        return false;
    return CalculateBoneBounds(matrices.Get(), count, out);
}

void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform* root = GetRootBone();
    if (!root) {
        m_WorldMatrix.SetIdentity();
        m_TransformType = 0;
        m_LocalAABB = m_WorldAABB = m_AABB;
        return;
    }
    const Vector3f position = root->GetPosition();
    const Quaternionf rotation = root->GetRotation();
    Matrix4x4f rootMatrix;
    int kind = root->CalculateLocalToWorldMatrix(rootMatrix);
    // A cloth's output is in root space whether or not the mesh has bones.
    const bool skinned = !m_CachedMesh || !m_CachedMesh->GetSharedData().skin.empty() || m_ClothInstanceID != 0;
    if (!skinned && kind != 0) {
        m_WorldMatrix = rootMatrix;
        kind = ClassifyMatrixScale(rootMatrix, 1e-5f);
    } else {
        m_WorldMatrix.SetTR(position, rotation);
        kind &= 4;
    }
    m_TransformType = kind;
    if (m_UpdateWhenOffscreen && skinned && m_CachedMesh) {
        const int count = int(m_CachedMesh->GetSharedData().bindPoses.size());
        ScratchBoneMatrices world(count);
        MinMaxBounds box;
        if (GetBoneWorldMatrices(world.Get(), count) && CalculateBoneBounds(world.Get(), count, box)) {
            m_WorldAABB = box.ToAABB();
            m_LocalAABB = InverseTransformAABB(m_WorldAABB, position, rotation);
            return;
        }
    }
    if (m_DirtyAABB) {
        MinMaxBounds box;
        if (m_CachedMesh && !skinned) {
            m_AABB = m_CachedMesh->GetBounds();
            m_DirtyAABB = false;
        } else if (CalculateRootLocalBounds(box)) {
            m_AABB = box.ToAABB();
            m_DirtyAABB = false;
        } else {
            m_AABB = ZeroBox();
        }
    }
    if (kind == 0) {
        m_LocalAABB = m_AABB;
        m_WorldAABB = TransformAABBByPositionRotation(m_AABB, position, rotation);
    } else {
        m_WorldAABB = TransformAABB(m_AABB, rootMatrix);
        Matrix4x4f inverseTR;
        inverseTR.SetTRInverse(position, rotation);
        Matrix4x4f local;
        MultiplyMatrices4x4(&inverseTR, &rootMatrix, &local);
        m_LocalAABB = TransformAABB(m_AABB, local);
    }
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(SkinnedMeshRenderer)

void SkinnedMeshRenderer::RegisterClass()
{
    RegisterDerivedClass<SkinnedMeshRenderer, Renderer>("SkinnedMeshRenderer", false);
    RegisterRenamedField("SkinnedMeshRenderer", "m_Mesh", "m_LodMesh");
    RegisterRenamedField("SkinnedMeshRenderer", "m_DisableAnimationWhenOffscreen", "m_Animation");
}

void SkinnedMeshRenderer::InitializeClass()
{
    InitializeSkinnedMeshBindings();
    InstallClothRendererCalls(true);
    if (!GetMessageHandler())
        return;
    RegisterMessageCallback(kClassID, kOnBecameVisible, &OnBecameVisibleMessage, 0);
    RegisterMessageCallback(kClassID, kOnBecameInvisible, &OnBecameInvisibleMessage, 0);
    RegisterMessageCallback(kClassID, kOnDidModifyMeshDelete, &OnMeshDeleteMessage, 0);
    RegisterMessageCallback(kClassID, kOnDidModifyMesh, &OnMeshModifyMessage, 0);
}

void SkinnedMeshRenderer::CleanupClass()
{
    InstallClothRendererCalls(false);
    CleanupSkinnedMeshBindings();
}

void RegisterSkinnedMeshRendererClassCallbacks()
{
    RegisterClassCallbacks(SkinnedMeshRenderer::kClassID, &SkinnedMeshRenderer::RegisterClass,
                           &SkinnedMeshRenderer::InitializeClass, nullptr, &SkinnedMeshRenderer::CleanupClass);
}
