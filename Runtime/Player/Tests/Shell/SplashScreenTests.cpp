#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Player/SplashScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace splash_screen_tests {
double g_Now = 0.0;
double TestClock()
{
    return g_Now;
}

TEST(SplashScreen, TheLogoSizeFollowsTheShortSideAndTheTextItsWidth)
{
    struct Case
    {
        int width, height, logo, textWidth, textHeight;
    };
    const Case cases[] = {
        {1920, 1177, 256, 307, 65}, {1920, 1178, 512, 614, 130}, {1178, 2000, 512, 614, 130},
        {1177, 1178, 256, 307, 65}, {0, 0, 256, 307, 65},
    };
    for (const Case& c : cases) {
        const SplashLayout layout = ComputeSplashLayout(c.width, c.height);
        EXPECT_EQ(layout.logoSize, c.logo) << c.width << "x" << c.height;
        EXPECT_EQ(layout.textWidth, c.textWidth) << c.width << "x" << c.height;
        EXPECT_EQ(layout.textHeight, c.textHeight) << c.width << "x" << c.height;
    }
}

TEST(SplashScreen, TheTimerEndsAtFourAndAHalfSecondsAndTheLogoFadesBefore)
{
    SetSplashClock(&TestClock);
    g_Now = 10.25;
    StartSplashTimer();
    g_Now = 14.74;
    EXPECT_FALSE(IsSplashTimeOver());
    EXPECT_NEAR(GetSplashElapsed(), 4.49f, 1e-5f);
    g_Now = 14.75;
    EXPECT_TRUE(IsSplashTimeOver());
    SetSplashClock(nullptr);

    EXPECT_EQ(SplashFadeAlpha(0.0f), 1.0f);
    EXPECT_EQ(SplashFadeAlpha(3.8f), 1.0f);
    EXPECT_NEAR(SplashFadeAlpha(4.05f), 0.5f, 1e-5f);
    EXPECT_NEAR(SplashFadeAlpha(3.9f), 1.0f - (3 * 0.04f - 2 * 0.008f), 1e-5f);
    EXPECT_EQ(SplashFadeAlpha(4.3f), 0.0f);
    EXPECT_EQ(SplashFadeAlpha(4.5f), 0.0f);
    EXPECT_EQ(SplashAnimationTime(0.5f), 0.0f);
    EXPECT_NEAR(SplashAnimationTime(2.0f), 1.2f, 1e-6f);
}

TEST(SplashScreen, TheFirstTriangleBlendsTwoPaletteColoursThenLightens)
{
    ColorRGBAf colors[kSplashTriangleCount];
    ComputeSplashTriangleColors(colors);

    // The first triangle's four draws, evaluated here by hand.
    XorShiftRandom random;
    random.SetState({12345678u, 0xAB8721C7u, 0xDDD4D284u, 0xDB3BB215u});
    const int palette[6][3] = {{0, 204, 204},  {255, 246, 0},  {255, 0, 102},
                               {25, 227, 177}, {255, 127, 51}, {184, 60, 130}};
    const int i = random.RangeInt(0, 6), j = random.RangeInt(0, 6), w = random.RangeInt(0, 255);
    const int w2 = random.RangeInt(230, 255);
    const float channels[3] = {colors[0].r, colors[0].g, colors[0].b};
    for (int c = 0; c < 3; ++c) {
        int value = palette[i][c] + (palette[j][c] - palette[i][c]) * w / 256;
        value += (255 - value) * w2 / 256;
        EXPECT_EQ(channels[c], value / 255.0f) << "channel " << c;
    }
    EXPECT_EQ(colors[0].a, 1.0f);
    // Every colour is lightened toward white: no channel stays below 230 / 256 of the way.
    for (const ColorRGBAf& color : colors)
        for (const float channel : {color.r, color.g, color.b})
            EXPECT_GE(channel, 0.89f);
}

TEST(SplashScreen, TheCameraStartsCloseAndTurnedThenSettles)
{
    const SplashCamera start = ComputeSplashCamera(0.0f);
    EXPECT_FLOAT_EQ(start.distance, -580.0f);
    EXPECT_FLOAT_EQ(start.angle, 0.27f);
    EXPECT_EQ(ComputeSplashCamera(1.0f).angle, 0.0f);
    EXPECT_GT(ComputeSplashCamera(0.9f).angle, 0.0f);
    const float settled = 220.0f * std::pow(0.275f, 2.3f) - 800.0f;
    EXPECT_FLOAT_EQ(ComputeSplashCamera(2.3f).distance, settled);
    EXPECT_FLOAT_EQ(ComputeSplashCamera(5.0f).distance, settled);
}

TEST(SplashScreen, TheLogoBlendsTheTwoKeyframesAroundTheTimeAndHoldsTheLast)
{
    // Keyframe n holds n in every float but the last, which holds 2n.
    std::vector<float> table(size_t(kSplashKeyframeCount) * kSplashKeyframeFloats);
    for (int n = 0; n < kSplashKeyframeCount; ++n)
        for (int i = 0; i < kSplashKeyframeFloats; ++i)
            table[size_t(n) * kSplashKeyframeFloats + size_t(i)] = i + 1 == kSplashKeyframeFloats ? 2.0f * n : n;
    std::vector<float> logo(kSplashKeyframeFloats);
    struct Case
    {
        float t, expected;
    };
    const Case cases[] = {{0.0f, 0.0f}, {2.5f / 29.0f, 2.5f}, {33.0f / 29.0f, 33.0f}, {3.0f, 33.0f}};
    for (const Case& c : cases) {
        BlendSplashKeyframes(table.data(), c.t, logo.data());
        EXPECT_NEAR(logo[0], c.expected, 1e-4f) << c.t;
        EXPECT_NEAR(logo[kSplashKeyframeFloats - 1], 2.0f * c.expected, 2e-4f) << c.t;
    }
}
} // namespace splash_screen_tests
