#include "Runtime/Foundation/Hash/SpookyHash.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Tests/Support/PropertyNameTableScope.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GI/Enlighten/GIInputs.h"
#include "Runtime/GI/Enlighten/GITextures.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Lights/Tests/Support/LightFixture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ParsedShader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

// Ambient colours, the change hashes of the environment, materials and lights, the GI light list, the look-ups by
// instance ID, the meta pass and the GI textures, on engine objects made in the test.
namespace gi_input_tests {
Hash128 Chain(Hash128 hash, std::initializer_list<std::pair<const void*, size_t>> steps)
{
    for (const auto& [bytes, length] : steps)
        SpookyHash128(bytes, length, &hash.hashData.u64[0], &hash.hashData.u64[1]);
    return hash;
}

class GIInputTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        settings = Produce<RenderSettings>();
        settings->Reset();
        ManagerContext::Get().SetManager(ManagerContext::kRenderSettings, settings);
    }
    void TearDown() override
    {
        SetMaterialShaderResolver(nullptr);
        LightTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        LightTest::RegisterExtraClasses();
        RegisterRenderSettingsClassCallbacks();
        RegisterMeshClassCallbacks();
        RegisterRendererClassCallbacks();
        RegisterMeshRendererClassCallbacks();
        RegisterSkinnedMeshRendererClassCallbacks();
        RegisterMaterialClassCallbacks();
    }

    Material* MakeMaterial()
    {
        Material* material = Produce<Material>();
        material->Reset();
        auto& saved = material->m_SavedProperties;
        OrbelTexEnv env;
        env.m_Scale = Vector2f(2, 3);
        env.m_Offset = Vector2f(0.5f, 0.25f);
        env.m_Texture.instanceID = 17;
        saved.m_TexEnvs[FastPropertyName("_MainTex")] = env;
        saved.m_Floats[FastPropertyName("_Glossiness")] = 0.5f;
        saved.m_Floats[FastPropertyName("_Metallic")] = 0.25f;
        saved.m_Colors[FastPropertyName("_Color")] = ColorRGBAf(1, 0.5f, 0.25f, 1);
        material->SetLightmapFlags(2);
        material->SetShaderKeywordsText("_EMISSION");
        return material;
    }

    PropertyNameTableScope propertyNames;
    RenderSettings* settings = nullptr;
};

TEST_F(GIInputTest, AmbientColoursAreTimesTheIntensityAndTheLinearSkyConvertsOnlyRGB)
{
    settings->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
    settings->SetAmbientEquatorColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f));
    settings->SetAmbientIntensity(2.0f);
    const ColorRGBAf sky = GetAmbientSkyColor(*settings), linear = GetLinearAmbientSkyColor(*settings);
    EXPECT_FLOAT_EQ(sky.g, 0.5f);
    EXPECT_FLOAT_EQ(sky.a, 1.0f);
    EXPECT_FLOAT_EQ(linear.r, GammaToLinearSpace(1.0f));
    EXPECT_FLOAT_EQ(linear.g, GammaToLinearSpace(0.5f));
    EXPECT_FLOAT_EQ(linear.a, 1.0f) << "alpha stays as it is";
    EXPECT_FLOAT_EQ(GetAmbientEquatorColor(*settings).b, 0.6f);
}

TEST_F(GIInputTest, QuantizingTruncatesValueTimes1000PlusAHalfAndSaturates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::pair<float, int32_t>> cases = {{0.0014f, 1}, {0.0015f, 2}, {-0.0014f, 0},   {-0.0016f, -1},
                                                          {1.0f, 1000}, {nan, 0},     {1e30f, INT_MAX}};
    for (const auto& [value, quantized] : cases) {
        const int32_t expected[3] = {quantized, 0, quantized};
        EXPECT_EQ(HashVector3Quantized(Vector3f(value, 0, value)), Chain(Hash128(), {{expected, sizeof(expected)}}))
            << value;
    }
}

TEST_F(GIInputTest, NoPositiveIntensityGivesTheZeroEnvironmentInEveryMode)
{
    settings->SetSkybox(MakeMaterial());
    for (int mode : {0, 1, 2, 3}) {
        settings->SetAmbientMode(mode);
        settings->SetAmbientIntensity(1.0f);
        EXPECT_NE(HashEnvironment(*settings), Hash128()) << mode;
        for (float intensity : {0.0f, -1.0f}) {
            settings->SetAmbientIntensity(intensity);
            EXPECT_EQ(HashEnvironment(*settings), Hash128()) << mode << " " << intensity;
        }
    }
}

TEST_F(GIInputTest, FlatAmbientHashesTheColourUnlessBlackThenTheIntensityAndTheConstant)
{
    settings->SetAmbientMode(2);
    settings->SetAmbientIntensity(0.75f);
    const float intensity = 0.75f;
    const int32_t constant = 201507210;
    settings->SetAmbientSkyColor(ColorRGBAf(0, 0, 0, 1));
    EXPECT_EQ(HashFlatAmbient(*settings), Hash128());
    EXPECT_EQ(HashEnvironment(*settings), Chain(Hash128(), {{&intensity, 4}, {&constant, 4}}));

    settings->SetAmbientSkyColor(ColorRGBAf(0.5f, 0, 0, 1));
    const ColorRGBAf linear = GetLinearAmbientSkyColor(*settings);
    const int32_t gammaSpace = 0;
    const Hash128 flat = Chain(Hash128(), {{&linear, 16}, {&gammaSpace, 4}});
    EXPECT_EQ(HashFlatAmbient(*settings), flat);
    EXPECT_EQ(HashEnvironment(*settings), Chain(flat, {{&intensity, 4}, {&constant, 4}}));
    {
        LinearColorSpaceScope linearSpace;
        EXPECT_NE(HashFlatAmbient(*settings), flat) << "the colour-space flag is hashed";
    }
}

TEST_F(GIInputTest, SkyboxModeWithoutASkyboxHashesAsFlatAndTrilightHashesAllThreeColours)
{
    settings->SetAmbientMode(2);
    const Hash128 flat = HashEnvironment(*settings);
    settings->SetAmbientMode(0);
    EXPECT_EQ(HashEnvironment(*settings), flat);
    settings->SetSkybox(MakeMaterial());
    EXPECT_NE(HashEnvironment(*settings), flat);

    settings->SetAmbientMode(1);
    const Hash128 trilight = HashEnvironment(*settings);
    EXPECT_NE(trilight, flat);
    settings->SetAmbientGroundColor(ColorRGBAf(0.9f, 0.1f, 0.1f, 1));
    EXPECT_NE(HashEnvironment(*settings), trilight) << "the ground colour counts";
}

TEST_F(GIInputTest, TheSkyboxHashSeedsTheQuantizedSunDirectionWithTheMaterialHash)
{
    Material* skybox = MakeMaterial();
    const Hash128 material = HashMaterial(skybox);
    const Hash128 noSun = HashVector3Quantized(Vector3f(0, 0, -1));
    EXPECT_EQ(HashSkyboxMaterial(*settings, skybox), Chain(material, {{&noSun, 16}}));

    Light* sun = MakeLight("Sun");
    sun->SetType(kLightDirectional);
    Matrix4x4f& matrix = sun->GetWritableState().localToWorld;
    matrix = Matrix4x4f();
    matrix.Get(0, 0) = matrix.Get(2, 2) = 0; // a quarter turn about y: forward is +x
    matrix.Get(0, 2) = 1;
    matrix.Get(2, 0) = -1;
    matrix.Get(1, 1) = matrix.Get(3, 3) = 1;
    settings->SetSun(sun);
    const Hash128 towardsSun = HashVector3Quantized(Vector3f(-1, 0, 0));
    EXPECT_EQ(HashSkyboxMaterial(*settings, skybox), Chain(material, {{&towardsSun, 16}}));

    settings->SetSkybox(skybox);
    settings->SetAmbientMode(0);
    const float intensity = settings->GetAmbientIntensity();
    const int32_t gammaSpace = 0, constant = 201507210;
    const Hash128 ambient = Chain(HashSkyboxMaterial(*settings, skybox), {{&gammaSpace, 4}, {&intensity, 4}});
    EXPECT_EQ(HashSkyboxAmbient(*settings), ambient);
    EXPECT_EQ(HashEnvironment(*settings), Chain(ambient, {{&constant, 4}}));
}

TEST_F(GIInputTest, MaterialHashSortsThePropertyHashesThenAddsFlagsAndKeywords)
{
    Material* material = MakeMaterial();
    const auto text = [](const char* name) { return std::pair<const void*, size_t>(name, std::strlen(name)); };
    const Vector2f scale(2, 3), offset(0.5f, 0.25f);
    const float gloss = 0.5f, metallic = 0.25f;
    const ColorRGBAf color(1, 0.5f, 0.25f, 1);
    std::vector<Hash128> properties = {
        Chain(Hash128(), {text("_MainTex"), {&scale, 8}, {&offset, 8}}),
        Chain(Hash128(), {text("_Glossiness"), {&gloss, 4}}),
        Chain(Hash128(), {text("_Metallic"), {&metallic, 4}}),
        Chain(Hash128(), {text("_Color"), {&color, 16}}),
    };
    std::sort(properties.begin(), properties.end(), [](const Hash128& a, const Hash128& b) {
        return a.hashData.u64[0] != b.hashData.u64[0] ? a.hashData.u64[0] < b.hashData.u64[0]
                                                      : a.hashData.u64[1] < b.hashData.u64[1];
    });
    const uint32_t flags = 2;
    const Hash128 expected =
        Chain(Hash128(), {{properties.data(), properties.size() * 16}, {&flags, 4}, text("_EMISSION")});
    EXPECT_EQ(HashMaterial(material), expected);
    EXPECT_EQ(HashMaterial(nullptr), Hash128());
}

TEST_F(GIInputTest, MaterialHashIgnoresTheTextureButNotScaleOffsetFlagsOrKeywords)
{
    const std::vector<std::pair<const char*, std::function<void(Material&)>>> changes = {
        {"scale", [](Material& m) { m.m_SavedProperties.m_TexEnvs[FastPropertyName("_MainTex")].m_Scale.x = 4; }},
        {"offset", [](Material& m) { m.m_SavedProperties.m_TexEnvs[FastPropertyName("_MainTex")].m_Offset.y = 1; }},
        {"float", [](Material& m) { m.m_SavedProperties.m_Floats[FastPropertyName("_Metallic")] = 1; }},
        {"colour", [](Material& m) { m.m_SavedProperties.m_Colors[FastPropertyName("_Color")].b = 0; }},
        {"lightmap flags", [](Material& m) { m.SetLightmapFlags(4); }},
        {"keywords", [](Material& m) { m.SetShaderKeywordsText("_EMISSION _NORMALMAP"); }},
    };
    const Hash128 original = HashMaterial(MakeMaterial());
    Material* replaced = MakeMaterial();
    replaced->m_SavedProperties.m_TexEnvs[FastPropertyName("_MainTex")].m_Texture.instanceID = 99;
    EXPECT_EQ(HashMaterial(replaced), original) << "another texture with the same scale and offset";
    for (const auto& [what, change] : changes) {
        Material* material = MakeMaterial();
        change(*material);
        EXPECT_NE(HashMaterial(material), original) << what;
    }
}

TEST_F(GIInputTest, LightHashKeepsADirectionalLightThatMovesButNotAPointLight)
{
    for (int type : {kLightDirectional, kLightPoint, kLightSpot}) {
        Light* light = MakeLight();
        light->SetType(type);
        const Hash128 before = HashLight(*light);
        light->GetWritableState().localToWorld.Get(0, 3) += 5;
        EXPECT_EQ(HashLight(*light) == before, type == kLightDirectional) << "moved, type " << type;
        light->GetWritableState().localToWorld.Get(0, 0) = -1; // a turned light changes for every type
        EXPECT_NE(HashLight(*light), before) << "turned, type " << type;
    }
    Light* light = MakeLight();
    const Hash128 before = HashLight(*light);
    light->SetBounceIntensity(2);
    EXPECT_NE(HashLight(*light), before) << "the bounce intensity counts";
    light->SetBounceIntensity(1);
    light->SetShadows(2);
    EXPECT_NE(HashLight(*light), before) << "the shadow type counts";
}

TEST_F(GIInputTest, CollectGILightsKeepsEnabledActiveLightsWhoseLightmappingFitsTheMask)
{
    struct Case
    {
        const char* name;
        int type;
        int lightmapping;
    };
    const std::vector<Case> cases = {{"baked", kLightPoint, 4},    {"realtime", kLightPoint, 1},
                                     {"auto", kLightSpot, 2},      {"area", kLightArea, 4},
                                     {"disabled", kLightPoint, 4}, {"inactive", kLightPoint, 4}};
    std::map<Light*, std::string> names;
    for (const Case& c : cases) {
        Light* light = MakeLight(c.name);
        light->SetType(c.type);
        light->GetWritableState().m_Lightmapping = c.lightmapping;
        names[light] = c.name;
        if (std::string(c.name) == "disabled")
            light->SetEnabled(false);
        if (std::string(c.name) == "inactive")
            light->GetGameObject().SetActive(false);
    }
    const auto collect = [&](int mask, bool all) {
        dynamic_array<Light*> lights;
        lights.push_back(nullptr); // appended after what is there
        const int count = CollectGILights(lights, mask, all);
        std::vector<std::string> found;
        for (size_t i = 1; i < lights.size(); ++i)
            found.push_back(names[lights[i]]);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(size_t(count), found.size());
        return found;
    };
    EXPECT_EQ(collect(4, false), std::vector<std::string>{"baked"});
    EXPECT_EQ(collect(6, false), (std::vector<std::string>{"area", "auto", "baked"})) << "an area light counts as 2";
    EXPECT_EQ(collect(1, false), std::vector<std::string>{"realtime"});
    EXPECT_EQ(collect(0, true), (std::vector<std::string>{"area", "auto", "baked", "realtime"}));
}

TEST_F(GIInputTest, LookUpsAnswerOnlyTheirExactClass)
{
    GameObject* meshObject = CreateGameObjectWithComponents("Mesh", "Transform", "MeshRenderer", nullptr);
    GameObject* skinnedObject = CreateGameObjectWithComponents("Skin", "Transform", "SkinnedMeshRenderer", nullptr);
    auto* mesh = static_cast<MeshRenderer*>(meshObject->FindComponentExactClass(MeshRenderer::kClassID));
    Object* skinned = skinnedObject->FindComponentExactClass(SkinnedMeshRenderer::kClassID);
    Light* light = MakeLight();
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(skinned, nullptr);
    EXPECT_EQ(FindMeshRendererByID(mesh->GetInstanceID()), mesh);
    EXPECT_EQ(FindMeshRendererByID(skinned->GetInstanceID()), nullptr) << "class 137";
    EXPECT_EQ(FindMeshRendererByID(light->GetInstanceID()), nullptr);
    EXPECT_EQ(FindLightByID(light->GetInstanceID()), light);
    EXPECT_EQ(FindLightByID(mesh->GetInstanceID()), nullptr);
    EXPECT_EQ(FindTerrainByID(mesh->GetInstanceID()), nullptr);
    EXPECT_EQ(FindMeshRendererByID(0), nullptr);
    EXPECT_EQ(FindLightByID(123456789), nullptr);
}

ParsedShader* s_Parsed = nullptr;
bool ResolveToParsed(int, ResolvedMaterialShader& out)
{
    out.parsed = s_Parsed;
    return s_Parsed != nullptr;
}

TEST_F(GIInputTest, FindMetaPassAnswersTheLastPassOfLightMode11)
{
    const std::vector<std::pair<std::vector<int>, int>> cases = {
        {{}, -1}, {{4, 5, 8}, -1}, {{11}, 0}, {{4, 11, 8, 11, 5}, 3}};
    Material* material = Produce<Material>();
    material->Reset();
    SetMaterialShaderResolver(&ResolveToParsed);
    for (const auto& [modes, expected] : cases) {
        ParsedShader parsed;
        auto* subShader = new SubShader();
        for (int mode : modes) {
            auto* pass = new ShaderPass(ShaderPass::kNormal);
            pass->lightMode = mode;
            subShader->AddPass(pass);
        }
        parsed.AddSubShader(subShader);
        s_Parsed = &parsed;
        material->SetShader(4242);
        ShaderPass* pass = nullptr;
        EXPECT_EQ(FindMetaPass(material, pass), expected) << modes.size();
        EXPECT_EQ(pass, expected < 0 ? nullptr : subShader->GetPass(expected));
        s_Parsed = nullptr;
    }
    ShaderPass* pass = nullptr;
    EXPECT_EQ(FindMetaPass(nullptr, pass), -1);
}

TEST_F(GIInputTest, GITexturesTakeTheirKindsSettingsAndZeroedUploadedPixels)
{
    struct Expected
    {
        int usage, colorSpace;
        bool point;
    };
    const std::vector<Expected> kinds = {{0, 1, true},  {0, 1, true},  {2, 0, true},  {2, 0, false},
                                         {0, 1, false}, {0, 1, false}, {0, 1, false}, {0, 1, true}};
    for (int kind = 0; kind < int(kinds.size()); ++kind) {
        SCOPED_TRACE(kind);
        Texture2D* texture = CreateGITexture(8, 4, kind, "Orbel GI SystemTex RGBM");
        ASSERT_NE(texture, nullptr);
        EXPECT_NE(texture->GetInstanceID(), 0);
        EXPECT_STREQ(texture->GetName(), "Orbel GI SystemTex RGBM");
        EXPECT_EQ(texture->GetHideFlags(), 61);
        EXPECT_EQ(texture->GetWidth(), 8);
        EXPECT_EQ(texture->GetHeight(), 4);
        EXPECT_EQ(texture->GetTextureFormat(), 4);
        EXPECT_EQ(texture->GetMipmapCount(), 1);
        EXPECT_EQ(texture->GetUsageMode(), kinds[size_t(kind)].usage);
        EXPECT_EQ(texture->GetStoredColorSpace(), kinds[size_t(kind)].colorSpace);
        EXPECT_EQ(texture->GetFilterMode() == 0, kinds[size_t(kind)].point);
        EXPECT_TRUE(texture->IsUploaded());
        TextureImageView view;
        ASSERT_TRUE(texture->GetWritableImage(0, 0, view));
        EXPECT_TRUE(std::all_of(view.data, view.data + view.rowBytes * 4, [](uint8_t b) { return b == 0; }));
    }
    {
        ReportCapture capture;
        EXPECT_EQ(CreateGITexture(0, 4, 0, "refused"), nullptr);
    }

    Cubemap* cube = CreateGICubemap(16, true);
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->GetName(), "Orbel GI cubemap");
    EXPECT_EQ(cube->GetImageCount(), 6);
    EXPECT_GT(cube->GetMipmapCount(), 1);
    EXPECT_EQ(cube->GetFilterMode(), 2);
    EXPECT_EQ(cube->GetUsageMode(), 2);
    EXPECT_EQ(cube->GetStoredColorSpace(), 0);
    EXPECT_EQ(cube->GetHideFlags(), 61);
    EXPECT_EQ(CreateGICubemap(16, false)->GetMipmapCount(), 1);
}
} // namespace gi_input_tests
