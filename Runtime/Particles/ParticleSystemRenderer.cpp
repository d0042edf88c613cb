#include "Runtime/Particles/ParticleSystemRenderer.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

namespace {
void OnMeshDelete(Component* component, int, MessageData& data)
{
    if (const Mesh* mesh = data.GetObject<Mesh>())
        static_cast<ParticleSystemRenderer*>(component)->OnMeshDeleted(*mesh);
}

// Sub-mesh 0 as a triangle list: a list copied, a strip converted, any other topology gives none. Only the
// indices inside the index buffer are taken.
void RebuildTriangleList(const Mesh& mesh, dynamic_array<uint16_t>& out)
{
    out.clear();
    const int topology = mesh.GetSubMesh(0).topology;
    const uint16_t* indices = mesh.GetSubMeshIndexData(0);
    const uint32_t count = mesh.GetSubMeshIndexCount(0);
    if (!indices)
        return;
    if (topology == kPrimitiveTriangles)
        out.assign(indices, indices + count);
    else if (topology == kPrimitiveTriangleStrip)
        AppendStripTriangles(indices, count, out);
}
} // namespace

ParticleSystemRenderer::ParticleSystemRenderer(int label, ObjectCreationMode mode)
    : Renderer(kRendererType, label, mode)
{
    for (CachedMesh& slot : m_MeshCache)
        slot.userNode.owner = this;
    Reset();
    m_ReflectionProbeUsage = 0;
    // Stays out of the renderer scene until a ParticleSystem is found beside it.
    SetIsRenderable(false);
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
    UnlinkMeshUsers();
}

void ParticleSystemRenderer::UnlinkMeshUsers()
{
    for (CachedMesh& slot : m_MeshCache)
        slot.userNode.Unlink();
}

void ParticleSystemRenderer::PrepareForDeletion()
{
    UnlinkMeshUsers();
    Renderer::PrepareForDeletion();
}

void ParticleSystemRenderer::AwakeAfterLoad(int mode)
{
    Renderer::AwakeAfterLoad(mode);
    UpdateMeshCache();
}

void ParticleSystemRenderer::Reset()
{
    m_Settings = ParticleRendererSettings();
    for (PPtr<Mesh>& mesh : m_Meshes)
        mesh = PPtr<Mesh>();
    m_StoredWorldAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    m_LargestMeshExtent = 0.0f;
}

void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // Written so that NaN lands on the lower end too.
    ParticleRendererSettings& settings = m_Settings;
    settings.minParticleSize = settings.minParticleSize > 0.0f ? settings.minParticleSize : 0.0f;
    settings.maxParticleSize =
        settings.maxParticleSize > settings.minParticleSize ? settings.maxParticleSize : settings.minParticleSize;
    const float normal = settings.normalDirection;
    settings.normalDirection = normal > 0.0f ? std::min(normal, 1.0f) : 0.0f;
    // A pivot that is not a finite number would make the bounds, and so the culling, meaningless.
    if (!std::isfinite(settings.pivot.x) || !std::isfinite(settings.pivot.y) || !std::isfinite(settings.pivot.z))
        settings.pivot = Vector3f(0.0f, 0.0f, 0.0f);
}

// ---- Mesh cache ----

void ParticleSystemRenderer::UpdateMeshCache()
{
    m_LargestMeshExtent = 0.0f;
    for (int i = 0; i < kMeshSlots; ++i) {
        CachedMesh& slot = m_MeshCache[i];
        slot.mesh = nullptr;
        slot.userNode.Unlink();
        Mesh* mesh = m_Meshes[i];
        if (!mesh) {
            slot.indices.clear();
            continue;
        }
        if (mesh->GetSubMeshCount() != 1) {
            slot.indices.clear();
            continue;
        }
        slot.mesh = mesh;
        RebuildTriangleList(*mesh, slot.indices);
        // One link per mesh: a deletion message then reaches the renderer once.
        bool linked = false;
        for (int earlier = 0; earlier < i; ++earlier)
            linked = linked || (m_MeshCache[earlier].mesh == mesh && m_MeshCache[earlier].userNode.IsLinked());
        if (!linked)
            mesh->AddObjectUser(slot.userNode);
        m_LargestMeshExtent = std::max(m_LargestMeshExtent, Magnitude(mesh->GetBounds().m_Extent));
    }
}

void ParticleSystemRenderer::OnMeshDeleted(const Mesh& mesh)
{
    // The index lists and the largest extent wait for the next UpdateMeshCache.
    for (CachedMesh& slot : m_MeshCache) {
        if (slot.mesh != &mesh)
            continue;
        slot.mesh = nullptr;
        slot.userNode.Unlink();
    }
}

// ---- Scene membership and bounds ----

bool ParticleSystemRenderer::HasParticleSystem() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject && gameObject->FindComponentExactClass(ParticleSystem::kClassID) != nullptr;
}

void ParticleSystemRenderer::SetWorldAABB(const AABB& bounds)
{
    m_StoredWorldAABB = bounds;
    QueueSceneUpdate(true);
}

AABB ParticleSystemRenderer::GetWorldAABB()
{
    RefreshTransformInfoIfDirty();
    return m_StoredWorldAABB;
}

AABB ParticleSystemRenderer::ComputeLocalAABB() const
{
    return TransformAABBByCorners(m_StoredWorldAABB, GetWorldToLocalMatrix());
}

void ParticleSystemRenderer::UpdateSceneRegistration()
{
    if (HasParticleSystem()) {
        SetIsRenderable(true);
        // This pass adds it below; the queue entry SetIsRenderable made would only repeat that.
        QueueSceneUpdate(false);
        SetBoundsDirty();
    } else {
        QueueSceneUpdate(false);
    }
    Renderer::UpdateSceneRegistration();
}

void ParticleSystemRenderer::UpdateLocalAABB()
{
    m_LocalAABB = ComputeLocalAABB();
}

void ParticleSystemRenderer::UpdateTransformInfo()
{
    Renderer::UpdateTransformInfo();
    // The system's world bounds as they are, not derived back from the local ones.
    m_WorldAABB = m_StoredWorldAABB;
}

void ParticleSystemRenderer::BecameVisible()
{
    Renderer::BecameVisible();
    if (GameObject* gameObject = GetGameObjectPtr())
        if (auto* system = static_cast<ParticleSystem*>(gameObject->FindComponentExactClass(ParticleSystem::kClassID)))
            system->OnRendererVisibilityChanged(true);
}

void ParticleSystemRenderer::BecameInvisible()
{
    Renderer::BecameInvisible();
    if (GameObject* gameObject = GetGameObjectPtr())
        if (auto* system = static_cast<ParticleSystem*>(gameObject->FindComponentExactClass(ParticleSystem::kClassID)))
            system->OnRendererVisibilityChanged(false);
}

// ---- Class ----

IMPLEMENT_OBJECT_TRANSFER_SLOTS(ParticleSystemRenderer)

void ParticleSystemRenderer::RegisterClass()
{
    RegisterDerivedClass<ParticleSystemRenderer, Renderer>("ParticleSystemRenderer", false);
}

void ParticleSystemRenderer::InitializeClass()
{
    if (GetMessageHandler())
        RegisterMessageCallback(kClassID, kOnDidModifyMeshDelete, &OnMeshDelete, Mesh::kClassID);
}
