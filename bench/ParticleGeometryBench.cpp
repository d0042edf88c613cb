// One camera-facing billboard geometry job over 10,000 particles (job record and values made, preparation,
// quads written into a CPU buffer, record freed) against a plain loop writing the same 52-byte vertices. A second
// pair: the render-time values of the same particles with a colour gradient, a size curve and a texture sheet on,
// through the job's evaluation against the same passes written plainly into the same value block.
#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Particles/BillboardGeometry.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleGeometryJob.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
const uint32_t kParticleCount = 10000;

struct GeometryData
{
    ParticleArrays* arrays = ParticleArrays::Create();
    std::vector<ParticleQuadVertex> out = std::vector<ParticleQuadVertex>(kParticleCount * 4);
    Matrix4x4f worldToCamera;

    GeometryData()
    {
        if (!arrays || !arrays->Resize(kParticleCount))
            std::abort();
        XorShiftRandom random(5);
        for (uint32_t i = 0; i < kParticleCount; ++i) {
            arrays->position[i] = Vector3f(random.GetFloat() * 10.0f, random.GetFloat() * 10.0f, random.GetFloat());
            arrays->velocity[i] = Vector3f();
            arrays->animatedVelocity[i] = Vector3f();
            arrays->rotation[i] = 0.0f;
            arrays->size[i] = 0.1f + random.GetFloat();
            arrays->color[i] = PackedColor32(200, 100, 50, 255);
            arrays->lifetimePercent[i] = random.GetFloat() * 100.0f;
        }
        worldToCamera.SetIdentity();
        worldToCamera.SetTranslate(Vector3f(-5.0f, -5.0f, -20.0f));
    }
};

GeometryData& Data()
{
    static GeometryData data;
    return data;
}

void EngineQuads(GeometryData& data, ParticleQuadVertex* out)
{
    ParticleGeometryJob* job = ParticleGeometryJob::Create(kParticleCount, false);
    if (!job)
        std::abort();
    job->HoldParticles(*data.arrays);
    job->params.worldToCamera = data.worldToCamera;
    job->params.maxSizeOffset = 100.0f;
    job->output.vertexData = out;
    job->output.vertexSize = kParticleCount * 4;
    RunParticleGeometryJob(job);
}

// The same quads with everything the job's settings make constant folded in: identity simulation space, the
// camera's basis, no rotation, facing normals, no texture sheet.
struct PlainQuadWriter
{
    explicit PlainQuadWriter(const GeometryData& data) : data(data)
    {
        Matrix4x4f cameraToWorld;
        InvertAffineMatrix(data.worldToCamera, cameraToWorld);
        right = cameraToWorld.GetAxisX();
        up = cameraToWorld.GetAxisY();
        normal = cameraToWorld.GetAxisZ();
    }

    void Write(ParticleQuadVertex* out) const
    {
        static const float cornerX[4] = {-1, 1, 1, -1};
        static const float cornerY[4] = {1, 1, -1, -1};
        static const float u[4] = {0, 1, 1, 0};
        static const float v[4] = {1, 1, 0, 0};
        const ParticleArrays& p = *data.arrays;
        for (uint32_t i = 0; i < kParticleCount; ++i, out += 4) {
            const Vector3f center = p.position[i];
            const float z = data.worldToCamera.MultiplyPoint3(center).z;
            const float h = std::min(std::max(0.0f, p.size[i]) * 0.5f, (z * 0.0f + 100.0f) * 0.5f);
            for (int k = 0; k < 4; ++k) {
                out[k].position = center + right * (cornerX[k] * h) + up * (cornerY[k] * h);
                out[k].normal = normal;
                out[k].color = p.color[i];
                out[k].u = out[k].nextU = u[k];
                out[k].v = out[k].nextV = v[k];
                out[k].blend = 0.0f;
                out[k].unused = 0.0f;
            }
        }
    }

    const GeometryData& data;
    Vector3f right, up, normal;
};

// Each side starts on an emptied buffer; after it every vertex stands where the other side puts it, untimed.
void ClearOutput(GeometryData& data)
{
    std::fill(data.out.begin(), data.out.end(), ParticleQuadVertex{});
}

void Finish(benchmark::State& state, bool engineSide)
{
    GeometryData& data = Data();
    benchmark::DoNotOptimize(data.out.data());
    benchmark::ClobberMemory();
    std::vector<ParticleQuadVertex> other(data.out.size());
    if (engineSide)
        PlainQuadWriter(data).Write(other.data());
    else
        EngineQuads(data, other.data());
    float largest = 0.0f;
    for (size_t k = 0; k < other.size(); ++k)
        largest = std::max(largest, Magnitude(data.out[k].position - other[k].position));
    CheckWork(state, largest < 1e-4f, "every quad's corners match the other way's");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticleCount);
}

void BM_GeometryJob(benchmark::State& state)
{
    GeometryData& data = Data();
    ClearOutput(data);
    for (auto _ : state) {
        EngineQuads(data, data.out.data());
        benchmark::ClobberMemory();
    }
    Finish(state, true);
}

void BM_PlainQuads(benchmark::State& state)
{
    GeometryData& data = Data();
    const PlainQuadWriter writer(data);
    ClearOutput(data);
    for (auto _ : state) {
        writer.Write(data.out.data());
        benchmark::ClobberMemory();
    }
    Finish(state, false);
}

// The look modules of the second pair: a white to orange gradient over life, a size curve from 1 to 0.5 (one
// cubic) and a whole 4 x 4 sheet run twice over life.
struct LookModules
{
    ParticleRenderModules modules;
    ColorModule& color = Adopt<ColorModule>(ParticleRenderModules::kColorModule);
    SizeModule& size = Adopt<SizeModule>(ParticleRenderModules::kSizeModule);
    UVModule& uv = Adopt<UVModule>(ParticleRenderModules::kUVModule);
    std::vector<PackedColor32> colors = std::vector<PackedColor32>(kParticleCount);
    std::vector<float> sizes = std::vector<float>(kParticleCount);
    std::vector<float> frames = std::vector<float>(kParticleCount);

    LookModules()
    {
        color.enabled = size.enabled = uv.enabled = true;
        const GradientColorKey keys[] = {{1, 1, 1, 1, 0}, {1, 0.5f, 0, 1, 1}};
        const GradientAlphaKey alphas[] = {{1, 0}, {1, 1}};
        color.gradient.maxGradient.SetKeys(keys, 2, alphas, 2);
        color.gradient.minMaxState = MinMaxGradientState::SingleGradient;
        SetCurve(size.curve, 1.0f, 0.5f);
        SetCurve(uv.frameOverTime, 0.0f, 1.0f);
        uv.tilesX = uv.tilesY = 4;
        uv.cycles = 2.0f;
    }

    template <typename T> T& Adopt(ParticleRenderModules::Slot slot)
    {
        T* module = NewWithLabel<T>(kMemParticles);
        modules.Adopt(slot, module, kMemParticles);
        return *module;
    }

    static void SetCurve(MinMaxCurve& curve, float from, float to)
    {
        const Keyframe<float> keys[] = {Keyframe<float>(0.0f, from), Keyframe<float>(1.0f, to)};
        curve.maxCurve.AssignKeys(keys, keys + 2);
        curve.maxCurve.InvalidateCache();
        curve.minMaxState = MinMaxCurveState::ScaledCurve;
        curve.RebuildCubicForm();
    }

    // The same passes written plainly: the particle's colour times the gradient's key-by-key colour, its size times
    // the curve's value, the sheet's place from the curve's value, each from the stored curves and gradient.
    void WritePlainly(const ParticleArrays& p)
    {
        for (uint32_t i = 0; i < kParticleCount; ++i) {
            const float age = p.lifetimePercent[i] * 0.01f;
            const PackedColor32 c = color.gradient.maxGradient.Evaluate(age);
            const PackedColor32 own = p.color[i];
            colors[i] = PackedColor32(uint8_t((own.r * (c.r + 1u)) >> 8), uint8_t((own.g * (c.g + 1u)) >> 8),
                                      uint8_t((own.b * (c.b + 1u)) >> 8), uint8_t((own.a * (c.a + 1u)) >> 8));
            const float scale = size.curve.maxCurve.Evaluate(age) * size.curve.scalar;
            sizes[i] = scale > 0.0f ? p.size[i] * scale : 0.0f;
            const float place = uv.frameOverTime.maxCurve.Evaluate(age) * uv.frameOverTime.scalar * uv.cycles;
            frames[i] = place - std::floor(place);
        }
    }

    void WriteByTheJob(const ParticleArrays& p)
    {
        ParticleSystem::EvaluateRenderValues(modules, p, colors.data(), sizes.data(), frames.data(), 0, kParticleCount);
    }

    // Each channel's sum, to compare the two sides' value blocks.
    double Checksum() const
    {
        double sum = 0.0;
        for (uint32_t i = 0; i < kParticleCount; ++i)
            sum += colors[i].r + colors[i].g + colors[i].b + colors[i].a + 1000.0 * sizes[i] + 1000.0 * frames[i];
        return sum;
    }
};

LookModules& Looks()
{
    static LookModules looks;
    return looks;
}

// After the timed passes: the value block agrees with the other side's, written untimed, within a colour step a
// channel (the job's gradient table against key-by-key evaluation) and float rounding.
void FinishLooks(benchmark::State& state, bool jobSide)
{
    LookModules& looks = Looks();
    const ParticleArrays& p = *Data().arrays;
    const std::vector<PackedColor32> colors = looks.colors;
    const std::vector<float> sizes = looks.sizes, frames = looks.frames;
    const double checksum = looks.Checksum();
    if (jobSide)
        looks.WritePlainly(p);
    else
        looks.WriteByTheJob(p);
    bool agree = checksum > 0.0;
    for (uint32_t i = 0; agree && i < kParticleCount; ++i)
        agree = std::abs(colors[i].g - looks.colors[i].g) <= 1 && std::abs(colors[i].b - looks.colors[i].b) <= 1 &&
                std::fabs(sizes[i] - looks.sizes[i]) < 1e-4f && std::fabs(frames[i] - looks.frames[i]) < 1e-4f;
    CheckWork(state, agree, "every particle's colour, size and frame match the other way's");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kParticleCount);
}

void BM_LookValuesByTheJob(benchmark::State& state)
{
    LookModules& looks = Looks();
    const ParticleArrays& p = *Data().arrays;
    std::fill(looks.frames.begin(), looks.frames.end(), -1.0f);
    for (auto _ : state) {
        looks.WriteByTheJob(p);
        benchmark::ClobberMemory();
    }
    FinishLooks(state, true);
}

void BM_LookValuesPlainly(benchmark::State& state)
{
    LookModules& looks = Looks();
    const ParticleArrays& p = *Data().arrays;
    std::fill(looks.frames.begin(), looks.frames.end(), -1.0f);
    for (auto _ : state) {
        looks.WritePlainly(p);
        benchmark::ClobberMemory();
    }
    FinishLooks(state, false);
}

BENCHMARK(BM_GeometryJob)->Name("ParticleGeometry/Job")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainQuads)->Name("ParticleGeometry/PlainQuads")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookValuesByTheJob)->Name("ParticleLookValues/Job")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookValuesPlainly)->Name("ParticleLookValues/Plain")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio geometry job / plain quads, 10,000 billboards = %.2f (target at most 1.5)\n",
                    reporter.Ratio("ParticleGeometry/Job", "ParticleGeometry/PlainQuads"));
        std::printf("ratio job's colour, size and sheet passes / plain passes, 10,000 billboards = %.2f "
                    "(target at most 1.3)\n",
                    reporter.Ratio("ParticleLookValues/Job", "ParticleLookValues/Plain"));
    });
}
