// Reads a light's stored form from arbitrary bytes in both byte orders, and through its own layout stamped with
// every stored version (the older ones convert the cookie size and the intensity). Whatever the values, the
// consistency check leaves the checked fields in their ranges, the shader values are written without fault and
// culling the light against one camera lists it at most once.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/LightCulling.h"
#include "Runtime/Lights/Tests/Support/LightCullingCamera.h"

#include <cmath>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Culls the light, linked into the registry alone, against one camera: every record names a gathered light, the
// groups add up, and releasing the records gives the state back to the light alone.
void CullAgainstOneCamera(Light& light)
{
    static CameraCullingParameters parameters;
    static CameraCullingInput input;
    if (input.planeCount == 0)
        MakeLightCullingCamera(0.3f, 100.0f, 40.0f, parameters, input);
    light.AddToManager();
    ActiveLights active;
    dynamic_array<Vector4f> spheres(kMemTempAlloc);
    CullLightsForCamera(input, parameters, JobTicket(), active, spheres);
    Check(active.GetTotalCount() == static_cast<int32_t>(active.lights.size()) && active.lights.size() <= 1);
    for (const ActiveLight& record : active.lights) {
        Check(record.state == &light.GetState());
        if (record.type != kLightDirectional)
            Check(record.lightIndex >= 0 && static_cast<size_t>(record.lightIndex) < spheres.size());
        if (record.offScreen)
            Check(record.fade > 0.0f && record.fade <= 1.0f);
    }
    ReleaseActiveLights(active);
    Check(light.GetState().GetRefCount() == 1);
    light.RemoveFromManager();
}

void Exercise(Light& light)
{
    light.CheckConsistency();
    const LightState& state = light.GetState();
    Check(state.m_Type >= kLightSpot && state.m_Type <= kLightArea);
    Check(state.m_Range >= 0.0f);
    Check(state.m_SpotAngle >= 1.0f && state.m_SpotAngle <= 179.0f);
    Check(state.m_CookieSize >= 0.0f);
    Check(state.m_Lightmapping == 1 || state.m_Lightmapping == 2 || state.m_Lightmapping == 4);
    light.Precalc();
    IsLightValidToRender(light.GetState());
    CullAgainstOneCamera(light);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(light, written);
}

void ReadEveryStoredVersion(Light& light, const dynamic_array<uint8_t>& buffer)
{
    ReadThroughEveryStoredVersion(light, buffer, Light::kLayoutVersion, Exercise);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterLightClassCallbacks);
    if (!GetLightRegistry())
        CreateLightRegistry();
    ReadObjectInBothByteOrders<Light>(Light::kClassID, data, size, Exercise, ReadEveryStoredVersion);
    return 0;
}
