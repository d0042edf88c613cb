#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/Support/CameraFixture.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"

#include <string>
#include <vector>

namespace {
// What the installed render loop saw of each render.
struct SeenRender
{
    const Camera* camera;
    const Camera* current;
    int flags;
    const Shader* replacement;
    int tagID;
    bool insideFrame;
    int cubeFace;
    RenderTexture* target;
    Vector3f forward;
};
std::vector<SeenRender> g_Seen;
std::vector<const void*> g_ScriptRenders;

void RecordRender(Camera& camera, CullResults& results)
{
    GfxDevice& device = *GetGfxDevice();
    // Camera space looks down -z: row 2 of the view is minus the forward direction.
    const Matrix4x4f view = camera.GetWorldToCameraMatrix();
    g_Seen.push_back({&camera, GetCameraRenderList().GetCurrentCamera(), camera.GetRenderFlags(),
                      results.replacementShader, results.replacementTagID, device.IsInsideFrame(),
                      camera.GetCurrentTargetCubeFace(), camera.GetCurrentTargetTexture(),
                      Vector3f(-view.Get(2, 0), -view.Get(2, 1), -view.Get(2, 2))});
    // What a render leaves on the device, for the restore to undo.
    device.SetViewport(RectInt{1, 2, 3, 4});
    Matrix4x4f scaled;
    scaled.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    device.SetProjectionMatrix(scaled);
}

void RecordScriptRender(void* camera)
{
    g_ScriptRenders.push_back(camera);
}

class CameraStandaloneTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        g_Seen.clear();
        g_ScriptRenders.clear();
        SetCameraRenderLoop(&RecordRender);
        EngineEventCallbacks::Get().cameraEvent25.Register(&RecordScriptRender);
    }
    void TearDown() override
    {
        EngineEventCallbacks::Get().cameraEvent25.Unregister(&RecordScriptRender);
        SetCameraRenderLoop(nullptr);
        CameraTest::TearDown();
    }
    void RegisterExtraClasses() override
    {
        CameraTest::RegisterExtraClasses();
        RegisterShaderClassCallbacks();
    }

    int Count(const char* call) const
    {
        int count = 0;
        for (const std::string& text : m_Device.GetCalls())
            count += text == call;
        return count;
    }
};

TEST_F(CameraStandaloneTest, StandaloneRenderAddsItsFlagsAndRestoresTheDeviceUnlessAsked)
{
    Camera* camera = MakeCamera();
    Shader* shader = Produce<Shader>();
    struct Case
    {
        int flags;
        Shader* shader;
        const char* tag;
        int seenFlags;
        int tagID;
        bool restored;
    };
    const Case cases[] = {
        {kCameraRenderStandalone, nullptr, "", 3, 0, true},
        {kCameraRenderStandalone, nullptr, "RenderType", 3, 0, true},
        {kCameraRenderStandalone, shader, "RenderType", 35, ShaderTag::GetOrCreateID("RenderType"), true},
        {kCameraRenderStandalone, shader, "", 35, 0, true},
        {kCameraRenderStandalone | kCameraRenderDontRestore, nullptr, "", 11, 0, false},
    };
    for (const Case& test : cases) {
        g_Seen.clear();
        GetCameraRenderList().SetCurrentCamera(nullptr);
        m_Device.SetViewport(RectInt{0, 0, 64, 32});
        m_Device.SetProjectionMatrix(Matrix4x4f().SetIdentity());
        m_Device.ClearCalls();
        camera->StandaloneRender(test.flags, test.shader, test.tag);

        ASSERT_EQ(g_Seen.size(), 1u) << test.flags;
        EXPECT_EQ(g_Seen[0].flags, test.seenFlags);
        EXPECT_EQ(g_Seen[0].replacement, test.shader);
        EXPECT_EQ(g_Seen[0].tagID, test.tagID);
        EXPECT_EQ(g_Seen[0].current, camera) << "made current before it culls";
        EXPECT_TRUE(g_Seen[0].insideFrame) << "a frame is begun when none is open";
        EXPECT_FALSE(m_Device.IsInsideFrame()) << "and the frame it began is ended";
        EXPECT_EQ(Count("BeginFrame"), 1);
        EXPECT_EQ(Count("EndFrame"), 1);
        RectInt viewport{};
        m_Device.GetViewport(&viewport);
        EXPECT_EQ(viewport.width == 64 && viewport.height == 32, test.restored) << test.flags;
        EXPECT_EQ(m_Device.GetProjectionMatrix().Get(0, 0) == 1.0f, test.restored) << test.flags;
        EXPECT_EQ(camera->GetRenderFlags(), 0) << "the flags last only for the render";
    }
    EXPECT_EQ(g_ScriptRenders, std::vector<const void*>(5, camera)) << "the script-render callbacks, once each";

    // Inside an open frame no frame is begun or ended.
    m_Device.BeginFrame();
    m_Device.ClearCalls();
    camera->StandaloneRender(kCameraRenderStandalone, nullptr, "");
    EXPECT_EQ(Count("BeginFrame") + Count("EndFrame"), 0);
    EXPECT_TRUE(m_Device.IsInsideFrame());
}

TEST_F(CameraStandaloneTest, FrameRendersUseTheCamerasReplacementShaderWithoutStandaloneFlags)
{
    Camera* camera = MakeCamera();
    Shader* shader = Produce<Shader>();
    camera->SetReplacementShader(shader, "Queue");
    GetCameraRenderList().RenderOffscreenCameras();
    ASSERT_EQ(g_Seen.size(), 1u);
    EXPECT_EQ(g_Seen[0].replacement, shader);
    EXPECT_EQ(g_Seen[0].tagID, ShaderTag::GetOrCreateID("Queue"));
    EXPECT_EQ(g_Seen[0].flags, 0);
    EXPECT_TRUE(g_ScriptRenders.empty());

    camera->ResetReplacementShader();
    EXPECT_EQ(camera->GetReplacementShader(), nullptr);
    EXPECT_EQ(camera->GetReplacementTag(), "");
    g_Seen.clear();
    GetCameraRenderList().RenderOffscreenCameras();
    ASSERT_EQ(g_Seen.size(), 1u);
    EXPECT_EQ(g_Seen[0].replacement, nullptr);
}

TEST_F(CameraStandaloneTest, CubeRendersRefuseWhatTheyCannotFillWithTheirTexts)
{
    Camera* camera = MakeCamera();
    RenderTexture* flat = MakeRenderTexture(16, 16);
    Texture2D* plain = Produce<Texture2D>();
    ASSERT_TRUE(plain->InitTexture(16, 16, kTexFormatARGB32, 0));
    Cubemap* unreadable = Cubemap::Create(16, kTexFormatARGB32, false);
    ASSERT_NE(unreadable, nullptr);
    unreadable->SetIsReadable(false);
    Cubemap* floats = Cubemap::Create(16, kTexFormatRGBAFloat, false);
    ASSERT_NE(floats, nullptr);
    Cubemap* good = Cubemap::Create(16, kTexFormatRGB24, false);
    ASSERT_NE(good, nullptr);
    struct Case
    {
        Texture* target;
        const char* text;
    };
    const Case cases[] = {
        {nullptr, "A valid Cubemap texture or render texture must be provided"},
        {plain, "A valid Cubemap texture or render texture must be provided"},
        {flat, "Render texture must be a cubemap"},
        {unreadable, "Unable to render to cubemap, make sure it's marked as'Readable'"},
        {floats, "Unsupported cubemap format - needs to be ARGB32 or RGB24"},
        // No pool of temporary render textures here.
        {good, "Error while rendering to cubemap - failed to get temporary render texture"},
    };
    for (const Case& test : cases) {
        ReportCapture capture;
        EXPECT_FALSE(camera->RenderToCubemap(test.target, kAllCubeFacesMask)) << test.text;
        EXPECT_NE(capture.Finish().find(test.text), std::string::npos) << test.text;
    }
    EXPECT_TRUE(g_Seen.empty()) << "nothing is rendered";
}

TEST_F(CameraStandaloneTest, CubeRenderTextureGetsTheMaskedFacesAndTheCameraIsAsBefore)
{
    Camera* camera = MakeCamera();
    camera->GetGameObject().QueryTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    const Matrix4x4f projection = camera->GetProjectionMatrix();
    const Matrix4x4f view = camera->GetWorldToCameraMatrix();
    RenderTexture* cube = MakeRenderTexture(32, 32);
    cube->SetDimension(kTexDimCube);

    ASSERT_TRUE(camera->RenderToCubemap(cube, (1 << 0) | (1 << 3) | (1 << 5)));
    const int faces[] = {0, 3, 5};
    const Vector3f forwards[] = {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)};
    ASSERT_EQ(g_Seen.size(), 3u);
    for (int index = 0; index < 3; ++index) {
        const SeenRender& seen = g_Seen[index];
        EXPECT_EQ(seen.cubeFace, faces[index]);
        EXPECT_EQ(seen.target, cube);
        EXPECT_EQ(seen.flags, 3);
        EXPECT_NEAR(seen.forward.x, forwards[index].x, 1e-6f) << faces[index];
        EXPECT_NEAR(seen.forward.y, forwards[index].y, 1e-6f) << faces[index];
        EXPECT_NEAR(seen.forward.z, forwards[index].z, 1e-6f) << faces[index];
    }
    EXPECT_EQ(camera->GetTargetTexture(), m_Target);
    EXPECT_EQ(camera->GetCurrentTargetCubeFace(), -1);
    EXPECT_TRUE(camera->IsProjectionImplicit());
    EXPECT_TRUE(CompareApproximately(camera->GetProjectionMatrix(), projection, 1e-6f));
    EXPECT_TRUE(CompareApproximately(camera->GetWorldToCameraMatrix(), view, 1e-6f));
    EXPECT_FLOAT_EQ(camera->GetNormalizedViewportRect().x, 0.5f);
}

TEST_F(CameraStandaloneTest, CubemapFacesAreReadBackFromATemporaryTexture)
{
    CreateTemporaryRenderTexturePool();
    Camera* camera = MakeCamera();
    Cubemap* cubemap = Cubemap::Create(4, kTexFormatARGB32, false);
    ASSERT_NE(cubemap, nullptr);
    std::vector<PackedColor32> screen(16, PackedColor32(200, 100, 50, 255));
    m_Device.readbackSource = ImageBuffer(4, 4, 16, kTexFormatRGBA32, screen.data());

    ASSERT_TRUE(camera->RenderToCubemap(cubemap, 1 << 2));
    ASSERT_EQ(g_Seen.size(), 1u);
    EXPECT_NE(g_Seen[0].target, nullptr);
    EXPECT_EQ(g_Seen[0].cubeFace, -1) << "a 2D temporary";
    std::vector<ColorRGBAf> face(16);
    ASSERT_TRUE(cubemap->GetPixels(0, 0, 4, 4, 0, face.data(), 2));
    EXPECT_NEAR(face[5].r, 200.0f / 255.0f, 1e-3f);
    ASSERT_TRUE(cubemap->GetPixels(0, 0, 4, 4, 0, face.data(), 1));
    EXPECT_EQ(face[5].r, 0.0f) << "faces outside the mask stay";
    EXPECT_EQ(GetTemporaryRenderTexturePool()->GetPooledCount(), 1) << "the temporary went back to the pool";
    DestroyTemporaryRenderTexturePool();
}
} // namespace
