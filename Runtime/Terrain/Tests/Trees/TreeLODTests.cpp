#include "Runtime/Camera/CullResults.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Renderers/Billboards/BillboardAsset.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/Tests/Wind/WindFixture.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <vector>

namespace tree_lod_tests {

// Terrains whose trees come from an LOD prefab: "Leaves" in LODs 0 and 1 directly under the root, "Trunk" in LOD 0
// under an offset "Branch", a mesh-less "Empty" in LOD 1, and a billboard in LOD 2.
class TreeLODTest : public TreeWindTest
{
protected:
    void SetUp() override
    {
        TreeWindTest::SetUp();
        CreateProcessRendererNodeScene();
    }
    void TearDown() override
    {
        DestroyProcessRendererNodeScene();
        TreeWindTest::TearDown();
    }

    GameObject* MakeChild(GameObject& parent, const char* name, Mesh* mesh, Material* material,
                          const Vector3f& position)
    {
        GameObject* child = MakePrefab(name, mesh, {material});
        child->QueryTransform()->SetParent(parent.QueryTransform());
        child->QueryTransform()->SetLocalPosition(position);
        return child;
    }
    static Renderer* RendererOn(GameObject* object)
    {
        return static_cast<Renderer*>(object->FindComponentDerivedFrom(Renderer::kClassID));
    }

    GameObject* MakeLODPrefab(bool withWind)
    {
        root = CreateGameObjectWithComponents("Oak", "Transform", nullptr);
        material = withWind ? MakeWindMaterial(1.0f) : MakeMaterial(true);
        leaves = MakeChild(*root, "Leaves", MakeMesh(AABB(Vector3f(0, 2, 0), Vector3f(1, 2, 1))), material,
                           Vector3f(1, 0, 0));
        GameObject* branch = CreateGameObjectWithComponents("Branch", "Transform", nullptr);
        branch->QueryTransform()->SetParent(root->QueryTransform());
        branch->QueryTransform()->SetLocalPosition(Vector3f(0, 10, 0));
        trunk = MakeChild(*branch, "Trunk", MakeMesh(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1))), material,
                          Vector3f(0, 0, 3));
        GameObject* empty = MakeChild(*root, "Empty", nullptr, material, Vector3f(0, 0, 0));
        RendererOn(leaves)->m_UseLightProbes = 1;
        RendererOn(trunk)->m_UseLightProbes = 0;
        if (withWind) {
            auto* tree = static_cast<::Tree*>(AddComponentByName(*trunk, "Tree"));
            tree->m_SpeedTreeWindAsset = PPtr<SpeedTreeWindAsset>(MakeAsset()->GetInstanceID());
        }
        billboardMaterial = withWind ? MakeWindMaterial(1.0f) : MakeMaterial(true);
        auto* asset = Produce<BillboardAsset>();
        asset->SetMaterial(PPtr<Material>(billboardMaterial->GetInstanceID()));
        GameObject* board = CreateGameObjectWithComponents("Board", "Transform", "BillboardRenderer", nullptr);
        board->QueryTransform()->SetParent(root->QueryTransform());
        auto* billboard = static_cast<BillboardRenderer*>(board->FindComponentExactClass(BillboardRenderer::kClassID));
        billboard->SetBillboard(PPtr<BillboardAsset>(asset->GetInstanceID()));
        billboard->m_UseLightProbes = 1;

        LODArray lods(3);
        const auto add = [](LOD& lod, Object* renderer) {
            lod.renderers.push_back(LODRenderer{PPtr<Renderer>(renderer->GetInstanceID())});
        };
        add(lods[0], RendererOn(leaves));
        add(lods[0], RendererOn(trunk));
        add(lods[1], RendererOn(leaves));
        add(lods[1], RendererOn(empty));
        add(lods[2], billboard);
        const float heights[] = {0.5f, 0.2f, 0.01f};
        for (size_t i = 0; i < 3; ++i)
            lods[i].screenRelativeHeight = heights[i];
        auto* group = static_cast<LODGroup*>(AddComponentByName(*root, "LODGroup"));
        group->SetLODs(lods);
        group->SetSize(2.0f);
        return root;
    }

    // count trees along x at z 0.5, each with its own rotation.
    TerrainData* MakeForest(int count, bool withWind)
    {
        TerrainData* data = MakeData(33, 32.0f, false);
        TreeDatabase& trees = data->GetTreeDatabase();
        SetPrototypes(trees, {MakeLODPrefab(withWind)});
        for (int i = 0; i < count; ++i) {
            TreeInstance tree = Tree((float(i) + 0.5f) / float(count), 0.5f);
            tree.rotation = 0.5f;
            trees.m_TreeInstances.push_back(tree);
        }
        return data;
    }

    static const TreeLODRendererState& StateOf(const TreeLODTrees& lod, size_t record)
    {
        const RenderNodeSource* source = lod.GetRecords()[record].source;
        if (lod.GetKinds()[record] == TreeLODTrees::kMesh)
            return *static_cast<const TreeLODMeshRenderer*>(source);
        return *static_cast<const TreeBillboardRenderer*>(source);
    }

    GameObject* root = nullptr;
    GameObject* leaves = nullptr;
    GameObject* trunk = nullptr;
    Material* material = nullptr;
    Material* billboardMaterial = nullptr;
};

// One entry per mesh renderer (a renderer of two levels gets both bits; a mesh-less one draws nothing and is left
// out), entry matrices from the renderers' own local transforms, and a billboard on the last level. Every LOD tree
// is collected whatever the near-tree list holds, naming the registry and its group.
TEST_F(TreeLODTest, LODTreesGetOneRendererPerMeshRendererAndTheirLastLevelsBillboard)
{
    TerrainData* data = MakeForest(2, false);
    const TreeDatabase::Prototype& prototype = data->GetTreeDatabase().GetPrototypes()[0];
    ASSERT_EQ(prototype.kind, TreeDatabase::kPrototypeLODGroup);
    TreeRenderer renderer(data->GetTreeDatabase(), Vector3f(0, 0, 0));
    const TreeLODTrees& lod = renderer.GetLODTrees();
    ASSERT_EQ(lod.GetPrototypeData().size(), 1u);
    const auto& entries = lod.GetPrototypeData()[0].renderers;
    ASSERT_EQ(entries.size(), 3u) << "leaves, trunk and the mesh-less renderer";
    EXPECT_EQ(entries[0].renderer.GetInstanceID(), RendererOn(leaves)->GetInstanceID());
    EXPECT_EQ(entries[0].lodMask, 3u);
    EXPECT_EQ(entries[1].lodMask, 1u);
    EXPECT_EQ(entries[2].lodMask, 2u);
    EXPECT_EQ(entries[1].matrix.GetPosition(), Vector3f(0, 0, 3)) << "the branch's offset is not taken";
    EXPECT_EQ(entries[0].matrix.GetPosition(), Vector3f(1, 0, 0));

    ASSERT_EQ(lod.GetRecords().size(), 6u) << "per tree: leaves, trunk, billboard";
    const std::vector<uint32_t> masks = {3, 1, 4, 3, 1, 4};
    for (size_t r = 0; r < masks.size(); ++r) {
        SCOPED_TRACE(r);
        const CullingNode& record = lod.GetRecords()[r];
        EXPECT_EQ(record.lodMask, masks[r]);
        EXPECT_EQ(record.lodArray, kTreeLODArray);
        EXPECT_EQ(record.lodGroup, r / 3 + 1) << "one registry group per tree";
        EXPECT_EQ(record.disabled, 0);
    }
    EXPECT_EQ(renderer.GetLODRegistry().GetRecordCount(), 3);
    EXPECT_EQ(lod.FirstRecord(1), 3);

    // Trunk of tree 0: the tree matrix (position, half-radian turn, prototype scale) times its own matrix.
    const TreeInstance& tree = data->GetTreeDatabase().GetInstances()[0];
    const Vector3f world = TreeWorldPosition(tree, Vector3f(0, 0, 0), data->GetHeightmap().GetSize());
    Matrix4x4f treeMatrix;
    treeMatrix.SetTRS(world, Quaternionf(0, std::sin(0.25f), 0, std::cos(0.25f)), prototype.scale);
    const Vector3f expected = treeMatrix.MultiplyPoint3(Vector3f(0, 0, 3));
    const Vector3f got = lod.GetRecords()[1].source->m_WorldMatrix.GetPosition();
    EXPECT_NEAR(got.x, expected.x, 1e-4f);
    EXPECT_NEAR(got.z, expected.z, 1e-4f);
    EXPECT_EQ(lod.GetRecords()[2].source->m_WorldMatrix.GetPosition(), world) << "the billboard stands at the tree";
    EXPECT_FLOAT_EQ(static_cast<const TreeBillboardRenderer*>(lod.GetRecords()[2].source)->m_Rotation, 0.5f);

    EXPECT_TRUE(renderer.GetNearTrees().empty());
    dynamic_array<CullingNode> records;
    dynamic_array<AABB> bounds;
    renderer.CollectRenderers(records, bounds);
    EXPECT_EQ(records.size(), 6u) << "LOD trees do not wait for the tree distance";
    EXPECT_EQ(bounds.size(), 6u);
}

// The baked probe of a tree is base + its index while the index is below the count and the probe exists; every other
// probe-using renderer blends. Renderers whose source uses no probes are left alone.
TEST_F(TreeLODTest, SetLightProbesGivesTreesBelowTheCountTheirBakedProbe)
{
    TerrainData* data = MakeForest(30, false);
    TreeRenderer renderer(data->GetTreeDatabase(), Vector3f(0, 0, 0));
    const TreeLODTrees& lod = renderer.GetLODTrees();
    ASSERT_EQ(lod.GetRecords().size(), 90u);
    struct Case
    {
        int base, count, available, tree, usage, probe;
    };
    const Case cases[] = {
        {-1, 0, 1000, 5, 1, -1},  {100, 20, 1000, 5, 2, 105}, {100, 20, 1000, 25, 1, -1}, {100, 20, 1000, 19, 2, 119},
        {100, 20, 103, 5, 1, -1}, {100, 20, 106, 5, 2, 105},  {-1, 0, 1000, 0, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << ", " << c.count << ", " << c.available << " tree " << c.tree);
        renderer.SetLightProbes(c.base, c.count, c.available);
        for (size_t r = size_t(lod.FirstRecord(c.tree)); r < size_t(lod.FirstRecord(c.tree)) + 3; ++r) {
            const TreeLODRendererState& state = StateOf(lod, r);
            ASSERT_EQ(state.instance, c.tree);
            const bool usesProbes = r % 3 != 1; // the trunk's source uses none
            EXPECT_EQ(lod.GetRecords()[r].source->m_UseLightProbes, usesProbes ? c.usage : 0) << r;
            EXPECT_EQ(state.probeIndex, usesProbes ? c.probe : -1) << r;
        }
    }
}

// A changed tree moves its renderers; a billboard whose material went is disabled at that update.
TEST_F(TreeLODTest, UpdateTreeMovesItsRenderersAndDisablesABillboardWithoutMaterial)
{
    TerrainData* data = MakeForest(2, false);
    TreeRenderer renderer(data->GetTreeDatabase(), Vector3f(0, 0, 0));
    const TreeLODTrees& lod = renderer.GetLODTrees();
    ASSERT_EQ(lod.GetRecords().size(), 6u);
    const float before = lod.GetBounds()[3].m_Extent.y;
    DeleteObject(billboardMaterial);
    data->GetTreeDatabase().m_TreeInstances[1].heightScale = 2.0f;
    renderer.UpdateTree(1);
    EXPECT_GT(lod.GetBounds()[3].m_Extent.y, before) << "the leaves' world bounds follow the height";
    EXPECT_EQ(lod.GetRecords()[5].disabled, 1) << "the billboard without material";
    EXPECT_EQ(lod.GetRecords()[2].disabled, 0) << "tree 0 was not updated";
    EXPECT_EQ(lod.GetRecords()[3].disabled, 0);
    data->GetTreeDatabase().m_TreeInstances[0].widthScale = 0.0f;
    renderer.UpdateTree(0);
    EXPECT_EQ(lod.GetRecords()[0].disabled, 1) << "a tree without width is disabled";
}

// Visible LOD records get their tree's wind once per frame: both mesh levels share the full-layout sheet, the
// billboard gets the reduced one with the tree's first clock; a record already visited is not evaluated again.
TEST_F(TreeLODTest, ApplyWindRequestsEachVisibleTreesWindOncePerFrame)
{
    MakeBreeze(0.5f);
    TerrainData* data = MakeForest(2, true);
    TreeRenderer renderer(data->GetTreeDatabase(), Vector3f(0, 0, 0));
    const TreeLODTrees& lod = renderer.GetLODTrees();
    ASSERT_EQ(lod.GetWindRecords().size(), 2u);
    Frame(0.1f);
    dynamic_array<CullingNode> records;
    dynamic_array<AABB> bounds;
    renderer.CollectRenderers(records, bounds);
    std::vector<uint8_t> visited(records.size(), 0);
    const int32_t visible[] = {0, 1, 2};
    renderer.ApplyWind(visible, 3, records.data(), visited.data(), records.size());
    EXPECT_EQ(visited, (std::vector<uint8_t>{1, 1, 1, 0, 0, 0}));
    const TreeWindRecord& wind = lod.GetWindRecords()[0];
    EXPECT_EQ(wind.flags, TreeWindRecord::kEvaluated | TreeWindRecord::kWindPresent);
    EXPECT_EQ(lod.GetWindRecords()[1].flags, 0) << "tree 1 is not visible";
    ASSERT_NE(wind.meshSheet, nullptr);
    EXPECT_EQ(records[0].source->m_PropertyBlock, wind.meshSheet);
    EXPECT_EQ(records[1].source->m_PropertyBlock, wind.meshSheet);
    EXPECT_EQ(GetWindEnabled(*wind.meshSheet), 1.0f);
    EXPECT_TRUE(StateOf(lod, 0).windPresent);
    ASSERT_NE(wind.billboardSheet, nullptr);
    EXPECT_EQ(records[2].source->m_PropertyBlock, wind.billboardSheet);
    EXPECT_EQ(wind.billboardSheet->GetPropertyCount(), 4);
    const auto* billboard = static_cast<const TreeBillboardRenderer*>(records[2].source);
    EXPECT_EQ(billboard->m_WindValue, wind.timers.m_Clocks[0]);

    // Visited records stay as they are: a value slipped into the sheet survives.
    wind.meshSheet->SetFloat(FastPropertyName("_WindEnabled"), 7.0f);
    renderer.ApplyWind(visible, 3, records.data(), visited.data(), records.size());
    EXPECT_EQ(GetWindEnabled(*wind.meshSheet), 7.0f);
    // Indices outside the collection are ignored.
    const int32_t wild[] = {-1, 6, 1000};
    renderer.ApplyWind(wild, 3, records.data(), visited.data(), records.size());

    // The next collection clears the flags: the next frame's request rewrites the sheet.
    Frame(0.2f);
    records.clear();
    bounds.clear();
    renderer.CollectRenderers(records, bounds);
    EXPECT_EQ(lod.GetWindRecords()[0].flags, 0);
    std::fill(visited.begin(), visited.end(), uint8_t(0));
    renderer.ApplyWind(visible, 3, records.data(), visited.data(), records.size());
    EXPECT_EQ(GetWindEnabled(*wind.meshSheet), 1.0f);
}

// Through the camera: the terrain manager hands the tree renderer's registry to culling and runs the wind of the
// visible LOD records from the culling event.
TEST_F(TreeLODTest, TheCamerasCullingSelectsLODTreesAndWindsTheVisibleOnes)
{
    MakeBreeze(0.5f);
    TerrainData* data = MakeForest(2, true);
    Terrain* terrain = MakeTerrain(data, Vector3f(-16.0f, -4.0f, 8.0f));
    Camera* camera = MakeCamera();
    CullResults first;
    camera->Cull(first);
    TreeRenderer* renderer = terrain->GetRenderers(*camera, false)->treeRenderer;
    ASSERT_NE(renderer, nullptr);
    Frame(0.1f);
    CullResults results;
    camera->Cull(results);
    EXPECT_EQ(camera->GetTreeRenderers().GetCount(), 6);
    EXPECT_NE(renderer->GetLODRegistry().FindCameraState(camera->GetInstanceID()), nullptr)
        << "the camera selected levels in the tree renderer's registry";
    int visibleLOD = 0;
    for (const VisibleObject& object : results.visibleObjects)
        for (const CullingNode& record : renderer->GetLODTrees().GetRecords())
            visibleLOD += object.source == record.source ? 1 : 0;
    EXPECT_GT(visibleLOD, 0);
    EXPECT_LT(visibleLOD, 6) << "LOD selection leaves levels out";
    int visited = 0;
    for (uint8_t byte : GetTerrainManager()->GetVisitedTreeRecords())
        visited += byte;
    EXPECT_GT(visited, 0);
    const TreeWindRecord& wind = renderer->GetLODTrees().GetWindRecords()[0];
    EXPECT_NE(wind.flags & TreeWindRecord::kEvaluated, 0) << "the culling event ran the wind";
}

} // namespace tree_lod_tests
