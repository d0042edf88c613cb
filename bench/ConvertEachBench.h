#pragma once

#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Converts every element of in once per iteration into an output array kept alive; one item per element. The last
// pass's output must be what the conversion gives each element, made again untimed.
template <typename Out, typename In, typename Convert>
void ConvertEach(benchmark::State& state, const std::vector<In>& in, Convert convert)
{
    std::vector<Out> out(in.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(in.data());
        benchmark::ClobberMemory();
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = convert(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    std::vector<Out> expected(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        expected[i] = convert(in[i]);
    CheckWork(state, std::memcmp(out.data(), expected.data(), out.size() * sizeof(Out)) == 0,
              "the last pass wrote every converted element");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
