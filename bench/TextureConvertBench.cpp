// Converting a 1024 x 1024 RGB24 image to RGBA32 row by row with ConvertPixelRow, against a plain per-pixel loop
// over the same rows. The time ratio is printed after the runs (target: no slower).
#include <benchmark/benchmark.h>

#include "bench/BenchTimings.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
constexpr int kSide = 1024;

struct Images
{
    std::vector<uint8_t> rgb = std::vector<uint8_t>(size_t(kSide) * kSide * 3);
    std::vector<uint8_t> rgba = std::vector<uint8_t>(size_t(kSide) * kSide * 4);
    Images()
    {
        for (size_t index = 0; index < rgb.size(); ++index)
            rgb[index] = static_cast<uint8_t>(index * 13);
    }
};

// Every pixel of the last pass converted: the RGB bytes with an opaque alpha.
void CheckConverted(benchmark::State& state, const Images& images)
{
    bool converted = true;
    for (size_t pixel = 0; converted && pixel < size_t(kSide) * kSide; ++pixel)
        converted = images.rgba[pixel * 4] == images.rgb[pixel * 3] &&
                    images.rgba[pixel * 4 + 1] == images.rgb[pixel * 3 + 1] &&
                    images.rgba[pixel * 4 + 2] == images.rgb[pixel * 3 + 2] && images.rgba[pixel * 4 + 3] == 255;
    CheckWork(state, converted, "every pixel is converted");
}

void ConvertRows(benchmark::State& state)
{
    Images images;
    for (auto _ : state) {
        for (int row = 0; row < kSide; ++row)
            ConvertPixelRow(images.rgb.data() + size_t(row) * kSide * 3, kTexFormatRGB24,
                            images.rgba.data() + size_t(row) * kSide * 4, kTexFormatRGBA32, kSide);
        benchmark::DoNotOptimize(images.rgba.data());
        benchmark::ClobberMemory();
    }
    CheckConverted(state, images);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(images.rgba.size()));
}

void PlainLoop(benchmark::State& state)
{
    Images images;
    for (auto _ : state) {
        for (int row = 0; row < kSide; ++row) {
            const uint8_t* in = images.rgb.data() + size_t(row) * kSide * 3;
            uint8_t* out = images.rgba.data() + size_t(row) * kSide * 4;
            for (int pixel = 0; pixel < kSide; ++pixel) {
                out[pixel * 4] = in[pixel * 3];
                out[pixel * 4 + 1] = in[pixel * 3 + 1];
                out[pixel * 4 + 2] = in[pixel * 3 + 2];
                out[pixel * 4 + 3] = 255;
            }
        }
        benchmark::DoNotOptimize(images.rgba.data());
        benchmark::ClobberMemory();
    }
    CheckConverted(state, images);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(images.rgba.size()));
}

BENCHMARK(ConvertRows)->Name("RGB24ToRGBA32/ConvertPixelRow");
BENCHMARK(PlainLoop)->Name("RGB24ToRGBA32/PlainLoop");
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf(
            "\nratio ConvertPixelRow / plain per-pixel loop, RGB24 to RGBA32 1024 x 1024 = %.2f (target at most 1)\n",
            reporter.Ratio("RGB24ToRGBA32/ConvertPixelRow", "RGB24ToRGBA32/PlainLoop"));
    });
}
