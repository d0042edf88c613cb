#include "Runtime/Camera/Blitter.h"
#include "Runtime/Camera/DepthRendering.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderPathDispatch.h"
#include "Runtime/Camera/ShadowRendering.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/Support/ForwardLoopFixture.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Lights/RenderSettings.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/TexturePropertyInfo.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {
// A forward test renderer that also makes render nodes, as the replacement and depth passes draw through them.
class NodeTestSource : public ForwardTestSource
{
public:
    using ForwardTestSource::ForwardTestSource;
    int AddAsRenderNode(RenderNodeQueue& queue, int32_t a, int32_t b, int tagID) override
    {
        return queue.AddRenderer(*this, a, b, tagID);
    }
};

std::vector<std::string>* g_Events = nullptr;

void NoteEvent(Camera& camera, int event)
{
    const RenderLoop& loop = camera.GetRenderLoop();
    g_Events->push_back(std::to_string(event) + " [" + std::to_string(loop.m_QueueRangeStart) + ", " +
                        std::to_string(loop.m_QueueRangeEnd) + ")");
}

// Notes whether fog is on when the forward loop reaches its queue.
class FogProbe : public RenderQueueHook
{
public:
    explicit FogProbe(RecordingGfxDevice& device) : m_Device(device) {}
    void Render(const CullResults&, ShaderPassContext&) override
    {
        const RenderSettings* settings = RenderSettings::Instance();
        m_Device.Note(std::string("Hook fog ") + (settings && settings->GetUseFog() ? "on" : "off"));
    }

private:
    RecordingGfxDevice& m_Device;
};

class RenderPathTest : public ForwardSceneTest
{
protected:
    void SetUp() override
    {
        ForwardSceneTest::SetUp();
        GetGpuCaps().hasRenderToTexture = true;
        GetGpuCaps().npotRT = 2;
        g_Events = &m_Events;
        SetCameraEventListener(&NoteEvent);
        m_Lit = MakeLitShader({{"FORWARDBASE"}});
        m_Opaque = MakeMaterial(m_Lit);
        m_Transparent = MakeMaterial(m_Lit, 3000);
    }
    void TearDown() override
    {
        SetCameraEventListener(nullptr);
        SetDeferredShadingRenderLoop(nullptr);
        SetPrePassRenderLoop(nullptr);
        g_Events = nullptr;
        ForwardSceneTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        ForwardSceneTest::RegisterExtraClasses();
        RegisterRenderSettingsClassCallbacks();
    }

    // A replacement shader whose sub-shaders carry a "RenderType" value and passes of the given light modes.
    ResolvedMaterialShader MakeReplacement(const std::vector<std::pair<std::string, std::vector<std::string>>>& subs)
    {
        auto shader = std::make_unique<ParsedShader>();
        for (const auto& [type, modes] : subs) {
            SubShader* subShader = new SubShader();
            subShader->tags[ShaderTag::GetOrCreateID("RenderType")] = ShaderTag::GetOrCreateID(type.c_str());
            for (const std::string& mode : modes)
                subShader->AddPass(MakePass(mode));
            subShader->UpdateFlags();
            shader->AddSubShader(subShader);
        }
        shader->UpdateActiveSubShader();
        ResolvedMaterialShader resolved;
        resolved.instanceID = AddTestShader(std::move(shader));
        resolved.parsed = GetShader(resolved.instanceID);
        return resolved;
    }

    // A lit shader tagged with a "RenderType" value.
    int MakeTypedShader(const char* type, const std::vector<std::string>& modes)
    {
        const int id = MakeLitShader({modes});
        SubShader& subShader = GetShader(id)->GetSubShader(0);
        subShader.tags[ShaderTag::GetOrCreateID("RenderType")] = ShaderTag::GetOrCreateID(type);
        return id;
    }

    std::vector<std::string> m_Events;
    int m_Lit = 0;
    Material* m_Opaque = nullptr;
    Material* m_Transparent = nullptr;
};

TEST_F(RenderPathTest, ForwardPathRunsOpaqueThenTransparentWithTheStageEventsAndNoDepthStep)
{
    m_Camera->SetDepthTextureMode(3);
    MakeObject("wall", m_Opaque, Vector3f(0, 0, -5));
    MakeObject("glass", m_Transparent, Vector3f(0, 0, -3));
    m_Device.ClearCalls();
    DoRenderLoop(m_Camera->GetRenderLoop(), kRenderPathForward, *m_Results, nullptr, false);

    EXPECT_EQ(DrawNotes(), (std::vector<std::string>{"Draw wall FORWARDBASE", "Draw glass FORWARDBASE"}));
    EXPECT_EQ(m_Events, (std::vector<std::string>{"10 [0, 2501)", "11 [0, 2501)", "14 [0, 2501)", "15 [0, 2501)",
                                                  "12 [0, 2501)", "13 [0, 2501)", "16 [2501, 5000)",
                                                  "17 [2501, 5000)"}));
    // Without filters nothing is grabbed, even for a camera whose clear would ask for a grab.
    m_Camera->SetClearFlags(kCameraClearDepthOnly);
    EXPECT_EQ(GrabForImageFilters(m_Camera->GetRenderLoop(), false, false), nullptr);
    EXPECT_TRUE(CallsStartingWith("GrabIntoRenderTexture").empty());
    EXPECT_EQ(m_Camera->GetRenderLoop().GetCullResults(), nullptr);
}

namespace {
// The texture a global texture property holds, 0 when it is not set.
int GlobalTexture(const char* name)
{
    const ShaderPropertySheet& sheet = GetShaderPassContext()->globalProperties;
    const int index = sheet.FindProperty(FastPropertyName(name), kShaderPropTexture);
    return index < 0 ? 0 : sheet.GetTextureAt(index).texture;
}
} // namespace

TEST_F(RenderPathTest, AForwardCameraDrawsItsDepthTextureFromTheVisibleCastersBeforeTheOpaqueRun)
{
    GetGpuCaps().hasNativeDepthTexture = true;
    Material* caster = MakeMaterial(MakeTypedShader("Opaque", {"FORWARDBASE", "SHADOWCASTER"}));
    MakeObject<NodeTestSource>("wall", caster, Vector3f(0, 0, -5));
    MakeObject<NodeTestSource>("glass", MakeMaterial(MakeTypedShader("Opaque", {"FORWARDBASE", "SHADOWCASTER"}), 3000),
                               Vector3f(0, 0, -3));
    const std::vector<std::string> forward{"Draw wall FORWARDBASE", "Draw glass FORWARDBASE"};
    std::vector<std::string> withDepth{"Draw wall SHADOWCASTER"};
    withDepth.insert(withDepth.end(), forward.begin(), forward.end());
    struct Case
    {
        int mode;
        bool screenSpaceSunShadows;
        bool nativeDepth;
        bool drawsDepth;
    };
    // Depth-normals alone: without the built-in depth-normals shader nothing is drawn for it.
    for (const Case& c : {Case{0, false, true, false}, Case{1, false, true, true}, Case{2, false, true, false},
                          Case{0, true, true, true}, Case{1, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " screen shadows " << c.screenSpaceSunShadows
                                        << " native depth " << c.nativeDepth);
        GetGpuCaps().hasNativeDepthTexture = c.nativeDepth;
        SetUseScreenSpaceShadows(c.screenSpaceSunShadows);
        m_Results->activeLights.hasDirectionalShadows = c.screenSpaceSunShadows;
        m_Camera->SetDepthTextureMode(c.mode);
        GetShaderPassContext()->globalProperties.Clear(false);
        RenderLoop& loop = m_Camera->GetRenderLoop();
        m_Device.ClearCalls();
        DoRenderLoop(loop, kRenderPathForward, *m_Results, nullptr, false);
        SetUseScreenSpaceShadows(false);
        EXPECT_EQ(DrawNotes(), c.drawsDepth ? withDepth : forward);
        RenderTexture* depth = loop.GetBuiltinTexture(kBuiltinTextureDeferredDepth);
        ASSERT_EQ(depth != nullptr, c.drawsDepth);
        EXPECT_EQ(loop.GetBuiltinTexture(kBuiltinTextureDepthNormals), nullptr);
        if (depth) {
            EXPECT_STREQ(depth->GetName(), "Camera DepthTexture");
            EXPECT_EQ(depth->GetColorFormat(), kRTFormatDepth);
            const int id = GetShaderTextureInfo(*depth).textureId;
            EXPECT_NE(id, 0);
            EXPECT_EQ(GlobalTexture("_CameraDepthTexture"), id);
            EXPECT_EQ(GlobalTexture("_LastCameraDepthTexture"), id);
            // The camera's own target is current again for the opaque run.
            EXPECT_NE(RenderTexture::GetActive(), depth);
        } else {
            EXPECT_EQ(GlobalTexture("_CameraDepthTexture"), 0);
        }
        loop.ReleaseBuiltinTextures();
    }
}

// The deferred stand-in draws the first object and leaves the rest.
void DrawFirstLeaveRest(RenderLoop&, dynamic_array<RenderObjectData>& opaque,
                        dynamic_array<RenderObjectData>& leftovers, RenderTexture*&, RenderTexture*&,
                        const ActiveLights&, bool&)
{
    for (size_t index = 1; index < opaque.size(); ++index)
        leftovers.push_back(opaque[index]);
}

TEST_F(RenderPathTest, DeferredLeftoversDrawForwardWithFogOffAndFogComesBack)
{
    RenderSettings* settings = Produce<RenderSettings>();
    ASSERT_NE(settings, nullptr);
    settings->Reset();
    ManagerContext::Get().SetManager(ManagerContext::kRenderSettings, settings);
    settings->SetUseFog(true);
    FogProbe probe(m_Device);
    GetCameraRenderList().AddRenderQueueHook(probe, 2000);
    SetDeferredShadingRenderLoop(&DrawFirstLeaveRest);
    MakeObject("gbuffer", m_Opaque, Vector3f(0, 0, -5));
    MakeObject("leftover", m_Opaque, Vector3f(0, 0, -6));
    m_Device.ClearCalls();

    DoRenderLoop(m_Camera->GetRenderLoop(), kRenderPathDeferred, *m_Results, nullptr, false);
    EXPECT_EQ(DrawNotes(), (std::vector<std::string>{"Hook fog off", "Draw leftover FORWARDBASE"}));
    EXPECT_TRUE(settings->GetUseFog());
    GetCameraRenderList().RemoveRenderQueueHook(probe);
    ManagerContext::Get().SetManager(ManagerContext::kRenderSettings, nullptr);
}

// What a deferred loop draws into, and the depth it has there.
struct DeferredTarget
{
    RenderTexture* texture = nullptr;
    int depthFormat = -1;
};
DeferredTarget g_DeferredTarget;
void NoteTheTargetLeaveEverything(RenderLoop& loop, dynamic_array<RenderObjectData>& opaque,
                                  dynamic_array<RenderObjectData>& leftovers, RenderTexture*& first,
                                  RenderTexture*& depthNormals, const ActiveLights&, bool& depthCopied)
{
    first = depthNormals = nullptr;
    depthCopied = false;
    g_DeferredTarget.texture = loop.GetCamera().GetCurrentTargetTexture();
    g_DeferredTarget.depthFormat = g_DeferredTarget.texture ? g_DeferredTarget.texture->GetDepthFormat() : -1;
    leftovers.assign(opaque.begin(), opaque.end());
}

// The deferred loop shares the target's depth and stencil with its G-buffer: a camera drawing to the screen, or into
// a texture without stencil, gets a texture of its own with both for the render; one with stencil keeps its target.
// What the loop leaves draws forward between events 10 and 11.
TEST_F(RenderPathTest, ADeferredCameraDrawsWhereItHasDepthWithStencil)
{
    GetGpuCaps().hasDeferredRenderLoop = true;
    SetDeferredShadingRenderLoop(&NoteTheTargetLeaveEverything);
    MakeObject("wall", m_Opaque, Vector3f(0, 0, -5));
    RenderTexture* noStencil = Produce<RenderTexture>();
    noStencil->SetWidth(200);
    noStencil->SetHeight(100);
    noStencil->SetDepthFormat(1);
    const struct
    {
        const char* name;
        RenderTexture* target;
        bool own;
    } cases[] = {{"the screen", nullptr, true},
                 {"a texture with stencil", m_Target, false},
                 {"a texture without stencil", noStencil, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Camera->SetTargetTexture(c.target);
        m_Camera->SetRenderingPath(kRenderPathDeferred);
        m_Results->renderingPath = kRenderPathDeferred;
        g_DeferredTarget = DeferredTarget();
        m_Events.clear();
        m_Device.ClearCalls();
        m_Camera->Render(*m_Results);
        ASSERT_NE(g_DeferredTarget.texture, nullptr);
        if (c.own)
            EXPECT_NE(g_DeferredTarget.texture, c.target);
        else
            EXPECT_EQ(g_DeferredTarget.texture, c.target);
        EXPECT_EQ(g_DeferredTarget.depthFormat, kDepthFormat24Stencil);
        EXPECT_EQ(DrawNotes(), (std::vector<std::string>{"Draw wall FORWARDBASE"}));
        ASSERT_GE(m_Events.size(), 2u);
        EXPECT_EQ(m_Events[0].substr(0, 2), "10");
        EXPECT_EQ(m_Events[1].substr(0, 2), "11");
        EXPECT_EQ(m_Camera->GetCurrentTargetTexture(), c.target) << "the render is over";
    }
}

TEST_F(RenderPathTest, UntilTheDeferredLoopsExistTheirPathsDrawEveryOpaqueObjectForward)
{
    for (int path : {kRenderPathPrePass, kRenderPathDeferred}) {
        m_Sources.clear();
        m_Results->visibleObjects.clear();
        MakeObject("a", m_Opaque, Vector3f(0, 0, -5));
        MakeObject("b", m_Transparent, Vector3f(0, 0, -4));
        m_Device.ClearCalls();
        DoRenderLoop(m_Camera->GetRenderLoop(), path, *m_Results, nullptr, false);
        EXPECT_EQ(DrawNotes(), (std::vector<std::string>{"Draw a FORWARDBASE", "Draw b FORWARDBASE"})) << path;
    }
}

// --- Image filters ---------------------------------------------------------------------------------------------

struct FilterCall
{
    RenderTexture* source;
    RenderTexture* destination;
};
std::vector<FilterCall>* g_FilterCalls = nullptr;

void RecordFilter(Component*, RenderTexture* source, RenderTexture* destination)
{
    g_FilterCalls->push_back({source, destination});
}
void RecordFilterAgain(Component* owner, RenderTexture* source, RenderTexture* destination)
{
    RecordFilter(owner, source, destination);
}
void RecordFilterThird(Component* owner, RenderTexture* source, RenderTexture* destination)
{
    RecordFilter(owner, source, destination);
}

TEST_F(RenderPathTest, ThreeFinalFiltersPingPongThroughOneFreshTemporaryReleasedAtTheEnd)
{
    std::vector<FilterCall> calls;
    g_FilterCalls = &calls;
    ImageFilters& filters = m_Camera->GetRenderLoop().GetImageFilters();
    for (ImageFilterCallback callback : {&RecordFilter, &RecordFilterAgain, &RecordFilterThird})
        filters.AddImageFilter(ImageFilterEntry{m_Camera, callback, false, false});
    filters.Prepare(false, false, 0);
    RenderTexture* first = filters.GetFirstTemporary();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "ImageEffects Temp");
    RenderTexture* destination = m_Target;

    filters.DoRender(destination, false, false, false, false);
    ASSERT_EQ(calls.size(), 3u);
    RenderTexture* fresh = calls[0].destination;
    EXPECT_EQ(calls[0].source, first);
    EXPECT_NE(fresh, first);
    EXPECT_NE(fresh, destination);
    EXPECT_EQ(calls[1].source, fresh);
    EXPECT_EQ(calls[1].destination, first);
    EXPECT_EQ(calls[2].source, first);
    EXPECT_EQ(calls[2].destination, destination);
    EXPECT_EQ(filters.GetLastTarget(), destination);
    EXPECT_EQ(filters.GetFirstTemporary(), nullptr);
    // Released: the pool lends the same textures again.
    TemporaryRenderTexturePool& pool = *GetTemporaryRenderTexturePool();
    std::set<RenderTexture*> lent;
    for (int i = 0; i < 3; ++i)
        lent.insert(pool.Get(200, 100, 0, 7, 0, 0, 1));
    EXPECT_TRUE(lent.count(fresh));
    g_FilterCalls = nullptr;
}

TEST_F(RenderPathTest, ACameraWithAFinalFilterRendersIntoTheTemporaryAndTheFilterWritesItsTarget)
{
    std::vector<FilterCall> calls;
    g_FilterCalls = &calls;
    m_Camera->SetClearFlags(kCameraClearSolidColor);
    m_Camera->GetRenderLoop().GetImageFilters().AddImageFilter(ImageFilterEntry{m_Camera, &RecordFilter, false, false});
    MakeObject("wall", m_Opaque, Vector3f(0, 0, -5));
    m_Device.ClearCalls();
    m_Camera->Render(*m_Results);

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].source, m_Target);
    EXPECT_STREQ(calls[0].source->GetName(), "ImageEffects Temp");
    EXPECT_EQ(calls[0].destination, m_Target);
    EXPECT_EQ(DrawNotes(), (std::vector<std::string>{"Draw wall FORWARDBASE"}));
    std::vector<std::string> events;
    for (const std::string& event : m_Events)
        events.push_back(event.substr(0, event.find(' ')));
    EXPECT_EQ(events, (std::vector<std::string>{"10", "11", "14", "15", "12", "13", "16", "17", "18", "19", "20"}));
    // The render is over: the camera draws into its own target again.
    EXPECT_EQ(m_Camera->GetCurrentTargetTexture(), m_Target);
    g_FilterCalls = nullptr;
}

TEST_F(RenderPathTest, FiltersRunInTheOrderOfTheirComponentsAndLeaveWithTheirOwner)
{
    GameObject& gameObject = *m_Camera->GetGameObjectPtr();
    Component* transform = &gameObject.GetComponentAtIndex(0);
    ImageFilters& filters = m_Camera->GetRenderLoop().GetImageFilters();
    filters.AddImageFilter(ImageFilterEntry{m_Camera, &RecordFilter, false, false});
    filters.AddImageFilter(ImageFilterEntry{transform, &RecordFilterAgain, false, false});
    filters.AddImageFilter(ImageFilterEntry{m_Camera, &RecordFilterThird, false, true});
    ASSERT_EQ(filters.GetFinalFilters().size(), 2u);
    EXPECT_EQ(filters.GetFinalFilters()[0].owner, transform);
    EXPECT_EQ(filters.GetFinalFilters()[1].owner, m_Camera);
    EXPECT_EQ(filters.GetAfterOpaqueFilters().size(), 1u);
    filters.RemoveImageFilter(m_Camera, &RecordFilterThird);
    EXPECT_TRUE(filters.GetAfterOpaqueFilters().empty());
    EXPECT_EQ(filters.GetFinalFilters().size(), 2u);
}

TEST_F(RenderPathTest, WithoutRenderTexturesTheFiltersAreSkippedWithTheError)
{
    GetGpuCaps().npotRT = 0;
    ImageFilters& filters = m_Camera->GetRenderLoop().GetImageFilters();
    filters.AddImageFilter(ImageFilterEntry{m_Camera, &RecordFilter, false, false});
    ReportCapture capture;
    filters.Prepare(false, false, 0);
    // The error comes once per process; no other test of this program takes the render textures away.
    static bool s_Reported = false;
    EXPECT_EQ(capture.Contains("can't use image filters (npot-RT are not supported or RT are disabled completely)"),
              !s_Reported);
    s_Reported = true;
    EXPECT_EQ(filters.GetFirstTemporary(), nullptr);
    // With render textures but no temporaries made, no filter is handed a missing image.
    GetGpuCaps().npotRT = 2;
    std::vector<FilterCall> calls;
    g_FilterCalls = &calls;
    filters.DoRender(m_Target, false, false, false, false);
    EXPECT_TRUE(calls.empty());
    g_FilterCalls = nullptr;
}

// --- Blits -----------------------------------------------------------------------------------------------------

// Notes the full-screen quads with the pass bound for them, their corners with the texture coordinate each got,
// and the colour of every clear.
class QuadNotingDevice : public RecordingGfxDevice
{
public:
    QuadNotingDevice(const GpuCaps& caps, const std::map<const GpuProgram*, std::string>& passNames)
        : RecordingGfxDevice(&caps), m_PassNames(passNames)
    {
    }
    void ImmediateTexCoordAll(float x, float y, float z) override
    {
        m_U = x;
        m_V = y;
        RecordingGfxDevice::ImmediateTexCoordAll(x, y, z);
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        points.push_back(Vector3f(x, y, z));
        char text[160];
        std::snprintf(text, sizeof text, "Corner %g %g uv %g %g", x, y, m_U, m_V);
        corners.push_back(text);
        RecordingGfxDevice::ImmediateVertex(x, y, z);
    }
    void ImmediateEnd() override
    {
        auto found = m_PassNames.find(boundPrograms[1]);
        Note("Quad " + (found == m_PassNames.end() ? std::string("?") : found->second));
        quadViews.push_back(GetViewMatrix());
        quadProjections.push_back(GetProjectionMatrix());
        RecordingGfxDevice::ImmediateEnd();
    }
    void Clear(uint32_t flags, const float color[4], float depth, int stencil) override
    {
        char text[160];
        std::snprintf(text, sizeof text, "ClearColor %u %g %g %g %g", flags, color[0], color[1], color[2], color[3]);
        Note(text);
        RecordingGfxDevice::Clear(flags, color, depth, stencil);
    }
    std::vector<std::string> Notes(const char* prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& call : GetCalls())
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }

    std::vector<std::string> corners;
    // Every vertex, and the matrices each quad batch was drawn with.
    std::vector<Vector3f> points;
    std::vector<Matrix4x4f> quadViews;
    std::vector<Matrix4x4f> quadProjections;

private:
    const std::map<const GpuProgram*, std::string>& m_PassNames;
    float m_U = 0.0f;
    float m_V = 0.0f;
};

class BlitTest : public RenderPathTest
{
protected:
    void SetUp() override
    {
        RenderPathTest::SetUp();
        m_Quads = std::make_unique<QuadNotingDevice>(GetGpuCaps(), m_PassNames);
        SetGfxDevice(m_Quads.get());
        m_Material = MakeMaterial(MakeLitShader({{"VERTEX", "VERTEXLM"}}));
        m_Material->SetName("M");
    }
    void TearDown() override
    {
        // The surfaces were made on this device.
        RenderTexture::SetActive(nullptr);
        RenderTexture::ReleaseAll();
        SetGfxDevice(&m_Device);
        m_Quads.reset();
        RenderPathTest::TearDown();
    }

    RenderTexture* MakeTexture(int width, int height)
    {
        RenderTexture* texture = Produce<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }

    std::unique_ptr<QuadNotingDevice> m_Quads;
    Material* m_Material = nullptr;
};

TEST_F(BlitTest, APassOutsideTheMaterialIsReportedAndAllPassesDrawInOrder)
{
    RenderTexture* destination = MakeTexture(64, 64);
    {
        ReportCapture capture;
        Blitter::BlitWithMaterial(nullptr, destination, *m_Material, 3, true, -1, Vector2f(1, 1), Vector2f(0, 0));
        EXPECT_TRUE(capture.Contains("Invalid pass number (3) for Graphics.Blit. Material=M, npasses=2"));
    }
    EXPECT_TRUE(m_Quads->Notes("Quad").empty());
    Blitter::BlitWithMaterial(nullptr, destination, *m_Material, -1, true, -1, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_EQ(m_Quads->Notes("Quad"), (std::vector<std::string>{"Quad VERTEX", "Quad VERTEXLM"}));
    m_Quads->ClearCalls();
    Blitter::BlitWithMaterial(nullptr, destination, *m_Material, 1, true, -1, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_EQ(m_Quads->Notes("Quad"), (std::vector<std::string>{"Quad VERTEXLM"}));
}

TEST_F(BlitTest, AFlippedSourceIsReadWithVFromOneAtTheBottom)
{
    RenderTexture* source = MakeTexture(32, 16);
    RenderTexture* destination = MakeTexture(32, 16);
    for (float sign : {1.0f, -1.0f}) {
        m_Quads->corners.clear();
        source->SetTexelSize(1.0f / 32.0f, sign / 16.0f);
        Blitter::BlitWithMaterial(source, destination, *m_Material, 0, true, -1, Vector2f(1, 1), Vector2f(0, 0));
        const std::vector<std::string> upright{"Corner 0 0 uv 0 0", "Corner 0 1 uv 0 1", "Corner 1 1 uv 1 1",
                                               "Corner 1 0 uv 1 0"};
        const std::vector<std::string> flipped{"Corner 0 0 uv 0 1", "Corner 0 1 uv 0 0", "Corner 1 1 uv 1 0",
                                               "Corner 1 0 uv 1 1"};
        EXPECT_EQ(m_Quads->corners, sign > 0.0f ? upright : flipped);
    }
}

TEST_F(BlitTest, ABlitWithoutSourceCopiesTheRenderingCamerasPixelRectangle)
{
    RenderTexture* destination = MakeTexture(128, 64);
    m_Camera->SetNormalizedViewportRect(Rectf(0.25f, 0.5f, 0.5f, 0.5f));
    GetCameraRenderList().SetCurrentCamera(m_Camera);
    Blitter::Blit(nullptr, destination);
    GetCameraRenderList().SetCurrentCamera(nullptr);
    Blitter::Blit(nullptr, destination);
    EXPECT_EQ(m_Quads->Notes("GrabIntoRenderTexture"),
              (std::vector<std::string>{"GrabIntoRenderTexture 50,50,100,50", "GrabIntoRenderTexture 0,0,128,64"}));
}

TEST_F(BlitTest, TheDepthNormalsTextureIsClearedToTheFlatNormalFirst)
{
    Shader* combine = Produce<Shader>();
    static Shader* s_Combine = nullptr;
    s_Combine = combine;
    SetBuiltinShaderSource([](const char* name) -> Shader* {
        return std::string(name) == "Internal-CombineDepthNormals.shader" ? s_Combine : nullptr;
    });
    RenderTexture* texture = BuildDepthNormalsTexture(*m_Loop);
    SetBuiltinShaderSource(nullptr);
    ReleaseDepthRenderingMaterials();
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Camera DepthNormals");
    EXPECT_EQ(m_Loop->GetBuiltinTexture(kBuiltinTextureDepthNormals), texture);
    const std::vector<std::string> clears = m_Quads->Notes("ClearColor");
    ASSERT_FALSE(clears.empty());
    EXPECT_EQ(clears[0], "ClearColor 1 0.5 0.5 1 1");
    m_Loop->ReleaseBuiltinTextures();
}

Shader* s_TestClearShader = nullptr;

TEST_F(BlitTest, AQuadClearOnAPartialViewportDrawsWithTheClearShaderOnlyWhenItHasEightPasses)
{
    GetGpuCaps().hasClearLimitedToViewport = false;
    InstallCameraRenderSeams();
    const float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    RenderTexture::SetActive(m_Target);
    m_Quads->SetViewport(RectInt{10, 10, 50, 50});
    for (int passes : {7, 8}) {
        // The recording device makes no programs of this text; what counts is that a quad is drawn.
        ReportCapture quiet;
        std::string text = "Shader \"Hidden/Internal-Clear\" { SubShader {\n";
        for (int pass = 0; pass < passes; ++pass)
            text += R"(Pass { Program "vp" { SubProgram "d3d11" { "v" } } Program "fp" { SubProgram "d3d11" { "f" } } })"
                    "\n";
        text += "} }\n";
        s_TestClearShader = Produce<Shader>();
        s_TestClearShader->SetScript(text.c_str(), text.size());
        ASSERT_NE(s_TestClearShader->GetParsedShader(), nullptr);
        SetBuiltinShaderSource([](const char* name) -> Shader* {
            return std::string(name) == "Internal-Clear.shader" ? s_TestClearShader : nullptr;
        });
        EXPECT_EQ(ApplyClearShaderPass(3, nullptr), passes == 8);
        m_Quads->ClearCalls();
        GraphicsHelper::Clear(3, color, 1.0f, 0, nullptr);
        EXPECT_EQ(m_Quads->Notes("Quad").size(), passes == 8 ? 1u : 0u) << passes;
        EXPECT_TRUE(m_Quads->Notes("ClearColor").empty());
        SetBuiltinShaderSource(nullptr);
        // The clear shader is looked up once and forgotten when it goes.
        DeleteObjectKeepFileRecord(s_TestClearShader);
    }
    RemoveCameraRenderSeams();
}

// --- Replacement and shadow-caster depth -----------------------------------------------------------------------

TEST_F(RenderPathTest, ReplacementDrawsEachObjectOncePerPassOfItsMatchingSubShader)
{
    const ResolvedMaterialShader replacement =
        MakeReplacement({{"Transparent", {"VERTEX"}}, {"Opaque", {"VERTEX", "VERTEXLM"}}});
    Material* opaque = MakeMaterial(MakeTypedShader("Opaque", {"FORWARDBASE"}));
    Material* untyped = MakeMaterial(m_Lit);
    for (const char* name : {"a", "b", "c"})
        MakeObject<NodeTestSource>(name, opaque, Vector3f(0, 0, -4));
    MakeObject<NodeTestSource>("plain", untyped, Vector3f(0, 0, -4));
    m_Loop->BuildRenderObjectLists(*m_Results);
    m_Device.ClearCalls();
    RenderWithReplacementFromVisible(*m_Loop, m_Results->visibleObjects, replacement, "RenderType",
                                     *GetShaderPassContext());
    std::vector<std::string> notes = DrawNotes();
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<std::string>{"Draw a VERTEX", "Draw a VERTEXLM", "Draw b VERTEX", "Draw b VERTEXLM",
                                               "Draw c VERTEX", "Draw c VERTEXLM"}));
}

TEST_F(RenderPathTest, ShadowCasterDepthSkipsTransparentQueuesAndShadowsOnlyRenderersBatchesEqualStates)
{
    const int casterShader = MakeTypedShader("Opaque", {"FORWARDBASE", "SHADOWCASTER"});
    Material* caster = MakeMaterial(casterShader);
    Material* late = MakeMaterial(casterShader, 3000);
    NodeTestSource& first = MakeObject<NodeTestSource>("first", caster, Vector3f(0, 0, -4));
    NodeTestSource& second = MakeObject<NodeTestSource>("second", caster, Vector3f(0, 0, -4));
    first.batchable = second.batchable = true;
    MakeObject<NodeTestSource>("glass", late, Vector3f(0, 0, -4));
    NodeTestSource& ghost = MakeObject<NodeTestSource>("ghost", caster, Vector3f(0, 0, -40));
    ghost.m_CastShadows = 3;
    m_Loop->BuildRenderObjectLists(*m_Results);
    m_Device.ClearCalls();
    RenderShadowCasterDepthFromVisible(*m_Loop, m_Results->visibleObjects, ReplacementData(), false,
                                       *GetShaderPassContext());
    EXPECT_EQ(DrawNotes(), (std::vector<std::string>{"Batch first second SHADOWCASTER"}));

    // The depth-normals replacement draws the shadows-only renderer.
    const ResolvedMaterialShader depthNormals = MakeReplacement({{"Opaque", {"VERTEX"}}});
    m_Device.ClearCalls();
    RenderWithReplacementFromVisible(*m_Loop, m_Results->visibleObjects, depthNormals, "RenderType",
                                     *GetShaderPassContext());
    const std::vector<std::string> notes = DrawNotes();
    EXPECT_NE(std::find(notes.begin(), notes.end(), "Draw ghost VERTEX"), notes.end());
}

TEST_F(RenderPathTest, ShadowCasterItemsDoNotBatchWhenBatchingIsOff)
{
    Material* caster = MakeMaterial(MakeTypedShader("Opaque", {"SHADOWCASTER"}));
    NodeTestSource& first = MakeObject<NodeTestSource>("first", caster, Vector3f(0, 0, -4));
    NodeTestSource& second = MakeObject<NodeTestSource>("second", caster, Vector3f(0, 0, -4));
    first.batchable = second.batchable = true;
    m_Loop->BuildRenderObjectLists(*m_Results);
    m_Device.ClearCalls();
    RenderShadowCasterDepthFromVisible(*m_Loop, m_Results->visibleObjects, ReplacementData(), true,
                                       *GetShaderPassContext());
    const std::vector<std::string> notes = DrawNotes();
    EXPECT_EQ(notes.size(), 2u);
    for (const std::string& note : notes)
        EXPECT_EQ(note.rfind("Draw ", 0), 0u) << note;
}

TEST(ReplacementSortKeyTest, PacksSubShaderBatchDepthAndMaterialFromTheTop)
{
    // Depth 1.0f has the bit pattern 0x3F800000: its bits 22-31 are 0xFE.
    EXPECT_EQ(MakeReplacementSortKey(1, 2, 1.0f, 6), (1u << 27) | (2u << 19) | (0xFEu << 9) | (3u << 4));
    // Only the low bits of each part count.
    EXPECT_EQ(MakeReplacementSortKey(33, 0x102, 0.0f, 0x41), (1u << 27) | (2u << 19) | (0u << 4));
}
} // namespace

// --- Sky box ---------------------------------------------------------------------------------------------------

namespace {
RecordingGfxDevice* g_EventLog = nullptr;

void LogEvent(Camera&, int event)
{
    g_EventLog->Note("Event " + std::to_string(event));
}
} // namespace

class SkyboxTest : public RenderPathTest
{
protected:
    void SetUp() override
    {
        RenderPathTest::SetUp();
        m_Settings = Produce<RenderSettings>();
        m_Settings->Reset();
        ManagerContext::Get().SetManager(ManagerContext::kRenderSettings, m_Settings);
        m_Sky = MakeMaterial(MakeLitShader({{"VERTEX", "VERTEXLM"}}));
        g_EventLog = &m_Device;
        SetCameraEventListener(&LogEvent);
    }
    void TearDown() override
    {
        SetCameraEventListener(nullptr);
        g_EventLog = nullptr;
        ManagerContext::Get().SetManager(ManagerContext::kRenderSettings, nullptr);
        RenderPathTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        RenderPathTest::RegisterExtraClasses();
        RegisterSkyboxClassCallbacks();
    }

    // The opaque and transparent objects, the sky events and the device draws (only the sky draws through the
    // device here) of one forward rendering.
    std::vector<std::string> RenderAndNote()
    {
        m_Device.ClearCalls();
        DoRenderLoop(m_Camera->GetRenderLoop(), kRenderPathForward, *m_Results, nullptr, false);
        std::vector<std::string> notes;
        for (const std::string& call : m_Device.GetCalls()) {
            if (call.rfind("DrawBufferRanges", 0) == 0)
                notes.push_back("Sky");
            else if (call.rfind("Draw ", 0) == 0 || call == "Event 14" || call == "Event 15")
                notes.push_back(call);
        }
        return notes;
    }

    RenderSettings* m_Settings = nullptr;
    Material* m_Sky = nullptr;
};

TEST_F(SkyboxTest, TheSkyDrawsEachPassBetweenItsEventsAfterOpaqueAndBeforeTransparentObjects)
{
    MakeObject("wall", m_Opaque, Vector3f(0, 0, -5));
    MakeObject("glass", m_Transparent, Vector3f(0, 0, -3));
    m_Settings->SetSkybox(m_Sky);
    m_Camera->SetClearFlags(kCameraClearSkybox);
    EXPECT_EQ(RenderAndNote(), (std::vector<std::string>{"Draw wall FORWARDBASE", "Event 14", "Sky", "Sky",
                                                         "Event 15", "Draw glass FORWARDBASE"}));

    // Other clear flags, or no material: the events alone.
    const std::vector<std::string> noSky{"Draw wall FORWARDBASE", "Event 14", "Event 15", "Draw glass FORWARDBASE"};
    for (int flags : {kCameraClearSolidColor, kCameraClearDepthOnly, kCameraClearNothing}) {
        m_Camera->SetClearFlags(flags);
        EXPECT_EQ(RenderAndNote(), noSky) << "clear flags " << flags;
    }
    m_Camera->SetClearFlags(kCameraClearSkybox);
    m_Settings->SetSkybox(nullptr);
    EXPECT_EQ(RenderAndNote(), noSky);
}

TEST_F(SkyboxTest, AnEnabledSkyboxComponentOnTheCameraReplacesTheRenderSettingsSky)
{
    m_Settings->SetSkybox(m_Sky);
    m_Camera->SetClearFlags(kCameraClearSkybox);
    Material* own = MakeMaterial(MakeLitShader({{"VERTEX", "VERTEXLM", "FORWARDBASE"}}));
    auto* skybox = static_cast<Skybox*>(AddComponentByName(m_Camera->GetGameObject(), "Skybox"));
    ASSERT_NE(skybox, nullptr);
    EXPECT_EQ(GetCameraSkyboxMaterial(*m_Camera), m_Sky) << "a component without a material";
    skybox->SetMaterial(own);
    EXPECT_EQ(GetCameraSkyboxMaterial(*m_Camera), own);
    EXPECT_EQ(RenderAndNote(), (std::vector<std::string>{"Event 14", "Sky", "Sky", "Sky", "Event 15"}));
    skybox->SetEnabled(false);
    EXPECT_EQ(GetCameraSkyboxMaterial(*m_Camera), m_Sky);
    m_Settings->SetSkybox(nullptr);
    EXPECT_EQ(GetCameraSkyboxMaterial(*m_Camera), nullptr);
}

// The quads of a sky draw, on the blit fixture's noting device.
class SkyGeometryTest : public BlitTest
{
protected:
    Material* MakeSixSided()
    {
        return MakeMaterial(MakeLitShader({{"VERTEX", "VERTEXLM", "FORWARDBASE", "FORWARDADD", "SHADOWCASTER",
                                            "ALWAYS"}}));
    }
};

TEST_F(SkyGeometryTest, ASixPassMaterialDrawsOneFacePerPassAndOthersTheWholeCubePerPass)
{
    Material* sixSided = MakeSixSided();
    ShaderPassContext& context = *GetShaderPassContext();
    // The face each pass draws: the axis all its corners share.
    const struct
    {
        int pass;
        int axis;
        float sign;
        const char* name;
    } faces[] = {{0, 2, 1.0f, "VERTEX"},       {1, 2, -1.0f, "VERTEXLM"},   {2, 0, 1.0f, "FORWARDBASE"},
                 {3, 0, -1.0f, "FORWARDADD"},  {4, 1, 1.0f, "SHADOWCASTER"}, {5, 1, -1.0f, "ALWAYS"}};
    for (const auto& face : faces) {
        m_Quads->ClearCalls();
        m_Quads->points.clear();
        m_Quads->corners.clear();
        DrawSkyboxPass(*sixSided, face.pass, context);
        EXPECT_EQ(m_Quads->Notes("Quad"), std::vector<std::string>{std::string("Quad ") + face.name});
        ASSERT_EQ(m_Quads->points.size(), 4u) << "pass " << face.pass;
        for (const Vector3f& point : m_Quads->points)
            EXPECT_EQ(point[face.axis], face.sign) << "pass " << face.pass;
        // The face's own 0..1 coordinates, one corner each.
        std::set<std::string> uvs;
        for (const std::string& corner : m_Quads->corners)
            uvs.insert(corner.substr(corner.find(" uv ")));
        EXPECT_EQ(uvs, (std::set<std::string>{" uv 0 0", " uv 0 1", " uv 1 0", " uv 1 1"})) << "pass " << face.pass;
    }
    m_Quads->ClearCalls();
    DrawSkyboxPass(*sixSided, 6, context);
    DrawSkyboxPass(*sixSided, -1, context);
    EXPECT_TRUE(m_Quads->Notes("Quad").empty());

    // Two passes: each draws all six faces, the direction from the eye as coordinate.
    m_Quads->points.clear();
    m_Quads->corners.clear();
    DrawSkybox(*m_Material, context);
    EXPECT_EQ(m_Quads->Notes("Quad"), (std::vector<std::string>{"Quad VERTEX", "Quad VERTEXLM"}));
    ASSERT_EQ(m_Quads->points.size(), 48u);
    EXPECT_EQ(m_Quads->corners[0], "Corner -1 -1 uv -1 -1");
}

TEST_F(SkyGeometryTest, TheSkyTurnsWithTheViewButStaysAtTheEyeOnTheFarPlaneAndTheMatricesComeBack)
{
    GfxDevice& device = *m_Quads;
    Matrix4x4f view;
    view.SetTranslate(Vector3f(3, -2, 7));
    view.Get(0, 0) = 0.0f;
    view.Get(0, 2) = 1.0f;
    view.Get(2, 0) = -1.0f;
    view.Get(2, 2) = 0.0f;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 2.0f, 0.3f, 100.0f);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(5, 5, 5));
    // A new view resets the world matrix: the view first.
    device.SetViewMatrix(view.GetPtr());
    device.SetWorldMatrix(world.GetPtr());
    device.SetProjectionMatrix(projection);
    m_Quads->quadViews.clear();
    m_Quads->quadProjections.clear();
    DrawSkybox(*m_Material, *GetShaderPassContext());

    ASSERT_EQ(m_Quads->quadViews.size(), 2u);
    const Matrix4x4f& skyView = m_Quads->quadViews[0];
    const Matrix4x4f& skyProjection = m_Quads->quadProjections[0];
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(skyView.Get(row, 3), 0.0f) << "row " << row;
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(skyView.Get(row, column), view.Get(row, column));
    }
    // Every point lands on the far plane: clip z equals clip w.
    for (const Vector3f& point : {Vector3f(0.3f, -0.2f, 1.0f), Vector3f(-1, 1, 1), Vector3f(0, 0, 1)}) {
        const Vector4f clip = skyProjection.MultiplyVector4(Vector4f(point.x, point.y, -point.z, 1.0f));
        EXPECT_FLOAT_EQ(clip.z, clip.w);
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(device.GetViewMatrix().m_Data[i], view.m_Data[i]);
        EXPECT_EQ(device.GetProjectionMatrix().m_Data[i], projection.m_Data[i]);
        EXPECT_EQ(device.GetWorldMatrix().m_Data[i], world.m_Data[i]);
    }
}
