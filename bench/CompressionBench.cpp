#include "Runtime/Foundation/Compression/Compressor.h"
#include "Runtime/Foundation/Compression/Decompressor.h"
#include "Runtime/Foundation/Compression/LZMACompression.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "bench/BenchTimings.h"
#include "bench/WordText.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// Decoding speed of the two block codecs on 1 MiB of compressible text, and the cost of streaming LZMA
// through a reader's small buffers.

namespace {
constexpr size_t kInputSize = 1 << 20;

const std::vector<uint8_t>& Text()
{
    static const std::vector<uint8_t> text = WordText(kInputSize);
    return text;
}

std::vector<uint8_t> Compress(Compressor* compressor, const std::vector<uint8_t>& input)
{
    std::vector<uint8_t> output(compressor->GetMaxCompressedSize(input.size()));
    size_t size = output.size();
    if (!compressor->CompressMemory(input.data(), input.size(), output.data(), size))
        return {};
    output.resize(size);
    delete compressor;
    return output;
}

void DecodeAtOnce(benchmark::State& state, CompressionType type, const std::vector<uint8_t>& compressed)
{
    Decompressor* decompressor = CreateDecompressor(type, kMemFile);
    std::vector<uint8_t> output(kInputSize);
    for (auto _ : state) {
        size_t sourceSize = compressed.size();
        size_t destinationSize = output.size();
        if (!decompressor->DecompressMemory(compressed.data(), sourceSize, output.data(), destinationSize))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(output.data());
    }
    CheckWork(state, output == Text(), "the last decode gave the text");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kInputSize));
    delete decompressor;
}

void LZ4Decode(benchmark::State& state)
{
    static const std::vector<uint8_t> compressed = Compress(CreateCompressor(kCompressionLZ4, kMemFile), Text());
    DecodeAtOnce(state, kCompressionLZ4, compressed);
}

const std::vector<uint8_t>& LZMAData()
{
    static const std::vector<uint8_t> compressed = Compress(new (kMemFile) LZMACompressor(kMemFile), Text());
    return compressed;
}

void LZMADecode(benchmark::State& state)
{
    DecodeAtOnce(state, kCompressionLZMA, LZMAData());
}

void LZMADecodeStreamed(benchmark::State& state)
{
    const std::vector<uint8_t>& compressed = LZMAData();
    const size_t piece = static_cast<size_t>(state.range(0));
    Decompressor* decompressor = CreateDecompressor(kCompressionLZMA, kMemFile);
    std::vector<uint8_t> output(kInputSize);
    void* stream = nullptr;
    for (auto _ : state) {
        std::fill(output.begin(), output.begin() + 16, uint8_t(0));
        decompressor->BeginStream(&stream);
        size_t in = 0;
        size_t out = 0;
        while (out < kInputSize) {
            size_t sourceSize = std::min(piece, compressed.size() - in);
            size_t destinationSize = kInputSize - out;
            if (!decompressor->DecompressStream(&stream, compressed.data() + in, sourceSize, output.data() + out,
                                                destinationSize, in + sourceSize == compressed.size()) ||
                (sourceSize == 0 && destinationSize == 0)) {
                state.SkipWithError("stream stalled");
                break;
            }
            in += sourceSize;
            out += destinationSize;
        }
    }
    decompressor->EndStream(&stream);
    CheckWork(state, output == Text(), "the last stream gave the text");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kInputSize));
    delete decompressor;
}
} // namespace

BENCHMARK(LZ4Decode)->Unit(benchmark::kMicrosecond);
BENCHMARK(LZMADecode)->Unit(benchmark::kMillisecond);
BENCHMARK(LZMADecodeStreamed)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv);
}
