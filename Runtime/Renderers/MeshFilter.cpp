#include "Runtime/Renderers/MeshFilter.h"

#include "Runtime/Meshes/MeshFilterQuery.h"

#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

namespace {
void OnFilterDidAddComponent(Component* component, int, MessageData&)
{
    static_cast<MeshFilter*>(component)->AssignMeshToRenderer();
}

MeshEmitterAccess g_MeshEmitterAccess;

MeshRenderer* FindMeshRenderer(const MeshFilter& filter)
{
    const GameObject* gameObject = filter.GetGameObjectPtr();
    Component* component = gameObject ? gameObject->FindComponentExactClass(MeshRenderer::kClassID) : nullptr;
    return static_cast<MeshRenderer*>(component);
}

// Found through the class tree, so only once the emitter class is registered.
Component* FindMeshEmitter(const MeshFilter& filter)
{
    if (!g_MeshEmitterAccess.setMesh)
        return nullptr;
    const GameObject* gameObject = filter.GetGameObjectPtr();
    return gameObject ? gameObject->FindComponentDerivedFrom(MeshFilter::kMeshEmitterClassID) : nullptr;
}
} // namespace

void MeshFilter::SetMeshEmitterAccess(const MeshEmitterAccess& access)
{
    g_MeshEmitterAccess = access;
}

void MeshFilter::AwakeAfterLoad(int mode)
{
    Component::AwakeAfterLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    if (MeshRenderer* renderer = FindMeshRenderer(*this))
        renderer->SetSharedMesh(m_Mesh);
    if (Component* emitter = FindMeshEmitter(*this))
        g_MeshEmitterAccess.setMesh(*emitter, m_Mesh);
}

void MeshFilter::AssignMeshToRenderer()
{
    MeshRenderer* renderer = FindMeshRenderer(*this);
    if (renderer && renderer->GetCachedMesh() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
    Component* emitter = FindMeshEmitter(*this);
    if (emitter && (!g_MeshEmitterAccess.getMesh || g_MeshEmitterAccess.getMesh(*emitter) != m_Mesh))
        g_MeshEmitterAccess.setMesh(*emitter, m_Mesh);
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* shared = m_Mesh;
    Mesh* own = ::GetInstantiatedMesh(shared, this);
    if (own && own != shared)
        SetSharedMesh(PPtr<Mesh>(own->GetInstanceID()));
    return own;
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(MeshFilter)

void MeshFilter::RegisterClass()
{
    RegisterDerivedClass<MeshFilter, Component>("MeshFilter", false);
}

void MeshFilter::InitializeClass()
{
    // Older data stored the mesh under this name.
    RegisterRenamedField("MeshFilter", "m_Mesh", "m_LodMesh");
    SetMeshFilterMeshQuery(
        [](const Component& filter) { return static_cast<const MeshFilter&>(filter).GetSharedMesh(); });
    if (GetMessageHandler())
        RegisterMessageCallback(kClassID, kOnDidAddComponent, &OnFilterDidAddComponent, 0);
}
