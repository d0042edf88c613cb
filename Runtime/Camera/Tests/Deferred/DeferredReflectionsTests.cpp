// Deferred reflections on the recording device: the default reflection and the probe boxes drawn into the
// reflections buffer in importance and size order, their plane and stencil states, and the composite.
#include "Runtime/Camera/DeferredReflections.h"
#include "Runtime/Camera/Tests/Support/DeferredFixture.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Lights/ReflectionProbe.h"
#include "Runtime/Lights/ReflectionProbeRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Textures/BuiltinTextures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
std::vector<int> g_ReflectionEvents;
void NoteReflectionEvent(Camera&, int event)
{
    g_ReflectionEvents.push_back(event);
}

class DeferredReflectionsTest : public DeferredShadingTest
{
protected:
    void SetUp() override
    {
        DeferredShadingTest::SetUp();
        if (!GetReflectionProbeRegistry()) {
            CreateReflectionProbeRegistry();
            m_MadeProbeRegistry = true;
        }
        CreateBuiltinTextures();
        m_Settings->m_DeferredReflections = {1, {MakeTextShader(2)->GetInstanceID()}};
        Add("a", m_Deferred, Vector3f(0, 0, -5));
        g_ReflectionEvents.clear();
        SetCameraEventListener(&NoteReflectionEvent);
    }
    void TearDown() override
    {
        SetCameraEventListener(nullptr);
        DestroyBuiltinTextures();
        if (m_MadeProbeRegistry)
            DestroyReflectionProbeRegistry();
        DeferredShadingTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        DeferredShadingTest::RegisterExtraClasses();
        RegisterReflectionProbeClassCallbacks();
    }

    ReflectionProbe* MakeProbe(const Vector3f& position, const Vector3f& size, int importance = 1)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Probe", "Transform", "ReflectionProbe", nullptr);
        gameObject->QueryTransform()->SetPosition(position);
        auto* probe = static_cast<ReflectionProbe*>(gameObject->FindComponentExactClass(ReflectionProbe::kClassID));
        probe->m_BoxSize = size;
        probe->m_Importance = importance;
        GetReflectionProbeRegistry()->AddProbe(*probe);
        return probe;
    }

    // Each quad with the box maximum x it drew with and the reflection material's blend factors.
    std::vector<std::string> Render()
    {
        dynamic_array<RenderObjectData> leftovers(kMemDynamicArray);
        m_Loop->BuildRenderObjectLists(*m_Results);
        m_States->ClearCalls();
        m_States->noteQuadsOf = GetDeferredReflectionsMaterial();
        RenderTexture* first = nullptr;
        RenderTexture* depthNormals = nullptr;
        bool copied = false;
        RenderDeferredShading(*m_Loop, m_Loop->GetOpaqueObjects(), leftovers, first, depthNormals,
                              m_Results->activeLights, copied);
        return m_States->Notes({"Stencil", "Cull", "Depth", "Reflection quad", "Clear"});
    }

    static std::vector<std::string> Quads(const std::vector<std::string>& notes)
    {
        std::vector<std::string> quads;
        for (const std::string& note : notes)
            if (note.rfind("Reflection quad", 0) == 0)
                quads.push_back(note.substr(16));
        return quads;
    }

    float BuiltinW(const char* name) const
    {
        int index = -1;
        FindBuiltinVectorParam(name, index);
        return m_States->GetBuiltinParamValues().GetVectorParam(index).w;
    }

    bool m_MadeProbeRegistry = false;
};

TEST_F(DeferredReflectionsTest, TheDefaultReflectionDrawsFirstThenProbesByImportanceAndLargerBoxesFirst)
{
    // Every box holds the camera and reaches past the far plane: each is a viewport quad, so each draw shows.
    MakeProbe(Vector3f(0, 0, 0), Vector3f(3000, 3000, 3000), 1);
    MakeProbe(Vector3f(0, 0, 0), Vector3f(5000, 5000, 5000), 1);
    MakeProbe(Vector3f(0, 0, 0), Vector3f(2500, 2500, 2500), 0);
    const std::vector<std::string> quads = Quads(Render());
    // The composite is the last quad (pass 1, multiplied for a low-dynamic-range camera).
    // Then the deferred final pass's quad, which leaves the reflection values alone.
    EXPECT_EQ(quads, (std::vector<std::string>{"max inf blend 1 0", "max 1250 blend 5 10", "max 2500 blend 5 10",
                                               "max 1500 blend 5 10", "max 1500 blend 2 0", "max 1500 blend 2 0"}));
    EXPECT_NE(std::find(g_ReflectionEvents.begin(), g_ReflectionEvents.end(), kCameraEventBeforeReflections),
              g_ReflectionEvents.end());
    // Around the probes, after the G-buffer and before the lights.
    const std::vector<int> expected = {kCameraEventAfterGBuffer, kCameraEventBeforeReflections,
                                       kCameraEventAfterReflections, kCameraEventBeforeLighting};
    EXPECT_TRUE(std::search(g_ReflectionEvents.begin(), g_ReflectionEvents.end(), expected.begin(), expected.end()) !=
                g_ReflectionEvents.end())
        << ::testing::PrintToString(g_ReflectionEvents);
    ASSERT_NE(m_Loop->GetBuiltinTexture(kBuiltinTextureReflections), nullptr);
    EXPECT_STREQ(m_Loop->GetBuiltinTexture(kBuiltinTextureReflections)->GetName(), "Deferred Reflections");
}

TEST_F(DeferredReflectionsTest, DrawOrderCountsAProbeThatIsGoneAsImportanceOneWithoutExtent)
{
    ReflectionProbe* small = MakeProbe(Vector3f(0, 0, 0), Vector3f(1, 1, 1), 1);
    ReflectionProbe* urgent = MakeProbe(Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0);
    ReflectionProbe* gone = MakeProbe(Vector3f(0, 0, 0), Vector3f(9, 9, 9), 0);
    const int goneID = gone->GetInstanceID();
    GetReflectionProbeRegistry()->RemoveProbe(*gone);
    DestroyGameObjectHierarchy(*gone->GetGameObjectPtr());
    EXPECT_TRUE(ReflectionProbeDrawOrder(urgent->GetInstanceID(), goneID));
    EXPECT_TRUE(ReflectionProbeDrawOrder(small->GetInstanceID(), goneID)) << "larger boxes first";
    EXPECT_FALSE(ReflectionProbeDrawOrder(goneID, small->GetInstanceID()));
    EXPECT_FALSE(ReflectionProbeDrawOrder(goneID, goneID));
}

TEST_F(DeferredReflectionsTest, BoxesAroundTheCameraDrawTheirFarSideAndOthersMarkThenReadTheMark)
{
    // Around the camera, well inside the far plane: front faces culled, depth greater, no marking.
    MakeProbe(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
    std::vector<std::string> notes = Render();
    auto from = [](const std::vector<std::string>& all, const std::string& first) {
        auto at = std::find(all.begin(), all.end(), first);
        return std::vector<std::string>(at == all.end() ? all.end() : at + 1, all.end());
    };
    std::vector<std::string> probe = from(notes, "Reflection quad max inf blend 1 0");
    EXPECT_TRUE(InOrder(probe, {"Cull 1", "Depth 5", "Stencil ref 128 read 128 write 255 func 3 pass 0 zfail 0"}))
        << ::testing::PrintToString(probe);
    for (const std::string& note : probe)
        EXPECT_EQ(note.find("write 16"), std::string::npos) << note;
    EXPECT_EQ(BuiltinW("orbel_SpecCube1_ProbePosition"), 1.0f) << "the default blend distance";

    // In front of the camera (it looks down +z), crossing neither plane, with no blend distance.
    m_Loop->ReleaseBuiltinTextures();
    GetReflectionProbeRegistry()->RemoveProbe(*GetReflectionProbeRegistry()->GetProbes()[0]);
    MakeProbe(Vector3f(0, 0, 20), Vector3f(4, 4, 4))->m_BlendDistance = 0.0f;
    probe = from(Render(), "Reflection quad max inf blend 1 0");
    EXPECT_TRUE(InOrder(probe, {"Cull 0", "Depth 4", "Stencil ref 128 read 255 write 16 func 8 pass 0 zfail 5",
                                "Stencil ref 144 read 144 write 16 func 3 pass 1 zfail 1"}))
        << ::testing::PrintToString(probe);
    EXPECT_FLOAT_EQ(BuiltinW("orbel_SpecCube1_ProbePosition"), 0.001f);
}

TEST_F(DeferredReflectionsTest, TheCompositeAddsForHighDynamicRangeAndAOnePassShaderIsNotComposited)
{
    m_Camera->SetHDR(true);
    EXPECT_EQ(Quads(Render()), (std::vector<std::string>{"max inf blend 1 0", "max inf blend 1 1"}));
    m_Loop->ReleaseBuiltinTextures();

    m_Camera->SetHDR(false);
    m_Settings->m_DeferredReflections.m_Shader.instanceID = MakeTextShader(1)->GetInstanceID();
    // The default reflection and the final pass, whose quad shows the factors no composite replaced.
    EXPECT_EQ(Quads(Render()), (std::vector<std::string>{"max inf blend 1 0", "max inf blend 5 10"}));
    EXPECT_NE(m_Loop->GetBuiltinTexture(kBuiltinTextureReflections), nullptr) << "the buffer is still filled";
    m_Loop->ReleaseBuiltinTextures();

    // Mode 0: no reflections material, no buffer.
    m_Settings->m_DeferredReflections.m_Mode = 0;
    EXPECT_EQ(GetDeferredReflectionsMaterial(), nullptr);
    Render();
    EXPECT_EQ(m_Loop->GetBuiltinTexture(kBuiltinTextureReflections), nullptr);
}

unsigned int g_WarningMode = 0;
std::string g_Warning;
void NoteReport(const char* message, int, const char*, int, unsigned int mode, int)
{
    if (std::string(message).rfind("Failed to create RenderTexture", 0) != 0)
        return;
    g_Warning = message;
    g_WarningMode = mode;
}

TEST_F(DeferredReflectionsTest, ARefusedBufferIsWarnedWithItsFormatAndNothingIsComposited)
{
    Material* material = GetDeferredReflectionsMaterial();
    ASSERT_NE(material, nullptr);
    const int maxSize = GetGpuCaps().maxRenderTextureSize;
    GetGpuCaps().maxRenderTextureSize = 0;
    SetPreLogHook(&NoteReport);
    ReportCapture capture;
    RenderTexture* buffer = reinterpret_cast<RenderTexture*>(1);
    m_States->ClearCalls();
    m_States->noteQuadsOf = material;
    RenderDeferredReflections(*m_Loop, *material, nullptr, buffer);
    CompositeDeferredReflections(*m_Loop, *material, buffer, false);
    SetPreLogHook(nullptr);
    capture.Finish();
    GetGpuCaps().maxRenderTextureSize = maxSize;
    EXPECT_EQ(buffer, nullptr);
    // A low-dynamic-range camera on a device with 10:10:10:2 targets asks for that format.
    ASSERT_TRUE(GetGpuCaps().SupportsRenderTextureFormat(kRTFormatARGB2101010));
    EXPECT_EQ(g_Warning, "Failed to create RenderTexture with format 8");
    EXPECT_EQ(g_WarningMode, static_cast<unsigned int>(kReportWarning));
    EXPECT_TRUE(Quads(m_States->Notes({"Reflection quad"})).empty());
    EXPECT_EQ(m_Loop->GetBuiltinTexture(kBuiltinTextureReflections), nullptr);
}

// Notes the decode values of its first reflection probe when drawn.
class ProbeNotingSource : public LayeredSource
{
public:
    using LayeredSource::LayeredSource;
    void Render(int, const ShaderChannelMap*, ShaderPassContext&) override
    {
        int cube = -1, decode = -1;
        FindBuiltinTextureParam("orbel_SpecCube0", cube);
        FindBuiltinVectorParam("orbel_SpecCube0_HDR", decode);
        const BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
        char text[64];
        std::snprintf(text, sizeof text, "Object cube %d decode %g", values.GetTextureParam(cube).textureID,
                      values.GetVectorParam(decode).x);
        m_Device.Note(text);
    }
};

TEST_F(DeferredReflectionsTest, GBufferObjectsGetTheBlackCubeOnlyWhenReflectionsComeFromTheBuffer)
{
    m_Sources.clear();
    m_Results->visibleObjects.clear();
    Add<ProbeNotingSource>("probed", m_Deferred, Vector3f(0, 0, -5));
    const int black = GetBlackCubeTexture()->GetDeviceTextureId();
    // The default reflection at intensity 3: its decode values differ from those of no texture.
    GetReflectionProbeRegistry()->SetDefaultReflection(GetBlackCubeTexture()->GetInstanceID(), 3.0f);
    GetReflectionProbeRegistry()->RebuildProbeData();
    const float none = GetTextureHDRDecodeValues(nullptr, 1.0f).x;
    const float defaultDecode = GetReflectionProbeRegistry()->GetDefaultBlendData().probes[0].hdrDecodeValues.x;
    ASSERT_NE(none, defaultDecode);
    char on[64], off[64];
    std::snprintf(on, sizeof on, "Object cube %d decode %g", black, none);
    std::snprintf(off, sizeof off, "Object cube %d decode %g", black, defaultDecode);

    Render();
    EXPECT_EQ(m_States->Notes({"Object"}), (std::vector<std::string>{on}));
    m_Loop->ReleaseBuiltinTextures();
    m_Settings->m_DeferredReflections.m_Mode = 0;
    Render();
    EXPECT_EQ(m_States->Notes({"Object"}), (std::vector<std::string>{off}));
}
} // namespace
