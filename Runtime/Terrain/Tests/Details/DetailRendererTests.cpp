#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Renderers/MeshIntermediateRenderer.h"
#include "Runtime/Terrain/Tests/Details/DetailFixture.h"

namespace detail_renderer_tests {

const char* const kShaderNames[3] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                                     "Hidden/TerrainEngine/Details/Vertexlit",
                                     "Hidden/TerrainEngine/Details/WavingDoublePass"};

class DetailRendererTest : public DetailTest
{
protected:
    void TearDown() override
    {
        ManagerContext::Get().SetManager(ManagerContext::kScriptMapper, nullptr);
        DetailTest::TearDown();
    }

    Shader* MakeShader(const char* name, bool supported)
    {
        Shader* shader = Produce<Shader>();
        const std::string text =
            supported ? std::string("Shader \"") + name +
                            "\" { Properties { _MainTex (\"t\", 2D) = \"white\" {} _Cutoff (\"c\", Float) = 0.5 } "
                            "SubShader { Pass { Program \"vp\" { SubProgram \"d3d11\" { \"v\" } } Program \"fp\" { "
                            "SubProgram \"d3d11\" { \"f\" } } } } }"
                      : std::string("Shader \"") + name + "\" { SubShader { Pass { ZTest Nowhere } }";
        shader->SetScript(text.data(), text.size());
        return shader;
    }

    // The three detail shaders (the billboard one as asked) and "Diffuse" under their names.
    void InstallShaders(bool billboardSupported, bool detailShaders = true)
    {
        ScriptMapper* mapper = Produce<ScriptMapper>();
        ManagerContext::Get().SetManager(ManagerContext::kScriptMapper, mapper);
        if (detailShaders)
            for (int mode = 0; mode < 3; ++mode)
                mapper->GetShaders().Add(
                    MakeShader(kShaderNames[mode], mode != 0 || billboardSupported)->GetInstanceID(),
                    kShaderNames[mode]);
        mapper->GetShaders().Add(MakeShader("Diffuse", true)->GetInstanceID(), "Diffuse");
        mapper->GetShaders().RebuildNameIndex();
    }

    // 8 x 8 patches of 8 samples over 32 x 32 at (-16, -2, 8), in front of a camera at the origin (looking along +z);
    // grass quads in every patch, rocks in patch (1, 1).
    TerrainData* MakeGrassData()
    {
        TerrainData* data = MakeData(33, 32.0f, true);
        DetailDatabase& details = data->GetDetailDatabase();
        details.SetDetailResolution(kPatches, 8);
        SetPrototypes(details, {QuadPrototype(MakeTexture()), MeshPrototype(MakeDetailPrefab(), kDetailMeshLit)});
        Fill(details, 0, 1);
        std::vector<int> ones(64, 1);
        details.SetLayers(8, 8, 8, 8, 1, ones.data());
        return data;
    }

    static constexpr size_t kPatches = 8;
    static constexpr size_t kAll = kPatches * kPatches;
    static const Vector3f kTerrainPosition;

    static size_t Built(const DetailRenderer& renderer, int mode) { return renderer.GetCache(mode).size(); }
    static std::vector<int> MeshIDs(const DetailRenderer& renderer, int mode)
    {
        std::vector<int> ids;
        for (const auto& [key, entry] : renderer.GetCache(mode))
            ids.push_back(entry.mesh.GetInstanceID());
        return ids;
    }
};

const Vector3f DetailRendererTest::kTerrainPosition(-16.0f, -2.0f, 8.0f);

TEST_F(DetailRendererTest, KeepAllBuildsEveryPatchAndCollectingDropsWhatAFarCameraNoLongerAsks)
{
    InstallShaders(true);
    TerrainData* data = MakeGrassData();
    Camera* camera = MakeCamera();
    {
        DetailRenderer keepAll(data, kTerrainPosition);
        keepAll.Render(*camera, 4.0f, 0, 1.0f, false);
        EXPECT_EQ(Built(keepAll, kDetailBillboard), kAll);
        EXPECT_EQ(Built(keepAll, kDetailMeshLit), kAll) << "one entry per non-empty patch, with or without a mesh";
        size_t meshes = 0;
        for (const auto& [key, entry] : keepAll.GetCache(kDetailMeshLit))
            meshes += entry.noMesh ? 0 : 1;
        EXPECT_EQ(meshes, 1u);
    }
    camera->GetGameObject().QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, 20.0f));
    DetailRenderer collect(data, kTerrainPosition);
    collect.Render(*camera, 4.0f, 0, 1.0f, true);
    const size_t near = Built(collect, kDetailBillboard);
    EXPECT_GT(near, 0u);
    EXPECT_LT(near, kAll) << "a short view distance visits only the patches round the camera";
    const int drawn = camera->GetIntermediateRenderers().GetCount();
    EXPECT_GT(drawn, 0);
    const std::vector<int> before = MeshIDs(collect, kDetailBillboard);

    camera->GetGameObject().QueryTransform()->SetPosition(Vector3f(500.0f, 0.0f, 500.0f));
    collect.Render(*camera, 4.0f, 0, 1.0f, true);
    EXPECT_EQ(Built(collect, kDetailBillboard), 1u) << "only the clamped corner patch stays";
    camera->GetGameObject().QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, 20.0f));
    collect.Render(*camera, 4.0f, 0, 1.0f, true);
    EXPECT_EQ(Built(collect, kDetailBillboard), near);
    EXPECT_NE(MeshIDs(collect, kDetailBillboard), before) << "rebuilt meshes";
}

TEST_F(DetailRendererTest, DensityRebuildsEveryPatchAndAnEditOnlyItsPatch)
{
    InstallShaders(true);
    TerrainData* data = MakeGrassData();
    Terrain* terrain = MakeTerrain(data, kTerrainPosition);
    terrain->m_CollectDetailPatches = 0;
    Camera* camera = MakeCamera();
    GetTerrainManager()->CullAllTerrains(*camera, camera->GetCullingMask());
    ASSERT_EQ(terrain->GetRendererSets().size(), 1u);
    DetailRenderer& renderer = *terrain->GetRendererSets()[0].detailRenderer;
    ASSERT_EQ(Built(renderer, kDetailBillboard), kAll);
    const std::vector<int> first = MeshIDs(renderer, kDetailBillboard);

    DetailDatabase& details = data->GetDetailDatabase();
    std::vector<int> twos(4, 2);
    details.SetLayers(9, 9, 2, 2, 0, twos.data());
    EXPECT_EQ(Built(renderer, kDetailBillboard), kAll - 1) << "the edited patch's meshes go inside the call";
    EXPECT_EQ(Built(renderer, kDetailMeshLit), kAll - 1);
    std::vector<int> zeros(4, 0);
    details.SetLayers(0, 0, 2, 2, 1, zeros.data());
    EXPECT_EQ(Built(renderer, kDetailBillboard), kAll - 1) << "writing zeros for an absent layer changes nothing";

    GetTerrainManager()->CullAllTerrains(*camera, camera->GetCullingMask());
    std::vector<int> edited = MeshIDs(renderer, kDetailBillboard);
    ASSERT_EQ(edited.size(), kAll);
    int changed = 0;
    for (size_t i = 0; i < kAll; ++i)
        changed += edited[i] != first[i] ? 1 : 0;
    EXPECT_EQ(changed, 1);

    terrain->SetDetailObjectDensity(0.5f);
    EXPECT_EQ(Built(renderer, kDetailBillboard), 0u);
    terrain->SetDetailObjectDensity(0.5f);
    GetTerrainManager()->CullAllTerrains(*camera, camera->GetCullingMask());
    EXPECT_EQ(Built(renderer, kDetailBillboard), kAll);
    terrain->SetDetailObjectDensity(0.5f);
    EXPECT_EQ(Built(renderer, kDetailBillboard), kAll) << "the same density again keeps the meshes";
}

TEST_F(DetailRendererTest, TheTerrainPushesLightmapsAndDelayedHeightsToItsDetailRenderers)
{
    InstallShaders(true);
    TerrainData* data = MakeGrassData();
    Terrain* terrain = MakeTerrain(data, kTerrainPosition);
    Camera* camera = MakeCamera();
    GetTerrainManager()->CullAllTerrains(*camera, camera->GetCullingMask());
    ASSERT_EQ(terrain->GetRendererSets().size(), 1u);
    DetailRenderer& renderer = *terrain->GetRendererSets()[0].detailRenderer;
    terrain->SetLightmapIndex(3, 0);
    terrain->SetLightmapScaleOffset(Vector4f(0.5f, 0.5f, 0.25f, 0.0f), 0);
    camera->GetIntermediateRenderers().Clear();
    GetTerrainManager()->CullAllTerrains(*camera, camera->GetCullingMask());
    IntermediateRendererList& draws = camera->GetIntermediateRenderers();
    int details = 0;
    for (const CullingNode& node : draws.nodes)
        if (auto* draw = dynamic_cast<MeshIntermediateRenderer*>(node.source)) {
            ++details;
            EXPECT_EQ(draw->m_LightmapIndex, 3);
            EXPECT_EQ(draw->m_LightmapIndexDynamic, 0xFFFF);
            EXPECT_EQ(draw->m_LightmapST[0], Vector4f(0.5f, 0.5f, 0.25f, 0.0f));
        }
    EXPECT_GT(details, 0);
    ASSERT_GT(Built(renderer, kDetailBillboard), 0u);

    // Heights written with a delayed update reach the details when the terrain applies them.
    const float heights[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    data->GetHeightmap().SetHeights(0, 0, 2, 2, heights, true);
    terrain->ApplyDelayedHeightmapModification();
    EXPECT_EQ(Built(renderer, kDetailBillboard), 0u);
}

TEST_F(DetailRendererTest, ShadersFallBackToDiffuseAndAnUnsupportedBillboardShaderDrawsMeshesOnly)
{
    TerrainData* data = MakeGrassData();
    {
        InstallShaders(true, false);
        ReportCapture capture;
        DetailRenderer renderer(data, kTerrainPosition);
        const std::string text = capture.Finish();
        EXPECT_EQ(Count(text, "Unable to find shaders used for the terrain engine. Please include "
                              "Nature/Terrain/Diffuse shader in Graphics settings."),
                  1)
            << text;
        for (int mode = 0; mode < 3; ++mode) {
            Material* material = renderer.GetMaterial(mode);
            ASSERT_NE(material, nullptr);
            EXPECT_STREQ(material->GetName(), "Diffuse");
            EXPECT_EQ(material->GetHideFlags(), kTerrainOwnObjectHideFlags);
            EXPECT_FLOAT_EQ(material->GetFloat(FastPropertyName("_Cutoff")), 0.375f);
        }
    }
    InstallShaders(false);
    Camera* camera = MakeCamera();
    DetailRenderer renderer(data, kTerrainPosition);
    EXPECT_FALSE(renderer.DrawsBillboards());
    renderer.Render(*camera, 100.0f, 0, 1.0f, true);
    EXPECT_EQ(Built(renderer, kDetailBillboard), 0u);
    EXPECT_EQ(Built(renderer, kDetailMeshLit), kAll);
    EXPECT_EQ(camera->GetIntermediateRenderers().GetCount(), 1) << "the one rock patch";
    EXPECT_EQ(renderer.GetMaterial(kDetailMeshLit)->GetTexture(FastPropertyName("_MainTex")),
              data->GetDetailDatabase().GetAtlasTexture()->GetInstanceID());
}

TEST_F(DetailRendererTest, ZeroSizedTerrainsAndZeroPatchCountsDrawNothing)
{
    InstallShaders(true);
    Camera* camera = MakeCamera();
    TerrainData* flat = MakeGrassData();
    flat->GetHeightmap().SetSize(Vector3f(0.0f, 8.0f, 32.0f));
    TerrainData* none = MakeData(33, 32.0f, false);
    for (TerrainData* data : {flat, none}) {
        DetailRenderer renderer(data, kTerrainPosition);
        renderer.Render(*camera, 100.0f, 0, 1.0f, true);
        EXPECT_EQ(Built(renderer, kDetailBillboard) + Built(renderer, kDetailMeshLit), 0u);
        EXPECT_EQ(renderer.GetFrame(), 1);
    }
    EXPECT_EQ(camera->GetIntermediateRenderers().GetCount(), 0);
}

} // namespace detail_renderer_tests
