#include "Runtime/Camera/CullResults.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Terrain/Tests/Trees/TreeFixture.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <algorithm>
#include <functional>

namespace tree_renderer_tests {

class TreeRendererTest : public TreeTest
{
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        CreateProcessRendererNodeScene();
    }
    void TearDown() override
    {
        DestroyProcessRendererNodeScene();
        TreeTest::TearDown();
    }

    // A terrain of the given side whose first prototype is a usable tree, with the trees planted as given.
    TerrainData* MakeForest(float size, const std::vector<TreeInstance>& planted, bool usable = true)
    {
        TerrainData* data = MakeData(33, size, false);
        TreeDatabase& trees = data->GetTreeDatabase();
        SetPrototypes(trees, {usable ? MakeTreePrefab() : MakePrefab("Bare", nullptr, {MakeMaterial(true)})});
        for (const TreeInstance& tree : planted)
            trees.m_TreeInstances.push_back(tree);
        return data;
    }

    static std::vector<TreeInstance> Row(int count, float z = 0.5f)
    {
        std::vector<TreeInstance> row;
        for (int i = 0; i < count; ++i)
            row.push_back(Tree((float(i) + 0.5f) / float(count), z));
        return row;
    }

    // Leaf sizes, left to right.
    static std::vector<size_t> Leaves(const TreeBinaryTree* node)
    {
        std::vector<size_t> sizes;
        std::function<void(const TreeBinaryTree*)> walk = [&](const TreeBinaryTree* at) {
            if (!at)
                return;
            if (at->IsLeaf()) {
                sizes.push_back(at->instances.size());
                return;
            }
            walk(at->left.get());
            walk(at->right.get());
        };
        walk(node);
        return sizes;
    }

    static int Collected(TreeRenderer& renderer)
    {
        dynamic_array<CullingNode> records;
        dynamic_array<AABB> bounds;
        renderer.CollectRenderers(records, bounds);
        EXPECT_EQ(records.size(), bounds.size());
        return int(records.size());
    }

    static void NearAll(TreeRenderer& renderer)
    {
        renderer.GetNearTrees().clear();
        for (size_t i = 0; i < renderer.GetFirstRecords().size(); ++i)
            renderer.GetNearTrees().push_back(int32_t(i));
    }
};

TEST_F(TreeRendererTest, TheSpatialTreeSplitsRowsIntoLeavesOfAtMostTheMaximum)
{
    const struct
    {
        int trees;
        std::vector<size_t> leaves;
    } cases[] = {{400, {400}}, {600, {300, 300}}, {1200, {300, 300, 300, 300}}};
    for (const auto& c : cases) {
        TerrainData* data = MakeForest(float(c.trees), Row(c.trees));
        std::unique_ptr<TreeBinaryTree> root =
            TreeBinaryTree::Build(data->GetTreeDatabase(), Vector3f(0, 0, 0), data->GetHeightmap().GetSize(), 500);
        EXPECT_EQ(Leaves(root.get()), c.leaves) << c.trees;
        // The root's box holds every tree's box: x from the first trunk's left side to the last one's right.
        EXPECT_FLOAT_EQ(root->bounds.m_Min.x, 0.5f - 2.0f);
        EXPECT_FLOAT_EQ(root->bounds.m_Max.x, float(c.trees) - 0.5f + 2.0f);
        EXPECT_FLOAT_EQ(root->bounds.m_Max.y, 10.0f);
    }
    TerrainData* empty = MakeForest(32.0f, {});
    EXPECT_EQ(TreeBinaryTree::Build(empty->GetTreeDatabase(), Vector3f(0, 0, 0), Vector3f(32, 8, 32), 500), nullptr);
}

TEST_F(TreeRendererTest, InsertingIntoAFullLeafIsRefusedAndTheRendererRebuilds)
{
    // A thousand trees on one spot cannot be split: one leaf of twice the maximum.
    TerrainData* data = MakeForest(32.0f, std::vector<TreeInstance>(1000, Tree(0.5f, 0.5f)));
    TreeDatabase& trees = data->GetTreeDatabase();
    TreeRenderer renderer(trees, Vector3f(0, 0, 0));
    ASSERT_EQ(Leaves(renderer.GetSpatialTree()), std::vector<size_t>{1000});
    const TreeBinaryTree* before = renderer.GetSpatialTree();

    trees.m_TreeInstances.push_back(Tree(0.5f, 0.5f));
    TreeBinaryTree copy(&trees);
    copy.instances.assign(before->instances.begin(), before->instances.end());
    EXPECT_FALSE(TreeBinaryTree::Insert(copy, Vector3f(0, 0, 0), Vector3f(32, 8, 32), 500));
    EXPECT_EQ(copy.instances.size(), 1000u);

    renderer.InjectTree(trees.GetInstances().back());
    EXPECT_EQ(Leaves(renderer.GetSpatialTree()), std::vector<size_t>{1001}) << "rebuilt with the new tree";
    EXPECT_EQ(renderer.GetFirstRecords().size(), 1001u);
    EXPECT_EQ(renderer.GetFirstRecords().back(), 1000);

    // A leaf with room takes the tree and grows its box.
    TerrainData* small = MakeForest(32.0f, {Tree(0.25f, 0.5f)});
    TreeRenderer growing(small->GetTreeDatabase(), Vector3f(0, 0, 0));
    small->GetTreeDatabase().m_TreeInstances.push_back(Tree(0.75f, 0.5f));
    const TreeBinaryTree* root = growing.GetSpatialTree();
    growing.InjectTree(small->GetTreeDatabase().GetInstances().back());
    EXPECT_EQ(growing.GetSpatialTree(), root) << "inserted, not rebuilt";
    EXPECT_EQ(root->instances.size(), 2u);
    EXPECT_FLOAT_EQ(root->bounds.m_Max.x, 24.0f + 2.0f);
}

TEST_F(TreeRendererTest, EachSingleMeshTreeGetsARecordFromTheFrameAllocator)
{
    TerrainData* data = MakeForest(32.0f, {Tree(0.5f, 0.25f, 0, 2.0f, 0.5f), Tree(0.25f, 0.5f, 0, 1.0f, 0.0f)});
    TreeRenderer renderer(data->GetTreeDatabase(), Vector3f(10, 0, 0));
    ASSERT_EQ(renderer.GetMeshTreeRecords().size(), 2u);
    EXPECT_EQ(renderer.GetFrameAllocator().GetBlockCount(), 1u);
    const CullingNode& first = renderer.GetMeshTreeRecords()[0];
    EXPECT_EQ(first.staticIndex, -1);
    EXPECT_EQ(first.lodMask, 0u);
    EXPECT_EQ(first.disabled, 0);
    EXPECT_EQ(renderer.GetMeshTreeRecords()[1].disabled, 1) << "a tree without height";
    // The prototype's box (centre (0, 5, 0), extents (2, 5, 3)) scaled by (2, 0.5, 2) at (10 + 16, 0, 8).
    const AABB& box = renderer.GetMeshTreeBounds()[0];
    EXPECT_EQ(box.m_Center, Vector3f(26.0f, 2.5f, 8.0f));
    EXPECT_EQ(box.m_Extent, Vector3f(4.0f, 2.5f, 6.0f));
    auto* tree = static_cast<TreeMeshRenderer*>(first.source);
    EXPECT_EQ(tree->GetMaterialCount(), 1);
    EXPECT_EQ(tree->GetMaterialInstanceID(0), data->GetTreeDatabase().GetPrototypes()[0].materials[0].GetInstanceID());
    EXPECT_EQ(tree->GetMaterialInstanceID(1), 0);

    // Only trees on the near list are handed to culling.
    EXPECT_EQ(Collected(renderer), 0);
    renderer.GetNearTrees().push_back(1);
    renderer.GetNearTrees().push_back(7);
    EXPECT_EQ(Collected(renderer), 1);
}

TEST_F(TreeRendererTest, UpdateTreeFollowsAChangedScale)
{
    TerrainData* data = MakeForest(32.0f, {Tree(0.5f, 0.5f, 0, 0.0f, 1.0f)});
    TreeDatabase& trees = data->GetTreeDatabase();
    TreeRenderer renderer(trees, Vector3f(0, 0, 0));
    ASSERT_EQ(renderer.GetMeshTreeRecords()[0].disabled, 1);
    trees.m_TreeInstances[0].widthScale = 1.0f;
    renderer.UpdateTree(0);
    EXPECT_EQ(renderer.GetMeshTreeRecords()[0].disabled, 0);
    EXPECT_EQ(renderer.GetMeshTreeBounds()[0].m_Extent, Vector3f(2, 5, 3));
    trees.m_TreeInstances[0].heightScale = std::numeric_limits<float>::quiet_NaN();
    renderer.UpdateTree(0);
    EXPECT_EQ(renderer.GetMeshTreeRecords()[0].disabled, 1) << "a scale that is not a number";
    EXPECT_EQ(renderer.GetMeshTreeBounds()[0].m_Extent, Vector3f(2, 0, 3));
    renderer.UpdateTree(-1);
    renderer.UpdateTree(5);
}

TEST_F(TreeRendererTest, ARendererWithoutUsablePrototypesNeverCollects)
{
    TerrainData* data = MakeForest(32.0f, {Tree(0.5f, 0.5f)}, false);
    Terrain* terrain = MakeTerrain(data);
    Camera* camera = MakeCamera();
    TerrainManager& manager = *GetTerrainManager();
    manager.CullAllTerrains(*camera, camera->GetCullingMask());
    TreeRenderer* renderer = terrain->GetRenderers(*camera, false)->treeRenderer;
    EXPECT_EQ(renderer->GetDatabase(), nullptr);
    ReportCapture capture;
    EXPECT_TRUE(terrain->AddTreeInstance(Tree(0.2f, 0.2f)));
    renderer = terrain->GetRenderers(*camera, false)->treeRenderer;
    renderer->ReloadTrees();
    renderer->InjectTree(data->GetTreeDatabase().GetInstances().back());
    NearAll(*renderer);
    EXPECT_EQ(Collected(*renderer), 0);
    EXPECT_EQ(renderer->GetMeshTreeRecords().size(), 0u);
}

TEST_F(TreeRendererTest, AddingTreesRecreatesAnEmptyRendererAndInjectsIntoAFilledOne)
{
    TerrainData* data = MakeForest(32.0f, {});
    Terrain* terrain = MakeTerrain(data);
    Camera* camera = MakeCamera();
    GetTerrainManager()->CullAllTerrains(*camera, camera->GetCullingMask());
    TreeRenderer* empty = terrain->GetRenderers(*camera, false)->treeRenderer;
    EXPECT_EQ(empty->GetSpatialTree(), nullptr);

    ASSERT_TRUE(terrain->AddTreeInstance(Tree(0.5f, 0.5f)));
    TreeRenderer* made = terrain->GetRenderers(*camera, false)->treeRenderer;
    ASSERT_NE(made->GetSpatialTree(), nullptr) << "the renderer was made again for the planted database";
    EXPECT_EQ(made->GetMeshTreeRecords().size(), 1u);

    ASSERT_TRUE(terrain->AddTreeInstance(Tree(0.25f, 0.5f)));
    EXPECT_EQ(terrain->GetRenderers(*camera, false)->treeRenderer, made) << "injected into the same renderer";
    EXPECT_EQ(made->GetMeshTreeRecords().size(), 2u);
    EXPECT_EQ(made->GetSpatialTree()->instances.size(), 2u);

    // Removing trees reloads them at the next cull.
    EXPECT_EQ(terrain->RemoveTrees(Vector2f(0.5f, 0.5f), 0.0f, -1), 1);
    EXPECT_TRUE(made->NeedsRebuild());
    GetTerrainManager()->CullAllTerrains(*camera, camera->GetCullingMask());
    EXPECT_FALSE(made->NeedsRebuild());
    EXPECT_EQ(made->GetMeshTreeRecords().size(), 1u);
}

TEST_F(TreeRendererTest, TheCameraCullsTheNearTreesOfItsTerrains)
{
    // In front of the camera (at the origin, looking along +z in the world): the terrain's centre is at (0, -4, 24).
    TerrainData* data = MakeForest(32.0f, {Tree(0.5f, 0.5f), Tree(0.5f, 0.5f, 0, 1.0f, 0.0f), Tree(0.5f, 0.99f)});
    Terrain* terrain = MakeTerrain(data, Vector3f(-16.0f, -4.0f, 8.0f));
    Camera* camera = MakeCamera();
    CullResults results;
    camera->Cull(results);
    TreeRenderer* renderer = terrain->GetRenderers(*camera, false)->treeRenderer;
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(camera->GetTreeRenderers().GetCount(), 3) << "the terrain's render step found all three near";
    EXPECT_EQ(GetTerrainManager()->GetVisitedTreeRecords().size(), 3u);
    std::vector<int> visible;
    for (const VisibleObject& object : results.visibleObjects)
        if (object.source == renderer->GetMeshTreeRecords()[0].source ||
            object.source == renderer->GetMeshTreeRecords()[1].source)
            visible.push_back(static_cast<const TreeMeshRenderer*>(object.source)->GetInstance());
    EXPECT_EQ(visible, std::vector<int>{0}) << "the tree without height is disabled";

    terrain->SetDrawFlags(kTerrainDrawHeightmap);
    camera->Cull(results);
    EXPECT_EQ(camera->GetTreeRenderers().GetCount(), 0) << "a terrain that draws no trees hands none";
}

} // namespace tree_renderer_tests
