#include "Runtime/Terrain/Terrain.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectPersistence.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TimeManagerView.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainMaterials.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <algorithm>

namespace {
bool SameVector(const Vector4f& a, const Vector4f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
} // namespace

Terrain::Terrain(int label, ObjectCreationMode mode) : Behaviour(label, mode), m_RendererSets(kMemTerrain)
{
    Reset();
}

Terrain::~Terrain()
{
    Flush();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Terrain)

void Terrain::RegisterClass()
{
    RegisterDerivedClass<Terrain, Behaviour>("Terrain", false);
}

void Terrain::InitializeClass()
{
}

void Terrain::CleanupClass()
{
}

void RegisterTerrainComponentClassCallbacks()
{
    RegisterClassCallbacks(Terrain::kClassID, &Terrain::RegisterClass, &Terrain::InitializeClass, nullptr,
                           &Terrain::CleanupClass);
}

void Terrain::PrepareForDeletion()
{
    Behaviour::PrepareForDeletion();
    DestroyQuadMesh();
}

void Terrain::Reset()
{
    Behaviour::Reset();
    m_TreeDistance = 5000.0f;
    m_TreeBillboardDistance = 50.0f;
    m_TreeCrossFadeLength = 5.0f;
    m_TreeMaximumFullLODCount = 50;
    m_DetailObjectDistance = 80.0f;
    m_DetailObjectDensity = 1.0f;
    m_HeightmapPixelError = 5.0f;
    m_SplatMapDistance = 1000.0f;
    m_HeightmapMaximumLOD = 0;
    m_CastShadows = true;
    m_DrawHeightmap = true;
    m_DrawTreesAndFoliage = true;
    m_ReflectionProbeUsage = 1;
    m_MaterialType = 0;
    m_LegacySpecular = PackedColor32(127, 127, 127, 255);
    m_LegacyShininess = 0.078125f;
    m_LightmapIndex = 0xFFFF;
    m_LightmapIndexDynamic = 0xFFFF;
    m_LightmapTilingOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_LightmapTilingOffsetDynamic = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_BakeLightProbesForTrees = true;
    m_DynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_ChunkDynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    std::fill(std::begin(m_NeighborIDs), std::end(m_NeighborIDs), 0);
    DestroyQuadMesh();
}

TerrainData* Terrain::GetTerrainData() const
{
    return m_TerrainData;
}

Material* Terrain::GetMaterialTemplate() const
{
    return m_MaterialTemplate;
}

Vector3f Terrain::GetPosition() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject ? gameObject->QueryTransform() : nullptr;
    return transform ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

int Terrain::ShaderTableForType() const
{
    return m_MaterialType;
}

void Terrain::MakeMaterials()
{
    Material* templ = m_MaterialType == 3 ? GetMaterialTemplate() : nullptr;
    m_Materials = std::make_unique<TerrainMaterials>(GetTerrainData(), templ, GetTerrainShaderNames(m_MaterialType),
                                                     m_LegacySpecular, m_LegacyShininess, GetInstanceID());
}

void Terrain::AddToManager()
{
    if (TerrainManager* manager = GetTerrainManager())
        manager->AddTerrain(this);
    MakeMaterials();
    if (TerrainData* data = GetTerrainData())
        data->AddUser(GetGameObjectPtr());
}

void Terrain::RemoveFromManager()
{
    if (TerrainManager* manager = GetTerrainManager())
        manager->RemoveTerrain(this);
    if (TerrainData* data = GetTerrainData())
        data->RemoveUser(GetGameObjectPtr());
    if (m_Materials)
        m_Materials->Clear();
    m_Materials.reset();
    Flush();
}

void Terrain::SetTerrainData(TerrainData* data)
{
    const int id = data ? data->GetInstanceID() : 0;
    if (id == m_TerrainData.GetInstanceID())
        return;
    if (IsAddedToManager()) {
        if (TerrainData* old = GetTerrainData())
            old->RemoveUser(GetGameObjectPtr());
        if (data)
            data->AddUser(GetGameObjectPtr());
        if (m_Materials)
            m_Materials->SetTerrainData(data);
    }
    m_TerrainData = PPtr<TerrainData>(id);
    Flush();
}

void Terrain::SetMaterialTemplate(Material* material)
{
    m_MaterialTemplate = PPtr<Material>(material ? material->GetInstanceID() : 0);
    if (m_Materials)
        m_Materials->SetTemplate(m_MaterialType == 3 ? material : nullptr, GetTerrainShaderNames(m_MaterialType));
}

void Terrain::SetMaterialType(int type)
{
    m_MaterialType = type;
    if (m_Materials)
        m_Materials->SetTemplate(type == 3 ? GetMaterialTemplate() : nullptr, GetTerrainShaderNames(type));
}

void Terrain::SetLegacySpecular(const PackedColor32& colour)
{
    if (colour.ToRGBA() == m_LegacySpecular.ToRGBA())
        return;
    m_LegacySpecular = colour;
    if (m_Materials)
        m_Materials->SetLegacy(m_LegacySpecular, m_LegacyShininess);
}

void Terrain::SetLegacyShininess(float shininess)
{
    if (shininess == m_LegacyShininess)
        return;
    m_LegacyShininess = shininess;
    if (m_Materials)
        m_Materials->SetLegacy(m_LegacySpecular, m_LegacyShininess);
}

void Terrain::SetDetailObjectDensity(float density)
{
    const float clamped = std::clamp(density, 0.0f, 1.0f);
    if (clamped == m_DetailObjectDensity)
        return;
    m_DetailObjectDensity = clamped;
    for (TerrainRendererSet& set : m_RendererSets)
        set.detailRenderer->ReloadAllDetails();
}

void Terrain::SetLightmapIndex(int value, int which)
{
    const uint32_t before = GetPackedLightmapIndices();
    (which != 0 ? m_LightmapIndexDynamic : m_LightmapIndex) = LightmapIndexFromScript(value, GetInstanceID());
    if (GetPackedLightmapIndices() != before)
        PushLightmapsToRenderers();
}

void Terrain::SetLightmapScaleOffset(const Vector4f& value, int which)
{
    Vector4f& stored = which != 0 ? m_LightmapTilingOffsetDynamic : m_LightmapTilingOffset;
    if (SameVector(stored, value))
        return;
    stored = value;
    PushLightmapsToRenderers();
}

Vector4f Terrain::GetEffectiveRealtimeScaleOffset() const
{
    const Vector4f& u = m_DynamicUVST;
    const Vector4f& s = m_LightmapTilingOffsetDynamic;
    return Vector4f(u.x * s.x, u.y * s.y, u.z * s.x + s.z, u.w * s.y + s.w);
}

void Terrain::PushLightmapsToRenderers()
{
    for (TerrainRendererSet& set : m_RendererSets) {
        set.terrainRenderer->SetLightmapIndices(GetPackedLightmapIndices());
        set.terrainRenderer->SetLightmapScaleOffsets(m_LightmapTilingOffset, GetEffectiveRealtimeScaleOffset());
        set.detailRenderer->SetLightmapIndices(GetPackedLightmapIndices());
        set.detailRenderer->SetLightmapScaleOffsets(m_LightmapTilingOffset, GetEffectiveRealtimeScaleOffset());
    }
}

void Terrain::SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom)
{
    const auto id = [](Terrain* terrain) { return terrain ? terrain->GetInstanceID() : 0; };
    m_NeighborIDs[0] = id(left);
    m_NeighborIDs[1] = id(right);
    m_NeighborIDs[2] = id(bottom);
    m_NeighborIDs[3] = id(top);
}

int Terrain::GetNeighborID(int side) const
{
    switch (side) {
    case kTerrainNeighborLeft:
        return m_NeighborIDs[0];
    case kTerrainNeighborRight:
        return m_NeighborIDs[1];
    case kTerrainNeighborBottom:
        return m_NeighborIDs[2];
    case kTerrainNeighborTop:
        return m_NeighborIDs[3];
    default:
        return 0;
    }
}

TerrainRendererSet* Terrain::GetRenderers(const Camera& camera, bool create)
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (!gameObject || !(camera.GetCullingMask() & (1u << (gameObject->GetLayer() & 31))))
        return nullptr;
    const int frame = GetTimeManager().GetFrameCount();
    for (TerrainRendererSet& set : m_RendererSets)
        if (set.cameraInstanceID == camera.GetInstanceID()) {
            set.lastFrameUsed = frame;
            return &set;
        }
    TerrainData* data = GetTerrainData();
    if (!create || !data)
        return nullptr;
    TerrainRendererSet set;
    set.cameraInstanceID = camera.GetInstanceID();
    set.terrainRenderer = new TerrainRenderer(data, GetPosition());
    set.treeRenderer = new TreeRenderer(data->GetTreeDatabase(), GetPosition());
    set.detailRenderer = new DetailRenderer(data, GetPosition());
    set.terrainRenderer->SetLightmapIndices(GetPackedLightmapIndices());
    set.terrainRenderer->SetLightmapScaleOffsets(m_LightmapTilingOffset, GetEffectiveRealtimeScaleOffset());
    set.detailRenderer->SetLightmapIndices(GetPackedLightmapIndices());
    set.detailRenderer->SetLightmapScaleOffsets(m_LightmapTilingOffset, GetEffectiveRealtimeScaleOffset());
    set.lastFrameUsed = frame;
    m_RendererSets.push_back(set);
    return &m_RendererSets.back();
}

void Terrain::DestroyRendererSet(TerrainRendererSet& set)
{
    delete set.terrainRenderer;
    set.terrainRenderer = nullptr;
    delete set.treeRenderer;
    set.treeRenderer = nullptr;
    delete set.detailRenderer;
    set.detailRenderer = nullptr;
}

void Terrain::CollectGarbage()
{
    const int frame = GetTimeManager().GetFrameCount();
    size_t kept = 0;
    for (size_t i = 0; i < m_RendererSets.size(); ++i) {
        TerrainRendererSet& set = m_RendererSets[i];
        const bool cameraGone = FindObjectInInstanceIDMap(set.cameraInstanceID) == nullptr;
        if (cameraGone || frame - set.lastFrameUsed > kRendererSetFrameLimit)
            DestroyRendererSet(set);
        else
            m_RendererSets[kept++] = set;
    }
    m_RendererSets.resize_uninitialized(kept);
}

void Terrain::Flush()
{
    for (TerrainRendererSet& set : m_RendererSets)
        DestroyRendererSet(set);
    m_RendererSets.clear();
    m_RendererSets.shrink_to_fit();
}

void Terrain::CheckPositionChanged()
{
    const Vector3f position = GetPosition();
    if (m_HasLastPosition && position.x == m_LastPosition.x && position.y == m_LastPosition.y &&
        position.z == m_LastPosition.z)
        return;
    m_HasLastPosition = true;
    m_LastPosition = position;
    Flush();
}

void Terrain::OnTerrainChanged(int flags)
{
    if (flags & kTerrainFlushEverythingImmediately) {
        Flush();
        return;
    }
    if (flags & kTerrainRemoveDirtyDetailsImmediately)
        for (TerrainRendererSet& set : m_RendererSets)
            set.detailRenderer->ReloadDirtyDetails();
    m_PendingChanges |= flags;
}

void Terrain::OnTreeInstanceChanged(int index)
{
    for (TerrainRendererSet& set : m_RendererSets)
        set.treeRenderer->UpdateTree(index);
}

bool Terrain::AddTreeInstance(const TreeInstance& tree)
{
    TerrainData* data = GetTerrainData();
    if (!data)
        return false;
    TreeDatabase& trees = data->GetTreeDatabase();
    const bool hadTrees = !trees.GetInstances().empty();
    if (!trees.AddTree(tree))
        return false;
    for (TerrainRendererSet& set : m_RendererSets) {
        if (hadTrees) {
            set.treeRenderer->InjectTree(trees.GetInstances().back());
            continue;
        }
        delete set.treeRenderer;
        set.treeRenderer = new TreeRenderer(trees, GetPosition());
    }
    return true;
}

int Terrain::RemoveTrees(const Vector2f& point, float radius, int prototype)
{
    TerrainData* data = GetTerrainData();
    if (!data)
        return 0;
    const int removed = data->GetTreeDatabase().RemoveTrees(point, radius, prototype);
    if (removed > 0)
        for (TerrainRendererSet& set : m_RendererSets)
            set.treeRenderer->ReloadTrees();
    return removed;
}

void Terrain::ApplyPendingChanges()
{
    if (!GetTerrainData())
        Flush();
    for (TerrainRendererSet& set : m_RendererSets) {
        if (m_PendingChanges & kTerrainDelayedHeightmapUpdate)
            set.terrainRenderer->RefreshErrors();
        if (m_PendingChanges & kTerrainHeightmap) {
            set.detailRenderer->ReloadAllDetails();
            set.terrainRenderer->Rebuild();
        }
        if (m_PendingChanges & (kTerrainHeightmap | kTerrainTreeInstances))
            set.treeRenderer->ReloadTrees();
    }
    if (m_Materials)
        m_Materials->Update();
    m_PendingChanges = 0;
}

void Terrain::ApplyDelayedHeightmapModification()
{
    TerrainData* data = GetTerrainData();
    if (!data)
        return;
    dynamic_array<int> changed(kMemTempAlloc);
    data->GetHeightmap().ResolveDelayedPatches(changed);
    if (changed.empty())
        return;
    data->GetTreeDatabase().RecalculateTreePositions();
    for (TerrainRendererSet& set : m_RendererSets) {
        set.terrainRenderer->RefreshErrors();
        set.detailRenderer->ReloadAllDetails();
    }
}

float Terrain::SampleHeight(const Vector3f& worldPosition) const
{
    const TerrainData* data = GetTerrainData();
    if (!data) {
        ReportMessage("Terrain has no valid TerrainData!", 0, "", __LINE__, kReportError, GetInstanceID());
        return 0.0f;
    }
    const Heightmap& heightmap = data->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    // A zero-sized terrain has no surface to interpolate over: its height is 0 rather than a division by zero.
    if (size.x == 0.0f || size.z == 0.0f)
        return 0.0f;
    const Vector3f position = GetPosition();
    const float u = (worldPosition.x - position.x) / size.x;
    const float v = (worldPosition.z - position.z) / size.z;
    return heightmap.GetInterpolatedHeight(u, v);
}

AABB Terrain::GetWorldBounds() const
{
    const Vector3f position = GetPosition();
    const TerrainData* data = GetTerrainData();
    if (!data)
        return AABB(position, Vector3f(0.0f, 0.0f, 0.0f));
    const Heightmap& heightmap = data->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    if (size.x == 0.0f || size.z == 0.0f ||
        heightmap.GetMinMaxPatchHeights().size() < size_t(heightmap.GetPatchCount()) * 2)
        return AABB(position, Vector3f(0.0f, 0.0f, 0.0f));
    const AABB bounds = heightmap.GetBounds();
    return AABB(bounds.m_Center + position, bounds.m_Extent);
}

Mesh* Terrain::GetQuadMesh()
{
    if (Mesh* mesh = m_QuadMesh)
        return mesh;
    Mesh* mesh = CreateMeshObject(kMemBaseObject, 4);
    if (!mesh)
        return nullptr;
    mesh->SetHideFlags(kTerrainOwnObjectHideFlags);
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
    const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    const int32_t triangles[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetVertices(positions, 4);
    mesh->SetUVs(0, uvs, 2, 4);
    mesh->SetIndices(triangles, 6, 0, 0);
    m_QuadMesh = PPtr<Mesh>(mesh->GetInstanceID());
    return mesh;
}

void Terrain::DestroyQuadMesh()
{
    if (Mesh* mesh = m_QuadMesh)
        DeleteObject(mesh);
    m_QuadMesh = PPtr<Mesh>();
}
