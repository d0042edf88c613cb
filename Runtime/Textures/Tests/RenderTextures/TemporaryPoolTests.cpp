#include "Runtime/Textures/TemporaryRenderTexturePool.h"
#include "Runtime/Textures/Tests/Support/RenderTextureFixture.h"

namespace {
class TemporaryPoolTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        CreateTemporaryRenderTexturePool();
        m_Pool = GetTemporaryRenderTexturePool();
    }
    void TearDown() override
    {
        DestroyTemporaryRenderTexturePool();
        RenderTextureTest::TearDown();
    }

    RenderTexture* GetDefault(int width, int height) { return m_Pool->Get(width, height, 0, kRTFormatARGB32, 0, 0, 1); }

    TemporaryRenderTexturePool* m_Pool = nullptr;
};

TEST_F(TemporaryPoolTest, RefusedRequests)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        int options;
        int antiAliasing;
    };
    const Case cases[] = {
        {"camera size without a camera", -1, -1, 0, 1},
        {"three samples", 64, 64, 0, 3},
        {"cube not a power of two", 100, 100, kTempTextureCube, 1},
        {"cube not square", 64, 32, kTempTextureCube, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(m_Pool->Get(test.width, test.height, 0, kRTFormatARGB32, test.options, 0, test.antiAliasing),
                  nullptr);
    }
    EXPECT_EQ(m_Pool->GetPooledCount(), 0);
}

TEST_F(TemporaryPoolTest, SizesFromTheCurrentCamera)
{
    CameraRenderListAccess access;
    access.getCurrentCameraPixelSize = [](int& width, int& height) {
        width = 640;
        height = 480;
        return true;
    };
    SetCameraRenderListAccess(access);
    RenderTexture* full = GetDefault(-1, 0);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->GetWidth(), 640);
    EXPECT_EQ(full->GetHeight(), 480);
    RenderTexture* half = GetDefault(-2, -4);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->GetWidth(), 320);
    EXPECT_EQ(half->GetHeight(), 120);
}

TEST_F(TemporaryPoolTest, ReleasedTexturesAreLentAgainForTheSameDescription)
{
    RenderTexture* first = GetDefault(64, 32);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "TempBuffer 1 64x32");
    RenderTexture* second = GetDefault(64, 32);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_STREQ(second->GetName(), "TempBuffer 2 64x32");
    m_Pool->Release(first);
    EXPECT_EQ(GetDefault(64, 32), first);
    m_Pool->Release(first);
    // Another description makes a new one.
    RenderTexture* half = m_Pool->Get(64, 32, 0, kRTFormatARGBHalf, 0, 0, 1);
    EXPECT_NE(half, first);
    EXPECT_EQ(half->GetColorFormat(), kRTFormatARGBHalf);
    RenderTexture* cube = m_Pool->Get(32, 32, 2, kRTFormatARGB32, kTempTextureCube, 0, 2);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetDimension(), kTexDimCube);
    EXPECT_EQ(cube->GetAntiAliasing(), 2);
    EXPECT_EQ(cube->GetDepthFormat(), 2);
}

TEST_F(TemporaryPoolTest, ReleasingAForeignTextureIsReported)
{
    RenderTexture* lent = GetDefault(16, 16);
    RenderTexture* foreign = MakeRenderTexture(16, 16);
    {
        ReportCapture capture;
        m_Pool->Release(foreign);
        EXPECT_TRUE(capture.Contains("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    }
    m_Pool->Release(lent);
    ReportCapture capture;
    m_Pool->Release(lent);
    EXPECT_TRUE(capture.Contains("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    m_Pool->Release(nullptr);
}

TEST_F(TemporaryPoolTest, UnusedTexturesAreDestroyed)
{
    RenderTexture* kept = GetDefault(16, 16);
    RenderTexture* returned = GetDefault(16, 16);
    ASSERT_TRUE(returned->Create());
    const int returnedID = returned->GetInstanceID();
    m_Pool->Release(returned);
    m_Pool->ReleaseUnused(0);
    EXPECT_EQ(m_Pool->GetPooledCount(), 1);
    EXPECT_EQ(ResolveNullable(returnedID), nullptr);
    EXPECT_EQ(m_Device.GetRenderTextureBytes(), 0);

    // The per-frame release waits for the frames an unused texture may stay.
    m_Pool->Release(kept);
    const int keptID = kept->GetInstanceID();
    for (int frame = 1; frame < TemporaryRenderTexturePool::kUnusedFramesBeforeRelease; ++frame)
        m_Pool->UpdateFrame();
    EXPECT_NE(ResolveNullable(keptID), nullptr);
    m_Pool->UpdateFrame();
    EXPECT_EQ(ResolveNullable(keptID), nullptr);
    EXPECT_EQ(m_Pool->GetPooledCount(), 0);
}

TEST_F(TemporaryPoolTest, ATextureDestroyedElsewhereIsNotLentAgain)
{
    RenderTexture* texture = GetDefault(16, 16);
    m_Pool->Release(texture);
    DeleteObject(texture);
    RenderTexture* fresh = GetDefault(16, 16);
    ASSERT_NE(fresh, nullptr);
    EXPECT_STREQ(fresh->GetName(), "TempBuffer 2 16x16");
    m_Pool->ReleaseAll();
    EXPECT_EQ(m_Pool->GetPooledCount(), 0);
}
} // namespace
