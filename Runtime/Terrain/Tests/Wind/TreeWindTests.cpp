#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/Tests/Wind/WindFixture.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Tools/DataWriter/WindDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tree_wind_tests {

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

// With a wind asset the tree takes the SpeedTree path, gated by its first material: without one, without a
// "_WindQuality" or with it at 0, the renderer's whole sheet is cleared on every render and nothing is uploaded; at 1
// the full layout arrives with the breeze.
TEST_F(TreeWindTest, TheFirstMaterialGatesTheSpeedTreeWind)
{
    auto* asset = MakeAsset();
    MakeBreeze(0.5f);
    const struct
    {
        const char* name;
        bool material;
        float quality;
        bool uploaded;
    } cases[] = {
        {"no material", false, 1.0f, false},
        {"no quality", true, -1.0f, false},
        {"quality 0", true, 0.0f, false},
        {"quality 1", true, 1.0f, true},
    };
    float t = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::Tree& tree = MakeTree(0.0f);
        tree.m_SpeedTreeWindAsset = asset;
        MeshRenderer& renderer = RendererOf(tree);
        if (c.material) {
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(PPtr<Material>(MakeWindMaterial(c.quality)->GetInstanceID()), 0);
        }
        for (int frame = 0; frame < 2; ++frame) {
            Frame(t += 0.1f);
            renderer.GetOrCreatePropertyBlock().SetFloat(FastPropertyName("_Other"), 3.0f);
            renderer.SetSpeedTreeWind(!c.uploaded);
            Render(tree);
            EXPECT_EQ(c.uploaded, renderer.GetSpeedTreeWind());
            const ShaderPropertySheet* sheet = renderer.GetPropertyBlock();
            if (!c.uploaded) {
                EXPECT_EQ(nullptr, sheet);
                continue;
            }
            ASSERT_NE(nullptr, sheet);
            EXPECT_EQ(16, sheet->GetPropertyCount()) << "only the wind";
            EXPECT_EQ(1.0f, GetWindEnabled(*sheet));
        }
    }
    EXPECT_EQ(0x10u, MakeTree(0.0f).GetSupportedMessages());
}

// Three mesh levels and a billboard of one tree object: whichever renders first in a frame requests the wind into
// the first mesh level's sheet, the others copy it (a value slipped into that sheet reaches them all until the next
// frame); the billboard gets the reduced layout with its global clock 0 and the source's clock 0 as its own.
TEST_F(TreeWindTest, LODLevelsShareTheFirstMeshLevelsWind)
{
    auto* asset = MakeAsset();
    MakeBreeze(0.5f);
    Material* material = MakeWindMaterial(1.0f);
    GameObject* root = CreateGameObjectWithComponents("Oak", "Transform", nullptr);
    std::vector<::Tree*> levels;
    for (int i = 0; i < 3; ++i) {
        ::Tree& level = MakeTree(0.0f, Vector3f(4.0f + float(i), 0, 4));
        level.m_SpeedTreeWindAsset = asset;
        RendererOf(level).SetMaterialCount(1);
        RendererOf(level).SetMaterial(PPtr<Material>(material->GetInstanceID()), 0);
        levels.push_back(&level);
    }
    auto* billboardAsset = Produce<BillboardAsset>();
    billboardAsset->SetMaterial(PPtr<Material>(material->GetInstanceID()));
    GameObject* far = CreateGameObjectWithComponents("Far", "Transform", "BillboardRenderer", "Tree", nullptr);
    auto& billboard = *static_cast<BillboardRenderer*>(far->FindComponentExactClass(BillboardRenderer::kClassID));
    billboard.SetBillboard(PPtr<BillboardAsset>(billboardAsset->GetInstanceID()));
    auto& farTree = *static_cast<::Tree*>(far->FindComponentExactClass(::Tree::kClassID));
    farTree.m_SpeedTreeWindAsset = asset;

    LODArray lods(4);
    for (int i = 0; i < 3; ++i)
        lods[size_t(i)].renderers.push_back(
            LODRenderer{PPtr<Renderer>(RendererOf(*levels[size_t(i)]).GetInstanceID())});
    lods[3].renderers.push_back(LODRenderer{PPtr<Renderer>(billboard.GetInstanceID())});
    auto* group = Produce<LODGroup>();
    group->Reset();
    group->SetLODs(lods);
    root->AddComponentInternal(group);
    group->AwakeAfterLoad(kAwakeActivation);
    ASSERT_EQ(group, RendererOf(*levels[1]).GetLODGroup());
    ASSERT_EQ(group, billboard.GetLODGroup());

    const FastPropertyName enabled("_WindEnabled");
    for (float t : {0.1f, 0.2f}) {
        SCOPED_TRACE(t);
        Frame(t);
        Render(*levels[1]);
        ShaderPropertySheet* source = RendererOf(*levels[0]).GetPropertyBlock();
        ASSERT_NE(nullptr, source);
        EXPECT_EQ(1.0f, GetWindEnabled(*source));
        EXPECT_TRUE(RendererOf(*levels[1]).GetSpeedTreeWind());
        source->SetFloat(enabled, 7.0f);
        source->ComputeHash();
        Render(*levels[2]);
        Render(farTree);
        EXPECT_EQ(7.0f, GetWindEnabled(*RendererOf(*levels[2]).GetPropertyBlock())) << "copied, not requested again";
        const ShaderPropertySheet* reduced = billboard.GetPropertyBlock();
        ASSERT_NE(nullptr, reduced);
        EXPECT_EQ(4, reduced->GetPropertyCount());
        EXPECT_EQ(7.0f, GetWindEnabled(*reduced));
        const int global = reduced->FindProperty(FastPropertyName("_ST_WindGlobal"), kShaderPropVector);
        ASSERT_GE(global, 0);
        EXPECT_EQ(0.0f, reduced->GetVectorAt(global).x);
        EXPECT_EQ(GetWindVector(*source, kST_WindGlobal).y, reduced->GetVectorAt(global).y);
        EXPECT_EQ(levels[0]->GetTimers().m_Clocks[0], billboard.GetWindClock());
        EXPECT_EQ(levels[0]->GetTimers().m_Clocks[0], GetWindVector(*source, kST_WindGlobal).x);
    }
    EXPECT_GT(billboard.GetWindClock(), 0.0f) << "the source's clock ran";
    EXPECT_EQ(0.0f, levels[2]->GetTimers().m_Clocks[0]) << "only the source keeps clocks";

    // A billboard that is its own source gets the reduced layout straight away.
    group->SetLODs(LODArray(1));
    Frame(0.3f);
    Render(farTree);
    ASSERT_NE(nullptr, billboard.GetPropertyBlock());
    EXPECT_EQ(nullptr, billboard.GetLODGroup());
    EXPECT_EQ(4, billboard.GetPropertyBlock()->GetPropertyCount());
    EXPECT_EQ(1.0f, GetWindEnabled(*billboard.GetPropertyBlock()));
    EXPECT_EQ(farTree.GetTimers().m_Clocks[0], billboard.GetWindClock());
}

// A tree inside a sphere holds a block; destroying its component gives it back and clears the mesh renderer's wind.
TEST_F(TreeWindTest, DestroyingATreeReturnsItsBlock)
{
    auto* asset = MakeAsset();
    MakeSphere(Vector3f(4, 1, 0), 10.0f, 0.5f);
    ::Tree& tree = MakeTree(0.0f);
    tree.m_SpeedTreeWindAsset = asset;
    MeshRenderer& renderer = RendererOf(tree);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(MakeWindMaterial(2.0f)->GetInstanceID()), 0);
    Frame(0.1f);
    Render(tree);
    ASSERT_NE(nullptr, tree.GetLocalWind());
    EXPECT_EQ(1u, Manager().GetLocalWindCount());
    EXPECT_TRUE(renderer.GetSpeedTreeWind());
    DestroyObjectWithChecks(&tree);
    EXPECT_EQ(0u, Manager().GetLocalWindCount());
    EXPECT_EQ(nullptr, renderer.GetPropertyBlock());
    EXPECT_FALSE(renderer.GetSpeedTreeWind());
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
