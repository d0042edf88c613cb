#include "Runtime/Player/SplashScreen.h"

#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Utilities/TimeSinceStartup.h"

#include <algorithm>
#include <cmath>

namespace {
SplashClock g_SplashClock = nullptr;
double g_SplashStart = 0.0;

double SplashNow()
{
    return g_SplashClock ? g_SplashClock() : GetTimeSinceStartup();
}

struct SplashPaletteColor
{
    int r, g, b, a;
};
constexpr SplashPaletteColor kSplashPalette[6] = {{0, 204, 204, 255},  {255, 246, 0, 255},  {255, 0, 102, 255},
                                                  {25, 227, 177, 255}, {255, 127, 51, 255}, {184, 60, 130, 255}};
} // namespace

void SetSplashClock(SplashClock clock)
{
    g_SplashClock = clock;
}

void StartSplashTimer()
{
    g_SplashStart = SplashNow();
}

bool IsSplashTimeOver()
{
    return SplashNow() >= g_SplashStart + kSplashDuration;
}

float GetSplashElapsed()
{
    return static_cast<float>(SplashNow() - g_SplashStart);
}

SplashLayout ComputeSplashLayout(int width, int height)
{
    const int shortSide = std::min(width, height);
    SplashLayout layout;
    layout.logoSize = shortSide >= 512 * 2.3 ? 512 : 256;
    layout.textWidth = static_cast<int>(layout.logoSize * 1.2);
    layout.textHeight = static_cast<int>(layout.textWidth * 0.213);
    return layout;
}

float SplashFadeAlpha(float elapsed)
{
    const float q = std::clamp((elapsed - 3.8f) * 2.0f, 0.0f, 1.0f);
    return 1.0f - (3.0f * q * q - 2.0f * q * q * q);
}

float SplashAnimationTime(float elapsed)
{
    return (elapsed - 0.5f) * 0.8f;
}

void ComputeSplashTriangleColors(ColorRGBAf colors[kSplashTriangleCount])
{
    XorShiftRandom random;
    random.SetState({12345678u, 0xAB8721C7u, 0xDDD4D284u, 0xDB3BB215u});
    for (int triangle = 0; triangle < kSplashTriangleCount; ++triangle) {
        const SplashPaletteColor& from = kSplashPalette[random.RangeInt(0, 6)];
        const SplashPaletteColor& to = kSplashPalette[random.RangeInt(0, 6)];
        const int weight = random.RangeInt(0, 255);
        const int light = random.RangeInt(230, 255);
        int channels[4] = {from.r, from.g, from.b, from.a};
        const int targets[4] = {to.r, to.g, to.b, to.a};
        for (int c = 0; c < 4; ++c) {
            channels[c] += (targets[c] - channels[c]) * weight / 256;
            channels[c] += (255 - channels[c]) * light / 256;
        }
        colors[triangle] =
            ColorRGBAf(channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f, channels[3] / 255.0f);
    }
}

void BlendSplashKeyframes(const float* keyframes, float t, float out[kSplashKeyframeFloats])
{
    const float k = t * 29.0f;
    const int last = kSplashKeyframeCount - 1;
    // Times past the last keyframe hold it.
    const float floored = std::floor(k);
    const int b = floored >= 0.0f ? (floored < float(last) ? static_cast<int>(floored) : last) : 0;
    const int c = std::min(b + 1, last);
    const float f = k - static_cast<float>(b);
    const float* first = keyframes + size_t(b) * kSplashKeyframeFloats;
    const float* second = keyframes + size_t(c) * kSplashKeyframeFloats;
    for (int i = 0; i < kSplashKeyframeFloats; ++i)
        out[i] = first[i] * (1.0f - f) + second[i] * f;
}

SplashCamera ComputeSplashCamera(float t)
{
    SplashCamera camera;
    camera.distance = 220.0f * std::pow(0.275f, std::min(t, 2.3f)) - 800.0f;
    camera.angle = std::max(0.0f, std::pow(0.26f, t) * 0.37f - 0.1f);
    return camera;
}
