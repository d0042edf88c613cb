#include "Runtime/GI/Enlighten/GILightCommands.h"

#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Lights/LightState.h"

#include <cmath>
#include <cstring>

namespace {
constexpr float kGILightPi = 3.1415927f;
constexpr float kInnerConeShare = 0.71875f;

void SetGILightVector(float out[4], const Vector3f& value, float w)
{
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
    out[3] = w;
}
} // namespace

float GILightAttenuation(float x)
{
    if (x > 1.0f)
        return 0.0f;
    const float base = 1.0f / (1.0f + 25.0f * x);
    if (x < 0.64f)
        return base;
    return base * (1.0f - (x - 0.64f) / 0.36f);
}

void FillGILightFalloffTable(Enlighten::LightFalloffTable& table)
{
    table = Enlighten::MakeDefaultLightFalloffTable();
    table.entries[0] = table.entries[1] = 0.0f;
    for (int entry = 2; entry < Enlighten::kFalloffTableEntries - 1; ++entry) {
        const float t = Enlighten::GetLightFalloffSample(entry);
        table.entries[entry] = GILightAttenuation(t * t);
    }
}

bool BuildGILightCommand(const Hash128& guid, const Light& light, const Enlighten::LightFalloffTable* table,
                         Enlighten::LightCommand& command)
{
    const LightState& state = light.GetState();
    const float bounce = light.GetBounceIntensity();
    if (bounce == 0.0f)
        return false;
    Enlighten::LightRecord record;
    switch (state.m_Type) {
    case kLightSpot:
        record.code = Enlighten::kSpotLightCode;
        break;
    case kLightDirectional:
        record.code = Enlighten::kDirectionalLightCode;
        break;
    case kLightPoint:
        record.code = Enlighten::kPointLightCode;
        break;
    default:
        return false;
    }
    const float scale = state.m_Intensity * bounce;
    record.colour[0] = GammaToLinearSpace(state.m_Color.r * scale);
    record.colour[1] = GammaToLinearSpace(state.m_Color.g * scale);
    record.colour[2] = GammaToLinearSpace(state.m_Color.b * scale);
    record.colour[3] = state.m_Color.a * scale;
    // The world rotation applied to +Z; a scaled transform's axis is brought back to unit length.
    Vector3f forward = state.GetForward();
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    forward = length > 0 ? Vector3f(forward.x / length, forward.y / length, forward.z / length) : Vector3f(0, 0, 1);
    if (record.code == Enlighten::kDirectionalLightCode) {
        SetGILightVector(record.direction, forward, 0.0f);
        record.directionalTag = -1;
    } else {
        SetGILightVector(record.position, state.GetWorldPosition(), 1.0f);
        record.range = state.m_Range;
        record.falloff = table;
    }
    if (record.code == Enlighten::kSpotLightCode) {
        SetGILightVector(record.direction, forward, 0.0f);
        const float radians = state.m_SpotAngle / 360.0f * 2.0f * kGILightPi;
        record.outerAngle = radians;
        record.innerAngle = 2.0f * std::atan(std::tan(radians * 0.5f) * kInnerConeShare);
    }
    command = Enlighten::LightCommand();
    command.guid = KitGuidOf(guid);
    command.copy = record;
    command.record = &command.copy;
    command.directional = record.code == Enlighten::kDirectionalLightCode ? 1 : 0;
    command.enabled = 1;
    return true;
}

bool SendLightToKit(const Hash128& guid, const Light* light, Enlighten::MultithreadCpuUpdateManager* manager,
                    const Enlighten::LightFalloffTable* table)
{
    Enlighten::LightCommand command;
    if (!manager || !light || !BuildGILightCommand(guid, *light, table, command))
        return false;
    manager->QueueLightCommand(command);
    return true;
}
