// CombineMeshes of 100 instances of the sample's 24-vertex cube (positions, normals, tangents, one coordinate set and
// colours; 36 triangle indices), each turned and moved by a matrix of its own, against a plain loop that transforms
// and copies the same channels into the same interleaved vertex layout and rebases the same indices into one 16-bit
// array. The time ratio and the load average are printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCombiner.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int kInstances = 100;
constexpr uint32_t kCubeVertices = 24;

// One vertex as the combined mesh lays its channels out: position, normal, colour, coordinates, tangent.
struct PlainVertex
{
    Vector3f position;
    Vector3f normal;
    uint32_t color;
    Vector2f uv;
    Vector4f tangent;
};

struct Cube
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<Vector2f> uvs;
    std::vector<PackedColor32> colors;
    std::vector<uint16_t> indices;
    std::vector<Matrix4x4f> transforms;
    std::vector<CombineInstance> instances;
    Mesh* mesh = nullptr;
    Mesh* target = nullptr;

    Cube()
    {
        InitializeObjectRegistry();
        RegisterAllClassCallbacks();
        RegisterMeshClassCallbacks();
        RegisterAllClasses();
        // The sample's unit cube: four corners per face, each face's own normal and tangent.
        const Vector3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int face = 0; face < 6; ++face) {
            const float sign = face % 2 == 0 ? 1.0f : -1.0f;
            const Vector3f normal = axes[face / 2] * sign;
            const Vector3f u = axes[(face / 2 + 1) % 3], v = axes[(face / 2 + 2) % 3];
            const uint16_t first = static_cast<uint16_t>(positions.size());
            for (int corner = 0; corner < 4; ++corner) {
                const float a = corner == 1 || corner == 2 ? 0.5f : -0.5f, b = corner >= 2 ? 0.5f : -0.5f;
                positions.push_back(normal * 0.5f + u * a + v * b);
                normals.push_back(normal);
                tangents.emplace_back(u.x, u.y, u.z, sign);
                uvs.emplace_back(a + 0.5f, b + 0.5f);
                colors.push_back({uint8_t(40 * face), 128, 255, 255});
            }
            indices.insert(indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2), first, uint16_t(first + 2),
                                           uint16_t(first + 3)});
        }
        mesh = NewMesh();
        mesh->SetVertices(positions.data(), positions.size());
        mesh->SetNormals(normals.data(), normals.size());
        mesh->SetTangents(tangents.data(), tangents.size());
        mesh->SetUVs(0, &uvs[0].x, 2, uvs.size());
        mesh->SetColors32(colors.data(), colors.size());
        mesh->SetIndices16(indices.data(), indices.size(), 0, kPrimitiveTriangles);
        target = NewMesh();
        for (int i = 0; i < kInstances; ++i) {
            Matrix4x4f transform;
            const float angle = 0.1f * float(i);
            transform.SetTR(Vector3f(float(i % 10) * 2, 0, float(i / 10) * 2),
                            Quaternionf(0, std::sin(angle), 0, std::cos(angle)));
            transforms.push_back(transform);
            CombineInstance instance;
            instance.mesh = mesh;
            instance.transform = transform;
            instances.push_back(instance);
        }
    }

    static Mesh* NewMesh()
    {
        return static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    }
};

Cube& TheCube()
{
    static Cube cube;
    return cube;
}

// The last instance's last vertex where its matrix puts it.
bool LastVertexPlaced(const Vector3f& position)
{
    const Cube& cube = TheCube();
    return Magnitude(position - cube.transforms.back().MultiplyPoint3(cube.positions.back())) < 1e-4f;
}

void EngineCombineMeshes(benchmark::State& state)
{
    Cube& cube = TheCube();
    for (auto _ : state) {
        CombineMeshes(cube.instances.data(), cube.instances.size(), *cube.target, true, true);
        benchmark::ClobberMemory();
    }
    std::vector<Vector3f> positions(kInstances * kCubeVertices);
    if (CheckEqual(state, cube.target->GetVertexCount(), kInstances * kCubeVertices, "the combined mesh's vertices")) {
        cube.target->GetVertices(positions.data());
        CheckWork(state, LastVertexPlaced(positions.back()), "the last cube's vertices are moved by its matrix");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances * kCubeVertices);
}

void PlainLoop(benchmark::State& state)
{
    Cube& cube = TheCube();
    std::vector<PlainVertex> vertices(kInstances * kCubeVertices);
    std::vector<uint16_t> indices(kInstances * cube.indices.size());
    const Vector3f* positions = cube.positions.data();
    const Vector3f* normals = cube.normals.data();
    const Vector4f* tangents = cube.tangents.data();
    const Vector2f* uvs = cube.uvs.data();
    const PackedColor32* colors = cube.colors.data();
    const uint16_t* cubeIndices = cube.indices.data();
    const size_t indexCount = cube.indices.size();
    PlainVertex* out = vertices.data();
    uint16_t* outIndices = indices.data();
    for (auto _ : state) {
        // The inputs are read anew each time.
        asm volatile("" : "+r"(positions), "+r"(normals), "+r"(tangents), "+r"(out), "+r"(outIndices) : : "memory");
        for (int i = 0; i < kInstances; ++i) {
            const Matrix4x4f& m = cube.transforms[size_t(i)];
            const Matrix3x3f directions(m);
            PlainVertex* written = out + size_t(i) * kCubeVertices;
            for (uint32_t v = 0; v < kCubeVertices; ++v) {
                written[v].position = m.MultiplyPoint3(positions[v]);
                written[v].normal = directions.MultiplyVector3(normals[v]);
                const Vector3f tangent =
                    directions.MultiplyVector3(Vector3f(tangents[v].x, tangents[v].y, tangents[v].z));
                written[v].tangent = Vector4f(tangent.x, tangent.y, tangent.z, tangents[v].w);
                written[v].uv = uvs[v];
                std::memcpy(&written[v].color, &colors[v], sizeof(uint32_t));
            }
            const uint16_t offset = static_cast<uint16_t>(uint32_t(i) * kCubeVertices);
            for (size_t k = 0; k < indexCount; ++k)
                outIndices[size_t(i) * indexCount + k] = static_cast<uint16_t>(cubeIndices[k] + offset);
        }
        benchmark::ClobberMemory();
    }
    CheckWork(state,
              LastVertexPlaced(vertices.back().position) &&
                  indices.back() == cube.indices.back() + (kInstances - 1) * kCubeVertices,
              "the last cube's vertices are moved by its matrix and its indices rebased");
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances * kCubeVertices);
}

BENCHMARK(EngineCombineMeshes)->Name("Combine/CombineMeshes")->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLoop)->Name("Combine/PlainLoop")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio CombineMeshes / plain loop = %.2f (target at most 1.5)\n",
                    reporter.Ratio("Combine/CombineMeshes", "Combine/PlainLoop"));
    });
}
