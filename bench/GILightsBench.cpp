// The frame's GI light step over 200 lights, 10 of them moving each frame: UpdateGILights (collect, hash, the
// sorted set's content hash and merge walk, removals, light records queued to the kit) against the same steps
// written plainly over copies of the lights: the same hash chains, a sorted vector, the same content hash and merge
// walk, and the same record builds into a plain queue. After its loop each side's sent lights are checked against
// the records built afresh from the lights' state. Prints the ratio (engine / plain, target at most 1.5) with the
// load average.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include "Runtime/Foundation/Hash/SpookyHash.h"
#include "Runtime/Foundation/Math/GammaConversion.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIInputs.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Shaders/FloatToInt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {
constexpr int kLightCount = 200;
constexpr int kMovingPerFrame = 10;

void Step(Hash128& hash, const void* bytes, size_t length)
{
    SpookyHash128(bytes, length, &hash.hashData.u64[0], &hash.hashData.u64[1]);
}

bool SameKey(const Hash128& a, const Hash128& b)
{
    return a == b;
}
bool KeyLess(const Hash128& a, const Hash128& b)
{
    return a.hashData.u64[0] != b.hashData.u64[0] ? a.hashData.u64[0] < b.hashData.u64[0]
                                                  : a.hashData.u64[1] < b.hashData.u64[1];
}

// Plain copies of what the step reads of a light.
struct PlainLight
{
    int32_t type;
    float matrix[16];
    float range, spotAngle;
    float color[4];
    float intensity, bounce;
    int32_t shadowType;
    int32_t instanceID;
};

Hash128 PlainLightHash(const PlainLight& light)
{
    float matrix[16];
    std::memcpy(matrix, light.matrix, sizeof(matrix));
    if (light.type == kLightDirectional) {
        matrix[12] = matrix[13] = matrix[14] = 0;
        matrix[15] = 1;
    }
    int32_t quantizedValues[16];
    for (int i = 0; i < 16; ++i)
        quantizedValues[i] = TruncateFloatToInt(matrix[i] * 1000.0f + 0.5f);
    Hash128 quantized;
    Step(quantized, quantizedValues, sizeof(quantizedValues));
    const uint8_t zeros[8] = {};
    Hash128 hash;
    Step(hash, &light.type, 4);
    Step(hash, &quantized, 16);
    Step(hash, &light.range, 4);
    Step(hash, &light.spotAngle, 4);
    Step(hash, light.color, 16);
    Step(hash, &light.intensity, 4);
    Step(hash, &light.bounce, 4);
    Step(hash, &light.shadowType, 4);
    Step(hash, zeros, 4);
    Step(hash, zeros, 4);
    Step(hash, zeros, 8);
    return hash;
}

// The record the engine builds, from the plain copy.
bool PlainRecord(const PlainLight& light, const Enlighten::LightFalloffTable* table, Enlighten::LightRecord& record)
{
    if (light.bounce == 0 || light.type == kLightArea)
        return false;
    record = Enlighten::LightRecord();
    record.code = light.type == kLightSpot          ? Enlighten::kSpotLightCode
                  : light.type == kLightDirectional ? Enlighten::kDirectionalLightCode
                                                    : Enlighten::kPointLightCode;
    const float scale = light.intensity * light.bounce;
    for (int c = 0; c < 3; ++c)
        record.colour[c] = GammaToLinearSpace(light.color[c] * scale);
    record.colour[3] = light.color[3] * scale;
    float forward[3] = {light.matrix[8], light.matrix[9], light.matrix[10]};
    const float length = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
    for (float& value : forward)
        value = length > 0 ? value / length : 0;
    if (length <= 0)
        forward[2] = 1;
    if (record.code == Enlighten::kDirectionalLightCode) {
        std::memcpy(record.direction, forward, sizeof(forward));
        record.directionalTag = -1;
        return true;
    }
    std::memcpy(record.position, light.matrix + 12, 3 * sizeof(float));
    record.position[3] = 1;
    record.range = light.range;
    record.falloff = table;
    if (record.code == Enlighten::kSpotLightCode) {
        std::memcpy(record.direction, forward, sizeof(forward));
        const float radians = light.spotAngle / 360.0f * 2.0f * 3.1415927f;
        record.outerAngle = radians;
        record.innerAngle = 2.0f * std::atan(std::tan(radians * 0.5f) * 0.71875f);
    }
    return true;
}

struct PlainEntry
{
    Hash128 hash;
    int32_t index;
};
struct PlainCommand
{
    Hash128 guid;
    bool remove;
    Enlighten::LightRecord record;
};

// The plain step: sorted, de-duplicated wanted entries, their content hash, the merge walk against the current
// ones, and commands into a plain queue.
struct PlainLightStep
{
    std::vector<PlainEntry> current;
    Hash128 currentHash;
    std::vector<PlainCommand> queue;
    std::map<Hash128, Enlighten::LightRecord> kit; // what the queue leaves applied
    Enlighten::LightFalloffTable table{};

    void Frame(const std::vector<PlainLight>& lights)
    {
        std::vector<PlainEntry> wanted;
        wanted.reserve(lights.size());
        for (size_t i = 0; i < lights.size(); ++i)
            wanted.push_back(PlainEntry{PlainLightHash(lights[i]), int32_t(i)});
        std::stable_sort(wanted.begin(), wanted.end(),
                         [](const PlainEntry& a, const PlainEntry& b) { return KeyLess(a.hash, b.hash); });
        wanted.erase(std::unique(wanted.begin(), wanted.end(),
                                 [](const PlainEntry& a, const PlainEntry& b) { return SameKey(a.hash, b.hash); }),
                     wanted.end());
        Hash128 wantedHash;
        for (const PlainEntry& entry : wanted)
            Step(wantedHash, &entry.hash, 16);
        if (wantedHash == currentHash)
            return;
        size_t i = 0, j = 0;
        std::vector<PlainEntry> next;
        next.reserve(wanted.size());
        while (i < current.size() || j < wanted.size()) {
            if (j == wanted.size() || (i < current.size() && KeyLess(current[i].hash, wanted[j].hash))) {
                queue.push_back(PlainCommand{current[i].hash, true, {}});
                ++i;
            } else if (i == current.size() || KeyLess(wanted[j].hash, current[i].hash)) {
                PlainCommand command{wanted[j].hash, false, {}};
                if (PlainRecord(lights[size_t(wanted[j].index)], &table, command.record))
                    queue.push_back(command);
                next.push_back(wanted[j]);
                ++j;
            } else {
                next.push_back(current[i]);
                ++i, ++j;
            }
        }
        current.swap(next);
        currentHash = wantedHash;
        for (const PlainCommand& command : queue) {
            if (command.remove)
                kit.erase(command.guid);
            else
                kit[command.guid] = command.record;
        }
        queue.clear();
    }
};

struct LightScene
{
    ObjectModelBenchScope objects{[] { RegisterLightClassCallbacks(); }};
    std::vector<Light*> lights;
    std::vector<PlainLight> plainLights;
    std::vector<int> moving; // the lights whose moves change their hash
    EnlightenRuntimeManager* manager = nullptr;
    PlainLightStep plain;
    int engineFrame = 0, plainFrame = 0;

    LightScene()
    {
        if (!GetLightRegistry())
            CreateLightRegistry();
        XorShiftRandom random(261);
        for (int i = 0; i < kLightCount; ++i) {
            GameObject* gameObject = CreateGameObjectWithComponents("Light", "Transform", "Light", nullptr);
            Light* light = static_cast<Light*>(gameObject->FindComponentExactClass(Light::kClassID));
            const int type = i % 3 == 0 ? kLightDirectional : i % 3 == 1 ? kLightPoint : kLightSpot;
            light->SetType(type);
            light->SetRange(random.RangeFloat(2, 10));
            light->SetIntensity(random.RangeFloat(0.5f, 2));
            light->SetColor(ColorRGBAf(random.RangeFloat(0, 1), random.RangeFloat(0, 1), random.RangeFloat(0, 1), 1));
            light->GetWritableState().m_Lightmapping = EnlightenRuntimeManager::kGILightmappingMask;
            Matrix4x4f& matrix = light->GetWritableState().localToWorld;
            for (int element = 0; element < 16; ++element)
                matrix[element] = random.RangeFloat(-10, 10);
            lights.push_back(light);
            if (type != kLightDirectional)
                moving.push_back(i);
            const LightState& state = light->GetState();
            PlainLight copy{};
            copy.type = state.m_Type;
            std::memcpy(copy.matrix, state.localToWorld.GetPtr(), sizeof(copy.matrix));
            copy.range = state.m_Range;
            copy.spotAngle = state.m_SpotAngle;
            std::memcpy(copy.color, &state.m_Color, sizeof(copy.color));
            copy.intensity = state.m_Intensity;
            copy.bounce = light->GetBounceIntensity();
            copy.shadowType = state.m_Shadows.m_Type;
            copy.instanceID = light->GetInstanceID();
            plainLights.push_back(copy);
        }
        manager = new EnlightenRuntimeManager(4);
        manager->RecreateUpdateManager();
        FillGILightFalloffTable(plain.table);
    }
    // Ten lights move a little along x, the same ones on both sides for the same frame number.
    template <typename Move> static void MoveLights(const std::vector<int>& moving, int frame, Move move)
    {
        for (int k = 0; k < kMovingPerFrame; ++k)
            move(moving[size_t(frame * kMovingPerFrame + k) % moving.size()], (frame / 7) % 2 ? -0.25f : 0.25f);
    }
    void EngineFrame()
    {
        MoveLights(moving, engineFrame++,
                   [&](int i, float d) { lights[size_t(i)]->GetWritableState().localToWorld.Get(0, 3) += d; });
        manager->UpdateGILights();
    }
    void PlainFrame()
    {
        MoveLights(moving, plainFrame++, [&](int i, float d) { plainLights[size_t(i)].matrix[12] += d; });
        plain.Frame(plainLights);
    }
};

LightScene& Scene()
{
    static LightScene* scene = new LightScene; // kept to the end: the object model's statics may go first
    return *scene;
}

bool SameRecord(const Enlighten::LightRecord& a, const Enlighten::LightRecord& b)
{
    return a.code == b.code && std::memcmp(a.position, b.position, sizeof(a.position)) == 0 &&
           std::memcmp(a.direction, b.direction, sizeof(a.direction)) == 0 &&
           std::memcmp(a.colour, b.colour, sizeof(a.colour)) == 0 && a.range == b.range &&
           a.outerAngle == b.outerAngle && a.innerAngle == b.innerAngle && a.directionalTag == b.directionalTag;
}

// The records the lights' current state gives, by GUID.
std::map<Hash128, Enlighten::LightRecord> Expected(const std::vector<PlainLight>& lights)
{
    std::map<Hash128, Enlighten::LightRecord> expected;
    for (const PlainLight& light : lights) {
        Enlighten::LightRecord record;
        if (PlainRecord(light, nullptr, record))
            expected.emplace(PlainLightHash(light), record);
    }
    return expected;
}

bool KitMatches(LightScene& s)
{
    // Copies of the plain side's lights at the engine's places: the plain side's own copies stay as its frames left
    // them (overwritten, a light whose place quantizes as before but differs in its last bits would keep its record
    // from the earlier place, and the plain check would fail through no fault of its own).
    std::vector<PlainLight> engineLights = s.plainLights;
    for (size_t i = 0; i < s.lights.size(); ++i)
        std::memcpy(engineLights[i].matrix, s.lights[i]->GetState().localToWorld.GetPtr(), 16 * sizeof(float));
    const auto expected = Expected(engineLights);
    const auto sent = s.manager->GetUpdateManager()->GetQueuedLights();
    if (sent.size() != expected.size())
        return false;
    for (const auto& [guid, record] : sent) {
        const auto found = expected.find(HashOfKitGuid(guid));
        if (found == expected.end() || !SameRecord(found->second, record))
            return false;
    }
    return true;
}

bool PlainMatches(LightScene& s)
{
    const auto expected = Expected(s.plainLights);
    if (s.plain.kit.size() != expected.size())
        return false;
    for (const auto& [guid, record] : s.plain.kit) {
        const auto found = expected.find(guid);
        if (found == expected.end() || !SameRecord(found->second, record))
            return false;
    }
    return true;
}

void BM_Engine(benchmark::State& state)
{
    LightScene& s = Scene();
    for (auto _ : state)
        s.EngineFrame();
    CheckWork(state, KitMatches(s), "the kit's lights are the records of the lights' state");
}
void BM_Plain(benchmark::State& state)
{
    LightScene& s = Scene();
    for (auto _ : state)
        s.PlainFrame();
    CheckWork(state, PlainMatches(s), "the plain queue's lights are the records of the copies' state");
}
BENCHMARK(BM_Engine)->Name("GILights/Engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain)->Name("GILights/Plain")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    LightScene& s = Scene();
    s.EngineFrame();
    s.PlainFrame();
    if (!KitMatches(s) || !PlainMatches(s) || s.plain.kit.size() < 100) {
        std::fprintf(stderr, "the plain light step differs from the engine's\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nengine / plain = %.2f (target at most 1.5)\n",
                    reporter.Ratio("GILights/Engine", "GILights/Plain"));
    });
}
