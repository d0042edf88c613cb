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

MeshRenderer* FindMeshRenderer(const MeshFilter& filter)
{
    const GameObject* gameObject = filter.GetGameObjectPtr();
    Component* component = gameObject ? gameObject->FindComponentExactClass(MeshRenderer::kClassID) : nullptr;
    return static_cast<MeshRenderer*>(component);
}
} // namespace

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
    // No particle module: no mesh emitter to tell.
}

void MeshFilter::AssignMeshToRenderer()
{
    MeshRenderer* renderer = FindMeshRenderer(*this);
    if (renderer && renderer->GetCachedMesh() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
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
