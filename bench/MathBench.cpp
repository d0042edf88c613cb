// Throughput of the engine's 4x4 product and quaternion-to-matrix conversion over large arrays, beside GLM's,
// with the engine/GLM time ratios printed after the runs.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "bench/BenchTimings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

enum class Work
{
    kProduct,
    kRotation
};

// Each side starts on an emptied output, so that only its own pass can fill it.
void ClearOutputs(MatrixArrays& m)
{
    for (size_t i = 0; i < kCount; ++i) {
        for (int e = 0; e < 16; ++e)
            m.out[i][e] = 0.0f;
        m.glmOut[i] = glm::mat4(0.0f);
    }
}

// Every output of the side's last pass against the other library's result for the same input, worked out untimed.
void CheckOutputs(benchmark::State& state, Work work, bool engineSide)
{
    MatrixArrays& m = Arrays();
    float largest = 0.0f;
    for (size_t i = 0; i < kCount; ++i) {
        Matrix4x4f engine;
        glm::mat4 glmValue;
        if (work == Work::kProduct) {
            if (engineSide)
                glmValue = m.glmA[i] * m.glmB[i];
            else
                MatrixProduct4x4(m.a[i].GetPtr(), m.b[i].GetPtr(), engine.GetPtr());
        } else {
            if (engineSide)
                glmValue = glm::mat4_cast(m.glmRotations[i]);
            else
                QuaternionToMatrix(m.rotations[i], engine);
        }
        for (int e = 0; e < 16; ++e) {
            const float ours = engineSide ? m.out[i][e] : engine[e];
            const float theirs = engineSide ? glmValue[e / 4][e % 4] : m.glmOut[i][e / 4][e % 4];
            largest = std::max(largest, std::fabs(ours - theirs));
        }
    }
    CheckWork(state, largest < 1e-4f, "every output of the last pass matches the other library's");
}

void BM_MatrixProduct_Scalar(benchmark::State& state)
{
    MatrixArrays& m = Arrays();
    ClearOutputs(m);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i)
            MatrixProduct4x4(m.a[i].GetPtr(), m.b[i].GetPtr(), m.out[i].GetPtr());
        benchmark::ClobberMemory();
    }
    CheckOutputs(state, Work::kProduct, true);
    FinishArrayRun(state);
}

void BM_MatrixProduct_Simd(benchmark::State& state)
{
    MatrixArrays& m = Arrays();
    ClearOutputs(m);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i)
            MultiplyMatrices4x4(&m.a[i], &m.b[i], &m.out[i]);
        benchmark::ClobberMemory();
    }
    CheckOutputs(state, Work::kProduct, true);
    FinishArrayRun(state);
}

void BM_MatrixProduct_Glm(benchmark::State& state)
{
    MatrixArrays& m = Arrays();
    ClearOutputs(m);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i)
            m.glmOut[i] = m.glmA[i] * m.glmB[i];
        benchmark::ClobberMemory();
    }
    CheckOutputs(state, Work::kProduct, false);
    FinishArrayRun(state);
}

void BM_QuaternionToMatrix_Engine(benchmark::State& state)
{
    MatrixArrays& m = Arrays();
    ClearOutputs(m);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i)
            QuaternionToMatrix(m.rotations[i], m.out[i]);
        benchmark::ClobberMemory();
    }
    CheckOutputs(state, Work::kRotation, true);
    FinishArrayRun(state);
}

void BM_QuaternionToMatrix_Glm(benchmark::State& state)
{
    MatrixArrays& m = Arrays();
    ClearOutputs(m);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i)
            m.glmOut[i] = glm::mat4_cast(m.glmRotations[i]);
        benchmark::ClobberMemory();
    }
    CheckOutputs(state, Work::kRotation, false);
    FinishArrayRun(state);
}

BENCHMARK(BM_MatrixProduct_Scalar);
BENCHMARK(BM_MatrixProduct_Simd);
BENCHMARK(BM_MatrixProduct_Glm);
BENCHMARK(BM_QuaternionToMatrix_Engine);
BENCHMARK(BM_QuaternionToMatrix_Glm);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio 4x4 product (scalar)     engine/glm time = %.2f\n",
                    reporter.Ratio("BM_MatrixProduct_Scalar", "BM_MatrixProduct_Glm"));
        std::printf("ratio 4x4 product (SSE2)       engine/glm time = %.2f\n",
                    reporter.Ratio("BM_MatrixProduct_Simd", "BM_MatrixProduct_Glm"));
        std::printf("ratio quaternion to matrix     engine/glm time = %.2f\n",
                    reporter.Ratio("BM_QuaternionToMatrix_Engine", "BM_QuaternionToMatrix_Glm"));
    });
}
