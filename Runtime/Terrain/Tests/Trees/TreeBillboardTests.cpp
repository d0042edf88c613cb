#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Terrain/Tests/Trees/TreeDrawFixture.h"

#include <cmath>

namespace tree_billboard_tests {

class TreeBillboardTest : public TreeDrawTest
{
protected:
    // Corners of the billboard mesh's tree k: texture coordinates 0 and 1, four each.
    static std::vector<Vector2f> Coordinates(const Mesh& mesh, int set)
    {
        std::vector<float> values(size_t(mesh.GetVertexCount()) * 2);
        mesh.GetUVs(set, values.data(), 2);
        std::vector<Vector2f> corners;
        for (size_t i = 0; i + 1 < values.size(); i += 2)
            corners.emplace_back(values[i], values[i + 1]);
        return corners;
    }

    static Mesh* LeafMesh(const TreeRenderer& renderer)
    {
        return renderer.GetBillboardLeaves().empty() ? nullptr
                                                     : static_cast<Mesh*>(renderer.GetBillboardLeaves()[0]->mesh);
    }
};

TEST_F(TreeBillboardTest, DirectionClassesOrderALeafBackToFront)
{
    InstallShaders();
    // One leaf of five trees on a 100 x 100 terrain, in the built (list) order.
    const std::vector<TreeInstance> planted = {Tree(0.5f, 0.5f), Tree(0.6f, 0.4f), Tree(0.4f, 0.6f), Tree(0.45f, 0.55f),
                                               Tree(0.55f, 0.45f)};
    TreeRenderer& renderer = MakeRenderer(MakeForest(100.0f, {MakeTreePrefab()}, planted));
    TreeBinaryTree& root = const_cast<TreeBinaryTree&>(*renderer.GetSpatialTree());
    Plane planes[6];
    OpenPlanes(planes);
    dynamic_array<int32_t> individual;
    const auto order = [](const TreeInstance& tree) { return -tree.position.x + tree.position.z; };

    // Class 0: x below the box, z above it; quads by ascending -x + z.
    renderer.CullBinaryTree(root, planes, individual, Vector3f(-500, 0, 600), 10.0f, 1e9f);
    ASSERT_EQ(renderer.GetBillboardLeaves().size(), 1u);
    EXPECT_EQ(root.meshSortDirection, 0);
    std::vector<int> sorted = QuadOrder(*LeafMesh(renderer));
    ASSERT_EQ(sorted.size(), planted.size());
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LE(order(planted[size_t(sorted[i - 1])]), order(planted[size_t(sorted[i])]));
    EXPECT_NE(sorted, (std::vector<int>{0, 1, 2, 3, 4}));

    // Class 4: above the box; the built order. A camera straight above stands inside the rectangle (distance 0),
    // so the billboard limit is negative here to make the leaf a billboard leaf all the same.
    renderer.CullBinaryTree(root, planes, individual, Vector3f(50, 300, 50), -1.0f, 1e9f);
    EXPECT_EQ(root.meshSortDirection, 4);
    EXPECT_EQ(QuadOrder(*LeafMesh(renderer)), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(individual.empty());
}

TEST_F(TreeBillboardTest, CornersFollowTheTreeSizeAndColoursTheLightmap)
{
    InstallShaders();
    struct Case
    {
        float width;
        float b, s, y0, y1;
    };
    for (const Case& c : {Case{12.0f, 6.0f, 6.0f, -1.0f, 11.0f}, Case{6.0f, 3.0f, 5.0f, 0.0f, 10.0f}}) {
        SCOPED_TRACE(c.width);
        TreeInstance tree = Tree(0.25f, 0.75f);
        tree.color = PackedColor32(255, 0, 0, 255);
        tree.lightmapColor = PackedColor32(128, 255, 255, 255);
        TreeRenderer& renderer = MakeRenderer(MakeForest(100.0f, {MakeSizedPrefab(c.width, 10.0f)}, {tree}));
        Mesh* mesh = Produce<Mesh>();
        const int32_t list[1] = {0};
        renderer.FillBillboardMesh(*mesh, list, 1, true);
        ASSERT_EQ(mesh->GetVertexCount(), 4u);
        const Rectf& rect = renderer.GetImposter()->GetRectangles()[0];
        const std::vector<Vector2f> uv0 = Coordinates(*mesh, 0), uv1 = Coordinates(*mesh, 1);
        const Vector2f expect0[4] = {
            {rect.x, -c.s}, {rect.x + rect.width, -c.s}, {rect.x, c.s}, {rect.x + rect.width, c.s}};
        const Vector2f expect1[4] = {{-c.b, c.y0}, {c.b, c.y0}, {-c.b, c.y1}, {c.b, c.y1}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(uv0[size_t(k)].x, expect0[k].x, 1e-5f);
            EXPECT_NEAR(uv0[size_t(k)].y, expect0[k].y, 1e-4f);
            EXPECT_NEAR(uv1[size_t(k)].x, expect1[k].x, 1e-4f);
            EXPECT_NEAR(uv1[size_t(k)].y, expect1[k].y, 1e-4f);
        }
        std::vector<Vector3f> positions(4);
        mesh->GetVertices(positions.data());
        EXPECT_EQ(positions[3], Vector3f(25, 0, 75));
        std::vector<PackedColor32> colors(4);
        mesh->GetColors32(colors.data());
        EXPECT_EQ(colors[2].r, 128);
        EXPECT_EQ(colors[2].g, 0);
        EXPECT_EQ(colors[2].a, 255);
        EXPECT_EQ(QuadOrder(*mesh), std::vector<int>{0});
    }
    // In a linear colour space r, g and b go through the gamma curve: 128 / 255 becomes 0.2159, byte 55.
    const PackedColor32 linear =
        TreeBillboardColor(PackedColor32(255, 255, 255, 255), PackedColor32(128, 128, 128, 128), true);
    EXPECT_EQ(linear.r, 55);
    EXPECT_EQ(linear.a, 128);
}

TEST_F(TreeBillboardTest, ARefillRewritesEveryCornerAndTheBoundsOfTheMeshAndItsQuads)
{
    InstallShaders();
    std::vector<TreeInstance> planted = {Tree(0.1f, 0.1f), Tree(0.2f, 0.1f), Tree(0.8f, 0.9f), Tree(0.9f, 0.9f)};
    planted[2].color = PackedColor32(10, 20, 30, 255);
    planted[3].color = PackedColor32(200, 0, 0, 255);
    for (TreeInstance& tree : planted)
        tree.lightmapColor = PackedColor32(255, 255, 255, 255);
    TreeRenderer& renderer = MakeRenderer(MakeForest(100.0f, {MakeSizedPrefab(6.0f, 10.0f)}, planted));
    for (bool bgra : {false, true}) {
        SCOPED_TRACE(bgra ? "BGRA device" : "RGBA device");
        GetGpuCaps().needsBGRAVertexColors = bgra;
        Mesh* mesh = Produce<Mesh>();
        const int32_t near[2] = {0, 1}, far[2] = {2, 3}, one[1] = {3};
        renderer.FillBillboardMesh(*mesh, near, 2, true);
        // As many trees elsewhere: every corner, the colours and both bounds follow them.
        renderer.FillBillboardMesh(*mesh, far, 2, true);
        ASSERT_EQ(mesh->GetVertexCount(), 8u);
        std::vector<Vector3f> positions(8);
        mesh->GetVertices(positions.data());
        EXPECT_EQ(positions[0], Vector3f(80, 0, 90));
        EXPECT_EQ(positions[7], Vector3f(90, 0, 90));
        std::vector<PackedColor32> colors(8);
        mesh->GetColors32(colors.data());
        EXPECT_EQ(colors[3].r, 10);
        EXPECT_EQ(colors[3].b, 30);
        EXPECT_EQ(colors[4].r, 200);
        EXPECT_EQ(colors[4].b, 0);
        EXPECT_EQ(QuadOrder(*mesh), (std::vector<int>{0, 1}));
        // Width 6: the quads reach 3 to each side of x 80 and 90, from y 0 to 10.
        for (const AABB& box : {mesh->GetBounds(), mesh->GetSubMesh(0).localAABB}) {
            EXPECT_NEAR(box.m_Center.x, 85.0f, 1e-4f);
            EXPECT_NEAR(box.m_Extent.x, 8.0f, 1e-4f);
            EXPECT_NEAR(box.m_Center.y, 5.0f, 1e-4f);
            EXPECT_NEAR(box.m_Extent.z, 3.0f, 1e-4f);
        }
        renderer.FillBillboardMesh(*mesh, one, 1, true);
        EXPECT_EQ(mesh->GetVertexCount(), 4u);
        EXPECT_EQ(QuadOrder(*mesh), std::vector<int>{0});
        EXPECT_NEAR(mesh->GetSubMesh(0).localAABB.m_Center.x, 90.0f, 1e-4f);
    }
    GetGpuCaps().needsBGRAVertexColors = false;
}

TEST_F(TreeBillboardTest, ALeafKeepsItsMeshWhileItStaysABillboardLeafAndAColourSpaceChangeDropsIt)
{
    InstallShaders();
    // One leaf at (50, 0, 50) of a 100 x 100 terrain; the camera looks at it from 200 away.
    TreeRenderer& renderer =
        MakeRenderer(MakeForest(100.0f, {MakeTreePrefab()}, {Tree(0.5f, 0.5f), Tree(0.52f, 0.5f)}));
    Camera* camera = MakeViewer(Vector3f(50, 2, -150));
    Draw(renderer, *camera);
    Mesh* first = LeafMesh(renderer);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(renderer.GetNearTrees().empty());
    EXPECT_EQ(std::string(first->GetName()), "tree billboard");
    const int id = first->GetInstanceID();
    Draw(renderer, *camera);
    EXPECT_EQ(LeafMesh(renderer)->GetInstanceID(), id) << "kept while it stays a billboard leaf";

    int linear = kGammaColorSpace;
    static int* s_Linear = nullptr;
    s_Linear = &linear;
    SetColorSpaceSources(ColorSpaceSources{[] { return *s_Linear; }, [] { return true; }});
    GetActiveColorSpace();
    Draw(renderer, *camera);
    EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr) << "the first frame under the new settings rebuilds";
    const int rebuilt = LeafMesh(renderer)->GetInstanceID();
    linear = kLinearColorSpace;
    Draw(renderer, *camera);
    EXPECT_EQ(FindObjectInInstanceIDMap(rebuilt), nullptr) << "a colour-space change drops every billboard mesh";
    ASSERT_NE(LeafMesh(renderer), nullptr);

    camera->GetGameObject().QueryTransform()->SetPosition(Vector3f(50, 2, 20));
    const int far = LeafMesh(renderer)->GetInstanceID();
    Draw(renderer, *camera);
    EXPECT_TRUE(renderer.GetBillboardLeaves().empty());
    EXPECT_EQ(renderer.GetNearTrees().size(), 2u);
    EXPECT_EQ(FindObjectInInstanceIDMap(far), nullptr) << "one frame without it and the mesh is gone";
    EXPECT_EQ(renderer.GetSpatialTree()->meshState, 0);
}

TEST_F(TreeBillboardTest, AMissingBillboardShaderIsReportedAndDiffuseTakesItsPlace)
{
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present);
        InstallShaders(present);
        ReportCapture reports;
        TreeRenderer& renderer = MakeRenderer(MakeForest(100.0f, {MakeTreePrefab()}, {Tree(0.5f, 0.5f)}));
        const std::string error = "Unable to find shaders used for the terrain engine. Please include "
                                  "Nature/Terrain/Diffuse shader in Graphics settings.";
        EXPECT_EQ(Count(reports.Finish(), error.c_str()), present ? 0 : 1);
        ASSERT_NE(renderer.GetBillboardMaterial(), nullptr);
        Shader* shader = PPtr<Shader>(renderer.GetBillboardMaterial()->GetShaderInstanceID());
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(std::string(shader->GetName()), present ? "Hidden/TerrainEngine/BillboardTree" : "Diffuse");
        EXPECT_EQ(renderer.GetBillboardMaterial()->GetHideFlags(), 61);
    }
}

TEST_F(TreeBillboardTest, TreesAtOnePointShareOneLeafSplitIntoMeshesAndNonFinitePlacesStayOut)
{
    InstallShaders();
    TerrainData* data = MakeForest(100.0f, {MakeTreePrefab()}, {});
    TreeDatabase& trees = data->GetTreeDatabase();
    for (int i = 0; i < 20000; ++i)
        trees.m_TreeInstances.push_back(Tree(0.5f, 0.5f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    trees.m_TreeInstances.push_back(Tree(nan, 0.5f));
    trees.m_TreeInstances.push_back(Tree(0.5f, std::numeric_limits<float>::infinity()));
    TreeRenderer& renderer = MakeRenderer(data);
    const TreeBinaryTree* root = renderer.GetSpatialTree();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsLeaf());
    EXPECT_TRUE(root->unsplittable);
    EXPECT_EQ(root->instances.size(), 20000u) << "trees at non-finite places never enter the traversal";

    // Another tree at the point joins the leaf; the tree is not rebuilt for it.
    trees.m_TreeInstances.push_back(Tree(0.5f, 0.5f));
    renderer.InjectTree(trees.m_TreeInstances.back());
    EXPECT_EQ(renderer.GetSpatialTree(), root);
    EXPECT_EQ(root->instances.size(), 20001u);

    // Far away the leaf is one billboard leaf of two meshes; at 56 from the point (the leaf's box reaches 53, the
    // fade end is 55) every tree is an individual billboard, in two meshes as well.
    Camera* camera = MakeViewer(Vector3f(50, 2, -150));
    Draw(renderer, *camera);
    ASSERT_EQ(renderer.GetBillboardLeaves().size(), 1u);
    const TreeBinaryTree& leaf = *renderer.GetBillboardLeaves()[0];
    ASSERT_EQ(leaf.overflowMeshes.size(), 1u);
    EXPECT_EQ(static_cast<Mesh*>(leaf.mesh)->GetVertexCount(), 16250u * 4u);
    EXPECT_EQ(static_cast<Mesh*>(leaf.overflowMeshes[0])->GetVertexCount(), (20001u - 16250u) * 4u);
    EXPECT_EQ(QuadOrder(*static_cast<Mesh*>(leaf.overflowMeshes[0])).size(), 20001u - 16250u);

    camera->GetGameObject().QueryTransform()->SetPosition(Vector3f(50, 2, -6));
    Draw(renderer, *camera);
    EXPECT_TRUE(renderer.GetBillboardLeaves().empty());
    ASSERT_EQ(renderer.GetIndividualBillboardMeshes().size(), 2u);
    const Mesh* second = renderer.GetIndividualBillboardMeshes()[1];
    EXPECT_EQ(second->GetVertexCount(), (20001u - 16250u) * 4u);
    EXPECT_TRUE(renderer.GetNearTrees().empty());
}

} // namespace tree_billboard_tests
