// The skinned renderer's side of cloth: the table through which a cloth (in the physics area, below) reaches its
// renderer, the at-once skinning after a mesh change, and the copy of the simulated vertices into the output buffer.
#include "Runtime/Foundation/Utilities/ClothRendererCalls.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include <cstring>

namespace {
SkinnedMeshRenderer* AsRenderer(Component& component)
{
    return dynamic_cast<SkinnedMeshRenderer*>(&component);
}

Component* FindRendererOf(Component& cloth)
{
    GameObject* gameObject = cloth.GetGameObjectPtr();
    return gameObject ? gameObject->FindComponentDerivedFrom(SkinnedMeshRenderer::kClassID) : nullptr;
}

Mesh* MeshOf(Component& renderer)
{
    SkinnedMeshRenderer* skinned = AsRenderer(renderer);
    return skinned ? skinned->GetMesh() : nullptr;
}

Transform* RootOf(Component& renderer)
{
    SkinnedMeshRenderer* skinned = AsRenderer(renderer);
    return skinned ? skinned->GetRootBone() : nullptr;
}

void SetClothOf(Component& renderer, Component* cloth)
{
    if (SkinnedMeshRenderer* skinned = AsRenderer(renderer))
        skinned->SetCloth(cloth);
}

void SetClothBoundsOf(Component& renderer, const AABB& bounds)
{
    if (SkinnedMeshRenderer* skinned = AsRenderer(renderer))
        skinned->SetClothBounds(bounds);
}

void RunClothPass(dynamic_array<Component*>& out)
{
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, &renderers);
    for (SkinnedMeshRenderer* renderer : renderers)
        out.push_back(renderer);
}

void FinishClothPass(const dynamic_array<Component*>& renderers)
{
    dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
    for (Component* component : renderers)
        if (SkinnedMeshRenderer* renderer = component ? AsRenderer(*component) : nullptr)
            skinned.push_back(renderer);
    SkinnedMeshRenderer::FinishClothSkinning(skinned);
}

const ClothRendererCalls kClothRendererCalls = {&FindRendererOf,   &MeshOf,       &RootOf,         &SetClothOf,
                                                &SetClothBoundsOf, &RunClothPass, &FinishClothPass};
} // namespace

void SkinnedMeshRenderer::InstallClothRendererCalls(bool install)
{
    if (install)
        SetClothRendererCalls(&kClothRendererCalls);
    else if (GetClothRendererCalls() == &kClothRendererCalls)
        SetClothRendererCalls(nullptr);
}

Component* SkinnedMeshRenderer::GetCloth() const
{
    return m_ClothInstanceID ? dynamic_cast<Component*>(ResolveNullable(m_ClothInstanceID)) : nullptr;
}

void SkinnedMeshRenderer::SetCloth(Component* cloth)
{
    m_ClothInstanceID = cloth ? cloth->GetInstanceID() : 0;
    m_HasClothBounds = false;
    if (cloth) {
        if (!m_ClothNode.IsLinked())
            m_ClothNode.InsertBefore(GetClothRenderers());
    } else {
        m_ClothNode.Unlink();
        m_ClothVertices.clear_dealloc();
    }
    SetTransformDirty();
}

void SkinnedMeshRenderer::SetClothBounds(const AABB& worldBounds)
{
    m_ClothBounds = worldBounds;
    m_HasClothBounds = true;
}

void SkinnedMeshRenderer::UpdateClothSkin()
{
    Component* cloth = GetCloth();
    PhysicsModuleInterface* physics = GetPhysicsModuleInterface();
    if (!cloth || !physics)
        return;
    SkinJob* job = PrepareSkin(kSkinLeaveOutputBuffer | kSkinIntoCpuArray);
    if (!job)
        return;
    RunSkinJob(*job);
    uint8_t* destination = job->destination;
    physics->WriteClothVertices(*cloth, destination, job->hasNormals ? destination + job->normalOffset : nullptr,
                                job->hasTangents ? destination + job->tangentOffset : nullptr, job->destinationStride,
                                true);
    ReleaseSkinJob(job);
}

void SkinnedMeshRenderer::FinishClothSkinning(const dynamic_array<SkinnedMeshRenderer*>& renderers)
{
    GfxDevice* device = GetGfxDevice();
    for (SkinnedMeshRenderer* renderer : renderers) {
        if (renderer->m_ClothVertices.empty())
            continue;
        if (device && renderer->m_OutputBuffer &&
            renderer->m_OutputBuffer->GetBufferSize() >= renderer->m_ClothVertices.size()) {
            const size_t size = renderer->m_ClothVertices.size();
            if (void* mapped = device->BeginBufferWrite(renderer->m_OutputBuffer, 0, size)) {
                std::memcpy(mapped, renderer->m_ClothVertices.data(), size);
                device->EndBufferWrite(renderer->m_OutputBuffer, size);
            }
        }
        // A cloth without a kit cloth gives no bounds: the renderer keeps its own.
        if (!renderer->m_HasClothBounds)
            continue;
        if (Transform* root = renderer->GetRootBone())
            renderer->m_AABB = TransformAABB(renderer->m_ClothBounds, root->GetWorldToLocalMatrix());
        else
            renderer->m_AABB = renderer->m_ClothBounds;
        renderer->m_DirtyAABB = false;
        renderer->SetTransformDirty();
    }
}
