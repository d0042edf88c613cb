#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/ShadowRendering.h"
#include "Runtime/Camera/Tests/Support/RenderLoopFixture.h"
#include "Runtime/Culling/RendererNodeScene.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/LightCulling.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// A drawing source in the process scene, extent 0.5 around its centre.
class ShadowSceneSource : public TestRenderSource
{
public:
    explicit ShadowSceneSource(const Vector3f& centre) : TestRenderSource(kRendererMesh)
    {
        m_WorldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        m_LocalAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        m_WorldMatrix.SetTranslate(centre);
        m_TransformDirty = m_BoundsDirty = 0;
        handle = GetRendererNodeScene()->AddRenderer(this);
    }
    void SetSceneHandle(SceneHandle newHandle) override { handle = newHandle; }

    SceneHandle handle = kInvalidSceneHandle;
};

class InertProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParamLayout&, const uint8_t*, size_t) override {}
};

// The camera at the origin looks along +z into a 200 x 100 texture; the quality level in force draws all
// shadows up to 50 units, and the device can draw soft ones.
class ShadowTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        CreateProcessRendererNodeScene();
        if (!GetLightRegistry()) {
            CreateLightRegistry();
            m_MadeRegistry = true;
        }
        CreateTemporaryRenderTexturePool();
        GetGpuCaps().shaderCaps = 30;
        m_Quality = static_cast<QualitySettings*>(
            ProduceObject(QualitySettings::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        ASSERT_NE(m_Quality, nullptr);
        ManagerContext::Get().SetManager(ManagerContext::kQualitySettings, m_Quality);
        Level().shadows = 2;
        Level().shadowDistance = 50.0f;
        Level().shadowCascades = 1;
        Level().shadowResolution = 2;
        Level().shadowProjection = 1;
        m_Camera = MakeCamera();
        ASSERT_NE(m_Camera, nullptr);
    }
    void TearDown() override
    {
        ManagerContext::Get().SetManager(ManagerContext::kQualitySettings, nullptr);
        SetUseScreenSpaceShadows(false);
        m_Sources.clear();
        DestroyTemporaryRenderTexturePool();
        DestroyProcessRendererNodeScene();
        if (m_MadeRegistry)
            DestroyLightRegistry();
        RenderLoopTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        RenderLoopTest::RegisterExtraClasses();
        RegisterLightClassCallbacks();
    }

    QualitySetting& Level()
    {
        return m_Quality->m_QualitySettings.at(static_cast<size_t>(m_Quality->GetCurrentIndex()));
    }

    Light* AddLight(int type, const Vector3f& position, int shadows) { return MakeSceneLight(type, position, shadows); }

    // A material whose shader's only pass is a shadow caster that binds a channel map.
    int MakeShadowCasterMaterial()
    {
        auto shader = std::make_unique<ParsedShader>();
        ShaderPass* pass = new ShaderPass(ShaderPass::kNormal);
        pass->tags[kTagLightMode] = ShaderTag::GetOrCreateID("ShadowCaster");
        for (int stage : {1, 2}) {
            ShaderProgram* program = new ShaderProgram(m_Device, 1, stage);
            ShaderProgramVariant* variant = new ShaderProgramVariant();
            variant->gpuProgram = new InertProgram();
            variant->gpuProgramValid = true;
            variant->programInfo.CreateChannelMap();
            program->AddVariant(variant);
            pass->SetStageProgram(stage, program, nullptr);
            program->Release();
        }
        pass->UpdateLightMode();
        SubShader* subShader = new SubShader();
        subShader->AddPass(pass);
        subShader->UpdateFlags();
        shader->AddSubShader(subShader);
        shader->UpdateActiveSubShader();
        const int id = 200000 + static_cast<int>(m_Shaders.size());
        RenderLoopTestShaders()[id] = shader.get();
        m_Shaders.push_back(std::move(shader));
        return MakeMaterial(id)->GetInstanceID();
    }

    ShadowSceneSource& AddCaster(const Vector3f& centre, int material)
    {
        m_Sources.push_back(std::make_unique<ShadowSceneSource>(centre));
        m_Sources.back()->materials.push_back(material);
        return *m_Sources.back();
    }

    // A directional light at the origin and a caster in front of it at (0, 0, 5).
    ShadowSceneSource& AddSunAndCaster(int shadows, Light*& sun)
    {
        ShadowSceneSource& caster = AddCaster(Vector3f(0.0f, 0.0f, 5.0f), MakeShadowCasterMaterial());
        sun = AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), shadows);
        return caster;
    }

    const ActiveLight* FindRecord(const CullResults& results, const Light* light)
    {
        for (const ActiveLight& record : results.activeLights.lights)
            if (record.state == &light->GetState())
                return &record;
        return nullptr;
    }

    // Culls the camera into results and the light's casters for receivers around (0, 0, 10); record is the
    // light's active record (null, with a failure, when the light is not active).
    ShadowCasterCullingResultRef CullCasters(CullResults& results, const Light* light, const ActiveLight*& record)
    {
        m_Camera->Cull(results);
        record = FindRecord(results, light);
        if (!record) {
            ADD_FAILURE() << "the light is not active";
            return nullptr;
        }
        return CullShadowCasters(*record, Box(Vector3f(0.0f, 0.0f, 10.0f), 1.0f), results);
    }

    static MinMaxBounds Box(const Vector3f& centre, float extent)
    {
        return MinMaxBounds(centre - Vector3f(extent, extent, extent), centre + Vector3f(extent, extent, extent));
    }

    QualitySettings* m_Quality = nullptr;
    Camera* m_Camera = nullptr;
    bool m_MadeRegistry = false;
    std::vector<std::unique_ptr<ShadowSceneSource>> m_Sources;
    ShaderPassContext m_Context;
};

std::vector<int> ShadowKeywordsOn(const ShaderPassContext& context)
{
    std::vector<int> on;
    for (int keyword = kFirstShadowKeyword; keyword <= kLastShadowKeyword; ++keyword)
        if (context.globalKeywords.test(static_cast<size_t>(keyword)))
            on.push_back(keyword);
    return on;
}

TEST_F(ShadowTest, SetShadowKeywordsSelectsTheReceiverVariant)
{
    struct Case
    {
        const char* name;
        int lightType;
        int shadowType;
        bool screenSpace;
        bool soft;
        bool native;
        int projection;
        bool useScreenSpace;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"directional soft on a receiver, screen space",
         kLightDirectional,
         kShadowsSoft,
         true,
         true,
         false,
         1,
         false,
         {kKeywordShadowsScreen, kKeywordShadowsSoft, kKeywordShadowsSplitSpheres}},
        {"directional soft, map sampled directly",
         kLightDirectional,
         kShadowsSoft,
         false,
         true,
         false,
         0,
         false,
         {kKeywordShadowsDepth, kKeywordShadowsSoft}},
        {"soft asked but not allowed",
         kLightDirectional,
         kShadowsSoft,
         false,
         false,
         false,
         0,
         false,
         {kKeywordShadowsDepth}},
        {"hard shadows stay hard", kLightSpot, kShadowsHard, false, true, false, 1, false, {kKeywordShadowsDepth}},
        {"native comparison on a depth map",
         kLightSpot,
         kShadowsHard,
         false,
         false,
         true,
         1,
         false,
         {kKeywordShadowsDepth, kKeywordShadowsNative}},
        {"native screen space without collected shadows",
         kLightDirectional,
         kShadowsHard,
         true,
         false,
         true,
         0,
         false,
         {kKeywordShadowsScreen, kKeywordShadowsNative}},
        {"collected screen-space shadows are not native",
         kLightDirectional,
         kShadowsHard,
         true,
         false,
         true,
         0,
         true,
         {kKeywordShadowsScreen}},
        {"point lights use cubes, never native",
         kLightPoint,
         kShadowsSoft,
         false,
         true,
         true,
         1,
         false,
         {kKeywordShadowsCube, kKeywordShadowsSoft}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        GetGpuCaps().hasNativeShadowMap = test.native;
        Level().shadowProjection = test.projection;
        SetUseScreenSpaceShadows(test.useScreenSpace);
        ShaderPassContext context;
        // Leftovers of a previous light: every keyword it decides on.
        for (int keyword = kFirstShadowKeyword; keyword <= kLastShadowKeyword; ++keyword)
            context.globalKeywords.set(static_cast<size_t>(keyword));
        context.globalKeywords.reset(kKeywordShadowsSingleCascade);
        SetShadowKeywords(context, test.lightType, test.shadowType, test.screenSpace, test.soft);
        std::vector<int> expected = test.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ShadowKeywordsOn(context), expected);
    }
}

TEST_F(ShadowTest, ClearShadowKeywordsLeavesOnlyShadowsOffOfItsRange)
{
    ShaderPassContext context;
    for (int keyword = 0; keyword < 32; ++keyword)
        context.globalKeywords.set(static_cast<size_t>(keyword));
    ClearShadowKeywords(context);
    for (int keyword = 0; keyword < 32; ++keyword) {
        const bool inRange = keyword >= kFirstShadowKeyword && keyword <= kLastShadowKeyword;
        EXPECT_EQ(context.globalKeywords.test(static_cast<size_t>(keyword)), !inRange || keyword == kKeywordShadowsOff)
            << ShaderKeywordMap::GetName(keyword);
    }
    EXPECT_EQ(ShaderKeywordMap::GetName(kFirstShadowKeyword), "SHADOWS_OFF");
    EXPECT_EQ(ShaderKeywordMap::GetName(kLastShadowKeyword), "SHADOWS_SINGLE_CASCADE");
}

TEST_F(ShadowTest, ShadowSwitchesFollowTheQualityLevelAndTheDevice)
{
    struct Case
    {
        const char* name;
        bool settings;
        int shadows;
        float distance;
        int shaderCaps;
        bool oblique;
        bool receive;
        bool soft;
    };
    const Case cases[] = {
        {"all shadows", true, 2, 50.0f, 30, false, true, true},
        {"hard shadows only", true, 1, 50.0f, 30, false, true, false},
        {"shadows off", true, 0, 50.0f, 30, false, false, false},
        {"no shadow distance", true, 2, 0.0f, 30, false, false, false},
        {"no quality settings", false, 2, 50.0f, 30, false, false, false},
        {"device too weak for soft", true, 2, 50.0f, 20, false, true, false},
        {"oblique near plane", true, 2, 50.0f, 30, true, false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ManagerContext::Get().SetManager(ManagerContext::kQualitySettings, test.settings ? m_Quality : nullptr);
        Level().shadows = test.shadows;
        Level().shadowDistance = test.distance;
        GetGpuCaps().shaderCaps = test.shaderCaps;
        m_Camera->ResetProjectionMatrix();
        if (test.oblique) {
            Matrix4x4f projection = m_Camera->GetProjectionMatrix();
            projection.Get(2, 0) = 0.25f;
            m_Camera->SetProjectionMatrix(projection);
        }
        EXPECT_EQ(m_Camera->CanReceiveShadows(), test.receive);
        EXPECT_EQ(SoftShadowsEnabled(), test.soft);
    }
}

// On screen, in range and casting: a record; anything else: none. Records carry the light's key and values.
TEST_F(ShadowTest, CullLightsGivesRecordsOnlyToOnScreenInRangeShadowLights)
{
    Light* sun = AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), kShadowsSoft);
    Light* lamp = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f), kShadowsHard);
    Light* plain = AddLight(kLightSpot, Vector3f(0.0f, 0.0f, 10.0f), kShadowsNone);
    Light* far = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 200.0f), kShadowsHard);
    Light* fading = AddLight(kLightPoint, Vector3f(-30.0f, 0.0f, 5.0f), kShadowsHard);
    CullResults results;
    m_Camera->Cull(results);

    const ActiveLight* sunRecord = FindRecord(results, sun);
    const ActiveLight* lampRecord = FindRecord(results, lamp);
    const ActiveLight* plainRecord = FindRecord(results, plain);
    ASSERT_NE(sunRecord, nullptr);
    ASSERT_NE(lampRecord, nullptr);
    ASSERT_NE(plainRecord, nullptr);
    ASSERT_NE(sunRecord->shadowData, nullptr);
    EXPECT_EQ(sunRecord->shadowData->lightInstanceID, sun->GetInstanceID());
    EXPECT_EQ(sunRecord->shadowData->shadowType, kShadowsSoft);
    EXPECT_EQ(sunRecord->shadowData->cascadeCount, 1);
    EXPECT_FLOAT_EQ(sunRecord->shadowData->cascadeSplitDistances[1], 50.0f);
    ASSERT_NE(lampRecord->shadowData, nullptr);
    EXPECT_EQ(lampRecord->shadowData->lightType, kLightPoint);
    EXPECT_EQ(plainRecord->shadowData, nullptr) << "shadow type 0";
    const ActiveLight* farRecord = FindRecord(results, far);
    ASSERT_NE(farRecord, nullptr);
    EXPECT_FALSE(farRecord->insideShadowRange);
    EXPECT_EQ(farRecord->shadowData, nullptr) << "beyond the shadow distance";
    const ActiveLight* fadingRecord = FindRecord(results, fading);
    ASSERT_NE(fadingRecord, nullptr) << "the light reaches the view partly";
    EXPECT_FALSE(fadingRecord->onScreen);
    EXPECT_EQ(fadingRecord->shadowData, nullptr) << "off screen";
    EXPECT_EQ(results.shadowRecords.size(), 2u);

    // Without shadows in the quality level nothing gets a record.
    Level().shadows = 0;
    m_Camera->Cull(results);
    for (const ActiveLight& record : results.activeLights.lights)
        EXPECT_EQ(record.shadowData, nullptr);
    EXPECT_TRUE(results.shadowRecords.empty());
}

TEST_F(ShadowTest, CascadesSplitTheShadowDistanceAsTheQualityLevelSays)
{
    Level().shadowCascades = 4;
    Level().shadowCascade4Split = Vector3f(0.1f, 0.2f, 0.5f);
    Light* sun = AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), kShadowsHard);
    CullResults results;
    m_Camera->Cull(results);
    const ActiveLight* record = FindRecord(results, sun);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->shadowData, nullptr);
    const LightShadowRecord& shadow = *record->shadowData;
    EXPECT_EQ(shadow.cascadeCount, 4);
    const float expected[5] = {m_Camera->GetNear(), 5.0f, 10.0f, 25.0f, 50.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(shadow.cascadeSplitDistances[i], expected[i]) << i;
    for (int i = 0; i < 4; ++i) {
        // Each sphere sits on the view axis between its split distances and holds the slice's far corners.
        const Vector4f& sphere = shadow.cascadeSplitSpheres[i];
        EXPECT_FLOAT_EQ(sphere.z, 0.5f * (expected[i] + expected[i + 1])) << i;
        EXPECT_GT(sphere.w, (expected[i + 1] - sphere.z) * (expected[i + 1] - sphere.z)) << i;
    }
}

TEST_F(ShadowTest, CullShadowCastersKeepsCastersThatShadeTheReceivers)
{
    const int material = MakeShadowCasterMaterial();
    AddCaster(Vector3f(0.0f, 0.0f, 5.0f), material);  // between the sun and the receivers
    AddCaster(Vector3f(20.0f, 0.0f, 5.0f), material); // beside them
    AddCaster(Vector3f(0.0f, 0.0f, 20.0f), material); // past them along the light
    AddCaster(Vector3f(0.0f, 0.0f, 5.0f), material).m_CastShadows = 0;
    Light* sun = AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), kShadowsHard);
    Light* plain = AddLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), kShadowsNone);
    CullResults results;
    m_Camera->Cull(results);
    const ActiveLight* sunRecord = FindRecord(results, sun);
    ASSERT_NE(sunRecord, nullptr);
    ASSERT_NE(sunRecord->shadowData, nullptr);
    EXPECT_EQ(sunRecord->shadowData->casterCandidates.size(), 3u);

    EXPECT_EQ(CullShadowCasters(*sunRecord, MinMaxBounds(), results), nullptr) << "empty box";
    const ActiveLight* plainRecord = FindRecord(results, plain);
    ASSERT_NE(plainRecord, nullptr);
    EXPECT_EQ(CullShadowCasters(*plainRecord, Box(Vector3f(0.0f, 0.0f, 10.0f), 1.0f), results), nullptr)
        << "no shadows";
    EXPECT_EQ(CullShadowCasters(*sunRecord, Box(Vector3f(0.0f, 40.0f, 10.0f), 1.0f), results), nullptr)
        << "nothing shades that box";

    ShadowCasterCullingResultRef casters =
        CullShadowCasters(*sunRecord, Box(Vector3f(0.0f, 0.0f, 10.0f), 1.0f), results);
    ASSERT_NE(casters, nullptr);
    ASSERT_EQ(casters->casters.size(), 1u);
    EXPECT_EQ(casters->casters[0].source, m_Sources[0].get());
    EXPECT_EQ(casters->light, sunRecord);
}

TEST_F(ShadowTest, AShadowMapIsRenderedOncePerRenderingAndFoundInTheCache)
{
    Light* sun = nullptr;
    ShadowSceneSource& caster = AddSunAndCaster(kShadowsHard, sun);
    // A material whose shader has no shadow-caster pass casts nothing.
    ShadowSceneSource& passless =
        AddCaster(Vector3f(0.0f, 0.0f, 6.0f), MakeMaterial(MakeShader({{"", ""}}))->GetInstanceID());
    CullResults results;
    const ActiveLight* record = nullptr;
    ShadowCasterCullingResultRef casters = CullCasters(results, sun, record);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(casters, nullptr);
    EXPECT_EQ(casters->casters.size(), 2u);

    ShadowMapCache* cache = m_Camera->GetShadowMapCache();
    ShadowMapCacheEntry first;
    bool fromCache = true;
    ASSERT_TRUE(FindOrRenderShadowMap(cache, *record, casters.get(), m_Context, first, fromCache));
    EXPECT_FALSE(fromCache);
    ASSERT_NE(first.shadowMap, nullptr);
    EXPECT_STREQ(first.shadowMap->GetName(), "Shadowmap");
    EXPECT_EQ(first.shadowMap->GetWidth(), 2048) << "the level's resolution";
    EXPECT_EQ(first.cascadeCount, 1);
    EXPECT_FLOAT_EQ(first.cascadeSplitDistances[1], 50.0f);
    EXPECT_EQ(caster.draws, std::vector<std::string>{"Render 0"}) << "drawn with its shadow-caster pass";
    EXPECT_TRUE(passless.draws.empty());
    // The caster's centre lands inside the map.
    const Vector4f texel = first.worldToShadow[0].MultiplyVector4(Vector4f(0.0f, 0.0f, 5.0f, 1.0f));
    EXPECT_NEAR(texel.x, 0.5f, 1e-4f);
    EXPECT_NEAR(texel.y, 0.5f, 1e-4f);
    EXPECT_GT(texel.z, 0.0f);
    EXPECT_LT(texel.z, 1.0f);

    ShadowMapCacheEntry second;
    ASSERT_TRUE(FindOrRenderShadowMap(cache, *record, casters.get(), m_Context, second, fromCache));
    EXPECT_TRUE(fromCache);
    EXPECT_EQ(second.shadowMap, first.shadowMap);
    EXPECT_EQ(caster.draws.size(), 1u) << "not rendered again";
    EXPECT_EQ(FindShadowMap(cache, *record)->shadowMap, first.shadowMap);

    // The rendering ends: the map goes back to the pool and the next rendering draws it again.
    m_Camera->EndRendering();
    EXPECT_EQ(FindShadowMap(cache, *record), nullptr);
    ASSERT_TRUE(FindOrRenderShadowMap(cache, *record, casters.get(), m_Context, second, fromCache));
    EXPECT_FALSE(fromCache);
    EXPECT_EQ(caster.draws.size(), 2u);
    m_Camera->EndRendering();
}

TEST_F(ShadowTest, EachCascadeDrawsEveryCasterAndTheNextMapOnlyItsOwnCasters)
{
    Level().shadowCascades = 4;
    Light* sun = nullptr;
    ShadowSceneSource& first = AddSunAndCaster(kShadowsHard, sun);
    // Another material between them: the pass is set up again for it in every cascade.
    ShadowSceneSource& second = AddCaster(Vector3f(0.0f, 0.0f, 6.0f), MakeShadowCasterMaterial());
    CullResults results;
    const ActiveLight* record = nullptr;
    ShadowCasterCullingResultRef casters = CullCasters(results, sun, record);
    ASSERT_NE(casters, nullptr);
    ASSERT_EQ(casters->casters.size(), 2u);

    ShadowMapCacheEntry entry;
    bool fromCache = true;
    ASSERT_TRUE(
        FindOrRenderShadowMap(m_Camera->GetShadowMapCache(), *record, casters.get(), m_Context, entry, fromCache));
    EXPECT_EQ(entry.cascadeCount, 4);
    EXPECT_EQ(first.draws.size(), 4u);
    EXPECT_EQ(second.draws.size(), 4u);
    m_Camera->EndRendering();

    // The next map's casters are only the first: nothing of the last map's list is drawn again.
    casters->casters.pop_back();
    ASSERT_TRUE(
        FindOrRenderShadowMap(m_Camera->GetShadowMapCache(), *record, casters.get(), m_Context, entry, fromCache));
    EXPECT_FALSE(fromCache);
    EXPECT_EQ(first.draws.size(), 8u);
    EXPECT_EQ(second.draws.size(), 4u);
    m_Camera->EndRendering();
}

TEST_F(ShadowTest, ALightWithShadowType0RendersNoMap)
{
    Light* sun = nullptr;
    ShadowSceneSource& caster = AddSunAndCaster(kShadowsNone, sun);
    CullResults results;
    const ActiveLight* record = nullptr;
    ShadowCasterCullingResultRef casters = CullCasters(results, sun, record);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(casters, nullptr);
    ShadowMapCacheEntry entry;
    bool fromCache = false;
    EXPECT_FALSE(
        FindOrRenderShadowMap(m_Camera->GetShadowMapCache(), *record, casters.get(), m_Context, entry, fromCache));
    EXPECT_TRUE(caster.draws.empty());
    EXPECT_EQ(m_Camera->GetShadowMapCache()->GetCount(), 0u);
    EXPECT_EQ(GetTemporaryRenderTexturePool()->GetPooledCount(), 0);
}

TEST_F(ShadowTest, SpotAndPointMapsAreHalfSizeAndPointMapsAreCubes)
{
    const int material = MakeShadowCasterMaterial();
    ShadowSceneSource& caster = AddCaster(Vector3f(0.0f, 0.0f, 8.0f), material);
    Light* spot = AddLight(kLightSpot, Vector3f(0.0f, 0.0f, 5.0f), kShadowsHard);
    Light* lamp = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 5.0f), kShadowsHard);
    CullResults results;
    for (const Light* light : {spot, lamp}) {
        const ActiveLight* record = nullptr;
        ShadowCasterCullingResultRef casters = CullCasters(results, light, record);
        ASSERT_NE(casters, nullptr);
        ShadowMapCacheEntry entry;
        bool fromCache = true;
        ASSERT_TRUE(
            FindOrRenderShadowMap(m_Camera->GetShadowMapCache(), *record, casters.get(), m_Context, entry, fromCache));
        EXPECT_EQ(entry.shadowMap->GetWidth(), 1024);
        EXPECT_EQ(entry.shadowMap->GetDimension(), light == lamp ? kTexDimCube : kTexDim2D);
    }
    // Once for the spot light, once per cube face.
    EXPECT_EQ(caster.draws.size(), 7u);
    m_Camera->EndRendering();
}

TEST_F(ShadowTest, ShadowFadeAndCascadeValues)
{
    float fadeStart = 0.0f;
    float fadeEnd = 0.0f;
    const Vector4f fade = GetShadowFadeCenterAndType(*m_Camera, fadeStart, fadeEnd);
    EXPECT_EQ(fade, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(fadeEnd, 50.0f);
    EXPECT_LT(fadeStart, fadeEnd);
    const Vector4f data = GetLightShadowData(*m_Camera, 0.75f);
    EXPECT_FLOAT_EQ(data.x, 0.25f);
    // Receivers fade from 0 at the fade start to 1 at the end.
    EXPECT_NEAR(fadeStart * data.y + data.z, 0.0f, 1e-5f);
    EXPECT_NEAR(fadeEnd * data.y + data.z, 1.0f, 1e-5f);

    ShadowMapCacheEntry split;
    const float distances[5] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    std::copy(distances, distances + 5, split.cascadeSplitDistances);
    split.cascadeSplitSpheres[2] = Vector4f(1.0f, 2.0f, 3.0f, 16.0f);
    SetCascadeShadowConstants(split);
    auto builtin = [&](const char* name) {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, index)) << name;
        return index >= 0 ? m_Device.GetBuiltinParamValues().GetVectorParam(index) : Vector4f();
    };
    EXPECT_EQ(builtin("_LightSplitsNear"), Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(builtin("_LightSplitsFar"), Vector4f(2.0f, 3.0f, 4.0f, 5.0f));
    EXPECT_EQ(builtin("orbel_ShadowSplitSpheres2"), Vector4f(1.0f, 2.0f, 3.0f, 16.0f));
    EXPECT_EQ(builtin("orbel_ShadowSplitSqRadii"), Vector4f(0.0f, 0.0f, 16.0f, 0.0f));
}

TEST_F(ShadowTest, BillboardCameraScopePutsBackWhatItReplaced)
{
    int normal = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("orbel_BillboardNormal", normal));
    m_Device.GetBuiltinParamValues().SetVectorParam(normal, Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    const int keyword = ShaderKeywordMap::GetOrCreate("BILLBOARD_FACE_CAMERA_POS");
    m_Context.globalKeywords.set(static_cast<size_t>(keyword));
    {
        BillboardCameraScope scope(m_Context);
        scope.Set(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
        EXPECT_EQ(m_Device.GetBuiltinParamValues().GetVectorParam(normal), Vector4f(0.0f, 0.0f, -1.0f, 0.0f));
        EXPECT_FALSE(m_Context.globalKeywords.test(static_cast<size_t>(keyword)));
    }
    EXPECT_EQ(m_Device.GetBuiltinParamValues().GetVectorParam(normal), Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_TRUE(m_Context.globalKeywords.test(static_cast<size_t>(keyword)));
}
} // namespace

namespace {
TEST_F(ShadowTest, ScreenSpaceResolveWithoutItsShaderReportsAndGivesNothing)
{
    Light* sun = nullptr;
    AddSunAndCaster(kShadowsHard, sun);
    CullResults results;
    const ActiveLight* record = nullptr;
    ShadowCasterCullingResultRef casters = CullCasters(results, sun, record);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(casters, nullptr);
    ShadowMapCacheEntry entry;
    ASSERT_TRUE(RenderShadowMap(*casters, m_Context, entry));
    const int lent = GetTemporaryRenderTexturePool()->GetPooledCount();
    ReportCapture capture;
    EXPECT_EQ(ResolveScreenSpaceShadows(*record, entry, *m_Camera, m_Context), nullptr);
    EXPECT_TRUE(capture.Contains("\"Hidden/ScreenSpaceShadows\" is missing"));
    EXPECT_EQ(GetTemporaryRenderTexturePool()->GetPooledCount(), lent) << "no texture taken";
    GetTemporaryRenderTexturePool()->Release(entry.shadowMap);
}
} // namespace
