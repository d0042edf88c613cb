#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Terrain/Tests/Trees/TreeDrawFixture.h"

#include <cmath>

namespace tree_per_camera_tests {

class TreePerCameraTest : public TreeDrawTest
{
protected:
    void RegisterExtraClasses() override
    {
        TreeDrawTest::RegisterExtraClasses();
        RegisterLightClassCallbacks();
    }
    void SetUp() override
    {
        TreeDrawTest::SetUp();
        if (!GetLightRegistry()) {
            CreateLightRegistry();
            m_OwnRegistry = true;
        }
    }
    void TearDown() override
    {
        TreeDrawTest::TearDown();
        if (m_OwnRegistry)
            DestroyLightRegistry();
    }

    // Trees straight ahead of a camera at (50, 2, 0) looking along +z, at the given distances.
    TreeRenderer& Row(std::initializer_list<float> distances)
    {
        std::vector<TreeInstance> planted;
        for (float distance : distances)
            planted.push_back(Tree(0.5f, distance / 1000.0f));
        return MakeRenderer(MakeForest(1000.0f, {MakeTreePrefab()}, planted));
    }

    static std::vector<int> Near(TreeRenderer& renderer)
    {
        return std::vector<int>(renderer.GetNearTrees().begin(), renderer.GetNearTrees().end());
    }

    static size_t Billboards(const TreeRenderer& renderer)
    {
        size_t count = renderer.GetBillboardLeaves().size();
        for (const PPtr<Mesh>& mesh : renderer.GetIndividualBillboardMeshes())
            count += mesh.GetInstanceID() != 0 ? 1 : 0;
        return count;
    }

    static Vector4f Global(const char* name)
    {
        const ShaderPropertySheet& globals = GetShaderPassContext()->globalProperties;
        const int at = globals.FindProperty(FastPropertyName(name), kShaderPropVector);
        return at >= 0 ? globals.GetVectorAt(at) : Vector4f(-1, -1, -1, -1);
    }

    bool m_OwnRegistry = false;
};

TEST_F(TreePerCameraTest, TheFadeBandSquashesTreesAndTakesTheirShadows)
{
    InstallShaders();
    // Tree distance 5000, billboard 50, fade 5: the fade ends at 55.
    TreeRenderer& renderer = Row({30.0f, 50.0f, 52.5f, 54.0f, 80.0f});
    Camera* camera = MakeViewer(Vector3f(500, 2, 0));
    Draw(renderer, *camera);
    EXPECT_EQ(Near(renderer), (std::vector<int>{0, 1, 2, 3}));
    struct Case
    {
        int tree;
        float squash;
        bool shadows;
    };
    const auto amount = [](float distance) {
        const float x = std::clamp((55.0f - distance) / 5.0f, 0.0f, 1.0f);
        const float d = 3 * x * x - 2 * x * x * x;
        return 0.04f + 0.96f * d;
    };
    for (const Case& c :
         {Case{0, 1.0f, true}, Case{1, 1.0f, true}, Case{2, 0.52f, false}, Case{3, amount(54.0f), false}}) {
        SCOPED_TRACE(c.tree);
        EXPECT_NEAR(TreeValue(renderer, c.tree, "_SquashAmount").x, c.squash, 1e-4f);
        TreeMeshRenderer& tree = MeshTree(renderer, c.tree);
        EXPECT_EQ(tree.m_CastShadows != 0, c.shadows);
        EXPECT_EQ(tree.m_ReceiveShadows != 0, c.shadows);
        const Vector4f plane = TreeValue(renderer, c.tree, "_SquashPlaneNormal");
        // Level view: the squash factor of the imposter is its least, 0.1; the tree is 1.9 x 3 wide.
        EXPECT_NEAR(plane.z, 1.0f, 1e-5f);
        EXPECT_NEAR(plane.w, 1.9f * 3.0f * 0.5f * 0.1f, 1e-4f);
        EXPECT_EQ(TreeValue(renderer, c.tree, "_TreeInstanceScale"), Vector4f(1, 1, 1, 1));
    }
    EXPECT_EQ(Billboards(renderer), 1u) << "the tree at 80 is an individual billboard";
}

TEST_F(TreePerCameraTest, SheetsFollowTheirTreesFromFrameToFrame)
{
    InstallShaders();
    TreeRenderer& renderer = Row({30.0f, 52.5f});
    TreeInstance& tinted = renderer.GetDatabase()->m_TreeInstances[0];
    tinted.color = PackedColor32(255, 255, 255, 255);
    tinted.lightmapColor = PackedColor32(127, 255, 255, 255);
    Camera* camera = MakeViewer(Vector3f(500, 2, 0));
    Draw(renderer, *camera);
    const float tint = TreeValue(renderer, 0, "_TreeInstanceColor").x;
    EXPECT_NEAR(tint, 127.0f / 255.0f, 1e-5f);
    // The camera steps 1.5 back: the fading tree's values change, the near one's stay.
    camera->GetGameObject().QueryTransform()->SetPosition(Vector3f(500, 2, -1.5f));
    Draw(renderer, *camera);
    const float x = (55.0f - 54.0f) / 5.0f, d = 3 * x * x - 2 * x * x * x;
    EXPECT_NEAR(TreeValue(renderer, 1, "_SquashAmount").x, 0.04f + 0.96f * d, 1e-4f);
    EXPECT_NEAR(TreeValue(renderer, 0, "_SquashAmount").x, 1.0f, 1e-6f);
    // A linear colour space stores the tint converted: a sheet kept from the gamma frame would read back wrong.
    static int s_Space = kLinearColorSpace;
    SetColorSpaceSources(ColorSpaceSources{[] { return s_Space; }, [] { return true; }});
    GetActiveColorSpace();
    Draw(renderer, *camera);
    EXPECT_NEAR(TreeValue(renderer, 0, "_TreeInstanceColor").x, tint, 1e-4f);
    // A script's change to a tree is written over, and every sheet's hash is that of its values.
    tinted.widthScale = 2.0f;
    Draw(renderer, *camera);
    EXPECT_NEAR(TreeValue(renderer, 0, "_TreeInstanceScale").x, 2.0f, 1e-6f);
    for (int tree : {0, 1}) {
        SCOPED_TRACE(tree);
        const ShaderPropertySheet* sheet = MeshTree(renderer, tree).GetPropertyBlock();
        ASSERT_NE(sheet, nullptr);
        ShaderPropertySheet copy(kMemTerrain, *sheet);
        EXPECT_EQ(copy.ComputeHash(), sheet->GetHash());
    }
}

TEST_F(TreePerCameraTest, DistancesDecideMeshesBillboardsAndNothing)
{
    InstallShaders();
    struct Case
    {
        const char* name;
        float tree, billboard, fade;
        bool imposters;
        std::vector<int> near;
        size_t billboards;
    };
    const std::vector<Case> cases = {
        {"billboard beyond the tree distance: no billboards", 60, 80, 5, true, {0, 1, 2}, 0},
        {"without imposters: meshes to the billboard distance", 5000, 50, 5, false, {0, 1}, 0},
        {"with imposters: billboards past the fade", 5000, 50, 5, true, {0, 1, 2}, 1},
        {"a negative fade counts as 0", 5000, 50, -5, true, {0, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetGpuCaps().hasRenderToTexture = c.imposters;
        TreeRenderer& renderer = Row({10.0f, 45.0f, 52.0f, 70.0f, 400.0f});
        Camera* camera = MakeViewer(Vector3f(500, 2, 0));
        Draw(renderer, *camera, c.tree, c.billboard, c.fade);
        EXPECT_EQ(Near(renderer), c.near);
        EXPECT_EQ(Billboards(renderer), c.billboards);
        for (int tree : c.near) {
            if (c.tree < c.billboard || !c.imposters) {
                EXPECT_EQ(TreeValue(renderer, tree, "_SquashAmount").x, 1.0f) << tree;
            }
        }
    }
    GetGpuCaps().hasRenderToTexture = true;
}

TEST_F(TreePerCameraTest, TheFourTreeLightsTakeTheLayersLightsAndZeroTheRest)
{
    InstallShaders();
    TreeRenderer& renderer = Row({10.0f});
    Camera* camera = MakeViewer(Vector3f(500, 2, 0));
    dynamic_array<Light*> lights;
    for (int i = 0; i < 2; ++i) {
        GameObject* sun = CreateGameObjectWithComponents("Sun", "Transform", "Light", nullptr);
        auto* light = static_cast<Light*>(sun->FindComponentExactClass(Light::kClassID));
        light->SetType(kLightDirectional);
        light->SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
        light->SetIntensity(1.0f);
        light->Precalc();
        // The first light points down: its direction towards the light is up.
        sun->QueryTransform()->SetRotation(EulerToQuaternion(Vector3f(i == 0 ? 1.5707964f : 0.0f, 0.0f, 0.0f)));
        lights.push_back(light);
    }
    const Vector4f stale(9, 9, 9, 9);
    ShaderPropertySheet& globals = GetShaderPassContext()->globalProperties;
    for (const char* name : {"_TerrainTreeLightColors2", "_TerrainTreeLightColors3"})
        globals.SetVector(FastPropertyName(name), stale);
    Draw(renderer, *camera, 5000, 50, 5, lights);
    const Vector4f up = Global("_TerrainTreeLightDirections0");
    EXPECT_NEAR(up.y, 1.0f, 1e-5f);
    EXPECT_EQ(up.w, 0.0f);
    EXPECT_NEAR(Global("_TerrainTreeLightDirections1").z, -1.0f, 1e-5f);
    const float* colour = lights[0]->GetState().shaderData.color;
    EXPECT_EQ(Global("_TerrainTreeLightColors0"), Vector4f(colour[0], colour[1], colour[2], colour[3]));
    EXPECT_GT(Global("_TerrainTreeLightColors1").x, 0.0f);
    EXPECT_EQ(Global("_TerrainTreeLightColors2"), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(Global("_TerrainTreeLightColors3"), Vector4f(0, 0, 0, 0));
}

TEST_F(TreePerCameraTest, TheWindBendsTreesAndNoZoneLeavesThemStraight)
{
    Matrix4x4f bend;
    Vector4f wind;
    const AABB box(Vector3f(3, 4, 5), Vector3f(1, 2, 1));
    ComputeTreeBending(box, 1.0f, 2.5f, bend, wind);
    Matrix4x4f identity;
    identity.SetIdentity();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(bend.m_Data[i], identity.m_Data[i], 1e-6f) << i;
    EXPECT_EQ(wind, Vector4f(0, 0, 0, 0));

    // A breeze along +z of strength 2 without turbulence: a turn of amount x 7 degrees x L about +x.
    GameObject& breeze = *CreateGameObjectWithComponents("Breeze", "Transform", "WindZone", nullptr);
    auto& zone = *static_cast<WindZone*>(breeze.FindComponentExactClass(WindZone::kClassID));
    zone.m_WindMain = 2.0f;
    zone.m_WindTurbulence = 0.0f;
    zone.m_WindPulseMagnitude = 0.0f;
    ComputeTreeBending(box, 0.5f, 2.5f, bend, wind);
    EXPECT_EQ(wind, Vector4f(0, 0, 2, 0));
    const float angle = 0.5f * 7.0f * 2.0f * 3.14159265f / 180.0f;
    EXPECT_NEAR(bend.m_Data[5], std::cos(angle), 1e-5f);
    EXPECT_NEAR(bend.m_Data[6], std::sin(angle), 1e-5f);
    EXPECT_NEAR(bend.m_Data[0], 1.0f, 1e-6f);

    // With turbulence the noise turns about x and z as well; the render writes the same bend into the sheet of a
    // tree whose prototype bends by 1 (d = 1 this near).
    zone.m_WindTurbulence = 1.0f;
    InstallShaders();
    TerrainData* data = MakeForest(1000.0f, {MakeTreePrefab()}, {Tree(0.5f, 0.01f)});
    data->GetTreeDatabase().m_TreePrototypes[0].bendFactor = 1.0f;
    data->GetTreeDatabase().RefreshPrototypes();
    TreeRenderer& renderer = MakeRenderer(data);
    Draw(renderer, *MakeViewer(Vector3f(500, 2, 0)));
    ASSERT_EQ(renderer.GetNearTrees().size(), 1u);
    const TimeManager* clock = GetTimeManagerObject();
    const float now = clock ? float(clock->GetTimeSinceLevelLoad()) : 0.0f;
    ComputeTreeBending(AABB(Vector3f(500, 0, 10), Vector3f(2, 5, 3)), 1.0f, now, bend, wind);
    EXPECT_EQ(TreeValue(renderer, 0, "_Wind"), wind);
    EXPECT_EQ(wind.w, 1.0f);
    const Matrix4x4f written = TreeMatrix(renderer, 0, "_TerrainEngineBendTree");
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(written.m_Data[i], bend.m_Data[i], 1e-6f) << i;
    EXPECT_GT(std::fabs(written.m_Data[1]) + std::fabs(written.m_Data[9]), 1e-4f) << "the noise turn about z and x";
}

TEST_F(TreePerCameraTest, TheInstanceColourFollowsTheLightmap)
{
    struct Case
    {
        PackedColor32 color, lightmap;
        ColorRGBAf expected;
    };
    const PackedColor32 white(255, 255, 255, 255);
    for (const Case& c :
         {Case{PackedColor32(200, 100, 50, 255), white, ColorRGBAf(200, 100, 50, 255)},
          Case{PackedColor32(200, 100, 50, 255), PackedColor32(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0)},
          Case{white, PackedColor32(128, 128, 128, 128), ColorRGBAf(128, 128, 128, 128)},
          Case{PackedColor32(255, 0, 10, 1), PackedColor32(63, 9, 200, 255), ColorRGBAf(63, 0, 7, 1)}}) {
        const ColorRGBAf got = TreeInstanceColor(c.color, c.lightmap);
        EXPECT_NEAR(got.r * 255.0f, c.expected.r, 1e-3f);
        EXPECT_NEAR(got.g * 255.0f, c.expected.g, 1e-3f);
        EXPECT_NEAR(got.b * 255.0f, c.expected.b, 1e-3f);
        EXPECT_NEAR(got.a * 255.0f, c.expected.a, 1e-3f);
    }
    InstallShaders();
    TreeInstance tree = Tree(0.5f, 0.01f);
    tree.color = PackedColor32(255, 255, 255, 255);
    tree.lightmapColor = PackedColor32(128, 128, 128, 128);
    TreeRenderer& renderer = MakeRenderer(MakeForest(1000.0f, {MakeTreePrefab()}, {tree}));
    Draw(renderer, *MakeViewer(Vector3f(500, 2, 0)));
    EXPECT_NEAR(TreeValue(renderer, 0, "_TreeInstanceColor").x, 128.0f / 255.0f, 1e-5f);
}

TEST_F(TreePerCameraTest, TheTerrainCullDrawsItsTreesWithTheLayersDirectionalLights)
{
    InstallShaders();
    TerrainData* data = MakeForest(1000.0f, {MakeTreePrefab()}, {Tree(0.5f, 0.02f), Tree(0.5f, 0.5f)});
    Terrain* terrain = MakeTerrain(data);
    terrain->m_TreeBillboardDistance = 50.0f;
    GameObject* sun = CreateGameObjectWithComponents("Sun", "Transform", "Light", nullptr);
    auto* light = static_cast<Light*>(sun->FindComponentExactClass(Light::kClassID));
    light->SetType(kLightDirectional);
    light->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    light->Precalc();
    Camera* camera = MakeViewer(Vector3f(500, 2, 0));
    GetShaderPassContext()->globalProperties.SetVector(FastPropertyName("_TerrainTreeLightColors0"),
                                                       Vector4f(9, 9, 9, 9));
    CullResults results;
    camera->Cull(results);
    TreeRenderer* renderer = terrain->GetRenderers(*camera, false)->treeRenderer;
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(Near(*renderer), std::vector<int>{0});
    EXPECT_EQ(camera->GetTreeRenderers().GetCount(), 1) << "the near tree reaches the camera's culling";
    EXPECT_EQ(renderer->GetIndividualBillboardMeshes().size(), 1u) << "the far tree is a billboard";
    EXPECT_EQ(renderer->GetLightProbeBase(), -1);
    const Vector4f colour = Global("_TerrainTreeLightColors0");
    EXPECT_EQ(colour.x, light->GetState().shaderData.color[0]) << (light->IsInRegistry() ? "in" : "not in");

    light->SetCullingMask(0);
    camera->Cull(results);
    EXPECT_EQ(Global("_TerrainTreeLightColors0"), Vector4f(0, 0, 0, 0)) << "a light outside the layer is not used";
}

} // namespace tree_per_camera_tests
