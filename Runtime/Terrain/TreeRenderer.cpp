#include "Runtime/Terrain/TreeRenderer.h"

#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Terrain/TerrainData.h"

#include <new>

const dynamic_array<PPtr<Material>>* TreeMeshRenderer::Materials() const
{
    const TreeDatabase* trees = m_Owner.GetDatabase();
    if (!trees || m_Prototype < 0 || size_t(m_Prototype) >= trees->GetPrototypes().size())
        return nullptr;
    return &trees->GetPrototypes()[size_t(m_Prototype)].materials;
}

int TreeMeshRenderer::GetLayer() const
{
    const int layer = m_Owner.GetLayer();
    return layer >= 0 && layer <= 31 ? layer : 0;
}

int TreeMeshRenderer::GetMaterialCount() const
{
    const dynamic_array<PPtr<Material>>* materials = Materials();
    return materials ? int(materials->size()) : 0;
}

int TreeMeshRenderer::GetMaterialInstanceID(int index) const
{
    const dynamic_array<PPtr<Material>>* materials = Materials();
    if (!materials || index < 0 || size_t(index) >= materials->size())
        return 0;
    return (*materials)[size_t(index)].GetInstanceID();
}

void TreeMeshRenderer::SetLocalBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    m_WorldAABB = TransformAABB(bounds, m_WorldMatrix);
}

TreeRenderer::TreeRenderer(TreeDatabase& trees, const Vector3f& terrainPosition)
{
    m_ColorSpace = GetActiveColorSpace();
    m_Database = &trees;
    if (!HasUsablePrototype()) {
        m_Database = nullptr;
        return;
    }
    TerrainData* data = trees.GetOwner();
    m_TerrainSize = data ? data->GetHeightmap().GetSize() : Vector3f(0.0f, 0.0f, 0.0f);
    m_TerrainPosition = terrainPosition;
    m_Imposter = std::make_unique<TreeImposter>(trees);
    CreateBillboardMaterial();
    if (!trees.GetPrototypes().empty())
        BuildSpatialTree();
    CreateAllRenderers();
}

TreeRenderer::~TreeRenderer()
{
    DestroyAllRenderers();
    DestroyBillboardObjects();
}

bool TreeRenderer::HasUsablePrototype() const
{
    if (!m_Database)
        return false;
    for (const TreeDatabase::Prototype& prototype : m_Database->GetPrototypes())
        if (prototype.kind != TreeDatabase::kPrototypeUnusable)
            return true;
    return false;
}

void TreeRenderer::BuildSpatialTree()
{
    // The listed leaves die with the old tree.
    m_BillboardLeaves.clear();
    m_Root = TreeBinaryTree::Build(*m_Database, m_TerrainPosition, m_TerrainSize, kLeafMaximum);
}

void TreeRenderer::ReloadTrees()
{
    if (!m_Database)
        return;
    BuildSpatialTree();
    m_NearTrees.clear();
    m_Rebuild = true;
}

void TreeRenderer::RebuildIfNeeded()
{
    if (!m_Rebuild)
        return;
    m_Rebuild = false;
    DestroyAllRenderers();
    CreateAllRenderers();
}

void TreeRenderer::RefreshPrototypeData()
{
    m_PrototypeMeshes.clear();
    for (const TreeDatabase::Prototype& prototype : m_Database->GetPrototypes())
        m_PrototypeMeshes.push_back(prototype.kind == TreeDatabase::kPrototypeSingleMesh ? prototype.mesh.Resolve()
                                                                                         : nullptr);
}

void TreeRenderer::CreateAllRenderers()
{
    if (!HasUsablePrototype())
        return;
    RefreshPrototypeData();
    const size_t count = m_Database->GetInstances().size();
    m_FirstRecord.resize_initialized(count, -1);
    for (size_t i = 0; i < count; ++i)
        CreateMeshTree(int(i));
    m_LODTrees.CreateAll();
}

void TreeRenderer::CreateMeshTree(int instance)
{
    const TreeInstance& tree = m_Database->GetInstances()[size_t(instance)];
    if (tree.index < 0 || size_t(tree.index) >= m_PrototypeMeshes.size())
        return;
    Mesh* mesh = m_PrototypeMeshes[size_t(tree.index)];
    if (!mesh)
        return;
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[size_t(tree.index)];
    void* memory = m_FrameAllocator.Allocate(sizeof(TreeMeshRenderer));
    if (!memory)
        return;
    auto* renderer = new (memory) TreeMeshRenderer(*this, instance, tree.index);
    Matrix4x4f matrix;
    matrix.SetTranslate(TreeWorldPosition(tree, m_TerrainPosition, m_TerrainSize));
    renderer->Initialize(matrix, TreeLocalBounds(tree, prototype), PPtr<Material>(), 0, true, true);
    renderer->SetMesh(mesh, 0);
    m_FirstRecord[size_t(instance)] = int32_t(m_MeshTreeRecords.size());
    CullingNode record;
    record.source = renderer;
    record.layer = renderer->GetLayer();
    record.disabled = TreeHasNoSize(tree) ? 1 : 0;
    m_MeshTreeRecords.push_back(record);
    m_MeshTreeBounds.push_back(renderer->m_WorldAABB);
}

void TreeRenderer::DestroyAllRenderers()
{
    m_FirstRecord.clear();
    m_WrittenSheets.clear();
    for (CullingNode& record : m_MeshTreeRecords)
        static_cast<TreeMeshRenderer*>(record.source)->~TreeMeshRenderer();
    m_MeshTreeRecords.clear();
    m_MeshTreeBounds.clear();
    m_PrototypeMeshes.clear();
    m_LODTrees.DestroyAll();
    m_FrameAllocator.Reset();
}

TreeMeshRenderer* TreeRenderer::MeshTreeRenderer(int instance) const
{
    if (instance < 0 || size_t(instance) >= m_FirstRecord.size())
        return nullptr;
    const int32_t record = m_FirstRecord[size_t(instance)];
    if (record < 0 || size_t(record) >= m_MeshTreeRecords.size())
        return nullptr;
    return static_cast<TreeMeshRenderer*>(m_MeshTreeRecords[size_t(record)].source);
}

void TreeRenderer::InjectTree(const TreeInstance& tree)
{
    if (!m_Database || m_Database->GetInstances().empty())
        return;
    const int instance = int(m_Database->GetInstances().size() - 1);
    m_FirstRecord.resize_initialized(size_t(instance) + 1, -1);
    m_LODTrees.Inject(instance);
    if (tree.index < 0 || size_t(tree.index) >= m_PrototypeMeshes.size() || !m_PrototypeMeshes[size_t(tree.index)])
        return;
    if (!m_Root || !TreeBinaryTree::Insert(*m_Root, m_TerrainPosition, m_TerrainSize, kLeafMaximum))
        BuildSpatialTree();
    CreateMeshTree(instance);
}

void TreeRenderer::UpdateTree(int instance)
{
    if (m_LODTrees.Update(instance))
        return;
    TreeMeshRenderer* renderer = MeshTreeRenderer(instance);
    if (!renderer || size_t(instance) >= m_Database->GetInstances().size())
        return;
    const TreeInstance& tree = m_Database->GetInstances()[size_t(instance)];
    if (tree.index < 0 || size_t(tree.index) >= m_Database->GetPrototypes().size())
        return;
    const size_t record = size_t(m_FirstRecord[size_t(instance)]);
    m_MeshTreeRecords[record].disabled = TreeHasNoSize(tree) ? 1 : 0;
    renderer->SetLocalBounds(TreeLocalBounds(tree, m_Database->GetPrototypes()[size_t(tree.index)]));
    m_MeshTreeBounds[record] = renderer->m_WorldAABB;
}

void TreeRenderer::CollectRenderers(dynamic_array<CullingNode>& records, dynamic_array<AABB>& bounds)
{
    m_CollectedMeshBegin = records.size();
    for (int32_t instance : m_NearTrees) {
        if (instance < 0 || size_t(instance) >= m_FirstRecord.size())
            continue;
        const int32_t record = m_FirstRecord[size_t(instance)];
        if (record < 0 || size_t(record) >= m_MeshTreeRecords.size())
            continue;
        CullingNode node = m_MeshTreeRecords[size_t(record)];
        node.layer = node.source->GetLayer();
        records.push_back(node);
        bounds.push_back(m_MeshTreeBounds[size_t(record)]);
    }
    m_CollectedLODBegin = records.size();
    m_LODTrees.Collect(records, bounds);
    m_CollectedEnd = records.size();
}

void TreeRenderer::ApplyWind(const int32_t* visible, int visibleCount, const CullingNode* records, uint8_t* visited,
                             size_t recordCount)
{
    if (!visible || !records || !visited || m_CollectedEnd > recordCount)
        return;
    for (int position = 0; position < visibleCount; ++position) {
        const int32_t index = visible[position];
        if (index < 0 || size_t(index) < m_CollectedMeshBegin || size_t(index) >= m_CollectedEnd || visited[index])
            continue;
        visited[index] = 1;
        if (size_t(index) < m_CollectedLODBegin)
            continue;
        const size_t record = size_t(index) - m_CollectedLODBegin;
        // Records of another collection than ours are not touched.
        if (record < m_LODTrees.GetRecords().size() && m_LODTrees.GetRecords()[record].source == records[index].source)
            m_LODTrees.ApplyWind(record);
    }
}

void TreeRenderer::SetLightProbes(int base, int count, int availableProbes)
{
    m_LightProbeBase = base;
    m_LightProbeCount = count;
    m_LODTrees.SetLightProbes(base, count, availableProbes);
}

void TreeRenderer::SetupLODRegistry(int layer)
{
    m_LODTrees.SetupRegistry(GetLODGroupRegistry(), layer);
}
