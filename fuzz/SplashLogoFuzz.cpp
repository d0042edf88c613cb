// The splash logo's stored bytes, as the built-in resources file gives them to the splash: a refused logo draws
// nothing, an accepted one only indices inside its vertices and bounded coordinates.
#include "Runtime/Player/SplashLogo.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SplashLogo logo;
    std::string error;
    if (!ReadSplashLogo(data, size, logo, error))
        return 0;
    if (logo.keyframes.size() != size_t(kSplashKeyframeCount) * kSplashKeyframeFloats)
        std::abort();
    for (const auto& triangle : logo.triangles)
        for (uint16_t index : triangle)
            if (index >= kSplashVertexCount)
                std::abort();
    float blended[kSplashKeyframeFloats];
    BlendSplashKeyframes(logo.keyframes.data(), float(data[0]) / 16.0f, blended);
    for (float value : blended)
        if (!std::isfinite(value))
            std::abort();
    return 0;
}
