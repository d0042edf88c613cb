// Deferred shading on the recording device: the G-buffer's stencil references and targets, the lights drawn as
// quads and volumes under the stencil, and the forward run that takes what has no deferred pass.
#include "Runtime/Camera/Tests/Support/DeferredFixture.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
TEST_F(DeferredShadingTest, TheFirstFourLayersLeftOutByLightsOwnStencilBitsThreeToZero)
{
    const int layers[] = {2, 5, 7, 9, 12};
    for (int layer : layers)
        AddSceneLight(kLightPoint, Vector3f(0, 0, -3), 0)->SetCullingMask(~(1u << layer));
    EXPECT_EQ(GetLayersExcludedByLights(), (1u << 2) | (1u << 5) | (1u << 7) | (1u << 9) | (1u << 12));
    const LightLayerStencilTable table = BuildLightLayerStencilTable(GetLayersExcludedByLights());
    EXPECT_EQ(table.excludedCount, 5);
    const int bits[] = {3, 2, 1, 0, -1};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(table.layerBit[layers[i]], bits[i]) << layers[i];
        EXPECT_EQ(LightLayerStencilBits(~(1u << layers[i]), table), bits[i] < 0 ? 0 : 1 << bits[i]) << layers[i];
    }
    EXPECT_EQ(LightLayerStencilBits(0xFFFFFFFFu, table), 0);

    for (size_t i = 0; i < 5; ++i)
        Add("L" + std::to_string(layers[i]), m_Deferred, Vector3f(float(i), 0, -5), layers[i]);
    dynamic_array<RenderObjectData> leftovers(kMemDynamicArray);
    const std::vector<std::string> refs = DrawReferences(RenderDeferred(leftovers));
    const std::vector<std::string> expected = {"L2: Stencil ref 200 read 255 write 239 func 8 pass 2 zfail 0",
                                               "L5: Stencil ref 196 read 255 write 239 func 8 pass 2 zfail 0",
                                               "L7: Stencil ref 194 read 255 write 239 func 8 pass 2 zfail 0",
                                               "L9: Stencil ref 193 read 255 write 239 func 8 pass 2 zfail 0",
                                               "L12: Stencil ref 192 read 255 write 239 func 8 pass 2 zfail 0"};
    std::vector<std::string> sorted = refs;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> want = expected;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(sorted, want);
    EXPECT_TRUE(leftovers.empty());
}

TEST_F(DeferredShadingTest, LightmappedAndFarObjectsAndDynamicOnesGetTheirReferencesAndOthersComeBackSorted)
{
    Add("lightmapped", m_Deferred, Vector3f(0, 0, 5)).m_LightmapIndex = 0;
    Add("far", m_Deferred, Vector3f(0, 0, 80)).m_LightmapIndex = 0;
    Add("dynamic", m_Deferred, Vector3f(0, 0, 6));
    Add("forward far", m_ForwardOnly, Vector3f(0, 0, 9));
    Add("forward near", m_ForwardOnly, Vector3f(0, 0, 4));
    dynamic_array<RenderObjectData> leftovers(kMemDynamicArray);
    const std::vector<std::string> notes = RenderDeferred(leftovers);
    const std::vector<std::string> refs = DrawReferences(notes);
    std::vector<std::string> byName;
    for (const std::string& ref : refs)
        byName.push_back(ref.substr(0, ref.find(" read")));
    std::sort(byName.begin(), byName.end());
    EXPECT_EQ(byName, (std::vector<std::string>{"dynamic: Stencil ref 192", "far: Stencil ref 160",
                                                "lightmapped: Stencil ref 128"}))
        << ::testing::PrintToString(notes);
    // The G-buffer order (near to far within a material) is the order the forward run gets them in.
    ASSERT_EQ(leftovers.size(), 2u);
    EXPECT_EQ(static_cast<ForwardTestSource*>(leftovers[0].visibleNode->source)->name, "forward near");
    EXPECT_EQ(static_cast<ForwardTestSource*>(leftovers[1].visibleNode->source)->name, "forward far");
}

TEST_F(DeferredShadingTest, HighDynamicRangeUsesThreeTemporariesAndNoFinalPassAndClearFlagsFourClearColourOnly)
{
    Add("a", m_Deferred, Vector3f(0, 0, 5));
    dynamic_array<RenderObjectData> leftovers(kMemDynamicArray);
    m_Camera->SetHDR(true);
    std::vector<std::string> notes = RenderDeferred(leftovers);
    for (int slot = kBuiltinTextureGBuffer0; slot < kBuiltinTextureGBuffer0 + 3; ++slot) {
        ASSERT_NE(m_Loop->GetBuiltinTexture(slot), nullptr) << slot;
        EXPECT_STREQ(m_Loop->GetBuiltinTexture(slot)->GetName(), "Deferred GBuffer");
    }
    EXPECT_EQ(m_Loop->GetBuiltinTexture(kBuiltinTextureGBuffer3), nullptr);
    // No final pass: the last quad drawn is none (no lights), and nothing is blitted after the G-buffer.
    EXPECT_TRUE(Only(notes, "Quad").empty());
    m_Loop->ReleaseBuiltinTextures();

    m_Camera->SetHDR(false);
    m_Camera->SetClearFlags(4);
    notes = RenderDeferred(leftovers);
    const std::vector<std::string> clears = Only(notes, "Clear");
    ASSERT_FALSE(clears.empty());
    EXPECT_EQ(clears[0], "Clear 1");
    ASSERT_NE(m_Loop->GetBuiltinTexture(kBuiltinTextureGBuffer3), nullptr);
    EXPECT_EQ(Only(notes, "Quad").size(), 1u) << "the final pass";
}

TEST_F(DeferredShadingTest, ADeferredShaderOfOnePassIsRefusedOnceAndOpaqueObjectsDrawForward)
{
    Add("a", MakeMaterial(MakeLitShader({{"FORWARDBASE", "DEFERRED"}})), Vector3f(0, 0, 5));
    InstallDeferredShadingLoop();
    auto drawsOfA = [&] {
        std::vector<std::string> draws;
        for (const std::string& note : m_States->Notes({"Draw a", "Batch a"}))
            draws.push_back(note);
        return draws;
    };
    m_States->ClearCalls();
    DoRenderLoop(m_Camera->GetRenderLoop(), kRenderPathDeferred, *m_Results, nullptr, false);
    EXPECT_EQ(drawsOfA(), (std::vector<std::string>{"Draw a DEFERRED"}));
    m_Loop->ReleaseBuiltinTextures();
    m_Camera->GetRenderLoop().ReleaseBuiltinTextures();

    m_Settings->m_Deferred.m_Shader.instanceID = MakeTextShader(1)->GetInstanceID();
    ReportCapture capture;
    for (int frame = 0; frame < 2; ++frame) {
        m_States->ClearCalls();
        DoRenderLoop(m_Camera->GetRenderLoop(), kRenderPathDeferred, *m_Results, nullptr, false);
        EXPECT_EQ(drawsOfA(), (std::vector<std::string>{"Draw a FORWARDBASE"})) << frame;
    }
    SetDeferredShadingRenderLoop(nullptr);
    const std::string text = capture.Finish();
    const std::string message = "This custom render path shader needs to have at least 2 passes.";
    EXPECT_NE(text.find(message), std::string::npos) << text;
    EXPECT_EQ(text.find(message), text.rfind(message)) << "once";
}

// --- Lights ---------------------------------------------------------------------------------------------------

class DeferredLightTest : public DeferredShadingTest
{
protected:
    std::vector<std::string> RenderWithLight(ActiveLight& light)
    {
        light.screenRect = Rectf(0.25f, 0.25f, 0.5f, 0.5f);
        Add("a", m_Deferred, Vector3f(0, 0, 5));
        dynamic_array<RenderObjectData> leftovers(kMemDynamicArray);
        const std::vector<std::string> notes = RenderDeferred(leftovers);
        // From the light's first state on.
        std::vector<std::string> after;
        bool seenDraw = false;
        for (const std::string& note : notes) {
            if (note.rfind("Draw ", 0) == 0) {
                seenDraw = true;
                continue;
            }
            if (seenDraw)
                after.push_back(note);
        }
        return after;
    }
    float GlobalFloat(const char* name)
    {
        const ShaderPropertySheet& sheet = GetShaderPassContext()->globalProperties;
        const int index = sheet.FindProperty(FastPropertyName(name), kShaderPropFloat);
        return index >= 0 ? sheet.GetFloatAt(index) : -1.0f;
    }
};

TEST_F(DeferredLightTest, ACameraInsideAPointLightDrawsItsFarSideWithoutMarking)
{
    ActiveLight& light = AddLight(kLightPoint, Vector3f(0, 0, -1));
    light.crossesNearPlane = true;
    const std::vector<std::string> notes = RenderWithLight(light);
    EXPECT_TRUE(InOrder(notes, {"Stencil ref 128 read 128 write 255 func 3 pass 0 zfail 0", "Cull 1", "Depth 5"}))
        << ::testing::PrintToString(notes);
    for (const std::string& note : notes)
        EXPECT_EQ(note.find("write 16"), std::string::npos) << note;
    EXPECT_EQ(GlobalFloat("_LightAsQuad"), 0.0f);
    EXPECT_TRUE(Only(notes, "Quad").size() == 1u) << "only the final pass is a quad";
}

TEST_F(DeferredLightTest, APointLightAcrossBothPlanesIsAQuad)
{
    ActiveLight& light = AddLight(kLightPoint, Vector3f(0, 0, -1));
    light.crossesNearPlane = light.crossesFarPlane = true;
    const std::vector<std::string> notes = RenderWithLight(light);
    EXPECT_EQ(GlobalFloat("_LightAsQuad"), 1.0f);
    EXPECT_EQ(Only(notes, "Quad").size(), 2u) << "the light's quad and the final pass";
    EXPECT_TRUE(
        InOrder(notes, {"Stencil ref 128 read 128 write 255 func 3 pass 0 zfail 0", "Cull 2", "Depth 4", "Quad"}))
        << ::testing::PrintToString(notes);
}

TEST_F(DeferredLightTest, AClosedVolumeSetsTheMarkBitAndItsLightingClearsIt)
{
    ActiveLight& light = AddLight(kLightPoint, Vector3f(0, 0, 5));
    const std::vector<std::string> notes = RenderWithLight(light);
    // Marking: both faces, bit 16 written, depth fail inverts; then the light where the mark is, clearing it.
    EXPECT_TRUE(InOrder(notes, {"Cull 0", "Depth 4", "Stencil ref 192 read 255 write 16 func 8 pass 0 zfail 5",
                                "Stencil ref 144 read 144 write 16 func 3 pass 1 zfail 1", "Cull 2", "Depth 4"}))
        << ::testing::PrintToString(notes);
}

TEST_F(DeferredLightTest, MixedAndLayerExcludingLightsReadTheirStencilMasks)
{
    ActiveLight& mixed = AddLight(kLightDirectional, Vector3f(0, 0, 0));
    mixed.bakeKind = kLightBakeMixed;
    std::vector<std::string> notes = RenderWithLight(mixed);
    EXPECT_TRUE(InOrder(notes, {"Stencil ref 192 read 192 write 255 func 3 pass 0 zfail 0"}))
        << ::testing::PrintToString(notes);

    // Layer 4 is the second layer some light leaves out: it owns bit 2.
    m_Sources.clear();
    m_Results->visibleObjects.clear();
    AddSceneLight(kLightPoint, Vector3f(0, 0, -3), 0)->SetCullingMask(~(1u << 1));
    AddSceneLight(kLightPoint, Vector3f(0, 0, -3), 0)->SetCullingMask(~(1u << 4));
    mixed.bakeKind = kLightBakeRealtime;
    mixed.cullingMask = ~(1u << 4);
    notes = RenderWithLight(mixed);
    EXPECT_TRUE(InOrder(notes, {"Stencil ref 128 read 132 write 255 func 3 pass 0 zfail 0"}))
        << ::testing::PrintToString(notes);
}

TEST_F(DeferredLightTest, LightsAddInHighDynamicRangeAndMultiplyOtherwise)
{
    ActiveLight& light = AddLight(kLightDirectional, Vector3f(0, 0, 0));
    Material* material = GetDeferredShadingMaterial();
    ASSERT_NE(material, nullptr);
    for (bool hdr : {true, false}) {
        m_Sources.clear();
        m_Results->visibleObjects.clear();
        m_Camera->SetHDR(hdr);
        RenderWithLight(light);
        m_Loop->ReleaseBuiltinTextures();
        EXPECT_EQ(material->GetFloat(FastPropertyName("_SrcBlend")), hdr ? 1.0f : 2.0f) << hdr;
        EXPECT_EQ(material->GetFloat(FastPropertyName("_DstBlend")), hdr ? 1.0f : 0.0f) << hdr;
    }
}

TEST_F(DeferredLightTest, ASpotsLightMatrixMapsItsConeEdgeToOneAndItsAxisToTheMiddle)
{
    ActiveLight& spot = AddLight(kLightSpot, Vector3f(1, 2, 3));
    LightState& state = *spot.state;
    state.spotCotangent = 1.0f / std::tan(0.5f * 40.0f * 3.14159265f / 180.0f);
    state.worldToLocal.SetTranslate(Vector3f(-1, -2, -3));
    const Matrix4x4f m = DeferredLightMatrix(spot);
    auto project = [&](const Vector3f& p) {
        const Vector4f v = m.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
        return Vector3f(v.x / v.w, v.y / v.w, 0.0f);
    };
    const Vector3f axis = project(Vector3f(1, 2, 3 + 4));
    // In front of the light w is positive: the shaders light nothing where it is not.
    EXPECT_GT(m.MultiplyVector4(Vector4f(1, 2, 7, 1)).w, 0.0f);
    EXPECT_NEAR(axis.x, 0.5f, 1e-5f);
    EXPECT_NEAR(axis.y, 0.5f, 1e-5f);
    // The cone's edge at depth 4 lies 4 tan(20 degrees) off the axis.
    const float edge = 4.0f / state.spotCotangent;
    EXPECT_NEAR(std::fabs(project(Vector3f(1 + edge, 2, 7)).x - 0.5f), 0.5f, 1e-5f);
    EXPECT_NEAR(std::fabs(project(Vector3f(1, 2 + edge, 7)).y - 0.5f), 0.5f, 1e-5f);
}

// --- Shadows ---------------------------------------------------------------------------------------------------

// One shadowed light drawn as a quad over a deferred object that also casts; the device can draw soft shadows.
class DeferredShadowTest : public DeferredLightTest
{
protected:
    void SetUp() override
    {
        DeferredLightTest::SetUp();
        GetGpuCaps().shaderCaps = 30;
        GetGpuCaps().supportsRenderTextureFormat[kRTFormatDepth] = true;
        Level().shadows = 2;
        m_Casting = MakeMaterial(MakeLitShader({{"DEFERRED", "SHADOWCASTER"}}));
    }
    void TearDown() override
    {
        m_Camera->EndRendering();
        DeferredLightTest::TearDown();
    }

    // A light crossing both planes (so a quad) whose record lists the object at (0, 0, 5) as its caster.
    ActiveLight& AddShadowedLight(int type, int shadowType)
    {
        ActiveLight& light = AddLight(type, Vector3f(0, 0, -1), 1.0f, shadowType);
        light.crossesNearPlane = light.crossesFarPlane = true;
        light.state->spotCotangent = 1.0f;
        light.screenRect = Rectf(0.25f, 0.25f, 0.5f, 0.5f);
        m_Record = std::make_unique<LightShadowRecord>();
        m_Record->lightInstanceID = 7;
        m_Record->lightType = type;
        m_Record->shadowType = shadowType;
        m_Record->resolution = 64;
        light.shadowData = m_Record.get();
        return light;
    }

    // Renders the deferred object (and any others added); the notes of each quad and each draw.
    std::vector<std::string> RenderShadowed()
    {
        LayeredSource& object = Add("a", m_Casting, Vector3f(0, 0, 5));
        m_Record->casterCandidates = {ShadowCaster{&object, AABB(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f))}};
        dynamic_array<RenderObjectData> leftovers(kMemDynamicArray);
        RenderDeferred(leftovers);
        return m_States->Notes({"Shadow keywords", "Draw a"});
    }

    Vector4f BuiltinVector(const char* name)
    {
        int index = -1;
        FindBuiltinVectorParam(name, index);
        return m_States->GetBuiltinParamValues().GetVectorParam(index);
    }

    int GlobalTexture(const char* name)
    {
        const ShaderPropertySheet& sheet = GetShaderPassContext()->globalProperties;
        const int index = sheet.FindProperty(FastPropertyName(name), kShaderPropTexture);
        return index >= 0 ? sheet.GetTextureAt(index).texture : 0;
    }

    Material* m_Casting = nullptr;
    std::unique_ptr<LightShadowRecord> m_Record;
};

TEST_F(DeferredShadowTest, TheQualityLevelsShadowSettingChoosesTheLightsShadowKeywords)
{
    struct Case
    {
        const char* name;
        int quality;
        int lightType;
        int shadowType;
        const char* keywords;
        bool casterDrawn;
    };
    const Case cases[] = {
        {"hard only: a soft light gets hard keywords", 1, kLightSpot, kShadowsSoft, "SHADOWS_DEPTH", true},
        {"all: a soft light stays soft", 2, kLightSpot, kShadowsSoft, "SHADOWS_DEPTH SHADOWS_SOFT", true},
        {"all: a hard light stays hard", 2, kLightSpot, kShadowsHard, "SHADOWS_DEPTH", true},
        {"hard only: a soft point light samples its cube hard", 1, kLightPoint, kShadowsSoft, "SHADOWS_CUBE", true},
        {"none: no map and shadows off", 0, kLightSpot, kShadowsSoft, "SHADOWS_OFF", false},
        // Without the screen-space collector the main light samples its map as it is (the level's spherical
        // projection picks cascades by sphere).
        {"hard only: the sun without its collector", 1, kLightDirectional, kShadowsSoft,
         "SHADOWS_DEPTH SHADOWS_SPLIT_SPHERES", true},
    };
    ReportCapture capture;
    for (const Case& test : cases) {
        m_Sources.clear();
        m_Results->visibleObjects.clear();
        ReleaseActiveLights(m_Results->activeLights);
        m_Results->activeLights = ActiveLights();
        Level().shadows = test.quality;
        AddShadowedLight(test.lightType, test.shadowType);
        const std::vector<std::string> notes = RenderShadowed();
        m_Loop->ReleaseBuiltinTextures();
        // The caster's draws (six cube faces for a point light), then the light's quad, then the final pass with
        // shadows off again.
        std::vector<std::string> expected;
        if (test.casterDrawn)
            expected.push_back("Draw a SHADOWCASTER");
        expected.push_back(std::string("Shadow keywords ") + test.keywords);
        expected.push_back("Shadow keywords SHADOWS_OFF");
        std::vector<std::string> seen;
        for (const std::string& note : notes)
            if (note != "Draw a DEFERRED" && (seen.empty() || seen.back() != note || note.rfind("Draw", 0) != 0))
                seen.push_back(note);
        EXPECT_EQ(seen, expected) << test.name;
        m_Camera->EndRendering();
    }
    EXPECT_NE(capture.Finish().find("Hidden/ScreenSpaceShadows"), std::string::npos);
}

// With the collector found by name the sun is collected first: a quad into a colour-only target of the camera's
// size, drawn with the screen-space keywords (which tell the collector the G-buffer's normals are there). The sun's
// own quad then reads that target as "_ShadowMapTexture"; the depth map and the collected target both go back to
// the pool, and nothing is said about the collector.
TEST_F(DeferredShadowTest, TheSunIsCollectedIntoAScreenTextureThatItsLightQuadReads)
{
    MakeNamedShader("Hidden/ScreenSpaceShadows");
    m_States->quadTexture = "_ShadowMapTexture";
    m_States->SetViewport(RectInt{0, 0, 200, 100});
    AddShadowedLight(kLightDirectional, kShadowsHard);

    ReportCapture capture;
    RenderShadowed();
    const std::vector<std::string> notes = m_States->Notes({"Shadow keywords", "Light target", "Quad reads"});
    ManagerContext::Get().SetManager(ManagerContext::kScriptMapper, nullptr);
    EXPECT_EQ(capture.Finish().find("Hidden/ScreenSpaceShadows"), std::string::npos);
    // Collector quad, sun quad, final pass: three notes each.
    ASSERT_EQ(notes.size(), 9u) << ::testing::PrintToString(notes);
    EXPECT_EQ(notes[0], "Shadow keywords SHADOWS_SCREEN SHADOWS_SPLIT_SPHERES");
    EXPECT_EQ(notes[3], notes[0]);
    const std::string collected = notes[1].substr(std::string("Light target ").size());
    const std::string target = collected.substr(0, collected.find(' '));
    EXPECT_EQ(collected, target + " viewport 200 x 100");
    const RenderSurface* lightTarget = m_Loop->GetBuiltinTexture(kBuiltinTextureGBuffer3)->GetColorSurface();
    char lightTargetText[32];
    std::snprintf(lightTargetText, sizeof lightTargetText, "%p", static_cast<const void*>(lightTarget));
    EXPECT_NE(target, lightTargetText) << "collected into a target of its own";
    EXPECT_EQ(notes[4].rfind(std::string("Light target ") + lightTargetText, 0), 0u) << notes[4];
    EXPECT_EQ(notes[5], "Quad reads _ShadowMapTexture from " + target);
    EXPECT_EQ(notes[6], "Shadow keywords SHADOWS_OFF");

    // Only the G-buffer's textures stay lent.
    m_Loop->ReleaseBuiltinTextures();
    m_Camera->EndRendering();
    GetTemporaryRenderTexturePool()->ReleaseUnused(0);
    EXPECT_EQ(GetTemporaryRenderTexturePool()->GetPooledCount(), 0);
}

TEST_F(DeferredShadowTest, AMapIsKeptForForwardReceiversAndOtherwiseGivenBackOnceTheLightIsDrawn)
{
    TemporaryRenderTexturePool& pool = *GetTemporaryRenderTexturePool();
    for (bool forwardReceiver : {false, true}) {
        m_Sources.clear();
        m_Results->visibleObjects.clear();
        ReleaseActiveLights(m_Results->activeLights);
        m_Results->activeLights = ActiveLights();
        const ActiveLight& light = AddShadowedLight(kLightSpot, kShadowsHard);
        if (forwardReceiver)
            Add("forward", m_ForwardOnly, Vector3f(1, 0, 5));
        m_States->SetViewport(RectInt{0, 0, 200, 100});
        const std::vector<std::string> quads = [&] {
            RenderShadowed();
            return m_States->Notes({"Light target"});
        }();
        // The light drew into target 3 over the camera's viewport again, not into its map.
        ASSERT_FALSE(quads.empty());
        char lightTarget[96];
        std::snprintf(lightTarget, sizeof lightTarget, "Light target %p viewport 200 x 100",
                      static_cast<const void*>(m_Loop->GetBuiltinTexture(kBuiltinTextureGBuffer3)->GetColorSurface()));
        EXPECT_EQ(quads[0], lightTarget);
        ShadowMapCache* cache = m_Camera->GetShadowMapCache();
        const ShadowMapCacheEntry* kept = FindShadowMap(cache, light);
        EXPECT_EQ(kept != nullptr, forwardReceiver) << forwardReceiver;
        if (kept) {
            ASSERT_NE(kept->shadowMap, nullptr);
            EXPECT_EQ(kept->shadowMap->GetWidth(), 64);
            int index = -1;
            ASSERT_TRUE(FindBuiltinMatrixParam("_World2Shadow", index));
            const Matrix4x4f& set = m_States->GetBuiltinParamValues().GetMatrixParam(index);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(set.m_Data[i], kept->worldToShadow[0].m_Data[i]) << i;
        }
        // The lighting shaders read the normals as the G-buffer's target 2.
        EXPECT_NE(GlobalTexture("_CameraGBufferTexture2"), 0);
        for (const char* name : {"_CameraNormalsTexture", "_LastCameraNormalsTexture"})
            EXPECT_EQ(GlobalTexture(name), GlobalTexture("_CameraGBufferTexture2")) << name;
        // Half a texel of the 64-texel map each way.
        const Vector4f offset = BuiltinVector("_ShadowOffsets3");
        EXPECT_FLOAT_EQ(offset.x, 0.5f / 64.0f) << forwardReceiver;
        EXPECT_FLOAT_EQ(offset.y, 0.5f / 64.0f) << forwardReceiver;
        EXPECT_EQ(BuiltinVector("_ShadowOffsets0").x, -offset.x);
        // Only a map given back is free for the pool to drop; the G-buffer's stay lent to the loop.
        const int pooled = pool.GetPooledCount();
        pool.ReleaseUnused(0);
        EXPECT_EQ(pooled - pool.GetPooledCount(), forwardReceiver ? 0 : 1) << forwardReceiver;
        m_Loop->ReleaseBuiltinTextures();
        m_Camera->EndRendering();
    }
}

TEST_F(DeferredShadowTest, AMapTheRenderingAlreadyMadeIsUsedAsItIsAndStaysCached)
{
    ActiveLight& light = AddShadowedLight(kLightPoint, kShadowsHard);
    light.worldPosition = Vector3f(2, 0, -1);
    light.state->m_Shadows.m_Bias = 0.25f;
    light.state->m_Shadows.m_NormalBias = 0.5f;
    ShadowMapCacheEntry made;
    made.shadowMap = GetTemporaryRenderTexturePool()->Get(32, 32, 1, kRTFormatARGB32, 0, 1, 1);
    ASSERT_NE(made.shadowMap, nullptr);
    StoreShadowMap(m_Camera->GetShadowMapCache(), light, made);
    // Not drawn again.
    const std::vector<std::string> notes = RenderShadowed();
    EXPECT_EQ(notes, (std::vector<std::string>{"Draw a DEFERRED", "Shadow keywords SHADOWS_CUBE",
                                               "Shadow keywords SHADOWS_OFF"}));
    const Vector4f positionRange = BuiltinVector("_LightPositionRange");
    EXPECT_EQ(positionRange, Vector4f(2, 0, -1, 0.1f));
    // The receivers take the light's own bias though no map was drawn for it.
    EXPECT_EQ(BuiltinVector("orbel_LightShadowBias"), Vector4f(0.25f, 0.5f, 0, 0));
    EXPECT_FLOAT_EQ(BuiltinVector("_ShadowOffsets1").x, 0.5f / 32.0f);
    const ShadowMapCacheEntry* cached = FindShadowMap(m_Camera->GetShadowMapCache(), light);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->shadowMap, made.shadowMap);
    const int pooled = GetTemporaryRenderTexturePool()->GetPooledCount();
    GetTemporaryRenderTexturePool()->ReleaseUnused(0);
    EXPECT_EQ(GetTemporaryRenderTexturePool()->GetPooledCount(), pooled) << "still lent to the cache";
}
} // namespace
