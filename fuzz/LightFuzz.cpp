// Reads a light's stored form from arbitrary bytes in both byte orders, and through its own layout stamped with
// every stored version (the older ones convert the cookie size and the intensity). Whatever the values, the
// consistency check leaves the checked fields in their ranges and the shader values are written without fault.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Lights/Light.h"

#include <cmath>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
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
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(light, written);
}

void ReadEveryStoredVersion(Light& light, const dynamic_array<uint8_t>& buffer)
{
    TypeTree tree;
    GenerateTypeTree(light, tree);
    for (int version = 1; version <= Light::kLayoutVersion; ++version) {
        tree.Nodes()[0].m_Version = static_cast<int16_t>(version);
        ReadObjectWithTypeTree(light, tree, buffer);
        Exercise(light);
    }
    // The light culling half of this target goes here: cull the light read above against one camera.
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
