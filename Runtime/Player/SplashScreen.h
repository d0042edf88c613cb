#pragma once

#include "Runtime/Foundation/Math/ColorRGBAf.h"

#include <cstddef>

// The splash's timing, layout, colours and animation: what the drawing takes from the time and the screen size.

constexpr double kSplashDuration = 4.5;
constexpr int kSplashTriangleCount = 28;
constexpr int kSplashKeyframeCount = 34;
constexpr int kSplashKeyframeFloats = 756;
// (34, 44, 55) / 255.
inline const ColorRGBAf kSplashBackground(34.0f / 255.0f, 44.0f / 255.0f, 55.0f / 255.0f, 1.0f);

// The clock of the timer: GetTimeSinceStartup unless a test gives its own (null restores it).
using SplashClock = double (*)();
void SetSplashClock(SplashClock clock);
void StartSplashTimer();
bool IsSplashTimeOver();
// Seconds since StartSplashTimer.
float GetSplashElapsed();

struct SplashLayout
{
    int logoSize = 256;
    int textWidth = 0;
    int textHeight = 0;
};
// The 512 logo when the screen's short side holds it 2.3 times, else the 256 one; the text image below it.
SplashLayout ComputeSplashLayout(int width, int height);

// 1 until 3.8 s, then a smooth fade to 0 at 4.3 s.
float SplashFadeAlpha(float elapsed);
// Animation time from the elapsed seconds (the logo starts moving at 0.5 s).
float SplashAnimationTime(float elapsed);

// The triangles' colours, the same every frame: palette blends from a generator of fixed state, lightened.
void ComputeSplashTriangleColors(ColorRGBAf colors[kSplashTriangleCount]);

// The logo's floats at animation time t: the blend of the two keyframes around t x 29.
void BlendSplashKeyframes(const float* keyframes, float t, float out[kSplashKeyframeFloats]);

// The camera of SetupSplashCamera at animation time t: the logo's distance (-580 at 0, toward -789) and its
// rotation about z in radians (0.27 at 0, 0 from about 0.97 on).
struct SplashCamera
{
    float distance = 0;
    float angle = 0;
};
SplashCamera ComputeSplashCamera(float t);
