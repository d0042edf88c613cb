// The light pre-pass on the recording device: the base pass's stencil references, each light's passes limited by
// them, the final pass over the light buffer (a small buffer of no light without lights), and what is left to
// the forward run.
#include "Runtime/Camera/PrePassRenderLoop.h"
#include "Runtime/Camera/ShadowRendering.h"
#include "Runtime/Camera/Tests/Support/DeferredFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
StateNotingDevice* g_EventDevice = nullptr;
void NoteEventOnDevice(Camera&, int event)
{
    if (g_EventDevice)
        g_EventDevice->Note("Event " + std::to_string(event));
}

class PrePassTest : public DeferredShadingTest
{
protected:
    void SetUp() override
    {
        DeferredShadingTest::SetUp();
        m_Settings->m_LegacyDeferred = {1, {MakeTextShader(2)->GetInstanceID()}};
        m_PrePass = MakeMaterial(MakeLitShader({{"PREPASSBASE", "PREPASSFINAL"}}));
        m_States->noteClearColors = true;
        g_EventDevice = m_States.get();
        SetCameraEventListener(&NoteEventOnDevice);
    }
    void TearDown() override
    {
        SetCameraEventListener(nullptr);
        g_EventDevice = nullptr;
        ReleasePrePassResources();
        DeferredShadingTest::TearDown();
    }

    std::vector<std::string> RenderPrePassNotes(dynamic_array<RenderObjectData>& leftovers)
    {
        m_Loop->BuildRenderObjectLists(*m_Results);
        m_States->ClearCalls();
        RenderTexture* normals = nullptr;
        RenderTexture* depthNormals = nullptr;
        m_BasePassDepth = false;
        RenderPrePass(*m_Loop, m_Loop->GetOpaqueObjects(), leftovers, normals, depthNormals, m_Results->activeLights,
                      m_BasePassDepth);
        m_NormalsSpec = normals;
        return m_States->Notes({"Stencil", "Draw ", "Batch ", "Clear", "Cull", "Depth", "Quad", "Event"});
    }
    std::vector<std::string> RenderPrePassNotes()
    {
        dynamic_array<RenderObjectData> leftovers(kMemDynamicArray);
        return RenderPrePassNotes(leftovers);
    }

    // The notes after the base pass (event 5) up to the end of the lighting (event 7).
    static std::vector<std::string> LightNotes(const std::vector<std::string>& notes)
    {
        auto begin = std::find(notes.begin(), notes.end(), "Event 6");
        auto end = std::find(notes.begin(), notes.end(), "Event 7");
        return std::vector<std::string>(begin, end);
    }

    Material* m_PrePass = nullptr;
    RenderTexture* m_NormalsSpec = nullptr;
    bool m_BasePassDepth = false;
};

TEST_F(PrePassTest, WithoutLightsTheFinalPassReadsASmallBufferOfNoLight)
{
    Add("a", m_PrePass, Vector3f(0, 0, 5));
    for (bool hdr : {false, true}) {
        m_Camera->SetHDR(hdr);
        const std::vector<std::string> notes = RenderPrePassNotes();
        RenderTexture* buffer = m_Loop->GetBuiltinTexture(kBuiltinTexturePrePassLight);
        ASSERT_NE(buffer, nullptr) << hdr;
        EXPECT_STREQ(buffer->GetName(), "Fake Light Buffer");
        EXPECT_EQ(buffer->GetWidth(), 16);
        EXPECT_EQ(buffer->GetHeight(), 16);
        EXPECT_TRUE(InOrder(notes, {"Event 6", hdr ? "Clear 1 to 0 0 0 0" : "Clear 1 to 1 1 1 1", "Event 7", "Event 8",
                                    "Draw a PREPASSFINAL", "Event 9"}))
            << ::testing::PrintToString(notes);
        ASSERT_NE(m_NormalsSpec, nullptr);
        EXPECT_STREQ(m_NormalsSpec->GetName(), "Deferred NormalsSpec");
        m_Loop->ReleaseBuiltinTextures();
    }
}

TEST_F(PrePassTest, EventsRunInOrderAndTheStencilIsClearedBeforeTheFinalPassWhenAsked)
{
    Add("a", m_PrePass, Vector3f(0, 0, 5));
    AddLight(kLightDirectional, Vector3f(0, 0, 0));
    std::vector<std::string> notes = RenderPrePassNotes();
    const std::vector<std::string> events = {"Event 4", "Draw a PREPASSBASE",  "Event 5", "Event 6", "Quad", "Event 7",
                                             "Event 8", "Draw a PREPASSFINAL", "Event 9"};
    EXPECT_TRUE(InOrder(notes, events)) << ::testing::PrintToString(notes);
    EXPECT_TRUE(Only(notes, "Clear 4").empty());
    RenderTexture* buffer = m_Loop->GetBuiltinTexture(kBuiltinTexturePrePassLight);
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer->GetName(), "Light Buffer");
    // The low-dynamic-range buffer starts at ones and is multiplied into.
    EXPECT_TRUE(InOrder(notes, {"Event 6", "Clear 1 to 1 1 1 1", "Quad"})) << ::testing::PrintToString(notes);
    m_Loop->ReleaseBuiltinTextures();

    m_Camera->SetClearStencilAfterLightingPass(true);
    notes = RenderPrePassNotes();
    EXPECT_TRUE(InOrder(notes, {"Event 7", "Clear 4", "Event 8"})) << ::testing::PrintToString(notes);
}

TEST_F(PrePassTest, LightsReachTheObjectsTheirBakingAndLayersAllow)
{
    struct Case
    {
        const char* what;
        int bakeKind;
        bool lightmappedObject;
        std::vector<std::string> expected;
    };
    // A point light holding the camera: drawn without marking, its far side with depth greater.
    const std::vector<Case> cases = {
        {"real-time light on a lightmapped object",
         kLightBakeRealtime,
         true,
         {"Draw a PREPASSBASE st=1", "Stencil ref 128 read 128 write 255 func 3 pass 0 zfail 0", "Cull 1", "Depth 5"}},
        {"mixed light: only objects with bit 6",
         kLightBakeMixed,
         false,
         {"Stencil ref 192 read 192 write 255 func 3 pass 0 zfail 0", "Cull 1", "Depth 5"}},
        {"baked light: dynamic objects, then lightmapped ones",
         kLightBakeBaked,
         false,
         {"Stencil ref 192 read 192 write 255 func 3 pass 0 zfail 0",
          "Stencil ref 128 read 192 write 255 func 3 pass 0 zfail 0"}},
    };
    for (const Case& c : cases) {
        m_Sources.clear();
        m_Results->visibleObjects.clear();
        ReleaseActiveLights(m_Results->activeLights);
        m_Results->activeLights = ActiveLights();
        LayeredSource& object = Add("a", m_PrePass, Vector3f(0, 0, 5));
        if (c.lightmappedObject)
            object.m_LightmapIndex = 3;
        ActiveLight& light = AddLight(kLightPoint, Vector3f(0, 0, 1));
        light.crossesNearPlane = true;
        light.bakeKind = c.bakeKind;
        const std::vector<std::string> notes = RenderPrePassNotes();
        EXPECT_TRUE(InOrder(notes, c.expected)) << c.what << ": " << ::testing::PrintToString(notes);
        // The base pass: 128 for the lightmapped object, 192 for the dynamic ones.
        const std::vector<std::string> refs = DrawReferences(notes);
        ASSERT_FALSE(refs.empty()) << c.what;
        EXPECT_EQ(refs[0], c.lightmappedObject ? "a: Stencil ref 128 read 255 write 239 func 8 pass 2 zfail 0"
                                               : "a: Stencil ref 192 read 255 write 239 func 8 pass 2 zfail 0")
            << c.what;
        m_Loop->ReleaseBuiltinTextures();
    }
}

TEST_F(PrePassTest, ABakedLightsTwoPassesCarryTheFadeVectors)
{
    Add("a", m_PrePass, Vector3f(0, 0, 5));
    ActiveLight& light = AddLight(kLightDirectional, Vector3f(0, 0, 0));
    light.bakeKind = kLightBakeBaked;
    light.state->m_Shadows.m_Strength = 0.75f;
    Level().shadowDistance = 40.0f;
    const Vector4f f = GetLightShadowData(*m_Camera, 1.0f);
    auto quad = [](const char* name, float x, float y, float z, float w) {
        char text[96];
        std::snprintf(text, sizeof text, "Quad %s %g %g %g %g", name, x, y, z, w);
        return std::string(text);
    };
    m_States->quadVector = "orbel_LightmapFade";
    std::vector<std::string> notes = LightNotes(RenderPrePassNotes());
    EXPECT_EQ(Only(notes, "Quad "), (std::vector<std::string>{quad("orbel_LightmapFade", f.x, f.y, 0, 0),
                                                              quad("orbel_LightmapFade", f.x, f.y, f.z, f.w)}))
        << ::testing::PrintToString(notes);
    m_Loop->ReleaseBuiltinTextures();
    m_States->quadVector = "_LightShadowData";
    notes = LightNotes(RenderPrePassNotes());
    EXPECT_EQ(Only(notes, "Quad "), (std::vector<std::string>{quad("_LightShadowData", 0.25f, f.y, f.z, f.w),
                                                              quad("_LightShadowData", 0.25f, f.y, 0, 0)}))
        << ::testing::PrintToString(notes);
}

TEST_F(PrePassTest, ALayerALightLeavesOutOwnsABitThatLightsPassesSkip)
{
    // Layer 4 is the only layer a registered light leaves out: it owns bit 3.
    AddSceneLight(kLightPoint, Vector3f(0, 0, -3), 0)->SetCullingMask(~(1u << 4));
    Add("a", m_PrePass, Vector3f(0, 0, 5), 4);
    ActiveLight& light = AddLight(kLightDirectional, Vector3f(0, 0, 0));
    light.cullingMask = ~(1u << 4);
    const std::vector<std::string> notes = RenderPrePassNotes();
    const std::vector<std::string> refs = DrawReferences(notes);
    ASSERT_FALSE(refs.empty());
    EXPECT_EQ(refs[0], "a: Stencil ref 200 read 255 write 239 func 8 pass 2 zfail 0");
    EXPECT_TRUE(InOrder(LightNotes(notes), {"Stencil ref 128 read 136 write 255 func 3 pass 0 zfail 0", "Quad"}))
        << ::testing::PrintToString(notes);
}

TEST_F(PrePassTest, AClosedLightVolumeIsMarkedAndItsPassClearsTheMark)
{
    Add("a", m_PrePass, Vector3f(0, 0, 5));
    AddLight(kLightPoint, Vector3f(0, 0, 5));
    const std::vector<std::string> notes = LightNotes(RenderPrePassNotes());
    EXPECT_TRUE(InOrder(notes, {"Cull 0", "Depth 4", "Stencil ref 192 read 255 write 16 func 8 pass 0 zfail 5",
                                "Stencil ref 144 read 144 write 16 func 3 pass 1 zfail 1", "Cull 2", "Depth 4"}))
        << ::testing::PrintToString(notes);
}

TEST_F(PrePassTest, ObjectsWithoutPrePassPassesAreLeftToTheForwardRun)
{
    Add("a", m_PrePass, Vector3f(0, 0, 5));
    Add("b", m_ForwardOnly, Vector3f(0, 0, 6));
    dynamic_array<RenderObjectData> leftovers(kMemDynamicArray);
    const std::vector<std::string> notes = RenderPrePassNotes(leftovers);
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(static_cast<ForwardTestSource*>(leftovers[0].visibleNode->source)->name, "b");
    for (const std::string& note : notes)
        EXPECT_EQ(note.find("Draw b"), std::string::npos) << note;
    m_Loop->ReleaseBuiltinTextures();

    // Through the dispatch: the left-over is drawn forward after the pre-pass.
    InstallPrePassRenderLoop();
    m_States->ClearCalls();
    DoRenderLoop(m_Camera->GetRenderLoop(), kRenderPathPrePass, *m_Results, nullptr, false);
    SetPrePassRenderLoop(nullptr);
    m_Camera->GetRenderLoop().ReleaseBuiltinTextures();
    EXPECT_TRUE(
        InOrder(m_States->Notes({"Draw "}), {"Draw a PREPASSBASE", "Draw a PREPASSFINAL", "Draw b FORWARDBASE"}))
        << ::testing::PrintToString(m_States->Notes({"Draw "}));
}

TEST_F(PrePassTest, OnlyLegacyOpenGLThatAsksForItAndOpenGLES2DrawABasePassDepthTexture)
{
    Add("a", m_PrePass, Vector3f(0, 0, 5));
    struct Case
    {
        GfxRendererKind renderer;
        bool capsFlag;
        bool basePassDepth;
    };
    const Case cases[] = {{kGfxRendererOpenGL, true, true},
                          {kGfxRendererOpenGL, false, false},
                          {kGfxRendererOpenGLES20, false, true},
                          {kGfxRendererOpenGLCore, true, false}};
    GetGpuCaps().supportsRenderTextureFormat[kRTFormatDepth] = 1;
    for (const Case& c : cases) {
        m_States->SetRendererKind(c.renderer);
        GetGpuCaps().needsBasePassDepthTexture = c.capsFlag;
        RenderPrePassNotes();
        EXPECT_EQ(m_BasePassDepth, c.basePassDepth) << c.renderer << " " << c.capsFlag;
        ASSERT_NE(m_NormalsSpec, nullptr);
        EXPECT_STREQ(m_NormalsSpec->GetName(), c.basePassDepth ? "Deferred BasePassDepth" : "Deferred NormalsSpec");
        m_Loop->ReleaseBuiltinTextures();
    }
    GetGpuCaps().needsBasePassDepthTexture = false;
}
} // namespace

namespace {
// Both passes draw each object's depth: they must batch alike, since vertices batched differently land at a
// slightly different depth and the final pass's test against the base pass's fails there.
TEST_F(PrePassTest, TheFinalPassBatchesAsTheBasePassDoes)
{
    // Layer 4 owns a stencil bit, so "b" draws with another reference than "a" and "c".
    AddSceneLight(kLightPoint, Vector3f(0, 0, -3), 0)->SetCullingMask(~(1u << 4));
    Add("a", m_PrePass, Vector3f(0, 0, 5)).batchable = true;
    Add("b", m_PrePass, Vector3f(0, 0, 6), 4).batchable = true;
    Add("c", m_PrePass, Vector3f(0, 0, 7)).batchable = true;
    const std::vector<std::string> notes = RenderPrePassNotes();
    std::vector<std::string> base, final;
    for (const std::string& note : notes) {
        if (note.rfind("Draw ", 0) != 0 && note.rfind("Batch ", 0) != 0)
            continue;
        const size_t space = note.rfind(' ');
        const std::string objects = note.substr(note.find(' ') + 1, space - note.find(' ') - 1);
        (note.compare(space + 1, std::string::npos, "PREPASSBASE") == 0 ? base : final).push_back(objects);
    }
    EXPECT_EQ(base.size(), 3u) << ::testing::PrintToString(notes);
    EXPECT_EQ(final, base) << ::testing::PrintToString(notes);
}
} // namespace
