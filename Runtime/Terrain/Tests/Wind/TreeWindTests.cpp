#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Tests/Trees/TreeFixture.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Tools/DataWriter/WindDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tree_wind_tests {

class TreeWindTest : public TreeTest
{
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        CreateMessageHandler();
        ::Tree::InitializeClass();
        FinishMessageRegistration();
        WindZoneList::Initialize();
    }
    void TearDown() override
    {
        TreeTest::TearDown();
        DestroyMessageHandler();
        WindZoneList::Cleanup();
    }

    // A cube renderer with a tree, turned by yaw radians about y.
    ::Tree& MakeTree(float yaw)
    {
        GameObject* object =
            CreateGameObjectWithComponents("Oak", "Transform", "MeshFilter", "MeshRenderer", "Tree", nullptr);
        Mesh* cube = MakeMesh(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        static_cast<MeshFilter*>(object->FindComponentExactClass(MeshFilter::kClassID))
            ->SetSharedMesh(PPtr<Mesh>(cube->GetInstanceID()));
        object->QueryTransform()->SetPosition(Vector3f(4, 0, 4));
        object->QueryTransform()->SetRotation(Quaternionf(0, std::sin(yaw * 0.5f), 0, std::cos(yaw * 0.5f)));
        return *static_cast<::Tree*>(object->FindComponentExactClass(::Tree::kClassID));
    }

    static MeshRenderer& RendererOf(::Tree& tree)
    {
        return *static_cast<MeshRenderer*>(tree.GetGameObjectPtr()->FindComponentExactClass(MeshRenderer::kClassID));
    }

    // The uploaded "_Wind", after sending the render callback as the camera's culling does.
    static Vector4f RenderAndReadWind(::Tree& tree)
    {
        MessageData data;
        tree.GetGameObjectPtr()->SendMessage(kOnWillRenderObject, data);
        const ShaderPropertySheet* sheet = RendererOf(tree).GetPropertyBlock();
        EXPECT_NE(nullptr, sheet);
        if (!sheet)
            return Vector4f(NAN, NAN, NAN, NAN);
        EXPECT_EQ(1, sheet->GetPropertyCount()) << "the sheet is cleared first";
        const int index = sheet->FindProperty(FastPropertyName("_Wind"), kShaderPropVector);
        EXPECT_GE(index, 0);
        return index >= 0 ? sheet->GetVectorAt(index) : Vector4f(NAN, NAN, NAN, NAN);
    }
};

void ExpectVector(const Vector4f& expected, const Vector4f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
    EXPECT_NEAR(expected.w, actual.w, 1e-5f);
}

// The wind reaches a tree without a wind asset as the zones' force in its own space (turbulence unchanged), all
// zero without zones; whatever the sheet held before is gone, and the mesh renderer's tree-wind flag is false.
TEST_F(TreeWindTest, TreeWithoutAssetUploadsTheZonesForceInItsLocalSpace)
{
    ::Tree& tree = MakeTree(kPi * 0.5f);
    MeshRenderer& renderer = RendererOf(tree);
    EXPECT_FALSE(renderer.GetSpeedTreeWind()) << "false from construction";
    renderer.GetOrCreatePropertyBlock().SetFloat(FastPropertyName("_Other"), 3.0f);
    renderer.SetSpeedTreeWind(true);
    ExpectVector(Vector4f(0, 0, 0, 0), RenderAndReadWind(tree));
    EXPECT_FALSE(renderer.GetSpeedTreeWind());

    // A breeze towards world +x: the tree is turned so that its +z faces world +x.
    GameObject& breeze = *CreateGameObjectWithComponents("Breeze", "Transform", "WindZone", nullptr);
    breeze.QueryTransform()->SetRotation(Quaternionf(0, std::sin(kPi * 0.25f), 0, std::cos(kPi * 0.25f)));
    auto& zone = *static_cast<WindZone*>(breeze.FindComponentExactClass(WindZone::kClassID));
    zone.m_WindMain = 2.0f;
    zone.m_WindTurbulence = 0.5f;
    zone.m_WindPulseMagnitude = 0.0f;
    ExpectVector(Vector4f(0, 0, 2.0f, 0.5f), RenderAndReadWind(tree));

    // A sphere behind the tree pushes along the line from it to the sample point; its reach 0 once disabled.
    zone.SetEnabled(false);
    GameObject& gust = *CreateGameObjectWithComponents("Gust", "Transform", "WindZone", nullptr);
    gust.QueryTransform()->SetPosition(Vector3f(4, 0.5f, 0));
    auto& sphere = *static_cast<WindZone*>(gust.FindComponentExactClass(WindZone::kClassID));
    sphere.m_Mode = WindZone::kSpherical;
    sphere.m_WindPulseMagnitude = 0.0f;
    // The cube's near face is 3 away from (4, 0.5, 0): f = 1 - 9 / 400, pointing along world +z = the tree's -x.
    const float f = 1.0f - 9.0f / 400.0f;
    ExpectVector(Vector4f(-f, 0, 0, f), RenderAndReadWind(tree));
}

// With a wind asset the tree takes the SpeedTree path, which uploads nothing before the local-wind manager exists.
TEST_F(TreeWindTest, TreeWithAnAssetLeavesTheZonesForceOut)
{
    ::Tree& tree = MakeTree(0.0f);
    tree.m_SpeedTreeWindAsset = Produce<SpeedTreeWindAsset>();
    RendererOf(tree).SetSpeedTreeWind(true);
    CreateGameObjectWithComponents("Breeze", "Transform", "WindZone", nullptr);
    MessageData data;
    tree.GetGameObjectPtr()->SendMessage(kOnWillRenderObject, data);
    EXPECT_EQ(nullptr, RendererOf(tree).GetPropertyBlock());
    EXPECT_FALSE(RendererOf(tree).GetSpeedTreeWind());
    EXPECT_EQ(0x10u, tree.GetSupportedMessages());
}

TEST_F(TreeWindTest, TreeAndAssetStoreTheirFieldsInEveryMode)
{
    ::Tree& tree = MakeTree(0.0f);
    auto* asset = Produce<SpeedTreeWindAsset>();
    asset->SetName("Pine Wind");
    SpeedTreeWindParameters& stored = asset->m_Wind.m_Parameters;
    stored.m_sParams.m_afOscillations[7][3] = 7.25f;
    stored.m_sParams.LeafGroup2.m_fLeewardScalar = -3.0f;
    stored.m_sParams.m_fGustFallScalar = 9.5f;
    stored.m_fMaxBranchLevel1Length = 4.0f;
    stored.m_abOptions[SpeedTreeWindParameters::ROLLING] = true;
    tree.m_SpeedTreeWindAsset = asset;

    TypeTree treeLayout;
    GenerateTypeTree(tree, treeLayout);
    EXPECT_EQ((std::vector<std::string>{"m_GameObject", "m_SpeedTreeWindAsset"}), ChildNames(treeLayout, ""));
    TypeTree layout;
    GenerateTypeTree(*asset, layout);
    EXPECT_EQ((std::vector<std::string>{"m_Name", "m_Wind"}), ChildNames(layout, ""));
    const TypeTreeIterator root(&layout, 0);
    EXPECT_STREQ("SParams", root.FindChildByPath("m_Wind.m_sParams").Type());
    EXPECT_STREQ("SBranchWindLevel", root.FindChildByPath("m_Wind.m_sParams.BranchLevel2").Type());
    EXPECT_STREQ("SWindGroup", root.FindChildByPath("m_Wind.m_sParams.LeafGroup1").Type());
    EXPECT_STREQ("float", root.FindChildByPath("m_Wind.m_sParams.Oscillation9_9").Type());
    EXPECT_STREQ("bool", root.FindChildByPath("m_Wind.ROLLING").Type());
    const std::vector<std::string> wind = ChildNames(layout, "m_Wind");
    ASSERT_EQ(33u, wind.size());
    EXPECT_EQ("BranchWindAnchor0", wind[1]);
    EXPECT_EQ("GLOBAL_WIND", wind[5]);
    // 155 floats of its own and four nested groups (2 x 33 and 2 x 56 floats).
    EXPECT_EQ(159u, ChildNames(layout, "m_Wind.m_sParams").size());
    EXPECT_EQ(33u, ChildNames(layout, "m_Wind.m_sParams.BranchLevel1").size());
    EXPECT_EQ(56u, ChildNames(layout, "m_Wind.m_sParams.LeafGroup2").size());

    // The name (4 + 9 bytes, aligned to 16), then exactly the fields: 337 floats and 28 options, in both orders.
    EXPECT_EQ(16u + 1376u, BytesOf(*asset).size());
    EXPECT_EQ(16u + 1376u, WriteSwapped(*asset).size());

    for (CopyMode mode : kCopyModes) {
        SCOPED_TRACE(ModeName(mode));
        auto* copy = Produce<SpeedTreeWindAsset>();
        ASSERT_TRUE(CopyThrough(mode, *asset, *copy));
        const SpeedTreeWindParameters& read = copy->m_Wind.m_Parameters;
        EXPECT_STREQ("Pine Wind", copy->GetName());
        EXPECT_EQ(7.25f, read.m_sParams.m_afOscillations[7][3]);
        EXPECT_EQ(-3.0f, read.m_sParams.LeafGroup2.m_fLeewardScalar);
        EXPECT_EQ(9.5f, read.m_sParams.m_fGustFallScalar);
        EXPECT_EQ(4.0f, read.m_fMaxBranchLevel1Length);
        EXPECT_TRUE(read.m_abOptions[SpeedTreeWindParameters::ROLLING]);
        EXPECT_FALSE(read.m_abOptions[SpeedTreeWindParameters::LEAF_OCCLUSION_2]);
        EXPECT_EQ(20.0f, read.m_sParams.LeafGroup1.m_fTwitchSharpness);

        ::Tree* treeCopy = Produce<::Tree>();
        ASSERT_TRUE(CopyThrough(mode, tree, *treeCopy));
        EXPECT_EQ(asset->GetInstanceID(), treeCopy->m_SpeedTreeWindAsset.GetInstanceID());
    }
}

// The writer's "wind" member sets the curves it names and exactly the options it lists; a curve it does not know, a
// curve of another length or an unknown option is refused with the path.
TEST_F(TreeWindTest, WriterWindMemberSetsCurvesAndOptions)
{
    auto* asset = Produce<SpeedTreeWindAsset>();
    asset->m_Wind.m_Parameters.m_abOptions[SpeedTreeWindParameters::ROLLING] = true;
    rapidjson::Document wind;
    wind.Parse(R"({ "curves": { "Oscillation7": [0, 1, 2, 3, 4, 5, 6, 7, 8, 9.5],
                                "LeafGroup2.m_afTwitchThrow": [9, 8, 7, 6, 5, 4, 3, 2, 1, 0] },
                    "options": ["BRANCH_DIRECTIONAL_2", "LEAF_OCCLUSION_1"] })");
    std::string error;
    ASSERT_TRUE(DescribeWind(wind, *asset, "wind.", error)) << error;
    const SpeedTreeWindParameters& stored = asset->m_Wind.m_Parameters;
    EXPECT_EQ(9.5f, stored.m_sParams.m_afOscillations[7][9]);
    EXPECT_EQ(0.0f, stored.m_sParams.m_afOscillations[6][9]);
    EXPECT_EQ(9.0f, stored.m_sParams.LeafGroup2.m_afTwitchThrow[0]);
    EXPECT_EQ(0.0f, stored.m_sParams.LeafGroup1.m_afTwitchThrow[0]);
    int set = 0;
    for (bool option : stored.m_abOptions)
        set += option;
    EXPECT_EQ(2, set);
    EXPECT_TRUE(stored.m_abOptions[SpeedTreeWindParameters::BRANCH_DIRECTIONAL_2]);
    EXPECT_TRUE(stored.m_abOptions[SpeedTreeWindParameters::LEAF_OCCLUSION_1]);

    const struct
    {
        const char* json;
        const char* error;
    } bad[] = {
        {R"({ "curves": { "Oscillation10": [] } })", "wind.curves.Oscillation10: no such curve"},
        {R"({ "curves": { "m_afGlobalDistance": [1, 2, 3] } })", "wind.curves.m_afGlobalDistance: expected 10 numbers"},
        {R"({ "options": ["ROLLING", "WINDY"] })", "wind.options: expected option names"},
        {R"({ "gusts": 1 })", "unknown member \"gusts\""},
    };
    for (const auto& c : bad) {
        rapidjson::Document description;
        description.Parse(c.json);
        error.clear();
        EXPECT_FALSE(DescribeWind(description, *asset, "wind.", error)) << c.json;
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
}

} // namespace tree_wind_tests
