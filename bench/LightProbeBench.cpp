// Light-probe interpolation for 10,000 points that move 0.05 a frame through 1,080 cells (a 6 x 6 x 5 grid of unit
// cubes, six cells each), every point keeping its own cell hint, through the probes asset against the same walk,
// weights and 27-float blend written plainly over plain arrays; the time ratio is printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Lights/LightProbes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {
const int kPointCount = 10000;
const int kSize[3] = {6, 6, 5};
const float kStep = 0.05f;

struct Mover
{
    Vector3f position, direction;
    int32_t hint = -1;
};

struct PlainCell
{
    int32_t indices[4];
    int32_t neighbors[4];
    float m[3][3];
};

// The probes at the grid's corners with made-up coefficients, the cells of each cube from its lowest to its highest
// corner along each order of the axes, and the points scattered inside with their own headings.
struct ProbeGrid
{
    ObjectModelBenchScope objects{&RegisterLightProbesClassCallbacks};
    LightProbes* probes = nullptr;
    std::vector<PlainCell> plainCells;
    std::vector<Vector3f> positions;
    std::vector<SphericalHarmonicsL2> coefficients;
    std::vector<Mover> movers;

    static int Corner(int x, int y, int z) { return (z * (kSize[1] + 1) + y) * (kSize[0] + 1) + x; }

    ProbeGrid()
    {
        probes = static_cast<LightProbes*>(
            ProduceObject(LightProbes::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        for (int z = 0; z <= kSize[2]; ++z)
            for (int y = 0; y <= kSize[1]; ++y)
                for (int x = 0; x <= kSize[0]; ++x)
                    positions.push_back(Vector3f(float(x), float(y), float(z)));
        XorShiftRandom random(187);
        for (size_t i = 0; i < positions.size(); ++i) {
            SphericalHarmonicsL2 sh;
            for (float& value : sh.sh)
                value = random.GetFloat();
            coefficients.push_back(sh);
        }
        BuildCells();
        LightProbeData& data = probes->GetData();
        data.m_Positions.assign(positions.data(), positions.data() + positions.size());
        data.m_Tetrahedralization.m_HullRays.resize_initialized(positions.size(), Vector3f(0, 1, 0));
        for (const PlainCell& plain : plainCells) {
            Tetrahedron cell;
            std::copy(plain.indices, plain.indices + 4, cell.indices);
            std::copy(plain.neighbors, plain.neighbors + 4, cell.neighbors);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    cell.matrix.Get(r, c) = plain.m[r][c];
            data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
        }
        probes->SetBakedCoefficients(coefficients.data(), int(coefficients.size()));
        for (int i = 0; i < kPointCount; ++i) {
            Mover mover;
            mover.position =
                Vector3f(random.RangeFloat(0.1f, kSize[0] - 0.1f), random.RangeFloat(0.1f, kSize[1] - 0.1f),
                         random.RangeFloat(0.1f, kSize[2] - 0.1f));
            mover.direction = Normalize(
                Vector3f(random.RangeFloat(-1, 1), random.RangeFloat(-1, 1), random.RangeFloat(-1, 1) + 0.01f));
            movers.push_back(mover);
        }
    }
    ~ProbeGrid() { ObjectModelBenchScope::DeleteAll(); }

    void BuildCells()
    {
        const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        std::map<std::array<int, 3>, std::pair<int, int>> openFaces;
        for (int z = 0; z < kSize[2]; ++z)
            for (int y = 0; y < kSize[1]; ++y)
                for (int x = 0; x < kSize[0]; ++x)
                    for (const auto& order : orders) {
                        int at[3] = {x, y, z};
                        PlainCell cell;
                        for (int k = 0; k < 4; ++k) {
                            cell.indices[k] = Corner(at[0], at[1], at[2]);
                            if (k < 3)
                                ++at[order[k]];
                        }
                        const Vector3f c3 = positions[size_t(cell.indices[3])];
                        Matrix3x3 edges;
                        for (int k = 0; k < 3; ++k) {
                            const Vector3f e = positions[size_t(cell.indices[k])] - c3;
                            edges.Set(k, e);
                        }
                        edges.Invert(cell.m);
                        const int index = int(plainCells.size());
                        for (int k = 0; k < 4; ++k) {
                            cell.neighbors[k] = -1;
                            std::array<int, 3> face;
                            for (int j = 0, n = 0; j < 4; ++j)
                                if (j != k)
                                    face[size_t(n++)] = cell.indices[j];
                            std::sort(face.begin(), face.end());
                            auto found = openFaces.find(face);
                            if (found == openFaces.end()) {
                                openFaces[face] = {index, k};
                                continue;
                            }
                            cell.neighbors[k] = found->second.first;
                            plainCells[size_t(found->second.first)].neighbors[found->second.second] = index;
                            openFaces.erase(found);
                        }
                        plainCells.push_back(cell);
                    }
    }

    // Columns are the edges to corners 0-2 from corner 3; the inverse maps an offset to the three weights.
    struct Matrix3x3
    {
        double a[3][3];
        void Set(int column, const Vector3f& e)
        {
            a[0][column] = e.x;
            a[1][column] = e.y;
            a[2][column] = e.z;
        }
        void Invert(float out[3][3]) const
        {
            const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                    out[r][c] = float((a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det);
                }
        }
    };

    // One frame's step: straight on, turned back at the grid's sides.
    static void Move(Mover& mover)
    {
        Vector3f next = mover.position + kStep * mover.direction;
        for (int axis = 0; axis < 3; ++axis)
            if (next[axis] < 0.05f || next[axis] > float(kSize[axis]) - 0.05f) {
                mover.direction[axis] = -mover.direction[axis];
                next[axis] = mover.position[axis] + kStep * mover.direction[axis];
            }
        mover.position = next;
    }
};

ProbeGrid& Grid()
{
    static std::unique_ptr<ProbeGrid> grid(new ProbeGrid);
    return *grid;
}

// The same walk over plain arrays: start at the hint, weigh, cross the face of the smallest weight, stop inside,
// on a bounce or after n steps; then blend the four probes' 27 floats.
inline void PlainInterpolate(const ProbeGrid& grid, const Vector3f& p, int32_t& hint, float out[27])
{
    const PlainCell* cells = grid.plainCells.data();
    const int32_t n = int32_t(grid.plainCells.size());
    const Vector3f* positions = grid.positions.data();
    const SphericalHarmonicsL2* coefficients = grid.coefficients.data();
    int32_t h = hint < 0 || hint >= n ? 0 : hint;
    int32_t previous = -1, before = -1, found = h;
    float w[4] = {0, 0, 0, 0};
    for (int32_t steps = 0; steps < n;) {
        const PlainCell& cell = cells[h];
        const Vector3f d = p - positions[cell.indices[3]];
        for (int r = 0; r < 3; ++r)
            w[r] = cell.m[r][0] * d.x + cell.m[r][1] * d.y + cell.m[r][2] * d.z;
        w[3] = 1.0f - w[0] - w[1] - w[2];
        found = h;
        if ((w[0] >= 0 && w[1] >= 0 && w[2] >= 0 && w[3] >= 0) || h == before)
            break;
        before = previous;
        const int face = w[0] < w[1] && w[0] < w[2] && w[0] < w[3] ? 0
                         : w[1] < w[2] && w[1] < w[3]              ? 1
                         : w[2] < w[3]                             ? 2
                                                                   : 3;
        const int32_t next = cell.neighbors[face];
        if (next < 0)
            break;
        ++steps;
        previous = h;
        h = next;
    }
    hint = found;
    std::fill(out, out + 27, 0.0f);
    for (int k = 0; k < 4; ++k) {
        const float* sh = coefficients[cells[found].indices[k]].sh;
        for (int i = 0; i < 27; ++i)
            out[i] += sh[i] * w[k];
    }
}

// A side's last probe against the other way of finding it at the same place, worked out untimed from no hint.
void CheckLastProbe(benchmark::State& state, const float* probe, const Vector3f& position, bool engineSide)
{
    ProbeGrid& grid = Grid();
    SphericalHarmonicsL2 engine;
    float plain[27];
    int32_t hint = -1;
    const float* other = plain;
    if (engineSide) {
        PlainInterpolate(grid, position, hint, plain);
    } else {
        float weights[4], t = 0.0f;
        grid.probes->GetInterpolatedProbe(position, 1.0f, hint, weights, t, engine);
        other = engine.sh;
    }
    float largest = 0.0f;
    for (int i = 0; i < 27; ++i)
        largest = std::max(largest, std::fabs(probe[i] - other[i]));
    CheckWork(state, largest < 1e-3f, "the last probe matches the other walk's at its place");
}

void BM_GetInterpolatedProbe(benchmark::State& state)
{
    ProbeGrid& grid = Grid();
    std::vector<Mover> movers = grid.movers;
    SphericalHarmonicsL2 out;
    std::fill(std::begin(out.sh), std::end(out.sh), -1.0f);
    float weights[4], t = 0.0f;
    for (auto _ : state)
        for (Mover& mover : movers) {
            ProbeGrid::Move(mover);
            grid.probes->GetInterpolatedProbe(mover.position, 1.0f, mover.hint, weights, t, out);
            benchmark::DoNotOptimize(out);
        }
    CheckLastProbe(state, out.sh, movers.back().position, true);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPointCount);
}

void BM_PlainWalk(benchmark::State& state)
{
    ProbeGrid& grid = Grid();
    std::vector<Mover> movers = grid.movers;
    float out[27];
    std::fill(out, out + 27, -1.0f);
    for (auto _ : state)
        for (Mover& mover : movers) {
            ProbeGrid::Move(mover);
            PlainInterpolate(grid, mover.position, mover.hint, out);
            benchmark::DoNotOptimize(out);
        }
    CheckLastProbe(state, out, movers.back().position, false);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPointCount);
}

BENCHMARK(BM_GetInterpolatedProbe)->Name("LightProbes/GetInterpolatedProbe")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWalk)->Name("LightProbes/PlainWalk")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio GetInterpolatedProbe / plain walk = %.2f (target at most 1.3)\n",
                    reporter.Ratio("LightProbes/GetInterpolatedProbe", "LightProbes/PlainWalk"));
    });
}
