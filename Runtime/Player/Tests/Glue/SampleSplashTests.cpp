// The splash drawn on the OpenGL core device over the sample's built-in resources, on a test clock: the frame is
// read back before it would be presented (row 0 at the bottom, y up as the splash lays it out).
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Mono/Tests/Support/FreshRuntime.h"
#include "Runtime/Player/Program/SplashDrawing.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Player/Tests/Support/SampleOnGLCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace sample_splash {
double g_Now = 0.0;
double TestClock()
{
    return g_Now;
}

struct Rgb
{
    int r, g, b;
};
struct PixelRect
{
    int left, bottom, width, height;
    bool Holds(int x, int y) const { return x >= left && x < left + width && y >= bottom && y < bottom + height; }
};

bool IsBackground(Rgb p)
{
    return std::abs(p.r - 34) <= 1 && std::abs(p.g - 44) <= 1 && std::abs(p.b - 55) <= 1;
}

class SplashFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sample's scripts start the managed runtime.
        REQUIRE_FRESH_RUNTIME();
        ASSERT_TRUE(m_Sample.Start(ORBEL_SAMPLE_DATA)) << m_Sample.failure;
        m_Started = true;
        SetSplashClock(&TestClock);
        g_Now = 100.0;
        StartSplashTimer();
    }
    void TearDown() override
    {
        SetSplashClock(nullptr);
        if (m_Started)
            m_Sample.Stop();
    }

    // The splash at the elapsed seconds, read back and its frame ended.
    SplashFrame FrameAt(double elapsed)
    {
        g_Now = 100.0 + elapsed;
        const SplashFrame frame = RenderSplashFrame();
        GfxDevice* device = GetGfxDevice();
        const RenderSurface* color = device->GetBackBufferColorSurface();
        m_Width = color->width;
        m_Height = color->height;
        m_Image = std::make_unique<Image>(m_Width, m_Height, kTexFormatRGB24);
        if (!device->ReadbackImage(*m_Image, 0, 0, m_Width, m_Height, 0, 0))
            m_Image.reset();
        if (device->IsInsideFrame())
            device->EndFrame();
        return frame;
    }
    Rgb At(int x, int y) const
    {
        const uint8_t* p = m_Image->GetRowPtr(y) + x * 3;
        return {p[0], p[1], p[2]};
    }
    // The logo a/9 above the centre, the text a/3 below it.
    PixelRect LogoRect(int a) const { return {m_Width / 2 - a / 2, m_Height / 2 - a / 2 + a / 9, a, a}; }
    PixelRect TextRect(int a) const
    {
        const SplashLayout layout = ComputeSplashLayout(m_Width, m_Height);
        return {m_Width / 2 - layout.textWidth / 2, m_Height / 2 - layout.textHeight / 2 - a / 3, layout.textWidth,
                layout.textHeight};
    }
    // The rectangle's pixels that lie on the screen (the logo's square is taller than the test's window).
    template <typename Visit> void ForEachPixel(const PixelRect& rect, Visit visit) const
    {
        for (int y = std::max(0, rect.bottom); y < std::min(m_Height, rect.bottom + rect.height); ++y)
            for (int x = std::max(0, rect.left); x < std::min(m_Width, rect.left + rect.width); ++x)
                visit(At(x, y));
    }
    // Pixels unlike the background: inside the rectangles given, and elsewhere.
    void CountChanged(const PixelRect& logo, const PixelRect& text, int& inLogo, int& inText, int& outside) const
    {
        inLogo = inText = outside = 0;
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x) {
                if (IsBackground(At(x, y)))
                    continue;
                // A pixel of slack at the edges of the scaled images.
                const PixelRect grownLogo{logo.left - 1, logo.bottom - 1, logo.width + 2, logo.height + 2};
                const PixelRect grownText{text.left - 1, text.bottom - 1, text.width + 2, text.height + 2};
                if (grownLogo.Holds(x, y))
                    ++inLogo;
                else if (grownText.Holds(x, y))
                    ++inText;
                else
                    ++outside;
            }
    }

    SampleOnGLCore m_Sample;
    bool m_Started = false;
    std::unique_ptr<Image> m_Image;
    int m_Width = 0;
    int m_Height = 0;
};

// Background alone before 0.5 s, the logo (shadowed in part) and the text at their places at 2 s, the background
// again from 4.3 s.
TEST_F(SplashFrameTest, TheLogoAndTextShowBetweenTheBackgroundAtTheStartAndTheEnd)
{
    for (double elapsed : {0.0, 0.45, 2.0, 4.35}) {
        SCOPED_TRACE(elapsed);
        const SplashFrame frame = FrameAt(elapsed);
        ASSERT_TRUE(frame.drawn);
        ASSERT_NE(m_Image, nullptr);
        EXPECT_EQ(frame.logoSize, 256);
        int inLogo = 0, inText = 0, outside = 0;
        CountChanged(LogoRect(256), TextRect(256), inLogo, inText, outside);
        EXPECT_EQ(outside, 0);
        if (elapsed < 0.5 || elapsed >= 4.3) {
            EXPECT_EQ(inLogo + inText, 0);
            continue;
        }
        EXPECT_TRUE(frame.logoDrawn);
        // The assembled hexagon covers a fair part of its square, the letters a part of theirs.
        EXPECT_GT(inLogo, 256 * 256 / 8);
        EXPECT_GT(inText, 500);
        bool white = false;
        ForEachPixel(TextRect(256), [&](Rgb p) { white = white || (p.r > 240 && p.g > 240 && p.b > 240); });
        EXPECT_TRUE(white);
        // The raised middle throws its soft shadow on the hexagon: shaded pixels beside fully lit ones.
        int lit = 0, shaded = 0;
        ForEachPixel(LogoRect(256), [&](Rgb p) {
            if (IsBackground(p))
                return;
            lit += p.r > 235 && p.g > 235 && p.b > 235;
            shaded += p.r < 215 && p.g < 215 && p.b < 215;
        });
        EXPECT_GT(lit, 1000);
        EXPECT_GT(shaded, 200);
    }
    EXPECT_FALSE(IsSplashTimeOver());
    g_Now = 104.5;
    EXPECT_TRUE(IsSplashTimeOver());
}

// Caps below shader level 30 take the one-level receiver; the materials are made once, whatever the frames.
TEST_F(SplashFrameTest, LowCapsRunSimpleModeAndTheMaterialsAreMadeOnce)
{
    EXPECT_FALSE(FrameAt(2.0).simple);
    const int made = GetSplashMaterialCreations();
    FrameAt(2.5);
    EXPECT_EQ(GetSplashMaterialCreations(), made);

    GpuCaps& caps = GetGpuCaps();
    const int level = caps.shaderCaps;
    caps.shaderCaps = 20;
    const SplashFrame simple = FrameAt(2.0);
    caps.shaderCaps = level;
    EXPECT_TRUE(simple.simple);
    EXPECT_TRUE(simple.logoDrawn);
    int inLogo = 0, inText = 0, outside = 0;
    CountChanged(LogoRect(256), TextRect(256), inLogo, inText, outside);
    EXPECT_GT(inLogo, 256 * 256 / 8);
    EXPECT_EQ(outside, 0);
    // The simple receiver only was new.
    EXPECT_EQ(GetSplashMaterialCreations(), made + 1);
    FrameAt(2.0);
    EXPECT_EQ(GetSplashMaterialCreations(), made + 1);
}

// At t 0 the logo sits 580 in front of the camera, turned 0.27 about z; the projection is the 45 degree one.
TEST_F(SplashFrameTest, TheCameraAtTimeZeroIsCloseAndTurned)
{
    GfxDevice* device = GetGfxDevice();
    SetupSplashCamera(0.0f);
    const Matrix4x4f& world = device->GetWorldMatrix();
    EXPECT_NEAR(world.Get(2, 3), -580.0f, 1e-3f);
    EXPECT_NEAR(std::atan2(world.Get(1, 0), world.Get(0, 0)), 0.27f, 1e-4f);
    // The logo's centre (25, 80, 0) maps onto the axis.
    EXPECT_NEAR(world.Get(0, 0) * 25 + world.Get(0, 1) * 80 + world.Get(0, 3), 0.0f, 1e-3f);
    EXPECT_NEAR(world.Get(1, 0) * 25 + world.Get(1, 1) * 80 + world.Get(1, 3), 0.0f, 1e-3f);
    EXPECT_NEAR(device->GetProjectionMatrix().Get(1, 1), 1.0f / std::tan(22.5f * 3.14159265f / 180.0f), 1e-4f);
}
} // namespace sample_splash
