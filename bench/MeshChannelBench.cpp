// Channel extraction and conversion over 100,000 vertices against a plain memcpy of the bytes written: a Float3
// position copied out of an interleaved vertex, Half texture coordinates and Color colours converted to Float4.
// The time ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Math/HalfFloatTables.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Meshes/VertexData.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr uint32_t kVertexCount = 100000;
constexpr uint32_t kPosition = 1u << kShaderChannelVertex;
constexpr uint32_t kColor = 1u << kShaderChannelColor;
constexpr uint32_t kUV0 = 1u << kShaderChannelTexCoord0;

// Position, normal, colour and Half UV0 interleaved in one stream, every byte set.
struct SourceMesh
{
    VertexData data;

    SourceMesh()
    {
        VertexChannelFormats formats = kDefaultChannelFormats;
        formats.channels[kShaderChannelTexCoord0] = {kChannelFormatHalf, 4};
        data.Resize(kVertexCount, kPosition | (1u << kShaderChannelNormal) | kColor | kUV0, 0, kDefaultStreamsLayout,
                    formats);
        uint8_t* bytes = data.GetDataPtr();
        for (uint32_t index = 0; index < data.GetDataSize(); ++index)
            bytes[index] = static_cast<uint8_t>(index * 7);
        for (uint32_t vertex = 0; vertex < kVertexCount; ++vertex) {
            uint32_t stride = 0;
            uint16_t* uv = reinterpret_cast<uint16_t*>(data.GetChannelData(kShaderChannelTexCoord0, vertex, stride));
            for (int component = 0; component < 4; ++component)
                uv[component] = FloatToHalf(float(vertex % 1000) / 1000.0f + component);
        }
    }
};

const SourceMesh& Source()
{
    static SourceMesh mesh;
    return mesh;
}

void ExtractChannel(benchmark::State& state, int channel, uint32_t format, uint32_t dimension)
{
    const SourceMesh& source = Source();
    std::vector<uint8_t> out(size_t(kVertexCount) * GetChannelFormatSize(format) * dimension);
    VertexData wrapped;
    wrapped.WrapChannel(out.data(), kVertexCount, channel, format, dimension);
    for (auto _ : state) {
        CopyVertexDataChannels(kVertexCount, 1u << channel, source.data, wrapped);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // The channel as the same extraction gives it again, untimed, into a buffer of its own.
    std::vector<uint8_t> expected(out.size());
    VertexData reference;
    reference.WrapChannel(expected.data(), kVertexCount, channel, format, dimension);
    CopyVertexDataChannels(kVertexCount, 1u << channel, source.data, reference);
    CheckWork(state, out == expected && out != std::vector<uint8_t>(out.size()), "the last pass wrote the channel");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void PlainMemcpy(benchmark::State& state, size_t bytesPerVertex)
{
    std::vector<uint8_t> from(size_t(kVertexCount) * bytesPerVertex, 3);
    std::vector<uint8_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    CheckWork(state, to == from, "the copy holds the bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(to.size()));
}

BENCHMARK_CAPTURE(ExtractChannel, Float3Copy, int(kShaderChannelVertex), kChannelFormatFloat, 3)
    ->Name("Extract/Float3Copy");
BENCHMARK_CAPTURE(ExtractChannel, HalfToFloat, int(kShaderChannelTexCoord0), kChannelFormatFloat, 4)
    ->Name("Extract/HalfToFloat4");
BENCHMARK_CAPTURE(ExtractChannel, ColorToFloat, int(kShaderChannelColor), kChannelFormatFloat, 4)
    ->Name("Extract/ColorToFloat4");
BENCHMARK_CAPTURE(PlainMemcpy, Bytes12, 12)->Name("Memcpy/12BytesPerVertex");
BENCHMARK_CAPTURE(PlainMemcpy, Bytes16, 16)->Name("Memcpy/16BytesPerVertex");
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio Float3 copy / memcpy of 12 bytes per vertex = %.2f (target at most 2)\n",
                    reporter.Ratio("Extract/Float3Copy", "Memcpy/12BytesPerVertex"));
        std::printf("ratio Half to Float4 / memcpy of 16 bytes per vertex = %.2f (target at most 4)\n",
                    reporter.Ratio("Extract/HalfToFloat4", "Memcpy/16BytesPerVertex"));
        std::printf("ratio Color to Float4 / memcpy of 16 bytes per vertex = %.2f (target at most 4)\n",
                    reporter.Ratio("Extract/ColorToFloat4", "Memcpy/16BytesPerVertex"));
    });
}
