// The check of the checks: a comparison built to be caught. A side and its yardstick sum the same array; with
// ORBEL_BENCH_IDLE_YARDSTICK set the yardstick's set-up step is skipped, so that it sums an empty array (the trap of
// a yardstick left idle: fast, and flattering the other side). Each side checks its sum after its timed loop, so the
// idle yardstick must fail the program and bench-check with it (bench/check/bench_check_test.py).
#include "bench/BenchTimings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace {
constexpr size_t kValues = 4096;

std::vector<uint32_t> Values(bool setUp)
{
    std::vector<uint32_t> values;
    if (setUp) {
        values.resize(kValues);
        std::iota(values.begin(), values.end(), 1u);
    }
    return values;
}

void Sum(benchmark::State& state, const std::vector<uint32_t>& values)
{
    uint64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (uint32_t value : values)
            sum += value;
        KeepInMemory(sum);
    }
    CheckEqual(state, sum, uint64_t(kValues) * (kValues + 1) / 2, "the sum of the values");
}

void BM_Side(benchmark::State& state)
{
    Sum(state, Values(true));
}

void BM_Yardstick(benchmark::State& state)
{
    Sum(state, Values(std::getenv("ORBEL_BENCH_IDLE_YARDSTICK") == nullptr));
}

BENCHMARK(BM_Side);
BENCHMARK(BM_Yardstick);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nside / yardstick = %.2f\n", reporter.Ratio("BM_Side", "BM_Yardstick"));
    });
}
