#include "Runtime/Terrain/TreeLOD.h"

#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Lights/LightProbes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Billboards/BillboardAsset.h"
#include "Runtime/Renderers/Billboards/BillboardBatch.h"
#include "Runtime/Renderers/Billboards/BillboardRenderer.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/SpeedTreeLocalWind.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {
// A saved "_WindQuality" that is not 0.
bool AsksForWind(const Material* material)
{
    if (!material)
        return false;
    const auto& floats = material->m_SavedProperties.m_Floats;
    const auto found = floats.find(FastPropertyName("_WindQuality"));
    return found != floats.end() && found->second != 0.0f;
}

int ClampedLayer(int layer)
{
    return layer >= 0 && layer <= 31 ? layer : 0;
}

void ReleaseSheet(ShaderPropertySheet*& sheet)
{
    if (sheet)
        sheet->Release();
    sheet = nullptr;
}

// The billboard's world position and size for one draw.
const BillboardData* DrawableData(const TreeBillboardRenderer& renderer)
{
    const BillboardAsset* asset = renderer.m_Asset.Resolve();
    if (!asset || renderer.m_Width <= 0.0f || renderer.m_Height <= 0.0f)
        return nullptr;
    return &asset->GetData();
}
} // namespace

int TreeLODMeshRenderer::GetLayer() const
{
    return ClampedLayer(m_Owner.GetLayer());
}

int TreeLODMeshRenderer::GetMaterialInstanceID(int index) const
{
    if (index < 0 || size_t(index) >= m_Materials.size())
        return 0;
    return m_Materials[size_t(index)].GetInstanceID();
}

int TreeBillboardRenderer::GetLayer() const
{
    return ClampedLayer(m_Owner.GetLayer());
}

int TreeBillboardRenderer::GetMaterialInstanceID(int) const
{
    const BillboardAsset* asset = m_Asset.Resolve();
    if (!asset || !asset->GetMaterial().Resolve())
        return 0;
    return asset->GetMaterial().GetInstanceID();
}

void TreeBillboardRenderer::Render(int, const ShaderChannelMap* channels, ShaderPassContext&)
{
    const BillboardData* data = DrawableData(*this);
    if (!data)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device && m_PropertyBlock)
        device->SetPerDrawPropertiesCopied(*m_PropertyBlock);
    Billboard::DrawSingle(channels, *data, m_Width, m_Height, m_Rotation, m_WindValue);
}

void TreeBillboardRenderer::RenderBatch(const RenderBatchData& batch, ShaderPassContext& context)
{
    Billboard::RenderBatch(batch, context, [](const RenderNodeSource* source, Billboard::InstanceRecord& record) {
        const auto* renderer = static_cast<const TreeBillboardRenderer*>(source);
        record.data = DrawableData(*renderer);
        record.widthScale = renderer->m_Width;
        record.heightScale = renderer->m_Height;
        record.rotation = renderer->m_Rotation;
        record.fourth = renderer->m_WindValue;
        return record.data != nullptr;
    });
}

// The registry's view of a prototype's LOD group; the prefab's own group keeps its record in the engine's registry.
class TreeLODTrees::GroupOwner final : public LODGroupOwner
{
public:
    explicit GroupOwner(PPtr<LODGroup> group) : m_Group(group) {}
    void DescribeLODGroup(LODGroupDescription& description) const override
    {
        if (const LODGroup* group = m_Group.Resolve())
            group->DescribeLODGroup(description);
        else
            description = LODGroupDescription();
    }
    void OnLODGroupRecordMoved(int) override {}

private:
    PPtr<LODGroup> m_Group;
};

TreeLODTrees::TreeLODTrees(TreeRenderer& owner) : m_Owner(owner), m_Registry(std::make_unique<LODGroupRegistry>())
{
}

TreeLODTrees::~TreeLODTrees()
{
    DestroyAll();
}

int TreeLODTrees::FirstRecord(int instance) const
{
    if (instance < 0 || size_t(instance) >= m_FirstRecord.size())
        return -1;
    return m_FirstRecord[size_t(instance)];
}

void TreeLODTrees::RefreshPrototypeData()
{
    m_Prototypes.clear();
    m_GroupOwners.clear();
    const TreeDatabase::PrototypeVector& prototypes = m_Owner.GetDatabase()->GetPrototypes();
    m_Prototypes.resize(prototypes.size());
    for (size_t p = 0; p < prototypes.size(); ++p) {
        m_GroupOwners.push_back(std::make_unique<GroupOwner>(prototypes[p].lodGroup));
        const LODGroup* group =
            prototypes[p].kind == TreeDatabase::kPrototypeLODGroup ? prototypes[p].lodGroup.Resolve() : nullptr;
        if (!group)
            continue;
        PrototypeData& data = m_Prototypes[p];
        const LODArray& lods = group->GetLODs();
        const size_t levels = size_t(group->GetLODCount());
        bool windFound = false;
        for (size_t level = 0; level < levels && level < lods.size(); ++level) {
            bool windEnded = windFound;
            for (const LODRenderer& reference : lods[level].renderers) {
                auto* renderer = dynamic_cast<MeshRenderer*>(reference.renderer.Resolve());
                if (!renderer)
                    continue;
                const int id = renderer->GetInstanceID();
                auto existing = std::find_if(data.renderers.begin(), data.renderers.end(),
                                             [&](const Entry& entry) { return entry.renderer.GetInstanceID() == id; });
                if (existing != data.renderers.end()) {
                    existing->lodMask |= 1u << level;
                } else {
                    Entry entry;
                    entry.renderer = PPtr<MeshRenderer>(id);
                    entry.matrix.SetIdentity();
                    const GameObject* object = renderer->GetGameObjectPtr();
                    if (const Transform* transform = object ? object->QueryTransform() : nullptr)
                        entry.matrix.SetTRS(transform->GetLocalPosition(), transform->GetLocalRotation(),
                                            transform->GetLocalScale());
                    entry.lodMask = 1u << level;
                    data.renderers.push_back(entry);
                }
                // The first tree of a level with an asset gives it; one without ends the search in that level.
                const GameObject* object = renderer->GetGameObjectPtr();
                const ::Tree* tree =
                    object ? static_cast<const ::Tree*>(object->FindComponentExactClass(::Tree::kClassID)) : nullptr;
                if (!windEnded && tree) {
                    if (tree->m_SpeedTreeWindAsset.GetInstanceID() != 0) {
                        data.windAsset = tree->m_SpeedTreeWindAsset;
                        windFound = true;
                    }
                    windEnded = true;
                }
            }
        }
        if (const BillboardRenderer* billboard = prototypes[p].billboardRenderer.Resolve())
            data.billboardAsset = billboard->GetBillboard();
    }
}

void TreeLODTrees::CreateAll()
{
    DestroyAll();
    TreeDatabase* database = m_Owner.GetDatabase();
    if (!database)
        return;
    RefreshPrototypeData();
    const size_t count = database->GetInstances().size();
    m_FirstRecord.resize_initialized(count, -1);
    for (size_t i = 0; i < count; ++i)
        CreateTree(int(i), false);
    for (TreeWindRecord& record : m_WindRecords)
        PrepareSheets(record);
}

void TreeLODTrees::Inject(int instance)
{
    TreeDatabase* database = m_Owner.GetDatabase();
    if (!database || instance < 0 || size_t(instance) >= database->GetInstances().size())
        return;
    m_FirstRecord.resize_initialized(size_t(instance) + 1, -1);
    CreateTree(instance, true);
}

void TreeLODTrees::PrepareSheets(TreeWindRecord& record)
{
    if (record.meshSheet && record.meshSheet->GetPropertyCount() == 0)
        PrepareWindProperties(*record.meshSheet, false);
    if (record.billboardSheet && record.billboardSheet->GetPropertyCount() == 0)
        PrepareWindProperties(*record.billboardSheet, true);
}

Matrix4x4f TreeLODTrees::TreeMatrix(const TreeInstance& tree, const Vector3f& world) const
{
    const TreeDatabase::Prototype& prototype = m_Owner.GetDatabase()->GetPrototypes()[size_t(tree.index)];
    const float w = FiniteOrZero(tree.widthScale);
    const float h = FiniteOrZero(tree.heightScale);
    const Vector3f scale(prototype.scale.x * w, prototype.scale.y * h, prototype.scale.z * w);
    const float r = FiniteOrZero(tree.rotation);
    const Quaternionf rotation(0.0f, std::sin(r * 0.5f), 0.0f, std::cos(r * 0.5f));
    Matrix4x4f matrix;
    matrix.SetTRS(world, rotation, scale);
    return matrix;
}

float TreeLODTrees::WorldSize(int prototypeIndex, const TreeInstance& tree) const
{
    const TreeDatabase::Prototype& prototype = m_Owner.GetDatabase()->GetPrototypes()[size_t(prototypeIndex)];
    const LODGroup* group = prototype.lodGroup.Resolve();
    const float w = FiniteOrZero(tree.widthScale);
    const float h = FiniteOrZero(tree.heightScale);
    const float size = std::max(prototype.scale.y * h, w * std::max(prototype.scale.x, prototype.scale.z));
    return size * (group ? group->GetSize() : 0.0f);
}

void TreeLODTrees::ApplyProbe(TreeLODRendererState& state, RenderNodeSource& source) const
{
    if (!state.usesProbes)
        return;
    const int64_t probe = int64_t(m_ProbeBase) + state.instance;
    // A probe past the asset's probes blends instead of reading past them.
    if (m_ProbeBase < 0 || state.instance >= m_ProbeCount || probe >= m_AvailableProbes) {
        source.m_UseLightProbes = 1;
        state.probeIndex = -1;
    } else {
        source.m_UseLightProbes = 2;
        state.probeIndex = int32_t(probe);
    }
}

void TreeLODTrees::AppendRecord(RenderNodeSource* source, Kind kind, int group, uint32_t mask, bool disabled, int wind)
{
    CullingNode record;
    record.source = source;
    record.layer = source->GetLayer();
    record.lodArray = uint16_t(kTreeLODArray);
    record.lodGroup = uint16_t(group);
    record.lodMask = mask;
    record.disabled = disabled ? 1 : 0;
    m_Records.push_back(record);
    m_Bounds.push_back(source->m_WorldAABB);
    m_Kinds.push_back(kind);
    RecordWind applied;
    applied.wind = wind;
    m_RecordWinds.push_back(applied);
}

void TreeLODTrees::CreateTree(int instance, bool prepareNewSheets)
{
    TreeDatabase& database = *m_Owner.GetDatabase();
    const TreeInstance& tree = database.GetInstances()[size_t(instance)];
    if (tree.index < 0 || size_t(tree.index) >= m_Prototypes.size() ||
        size_t(tree.index) >= database.GetPrototypes().size())
        return;
    const TreeDatabase::Prototype& prototype = database.GetPrototypes()[size_t(tree.index)];
    const LODGroup* group = prototype.kind == TreeDatabase::kPrototypeLODGroup ? prototype.lodGroup.Resolve() : nullptr;
    if (!group)
        return;
    const PrototypeData& data = m_Prototypes[size_t(tree.index)];
    const Vector3f world = TreeWorldPosition(tree, m_Owner.GetTerrainPosition(), m_Owner.GetTerrainSize());
    const AABB local = TreeLocalBounds(tree, prototype);
    const bool disabled = TreeHasNoSize(tree);
    const int levels = group->GetLODCount();
    const BillboardRenderer* billboardSource = prototype.billboardRenderer.Resolve();
    const bool hasBillboard = billboardSource && data.billboardAsset.GetInstanceID() != 0 && levels > 0;

    const int groupIndex = m_Registry->AddGroup(*m_GroupOwners[size_t(tree.index)], world, WorldSize(tree.index, tree));
    if (groupIndex < 0)
        return;
    m_FirstRecord[size_t(instance)] = int32_t(m_Records.size());

    int windIndex = -1;
    if (data.windAsset.GetInstanceID() != 0) {
        TreeWindRecord record;
        // Past int16 the record keeps -1 and resolves its asset itself.
        record.prototype = tree.index <= INT16_MAX ? int16_t(tree.index) : int16_t(-1);
        record.bounds = AABB(local.m_Center + world, local.m_Extent);
        record.asset = data.windAsset;
        if (levels + (billboardSource ? 0 : 1) > 1)
            record.meshSheet = ShaderPropertySheet::Create(kMemTerrain);
        if (billboardSource && data.billboardAsset.GetInstanceID() != 0)
            record.billboardSheet = ShaderPropertySheet::Create(kMemTerrain);
        windIndex = int(m_WindRecords.size());
        m_WindRecords.push_back(record);
        if (prepareNewSheets)
            PrepareSheets(m_WindRecords.back());
    }

    const Matrix4x4f treeMatrix = TreeMatrix(tree, world);
    for (const Entry& entry : data.renderers) {
        MeshRenderer* source = entry.renderer.Resolve();
        if (!source)
            continue;
        source->UpdateCachedMesh();
        Mesh* mesh = source->GetCachedMeshPointer();
        // Without a mesh there are no bounds to cull by: the renderer is left out.
        if (!mesh)
            continue;
        void* memory = m_Owner.GetAllocator().Allocate(sizeof(TreeLODMeshRenderer));
        if (!memory)
            continue;
        auto* renderer = new (memory) TreeLODMeshRenderer(m_Owner);
        renderer->instance = instance;
        renderer->m_EntryMatrix = entry.matrix;
        Matrix4x4f matrix;
        MultiplyMatrices4x4(&treeMatrix, &entry.matrix, &matrix);
        renderer->Initialize(matrix, mesh->GetBounds(), PPtr<Material>(), m_Owner.GetLayer(),
                             source->m_CastShadows != 0, source->m_ReceiveShadows != 0);
        renderer->SetMesh(mesh, 0);
        renderer->m_ReflectionProbeUsage = source->m_ReflectionProbeUsage;
        renderer->usesProbes = source->m_UseLightProbes != 0;
        renderer->m_UseLightProbes = source->m_UseLightProbes;
        for (int m = 0; m < source->GetMaterialCount(); ++m)
            renderer->m_Materials.push_back(PPtr<Material>(source->GetMaterialInstanceID(m)));
        const Material* first =
            source->GetMaterialCount() > 0 ? PPtr<Material>(source->GetMaterialInstanceID(0)).Resolve() : nullptr;
        renderer->windRecord = AsksForWind(first) ? windIndex : -1;
        ApplyProbe(*renderer, *renderer);
        AppendRecord(renderer, kMesh, groupIndex, entry.lodMask, disabled, renderer->windRecord);
    }

    if (hasBillboard) {
        const BillboardAsset* asset = data.billboardAsset.Resolve();
        void* memory = m_Owner.GetAllocator().Allocate(sizeof(TreeBillboardRenderer));
        if (memory) {
            auto* renderer = new (memory) TreeBillboardRenderer(m_Owner);
            renderer->instance = instance;
            Matrix4x4f matrix;
            matrix.SetTranslate(world);
            const PPtr<Material> material = asset ? asset->GetMaterial() : PPtr<Material>();
            renderer->Initialize(matrix, local, material, m_Owner.GetLayer(), billboardSource->m_CastShadows != 0,
                                 billboardSource->m_ReceiveShadows != 0);
            renderer->usesProbes = billboardSource->m_UseLightProbes != 0;
            renderer->m_UseLightProbes = renderer->usesProbes ? 1 : 0;
            renderer->m_Asset = data.billboardAsset;
            renderer->m_Width = prototype.scale.x * FiniteOrZero(tree.widthScale);
            renderer->m_Height = prototype.scale.y * FiniteOrZero(tree.heightScale);
            renderer->m_Rotation = FiniteOrZero(tree.rotation);
            renderer->windRecord = windIndex;
            renderer->m_AsksForWind = AsksForWind(material.Resolve());
            ApplyProbe(*renderer, *renderer);
            AppendRecord(renderer, kBillboard, groupIndex, 1u << unsigned(levels - 1), disabled || !material.Resolve(),
                         renderer->m_AsksForWind ? windIndex : -1);
        }
    }
}

bool TreeLODTrees::Update(int instance)
{
    const int first = FirstRecord(instance);
    TreeDatabase* database = m_Owner.GetDatabase();
    if (first < 0 || size_t(first) >= m_Records.size() || !database ||
        size_t(instance) >= database->GetInstances().size())
        return false;
    const TreeInstance& tree = database->GetInstances()[size_t(instance)];
    if (tree.index < 0 || size_t(tree.index) >= database->GetPrototypes().size())
        return true;
    const TreeDatabase::Prototype& prototype = database->GetPrototypes()[size_t(tree.index)];
    const Vector3f world = TreeWorldPosition(tree, m_Owner.GetTerrainPosition(), m_Owner.GetTerrainSize());
    const AABB local = TreeLocalBounds(tree, prototype);
    const bool disabled = TreeHasNoSize(tree);
    const CullingNode& head = m_Records[size_t(first)];
    const auto& state = *(m_Kinds[size_t(first)] == kMesh
                              ? static_cast<TreeLODRendererState*>(static_cast<TreeLODMeshRenderer*>(head.source))
                              : static_cast<TreeLODRendererState*>(static_cast<TreeBillboardRenderer*>(head.source)));
    if (state.windRecord >= 0 && size_t(state.windRecord) < m_WindRecords.size())
        m_WindRecords[size_t(state.windRecord)].bounds = AABB(local.m_Center + world, local.m_Extent);
    m_Registry->UpdateGroup(head.lodGroup, *m_GroupOwners[size_t(tree.index)], world, WorldSize(tree.index, tree));
    const Matrix4x4f treeMatrix = TreeMatrix(tree, world);
    for (size_t r = size_t(first); r < m_Records.size(); ++r) {
        CullingNode& record = m_Records[r];
        if (m_Kinds[r] == kMesh) {
            auto* renderer = static_cast<TreeLODMeshRenderer*>(record.source);
            if (renderer->instance != instance)
                break;
            Matrix4x4f matrix;
            MultiplyMatrices4x4(&treeMatrix, &renderer->m_EntryMatrix, &matrix);
            renderer->m_WorldMatrix = matrix;
            renderer->m_WorldAABB = TransformAABB(renderer->m_LocalAABB, matrix);
            record.disabled = disabled ? 1 : 0;
        } else {
            auto* renderer = static_cast<TreeBillboardRenderer*>(record.source);
            if (renderer->instance != instance)
                break;
            renderer->m_WorldMatrix.SetTranslate(world);
            renderer->m_LocalAABB = local;
            renderer->m_WorldAABB = TransformAABB(local, renderer->m_WorldMatrix);
            renderer->m_Width = prototype.scale.x * FiniteOrZero(tree.widthScale);
            renderer->m_Height = prototype.scale.y * FiniteOrZero(tree.heightScale);
            renderer->m_Rotation = FiniteOrZero(tree.rotation);
            record.disabled = disabled || renderer->GetMaterialInstanceID(0) == 0 ? 1 : 0;
            const BillboardAsset* asset = renderer->m_Asset.Resolve();
            renderer->m_AsksForWind = asset && AsksForWind(asset->GetMaterial().Resolve());
            m_RecordWinds[r].wind = renderer->m_AsksForWind ? renderer->windRecord : -1;
        }
        m_Bounds[r] = record.source->m_WorldAABB;
    }
    return true;
}

void TreeLODTrees::Collect(dynamic_array<CullingNode>& records, dynamic_array<AABB>& bounds)
{
    // The records carry the renderer's layer; it is refreshed once when it changed, not per record.
    if (m_Owner.GetLayer() != m_Layer)
        SetupRegistry(nullptr, m_Owner.GetLayer());
    records.insert(records.end(), m_Records.begin(), m_Records.end());
    bounds.insert(bounds.end(), m_Bounds.begin(), m_Bounds.end());
    for (TreeWindRecord& record : m_WindRecords)
        record.flags = 0;
    // The wind assets as they are for this collection's culling, resolved once per prototype.
    m_FrameAssets.resize(m_Prototypes.size());
    for (size_t p = 0; p < m_Prototypes.size(); ++p)
        m_FrameAssets[p] = m_Prototypes[p].windAsset.Resolve();
}

ShaderPropertySheet* TreeLODTrees::RequestSheet(int windRecord, bool billboard)
{
    if (windRecord < 0 || size_t(windRecord) >= m_WindRecords.size())
        return nullptr;
    TreeWindRecord& record = m_WindRecords[size_t(windRecord)];
    SpeedTreeWindAsset* asset = record.prototype >= 0 && size_t(record.prototype) < m_FrameAssets.size()
                                    ? m_FrameAssets[size_t(record.prototype)]
                                    : record.asset.Resolve();
    if (!asset)
        return nullptr;
    if (!(record.flags & TreeWindRecord::kEvaluated)) {
        SpeedTreeLocalWindManager* manager = SpeedTreeLocalWindManager::Get();
        const SpeedTreeWind* wind =
            manager ? manager->RequestWindAndAdvanceTimers(record.timers, record.localWind, record.bounds, *asset)
                    : nullptr;
        if (wind)
            record.flags |= TreeWindRecord::kWindPresent;
        record.flags |= TreeWindRecord::kEvaluated;
        if (record.meshSheet)
            FillWindProperties(*record.meshSheet, false, wind, record.timers);
        if (record.billboardSheet)
            FillWindProperties(*record.billboardSheet, true, wind, record.timers);
    }
    return billboard ? record.billboardSheet : record.meshSheet;
}

void TreeLODTrees::ApplyWind(size_t index)
{
    if (index >= m_Records.size())
        return;
    // What the renderer was handed is mirrored per record: a renderer is touched only when that changes (and a
    // billboard for its clock).
    RecordWind& applied = m_RecordWinds[index];
    const bool billboard = m_Kinds[index] == kBillboard;
    ShaderPropertySheet* sheet = RequestSheet(applied.wind, billboard);
    const bool present = sheet && (m_WindRecords[size_t(applied.wind)].flags & TreeWindRecord::kWindPresent);
    RenderNodeSource* source = m_Records[index].source;
    if (sheet != applied.sheet || present != applied.present) {
        auto* intermediate = static_cast<IntermediateRenderer*>(source);
        if (sheet != applied.sheet)
            intermediate->SetPropertyBlock(sheet);
        TreeLODRendererState& state =
            billboard ? static_cast<TreeLODRendererState&>(*static_cast<TreeBillboardRenderer*>(source))
                      : static_cast<TreeLODRendererState&>(*static_cast<TreeLODMeshRenderer*>(source));
        state.windPresent = present;
        applied.sheet = sheet;
        applied.present = present;
    }
    if (billboard)
        static_cast<TreeBillboardRenderer*>(source)->m_WindValue =
            sheet ? m_WindRecords[size_t(applied.wind)].timers.m_Clocks[0] : 0.0f;
}

void TreeLODTrees::SetLightProbes(int base, int count, int availableProbes)
{
    if (base == m_ProbeBase && count == m_ProbeCount && availableProbes == m_AvailableProbes)
        return;
    m_ProbeBase = base;
    m_ProbeCount = count;
    m_AvailableProbes = availableProbes;
    for (size_t r = 0; r < m_Records.size(); ++r) {
        if (m_Kinds[r] == kMesh) {
            auto* renderer = static_cast<TreeLODMeshRenderer*>(m_Records[r].source);
            ApplyProbe(*renderer, *renderer);
        } else {
            auto* renderer = static_cast<TreeBillboardRenderer*>(m_Records[r].source);
            ApplyProbe(*renderer, *renderer);
        }
    }
}

void TreeLODTrees::SetupRegistry(const LODGroupRegistry* global, int layer)
{
    if (global) {
        m_Registry->SetLODBias(global->GetLODBias());
        m_Registry->SetMaximumLODLevel(global->GetMaximumLODLevel());
        m_Registry->SetCrossFadeAnimationDuration(global->GetCrossFadeAnimationDuration());
    }
    if (layer == m_Layer)
        return;
    m_Layer = layer;
    for (CullingNode& record : m_Records)
        record.layer = ClampedLayer(layer);
}

void TreeLODTrees::DestroyAll()
{
    m_FirstRecord.clear();
    for (size_t r = 0; r < m_Records.size(); ++r) {
        if (m_Kinds[r] == kMesh)
            static_cast<TreeLODMeshRenderer*>(m_Records[r].source)->~TreeLODMeshRenderer();
        else
            static_cast<TreeBillboardRenderer*>(m_Records[r].source)->~TreeBillboardRenderer();
    }
    m_Records.clear();
    m_Bounds.clear();
    m_Kinds.clear();
    m_RecordWinds.clear();
    SpeedTreeLocalWindManager* manager = SpeedTreeLocalWindManager::Get();
    for (TreeWindRecord& record : m_WindRecords) {
        if (manager)
            manager->ReleaseLocalWind(record.localWind);
        record.localWind = nullptr;
        ReleaseSheet(record.meshSheet);
        ReleaseSheet(record.billboardSheet);
    }
    m_WindRecords.clear();
    m_FrameAssets.clear();
    m_Registry = std::make_unique<LODGroupRegistry>();
    m_Layer = -1;
}

void TreeLightProbeRange(const Terrain& terrain, int& base, int& count, int& available)
{
    base = -1;
    count = 0;
    available = 0;
    if (!terrain.m_BakeLightProbesForTrees || !terrain.GetTerrainData())
        return;
    const LightmapSettings* settings = LightmapSettings::Instance();
    const LightProbes* probes = settings ? settings->GetLightProbes() : nullptr;
    if (!probes)
        return;
    const Hash128 hash = settings->GetEnlightenSceneMapping().GetInstanceHash(terrain.GetInstanceID());
    probes->FindNonTetrahedralizedProbeSet(hash, base, count);
    if (base < 0 || count < 0) {
        base = -1;
        count = 0;
    }
    available = probes->GetPositionCount();
}
