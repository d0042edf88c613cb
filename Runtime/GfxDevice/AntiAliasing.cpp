#include "Runtime/GfxDevice/AntiAliasing.h"

#include "Runtime/GfxDevice/GpuCaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
// The budget in kilobytes: the video memory in kilobytes truncated to 32 bits (held inside them, so that
// keeping 16 MB free cannot wrap), and its half through a float.
int32_t AntiAliasingBudgetKB(float videoMemoryMB)
{
    const float videoKB = std::isnan(videoMemoryMB) ? 0.0f : videoMemoryMB * 1024.0f;
    const int32_t video = int32_t(std::clamp(videoKB, -2147467264.0f, 2147483520.0f));
    const int32_t half = int32_t(float(video) / 2.0f);
    return std::min({video - 16384, int32_t(262144), half});
}

// The surface's need in kilobytes for the sample count, in 32-bit arithmetic: false when a step leaves 32 bits,
// a surface no budget holds.
bool SurfaceNeedKB(int32_t width, int32_t height, int32_t sampleBytes, int32_t pixelBytes, int32_t extraSampleBytes,
                   int32_t samples, int32_t& needKB)
{
    int32_t sampled = 0, perPixel = 0, perRow = 0, total = 0;
    if (__builtin_add_overflow(sampleBytes, extraSampleBytes, &sampled) ||
        __builtin_mul_overflow(std::max(samples, 1), sampled, &perPixel) ||
        __builtin_add_overflow(perPixel, pixelBytes, &perPixel) || __builtin_mul_overflow(perPixel, width, &perRow) ||
        __builtin_mul_overflow(perRow, height, &total))
        return false;
    needKB = total / 1024;
    return true;
}
} // namespace

int GetMaxAntiAliasingForMemory(int width, int height, int sampleBytes, int pixelBytes, int extraSampleBytes,
                                int requestedSamples)
{
    const GpuCaps& caps = GetGpuCaps();
    if (!caps.hasMultiSampleMemoryBudget)
        return 0;
    const int32_t budgetKB = AntiAliasingBudgetKB(caps.videoMemoryMB);
    int samples = requestedSamples;
    do {
        int32_t needKB = 0;
        if (SurfaceNeedKB(width, height, sampleBytes, pixelBytes, extraSampleBytes, samples, needKB) &&
            needKB < budgetKB)
            break;
        samples /= 2;
    } while (samples > 1);
    return samples == 1 ? 0 : samples;
}
