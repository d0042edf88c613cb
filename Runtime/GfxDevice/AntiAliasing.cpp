#include "Runtime/GfxDevice/AntiAliasing.h"

#include "Runtime/GfxDevice/GpuCaps.h"

#include <algorithm>
#include <cstdint>

int ChooseAntiAliasingSampleCount(int width, int height, int colourBytes, int depthBytes, int displayBytes,
                                  int requestedSamples)
{
    const GpuCaps& caps = GetGpuCaps();
    if (!caps.hasMultiSampleMemoryBudget)
        return 0;
    const double videoMB = caps.videoMemoryMB;
    const int64_t budgetKB = static_cast<int64_t>(std::min({videoMB - 16.0, 256.0, videoMB / 2.0}) * 1024.0);
    const int64_t pixels = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
    int samples = requestedSamples;
    while (samples > 1) {
        const int64_t bytesPerPixel = static_cast<int64_t>(samples) * (colourBytes + depthBytes) + displayBytes;
        if (bytesPerPixel * pixels / 1024 < budgetKB)
            break;
        samples /= 2;
    }
    return samples <= 1 ? 0 : samples;
}
