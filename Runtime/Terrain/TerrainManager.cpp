#include "Runtime/Terrain/TerrainManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Culling/SceneCulling.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaceLifetime.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ObjectPersistence.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/Scripting/TerrainDataScriptBindings.h"
#include "Runtime/Terrain/Scripting/TerrainScriptBindings.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMaterials.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <algorithm>
#include <cfloat>

namespace {
TerrainManager* g_TerrainManager = nullptr;

Terrain* AsTerrain(Object* object)
{
    return object && IsDerivedFrom(*object, Terrain::kClassID) ? static_cast<Terrain*>(object) : nullptr;
}

// The camera's list of renderers for this frame.
class CameraPatchSink final : public TerrainPatchSink
{
public:
    explicit CameraPatchSink(Camera& camera) : m_Camera(camera) {}
    void AddPatch(RenderNodeSource* renderer, int layer, const AABB& worldBounds) override
    {
        m_Camera.AddIntermediateRenderer(renderer, layer, worldBounds);
    }

private:
    Camera& m_Camera;
};

// A neighbour counts only when it draws its heightmap and already has a set for this camera.
TerrainRenderer* NeighbourRenderer(int instanceID, const Camera& camera)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindObjectInInstanceIDMap(instanceID);
    if (!object)
        object = LoadObjectByInstanceID(instanceID);
    Terrain* neighbour = AsTerrain(object);
    if (!neighbour || !neighbour->DrawsHeightmap() || !neighbour->IsAddedToManager())
        return nullptr;
    TerrainRendererSet* set = neighbour->GetRenderers(camera, false);
    return set ? set->terrainRenderer : nullptr;
}

uint16_t ShiftFrom(uint16_t index, int first, int delta)
{
    if (first < 0 || index < first || index >= 0xFFFE)
        return index;
    return uint16_t(index + delta);
}

uint16_t Offset(uint16_t index, int delta)
{
    return index < 0xFFFE ? uint16_t(index + delta) : index;
}

void SetIndices(Terrain& terrain, uint16_t baked, uint16_t realtime)
{
    terrain.SetLightmapIndex(baked == 0xFFFF ? -1 : baked, 0);
    terrain.SetLightmapIndex(realtime == 0xFFFF ? -1 : realtime, 1);
}
} // namespace

TerrainManager::TerrainManager() : m_ActiveTerrains(kMemRenderer)
{
}

TerrainManager::~TerrainManager() = default;

TerrainManager* GetTerrainManager()
{
    return g_TerrainManager;
}

void InitializeTerrainModule()
{
    if (g_TerrainManager)
        return;
    PublishModuleInterface<TerrainManager, TerrainModuleInterface>(&SetTerrainModuleInterface, kMemTerrain);
    g_TerrainManager = static_cast<TerrainManager*>(GetTerrainModuleInterface());
    EngineEventCallbacks::Get().cullingEvent.Register(&TerrainManager::ApplyTreeWind);
}

void CleanupTerrainModule()
{
    if (!g_TerrainManager)
        return;
    EngineEventCallbacks::Get().cullingEvent.Unregister(&TerrainManager::ApplyTreeWind);
    g_TerrainManager = nullptr;
    WithdrawModuleInterface<TerrainModuleInterface>(&GetTerrainModuleInterface, &SetTerrainModuleInterface,
                                                    kMemTerrain);
}

namespace {
void RegisterTerrainBindings()
{
    RegisterTerrainDataScriptBindings();
    RegisterTerrainScriptBindings();
}

void RegisterTerrainModuleCallbacks()
{
    AppendModuleCallbacks({&InitializeTerrainModule, [](void*) { RegisterTerrainClassCallbacks(); },
                           &RegisterTerrainBindings, &CleanupTerrainModule});
}
} // namespace

// Named by the programs that carry the module, which link it in by this name.
extern ModuleCallbackRegistrar g_TerrainModule;
ModuleCallbackRegistrar g_TerrainModule(kModuleTerrain, &RegisterTerrainModuleCallbacks);

void TerrainManager::AddTerrain(Terrain* terrain)
{
    if (std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), terrain) == m_ActiveTerrains.end())
        m_ActiveTerrains.push_back(terrain);
}

void TerrainManager::RemoveTerrain(Terrain* terrain)
{
    auto at = std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), terrain);
    if (at != m_ActiveTerrains.end())
        m_ActiveTerrains.erase(at);
}

PxHeightField* TerrainManager::GetHeightFieldShape(Heightmap& heightmap)
{
    return heightmap.GetHeightField();
}

void TerrainManager::GetHeightmapSize(Heightmap& heightmap, Vector3f& size)
{
    size = heightmap.GetSize();
}

namespace {
TerrainData* AsTerrainData(Object* object)
{
    return object && IsDerivedFrom(*object, TerrainData::kClassID) ? static_cast<TerrainData*>(object) : nullptr;
}
} // namespace

Heightmap* TerrainManager::GetHeightmap(Object* terrainData)
{
    TerrainData* data = AsTerrainData(terrainData);
    return data ? &data->GetHeightmap() : nullptr;
}

void TerrainManager::GetHeightmapScale(Heightmap& heightmap, Vector3f& scale)
{
    scale = heightmap.GetScale();
}

void TerrainManager::LinkTerrainCollider(Heightmap& heightmap, TerrainColliderLink& link)
{
    heightmap.LinkCollider(link);
}

int TerrainManager::GetTreePrototypeCount(Object* terrainData)
{
    TerrainData* data = AsTerrainData(terrainData);
    return data ? int(data->GetTreeDatabase().m_TreePrototypes.size()) : 0;
}

Object* TerrainManager::GetTreePrototypePrefab(Object* terrainData, int prototype)
{
    TerrainData* data = AsTerrainData(terrainData);
    if (!data || prototype < 0 || size_t(prototype) >= data->GetTreeDatabase().m_TreePrototypes.size())
        return nullptr;
    return PPtr<Object>::ResolveNullable(
        data->GetTreeDatabase().m_TreePrototypes[size_t(prototype)].prefab.GetInstanceID());
}

int TerrainManager::GetTreeInstanceCount(Object* terrainData)
{
    TerrainData* data = AsTerrainData(terrainData);
    return data ? int(data->GetTreeDatabase().m_TreeInstances.size()) : 0;
}

bool TerrainManager::GetTreeInstance(Object* terrainData, int index, Vector3f& position, float& widthScale,
                                     float& heightScale, int& prototype)
{
    TerrainData* data = AsTerrainData(terrainData);
    if (!data || index < 0 || size_t(index) >= data->GetTreeDatabase().m_TreeInstances.size())
        return false;
    const TreeInstance& tree = data->GetTreeDatabase().m_TreeInstances[size_t(index)];
    position = tree.position;
    widthScale = tree.widthScale;
    heightScale = tree.heightScale;
    prototype = tree.index;
    return true;
}

bool TerrainManager::SampleHeight(Object* terrainData, const Vector3f& position, const Vector3f& point, float& height)
{
    if (!terrainData || !IsDerivedFrom(*terrainData, TerrainData::kClassID))
        return false;
    const Heightmap& heightmap = static_cast<TerrainData*>(terrainData)->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    const float u = (point.x - position.x) / size.x;
    const float v = (point.z - position.z) / size.z;
    // A zero size gives NaN or infinity here, which the range test refuses.
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return false;
    height = heightmap.GetInterpolatedHeight(u, v) + position.y;
    return true;
}

void TerrainManager::CullAllTerrains(Camera& camera, uint32_t cullingMask)
{
    dynamic_array<Terrain*> prepared(kMemTempAlloc);
    // A terrain's handlers may enable or disable terrains: walk a copy.
    dynamic_array<Terrain*> active(kMemTempAlloc);
    active.assign(m_ActiveTerrains.begin(), m_ActiveTerrains.end());
    for (Terrain* terrain : active) {
        const GameObject* gameObject = terrain->GetGameObjectPtr();
        if (!gameObject || !(cullingMask & (1u << (gameObject->GetLayer() & 31))))
            continue;
        terrain->CheckPositionChanged();
        terrain->CollectGarbage();
        terrain->ApplyPendingChanges();
        TerrainRendererSet* set = terrain->GetRenderers(camera, true);
        if (!set)
            continue;
        prepared.push_back(terrain);
        if (TerrainData* data = terrain->GetTerrainData())
            data->GetSplatDatabase().RecalculateBasemapIfDirty();
        if (terrain->DrawsHeightmap()) {
            const float baseMapDistance =
                terrain->GetDrawFlags() == kTerrainDrawHeightmap ? FLT_MAX : terrain->m_SplatMapDistance;
            set->terrainRenderer->UpdateLOD(camera, terrain->m_HeightmapMaximumLOD, terrain->m_HeightmapPixelError,
                                            baseMapDistance);
        }
    }
    for (Terrain* terrain : prepared) {
        if (!terrain->DrawsHeightmap())
            continue;
        TerrainRendererSet* set = terrain->GetRenderers(camera, false);
        if (!set)
            continue;
        set->terrainRenderer->SetNeighbors(NeighbourRenderer(terrain->GetNeighborID(kTerrainNeighborLeft), camera),
                                           NeighbourRenderer(terrain->GetNeighborID(kTerrainNeighborTop), camera),
                                           NeighbourRenderer(terrain->GetNeighborID(kTerrainNeighborRight), camera),
                                           NeighbourRenderer(terrain->GetNeighborID(kTerrainNeighborBottom), camera));
    }
    for (Terrain* terrain : prepared)
        if (terrain->DrawsHeightmap())
            if (TerrainRendererSet* set = terrain->GetRenderers(camera, false))
                set->terrainRenderer->EnforceNeighbourLevels();
    CameraPatchSink sink(camera);
    for (Terrain* terrain : prepared) {
        if (!terrain->DrawsHeightmap())
            continue;
        TerrainRendererSet* set = terrain->GetRenderers(camera, false);
        if (!set)
            continue;
        TerrainPatchSettings settings;
        settings.layer = int(terrain->GetGameObject().GetLayer());
        settings.castShadows = terrain->m_CastShadows;
        settings.reflectionProbeUsage = terrain->m_ReflectionProbeUsage;
        settings.probeAnchor =
            terrain->m_ReflectionProbeUsage >= 1 ? terrain->GetGameObject().QueryTransform() : nullptr;
        PPtr<Material> passes[TerrainMaterials::kMaxSplatPasses];
        if (TerrainMaterials* materials = terrain->GetMaterials()) {
            settings.splatMaterialCount = materials->GetSplatPassMaterials(passes);
            Material* baseMap = materials->GetBaseMapMaterial();
            settings.baseMapMaterial = PPtr<Material>(baseMap ? baseMap->GetInstanceID() : 0);
        }
        settings.splatMaterials = passes;
        set->terrainRenderer->Render(sink, settings);
    }
    for (Terrain* terrain : prepared)
        if (terrain->DrawsDetails())
            if (TerrainRendererSet* set = terrain->GetRenderers(camera, false))
                set->detailRenderer->Render(camera, terrain->m_DetailObjectDistance,
                                            int(terrain->GetGameObject().GetLayer()), terrain->GetDetailObjectDensity(),
                                            terrain->m_CollectDetailPatches != 0);
    for (Terrain* terrain : prepared)
        if (terrain->DrawsTrees())
            if (TerrainRendererSet* set = terrain->GetRenderers(camera, false)) {
                const int layer = int(terrain->GetGameObject().GetLayer());
                set->treeRenderer->SetLayer(layer);
                set->treeRenderer->RebuildIfNeeded();
                set->treeRenderer->SetupLODRegistry(layer);
                int base = -1, count = 0, available = 0;
                TreeLightProbeRange(*terrain, base, count, available);
                set->treeRenderer->SetLightProbes(base, count, available);
                dynamic_array<Light*> lights(kMemTempAlloc);
                if (LightRegistry* registry = GetLightRegistry())
                    registry->GetLights(kLightDirectional, layer, lights);
                set->treeRenderer->Render(camera, lights, terrain->m_TreeDistance, terrain->m_TreeBillboardDistance,
                                          terrain->m_TreeCrossFadeLength, terrain->m_TreeMaximumFullLODCount, layer);
            }
}

void TerrainManager::CollectTreeRenderers(Camera& camera, dynamic_array<CullingNode>& records,
                                          dynamic_array<AABB>& bounds)
{
    for (Terrain* terrain : m_ActiveTerrains)
        if (terrain->DrawsTrees())
            if (TerrainRendererSet* set = terrain->GetRenderers(camera, false))
                set->treeRenderer->CollectRenderers(records, bounds);
    m_VisitedTreeRecords.resize_initialized(records.size(), 0);
    std::fill(m_VisitedTreeRecords.begin(), m_VisitedTreeRecords.end(), uint8_t(0));
    m_CollectingCamera = camera.GetInstanceID();
}

void TerrainManager::RegisterTreeLODRegistries(Camera& camera, LODGroupRegistry** table, int count)
{
    if (!table || kTreeLODArray >= count)
        return;
    for (Terrain* terrain : m_ActiveTerrains)
        if (terrain->DrawsTrees())
            if (TerrainRendererSet* set = terrain->GetRenderers(camera, false))
                table[kTreeLODArray] = &set->treeRenderer->GetLODRegistry();
}

void TerrainManager::ApplyTreeWind(void* first, void*)
{
    TerrainManager* manager = GetTerrainManager();
    if (!manager || !first)
        return;
    Camera* camera = PPtr<Camera>(manager->m_CollectingCamera).Resolve();
    if (!camera)
        return;
    const BorrowedRendererList& trees = camera->GetTreeRenderers();
    if (size_t(trees.GetCount()) != manager->m_VisitedTreeRecords.size())
        return;
    // The event hands the static list, the first of the camera's visible lists: the terrain list follows it.
    const IndexList& visible = static_cast<const IndexList*>(first)[kNodeListTerrain - kNodeListStatic];
    for (Terrain* terrain : manager->m_ActiveTerrains)
        if (terrain->DrawsTrees())
            if (TerrainRendererSet* set = terrain->GetRenderers(*camera, false))
                set->treeRenderer->ApplyWind(visible.indices, visible.count, trees.nodes.data(),
                                             manager->m_VisitedTreeRecords.data(), trees.nodes.size());
}

void TerrainManager::ReleaseGpuBuffers()
{
    for (Terrain* terrain : m_ActiveTerrains)
        for (const TerrainRendererSet& set : terrain->GetRendererSets())
            set.terrainRenderer->ReleaseGpuBuffers();
}

Material* TerrainManager::GetBaseMapMaterial(Object* object)
{
    Terrain* terrain = AsTerrain(object);
    TerrainMaterials* materials = terrain ? terrain->GetMaterials() : nullptr;
    return materials ? materials->GetBaseMapMaterial() : nullptr;
}

bool TerrainManager::GetWorldBounds(Object* object, AABB& bounds)
{
    Terrain* terrain = AsTerrain(object);
    if (!terrain)
        return false;
    bounds = terrain->GetWorldBounds();
    return true;
}

Mesh* TerrainManager::GetQuadMesh(Object* object)
{
    Terrain* terrain = AsTerrain(object);
    return terrain ? terrain->GetQuadMesh() : nullptr;
}

void TerrainManager::ShiftLightmapIndices(int firstBaked, int bakedDelta, int firstRealtime, int realtimeDelta)
{
    for (Terrain* terrain : m_ActiveTerrains)
        SetIndices(*terrain, ShiftFrom(uint16_t(terrain->GetLightmapIndex(0)), firstBaked, bakedDelta),
                   ShiftFrom(uint16_t(terrain->GetLightmapIndex(1)), firstRealtime, realtimeDelta));
}

void TerrainManager::OffsetLightmapIndices(void* loadedObjects, int bakedOffset, int realtimeOffset)
{
    if (!loadedObjects)
        return;
    AwakeFromLoadQueue& loaded = *static_cast<AwakeFromLoadQueue*>(loadedObjects);
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kBucketCount; ++bucket)
        for (const AwakeFromLoadQueue::Item& item : loaded.GetBucket(bucket)) {
            if (item.instanceID == 0 || !IsDerivedFromClassID(item.classID, Terrain::kClassID))
                continue;
            Terrain* terrain = AsTerrain(FindObjectInInstanceIDMap(item.instanceID));
            if (!terrain)
                continue;
            SetIndices(*terrain, Offset(uint16_t(terrain->GetLightmapIndex(0)), bakedOffset),
                       Offset(uint16_t(terrain->GetLightmapIndex(1)), realtimeOffset));
        }
}

void TerrainManager::ResetLightmaps()
{
    ObjectPtrArray terrains(kMemTempAlloc);
    FindObjectsOfClass(Terrain::kClassID, terrains, false);
    for (Object* object : terrains) {
        if (object->IsPersistent())
            continue;
        Terrain& terrain = *static_cast<Terrain*>(object);
        SetIndices(terrain, 0xFFFF, 0xFFFF);
        for (int which : {0, 1})
            terrain.SetLightmapScaleOffset(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), which);
    }
}

void TerrainManager::VisitRendererSets()
{
    for (Terrain* terrain : m_ActiveTerrains)
        for (const TerrainRendererSet& set : terrain->GetRendererSets())
            (void)set;
}

FastPropertyName TerrainManager::GetMainTexPropertyName() const
{
    static const FastPropertyName mainTex("_MainTex");
    return mainTex;
}

GameObject* TerrainManager::CreateTerrainGameObject(TerrainData* data)
{
    GameObject* gameObject = CreateGameObjectWithComponents("Terrain", "Transform", "Terrain", nullptr);
    if (!gameObject)
        return nullptr;
    if (auto* terrain = static_cast<Terrain*>(gameObject->FindComponentExactClass(Terrain::kClassID)))
        terrain->SetTerrainData(data);
    if (TerrainPhysicsInterface* physics = GetTerrainPhysicsInterface())
        physics->AddTerrainCollider(*gameObject, data);
    return gameObject;
}

void TerrainManager::ReconnectTerrainData()
{
    dynamic_array<Terrain*> terrains(kMemTempAlloc);
    terrains.assign(m_ActiveTerrains.begin(), m_ActiveTerrains.end());
    for (Terrain* terrain : terrains) {
        TerrainData* data = terrain->GetTerrainData();
        if (!data || data->HasUser(terrain->GetGameObjectPtr()))
            continue;
        terrain->RemoveFromManager();
        terrain->AddToManager();
    }
}
