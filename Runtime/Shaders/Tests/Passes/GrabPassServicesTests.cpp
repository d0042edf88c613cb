#include "Runtime/Shaders/GrabPassTexture.h"
#include "Runtime/Shaders/GrabPassTextureServices.h"
#include "Runtime/Textures/TemporaryRenderTexturePool.h"
#include "Runtime/Textures/Tests/Support/RenderTextureFixture.h"

namespace {
// The camera half answered by a fixed 64 x 32 camera; the render-texture half is the real one.
class FixedCameraGrabEnvironment : public RenderTextureGrabPassEnvironment
{
public:
    Camera* GetCurrentCamera() override { return nullptr; }
    Rectf GetCameraPixelRect(Camera&) override { return Rectf(0, 0, 64, 32); }
    Rectf GetCameraScreenViewportRect(Camera&) override { return Rectf(2, 1, 64, 32); }
    bool IsCameraHDR(Camera&) override { return false; }
};

class GrabPassServicesTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        CreateTemporaryRenderTexturePool();
        SetGrabPassEnvironment(&m_Environment);
    }
    void TearDown() override
    {
        ReleaseGrabPassTextures();
        SetGrabPassEnvironment(nullptr);
        DestroyTemporaryRenderTexturePool();
        RenderTextureTest::TearDown();
    }

    Camera& AnyCamera() { return *reinterpret_cast<Camera*>(&m_CameraStandIn); }

    FixedCameraGrabEnvironment m_Environment;
    int m_CameraStandIn = 0;
};

TEST_F(GrabPassServicesTest, GrabsIntoPooledTexturesThatGoBackAfterTheCamera)
{
    ReportCapture capture;
    RenderTexture* first = GrabPassTexture::Get(AnyCamera(), FastPropertyName());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetWidth(), 64);
    EXPECT_EQ(first->GetHeight(), 32);
    EXPECT_EQ(first->GetColorFormat(), kGrabTextureFormat);
    EXPECT_STREQ(first->GetName(), "GrabPass Temp");
    EXPECT_TRUE(first->IsCreated());
    EXPECT_EQ(CallsStartingWith("GrabIntoRenderTexture"), std::vector<std::string>{"GrabIntoRenderTexture 2,1,64,32"});
    const ShaderTextureInfo info = m_Environment.GetTextureInfo(*first);
    EXPECT_EQ(info.deviceTextureId, first->GetDeviceTextureId());
    // The shared texture goes back to the pool and is lent again.
    EXPECT_EQ(GrabPassTexture::Get(AnyCamera(), FastPropertyName()), first);

    // An active render texture gives the size.
    RenderTexture* target = MakeRenderTexture(16, 8);
    ASSERT_TRUE(RenderTexture::SetActive(target));
    int width = 0;
    int height = 0;
    ASSERT_TRUE(m_Environment.GetActiveRenderTextureSize(width, height));
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);
    RenderTexture* small = GrabPassTexture::Get(AnyCamera(), FastPropertyName());
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->GetWidth(), 16);

    ReleaseGrabPassTextures();
    GetTemporaryRenderTexturePool()->ReleaseUnused(0);
    EXPECT_EQ(GetTemporaryRenderTexturePool()->GetPooledCount(), 0);
    EXPECT_FALSE(capture.Contains("Attempting to release"));
}
} // namespace

TEST(RectfToRectIntTest, WidthAndHeightSpanTheRoundedEdges)
{
    struct Case
    {
        Rectf rect;
        int x, y, width, height;
    };
    // Rounding the size on its own would lose a pixel where both edges round outwards (0.4 + 1.2 ends at 1.6).
    const Case cases[] = {
        {Rectf(0.4f, 0.6f, 1.2f, 1.2f), 0, 1, 2, 1},
        {Rectf(10.0f, 20.0f, 100.0f, 25.0f), 10, 20, 100, 25},
        {Rectf(2.5f, 0.0f, 0.2f, 3.49f), 3, 0, 0, 3},
    };
    for (const Case& test : cases) {
        const RectInt rect = RectfToRectInt(test.rect);
        EXPECT_EQ(rect.x, test.x);
        EXPECT_EQ(rect.y, test.y);
        EXPECT_EQ(rect.width, test.width) << test.rect.x << " " << test.rect.width;
        EXPECT_EQ(rect.height, test.height) << test.rect.y << " " << test.rect.height;
    }
}
