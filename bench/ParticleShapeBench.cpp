// 10,000 new particles a frame placed on a cone's base disc (random directions inside the cone), and on the surface
// of a 1,000-triangle mesh, through the emitter's world matrix: ShapeModule::PlaceParticles against the same draws,
// picks and transform written plainly over the same arrays. Both sides start every frame from the initial module's
// origin and axis and leave positions and velocities that checksum alike.
#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
const uint32_t kParticleCount = 10000;
const uint32_t kSeed = 5;

struct ShapeData
{
    ParticleArrays particles;
    ShapeModule module;
    Matrix4x4f emitter;
    ParticleRuntimeState state;

    ShapeData()
    {
        if (!particles.Resize(kParticleCount))
            std::abort();
        module.type = ShapeModule::kConeBaseDisc;
        module.angle = 20.0f;
        module.radius = 0.5f;
        module.randomDirection = true;
        emitter.SetTRS(Vector3f(1, 2, 3), Quaternionf(0.0f, 0.38268343f, 0.0f, 0.9238795f), Vector3f(1, 1, 1));
    }

    void Restart()
    {
        for (uint32_t i = 0; i < kParticleCount; ++i) {
            particles.position[i] = emitter.GetPosition();
            particles.velocity[i] = emitter.GetAxisZ();
        }
    }
};

ShapeData& Data()
{
    static ShapeData data;
    return data;
}

const uint32_t kTriangleCount = 1000;

// A band of 1,000 triangles of varied areas with positions and normals in one stream, and the module's triangle
// list over it (what a resolved mesh builds), the geometry held as the driver holds it.
struct MeshShapeData : ShapeData
{
    MeshGeometryData* geometry = MeshGeometryData::Create(kMemVertexData);
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;

    MeshShapeData()
    {
        module.type = ShapeModule::kMesh;
        module.placementMode = 2;
        module.m_MeshNormalOffset = 0.01f;
        module.randomDirection = false;
        const uint32_t vertexCount = kTriangleCount + 2;
        for (uint32_t v = 0; v < vertexCount; ++v) {
            positions.emplace_back(0.1f * float(v / 2) * (1.0f + 0.3f * std::sin(float(v))), float(v % 2),
                                   0.1f * float(v % 7));
            normals.push_back(Normalize(Vector3f(0.1f * std::cos(float(v)), 0.2f, 1.0f)));
        }
        VertexData& vertices = geometry->vertexData;
        if (!vertices.Resize(vertexCount, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal), 0,
                             kDefaultStreamsLayout, kDefaultChannelFormats))
            std::abort();
        Write(vertices, kShaderChannelVertex, positions);
        Write(vertices, kShaderChannelNormal, normals);
        for (uint32_t t = 0; t < kTriangleCount; ++t) {
            MeshTriangle triangle;
            triangle.color = PackedColor32(255, 255, 255, 255);
            triangle.indices[0] = uint16_t(t);
            triangle.indices[1] = uint16_t(t + 1);
            triangle.indices[2] = uint16_t(t + 2);
            triangle.area = 0.5f * Magnitude(Cross(positions[t + 1] - positions[t], positions[t + 2] - positions[t]));
            module.triangles.push_back(triangle);
        }
        std::stable_sort(module.triangles.begin(), module.triangles.end(),
                         [](const MeshTriangle& a, const MeshTriangle& b) { return a.area > b.area; });
        module.meshArea = 0.0f;
        for (const MeshTriangle& triangle : module.triangles)
            module.meshArea += triangle.area;
        module.sharedMeshData = geometry;
    }

    static void Write(VertexData& vertices, int channel, const std::vector<Vector3f>& values)
    {
        uint32_t stride = 0;
        uint8_t* out = vertices.GetChannelData(channel, 0, stride);
        if (!out)
            std::abort();
        for (size_t v = 0; v < values.size(); ++v)
            std::memcpy(out + v * stride, &values[v], sizeof(Vector3f));
    }
};

MeshShapeData& MeshData()
{
    static MeshShapeData data;
    return data;
}

double Checksum(const ParticleArrays& particles)
{
    double sum = 0.0;
    for (uint32_t i = 0; i < kParticleCount; ++i)
        for (int axis = 0; axis < 3; ++axis)
            sum += particles.position[i][axis] * (axis + 1) + particles.velocity[i][axis] * (axis + 4);
    return sum;
}

// One untimed placement by the module from the same seed: what each side's last frame must leave.
double PlaceOnce(ShapeData& data)
{
    data.Restart();
    data.module.random.SetSeed(kSeed);
    data.module.PlaceParticles(data.state, data.particles, data.emitter, 0, false);
    return Checksum(data.particles);
}

double ExpectedChecksum()
{
    static const double expected = PlaceOnce(Data());
    return expected;
}

double ExpectedMeshChecksum()
{
    static const double expected = PlaceOnce(MeshData());
    return expected;
}

void Finish(benchmark::State& state, const ShapeData& data, double expected)
{
    const double found = Checksum(data.particles);
    CheckWork(state, std::fabs(found - expected) < 1e-3 * std::fabs(expected) + 1e-3,
              "positions and velocities checksum as one placement");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticleCount);
}

// The module's side of either shape.
void PlaceByModule(benchmark::State& state, ShapeData& data, double expected)
{
    for (auto _ : state) {
        data.Restart();
        data.module.random.SetSeed(kSeed);
        data.module.PlaceParticles(data.state, data.particles, data.emitter, 0, false);
        benchmark::ClobberMemory();
    }
    Finish(state, data, expected);
}

void BM_Module(benchmark::State& state)
{
    PlaceByModule(state, Data(), ExpectedChecksum());
}

void BM_Plain(benchmark::State& state)
{
    ExpectedChecksum();
    ShapeData& data = Data();
    const float a = data.module.angle / 360.0f * 6.2831855f;
    const float sinA = std::sin(a);
    const float cosA = std::cos(a);
    const float radius = data.module.radius;
    const Matrix4x4f& m = data.emitter;
    for (auto _ : state) {
        data.Restart();
        XorShiftRandom random(kSeed);
        for (uint32_t i = 0; i < kParticleCount; ++i) {
            const Vector2f q = RandomPointInsideUnitCircle(random);
            const Vector2f c = RandomPointInsideUnitCircle(random);
            const Vector3f p(q.x * radius, q.y * radius, 0.0f);
            const Vector3f v = NormalizeSafe(Vector3f(c.x * sinA, c.y * sinA, cosA));
            const float speed = Magnitude(data.particles.velocity[i]);
            data.particles.position[i] += m.MultiplyVector3(p);
            data.particles.velocity[i] = m.MultiplyVector3(v) * speed;
        }
        benchmark::ClobberMemory();
    }
    Finish(state, data, ExpectedChecksum());
}

void BM_MeshModule(benchmark::State& state)
{
    PlaceByModule(state, MeshData(), ExpectedMeshChecksum());
}

void BM_MeshPlain(benchmark::State& state)
{
    ExpectedMeshChecksum();
    MeshShapeData& data = MeshData();
    const Matrix4x4f& m = data.emitter;
    const float area = data.module.meshArea;
    const float offset = data.module.m_MeshNormalOffset;
    const MeshTriangle* triangles = data.module.triangles.data();
    for (auto _ : state) {
        data.Restart();
        XorShiftRandom random(kSeed);
        for (uint32_t i = 0; i < kParticleCount; ++i) {
            const float g = random.RangeFloat(0.0f, area);
            const MeshTriangle* chosen = triangles;
            float sum = 0.0f;
            for (uint32_t t = 0; t < kTriangleCount; ++t) {
                sum += triangles[t].area;
                if (sum >= g) {
                    chosen = triangles + t;
                    break;
                }
            }
            const Vector3f w = RandomBarycentric(random);
            const uint16_t* k = chosen->indices;
            const Vector3f n = data.normals[k[0]] * w.x + data.normals[k[1]] * w.y + data.normals[k[2]] * w.z;
            const Vector3f p =
                data.positions[k[0]] * w.x + data.positions[k[1]] * w.y + data.positions[k[2]] * w.z + n * offset;
            const float speed = Magnitude(data.particles.velocity[i]);
            data.particles.position[i] += m.MultiplyVector3(p);
            data.particles.velocity[i] = m.MultiplyVector3(NormalizeSafe(n)) * speed;
        }
        benchmark::ClobberMemory();
    }
    Finish(state, data, ExpectedMeshChecksum());
}

BENCHMARK(BM_Module)->Name("ShapePlacement/ConeModule")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain)->Name("ShapePlacement/ConePlain")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshModule)->Name("ShapePlacement/MeshModule")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshPlain)->Name("ShapePlacement/MeshPlain")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio module / plain cone placement, 10,000 particles = %.2f (target at most 1.3)\n",
                    reporter.Ratio("ShapePlacement/ConeModule", "ShapePlacement/ConePlain"));
        std::printf("ratio module / plain mesh surface placement, 1,000 triangles = %.2f (target at most 1.3)\n",
                    reporter.Ratio("ShapePlacement/MeshModule", "ShapePlacement/MeshPlain"));
    });
}
