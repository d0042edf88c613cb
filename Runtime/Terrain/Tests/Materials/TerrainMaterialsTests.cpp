#include "Runtime/Camera/Tests/Support/RenderLoopFixture.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/TerrainMaterials.h"
#include "Runtime/Terrain/Tests/Support/TerrainSceneFixture.h"
#include "Runtime/Textures/Texture2D.h"

namespace terrain_materials_tests {

class TerrainMaterialsTest : public TerrainSceneTest
{
protected:
    static int Count(const std::string& text, const char* what)
    {
        int count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    }
    void SetUp() override
    {
        TerrainSceneTest::SetUp();
        SetMaterialShaderResolver(&ResolveRenderLoopTestShader);
    }
    void TearDown() override
    {
        SetMaterialShaderResolver(nullptr);
        RenderLoopTestShaders().clear();
        m_Shaders.clear();
        TerrainSceneTest::TearDown();
    }

    // A material whose shader declares the float properties, so that materials made from it hold them.
    Material* MakeTemplate(std::initializer_list<const char*> properties)
    {
        auto shader = std::make_unique<ParsedShader>();
        shader->AddSubShader(new SubShader());
        shader->UpdateActiveSubShader();
        for (const char* name : properties)
            shader->GetDefaultProperties().SetFloat(FastPropertyName(name), 0.0f);
        // The shader object stands for the parsed form the resolver hands out under its ID.
        const int id = Produce<Shader>()->GetInstanceID();
        RenderLoopTestShaders()[id] = shader.get();
        m_Shaders.push_back(std::move(shader));
        return Material::CreateMaterial(id, 0);
    }

    std::vector<std::unique_ptr<ParsedShader>> m_Shaders;

    Texture2D* MakeTexture(int format)
    {
        Texture2D* texture = Produce<Texture2D>();
        texture->InitTexture(4, 4, format, 0);
        return texture;
    }
};

TEST_F(TerrainMaterialsTest, TypesPickTheirShaderTablesAndOutOfRangeOnesTheDiffuseOne)
{
    struct Case
    {
        int type;
        const char* firstPass;
        const char* baseMap;
    };
    const Case cases[] = {{0, "Nature/Terrain/Standard", "Diffuse"},
                          {1, "Nature/Terrain/Diffuse", "Diffuse"},
                          {2, "Nature/Terrain/Specular", "Hidden/TerrainEngine/Splatmap/Specular-Base"},
                          {3, "Nature/Terrain/Diffuse", "Diffuse"},
                          {5, "Nature/Terrain/Diffuse", "Diffuse"},
                          {-1, "Nature/Terrain/Diffuse", "Diffuse"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(GetTerrainShaderNames(c.type).firstPass, c.firstPass);
        EXPECT_STREQ(GetTerrainShaderNames(c.type).baseMap, c.baseMap);
    }
    EXPECT_STREQ(GetTerrainShaderNames(0).addPass, "Hidden/TerrainEngine/Splatmap/Standard-AddPass");
}

TEST_F(TerrainMaterialsTest, WithoutShadersOneErrorIsLoggedAndTheSetStaysUsable)
{
    TerrainData* data = MakeData(33, 32.0f, false);
    ReportCapture capture;
    TerrainMaterials materials(data, nullptr, GetTerrainShaderNames(0), PackedColor32(127, 127, 127, 255), 0.1f, 0);
    const std::string text = capture.Finish();
    EXPECT_EQ(Count(text, "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse "
                          "shader in Graphics settings."),
              1)
        << text;
    PPtr<Material> passes[TerrainMaterials::kMaxSplatPasses];
    EXPECT_EQ(materials.GetSplatPassMaterials(passes), 1) << "one pass without alphamaps";
    EXPECT_EQ(materials.GetBaseMapMaterial(), nullptr) << "no base-map shader, no base-map material";
    Material* pass = passes[0];
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->GetHideFlags(), kTerrainOwnObjectHideFlags);
}

TEST_F(TerrainMaterialsTest, MissingShadersFallBackToDiffuse)
{
    ScriptMapper* mapper = Produce<ScriptMapper>();
    ManagerContext::Get().SetManager(ManagerContext::kScriptMapper, mapper);
    Shader* diffuse = Produce<Shader>();
    mapper->GetShaders().Add(diffuse->GetInstanceID(), "Diffuse");
    mapper->GetShaders().RebuildNameIndex();
    TerrainData* data = MakeData(33, 32.0f, false);
    ReportCapture capture;
    TerrainMaterials materials(data, nullptr, GetTerrainShaderNames(2), PackedColor32(), 0.0f, 0);
    const std::string text = capture.Finish();
    ManagerContext::Get().SetManager(ManagerContext::kScriptMapper, nullptr);
    EXPECT_EQ(materials.GetFirstPassShader(), diffuse);
    EXPECT_EQ(materials.GetAddPassShader(), diffuse);
    EXPECT_EQ(materials.GetBaseMapShader(), diffuse);
    EXPECT_EQ(Count(text, "Unable to find shaders used for the terrain engine."), 1) << text;
    EXPECT_NE(materials.GetBaseMapMaterial(), nullptr);
}

TEST_F(TerrainMaterialsTest, PassesFollowTheAlphamapCountUpToEight)
{
    TerrainData* data = MakeData(33, 32.0f, false);
    TerrainMaterials materials(data, nullptr, GetTerrainShaderNames(1), PackedColor32(), 0.0f, 0);
    PPtr<Material> passes[TerrainMaterials::kMaxSplatPasses];
    struct Case
    {
        int alphamaps;
        int passes;
    };
    for (const Case& c : {Case{9, 8}, Case{3, 3}, Case{0, 1}, Case{8, 8}}) {
        SCOPED_TRACE(c.alphamaps);
        data->GetSplatDatabase().m_AlphaTextures.clear();
        for (int i = 0; i < c.alphamaps; ++i)
            data->GetSplatDatabase().m_AlphaTextures.push_back(
                PPtr<Texture2D>(MakeTexture(kTexFormatARGB32)->GetInstanceID()));
        materials.Update();
        EXPECT_EQ(materials.GetSplatPassMaterials(passes), c.passes);
    }
    // The base map goes with the data.
    materials.SetTerrainData(nullptr);
    EXPECT_EQ(materials.GetBaseMapMaterial(), nullptr);
    EXPECT_EQ(materials.GetSplatPassMaterials(passes), 1);
}

TEST_F(TerrainMaterialsTest, ATemplateChangedUnderTheSameShaderIsCopiedAtTheNextUpdateOnly)
{
    TerrainData* data = MakeData(33, 32.0f, false);
    Material* templ = MakeTemplate({"_Blend"});
    const FastPropertyName blend("_Blend");
    templ->SetFloat(blend, 0.25f);
    TerrainMaterials materials(data, templ, GetTerrainShaderNames(3), PackedColor32(), 0.0f, 0);
    PPtr<Material> passes[TerrainMaterials::kMaxSplatPasses];
    ASSERT_EQ(materials.GetSplatPassMaterials(passes), 1);
    Material* pass = passes[0];
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->GetFloat(blend), 0.25f) << "copied when made";

    // Unchanged: a value set on the pass stays.
    pass->SetFloat(blend, 0.9f);
    materials.Update();
    EXPECT_EQ(pass->GetFloat(blend), 0.9f);

    // Changed: copied again at the next update, not before.
    templ->SetFloat(blend, 0.5f);
    EXPECT_EQ(pass->GetFloat(blend), 0.9f);
    materials.Update();
    EXPECT_EQ(pass->GetFloat(blend), 0.5f);
    EXPECT_EQ(static_cast<Material*>(passes[0]), pass) << "the same shader keeps the materials";
}

TEST_F(TerrainMaterialsTest, ASplatTextureWithAlphaGivesItsLayerFullSmoothness)
{
    TerrainData* data = MakeData(33, 32.0f, false);
    Material* templ = MakeTemplate({"_Smoothness0", "_Smoothness1", "_Smoothness2"});
    SplatPrototype withAlpha, withoutAlpha, missing;
    withAlpha.texture = PPtr<Texture2D>(MakeTexture(kTexFormatARGB32)->GetInstanceID());
    withAlpha.smoothness = 0.3f;
    withoutAlpha.texture = PPtr<Texture2D>(MakeTexture(kTexFormatRGB24)->GetInstanceID());
    withoutAlpha.smoothness = 0.4f;
    missing.smoothness = 0.6f;
    data->GetSplatDatabase().m_Splats.push_back(withAlpha);
    data->GetSplatDatabase().m_Splats.push_back(withoutAlpha);
    data->GetSplatDatabase().m_Splats.push_back(missing);
    TerrainMaterials materials(data, templ, GetTerrainShaderNames(3), PackedColor32(), 0.0f, 0);
    PPtr<Material> passes[TerrainMaterials::kMaxSplatPasses];
    ASSERT_EQ(materials.GetSplatPassMaterials(passes), 1);
    Material* pass = passes[0];
    EXPECT_EQ(pass->GetFloat(FastPropertyName("_Smoothness0")), 1.0f);
    EXPECT_EQ(pass->GetFloat(FastPropertyName("_Smoothness1")), 0.4f);
    EXPECT_EQ(pass->GetFloat(FastPropertyName("_Smoothness2")), 0.6f) << "a texture that does not resolve";
    EXPECT_TRUE(data->GetSplatDatabase().GetMaterialRequiresSmoothness());
    EXPECT_FALSE(data->GetSplatDatabase().GetMaterialRequiresMetallic());
}

} // namespace terrain_materials_tests
