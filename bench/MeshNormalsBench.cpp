// Mesh::RecalculateNormals on a 65,000-vertex grid (positions and normals interleaved, one sub-mesh of 16-bit
// triangle indices) against a plain loop running the same computation on packed arrays of the same positions and
// of the triangles as 32-bit indices: face normals (not normalised) summed into their vertices, then each sum
// normalised. The time ratio and the load average are printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr uint32_t kColumns = 250;
constexpr uint32_t kRows = 260; // 65,000 vertices
constexpr uint32_t kVertexCount = kColumns * kRows;

// A rolling grid, two triangles per cell, and the same data as plain arrays.
struct Grid
{
    std::vector<Vector3f> positions;
    std::vector<uint32_t> triangles;
    Mesh* mesh = nullptr;

    Grid()
    {
        InitializeObjectRegistry();
        RegisterAllClassCallbacks();
        RegisterMeshClassCallbacks();
        RegisterAllClasses();
        for (uint32_t vertex = 0; vertex < kVertexCount; ++vertex) {
            const float x = float(vertex % kColumns), y = float(vertex / kColumns);
            positions.emplace_back(x, y, std::sin(0.1f * x) * std::cos(0.07f * y));
        }
        for (uint32_t row = 0; row + 1 < kRows; ++row)
            for (uint32_t column = 0; column + 1 < kColumns; ++column) {
                const uint32_t a = row * kColumns + column, b = a + 1, c = a + kColumns, d = c + 1;
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
        mesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        mesh->SetVertices(positions.data(), positions.size());
        const std::vector<int32_t> indices(triangles.begin(), triangles.end());
        mesh->SetIndices(indices.data(), indices.size(), 0, kPrimitiveTriangles);
        mesh->RecalculateNormals(); // the Normal channel exists before the runs
    }
};

Grid& TheGrid()
{
    static Grid grid;
    return grid;
}

// Face normals (not normalised) summed into their vertices, then each sum normalised.
inline void PlainNormals(const Vector3f* positions, const uint32_t* triangles, size_t triangleCount, Vector3f* out)
{
    for (uint32_t vertex = 0; vertex < kVertexCount; ++vertex)
        out[vertex] = Vector3f(0, 0, 0);
    for (size_t t = 0; t < triangleCount; ++t) {
        const uint32_t a = triangles[3 * t], b = triangles[3 * t + 1], c = triangles[3 * t + 2];
        const Vector3f face = Cross(positions[b] - positions[a], positions[c] - positions[a]);
        out[a] = out[a] + face;
        out[b] = out[b] + face;
        out[c] = out[c] + face;
    }
    for (uint32_t vertex = 0; vertex < kVertexCount; ++vertex) {
        const float length = Magnitude(out[vertex]);
        out[vertex] = length > 0.0f ? out[vertex] / length : Vector3f(0, 0, 0);
    }
}

// A side's normals against the other way of working them out, untimed.
void CheckNormals(benchmark::State& state, const std::vector<Vector3f>& normals, bool engineSide)
{
    Grid& grid = TheGrid();
    std::vector<Vector3f> other(kVertexCount);
    if (engineSide) {
        PlainNormals(grid.positions.data(), grid.triangles.data(), grid.triangles.size() / 3, other.data());
    } else {
        grid.mesh->RecalculateNormals();
        grid.mesh->GetNormals(other.data());
    }
    float largest = 0.0f;
    for (uint32_t vertex = 0; vertex < kVertexCount; ++vertex)
        largest = std::max(largest, Magnitude(normals[vertex] - other[vertex]));
    CheckWork(state, largest < 1e-4f, "every normal matches the other way's");
}

void EngineRecalculateNormals(benchmark::State& state)
{
    Mesh& mesh = *TheGrid().mesh;
    // Only the timed passes can give the normals back.
    std::vector<Vector3f> normals(kVertexCount, Vector3f(0, 0, 0));
    mesh.SetNormals(normals.data(), normals.size());
    for (auto _ : state) {
        mesh.RecalculateNormals();
        benchmark::ClobberMemory();
    }
    mesh.GetNormals(normals.data());
    CheckNormals(state, normals, true);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kVertexCount));
}

void PlainLoop(benchmark::State& state)
{
    Grid& grid = TheGrid();
    const Vector3f* positions = grid.positions.data();
    const uint32_t* triangles = grid.triangles.data();
    const size_t triangleCount = grid.triangles.size() / 3;
    std::vector<Vector3f> normals(kVertexCount);
    Vector3f* out = normals.data();
    for (auto _ : state) {
        // The inputs are read anew each time.
        asm volatile("" : "+r"(positions), "+r"(triangles), "+r"(out) : : "memory");
        PlainNormals(positions, triangles, triangleCount, out);
        benchmark::ClobberMemory();
    }
    CheckNormals(state, normals, false);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kVertexCount));
}

BENCHMARK(EngineRecalculateNormals)->Name("Normals/Mesh")->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLoop)->Name("Normals/PlainLoop")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio Mesh::RecalculateNormals / plain loop = %.2f (target at most 1.3)\n",
                    reporter.Ratio("Normals/Mesh", "Normals/PlainLoop"));
    });
}
