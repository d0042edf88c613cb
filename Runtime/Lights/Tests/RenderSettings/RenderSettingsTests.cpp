#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Lights/LightRenderSettingsSource.h"
#include "Runtime/Lights/LightShaderParams.h"
#include "Runtime/Lights/LightmapBindings.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Lights/Tests/Support/LightFixture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The recording device's built-in block, the object model with the light and render settings classes, and one
// settings object made active in the manager context.
class RenderSettingsTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        m_Settings = Produce<RenderSettings>();
        m_Settings->Reset();
        ManagerContext::Get().SetManager(ManagerContext::kRenderSettings, m_Settings);
        SetDefaultReflectionSink(&RecordDefaultReflection);
        s_Reflections.clear();
    }
    void TearDown() override
    {
        SetDefaultReflectionSink(nullptr);
        SetLightmapBindingSourceQuery(nullptr);
        LightTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        LightTest::RegisterExtraClasses();
        RegisterRenderSettingsClassCallbacks();
        RegisterMeshClassCallbacks();
    }

    Vector4f Vector(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, index)) << name;
        return index >= 0 ? m_Device.GetBuiltinParamValues().GetVectorParam(index) : Vector4f();
    }
    int Texture(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinTextureParam(name, index)) << name;
        return index >= 0 ? m_Device.GetBuiltinParamValues().GetTextureParam(index).textureID : -1;
    }
    // The names of the set keywords among the given ones.
    static std::vector<std::string> SetAmong(const KeywordMask& keywords, std::initializer_list<const char*> names)
    {
        std::vector<std::string> set;
        for (const char* name : names)
            if (keywords.test(static_cast<size_t>(ShaderKeywordMap::GetOrCreate(name))))
                set.push_back(name);
        return set;
    }
    static void RecordDefaultReflection(int texture, float intensity) { s_Reflections.push_back({texture, intensity}); }

    struct Reflection
    {
        int texture;
        float intensity;
    };
    static inline std::vector<Reflection> s_Reflections;
    RenderSettings* m_Settings = nullptr;
};

void ExpectVector(const Vector4f& actual, const Vector4f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
    EXPECT_NEAR(actual.w, expected.w, 1e-5f) << what;
}

TEST_F(RenderSettingsTest, FogValuesAndKeywordPerMode)
{
    struct Case
    {
        const char* name;
        bool fog;
        int mode;
        float start;
        float end;
        float density;
        Vector4f expectedStart; // x of start, end, density; fog params
        Vector4f expectedParams;
        const char* keyword;
        int globalMode;
    };
    const float d = 0.25f;
    const Case cases[] = {
        {"off (mode ignored)", false, 1, 10.0f, 30.0f, d, Vector4f(10000.0f, 20000.0f, 0.0f, 0.0f),
         Vector4f(0.0f, 0.0f, 0.0f, 0.0f), nullptr, 0},
        {"linear", true, 1, 10.0f, 30.0f, d, Vector4f(10.0f, 30.0f, d, 0.0f),
         Vector4f(d * 1.2011224f, d * 1.4426950f, -1.0f / 20.0f, 30.0f / 20.0f), "FOG_LINEAR", 1},
        {"linear, start = end", true, 1, 10.0f, 10.0f, d, Vector4f(10.0f, 10.0f, d, 0.0f),
         Vector4f(d * 1.2011224f, d * 1.4426950f, 0.0f, 0.0f), "FOG_LINEAR", 1},
        {"exponential", true, 2, 10.0f, 30.0f, d, Vector4f(10.0f, 30.0f, d, 0.0f),
         Vector4f(d * 1.2011224f, d * 1.4426950f, 0.0f, 0.0f), "FOG_EXP", 2},
        {"exponential squared", true, 3, 10.0f, 30.0f, d, Vector4f(10.0f, 30.0f, d, 0.0f),
         Vector4f(d * 1.2011224f, d * 1.4426950f, 0.0f, 0.0f), "FOG_EXP2", 3},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        KeywordMask keywords;
        // Every fog keyword was on before: applying clears the ones the mode does not use.
        for (const char* name : {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})
            keywords.set(static_cast<size_t>(ShaderKeywordMap::GetOrCreate(name)));
        m_Settings->SetFogMode(test.mode);
        m_Settings->SetUseFog(test.fog);
        m_Settings->SetLinearFogStart(test.start);
        m_Settings->SetLinearFogEnd(test.end);
        m_Settings->SetFogDensity(test.density);
        m_Settings->SetFogColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f));
        m_Settings->ApplyFog(m_Device.GetBuiltinParamValues(), keywords);

        const float start = test.expectedStart.x;
        const float end = test.expectedStart.y;
        const float density = test.expectedStart.z;
        ExpectVector(Vector("orbel_FogStart"), Vector4f(start, start, start, start), "start");
        ExpectVector(Vector("orbel_FogEnd"), Vector4f(end, end, end, end), "end");
        ExpectVector(Vector("orbel_FogDensity"), Vector4f(density, density, density, density), "density");
        ExpectVector(Vector("orbel_FogParams"), test.expectedParams, "params");
        ExpectVector(Vector("orbel_FogColor"), Vector4f(0.2f, 0.4f, 0.6f, 0.8f), "colour (gamma space)");
        const std::vector<std::string> set = SetAmong(keywords, {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"});
        EXPECT_EQ(set, test.keyword ? std::vector<std::string>{test.keyword} : std::vector<std::string>{});
        EXPECT_EQ(GetGlobalFogMode(), test.globalMode);
    }
}

TEST_F(RenderSettingsTest, NonFiniteLinearFogNeverReachesTheParameters)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const float pairs[][2] = {{kNaN, 10.0f}, {0.0f, kNaN}, {-infinity, 10.0f}, {0.0f, infinity}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(testing::Message() << pair[0] << " to " << pair[1]);
        m_Settings->SetUseFog(true);
        m_Settings->SetFogMode(kFogModeLinear);
        m_Settings->SetLinearFogStart(pair[0]);
        m_Settings->SetLinearFogEnd(pair[1]);
        KeywordMask keywords;
        m_Settings->ApplyFog(m_Device.GetBuiltinParamValues(), keywords);
        const Vector4f params = Vector("orbel_FogParams");
        EXPECT_EQ(params.z, 0.0f);
        EXPECT_EQ(params.w, 0.0f);
    }
}

TEST_F(RenderSettingsTest, ConsistencyClampsStoredValues)
{
    struct Case
    {
        const char* name;
        void (*set)(RenderSettings&);
        float (*read)(const RenderSettings&);
        float expected;
    };
    const Case cases[] = {
        {"bounces 0", [](RenderSettings& s) { s.SetReflectionBounces(0); },
         [](const RenderSettings& s) { return float(s.GetReflectionBounces()); }, 1.0f},
        {"bounces 9", [](RenderSettings& s) { s.SetReflectionBounces(9); },
         [](const RenderSettings& s) { return float(s.GetReflectionBounces()); }, 5.0f},
        {"bounces 3", [](RenderSettings& s) { s.SetReflectionBounces(3); },
         [](const RenderSettings& s) { return float(s.GetReflectionBounces()); }, 3.0f},
        {"resolution 1", [](RenderSettings& s) { s.SetDefaultReflectionResolution(1); },
         [](const RenderSettings& s) { return float(s.GetDefaultReflectionResolution()); }, 2.0f},
        {"resolution 3", [](RenderSettings& s) { s.SetDefaultReflectionResolution(3); },
         [](const RenderSettings& s) { return float(s.GetDefaultReflectionResolution()); }, 3.0f},
        {"density 2",
         [](RenderSettings& s) {
             s.SetFogDensity(2.0f);
             s.CheckConsistency();
         },
         [](const RenderSettings& s) { return s.GetFogDensity(); }, 1.0f},
        {"density NaN",
         [](RenderSettings& s) {
             s.SetFogDensity(kNaN);
             s.CheckConsistency();
         },
         [](const RenderSettings& s) { return s.GetFogDensity(); }, 0.0f},
        {"halo -1",
         [](RenderSettings& s) {
             s.SetHaloStrength(-1.0f);
             s.CheckConsistency();
         },
         [](const RenderSettings& s) { return s.GetHaloStrength(); }, 0.0f},
        {"fog end below start",
         [](RenderSettings& s) {
             s.SetLinearFogStart(50.0f);
             s.SetLinearFogEnd(20.0f);
             s.CheckConsistency();
         },
         [](const RenderSettings& s) { return s.GetLinearFogEnd(); }, 50.01f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        m_Settings->Reset();
        test.set(*m_Settings);
        EXPECT_FLOAT_EQ(test.read(*m_Settings), test.expected);
    }
}

TEST_F(RenderSettingsTest, AmbientProbeChangesOnlyBeyondTheTolerance)
{
    SphericalHarmonicsL2 probe;
    probe.sh[4] = 0.5f;
    m_Settings->SetAmbientProbe(probe);
    ASSERT_EQ(m_Settings->GetAmbientProbe().sh[4], 0.5f);

    SphericalHarmonicsL2 nudged = probe;
    nudged.sh[4] += 5e-6f;
    nudged.sh[26] = 9e-6f;
    m_Settings->SetAmbientProbe(nudged);
    EXPECT_EQ(m_Settings->GetAmbientProbe().sh[4], 0.5f) << "below 1e-5 the old probe stays";
    EXPECT_EQ(m_Settings->GetAmbientProbe().sh[26], 0.0f);

    nudged.sh[26] = 2e-5f;
    m_Settings->SetAmbientProbe(nudged);
    EXPECT_EQ(m_Settings->GetAmbientProbe().sh[26], 2e-5f);
    EXPECT_EQ(m_Settings->GetAmbientProbe().sh[4], nudged.sh[4]) << "the whole probe is replaced";
}

TEST_F(RenderSettingsTest, AmbientBuiltinsFollowTheSettings)
{
    m_Settings->SetAmbientSkyColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));
    m_Settings->SetAmbientEquatorColor(ColorRGBAf(0.1f, 0.1f, 0.1f, 0.5f));
    m_Settings->SetAmbientGroundColor(ColorRGBAf(0.3f, 0.2f, 0.1f, 0.0f));
    m_Settings->SetAmbientIntensity(2.0f); // the active settings write the device's values at once
    ExpectVector(Vector("orbel_AmbientSky"), Vector4f(0.4f, 0.8f, 1.2f, 2.0f), "sky");
    ExpectVector(Vector("orbel_AmbientEquator"), Vector4f(0.2f, 0.2f, 0.2f, 1.0f), "equator");
    ExpectVector(Vector("orbel_AmbientGround"), Vector4f(0.6f, 0.4f, 0.2f, 0.0f), "ground");
    ExpectVector(Vector("glstate_lightmodel_ambient"), Vector4f(0.2f, 0.4f, 0.6f, 1.0f), "half of the sky");
    const ColorRGBAf times = m_Settings->GetAmbientTimesIntensity();
    EXPECT_FLOAT_EQ(times.b, 1.2f);
    EXPECT_FLOAT_EQ(m_Settings->GetVertexLitAmbient().g, 0.4f);

    m_Settings->SetUseFog(false);
    EXPECT_EQ(m_Settings->CalculateExp2FogFactor(10.0f), 0.0f);
    m_Settings->SetUseFog(true);
    m_Settings->SetFogMode(kFogModeLinear);
    m_Settings->SetFogDensity(0.1f);
    EXPECT_FLOAT_EQ(m_Settings->CalculateExp2FogFactor(10.0f), 1.0f - std::exp(-1.0f)) << "whatever the mode";
}

TEST_F(RenderSettingsTest, InstanceIsTheActiveSlotsRenderSettings)
{
    EXPECT_EQ(RenderSettings::Instance(), m_Settings);
    Mesh* other = Produce<Mesh>();
    ManagerContext::Get().SetManager(ManagerContext::kRenderSettings, other);
    EXPECT_EQ(RenderSettings::Instance(), nullptr) << "another class in the slot";
    ManagerContext::Get().SetManager(ManagerContext::kRenderSettings, nullptr);
    EXPECT_EQ(RenderSettings::Instance(), nullptr);
}

TEST_F(RenderSettingsTest, SunFallsBackToTheBrightestDirectionalLight)
{
    Light* point = MakeLight("Point");
    Light* dim = MakeLight("Dim");
    Light* bright = MakeLight("Bright");
    ASSERT_NE(bright, nullptr);
    point->SetType(kLightPoint);
    point->SetIntensity(8.0f);
    dim->SetType(kLightDirectional);
    dim->SetIntensity(0.5f);
    bright->SetType(kLightDirectional);
    bright->SetIntensity(2.0f);
    EXPECT_EQ(m_Settings->GetSun(), bright) << "no stored sun";
    m_Settings->SetSun(dim);
    EXPECT_EQ(m_Settings->GetSun(), dim);
    DestroyGameObjectHierarchy(*dim->GetGameObjectPtr());
    EXPECT_EQ(m_Settings->GetSun(), bright) << "a stored sun that is gone";
}

TEST_F(RenderSettingsTest, ARoundTripInEveryTransferModeKeepsEveryField)
{
    Light* sun = MakeLight("Sun");
    Cubemap* custom = MakeCubemap(16);
    Texture2D* cookie = MakeTexture2D(16, 16);
    RenderSettings& original = *m_Settings;
    original.SetUseFog(true);
    original.SetFogMode(kFogModeLinear);
    original.SetFogColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    original.SetFogDensity(0.3f);
    original.SetLinearFogStart(4.0f);
    original.SetLinearFogEnd(40.0f);
    original.SetAmbientMode(1);
    original.SetAmbientSkyColor(ColorRGBAf(0.5f, 0.6f, 0.7f, 0.8f));
    original.SetAmbientEquatorColor(ColorRGBAf(0.9f, 0.1f, 0.2f, 0.3f));
    original.SetAmbientGroundColor(ColorRGBAf(0.4f, 0.5f, 0.6f, 0.7f));
    original.SetAmbientIntensity(1.25f);
    SphericalHarmonicsL2 probe;
    for (int index = 0; index < SphericalHarmonicsL2::kCoefficientCount; ++index)
        probe.sh[index] = 0.01f * static_cast<float>(index + 1);
    original.SetAmbientProbe(probe);
    original.SetHaloStrength(0.75f);
    original.SetFlareStrength(0.5f);
    original.SetFlareFadeSpeed(2.0f);
    original.SetSpotCookie(cookie);
    original.SetSun(sun);
    original.SetDefaultReflectionMode(1);
    original.SetDefaultReflectionResolution(64);
    original.SetReflectionBounces(3);
    original.SetReflectionIntensity(0.6f);
    original.SetCustomReflection(custom);

    ReadBackInEveryTransferMode(original, [&](RenderSettings& settings) {
        RenderSettings* read = &settings;
        EXPECT_TRUE(read->GetUseFog());
        EXPECT_EQ(read->GetFogMode(), kFogModeLinear);
        EXPECT_EQ(read->GetFogColor().a, 0.4f);
        EXPECT_EQ(read->GetFogDensity(), 0.3f);
        EXPECT_EQ(read->GetLinearFogStart(), 4.0f);
        EXPECT_EQ(read->GetLinearFogEnd(), 40.0f);
        EXPECT_EQ(read->GetAmbientMode(), 1);
        EXPECT_EQ(read->GetAmbientSkyColor().g, 0.6f);
        EXPECT_EQ(read->GetAmbientEquatorColor().r, 0.9f);
        EXPECT_EQ(read->GetAmbientGroundColor().b, 0.6f);
        EXPECT_EQ(read->GetAmbientIntensity(), 1.25f);
        for (int index = 0; index < SphericalHarmonicsL2::kCoefficientCount; ++index)
            EXPECT_EQ(read->GetAmbientProbe().sh[index], probe.sh[index]) << index;
        EXPECT_EQ(read->GetHaloStrength(), 0.75f);
        EXPECT_EQ(read->GetFlareStrength(), 0.5f);
        EXPECT_EQ(read->GetFlareFadeSpeed(), 2.0f);
        EXPECT_EQ(read->GetSpotCookie(), cookie);
        EXPECT_EQ(read->GetSun(), sun);
        EXPECT_EQ(read->GetDefaultReflectionMode(), 1);
        EXPECT_EQ(read->GetDefaultReflectionResolution(), 64);
        EXPECT_EQ(read->GetReflectionBounces(), 3);
        EXPECT_EQ(read->GetReflectionIntensity(), 0.6f);
        EXPECT_EQ(read->GetCustomReflection(), custom);
        EXPECT_EQ(read->GetDefaultReflectionTextureID(), custom->GetInstanceID());
    });
}

TEST_F(RenderSettingsTest, DefaultReflectionHearsIntensityAndSkyboxChanges)
{
    m_Settings->SetReflectionIntensity(1.0f);
    EXPECT_TRUE(s_Reflections.empty()) << "an equal intensity changes nothing";
    m_Settings->SetReflectionIntensity(0.5f);
    ASSERT_EQ(s_Reflections.size(), 1u);
    EXPECT_EQ(s_Reflections[0].texture, 0);
    EXPECT_EQ(s_Reflections[0].intensity, 0.5f);
    m_Settings->SetSkybox(nullptr);
    EXPECT_EQ(s_Reflections.size(), 2u) << "a skybox that does not resolve drops the generated reflection";
}

// A lightmap settings double: two baked pairs and four real-time entries.
const LightmapTexturePair kPairs[] = {{101, 102}, {111, 112}};
const RealtimeLightmapTextures kRealtime[] = {{200, 201, 202}, {210, 211, 212}, {220, 221, 222}, {230, 231, 232}};
LightmapBindingSource g_Source;
const LightmapBindingSource* GetTestSource()
{
    return &g_Source;
}

TEST_F(RenderSettingsTest, ObjectLightmapKeywordsAndTextures)
{
    struct Case
    {
        const char* name;
        bool withSettings;
        int mode;
        int directionalOverride;
        uint16_t baked;
        uint16_t realtime;
        std::vector<std::string> keywords;
        int lightmap;
        int lightmapInd;
        int dynamicLightmap;
        int dynamicDirectionality;
        int dynamicNormal;
    };
    const Case cases[] = {
        {"not bound baked, real-time 3",
         true,
         1,
         0,
         0xFFFE,
         3,
         {"LIGHTMAP_OFF", "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_ON"},
         0,
         0,
         230,
         231,
         0},
        {"baked 1, separate",
         true,
         2,
         0,
         1,
         0xFFFF,
         {"LIGHTMAP_ON", "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_OFF"},
         111,
         112,
         0,
         0,
         0},
        {"baked 1, override 2",
         true,
         1,
         2,
         1,
         0xFFFF,
         {"LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_OFF"},
         111,
         112,
         0,
         0,
         0},
        {"baked 9 out of range, real-time 7 out of range",
         true,
         2,
         0,
         9,
         7,
         {"LIGHTMAP_ON", "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_ON"},
         0,
         0,
         0,
         0,
         0},
        {"none", true, 1, 0, 0xFFFF, 0xFFFF, {"LIGHTMAP_OFF", "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_OFF"}, 0, 0, 0, 0, 0},
        {"no lightmap settings",
         false,
         1,
         0,
         0,
         3,
         {"LIGHTMAP_OFF", "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_OFF"},
         0,
         0,
         0,
         0,
         0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        g_Source = LightmapBindingSource();
        g_Source.lightmapsMode = test.mode;
        g_Source.directionalOverride = test.directionalOverride;
        g_Source.lightmaps = kPairs;
        g_Source.lightmapCount = 2;
        g_Source.realtimeLightmaps = kRealtime;
        g_Source.realtimeLightmapCount = 4;
        SetLightmapBindingSourceQuery(test.withSettings ? &GetTestSource : nullptr);
        // Stale values from an earlier object: every keyword on, every texture set.
        ShaderPassContext context;
        for (int keyword = 13; keyword <= 19; ++keyword)
            context.globalKeywords.set(static_cast<size_t>(keyword));
        for (const char* name : {"orbel_Lightmap", "orbel_LightmapInd", "orbel_DynamicLightmap",
                                 "orbel_DynamicDirectionality", "orbel_DynamicNormal"}) {
            int index = -1;
            ASSERT_TRUE(FindBuiltinTextureParam(name, index));
            m_Device.GetBuiltinParamValues().GetWritableTextureParam(index).textureID = 0;
        }

        SetupObjectLightmaps(test.baked, test.realtime, context);
        EXPECT_EQ(
            SetAmong(context.globalKeywords, {"LIGHTMAP_OFF", "LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_COMBINED",
                                              "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON"}),
            [&] {
                // Expected in the order of the listing above.
                std::vector<std::string> order;
                for (const char* name : {"LIGHTMAP_OFF", "LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_COMBINED",
                                         "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON"})
                    for (const std::string& wanted : test.keywords)
                        if (wanted == name)
                            order.push_back(name);
                return order;
            }());
        EXPECT_EQ(Texture("orbel_Lightmap"), test.lightmap);
        EXPECT_EQ(Texture("orbel_LightmapInd"), test.lightmapInd);
        EXPECT_EQ(Texture("orbel_DynamicLightmap"), test.dynamicLightmap);
        EXPECT_EQ(Texture("orbel_DynamicDirectionality"), test.dynamicDirectionality);
        EXPECT_EQ(Texture("orbel_DynamicNormal"), test.dynamicNormal);
    }
}
} // namespace

TEST_F(RenderSettingsTest, TheLightPassesReadTheActiveSettings)
{
    // The class's own start-up installs what the light passes read (it makes the registry too).
    DestroyLightRegistry();
    RenderSettings::InitializeClass();
    m_Settings->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    m_Settings->SetAmbientIntensity(0.5f);
    Graphics::SetupVertexLights(nullptr, 0);
    ExpectVector(Vector("glstate_lightmodel_ambient"), Vector4f(0.125f, 0.0625f, 0.25f, 0.25f), "active settings");

    ManagerContext::Get().SetManager(ManagerContext::kRenderSettings, nullptr);
    Graphics::SetupVertexLights(nullptr, 0);
    ExpectVector(Vector("glstate_lightmodel_ambient"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f), "no settings");

    RenderSettings::CleanupClass();
    EXPECT_EQ(GetLightRenderSettingsSource().getAmbientSky, nullptr);
    CreateLightRegistry();
}
