#include "Runtime/Shaders/BuiltinShaderValues.h"

#include "Runtime/Foundation/Math/ActiveColorSpace.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/GrabPassTexture.h"

#include <algorithm>
#include <cmath>

namespace {
BuiltinTimeSource g_TimeSource;

enum TimeValue
{
    kTime,
    kSinTime,
    kCosTime,
    kPiTime,
    kDeltaTime,
    kColorSpaceGrey,
    kColorSpaceDouble,
    kColorSpaceLuminance,
    kColorSpaceDielectricSpec,
    kTimeValueCount,
};

// Table indices of the vectors written here, looked up once.
struct TimeValueIndices
{
    int index[kTimeValueCount];

    TimeValueIndices()
    {
        static const char* const kNames[kTimeValueCount] = {"_Time",
                                                            "_SinTime",
                                                            "_CosTime",
                                                            "_PiTime",
                                                            "orbel_DeltaTime",
                                                            "orbel_ColorSpaceGrey",
                                                            "orbel_ColorSpaceDouble",
                                                            "orbel_ColorSpaceLuminance",
                                                            "orbel_ColorSpaceDielectricSpec"};
        for (int i = 0; i < kTimeValueCount; ++i)
            if (!FindBuiltinVectorParam(kNames[i], index[i]))
                index[i] = -1;
    }
};

float ClampDeltaTime(float value)
{
    // Also keeps a missing time manager's 0 from giving an infinite inverse.
    return std::clamp(value, 0.005f, 0.2f);
}
} // namespace

void SetBuiltinTimeSource(const BuiltinTimeSource& source)
{
    g_TimeSource = source;
}

void UpdateBuiltinTimeAndColorSpaceValues(float time)
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    static const TimeValueIndices s_Indices;
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    auto set = [&](TimeValue which, const Vector4f& value) {
        if (s_Indices.index[which] >= 0)
            values.SetVectorParam(s_Indices.index[which], value);
    };

    const float t = time < 0.0f
                        ? static_cast<float>(g_TimeSource.timeSinceLevelLoad ? g_TimeSource.timeSinceLevelLoad() : 0.0)
                        : time;
    const float dt = ClampDeltaTime(g_TimeSource.deltaTime ? g_TimeSource.deltaTime() : 0.0f);
    const float sdt = ClampDeltaTime(g_TimeSource.smoothDeltaTime ? g_TimeSource.smoothDeltaTime() : 0.0f);
    const float pi = 3.14159265358979f;
    set(kTime, Vector4f(0.05f * t, t, 2.0f * t, 3.0f * t));
    set(kSinTime, Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t)));
    set(kCosTime, Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t)));
    set(kPiTime, Vector4f(std::fmod(t, pi), std::fmod(2.0f * t, pi), std::fmod(3.0f * t, pi), std::fmod(4.0f * t, pi)));
    set(kDeltaTime, Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt));

    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const auto toActive = [linear](float value) { return linear ? GammaToLinearSpace(value) : value; };
    const float grey = toActive(0.5f);
    const float twice = toActive(2.0f);
    const float dielectric = toActive(LinearToGammaSpace(0.04f));
    set(kColorSpaceGrey, Vector4f(grey, grey, grey, 0.5f));
    set(kColorSpaceDouble, Vector4f(twice, twice, twice, 2.0f));
    if (linear)
        set(kColorSpaceLuminance,
            Vector4f(GammaToLinearSpace(0.22f), GammaToLinearSpace(0.707f), GammaToLinearSpace(0.071f), 1.0f));
    else
        set(kColorSpaceLuminance, Vector4f(0.22f, 0.707f, 0.071f, 0.0f));
    set(kColorSpaceDielectricSpec, Vector4f(dielectric, dielectric, dielectric, 1.0f - dielectric));
}

void OnShaderGraphicsInitialized()
{
    ResetGrabPassTextures();
    UpdateBuiltinTimeAndColorSpaceValues(-1.0f);
}

void RegisterShaderGraphicsStartup()
{
    EngineEventCallbacks::Get().graphicsInitialized.Register(&OnShaderGraphicsInitialized);
}
