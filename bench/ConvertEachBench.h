#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

// Converts every element of in once per iteration into an output array kept alive; one item per element.
template <typename Out, typename In, typename Convert>
void ConvertEach(benchmark::State& state, const std::vector<In>& in, Convert convert)
{
    std::vector<Out> out(in.size());
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = convert(in[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
