// Reads a terrain component's stored form from arbitrary bytes in both byte orders and through its own layout
// stamped with every stored version. Each read terrain is bound to a written 65 x 65 hill, joins the terrain
// manager, is culled for a camera on the recording device and has every patch it submitted drawn: whatever the
// stored distances, errors, levels, lightmap indices and material type, every drawn patch's index list stays inside
// its 289 vertices and no patch renderer outlives the camera's list. The hill's trees are read from the input's last
// bytes as stored (positions, scales, colours and prototype indices unchecked, up to 3000) and drawn for three
// cameras, with and without render textures: every billboard mesh stays within 65000 vertices and its indices
// inside them.
// The input also builds LOD trees: its front sets an LOD prefab's levels (renderers picked from a pool that holds
// mesh renderers with and without meshes, a billboard with and without asset, a missing reference and a game
// object), their heights, the group's size and the children's transforms, then trees of any position, scale,
// rotation and prototype. The tree renderer is built, collected, winded over arbitrary visible indices, given
// arbitrary probe ranges and updated: every LOD record names a registry group and a level mask of at most 8 bits,
// the registry stays valid, and visited bytes outside the collection are never written.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderList.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Billboards/BillboardAsset.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshIntermediateRenderer.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Terrain/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/SpeedTreeLocalWind.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Terrain/Tests/Support/TreePrefabSupport.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/Wind/WindZone.h"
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
    RegisterTreeClasses();
    RegisterTextureClassCallbacks();
    RegisterCameraClassCallbacks();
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

// The LOD prefab's parts, made once; each input rewires them.
struct LODStage
{
    GameObject* root = nullptr;
    LODGroup* group = nullptr;
    std::vector<GameObject*> children;
    std::vector<int> pool;
    TerrainData* forest = nullptr;
};

float TakeFloat(FuzzInput& input)
{
    const uint32_t bits = uint32_t(input.TakeSize(0xFFFF)) << 16 | uint32_t(input.TakeSize(0xFFFF));
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

int TakeInt(FuzzInput& input)
{
    return int(uint32_t(input.TakeSize(0xFFFF)) << 16 | uint32_t(input.TakeSize(0xFFFF)));
}

LODStage& StartLODOnce()
{
    static LODStage* stage = [] {
        auto* made = new LODStage;
        WindZoneList::Initialize();
        SpeedTreeLocalWindManager::Initialize();
        GameObject* breeze = CreateGameObjectWithComponents("Breeze", "Transform", "WindZone", nullptr);
        static_cast<WindZone*>(breeze->FindComponentExactClass(WindZone::kClassID))->m_WindMain = 0.5f;
        GameObject* gust = CreateGameObjectWithComponents("Gust", "Transform", "WindZone", nullptr);
        auto* sphere = static_cast<WindZone*>(gust->FindComponentExactClass(WindZone::kClassID));
        sphere->m_Mode = WindZone::kSpherical;
        sphere->m_Radius = 30.0f;
        auto* wind = Make<SpeedTreeWindAsset>();
        wind->AwakeAfterLoad(0);
        auto* material = Make<Material>();
        material->m_SavedProperties.m_Floats[FastPropertyName("_WindQuality")] = 1.0f;
        made->root = CreateGameObjectWithComponents("Oak", "Transform", "LODGroup", nullptr);
        made->group = static_cast<LODGroup*>(made->root->FindComponentExactClass(LODGroup::kClassID));
        for (int i = 0; i < 3; ++i) {
            GameObject* child = MakeSingleMeshTreePrefab(AABB(Vector3f(0, float(i), 0), Vector3f(1, 2, 1)));
            auto* tree = static_cast<::Tree*>(AddComponentByName(*child, "Tree"));
            tree->m_SpeedTreeWindAsset = PPtr<SpeedTreeWindAsset>(i == 1 ? 0 : wind->GetInstanceID());
            auto* renderer = static_cast<Renderer*>(child->FindComponentDerivedFrom(Renderer::kClassID));
            renderer->SetMaterial(PPtr<Material>(material->GetInstanceID()), 0);
            made->children.push_back(child);
            made->pool.push_back(renderer->GetInstanceID());
        }
        GameObject* bare = CreateGameObjectWithComponents("Bare", "Transform", "MeshRenderer", nullptr);
        made->children.push_back(bare);
        made->pool.push_back(bare->FindComponentDerivedFrom(Renderer::kClassID)->GetInstanceID());
        auto* asset = Make<BillboardAsset>();
        asset->SetMaterial(PPtr<Material>(material->GetInstanceID()));
        for (int i = 0; i < 2; ++i) {
            GameObject* board = CreateGameObjectWithComponents("Board", "Transform", "BillboardRenderer", nullptr);
            auto* billboard =
                static_cast<BillboardRenderer*>(board->FindComponentExactClass(BillboardRenderer::kClassID));
            billboard->SetBillboard(PPtr<BillboardAsset>(i == 0 ? asset->GetInstanceID() : 0));
            made->children.push_back(board);
            made->pool.push_back(billboard->GetInstanceID());
        }
        made->pool.push_back(0);
        made->pool.push_back(made->root->GetInstanceID());
        for (GameObject* child : made->children)
            child->QueryTransform()->SetParent(made->root->QueryTransform());
        made->forest = Make<TerrainData>();
        made->forest->GetHeightmap().SetResolution(33);
        made->forest->GetHeightmap().SetSize(Vector3f(64.0f, 8.0f, 64.0f));
        return made;
    }();
    return *stage;
}

void CheckLODTrees(TreeRenderer& renderer)
{
    TreeLODTrees& lod = renderer.GetLODTrees();
    Check(lod.GetRecords().size() == lod.GetBounds().size() && lod.GetRecords().size() == lod.GetKinds().size());
    const int groups = renderer.GetLODRegistry().GetRecordCount();
    for (const CullingNode& record : lod.GetRecords())
        Check(record.source && record.lodGroup > 0 && record.lodGroup < groups && record.lodMask != 0 &&
              record.lodMask < 256u && record.lodArray == kTreeLODArray);
    Check(renderer.GetLODRegistry().Validate());
}

void BuildLODTrees(FuzzInput& input)
{
    LODStage& stage = StartLODOnce();
    LODArray lods(input.TakeSize(kMaximumLODLevels));
    for (LOD& level : lods) {
        level.screenRelativeHeight = TakeFloat(input);
        level.fadeTransitionWidth = TakeFloat(input);
        for (size_t n = input.TakeSize(4); n > 0; --n)
            level.renderers.push_back(LODRenderer{PPtr<Renderer>(stage.pool[input.TakeSize(stage.pool.size() - 1)])});
    }
    stage.group->SetLODs(lods);
    stage.group->SetSize(TakeFloat(input));
    for (GameObject* child : stage.children)
        child->QueryTransform()->SetLocalPositionRotationScale(
            Vector3f(TakeFloat(input), TakeFloat(input), TakeFloat(input)),
            Quaternionf(TakeFloat(input), TakeFloat(input), TakeFloat(input), TakeFloat(input)),
            Vector3f(TakeFloat(input), TakeFloat(input), TakeFloat(input)));
    TreeDatabase& trees = stage.forest->GetTreeDatabase();
    dynamic_array<TreePrototype> prototypes;
    prototypes.push_back(TreePrototype());
    prototypes[0].prefab = PPtr<GameObject>(stage.root->GetInstanceID());
    trees.SetTreePrototypes(prototypes);
    dynamic_array<TreeInstance> planted;
    for (size_t n = input.TakeSize(12); n > 0; --n) {
        TreeInstance tree;
        tree.position = Vector3f(TakeFloat(input), TakeFloat(input), TakeFloat(input));
        tree.widthScale = TakeFloat(input);
        tree.heightScale = TakeFloat(input);
        tree.rotation = TakeFloat(input);
        tree.index = int(input.TakeSize(3)) - 1;
        planted.push_back(tree);
    }
    trees.SetTreeInstances(planted);

    TreeRenderer renderer(trees, Vector3f(TakeFloat(input), 0.0f, 0.0f));
    CheckLODTrees(renderer);
    SpeedTreeLocalWindManager::Get()->UpdateWinds(1.0f);
    for (int frame = 0; frame < 2; ++frame) {
        dynamic_array<CullingNode> records;
        dynamic_array<AABB> bounds;
        renderer.CollectRenderers(records, bounds);
        Check(records.size() == bounds.size());
        // One guard byte past the records: ApplyWind writes only the collected ones.
        std::vector<uint8_t> visited(records.size() + 1, 0);
        std::vector<int32_t> visible;
        for (size_t n = input.TakeSize(16); n > 0; --n)
            visible.push_back(int32_t(input.TakeSize(0xFFFF)) - 2);
        renderer.ApplyWind(visible.data(), int(visible.size()), records.data(), visited.data(), records.size());
        Check(visited.back() == 0);
        renderer.SetLightProbes(TakeInt(input), TakeInt(input), TakeInt(input));
        renderer.SetupLODRegistry(TakeInt(input));
        renderer.UpdateTree(int(input.TakeSize(16)) - 1);
        CheckLODTrees(renderer);
        SpeedTreeLocalWindManager::Get()->UpdateWinds(2.0f + float(frame));
    }
    TreeInstance added;
    added.position = Vector3f(TakeFloat(input), 0.0f, TakeFloat(input));
    added.widthScale = TakeFloat(input);
    added.heightScale = 1.0f;
    if (trees.AddTree(added))
        renderer.InjectTree(trees.GetInstances().back());
    CheckLODTrees(renderer);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterTerrainScene);
    TerrainStage& stage = StartOnce();
    PlantTrees(stage, data, size);
    GetGpuCaps().hasRenderToTexture = size > 0 && (data[0] & 1) != 0;
    FuzzInput trees(data, size);
    BuildLODTrees(trees);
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
