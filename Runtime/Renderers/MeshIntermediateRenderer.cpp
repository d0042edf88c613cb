#include "Runtime/Renderers/MeshIntermediateRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Renderers/MeshRenderNode.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

void MeshIntermediateRenderer::SetMesh(Mesh* mesh, int subMeshIndex)
{
    m_Mesh = PPtr<Mesh>(mesh ? mesh->GetInstanceID() : 0);
    m_SubMeshIndex = subMeshIndex;
}

Mesh* MeshIntermediateRenderer::GetMesh() const
{
    return m_Mesh;
}

void MeshIntermediateRenderer::Render(int subsetIndex, const ShaderChannelMap* channels, ShaderPassContext&)
{
    Mesh* mesh = GetMesh();
    if (!mesh)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device && m_PropertyBlock)
        device->SetPerDrawPropertiesCopied(*m_PropertyBlock);
    DrawUtil::DrawMeshRaw(PassChannelsOrMask(channels, mesh->GetVertexData().GetChannelMask()), *mesh, subsetIndex, 1);
}

int MeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, int32_t callerValueA, int32_t callerValueB,
                                              int tagID)
{
    Mesh* mesh = GetMesh();
    if (!mesh)
        return -1;
    if (mesh->GetChangeFlags() & (kMeshVerticesDirty | kMeshIndicesDirty))
        mesh->UploadDeviceBuffers();
    const int index = IntermediateRenderer::AddAsRenderNode(queue, callerValueA, callerValueB, tagID);
    AttachMeshRenderNodeData(queue, index, *mesh, nullptr, 0);
    return index;
}

MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material,
                                                      int layer, int castShadows, bool receiveShadows,
                                                      int subMeshIndex, Camera* camera)
{
    RendererNodeScene* scene = GetRendererNodeScene();
    if (!camera && !scene)
        return nullptr;
    auto* renderer = new MeshIntermediateRenderer();
    const AABB bounds = mesh ? mesh->GetBounds() : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    renderer->Initialize(matrix, bounds, material, layer, castShadows != 0, receiveShadows);
    // The mode as given, as a renderer's setter stores it: 2 casts from both faces, 3 casts only.
    renderer->m_CastShadows = static_cast<uint8_t>(castShadows);
    renderer->SetMesh(mesh, subMeshIndex);
    if (camera)
        camera->AddIntermediateRenderer(renderer, renderer->GetLayer(), renderer->m_WorldAABB);
    else
        scene->AddIntermediateRenderer(renderer, renderer->GetLayer(), renderer->m_WorldAABB);
    return renderer;
}
