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
    EXPECT_NEAR(axis.x, 0.5f, 1e-5f);
    EXPECT_NEAR(axis.y, 0.5f, 1e-5f);
    // The cone's edge at depth 4 lies 4 tan(20 degrees) off the axis.
    const float edge = 4.0f / state.spotCotangent;
    EXPECT_NEAR(std::fabs(project(Vector3f(1 + edge, 2, 7)).x - 0.5f), 0.5f, 1e-5f);
    EXPECT_NEAR(std::fabs(project(Vector3f(1, 2 + edge, 7)).y - 0.5f), 0.5f, 1e-5f);
}
} // namespace
