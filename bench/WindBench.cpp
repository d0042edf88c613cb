// A frame's worth of wind, 60 times over: 1,000 advances of a tree model's wind state with its direction and strength
// transitions always running (a new target every 50 advances), and the wind zones' summed force at 10,000 bounds
// over 8 zones (4 directional, 4 spherical), against the same formulas written plainly (the same curve sampling,
// clocks, float and double mix and walk over the zones, each zone's transform read at every bounds). Each side
// checks its table and force checksums against the other's; prints the ratio (target at most 1.5) with the load
// average.
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int kAdvances = 1000;
constexpr int kRetargetEvery = 50;
constexpr int kBounds = 10000;
constexpr int kZones = 8;
constexpr double kStep = 1.0 / 60.0;

// The stored parameters both sides read: every curve rising with the strength, responses of a few seconds.
SpeedTreeWindParameters MakeParameters()
{
    SpeedTreeWindParameters stored;
    SParams& p = stored.m_sParams;
    p.m_fStrengthResponse = 3.0f;
    p.m_fDirectionResponse = 1.5f;
    p.m_fAnchorOffset = 0.25f;
    float* curves[] = {p.m_afGlobalDistance,
                       p.m_afGlobalDirectionAdherence,
                       p.m_afFrondRippleDistance,
                       p.BranchLevel1.m_afDistance,
                       p.BranchLevel1.m_afDirectionAdherence,
                       p.BranchLevel1.m_afWhip,
                       p.BranchLevel2.m_afDistance,
                       p.BranchLevel2.m_afDirectionAdherence,
                       p.BranchLevel2.m_afWhip,
                       p.LeafGroup1.m_afRippleDistance,
                       p.LeafGroup1.m_afTumbleFlip,
                       p.LeafGroup1.m_afTumbleTwist,
                       p.LeafGroup1.m_afTumbleDirectionAdherence,
                       p.LeafGroup1.m_afTwitchThrow,
                       p.LeafGroup2.m_afRippleDistance,
                       p.LeafGroup2.m_afTumbleFlip,
                       p.LeafGroup2.m_afTumbleTwist,
                       p.LeafGroup2.m_afTumbleDirectionAdherence,
                       p.LeafGroup2.m_afTwitchThrow};
    int c = 0;
    for (float* curve : curves) {
        ++c;
        for (int k = 0; k < kWindCurveSamples; ++k)
            curve[k] = 0.01f * float(c) + 0.1f * float(k);
    }
    for (int r = 0; r < kWindOscillations; ++r)
        for (int k = 0; k < kWindCurveSamples; ++k)
            p.m_afOscillations[r][k] = 0.5f + 0.2f * float(r) + 0.3f * float(k);
    stored.BranchWindAnchor[1] = 0.5f;
    stored.m_fMaxBranchLevel1Length = 4.0f;
    stored.m_abOptions[SpeedTreeWindParameters::BRANCH_DIRECTIONAL_1] = true;
    return stored;
}

// The targets: turning by 0.9 radians each time, the strength swinging between 0.1 and 1.3.
Vector3f TargetDirection(int n)
{
    const float angle = 0.9f * float(n);
    return Vector3f(std::cos(angle), 0.1f, std::sin(angle));
}
float TargetStrength(int n)
{
    return 0.7f + 0.6f * std::sin(1.7f * float(n));
}

double TableSum(const float* values, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += double(values[i]);
    return sum;
}

double EngineAdvances(const SpeedTreeWindParameters& stored)
{
    SpeedTreeWind wind;
    wind.m_Parameters = stored;
    wind.Advance(false, 0.0);
    double sum = 0.0;
    for (int i = 0; i < kAdvances; ++i) {
        if (i % kRetargetEvery == 0)
            wind.SetDirectionAndStrength(TargetDirection(i / kRetargetEvery), TargetStrength(i / kRetargetEvery));
        wind.Advance(true, float(double(i + 1) * kStep));
        for (const Vector4f& v : wind.ShaderTable())
            sum += double(v.x) + double(v.y) + double(v.z) + double(v.w);
    }
    return sum;
}

// ---- The wind state written plainly ----

struct PlainWind
{
    const SpeedTreeWindParameters& stored;
    double last = -1.0;
    float current[3] = {1, 0, 0}, target[3] = {1, 0, 0}, start[3] = {1, 0, 0}, middle[3] = {1, 0, 0};
    double directionStart = 0.0, directionEnd = 0.0;
    float strength = 0.0f, targetStrength = 0.0f, startStrength = 0.0f;
    double strengthStart = 0.0, strengthEnd = 0.0;
    float clocks[kWindOscillations] = {};
    float table[kSpeedTreeWindVectorCount * 4] = {};

    static void Normalize(float* v)
    {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int i = 0; i < 3; ++i)
            v[i] = length > 0.0f ? v[i] / length : 0.0f;
    }

    void Set(const Vector3f& d, float s)
    {
        const float response = stored.m_sParams.m_fDirectionResponse;
        if (d.x != target[0] || d.y != target[1] || d.z != target[2]) {
            const float dot = current[0] * d.x + current[1] * d.y + current[2] * d.z;
            const float u = 1.0f - (dot + 1.0f) * 0.5f;
            target[0] = d.x, target[1] = d.y, target[2] = d.z;
            std::copy(current, current + 3, start);
            directionStart = last;
            directionEnd = last + (0.5f * response) * (1.0f - u) + response * u;
            middle[0] = (d.x + current[0]) * 0.5f, middle[1] = (d.y + current[1]) * 0.5f;
            middle[2] = (d.z + current[2]) * 0.5f;
            Normalize(middle);
        }
        if (s != targetStrength) {
            const float sr = stored.m_sParams.m_fStrengthResponse;
            strengthStart = last;
            startStrength = strength;
            const float e = std::fabs(s - strength);
            strengthEnd = last + (0.5f * sr) * (1.0f - e) + sr * e;
            targetStrength = s;
        }
    }

    void Advance(double time)
    {
        const double dt = last == -1.0 ? 0.0 : time - last;
        last = time;
        const float t = directionEnd == directionStart
                            ? 1.0f
                            : float(std::clamp((time - directionStart) / (directionEnd - directionStart), 0.0, 1.0));
        const float u = 0.5f * (3.0f - 2.0f * t) * t * t + 0.5f * t;
        for (int i = 0; i < 3; ++i)
            current[i] = u < 0.5f ? middle[i] * (2.0f * u) + start[i] * (1.0f - 2.0f * u)
                                  : target[i] * ((u - 0.5f) * 2.0f) + middle[i] * (1.0f - (u - 0.5f) * 2.0f);
        Normalize(current);
        const float p = strengthEnd == strengthStart
                            ? 0.0f
                            : float(std::clamp((time - strengthStart) / (strengthEnd - strengthStart), 0.0, 1.0));
        const float q = (3.0f - 2.0f * p) * p * p;
        strength = startStrength * (1.0f - q) + targetStrength * q;
        const float s = std::isfinite(strength) ? std::clamp(strength, 0.0f, 1.0f) : 0.0f;
        const float x = s * 9.0f;
        int i = int(x), j = i + 1;
        float f = 0.0f;
        if (j >= 10)
            i = j = 9;
        else if (i < 0)
            i = j = 0;
        else
            f = x - float(i);
        const auto at = [i, j, f](const float* c) { return c[j] * f + c[i] * (1.0f - f); };
        const SParams& P = stored.m_sParams;
        for (int r = 0; r < kWindOscillations; ++r)
            clocks[r] += float(at(P.m_afOscillations[r]) * dt);
        float a[3] = {current[0], current[1] + P.m_fAnchorOffset, current[2]};
        Normalize(a);
        float anchor[3];
        for (int k = 0; k < 3; ++k)
            anchor[k] = a[k] * stored.m_fMaxBranchLevel1Length * P.m_fAnchorDistanceScale + stored.BranchWindAnchor[k];
        const float length = std::sqrt(anchor[0] * anchor[0] + anchor[1] * anchor[1] + anchor[2] * anchor[2]);
        const float o5 = at(P.m_afOscillations[5]), o8 = at(P.m_afOscillations[8]);
        const auto sharp = [](float o, float sharpness) {
            return o < 1.1920929e-07f ? 0.0f : (1.0f / o) * sharpness * 10.0f;
        };
        const bool directional1 = stored.m_abOptions[SpeedTreeWindParameters::BRANCH_DIRECTIONAL_1];
        const bool directional2 = stored.m_abOptions[SpeedTreeWindParameters::BRANCH_DIRECTIONAL_2];
        const float rows[kSpeedTreeWindVectorCount * 4] = {
            current[0],
            current[1],
            current[2],
            s,
            clocks[0],
            at(P.m_afGlobalDistance),
            P.m_fGlobalHeight == 0.0f ? 1.0f : 1.0f / P.m_fGlobalHeight,
            P.m_fGlobalHeightExponent,
            clocks[1],
            at(P.BranchLevel1.m_afDistance),
            clocks[2],
            at(P.BranchLevel2.m_afDistance),
            P.BranchLevel1.m_fTwitch,
            P.BranchLevel1.m_fTwitchFreqScale,
            P.BranchLevel2.m_fTwitch,
            P.BranchLevel2.m_fTwitchFreqScale,
            at(P.BranchLevel1.m_afWhip),
            at(P.BranchLevel2.m_afWhip),
            0,
            0,
            length == 0.0f ? 0.0f : anchor[0] / length,
            length == 0.0f ? 0.0f : anchor[1] / length,
            length == 0.0f ? 0.0f : anchor[2] / length,
            length,
            at(P.m_afGlobalDirectionAdherence),
            at(P.BranchLevel1.m_afDirectionAdherence) * (directional1 ? stored.m_fMaxBranchLevel1Length : 1.0f),
            at(P.BranchLevel2.m_afDirectionAdherence) * (directional2 ? stored.m_fMaxBranchLevel1Length : 1.0f),
            0,
            P.BranchLevel1.m_fTurbulence,
            P.BranchLevel2.m_fTurbulence,
            0,
            0,
            clocks[3],
            at(P.LeafGroup1.m_afRippleDistance),
            P.LeafGroup1.m_fLeewardScalar,
            0,
            clocks[4],
            at(P.LeafGroup1.m_afTumbleFlip),
            at(P.LeafGroup1.m_afTumbleTwist),
            at(P.LeafGroup1.m_afTumbleDirectionAdherence),
            at(P.LeafGroup1.m_afTwitchThrow),
            sharp(o5, P.LeafGroup1.m_fTwitchSharpness),
            clocks[5],
            0,
            clocks[6],
            at(P.LeafGroup2.m_afRippleDistance),
            P.LeafGroup2.m_fLeewardScalar,
            0,
            clocks[7],
            at(P.LeafGroup2.m_afTumbleFlip),
            at(P.LeafGroup2.m_afTumbleTwist),
            at(P.LeafGroup2.m_afTumbleDirectionAdherence),
            at(P.LeafGroup2.m_afTwitchThrow),
            sharp(o8, P.LeafGroup2.m_fTwitchSharpness),
            clocks[8],
            0,
            clocks[9],
            at(P.m_afFrondRippleDistance),
            P.m_fFrondRippleTile,
            P.m_fFrondRippleLightingScalar,
        };
        std::copy(std::begin(rows), std::end(rows), table);
    }
};

double PlainAdvances(const SpeedTreeWindParameters& stored)
{
    PlainWind wind{stored};
    wind.Advance(0.0);
    double sum = 0.0;
    for (int i = 0; i < kAdvances; ++i) {
        if (i % kRetargetEvery == 0)
            wind.Set(TargetDirection(i / kRetargetEvery), TargetStrength(i / kRetargetEvery));
        wind.Advance(float(double(i + 1) * kStep));
        sum += TableSum(wind.table, kSpeedTreeWindVectorCount * 4);
    }
    return sum;
}

// ---- The zones ----

struct Scene
{
    ObjectModelBenchScope scope{&RegisterWindZoneClassCallbacks};
    std::vector<AABB> bounds;

    Scene()
    {
        WindZoneList::Initialize();
        for (int z = 0; z < kZones; ++z) {
            GameObject* gameObject = CreateGameObjectWithComponents("Wind", "Transform", "WindZone", nullptr);
            Transform& transform = *gameObject->QueryTransform();
            transform.SetPosition(Vector3f(float(z) * 7.0f - 25.0f, 1.0f, float(z % 3) * 9.0f - 9.0f));
            const float half = 0.4f * float(z);
            transform.SetRotation(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
            auto& zone = *static_cast<WindZone*>(gameObject->FindComponentExactClass(WindZone::kClassID));
            zone.m_Mode = z % 2 == 0 ? WindZone::kDirectional : WindZone::kSpherical;
            zone.m_Radius = 15.0f + float(z);
            zone.m_WindMain = 0.5f + 0.25f * float(z);
            zone.m_WindTurbulence = 0.75f;
            zone.m_WindPulseFrequency = 0.05f * float(z + 1);
        }
        for (int i = 0; i < kBounds; ++i)
            bounds.push_back(
                AABB(Vector3f(float(i % 100) * 0.6f - 30.0f, float(i % 7) * 0.5f, float(i / 100) * 0.4f - 20.0f),
                     Vector3f(0.5f, 1.0f + float(i % 5) * 0.5f, 0.5f)));
    }
    ~Scene() { WindZoneList::Cleanup(); }
};

double ForceSum(const Vector4f& f)
{
    return double(f.x) + double(f.y) + double(f.z) + double(f.w);
}

constexpr float kForceTime = 12.5f;

double EngineForces(const Scene& scene)
{
    const WindZoneList& list = *WindZoneList::Get();
    double sum = 0.0;
    for (const AABB& box : scene.bounds)
        sum += ForceSum(list.ComputeWindForce(box, kForceTime));
    return sum;
}

// A zone as the plain walk reads it: its fields, and its transform to read at every bounds.
struct PlainZone
{
    int32_t mode;
    float radius, main, turbulence, magnitude, frequency;
    const Transform* transform;
};

std::vector<PlainZone> PlainZones()
{
    std::vector<PlainZone> zones;
    WindZoneList::Get()->ForEach([&zones](const WindZone& zone) {
        zones.push_back({zone.m_Mode, zone.m_Radius, zone.m_WindMain, zone.m_WindTurbulence, zone.m_WindPulseMagnitude,
                         zone.m_WindPulseFrequency, zone.GetGameObjectPtr()->QueryTransform()});
        return true;
    });
    return zones;
}

double PlainForces(const Scene& scene, const std::vector<PlainZone>& zones)
{
    double sum = 0.0;
    for (const AABB& box : scene.bounds) {
        const Vector3f& c = box.m_Center;
        const Vector3f& e = box.m_Extent;
        const float py = ((c.y + e.y) - (c.y - e.y)) * 0.25f + c.y;
        float fx = 0.0f, fy = 0.0f, fz = 0.0f, fw = 0.0f;
        for (const PlainZone& zone : zones) {
            const float phase = zone.frequency * (kForceTime * 3.1415927f) + c.x * 0.1f + c.z * 0.1f;
            const float pulse = 1.0f + zone.magnitude * ((float(std::cos(phase)) + float(std::cos(0.375f * phase)) +
                                                          float(std::cos(0.05f * phase))) *
                                                         0.333f);
            if (zone.mode == 0) {
                const Vector3f axis = zone.transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
                const float axisLength = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
                fx += axis.x / axisLength * zone.main * pulse;
                fy += axis.y / axisLength * zone.main * pulse;
                fz += axis.z / axisLength * zone.main * pulse;
                fw += zone.turbulence * pulse;
                continue;
            }
            float distance = 0.0f;
            const Vector3f position = zone.transform->GetPosition();
            const float p[3] = {position.x, position.y, position.z};
            const float lo[3] = {c.x - e.x, c.y - e.y, c.z - e.z}, hi[3] = {c.x + e.x, c.y + e.y, c.z + e.z};
            for (int k = 0; k < 3; ++k) {
                const float d = p[k] < lo[k] ? p[k] - lo[k] : p[k] > hi[k] ? p[k] - hi[k] : 0.0f;
                distance += d * d;
            }
            const float f = 1.0f - distance / (zone.radius * zone.radius);
            if (!(f > 0.0f))
                continue;
            const float vx = c.x - p[0], vy = py - p[1], vz = c.z - p[2];
            const float length = std::sqrt(vx * vx + vy * vy + vz * vz);
            if (length > 0.0f) {
                fx += vx / length * zone.main * (f * pulse);
                fy += vy / length * zone.main * (f * pulse);
                fz += vz / length * zone.main * (f * pulse);
            }
            fw += zone.turbulence * (f * pulse);
        }
        sum += double(fx) + double(fy) + double(fz) + double(fw);
    }
    return sum;
}

double g_ExpectedTable = 0.0;
double g_ExpectedForce = 0.0;

bool Agrees(double found, double expected)
{
    return std::fabs(found - expected) <= 1e-5 * std::fabs(expected);
}

void CheckSums(benchmark::State& state, double table, double force)
{
    CheckWork(state, Agrees(table, g_ExpectedTable), "the table checksum");
    CheckWork(state, Agrees(force, g_ExpectedForce), "the force checksum");
}

void BM_EngineWind(benchmark::State& state)
{
    const SpeedTreeWindParameters stored = MakeParameters();
    Scene scene;
    double table = 0.0, force = 0.0;
    for (auto _ : state) {
        table = EngineAdvances(stored);
        force = EngineForces(scene);
        KeepInMemory(table);
        KeepInMemory(force);
    }
    CheckSums(state, table, force);
}
BENCHMARK(BM_EngineWind)->Name("Wind/Engine")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWind(benchmark::State& state)
{
    const SpeedTreeWindParameters stored = MakeParameters();
    Scene scene;
    const std::vector<PlainZone> zones = PlainZones();
    double table = 0.0, force = 0.0;
    for (auto _ : state) {
        table = PlainAdvances(stored);
        force = PlainForces(scene, zones);
        KeepInMemory(table);
        KeepInMemory(force);
    }
    CheckSums(state, table, force);
}
BENCHMARK(BM_PlainWind)->Name("Wind/Plain")->Unit(benchmark::kMillisecond)->UseRealTime();

// Both sides compute the same table and forces, and the zones reach some bounds and miss others.
bool SidesAgree()
{
    const SpeedTreeWindParameters stored = MakeParameters();
    Scene scene;
    const double engineTable = EngineAdvances(stored);
    const double engineForce = EngineForces(scene);
    g_ExpectedTable = PlainAdvances(stored);
    g_ExpectedForce = PlainForces(scene, PlainZones());
    int reached = 0;
    WindZoneList::Get()->ForEach([&](const WindZone& zone) {
        if (zone.m_Mode == WindZone::kSpherical)
            for (const AABB& box : scene.bounds)
                reached += zone.ComputeWindForce(box, kForceTime).w != 0.0f;
        return true;
    });
    std::fprintf(stderr, "table %.6f / %.6f, force %.6f / %.6f, spherical reaches %d of %d\n", engineTable,
                 g_ExpectedTable, engineForce, g_ExpectedForce, reached, 4 * kBounds);
    return Agrees(engineTable, g_ExpectedTable) && Agrees(engineForce, g_ExpectedForce) && reached > 0 &&
           reached < 4 * kBounds;
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    if (!SidesAgree()) {
        std::fprintf(stderr, "the engine's wind differs from the plain formulas\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\n1,000 wind advances and the force at 10,000 bounds of 8 zones: engine / plain = %.2f (target at "
                    "most 1.5)\n",
                    reporter.Ratio("Wind/Engine/real_time", "Wind/Plain/real_time"));
    });
}
