// Throughput of the engine's 4x4 product and quaternion-to-matrix conversion over large arrays, beside GLM's,
// with the engine/GLM time ratios printed after the runs.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {
// 64 Ki matrices: 4 MB per array, well beyond the caches, as skinning and transform updates see them.
const size_t kCount = 1 << 16;

struct MatrixArrays
{
    std::vector<Matrix4x4f> a, b, out;
    std::vector<glm::mat4> glmA, glmB, glmOut;
    std::vector<Quaternionf> rotations;
    std::vector<glm::quat> glmRotations;

    MatrixArrays() : a(kCount), b(kCount), out(kCount), glmA(kCount), glmB(kCount), glmOut(kCount)
    {
        XorShiftRandom random(1);
        for (size_t i = 0; i < kCount; ++i) {
            for (int e = 0; e < 16; ++e) {
                a[i][e] = random.RangeFloat(-1, 1);
                b[i][e] = random.RangeFloat(-1, 1);
                glmA[i][e / 4][e % 4] = a[i][e];
                glmB[i][e / 4][e % 4] = b[i][e];
            }
            Quaternionf q = Normalize(Quaternionf(random.RangeFloat(-1, 1), random.RangeFloat(-1, 1),
                                                  random.RangeFloat(-1, 1), random.RangeFloat(-1, 1)));
            rotations.push_back(q);
            glmRotations.push_back(glm::quat(q.w, q.x, q.y, q.z));
        }
    }
};

MatrixArrays& Arrays()
{
    static MatrixArrays arrays;
    return arrays;
}

void FinishArrayRun(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCount));
}

void BM_MatrixProduct_Scalar(benchmark::State& state)
{
    MatrixArrays& m = Arrays();
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i)
            MatrixProduct4x4(m.a[i].GetPtr(), m.b[i].GetPtr(), m.out[i].GetPtr());
        benchmark::ClobberMemory();
    }
    FinishArrayRun(state);
}

void BM_MatrixProduct_Simd(benchmark::State& state)
{
    MatrixArrays& m = Arrays();
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i)
            MultiplyMatrices4x4(&m.a[i], &m.b[i], &m.out[i]);
        benchmark::ClobberMemory();
    }
    FinishArrayRun(state);
}

void BM_MatrixProduct_Glm(benchmark::State& state)
{
    MatrixArrays& m = Arrays();
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i)
            m.glmOut[i] = m.glmA[i] * m.glmB[i];
        benchmark::ClobberMemory();
    }
    FinishArrayRun(state);
}

void BM_QuaternionToMatrix_Engine(benchmark::State& state)
{
    MatrixArrays& m = Arrays();
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i)
            QuaternionToMatrix(m.rotations[i], m.out[i]);
        benchmark::ClobberMemory();
    }
    FinishArrayRun(state);
}

void BM_QuaternionToMatrix_Glm(benchmark::State& state)
{
    MatrixArrays& m = Arrays();
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i)
            m.glmOut[i] = glm::mat4_cast(m.glmRotations[i]);
        benchmark::ClobberMemory();
    }
    FinishArrayRun(state);
}

BENCHMARK(BM_MatrixProduct_Scalar);
BENCHMARK(BM_MatrixProduct_Simd);
BENCHMARK(BM_MatrixProduct_Glm);
BENCHMARK(BM_QuaternionToMatrix_Engine);
BENCHMARK(BM_QuaternionToMatrix_Glm);

// Keeps each run's time per iteration so that the ratios can be printed once all runs are done.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            Timing& timing = m_Timings[run.run_name.str()];
            if (run.run_type == Run::RT_Iteration) {
                timing.sum += run.GetAdjustedRealTime();
                ++timing.count;
            } else if (run.aggregate_name == "mean") {
                timing.mean = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatio(const char* label, const std::string& engine, const std::string& glm) const
    {
        double engineTime = MeanTime(engine);
        double glmTime = MeanTime(glm);
        if (engineTime <= 0.0 || glmTime <= 0.0)
            return;
        std::printf("ratio %-24s engine/glm time = %.2f\n", label, engineTime / glmTime);
    }

private:
    struct Timing
    {
        double sum = 0.0;
        int count = 0;
        double mean = 0.0;
    };

    double MeanTime(const std::string& name) const
    {
        auto found = m_Timings.find(name);
        if (found == m_Timings.end())
            return 0.0;
        const Timing& timing = found->second;
        if (timing.mean > 0.0)
            return timing.mean;
        return timing.count ? timing.sum / timing.count : 0.0;
    }

    std::map<std::string, Timing> m_Timings;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("4x4 product (scalar)", "BM_MatrixProduct_Scalar", "BM_MatrixProduct_Glm");
    reporter.PrintRatio("4x4 product (SSE2)", "BM_MatrixProduct_Simd", "BM_MatrixProduct_Glm");
    reporter.PrintRatio("quaternion to matrix", "BM_QuaternionToMatrix_Engine", "BM_QuaternionToMatrix_Glm");
    benchmark::Shutdown();
    return 0;
}
