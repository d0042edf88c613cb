// One camera's LOD selection over 10,000 three-level groups that cross-fade over distance, for a camera that moves
// each round: the registry's EvaluateForCamera against the same distance and SelectLOD steps written plainly, with
// the same stores (a mask byte and a fade per group). After the timed rounds each side's mask and fade sums for a
// few camera positions are compared with the plain steps'; a side that differs fails. The ratio of the medians of
// five interleaved rounds is printed with the load average.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Culling/LODGroupRegistry.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr int kGroupCount = 10000;

class ThreeLevelGroup : public LODGroupOwner
{
public:
    void DescribeLODGroup(LODGroupDescription& description) const override
    {
        description.levelCount = 3;
        const float heights[] = {0.6f, 0.3f, 0.1f};
        for (int level = 0; level < 3; ++level) {
            description.screenRelativeHeights[level] = heights[level];
            description.fadeTransitionWidths[level] = 0.5f;
        }
        description.fadeMode = kLODFadeCrossFade;
    }
    void OnLODGroupRecordMoved(int) override {}
};

struct LODScene
{
    ThreeLevelGroup owner;
    LODGroupRegistry registry;
    std::vector<uint8_t> masks;
    std::vector<float> fades;

    LODScene() : masks(kGroupCount + 1, 0), fades(kGroupCount + 1, 0.0f)
    {
        XorShiftRandom random(206);
        for (int group = 0; group < kGroupCount; ++group)
            registry.AddGroup(owner, Vector3f(random.RangeFloat(-60, 60), 0.0f, random.RangeFloat(-60, 60)),
                              random.RangeFloat(1.0f, 4.0f));
    }
};

LODScene& Scene()
{
    static LODScene scene;
    return scene;
}

// The camera walks a circle through the groups, a step per round.
LODCameraParameters CameraOfRound(int64_t round)
{
    LODCameraParameters camera;
    const float angle = static_cast<float>(round % 360) * 3.14159265f / 180.0f;
    camera.position = Vector3f(30.0f * std::cos(angle), 2.0f, 30.0f * std::sin(angle));
    camera.fieldOfView = 60.0f;
    return camera;
}

// The plain steps: each record's distance from the camera, then SelectLOD into the same stores.
void SelectPlainly(const LODGroupRegistry& registry, const LODCameraParameters& camera, uint8_t* masks, float* fades)
{
    const float viewFactor = LODViewFactor(camera, registry.GetLODBias());
    const int count = registry.GetRecordCount();
    const float step = 0.0f;
    fades[0] = 0.0f;
    for (int index = 1; index < count; ++index) {
        const LODGroupData& record = registry.GetRecord(index);
        const Vector3f offset = record.worldReferencePoint - camera.position;
        const float distance = std::sqrt(Dot(offset, offset) * viewFactor * viewFactor);
        SelectLOD(record, distance, registry.GetMaximumLODLevel(), step, masks[index], fades[index]);
    }
}

struct Sums
{
    uint64_t masks = 0;
    double fades = 0.0;
};

Sums SumOf(const uint8_t* masks, const float* fades, int count)
{
    Sums sums;
    for (int index = 0; index < count; ++index) {
        sums.masks += masks[index];
        sums.fades += fades[index];
    }
    return sums;
}

// The side's sums against the plain steps' for a few positions; false (the benchmark skipped with the error) when
// they differ, or when no group fades.
template <typename Side> bool CheckAgainstPlain(benchmark::State& state, Side&& side)
{
    LODScene& scene = Scene();
    std::vector<uint8_t> masks(scene.masks.size(), 0);
    std::vector<float> fades(scene.fades.size(), 0.0f);
    for (int64_t round : {0, 45, 170, 301}) {
        const LODCameraParameters camera = CameraOfRound(round);
        SelectPlainly(scene.registry, camera, masks.data(), fades.data());
        const Sums expected = SumOf(masks.data(), fades.data(), scene.registry.GetRecordCount());
        const Sums actual = side(camera, round);
        if (actual.masks != expected.masks || std::fabs(actual.fades - expected.fades) > 1e-6 * expected.fades ||
            expected.fades <= 0.0) {
            return CheckWork(state, false, "the mask and fade sums equal the plain steps'");
        }
    }
    return true;
}

void BM_Plain(benchmark::State& state)
{
    LODScene& scene = Scene();
    int64_t round = 0;
    for (auto _ : state) {
        SelectPlainly(scene.registry, CameraOfRound(round++), scene.masks.data(), scene.fades.data());
        benchmark::ClobberMemory();
    }
    CheckAgainstPlain(state, [&scene](const LODCameraParameters& camera, int64_t) {
        SelectPlainly(scene.registry, camera, scene.masks.data(), scene.fades.data());
        return SumOf(scene.masks.data(), scene.fades.data(), scene.registry.GetRecordCount());
    });
    // What the last round drew: groups with a level, and groups with two fading.
    int drawn = 0;
    int fading = 0;
    for (uint8_t mask : scene.masks) {
        drawn += mask != 0 ? 1 : 0;
        fading += (mask & (mask - 1)) != 0 ? 1 : 0;
    }
    state.counters["drawn"] = drawn;
    state.counters["fading"] = fading;
    state.SetItemsProcessed(state.iterations() * kGroupCount);
}

void BM_Registry(benchmark::State& state)
{
    LODScene& scene = Scene();
    int64_t round = 0;
    // A second of real time between rounds: every evaluation is due.
    double now = 0.0;
    for (auto _ : state) {
        const LODVisibility visibility = scene.registry.EvaluateForCamera(CameraOfRound(round++), 1, 0.0f, now += 1.0);
        benchmark::DoNotOptimize(visibility.masks);
        benchmark::ClobberMemory();
    }
    CheckAgainstPlain(state, [&scene, &now](const LODCameraParameters& camera, int64_t) {
        const LODVisibility visibility = scene.registry.EvaluateForCamera(camera, 1, 0.0f, now += 1.0);
        return SumOf(visibility.masks, visibility.fades, visibility.count);
    });
    scene.registry.RemoveCamera(1);
    state.SetItemsProcessed(state.iterations() * kGroupCount);
}

BENCHMARK(BM_Plain)->Name("LOD/Plain")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Registry)->Name("LOD/Registry")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio plain steps / registry = %.2f (medians; target at least 1.3)\n",
                    reporter.Ratio("LOD/Plain", "LOD/Registry"));
    });
}
