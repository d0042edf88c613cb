// The kit's light queue: records under GUIDs, turned into the solver's lights when a step is posted.

#include "Platform/GIKit/GIKitInternal.h"
#include "Platform/GIKit/GIKitUpdateManager.h"

#include <algorithm>
#include <cmath>

namespace Enlighten {
namespace {
constexpr float kFalloffSamples[kFalloffTableEntries] = {
    1.0f,        1.0f,        0.68138516f, 0.53452247f, 0.44320264f, 0.37796447f, 0.32732683f, 0.2857143f,
    0.25f,       0.21821789f, 0.18898223f, 0.1611646f,  0.13363062f, 0.10482848f, 0.07142857f, 0.0f};

bool IsFinite(float value)
{
    return std::isfinite(value);
}

// The table's attenuation at x = t^2, linear between entries 15 (x = 0) down to 2, then to entry 1 at x = 1.
float FalloffAt(const LightFalloffTable& table, float x)
{
    float previousX = 0.0f;
    float previousValue = table.entries[kFalloffTableEntries - 1];
    for (int entry = kFalloffTableEntries - 2; entry >= 1; --entry) {
        const float t = kFalloffSamples[entry];
        const float entryX = t * t;
        const float value = table.entries[entry];
        if (x <= entryX) {
            const float span = entryX - previousX;
            const float blend = span > 0 ? (x - previousX) / span : 1.0f;
            return previousValue + (value - previousValue) * blend;
        }
        previousX = entryX;
        previousValue = value;
    }
    return 0.0f;
}

// Records come from the engine's lights, whose values scripts and data set: what is not finite becomes 0, and
// magnitudes stay below a bound no scene reaches, so that the solver's squared distances and sums stay finite.
constexpr float kLargestLightValue = 1e15f;
float Finite(float value)
{
    return IsFinite(value) ? std::clamp(value, -kLargestLightValue, kLargestLightValue) : 0.0f;
}
} // namespace

LightFalloffTable MakeDefaultLightFalloffTable()
{
    LightFalloffTable table;
    for (int entry = 0; entry < kFalloffTableEntries; ++entry)
        table.entries[entry] = 1.0f - kFalloffSamples[entry] * kFalloffSamples[entry];
    return table;
}

InputLight ConvertLightRecord(const LightRecord& record, const LightFalloffTable* table)
{
    InputLight light;
    light.type = record.code == kSpotLightCode    ? kSpotLight
                 : record.code == kPointLightCode ? kPointLight
                                                  : kDirectionalLight;
    for (int c = 0; c < 3; ++c) {
        light.colour[c] = Finite(record.colour[c]);
        light.position[c] = Finite(record.position[c]);
        light.direction[c] = Finite(record.direction[c]);
    }
    light.range = Finite(record.range);
    light.cosOuterAngle = std::cos(Finite(record.outerAngle) * 0.5f);
    light.cosInnerAngle = std::cos(Finite(record.innerAngle) * 0.5f);
    for (int i = 0; i < kLightFalloffTableSize; ++i)
        light.falloff[i] =
            table ? std::clamp(Finite(FalloffAt(*table, float(i) / float(kLightFalloffTableSize - 1))), 0.0f, 1.0f)
                  : 0.0f;
    return light;
}

bool ValidateInputLight(const InputLight& light)
{
    bool valid = IsFinite(light.range) && IsFinite(light.cosOuterAngle) && IsFinite(light.cosInnerAngle);
    for (int c = 0; c < 3; ++c)
        valid = valid && IsFinite(light.colour[c]) && IsFinite(light.position[c]) && IsFinite(light.direction[c]);
    for (const float value : light.falloff)
        valid = valid && value >= 0.0f && value <= 1.0f;
    return valid;
}

float GetLightFalloffSample(int entry)
{
    return entry >= 0 && entry < kFalloffTableEntries ? kFalloffSamples[entry] : 0.0f;
}

void MultithreadCpuUpdateManager::QueueLightCommand(const LightCommand& command)
{
    gikit::Enter("Enlighten::MultithreadCpuUpdateManager::QueueLightCommand");
    Post([this, command] {
        // The command is a copy of its own: its record is the copy inside it.
        LightRecord record = command.copy;
        // The table is read now; the queue keeps no pointer to it.
        const LightFalloffTable* table = record.falloff;
        m_QueuedInputLights.erase(command.guid);
        m_QueuedInputLights.emplace(command.guid, ConvertLightRecord(record, table));
        record.falloff = nullptr;
        auto same = std::find_if(m_QueuedLights.begin(), m_QueuedLights.end(),
                                 [&](const auto& entry) { return entry.first == command.guid; });
        if (same != m_QueuedLights.end())
            same->second = record;
        else
            m_QueuedLights.emplace_back(command.guid, record);
    });
}

void MultithreadCpuUpdateManager::RemoveLight(const Geo::GeoGuid& guid)
{
    gikit::Enter("Enlighten::MultithreadCpuUpdateManager::RemoveLight");
    Post([this, guid] {
        m_QueuedInputLights.erase(guid);
        std::erase_if(m_QueuedLights, [&](const auto& entry) { return entry.first == guid; });
    });
}

std::vector<std::pair<Geo::GeoGuid, LightRecord>> MultithreadCpuUpdateManager::GetQueuedLights()
{
    Flush();
    return m_QueuedLights;
}

std::vector<InputLight> MultithreadCpuUpdateManager::StepLights() const
{
    std::vector<InputLight> lights = m_Lights;
    for (const auto& entry : m_QueuedLights) {
        const auto found = m_QueuedInputLights.find(entry.first);
        if (found != m_QueuedInputLights.end())
            lights.push_back(found->second);
    }
    return lights;
}
} // namespace Enlighten
