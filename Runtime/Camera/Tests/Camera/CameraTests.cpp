#include "Runtime/Camera/Tests/Support/CameraFixture.h"
#include "Runtime/Foundation/Math/MathConstants.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Serialize/TransferFlags.h"

#include <cmath>
#include <limits>
#include <string>

namespace {
const float kNaN = std::numeric_limits<float>::quiet_NaN();

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

bool IsFiniteMatrix(const Matrix4x4f& m)
{
    for (int index = 0; index < 16; ++index)
        if (!std::isfinite(m[index]))
            return false;
    return true;
}

bool MatricesEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return CompareApproximately(a, b, 1e-6f);
}

Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(&a, &b, &out);
    return out;
}
} // namespace

TEST_F(CameraTest, FieldOfViewAndAspectSwitchBetweenExplicitAndImplicit)
{
    Camera* camera = MakeCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->GetAspect(), 2.0f); // 200 x 100 target
    camera->SetFieldOfView(30.0f);
    EXPECT_FALSE(camera->IsFieldOfViewImplicit());
    camera->ResetFieldOfView();
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 60.0f);
    EXPECT_TRUE(camera->IsFieldOfViewImplicit());

    camera->SetAspect(3.0f);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_FLOAT_EQ(camera->GetAspect(), 3.0f) << "an explicit aspect stays";
    camera->ResetAspect();
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1.0f) << "100 x 100 pixels";
}

TEST_F(CameraTest, PixelRectScalesTheViewportIntoTheTargetAndClampsIt)
{
    Camera* camera = MakeCamera();
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.5f, 1.0f, 1.0f));
    EXPECT_EQ(camera->GetPixelRect(), Rectf(50.0f, 50.0f, 150.0f, 50.0f));
    camera->SetPixelRect(Rectf(20.0f, 10.0f, 100.0f, 50.0f));
    EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0.1f, 0.1f, 0.5f, 0.5f));
    EXPECT_EQ(camera->GetPixelRect(), Rectf(20.0f, 10.0f, 100.0f, 50.0f));
    EXPECT_EQ(camera->ViewportToScreenPoint(Vector3f(0.5f, 0.5f, 3.0f)), Vector3f(70.0f, 35.0f, 3.0f));
    EXPECT_EQ(camera->ScreenToViewportPoint(Vector3f(70.0f, 35.0f, 3.0f)), Vector3f(0.5f, 0.5f, 3.0f));
}

TEST_F(CameraTest, WorldToCameraNegatesZAndWorldToClipFollowsTheTransform)
{
    Camera* camera = MakeCamera();
    Transform* transform = camera->GetGameObject().QueryTransform();
    transform->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(camera->GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    ExpectNear(camera->GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(1.0f, 2.0f, 8.0f)), Vector3f(0, 0, -5), 1e-5f,
               "a point ahead lies on -z");
    const Matrix4x4f before = camera->GetWorldToClipMatrix();
    transform->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    const Matrix4x4f after = camera->GetWorldToClipMatrix();
    EXPECT_FALSE(MatricesEqual(before, after)) << "the cached product follows a moved transform";
    EXPECT_TRUE(MatricesEqual(after, Product(camera->GetProjectionMatrix(), camera->GetWorldToCameraMatrix())));
    ExpectNear(camera->GetCameraToWorldMatrix().MultiplyPoint3(Vector3f(0, 0, -5)), Vector3f(0, 0, 5), 1e-5f,
               "camera to world undoes the view");
}

TEST_F(CameraTest, ProjectionWithoutOffCentreTermsAlsoBecomesTheCullingMatrix)
{
    Camera* camera = MakeCamera();
    const Matrix4x4f implicitCulling = camera->GetCullingMatrix();
    Matrix4x4f plain;
    plain.SetOrtho(-4.0f, 4.0f, -2.0f, 2.0f, 0.5f, 50.0f);
    camera->SetProjectionMatrix(plain);
    EXPECT_FALSE(camera->IsProjectionImplicit());
    EXPECT_TRUE(MatricesEqual(camera->GetProjectionMatrix(), plain));
    EXPECT_TRUE(MatricesEqual(camera->GetCullingMatrix(), Product(plain, camera->GetWorldToCameraMatrix())));

    camera->ResetProjectionMatrix();
    Matrix4x4f oblique = plain;
    oblique.Get(2, 0) = 0.25f;
    camera->SetProjectionMatrix(oblique);
    EXPECT_TRUE(MatricesEqual(camera->GetProjectionMatrix(), oblique));
    EXPECT_TRUE(MatricesEqual(camera->GetCullingMatrix(), implicitCulling)) << "culling keeps the implicit frustum";
}

TEST_F(CameraTest, SavedMatricesComeBackWithTheirFlags)
{
    Camera* camera = MakeCamera();
    CameraMatricesRecord saved;
    camera->SaveMatrices(saved);
    Matrix4x4f scaled;
    scaled.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    camera->SetWorldToCameraMatrix(scaled);
    camera->SetProjectionMatrix(scaled);
    EXPECT_TRUE(MatricesEqual(camera->GetWorldToClipMatrix(), Product(scaled, scaled)));
    camera->RestoreMatrices(saved);
    EXPECT_TRUE(camera->IsProjectionImplicit());
    EXPECT_TRUE(MatricesEqual(camera->GetWorldToClipMatrix(), Product(saved.projection, saved.worldToCamera)));
}

TEST_F(CameraTest, PointConversionsRoundTripAndVanishingWGivesTheOrigin)
{
    for (bool orthographic : {false, true}) {
        Camera* camera = MakeCamera();
        camera->SetOrthographic(orthographic);
        const char* what = orthographic ? "orthographic" : "perspective";
        const Vector3f world(0.5f, -0.25f, 7.0f);
        const Vector3f viewport = camera->WorldToViewportPoint(world);
        EXPECT_NEAR(viewport.z, 7.0f, 1e-4f) << what;
        ExpectNear(camera->ViewportToWorldPoint(viewport), world, 1e-3f, what);
        ExpectNear(camera->ScreenToWorldPoint(camera->WorldToScreenPoint(world)), world, 1e-3f, what);
        ExpectNear(camera->ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 5.0f)), Vector3f(0, 0, -5), 1e-4f, what);
        const Ray ray = camera->ViewportPointToRay(Vector3f(0.5f, 0.5f, 0.0f));
        ExpectNear(ray.direction, Vector3f(0, 0, 1), 1e-4f, what);
        EXPECT_NEAR(ray.origin.z, camera->GetNear(), 1e-4f) << what;
    }
    Camera* perspective = MakeCamera();
    // Depth 0 projects to w = 0 under a perspective projection.
    EXPECT_EQ(perspective->ViewportToCameraPoint(Vector3f(0.3f, 0.7f, 0.0f)), Vector3f());
}

// The deferred lights rebuild a pixel's world position from its depth with the matrices the camera's set-up
// leaves on the device: a point's clip-space place taken back through the inverse projection and the
// camera-to-world matrix is the point again. A loop loading another projection leaves them as they were.
TEST_F(CameraTest, SetupLeavesTheMatricesThatTakeADepthBackToTheWorld)
{
    Camera* camera = MakeCamera();
    camera->GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(1.0f, 2.0f, -3.0f));
    camera->SetupRender();
    Matrix4x4f other;
    other.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    GetGfxDevice()->SetProjectionMatrix(other);
    const BuiltinShaderParamValues& values = GetGfxDevice()->GetBuiltinParamValues();
    const Matrix4x4f& inverse = values.GetMatrixParam(kShaderMatCameraInvProjection);
    const Matrix4x4f& toWorld = values.GetMatrixParam(kShaderMatCameraToWorld);
    EXPECT_TRUE(MatricesEqual(values.GetMatrixParam(kShaderMatCameraProjection), camera->GetProjectionMatrix()));
    for (const Vector3f& world : {Vector3f(0.5f, -0.25f, 7.0f), Vector3f(3.0f, 4.0f, 20.0f)}) {
        const Vector4f clip = camera->GetWorldToClipMatrix().MultiplyVector4(Vector4f(world.x, world.y, world.z, 1));
        const Vector4f view = inverse.MultiplyVector4(Vector4f(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w, 1));
        ExpectNear(toWorld.MultiplyPoint3(Vector3f(view.x / view.w, view.y / view.w, view.z / view.w)), world, 1e-3f,
                   "the point back from its depth");
    }
}

TEST_F(CameraTest, RenderingPathKeepsDeferredOnlyWhereItCanRun)
{
    struct Case
    {
        int path;
        bool deviceHasPath;
        bool renderToTexture;
        bool orthographic;
        bool offCentre;
        int expected;
    };
    const Case cases[] = {
        {0, false, false, false, false, 0}, {1, false, false, false, false, 1}, {3, true, true, false, false, 3},
        {2, true, true, false, false, 2},   {3, false, true, false, false, 1},  {3, true, false, false, false, 1},
        {3, true, true, true, false, 1},    {3, true, true, false, true, 1},    {2, false, true, false, false, 1},
    };
    for (const Case& test : cases) {
        GpuCaps& caps = GetGpuCaps();
        caps.hasDeferredRenderLoop = test.path == 3 && test.deviceHasPath;
        caps.hasPrePassRenderLoop = test.path == 2 && test.deviceHasPath;
        caps.hasRenderToTexture = test.renderToTexture;
        Camera* camera = MakeCamera();
        camera->SetRenderingPath(test.path);
        camera->SetOrthographic(test.orthographic);
        if (test.offCentre) {
            Matrix4x4f projection = camera->GetProjectionMatrix();
            projection.Get(2, 1) = 0.1f;
            camera->SetProjectionMatrix(projection);
        }
        EXPECT_EQ(camera->CalculateRenderingPath(), test.expected)
            << "path " << test.path << " device " << test.deviceHasPath << " rt " << test.renderToTexture << " ortho "
            << test.orthographic << " off " << test.offCentre;
    }
    Camera* camera = MakeCamera();
    EXPECT_EQ(camera->GetRenderingPath(), -1);
    EXPECT_EQ(camera->CalculateRenderingPath(), 1) << "no player settings: forward";
}

TEST_F(CameraTest, SetTargetBuffersRefusesMixedOrUnequalBuffersAndKeepsTheOldOnes)
{
    RenderSurface texture1{}, texture2{}, small{}, screenColor{}, screenDepth{};
    texture1.width = texture2.width = 64;
    texture1.height = texture2.height = 64;
    small.width = small.height = 32;
    screenColor.backBuffer = screenDepth.backBuffer = 1;
    Camera* camera = MakeCamera();
    RenderSurface* good[] = {&texture1};
    ASSERT_TRUE(camera->SetTargetBuffers(1, good, &texture2));

    struct Case
    {
        RenderSurface* colors[2];
        int count;
        RenderSurface* depth;
        const char* text;
    };
    const Case cases[] = {
        {{&texture1},
         1,
         &screenDepth,
         "You're trying to mix color and depth buffers from RenderTexture and from screen."},
        {{&screenColor},
         1,
         &texture2,
         "You're trying to mix color and depth buffers from RenderTexture and from screen."},
        {{&texture1, &screenColor},
         2,
         &texture2,
         "You're trying to mix color buffers from RenderTexture and from screen."},
        {{&texture1}, 1, &small, "Camera.SetTargetBuffers can only accept RenderBuffers with same size."},
    };
    for (const Case& test : cases) {
        ReportCapture capture;
        EXPECT_FALSE(camera->SetTargetBuffers(test.count, test.colors, test.depth));
        EXPECT_NE(capture.Finish().find(test.text), std::string::npos) << test.text;
        EXPECT_EQ(camera->GetTargetColorBuffer(0), &texture1);
        EXPECT_EQ(camera->GetTargetDepthBuffer(), &texture2);
    }
    EXPECT_FALSE(camera->SetTargetBuffers(0, good, &texture2));
    EXPECT_FALSE(camera->SetTargetBuffers(1, good, nullptr));
}

TEST_F(CameraTest, DestroyedTargetBufferResetsTheTargetsAndReportsWithoutATargetTexture)
{
    RenderSurface color{}, depth{}, other{};
    RenderSurface* colors[] = {&color};
    Camera* onScreen = MakeCamera("Screen", false);
    ASSERT_TRUE(onScreen->SetTargetBuffers(1, colors, &depth));
    {
        ReportCapture capture;
        GetCameraRenderList().OnRenderSurfaceDestroyed(&other, nullptr);
        EXPECT_EQ(onScreen->GetTargetDepthBuffer(), &depth) << "a surface it does not use changes nothing";
        EXPECT_EQ(capture.Finish(), "");
    }
    ReportCapture capture;
    GetCameraRenderList().OnRenderSurfaceDestroyed(&depth, nullptr);
    EXPECT_EQ(onScreen->GetTargetDepthBuffer(), nullptr);
    EXPECT_EQ(onScreen->GetTargetColorBuffer(0), nullptr);
    EXPECT_EQ(onScreen->GetTargetColorBufferCount(), 1);
    EXPECT_NE(capture.Finish().find("Releasing render texture whose render buffer is set as Camera's target buffer "
                                    "with Camera.SetTargetBuffers!"),
              std::string::npos);

    Camera* offScreen = MakeCamera("Texture");
    ASSERT_TRUE(offScreen->SetTargetBuffers(1, colors, &depth));
    ReportCapture quiet;
    GetCameraRenderList().OnRenderSurfaceDestroyed(nullptr, m_Target);
    EXPECT_EQ(offScreen->GetTargetDepthBuffer(), nullptr) << "its target texture went";
    EXPECT_EQ(quiet.Finish(), "");
}

TEST_F(CameraTest, StoredFormReadsBackInBothByteOrders)
{
    Camera* original = MakeCamera();
    original->SetClearFlags(kCameraClearSolidColor);
    original->SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    original->SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    original->SetNear(0.5f);
    original->SetFar(250.0f);
    original->SetFieldOfView(45.0f);
    original->SetOrthographic(true);
    original->SetOrthographicSize(7.0f);
    original->SetDepth(-2.0f);
    original->SetCullingMask(0x0000FF0Fu);
    original->SetEventMask(0x3u);
    original->SetRenderingPath(3);
    original->SetTargetDisplay(2);
    original->SetHDR(true);
    original->SetOcclusionCulling(false);
    float distances[kCameraLayerCount] = {};
    distances[0] = 10.0f;
    distances[31] = 99.0f;
    original->SetLayerCullDistances(distances);
    original->SetLayerCullSpherical(true);
    original->SetDepthTextureMode(3);
    original->SetClearStencilAfterLightingPass(true);
    original->SetOpaqueSortMode(1);
    original->SetTransparencySortMode(2);
    original->SetStereoSeparation(0.05f);
    original->SetStereoConvergence(3.0f);
    for (uint32_t flags : {0u, uint32_t(kSwapByteOrder)}) {
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(*original, stored, flags | kSkipGameObject));
        Camera* copy = Produce<Camera>();
        ASSERT_TRUE(flags ? ReadSwappedObjectFromBuffer(*copy, stored, flags | kSkipGameObject)
                          : ReadObjectFromBuffer(*copy, stored, kSkipGameObject));
        EXPECT_EQ(copy->GetClearFlags(), kCameraClearSolidColor);
        EXPECT_EQ(copy->GetBackgroundColor(), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
        EXPECT_EQ(copy->GetNormalizedViewportRect(), Rectf(0.1f, 0.2f, 0.3f, 0.4f));
        EXPECT_EQ(copy->GetNear(), 0.5f);
        EXPECT_EQ(copy->GetFar(), 250.0f);
        EXPECT_EQ(copy->GetFieldOfView(), 45.0f);
        EXPECT_TRUE(copy->GetOrthographic());
        EXPECT_EQ(copy->GetOrthographicSize(), 7.0f);
        EXPECT_EQ(copy->GetDepth(), -2.0f);
        EXPECT_EQ(copy->GetCullingMask(), 0x0000FF0Fu);
        EXPECT_EQ(copy->GetEventMask(), 0x3u);
        EXPECT_EQ(copy->GetRenderingPath(), 3);
        EXPECT_EQ(copy->GetTargetTexture(), m_Target);
        EXPECT_EQ(copy->GetTargetDisplay(), 2);
        EXPECT_TRUE(copy->GetHDR());
        EXPECT_FALSE(copy->GetOcclusionCulling());
        EXPECT_EQ(copy->GetLayerCullDistances()[0], 10.0f);
        EXPECT_EQ(copy->GetLayerCullDistances()[31], 99.0f);
        EXPECT_TRUE(copy->GetLayerCullSpherical());
        EXPECT_EQ(copy->GetDepthTextureMode(), 3);
        EXPECT_TRUE(copy->GetClearStencilAfterLightingPass());
        EXPECT_EQ(copy->GetOpaqueSortMode(), 1);
        EXPECT_EQ(copy->GetTransparencySortMode(), 2);
        EXPECT_EQ(copy->GetStereoSeparation(), 0.05f);
        EXPECT_EQ(copy->GetStereoConvergence(), 3.0f);
    }
}

// Values from data that would break a computation: the camera stores them, sees nothing and every answer is finite.
TEST_F(CameraTest, UnusableValuesGiveDefinedAnswersAndNoView)
{
    struct Case
    {
        const char* name;
        void (*apply)(Camera&);
    };
    const Case cases[] = {
        {"zero-size rect", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.0f, 0.0f)); }},
        {"NaN rect", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(kNaN, 0.0f, 1.0f, 1.0f)); }},
        {"orthographic size 0",
         [](Camera& c) {
             c.SetOrthographic(true);
             c.SetOrthographicSize(0.0f);
         }},
        {"near equals far",
         [](Camera& c) {
             c.SetNear(5.0f);
             c.SetFar(5.0f);
         }},
        {"near beyond far", [](Camera& c) { c.SetNear(2000.0f); }},
        {"infinite far", [](Camera& c) { c.SetFar(kInfinity); }},
        {"NaN near", [](Camera& c) { c.SetNear(kNaN); }},
        {"field of view 0", [](Camera& c) { c.SetFieldOfView(0.0f); }},
        {"field of view 180", [](Camera& c) { c.SetFieldOfView(180.0f); }},
        {"NaN field of view", [](Camera& c) { c.SetFieldOfView(kNaN); }},
        {"zero aspect", [](Camera& c) { c.SetAspect(0.0f); }},
        {"infinite orthographic size",
         [](Camera& c) {
             c.SetOrthographic(true);
             c.SetOrthographicSize(kInfinity);
         }},
    };
    for (const Case& test : cases) {
        Camera* camera = MakeCamera();
        test.apply(*camera);
        EXPECT_FALSE(camera->IsViewUsable()) << test.name;
        EXPECT_TRUE(IsFiniteMatrix(camera->GetProjectionMatrix())) << test.name;
        EXPECT_TRUE(IsFiniteMatrix(camera->GetWorldToClipMatrix())) << test.name;
        EXPECT_TRUE(IsFiniteMatrix(camera->GetCullingMatrix())) << test.name;
        const Rectf pixels = camera->GetPixelRect();
        EXPECT_TRUE(std::isfinite(pixels.width) && std::isfinite(pixels.height)) << test.name;
        EXPECT_EQ(camera->WorldToViewportPoint(Vector3f(0, 0, 5)), Vector3f()) << test.name;
        EXPECT_EQ(camera->ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 5)), Vector3f()) << test.name;
        EXPECT_EQ(camera->ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 5)), Vector3f()) << test.name;
        const Ray ray = camera->ScreenPointToRay(Vector3f(10, 10, 0));
        EXPECT_TRUE(std::isfinite(ray.origin.x) && std::isfinite(ray.direction.z)) << test.name;
        EXPECT_TRUE(std::isfinite(camera->ScreenToViewportPoint(Vector3f(3, 4, 5)).x)) << test.name;
    }
}

TEST_F(CameraTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    // Cameras without a game object: the fuzz program reads them on their own.
    const auto write = [folder](Camera& camera, const char* name, uint32_t flags) {
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(camera, stored, flags));
        WriteFuzzSeed(folder, name, stored);
    };
    Camera* plain = Produce<Camera>();
    plain->SetNormalizedViewportRect(Rectf(0.1f, 0.1f, 0.8f, 0.8f));
    plain->SetRenderingPath(3);
    write(*plain, "camera", 0);
    write(*plain, "camera-big", kSwapByteOrder);
    Camera* broken = Produce<Camera>();
    broken->SetOrthographic(true);
    broken->SetOrthographicSize(0.0f);
    broken->SetNear(10.0f);
    broken->SetFar(kNaN);
    broken->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, kInfinity));
    write(*broken, "camera-unusable", 0);
}
