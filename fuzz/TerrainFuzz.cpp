// Reads a terrain component's stored form from arbitrary bytes in both byte orders and through its own layout
// stamped with every stored version. Each read terrain is bound to a written 65 x 65 hill, joins the terrain
// manager, is culled for a camera on the recording device and has every patch it submitted drawn: whatever the
// stored distances, errors, levels, lightmap indices and material type, every drawn patch's index list stays inside
// its 289 vertices and no patch renderer outlives the camera's list. The hill's trees are read from the input's last
// bytes as stored (positions, scales, colours and prototype indices unchecked, up to 3000) and drawn for three
// cameras, with and without render textures: every billboard mesh stays within 65000 vertices and its indices
// inside them.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshIntermediateRenderer.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Terrain/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void RegisterTerrainScene()
{
    RegisterMeshClassCallbacks();
    RegisterTextureClassCallbacks();
    RegisterCameraClassCallbacks();
    RegisterShaderClassCallbacks();
    RegisterMaterialClassCallbacks();
    RegisterTerrainClassCallbacks();
    RegisterRendererClassCallbacks();
    RegisterMeshRendererClassCallbacks();
}

template <typename T> T* Make()
{
    auto* object = static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    object->Reset();
    return object;
}

// The recording device, a camera above the hill's corner looking across it, the hill and the game object the read
// terrains are put on, made once.
struct TerrainStage
{
    RecordingGfxDevice device;
    Camera* camera = nullptr;
    TerrainData* hill = nullptr;
    GameObject* holder = nullptr;
};

TerrainStage& StartOnce()
{
    static TerrainStage* stage = [] {
        auto* made = new TerrainStage;
        made->device.logCalls = false;
        SetGfxDevice(&made->device);
        InitializeTerrainModule();
        GameObject* gameObject = Make<GameObject>();
        Transform* transform = Make<Transform>();
        made->camera = Make<Camera>();
        gameObject->AddComponentInternal(transform);
        gameObject->AddComponentInternal(made->camera);
        gameObject->Activate();
        transform->SetPosition(Vector3f(-5.0f, 6.0f, -5.0f));
        RenderTexture* target = Make<RenderTexture>();
        target->SetWidth(200);
        target->SetHeight(100);
        made->camera->SetTargetTexture(target);

        made->hill = Make<TerrainData>();
        Heightmap& heightmap = made->hill->GetHeightmap();
        heightmap.SetResolution(65);
        heightmap.SetSize(Vector3f(64.0f, 8.0f, 64.0f));
        std::vector<float> heights(size_t(heightmap.GetWidth()) * size_t(heightmap.GetHeight()));
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = 0.5f + 0.5f * std::sin(float(i) * 0.37f);
        heightmap.SetHeights(0, 0, heightmap.GetWidth(), heightmap.GetHeight(), heights.data(), false);

        made->holder = Make<GameObject>();
        made->holder->AddComponentInternal(Make<Transform>());

        // Two tree prototypes: a tall and a wide box under one material each.
        dynamic_array<TreePrototype> prototypes;
        for (const Vector3f& extent : {Vector3f(1, 4, 1), Vector3f(3, 1, 2)}) {
            Mesh* mesh = Make<Mesh>();
            mesh->SetBounds(AABB(Vector3f(0, extent.y, 0), extent));
            GameObject* prefab =
                CreateGameObjectWithComponents("Tree", "Transform", "MeshFilter", "MeshRenderer", nullptr);
            static_cast<MeshFilter*>(prefab->FindComponentExactClass(MeshFilter::kClassID))
                ->SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
            auto* renderer = static_cast<Renderer*>(prefab->FindComponentDerivedFrom(Renderer::kClassID));
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Material>(Make<Material>()->GetInstanceID()), 0);
            TreePrototype prototype;
            prototype.prefab = PPtr<GameObject>(prefab->GetInstanceID());
            prototypes.push_back(prototype);
        }
        made->hill->GetTreeDatabase().SetTreePrototypes(prototypes);
        return made;
    }();
    return *stage;
}

// A patch's draw: its range inside the patch's vertices, its index buffer holding the range.
void CheckDraws(const RecordingGfxDevice& device)
{
    for (const RecordingGfxDevice::DrawRecord& draw : device.draws) {
        Check(draw.ranges.size() == 1 && draw.streams.size() == 1);
        Check(draw.ranges[0].vertexCount == 289);
        for (uint16_t index : device.DrawnIndices(draw))
            Check(index < 289);
    }
}

// Up to 3000 stored tree records from the end of the input, as they are: 32 bytes each (position, two scales,
// colour, lightmap colour, prototype index).
void PlantTrees(TerrainStage& stage, const uint8_t* data, size_t size)
{
    constexpr size_t kRecord = 32;
    const size_t count = std::min<size_t>(size / kRecord, 3000);
    dynamic_array<TreeInstance>& trees = stage.hill->GetTreeDatabase().m_TreeInstances;
    trees.clear();
    const uint8_t* at = data + size - count * kRecord;
    for (size_t i = 0; i < count; ++i, at += kRecord) {
        TreeInstance tree;
        std::memcpy(&tree.position, at, 12);
        std::memcpy(&tree.widthScale, at + 12, 4);
        std::memcpy(&tree.heightScale, at + 16, 4);
        std::memcpy(&tree.color, at + 20, 4);
        std::memcpy(&tree.lightmapColor, at + 24, 4);
        tree.index = int32_t(int8_t(at[28]));
        trees.push_back(tree);
    }
}

// A billboard mesh the tree renderer queued: its corners fit 16-bit indices and every index names one of them.
void CheckBillboardMesh(const Mesh& mesh)
{
    Check(mesh.GetVertexCount() <= 65000);
    dynamic_array<int32_t> indices;
    mesh.GetIndices(indices, 0);
    Check(indices.size() % 6 == 0);
    for (int32_t index : indices)
        Check(index >= 0 && uint32_t(index) < mesh.GetVertexCount());
}

void CullAndDraw(Terrain& terrain, TerrainStage& stage)
{
    // The stored game object is not this one: the terrain sits on the stage's for the cull and leaves it after.
    terrain.SetGameObjectInternal(stage.holder);
    terrain.SetTerrainData(stage.hill);
    terrain.SetLightmapIndex(terrain.GetLightmapIndex(0), 0);
    terrain.SetDetailObjectDensity(terrain.GetDetailObjectDensity());
    terrain.AddToManager();
    TerrainManager& manager = *GetTerrainManager();
    IntermediateRendererList& list = stage.camera->GetIntermediateRenderers();
    Transform* eye = stage.camera->GetGameObject().QueryTransform();
    const Vector3f eyes[3] = {Vector3f(-5.0f, 6.0f, -5.0f), Vector3f(32.0f, 90.0f, 32.0f),
                              Vector3f(300.0f, 2.0f, 40.0f)};
    const Quaternionf turns[3] = {Quaternionf::Identity(), Quaternionf(0.7071068f, 0, 0, 0.7071068f),
                                  Quaternionf(0, -0.7071068f, 0, 0.7071068f)};
    for (int view = 0; view < 3; ++view) {
        eye->SetPositionAndRotation(eyes[view], turns[view]);
        manager.CullAllTerrains(*stage.camera, ~0u);
        stage.device.draws.clear();
        ShaderChannelMap channels;
        ShaderPassContext context;
        for (int i = 0; i < list.GetCount(); ++i) {
            RenderNodeSource* source = list.nodes[size_t(i)].source;
            auto* queued = dynamic_cast<MeshIntermediateRenderer*>(source);
            Mesh* mesh = queued ? queued->GetMesh() : nullptr;
            if (mesh && std::strcmp(mesh->GetName(), "tree billboard") == 0)
                CheckBillboardMesh(*mesh);
            else
                source->Render(0, &channels, context);
        }
        CheckDraws(stage.device);
        if (view < 2)
            list.Clear();
    }
    eye->SetPositionAndRotation(eyes[0], turns[0]);
    terrain.SampleHeight(Vector3f(1.0f, 0.0f, 1.0f));
    terrain.GetWorldBounds();
    list.Clear();
    Check(QuadTreeNodeRenderer::GetLiveCount() == 0);
    manager.ReleaseGpuBuffers();
    terrain.RemoveFromManager();
    Check(manager.GetActiveTerrains().empty());
    terrain.SetGameObjectInternal(nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterTerrainScene);
    TerrainStage& stage = StartOnce();
    PlantTrees(stage, data, size);
    GetGpuCaps().hasRenderToTexture = size > 0 && (data[0] & 1) != 0;
    const auto exercise = [&stage](Terrain& terrain) {
        DetachStoredComponent(terrain);
        CullAndDraw(terrain, stage);
    };
    ReadObjectInBothByteOrders<Terrain>(
        Terrain::kClassID, data, size, exercise, [&exercise](Terrain& terrain, const dynamic_array<uint8_t>& buffer) {
            ReadThroughEveryStoredVersion(terrain, buffer, Terrain::kLayoutVersion, exercise);
        });
    return 0;
}
