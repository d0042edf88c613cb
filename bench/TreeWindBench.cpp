// Tree wind for 1,000 trees of one wind asset under a breeze, 100 of them inside a spherical zone, over 60 frames:
// each frame the manager's advance, then every tree's request (with its clocks) and the full-layout fill of its own
// property sheet, against the same steps written plainly (the same shared rule, a plain pool of local states, the
// same advances and zone sums, the layout filled into plain arrays without a hash). Both sides' sheet checksums are
// compared; prints the ratio (target at most 1.5) with the load average.
//
// The trees here are the manager's clients as a renderer's wind records are; the LOD trees that would make them are
// not built, so the records are the bench's own.
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/SpeedTreeLocalWind.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {
constexpr int kTrees = 1000;
constexpr int kInSphere = 100;
constexpr int kFrames = 60;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kLayoutFloats = 1 + 4 * kSpeedTreeWindVectorCount;

void Registrations()
{
    RegisterWindZoneClassCallbacks();
    RegisterTreeClassCallbacks();
}

// A breeze, a sphere over the first 100 trees, and the asset (responses of a second, every oscillation running).
struct Scene
{
    ObjectModelBenchScope scope{&Registrations};
    SpeedTreeWindAsset* asset = nullptr;
    SpeedTreeWindParameters stored;
    std::vector<AABB> bounds;

    Scene()
    {
        InitializeFastPropertyNames();
        WindZoneList::Initialize();
        SpeedTreeLocalWindManager::Initialize();
        GameObject* breeze = CreateGameObjectWithComponents("Breeze", "Transform", "WindZone", nullptr);
        breeze->QueryTransform()->SetRotation(Quaternionf(0.0f, std::sin(0.4f), 0.0f, std::cos(0.4f)));
        static_cast<WindZone*>(breeze->FindComponentExactClass(WindZone::kClassID))->m_WindMain = 0.6f;
        GameObject* gust = CreateGameObjectWithComponents("Gust", "Transform", "WindZone", nullptr);
        gust->QueryTransform()->SetPosition(Vector3f(5.0f, 1.0f, 5.0f));
        auto& sphere = *static_cast<WindZone*>(gust->FindComponentExactClass(WindZone::kClassID));
        sphere.m_Mode = WindZone::kSpherical;
        sphere.m_Radius = 12.0f;
        sphere.m_WindMain = 0.4f;
        SParams& p = stored.m_sParams;
        p.m_fStrengthResponse = 1.0f;
        p.m_fDirectionResponse = 1.0f;
        for (int r = 0; r < kWindOscillations; ++r)
            for (int k = 0; k < kWindCurveSamples; ++k)
                p.m_afOscillations[r][k] = 0.5f + 0.1f * float(r) + 0.2f * float(k);
        for (int k = 0; k < kWindCurveSamples; ++k)
            p.m_afGlobalDistance[k] = 0.1f * float(k);
        asset = static_cast<SpeedTreeWindAsset*>(
            ProduceObject(SpeedTreeWindAsset::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        asset->Reset();
        // The first 100 stand around the sphere's centre, the rest far out.
        for (int i = 0; i < kTrees; ++i) {
            const float x = i < kInSphere ? float(i % 10) : 100.0f + float(i % 30) * 3.0f;
            const float z = i < kInSphere ? float(i / 10) : float(i / 30) * 3.0f;
            bounds.push_back(AABB(Vector3f(x, 2.0f, z), Vector3f(1.0f, 2.0f, 1.0f)));
        }
    }
    ~Scene()
    {
        SpeedTreeLocalWindManager::Cleanup();
        WindZoneList::Cleanup();
    }

    // The asset's wind as loaded, registered with a fresh manager.
    SpeedTreeLocalWindManager& FreshManager()
    {
        SpeedTreeLocalWindManager::Cleanup();
        SpeedTreeLocalWindManager::Initialize();
        asset->m_Wind = SpeedTreeWind();
        asset->m_Wind.m_Parameters = stored;
        SpeedTreeLocalWindManager& manager = *SpeedTreeLocalWindManager::Get();
        manager.RegisterSharedWind(asset->m_Wind);
        return manager;
    }
};

double Checksum(const float* values, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += double(values[i]) * double(1 + i % 7);
    return sum;
}

// ---- The engine's steps ----

struct EngineTree
{
    SpeedTreeLocalWind* slot = nullptr;
    SpeedTreeWindInstanceTimers timers;
    std::unique_ptr<ShaderPropertySheet> sheet;
};

std::vector<EngineTree> EngineTrees()
{
    std::vector<EngineTree> trees(kTrees);
    for (EngineTree& tree : trees) {
        tree.sheet = std::make_unique<ShaderPropertySheet>(kMemTerrain);
        PrepareWindProperties(*tree.sheet, false);
    }
    return trees;
}

double EngineFrames(Scene& scene, std::vector<EngineTree>& trees)
{
    SpeedTreeLocalWindManager& manager = scene.FreshManager();
    for (EngineTree& tree : trees) {
        tree.slot = nullptr;
        tree.timers.Reset();
    }
    for (int frame = 1; frame <= kFrames; ++frame) {
        manager.UpdateWinds(float(frame) * kStep);
        for (int i = 0; i < kTrees; ++i) {
            EngineTree& tree = trees[size_t(i)];
            const SpeedTreeWind* wind =
                manager.RequestWindAndAdvanceTimers(tree.timers, tree.slot, scene.bounds[size_t(i)], *scene.asset);
            FillWindProperties(*tree.sheet, false, wind, tree.timers);
        }
    }
    double sum = 0.0;
    for (const EngineTree& tree : trees)
        sum += Checksum(reinterpret_cast<const float*>(tree.sheet->GetValueData()), kLayoutFloats);
    return sum + double(manager.GetLocalWindCount());
}

// ---- The same steps written plainly ----

struct PlainLocal
{
    AABB bounds;
    SpeedTreeWind wind;
    bool flag = false;
};

struct PlainTree
{
    int local = -1;
    SpeedTreeWindInstanceTimers timers;
    float sheet[kLayoutFloats] = {};
};

void PlainRule(SpeedTreeWind& wind, const Vector3f& sum)
{
    const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
    if (std::fabs(length) <= 1e-6f)
        wind.SetDirectionAndStrength(wind.GetTargetDirection(), 0.0f);
    else
        wind.SetDirectionAndStrength(sum / length, length);
}

double PlainFrames(Scene& scene, std::vector<PlainTree>& trees)
{
    const WindZoneList& zones = *WindZoneList::Get();
    SpeedTreeWind shared;
    shared.m_Parameters = scene.stored;
    float time = 0.0f;
    shared.Advance(false, 0.0);
    bool sharedFlag = false;
    std::vector<PlainLocal> locals;
    locals.reserve(kTrees);
    std::vector<int> freeLocals;
    std::vector<int> used;
    for (PlainTree& tree : trees) {
        tree.local = -1;
        tree.timers.Reset();
    }
    for (int frame = 1; frame <= kFrames; ++frame) {
        const float now = float(frame) * kStep;
        const Vector3f previous = zones.SumSpeedTreeWind(WindZone::kDirectional, AABB());
        if (sharedFlag) {
            PlainRule(shared, previous);
            shared.Advance(true, double(now));
            sharedFlag = false;
        } else {
            shared.SetLastTime(double(now));
        }
        for (int index : used) {
            PlainLocal& local = locals[size_t(index)];
            if (local.flag) {
                PlainRule(local.wind, zones.SumSpeedTreeWind(WindZone::kSpherical, local.bounds) + previous);
                local.wind.Advance(true, double(now));
                local.flag = false;
            } else {
                local.wind.SetLastTime(double(now));
            }
        }
        time = now;
        const Vector3f d = zones.SumSpeedTreeWind(WindZone::kDirectional, AABB());
        for (int i = 0; i < kTrees; ++i) {
            PlainTree& tree = trees[size_t(i)];
            const AABB& bounds = scene.bounds[size_t(i)];
            const bool active = shared.GetTargetStrength() != 0.0f || shared.IsTransitioning() || d.x != 0.0f ||
                                d.y != 0.0f || d.z != 0.0f;
            sharedFlag |= active;
            const Vector3f l = zones.SumSpeedTreeWind(WindZone::kSpherical, bounds);
            if (tree.local < 0 && (l.x != 0.0f || l.y != 0.0f || l.z != 0.0f)) {
                int index;
                if (!freeLocals.empty()) {
                    index = freeLocals.back();
                    freeLocals.pop_back();
                } else {
                    index = int(locals.size());
                    locals.emplace_back();
                }
                PlainLocal& local = locals[size_t(index)];
                local = PlainLocal();
                if (active) {
                    local.wind = shared;
                } else {
                    local.wind.m_Parameters = scene.stored;
                    local.wind.Advance(true, double(time));
                }
                PlainRule(local.wind, l + d);
                used.push_back(index);
                tree.local = index;
            }
            const SpeedTreeWind* wind = nullptr;
            if (tree.local >= 0) {
                PlainLocal& local = locals[size_t(tree.local)];
                local.bounds = bounds;
                const Vector3f target = local.wind.GetTargetDirection() * local.wind.GetTargetStrength();
                const Vector3f offset = d - target;
                if (!local.wind.IsTransitioning() &&
                    offset.x * offset.x + offset.y * offset.y + offset.z * offset.z <= 1e-5f * 1e-5f) {
                    freeLocals.push_back(tree.local);
                    used.erase(std::find(used.begin(), used.end(), tree.local));
                    tree.local = -1;
                } else {
                    local.flag = true;
                    wind = &local.wind;
                }
            }
            if (!wind && active)
                wind = &shared;
            float* out = tree.sheet;
            if (!wind) {
                tree.timers.Reset();
                std::memset(out, 0, sizeof(tree.sheet));
                continue;
            }
            if (tree.timers.m_LastTime != time) {
                tree.timers.m_LastTime = time;
                const float* deltas = wind->GetOscillationDeltas();
                for (int r = 0; r < kWindOscillations; ++r)
                    tree.timers.m_Clocks[r] += deltas[r];
            }
            out[0] = 1.0f;
            std::memcpy(out + 1, wind->ShaderTable().data(), sizeof(Vector4f) * kSpeedTreeWindVectorCount);
            const float* clock = tree.timers.m_Clocks;
            float* v = out + 1;
            v[4 * kST_WindGlobal] = clock[0];
            v[4 * kST_WindBranch] = clock[1];
            v[4 * kST_WindBranch + 2] = clock[2];
            v[4 * kST_WindLeaf1Ripple] = clock[3];
            v[4 * kST_WindLeaf1Tumble] = clock[4];
            v[4 * kST_WindLeaf1Twitch + 2] = clock[5];
            v[4 * kST_WindLeaf2Ripple] = clock[6];
            v[4 * kST_WindLeaf2Tumble] = clock[7];
            v[4 * kST_WindLeaf2Twitch + 2] = clock[8];
            v[4 * kST_WindFrondRipple] = clock[9];
        }
    }
    double sum = 0.0;
    for (const PlainTree& tree : trees)
        sum += Checksum(tree.sheet, kLayoutFloats);
    return sum + double(used.size());
}

double g_Expected = 0.0;

void BM_EngineTreeWind(benchmark::State& state)
{
    Scene scene;
    std::vector<EngineTree> trees = EngineTrees();
    double sum = 0.0;
    for (auto _ : state) {
        sum = EngineFrames(scene, trees);
        KeepInMemory(sum);
    }
    CheckWork(state, sum == g_Expected, "the sheet checksum");
}
BENCHMARK(BM_EngineTreeWind)->Name("TreeWind/Engine")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainTreeWind(benchmark::State& state)
{
    Scene scene;
    std::vector<PlainTree> trees(kTrees);
    double sum = 0.0;
    for (auto _ : state) {
        sum = PlainFrames(scene, trees);
        KeepInMemory(sum);
    }
    CheckWork(state, sum == g_Expected, "the sheet checksum");
}
BENCHMARK(BM_PlainTreeWind)->Name("TreeWind/Plain")->Unit(benchmark::kMillisecond)->UseRealTime();

// Both sides leave the same sheets, with 100 local states held at the end and the wind blowing.
bool SidesAgree()
{
    Scene scene;
    std::vector<EngineTree> engineTrees = EngineTrees();
    std::vector<PlainTree> plainTrees(kTrees);
    const double engine = EngineFrames(scene, engineTrees);
    g_Expected = PlainFrames(scene, plainTrees);
    const size_t held = SpeedTreeLocalWindManager::Get()->GetLocalWindCount();
    const float enabled = GetWindEnabled(*engineTrees[kTrees - 1].sheet);
    std::fprintf(stderr, "sheets %.6f / %.6f, %zu local states, last tree enabled %.0f\n", engine, g_Expected, held,
                 double(enabled));
    return engine == g_Expected && held == size_t(kInSphere) && enabled == 1.0f;
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    if (!SidesAgree()) {
        std::fprintf(stderr, "the engine's tree wind differs from the plain steps\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\n60 frames of 1,000 trees' wind, 100 in a sphere: engine / plain = %.2f (target at most 1.5)\n",
                    reporter.Ratio("TreeWind/Engine/real_time", "TreeWind/Plain/real_time"));
    });
}
