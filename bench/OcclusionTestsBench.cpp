// The tests the engine makes after a camera query, on the result of one portal query over the blob of 32 x 32 rooms
// with 10,000 objects (a camera at a room's west wall looking down its row): TestBoxVisibility of 10,000 random
// boxes against the same steps written plainly in scalar code (grow, plane test, clip, project, pixel scan), and
// QueryShadowCasters over the 10,000 objects for a low sun against the same tests written plainly (every caster
// plane, the range plane, the receiver map texel by texel). Before timing both sides of each pair run once and must
// agree: the same visible count, the same kept list. Each timed side sums what it found and must match its untimed
// figure. Prints the ratios of medians over interleaved rounds, engine over plain (targets: boxes at most 1.2,
// casters at most 1.3) and the load average.
#include "bench/BenchTimings.h"

#include "Runtime/Occlusion/OcclusionBoundsQueries.h"
#include "Runtime/Occlusion/OcclusionCameraQuery.h"
#include "Runtime/Occlusion/OcclusionShadowCuller.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestBuffers.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestCameras.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestRooms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr int kRooms = 32;
constexpr int kObjects = 10000;
constexpr int kBoxes = 10000;

struct Scene
{
    OcclusionData* data = nullptr;
    uint8_t* block = nullptr;
    OcclusionQueryContext* context = nullptr;
    std::unique_ptr<VisibleDepthBuffer> buffer = std::make_unique<VisibleDepthBuffer>();
    ShadowCasterCuller* culler = nullptr;
    std::vector<std::array<float, 6>> boxes;
    std::vector<std::array<float, 6>> objects;
    int64_t engineVisible = -1, plainVisible = -2;
    std::vector<int32_t> engineKept, plainKept;
};

// The steps of the box test written plainly: every plane at the box's positive and negative corners (from its
// centre and half size, as the engine does), the clip, the eight corners projected one by one, the pixels compared
// one by one.
bool PlainBoxVisible(const VisibleDepthBuffer& buffer, const float minimum[3], const float maximum[3])
{
    const PreparedView& view = buffer.camera;
    float low[4], high[4];
    for (int axis = 0; axis < 3; ++axis)
        low[axis] = minimum[axis] - view.margin[axis], high[axis] = maximum[axis] + view.margin[axis];
    low[3] = high[3] = 1;
    bool crosses = false;
    for (int32_t plane = 0; plane < view.planeCount; ++plane) {
        const float* p = view.testPlanes[plane];
        float centre = 0, reach = 0;
        for (int axis = 0; axis < 3; ++axis) {
            centre += p[axis] * ((low[axis] + high[axis]) * 0.5f);
            reach += std::fabs(p[axis]) * ((high[axis] - low[axis]) * 0.5f);
        }
        centre += p[3];
        if (centre + reach < 0)
            return false;
        crosses = crosses || centre - reach <= 0;
    }
    if (crosses) {
        float clippedLow[4], clippedHigh[4];
        ClipBoxToView(&view, low, high, nullptr, clippedLow, clippedHigh);
        for (int axis = 0; axis < 3; ++axis)
            if (clippedLow[axis] > clippedHigh[axis])
                return false;
        std::memcpy(low, clippedLow, sizeof(low));
        std::memcpy(high, clippedHigh, sizeof(high));
    }
    float corner[3];
    for (int axis = 0; axis < 3; ++axis)
        corner[axis] = view.matrix[8 + axis] >= 0 ? low[axis] : high[axis];
    const float z = OcclusionClipRow(view.matrix, 2, corner), w = OcclusionClipRow(view.matrix, 3, corner);
    if (!(z > 0) || !(w > 0))
        return true;
    const float depth = std::min(1.0f, z / w);
    int32_t rect[4];
    float extent[4] = {1, 1, -1, -1};
    bool front = true;
    for (int at = 0; at < 8 && front; ++at) {
        const float p[3] = {(at & 1) ? high[0] : low[0], (at & 2) ? high[1] : low[1], (at & 4) ? high[2] : low[2]};
        const float pw = OcclusionClipRow(view.matrix, 3, p);
        front = pw > 0;
        const float px = OcclusionClipRow(view.matrix, 0, p) / pw, py = OcclusionClipRow(view.matrix, 1, p) / pw;
        extent[0] = std::min(extent[0], px), extent[1] = std::min(extent[1], py);
        extent[2] = std::max(extent[2], px), extent[3] = std::max(extent[3], py);
    }
    if (front) {
        for (float& value : extent)
            value = std::clamp(value, -1.0f, 1.0f);
        rect[0] = int32_t(32 * extent[0] + 32), rect[1] = int32_t(32 * extent[1] + 32);
        rect[2] = int32_t(32 * extent[2] + 32.999996f), rect[3] = int32_t(32 * extent[3] + 32.999996f);
    } else {
        // Corners behind the eye even after the clip are rare here: the engine's routine decides them.
        float area;
        if (!ProjectBox(&view, low, high, rect, &area))
            return false;
    }
    const int32_t x0 = std::max({rect[0], view.jobRect[0], 0}), y0 = std::max({rect[1], view.jobRect[1], 0});
    const int32_t x1 = std::min({rect[2], view.jobRect[2], 64}), y1 = std::min({rect[3], view.jobRect[3], 64});
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (buffer.page[DepthPageIndex(uint32_t(x), uint32_t(y))] >= depth)
                return true;
    return false;
}

int64_t EngineBoxes(const Scene& scene)
{
    int64_t visible = 0;
    for (const auto& box : scene.boxes)
        visible += TestBoxVisibility(scene.buffer.get(), box.data(), box.data() + 3, 0, nullptr) != 0;
    return visible;
}

int64_t PlainBoxes(const Scene& scene)
{
    int64_t visible = 0;
    for (const auto& box : scene.boxes)
        visible += PlainBoxVisible(*scene.buffer, box.data(), box.data() + 3);
    return visible;
}

// The caster tests written plainly for each object: the visible bit, the range plane, every caster plane, and the
// light clip box from its eight corners against every texel of its rectangle (no static tables in these rooms).
void PlainCasters(const Scene& scene, std::vector<int32_t>& kept)
{
    kept.clear();
    const ShadowCasterCuller& culler = *scene.culler;
    for (int32_t object = 0; object < int32_t(scene.objects.size()); ++object) {
        const float* b = scene.objects[size_t(object)].data();
        const float low[3] = {b[0], b[1], b[2]}, high[3] = {b[3], b[4], b[5]};
        const auto positive = [&](const float* p) {
            float value = p[3];
            for (int axis = 0; axis < 3; ++axis)
                value += p[axis] * (p[axis] > 0 ? high[axis] : low[axis]);
            return value;
        };
        const bool seen = culler.hasVisibleSet && ((culler.visibleSet[object / 32] >> (object % 32)) & 1);
        const bool beyond = culler.hasRangePlane && positive(culler.rangePlane) < 0;
        if (seen && !beyond) {
            kept.push_back(object);
            continue;
        }
        bool outside = false;
        for (int32_t plane = 0; plane < culler.casterVolume.planeCount && !outside; ++plane)
            outside = positive(culler.casterVolume.testPlanes[plane]) < 0;
        if (outside)
            continue;
        if (culler.hasReceivers && !PlainReceiverBehind(culler, low, high))
            continue;
        kept.push_back(object);
    }
}

void EngineCasters(const Scene& scene, std::vector<int32_t>& kept)
{
    kept.resize(kObjects);
    OcclusionIndexList list{kept.data(), kObjects, 0};
    if (QueryShadowCasters(scene.context, scene.culler, &list, nullptr, 0, 1, nullptr) != 0)
        list.count = 0;
    kept.resize(size_t(IndexListValidCount(&list)));
}

int64_t Sum(const std::vector<int32_t>& list)
{
    int64_t sum = int64_t(list.size()) << 32;
    for (int32_t value : list)
        sum += value;
    return sum;
}

const Scene& GetScene()
{
    static const Scene& scene = *[] {
        Scene* made = new Scene;
        std::vector<int32_t> centres;
        std::vector<std::array<int32_t, 3>> own;
        const OcclusionBakeInput input = OcclusionRoomWorld(kRooms, kObjects, &centres, &own);
        std::vector<uint8_t> blob;
        std::string error;
        if (!BakeOcclusionData(input, {}, blob, error)) {
            std::fprintf(stderr, "the benchmark rooms were not baked: %s\n", error.c_str());
            return made;
        }
        OcclusionMemoryStream stream(blob.data(), blob.size());
        OcclusionData* data = LoadOcclusionData(stream, nullptr);
        made->block = new (std::align_val_t(16)) uint8_t[kOcclusionQueryBlockBytes];
        made->context = CreateQueryContext(made->block, data);
        InitVisibleDepthBuffer(made->buffer.get());
        std::vector<int32_t> visible(kObjects);
        OcclusionIndexList objects{visible.data(), kObjects, 0};
        VisibilityResult result{};
        result.objects = &objects;
        result.outputBuffer = made->buffer.get();
        const float eye[3] = {8.0f * 3 + 0.5f, 2, 8.0f * 12 + 4}, forward[3] = {1, 0, 0.05f};
        const OcclusionCamera camera = LookCamera(eye, forward, 0.1f, 1000);
        if (QueryCameraVisibility(made->context, 0x2, &result, &camera, 0, -1, nullptr, 0, 1, 0) != 0) {
            std::fprintf(stderr, "the camera query failed\n");
            return made;
        }
        made->culler =
            static_cast<ShadowCasterCuller*>(::operator new(sizeof(ShadowCasterCuller), std::align_val_t(16)));
        const float sun[3] = {0.6f, -0.5f, 0.3f};
        if (PrepareShadowCasterCuller(made->context, made->culler, &result, sun, nullptr, 0, nullptr, 0, nullptr, 0) !=
            0) {
            std::fprintf(stderr, "the culler set-up failed\n");
            return made;
        }
        for (const OcclusionBakeObject& object : input.objects)
            made->objects.push_back({object.box.min[0], object.box.min[1], object.box.min[2], object.box.max[0],
                                     object.box.max[1], object.box.max[2]});
        std::mt19937 random(213);
        std::uniform_real_distribution<float> x(0, 8.0f * kRooms), y(0, 4), size(0.1f, 3);
        for (int box = 0; box < kBoxes; ++box) {
            const float at[3] = {x(random), y(random), x(random)};
            made->boxes.push_back(
                {at[0], at[1], at[2], at[0] + size(random), at[1] + size(random) / 2, at[2] + size(random)});
        }
        made->data = data;
        made->engineVisible = EngineBoxes(*made);
        made->plainVisible = PlainBoxes(*made);
        EngineCasters(*made, made->engineKept);
        PlainCasters(*made, made->plainKept);
        std::printf("camera objects %d; boxes visible: engine %lld, plain %lld; casters kept: engine %zu, plain %zu\n",
                    IndexListValidCount(&objects), static_cast<long long>(made->engineVisible),
                    static_cast<long long>(made->plainVisible), made->engineKept.size(), made->plainKept.size());
        return made;
    }();
    return scene;
}

bool ScenesAgree(const Scene& scene)
{
    return scene.data && scene.engineVisible == scene.plainVisible && scene.engineVisible > 0 &&
           scene.engineVisible < kBoxes && scene.engineKept == scene.plainKept && !scene.engineKept.empty() &&
           scene.engineKept.size() < size_t(kObjects);
}

void RunBoxes(benchmark::State& state, int64_t (*run)(const Scene&))
{
    const Scene& scene = GetScene();
    int64_t visible = 0;
    for (auto _ : state) {
        visible = run(scene);
        KeepInMemory(visible);
    }
    CheckWork(state, ScenesAgree(scene), "both sides agree untimed") &&
        CheckEqual(state, visible, scene.engineVisible, "the visible boxes");
    state.counters["visible"] = double(visible);
}

void RunCasters(benchmark::State& state, void (*run)(const Scene&, std::vector<int32_t>&))
{
    const Scene& scene = GetScene();
    std::vector<int32_t> kept;
    kept.reserve(kObjects);
    int64_t sum = 0;
    for (auto _ : state) {
        run(scene, kept);
        sum = Sum(kept);
        KeepInMemory(sum);
    }
    CheckWork(state, ScenesAgree(scene), "both sides agree untimed") &&
        CheckEqual(state, sum, Sum(scene.engineKept), "the kept casters");
    state.counters["kept"] = double(kept.size());
}

void BM_EngineBoxes(benchmark::State& state)
{
    RunBoxes(state, EngineBoxes);
}
void BM_PlainBoxes(benchmark::State& state)
{
    RunBoxes(state, PlainBoxes);
}
void BM_EngineCasters(benchmark::State& state)
{
    RunCasters(state, EngineCasters);
}
void BM_PlainCasters(benchmark::State& state)
{
    RunCasters(state, PlainCasters);
}
BENCHMARK(BM_EngineBoxes)->Name("Boxes/Engine")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainBoxes)->Name("Boxes/Plain")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EngineCasters)->Name("Casters/Engine")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainCasters)->Name("Casters/Plain")->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    if (!ScenesAgree(GetScene()))
        std::fprintf(stderr, "the engine and plain sides disagree before timing\n");
    return RunBenchProgram(argc, argv, [](const TimingReporter& report) {
        std::printf("engine boxes / plain boxes: %.3f (target at most 1.2)\n",
                    report.Ratio("Boxes/Engine/real_time", "Boxes/Plain/real_time"));
        std::printf("engine casters / plain casters: %.3f (target at most 1.3)\n",
                    report.Ratio("Casters/Engine/real_time", "Casters/Plain/real_time"));
    });
}
