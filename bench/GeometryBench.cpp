// Frustum culling of boxes and spheres four planes per step against a plain loop over the planes, and vertex
// welding against a hash map keyed by position; the time ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/VertexWelding.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {
const int kCullCount = 10000;
const size_t kWeldVertexCount = 65000;

struct CullScene
{
    Plane planes[6];
    SimdPlaneGroup groups[2];
    int paddedCount = 0;
    std::vector<AABB> boxes;
    std::vector<Sphere> spheres;

    CullScene()
    {
        // A 90-degree frustum looking down -z from the origin, near 1, far 100.
        const float s = 1.0f / std::sqrt(2.0f);
        planes[0] = Plane(Vector3f(s, 0, -s), 0);
        planes[1] = Plane(Vector3f(-s, 0, -s), 0);
        planes[2] = Plane(Vector3f(0, s, -s), 0);
        planes[3] = Plane(Vector3f(0, -s, -s), 0);
        planes[4] = Plane(Vector3f(0, 0, -1), -1);
        planes[5] = Plane(Vector3f(0, 0, 1), 100);
        paddedCount = PlanesToSimdGroups(planes, 6, groups);

        // Spread around the frustum so that about half is visible and every plane rejects some.
        XorShiftRandom random(10);
        for (int i = 0; i < kCullCount; ++i) {
            Vector3f center(random.RangeFloat(-60, 60), random.RangeFloat(-60, 60), random.RangeFloat(-110, 10));
            boxes.push_back(AABB(
                center, Vector3f(random.RangeFloat(0.5f, 4), random.RangeFloat(0.5f, 4), random.RangeFloat(0.5f, 4))));
            spheres.push_back(Sphere(center, random.RangeFloat(0.5f, 4)));
        }
    }
};

const CullScene& Scene()
{
    static CullScene scene;
    return scene;
}

// The plain loops a culling job would write without the grouped planes.
bool BoxInsidePlanesLoop(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i) {
        const Vector3f& n = planes[i].normal;
        float reach =
            std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
        if (Dot(n, box.m_Center) + planes[i].distance + reach < 0.0f)
            return false;
    }
    return true;
}

bool SphereInsidePlanesLoop(const Sphere& sphere, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (Dot(planes[i].normal, sphere.center) + planes[i].distance < -sphere.radius)
            return false;
    return true;
}

// The boxes and spheres inside the six planes, counted untimed by the plain loops.
int InsideCount(bool boxes)
{
    const CullScene& s = Scene();
    int inside = 0;
    for (int i = 0; i < kCullCount; ++i)
        inside +=
            boxes ? BoxInsidePlanesLoop(s.boxes[i], s.planes, 6) : SphereInsidePlanesLoop(s.spheres[i], s.planes, 6);
    return inside;
}

template <typename Test> void RunCull(benchmark::State& state, bool boxes, Test test)
{
    const CullScene& s = Scene();
    int visible = 0;
    for (auto _ : state) {
        // The same shapes every pass: a pass the compiler could tell from the last must still be made.
        benchmark::DoNotOptimize(s.boxes.data());
        benchmark::DoNotOptimize(s.spheres.data());
        benchmark::ClobberMemory();
        visible = 0;
        for (int i = 0; i < kCullCount; ++i)
            visible += test(i);
        benchmark::DoNotOptimize(visible);
    }
    const int inside = InsideCount(boxes);
    CheckWork(state, inside > 0 && inside < kCullCount, "the frustum holds some shapes, not all") &&
        CheckEqual(state, visible, inside, "the shapes found inside");
    state.counters["visible"] = visible;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCullCount);
}

void BM_CullBoxesScalarLoop(benchmark::State& state)
{
    const CullScene& s = Scene();
    RunCull(state, true, [&](int i) { return BoxInsidePlanesLoop(s.boxes[i], s.planes, 6); });
}

void BM_CullBoxesFrustum(benchmark::State& state)
{
    const CullScene& s = Scene();
    RunCull(state, true, [&](int i) { return IntersectAABBFrustum(s.boxes[i], s.planes); });
}

void BM_CullBoxesSimd(benchmark::State& state)
{
    const CullScene& s = Scene();
    RunCull(state, true, [&](int i) { return IntersectAABBSimdPlanes(s.boxes[i], s.groups, s.paddedCount); });
}

void BM_CullSpheresScalarLoop(benchmark::State& state)
{
    const CullScene& s = Scene();
    RunCull(state, false, [&](int i) { return SphereInsidePlanesLoop(s.spheres[i], s.planes, 6); });
}

void BM_CullSpheresSimd(benchmark::State& state)
{
    const CullScene& s = Scene();
    RunCull(state, false, [&](int i) { return IntersectSphereSimdPlanes(s.spheres[i], s.groups, s.paddedCount); });
}

struct WeldInput
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;

    WeldInput()
    {
        // Two thirds distinct positions; the last third repeats earlier ones, and the order is shuffled.
        XorShiftRandom random(11);
        const size_t distinct = kWeldVertexCount * 2 / 3;
        for (size_t i = 0; i < distinct; ++i)
            positions.push_back(
                Vector3f(random.RangeFloat(-50, 50), random.RangeFloat(-50, 50), random.RangeFloat(-50, 50)));
        while (positions.size() < kWeldVertexCount)
            positions.push_back(positions[random.Next() % distinct]);
        for (size_t i = positions.size() - 1; i > 0; --i)
            std::swap(positions[i], positions[random.Next() % (i + 1)]);
        for (size_t i = 0; i < kWeldVertexCount * 3 / 2; ++i)
            indices.push_back(static_cast<uint16_t>(random.Next() % kWeldVertexCount));
    }
};

const WeldInput& WeldData()
{
    static WeldInput input;
    return input;
}

template <typename T> void CopyInto(dynamic_array<T>& destination, const std::vector<T>& source)
{
    destination.assign(source.data(), source.data() + source.size());
}

struct PositionKey
{
    Vector3f p;
    bool operator==(const PositionKey& other) const { return p == other.p; }
};

struct PositionKeyHash
{
    size_t operator()(const PositionKey& key) const
    {
        // +0 folds -0 into +0, which compares equal.
        uint32_t bits[3];
        const float values[3] = {key.p.x + 0.0f, key.p.y + 0.0f, key.p.z + 0.0f};
        std::memcpy(bits, values, sizeof(bits));
        return std::hash<uint64_t>()((uint64_t(bits[0]) << 32 | bits[1]) ^ (uint64_t(bits[2]) * 0x9E3779B97F4A7C15ull));
    }
};

// The same work (remap, compaction in place, index rewrite) with a standard hash map.
bool WeldWithUnorderedMap(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices,
                          dynamic_array<uint16_t>& remap)
{
    std::unordered_map<PositionKey, uint16_t, PositionKeyHash> firstIndex;
    firstIndex.reserve(positions.size());
    remap.resize_uninitialized(positions.size());
    size_t kept = 0;
    for (size_t j = 0; j < positions.size(); ++j) {
        auto [found, inserted] = firstIndex.emplace(PositionKey{positions[j]}, static_cast<uint16_t>(kept));
        if (inserted)
            positions[kept++] = positions[j];
        remap[j] = found->second;
    }
    if (kept == positions.size())
        return false;
    positions.resize_uninitialized(kept);
    for (uint16_t& index : indices)
        index = remap[index];
    return true;
}

// Each run welds a fresh copy of the input, copied outside the timed part.
template <bool (*Weld)(dynamic_array<Vector3f>&, dynamic_array<uint16_t>&, dynamic_array<uint16_t>&)>
void BM_Weld(benchmark::State& state)
{
    const WeldInput& input = WeldData();
    dynamic_array<Vector3f> positions;
    dynamic_array<uint16_t> indices, remap;
    for (auto _ : state) {
        state.PauseTiming();
        CopyInto(positions, input.positions);
        CopyInto(indices, input.indices);
        state.ResumeTiming();
        benchmark::DoNotOptimize(Weld(positions, indices, remap));
    }
    // A third of the input repeats earlier positions: what is kept is every distinct one, each once, and every
    // index points at a kept position equal to the one it pointed at.
    const WeldInput& in = WeldData();
    bool welded = positions.size() < in.positions.size() && indices.size() == in.indices.size();
    for (size_t i = 0; welded && i < indices.size(); ++i)
        welded = indices[i] < positions.size() && positions[indices[i]] == in.positions[in.indices[i]];
    CheckWork(state, welded, "the last weld kept the distinct positions and remapped every index");
    state.counters["kept"] = static_cast<double>(positions.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kWeldVertexCount));
}

BENCHMARK(BM_CullBoxesScalarLoop)->Name("Cull/Boxes/ScalarLoop")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullBoxesFrustum)->Name("Cull/Boxes/IntersectAABBFrustum")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullBoxesSimd)->Name("Cull/Boxes/Simd")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullSpheresScalarLoop)->Name("Cull/Spheres/ScalarLoop")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullSpheresSimd)->Name("Cull/Spheres/Simd")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Weld<WeldVertexPositions>)->Name("Weld/WeldVertexPositions")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Weld<WeldWithUnorderedMap>)->Name("Weld/UnorderedMap")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio boxes:   scalar loop / SIMD = %.2f (target at least 1.5)\n",
                    reporter.Ratio("Cull/Boxes/ScalarLoop", "Cull/Boxes/Simd"));
        std::printf("ratio boxes:   IntersectAABBFrustum / SIMD = %.2f\n",
                    reporter.Ratio("Cull/Boxes/IntersectAABBFrustum", "Cull/Boxes/Simd"));
        std::printf("ratio spheres: scalar loop / SIMD = %.2f (target at least 1.5)\n",
                    reporter.Ratio("Cull/Spheres/ScalarLoop", "Cull/Spheres/Simd"));
        std::printf("ratio welding: unordered_map / WeldVertexPositions = %.2f\n",
                    reporter.Ratio("Weld/UnorderedMap", "Weld/WeldVertexPositions"));
    });
}
