#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Terrain/Tests/Trees/TreeFixture.h"

#include <cmath>
#include <limits>

namespace tree_database_tests {

class TreeDatabaseTest : public TreeTest
{
};

TEST_F(TreeDatabaseTest, ValidationClampsPositionsAndDropsBadPrototypesWithOneReportEach)
{
    TerrainData* data = MakeData(33, 32.0f, false);
    TreeDatabase& trees = data->GetTreeDatabase();
    SetPrototypes(trees, {MakeTreePrefab()});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        Vector3f position;
        int index;
    } cases[] = {
        {Vector3f(-0.5f, 2.0f, 0.3f), 0}, {Vector3f(nan, inf, -inf), 0},   {Vector3f(0.1f, 0.1f, 0.1f), 1},
        {Vector3f(0.2f, 0.2f, 0.2f), 1},  {Vector3f(0.3f, 0.3f, 0.3f), 1}, {Vector3f(0.4f, 0.4f, 0.4f), -1},
    };
    for (const Case& c : cases) {
        TreeInstance tree = Tree(0, 0, c.index);
        tree.position = c.position;
        trees.m_TreeInstances.push_back(tree);
    }
    ReportCapture capture;
    trees.ValidateTrees();
    const std::string& text = capture.Finish();
    ASSERT_EQ(trees.GetInstances().size(), 2u);
    const Vector3f first = trees.GetInstances()[0].position;
    EXPECT_EQ(first, Vector3f(0.0f, 1.0f, 0.3f));
    EXPECT_EQ(trees.GetInstances()[1].position, Vector3f(0.0f, 0.0f, 0.0f)) << "non-finite coordinates become 0";
    EXPECT_EQ(Count(text, "Tree removed: invalid prototype 1"), 1) << text;
    EXPECT_EQ(Count(text, "Tree removed: invalid prototype -1"), 1) << text;
    EXPECT_LT(text.find("prototype -1"), text.find("prototype 1\n")) << "ascending order";
}

TEST_F(TreeDatabaseTest, AddTreeRefusesBadPrototypesAndPlantsGoodOnesOnTheGround)
{
    TerrainData* data = MakeData(33, 32.0f, true);
    Terrain* terrain = MakeTerrain(data);
    TreeDatabase& trees = data->GetTreeDatabase();
    SetPrototypes(trees, {MakeTreePrefab()});
    terrain->ApplyPendingChanges();
    {
        ReportCapture capture;
        EXPECT_FALSE(trees.AddTree(Tree(0.5f, 0.5f, -1)));
        EXPECT_FALSE(trees.AddTree(Tree(0.5f, 0.5f, 1)));
        const std::string& text = capture.Finish();
        EXPECT_EQ(Count(text, "Cannot add tree instance: invalid prototype index -1"), 1) << text;
        EXPECT_EQ(Count(text, "Cannot add tree instance: invalid prototype index 1"), 1) << text;
    }
    EXPECT_TRUE(trees.GetInstances().empty());
    EXPECT_EQ(terrain->GetPendingChanges(), 0);

    ASSERT_TRUE(trees.AddTree(Tree(0.3f, 0.7f)));
    ASSERT_EQ(trees.GetInstances().size(), 1u);
    const Heightmap& heightmap = data->GetHeightmap();
    EXPECT_FLOAT_EQ(trees.GetInstances()[0].position.y,
                    heightmap.GetInterpolatedHeight(0.3f, 0.7f) / heightmap.GetSize().y);
    EXPECT_GT(trees.GetInstances()[0].position.y, 0.0f);
    EXPECT_EQ(terrain->GetPendingChanges(), kTerrainTreeInstances);

    // A terrain without height has its trees at its foot rather than at a division by zero.
    data->GetHeightmap().SetSize(Vector3f(32.0f, 0.0f, 32.0f));
    trees.RecalculateTreePositions();
    EXPECT_EQ(trees.GetInstances()[0].position.y, 0.0f);
}

TEST_F(TreeDatabaseTest, RemoveTreesTakesThoseInsideTheCircleOfTheChosenPrototype)
{
    TerrainData* data = MakeData(33, 32.0f, false);
    Terrain* terrain = MakeTerrain(data);
    TreeDatabase& trees = data->GetTreeDatabase();
    SetPrototypes(trees, {MakeTreePrefab(), MakeTreePrefab()});
    struct Case
    {
        Vector2f point;
        float radius;
        int prototype;
        int removed;
        int left;
    } cases[] = {
        {Vector2f(0.5f, 0.5f), 0.0f, 0, 1, 4},   // exact matches only
        {Vector2f(0.5f, 0.5f), 0.15f, -1, 3, 2}, // every prototype
        {Vector2f(0.5f, 0.5f), 0.15f, 1, 1, 4},
        {Vector2f(0.9f, 0.1f), 0.05f, -1, 0, 5}, // nothing inside
    };
    for (const Case& c : cases) {
        dynamic_array<TreeInstance> planted;
        for (const TreeInstance& tree : {Tree(0.5f, 0.5f, 0), Tree(0.5f, 0.5001f, 0), Tree(0.6f, 0.5f, 1),
                                         Tree(0.2f, 0.2f, 0), Tree(0.8f, 0.8f, 1)})
            planted.push_back(tree);
        trees.SetTreeInstances(planted);
        terrain->ApplyPendingChanges();
        EXPECT_EQ(trees.RemoveTrees(c.point, c.radius, c.prototype), c.removed) << c.radius << " " << c.prototype;
        EXPECT_EQ(int(trees.GetInstances().size()), c.left);
        EXPECT_EQ(terrain->GetPendingChanges(), c.removed ? kTerrainTreeInstances : 0);
    }
}

TEST_F(TreeDatabaseTest, ASingleMeshPrototypeGetsItsBillboardSizesMaterialCopiesAndCutoff)
{
    TerrainData* data = MakeData(33, 32.0f, false);
    TreeDatabase& trees = data->GetTreeDatabase();
    Material* cut = MakeMaterial(true, "_Cutoff (\"Cutoff\", Float) = 0.25 _Color (\"Color\", Color) = (1,0,0,1)");
    Material* plain = MakeMaterial(true);
    Material* uncut = MakeMaterial(true, "_Cutoff (\"Cutoff\", Float) = 0");
    GameObject* prefab = MakePrefab("Pine", MakeMesh(AABB(Vector3f(0, 5, 0), Vector3f(2, 5, 3))), {cut, plain, uncut});
    SetPrototypes(trees, {prefab});
    ASSERT_EQ(trees.GetPrototypes().size(), 1u);
    const TreeDatabase::Prototype& p = trees.GetPrototypes()[0];
    EXPECT_EQ(p.kind, TreeDatabase::kPrototypeSingleMesh);
    EXPECT_FLOAT_EQ(p.treeHeight, 10.0f);
    EXPECT_FLOAT_EQ(p.treeVisibleHeight, 10.0f);
    EXPECT_FLOAT_EQ(p.treeWidth, 5.7f);
    EXPECT_FLOAT_EQ(p.treeAspectRatio, 0.57f);
    EXPECT_EQ(p.bendFactor, 1.0f);
    ASSERT_EQ(p.halfOverCutoff.size(), 3u);
    EXPECT_FLOAT_EQ(p.halfOverCutoff[0], 2.0f);
    EXPECT_FLOAT_EQ(p.halfOverCutoff[1], 1.0f);
    EXPECT_FLOAT_EQ(p.halfOverCutoff[2], 1.0f) << "a cutoff of 0 divides nothing";
    EXPECT_EQ(p.colors[0].r, 1.0f);
    EXPECT_EQ(p.colors[0].g, 0.0f);
    ASSERT_EQ(p.materials.size(), 3u);
    for (Material* copy : {p.materials[0].Resolve(), p.billboardMaterials[0].Resolve()}) {
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, cut);
        EXPECT_EQ(copy->GetHideFlags(), kTerrainOwnObjectHideFlags);
    }
    EXPECT_FLOAT_EQ(p.billboardMaterials[0].Resolve()->GetFloat(FastPropertyName("_HalfOverCutoff")), 2.0f);

    // A refresh destroys the copies it replaces; the clean-up destroys the rest.
    const int copy = p.materials[0].GetInstanceID();
    trees.RefreshPrototypes();
    EXPECT_EQ(FindObjectInInstanceIDMap(copy), nullptr);
    const int fresh = trees.GetPrototypes()[0].billboardMaterials[1].GetInstanceID();
    trees.Cleanup();
    EXPECT_EQ(FindObjectInInstanceIDMap(fresh), nullptr);
}

TEST_F(TreeDatabaseTest, PrefabProblemsAreReportedAndLeaveThePrototypeUnusable)
{
    TerrainData* data = MakeData(33, 32.0f, false);
    TreeDatabase& trees = data->GetTreeDatabase();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    GameObject* noShader =
        MakePrefab("Oak", MakeMesh(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1))), {MakeMaterial(false)});
    GameObject* noMesh = MakePrefab("Bare", nullptr, {MakeMaterial(true)});
    GameObject* noMaterial = MakePrefab("Grey", MakeMesh(AABB()), {});
    GameObject* lostMaterial = MakePrefab("Lost", MakeMesh(AABB()), {nullptr});
    GameObject* badBounds =
        MakePrefab("Odd", MakeMesh(AABB(Vector3f(nan, 0, 0), Vector3f(1, 1, 1))), {MakeMaterial(true)});
    ReportCapture capture;
    SetPrototypes(trees, {noShader, nullptr, noMesh, noMaterial, lostMaterial, badBounds});
    const std::string& text = capture.Finish();
    const struct
    {
        const char* message;
        int kind;
    } expected[] = {
        {"The tree Oak must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work "
         "correctly.",
         TreeDatabase::kPrototypeSingleMesh},
        {"A tree couldn't be loaded because the prefab is missing.", TreeDatabase::kPrototypeUnusable},
        {"The tree Bare couldn't be instanced because the prefab contains no valid mesh renderer.",
         TreeDatabase::kPrototypeUnusable},
        {"The tree Grey couldn't be instanced because it has no material.", TreeDatabase::kPrototypeUnusable},
        {"The tree Lost couldn't be instanced because one of the materials is missing.",
         TreeDatabase::kPrototypeUnusable},
        {"The tree Odd couldn't be instanced because bounds could not be determined.",
         TreeDatabase::kPrototypeUnusable},
    };
    ASSERT_EQ(trees.GetPrototypes().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(Count(text, expected[i].message), 1) << expected[i].message << "\n" << text;
        EXPECT_EQ(trees.GetPrototypes()[i].kind, expected[i].kind) << i;
    }
    // The billboard copy of a slot without a billboard shader keeps the source's shader.
    const TreeDatabase::Prototype& oak = trees.GetPrototypes()[0];
    EXPECT_EQ(oak.billboardMaterials[0].Resolve()->GetShaderInstanceID(),
              oak.materials[0].Resolve()->GetShaderInstanceID());
}

TEST_F(TreeDatabaseTest, LODPrefabsWithMisplacedBillboardsOrEmptySlotsAreRejected)
{
    TerrainData* data = MakeData(33, 32.0f, false);
    TreeDatabase& trees = data->GetTreeDatabase();
    const auto lodPrefab = [&](const char* name, bool billboardInMiddle, bool emptySlot) {
        GameObject* prefab =
            MakePrefab(name, MakeMesh(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1))), {MakeMaterial(true)});
        GameObject* board = CreateGameObjectWithComponents("Board", "Transform", "BillboardRenderer", nullptr);
        auto* group = static_cast<LODGroup*>(AddComponentByName(*prefab, "LODGroup"));
        LODArray lods(3);
        const auto add = [](LOD& lod, Object* renderer) {
            LODRenderer entry;
            entry.renderer = PPtr<Renderer>(renderer ? renderer->GetInstanceID() : 0);
            lod.renderers.push_back(entry);
        };
        add(lods[0], prefab->FindComponentDerivedFrom(MeshRenderer::kClassID));
        add(lods[billboardInMiddle ? 1 : 2], board->FindComponentDerivedFrom(BillboardRenderer::kClassID));
        if (emptySlot)
            add(lods[1], nullptr);
        group->SetLODs(lods);
        return prefab;
    };
    ReportCapture capture;
    SetPrototypes(trees, {lodPrefab("Middle", true, false), lodPrefab("Gap", false, true)});
    const std::string& text = capture.Finish();
    EXPECT_EQ(Count(text, "The tree Middle couldn't be instanced because billboard can only appear as the last LOD."),
              1)
        << text;
    EXPECT_EQ(Count(text, "The tree Gap couldn't be instanced because one of its LODs contains renderer of type "
                          "other than MeshRenderer and BillboardRenderer."),
              1)
        << text;
    for (const TreeDatabase::Prototype& prototype : trees.GetPrototypes())
        EXPECT_EQ(prototype.kind, TreeDatabase::kPrototypeUnusable);
}

TEST_F(TreeDatabaseTest, TheScaleUpgradeIgnoresPrefabScaleUntilItIsDone)
{
    TerrainData* data = MakeData(33, 32.0f, false);
    TreeDatabase& trees = data->GetTreeDatabase();
    GameObject* prefab = MakeTreePrefab();
    prefab->QueryTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    EXPECT_FALSE(trees.NeedUpgradeScaledTreePrototypes()) << "no prototypes, no flag";
    trees.needsScaleUpgrade = true;
    SetPrototypes(trees, {prefab});
    EXPECT_TRUE(trees.NeedUpgradeScaledTreePrototypes());
    EXPECT_EQ(trees.GetPrototypes()[0].bounds.m_Extent, Vector3f(2, 5, 3));
    EXPECT_EQ(trees.GetPrototypes()[0].scale, Vector3f(1, 1, 1));

    trees.UpgradeScaledTreePrototype();
    EXPECT_FALSE(trees.NeedUpgradeScaledTreePrototypes());
    trees.RefreshPrototypes();
    EXPECT_EQ(trees.GetPrototypes()[0].bounds.m_Center, Vector3f(0, 10, 0));
    EXPECT_EQ(trees.GetPrototypes()[0].bounds.m_Extent, Vector3f(4, 10, 6));
    EXPECT_FLOAT_EQ(trees.GetPrototypes()[0].treeHeight, 10.0f) << "sizes stay those of the unscaled mesh";
}

} // namespace tree_database_tests
