// Throughput of the binary transfer modes and of the stored-layout reader over an array of small records.
#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {
struct Keyframe
{
    static const char* GetTypeString() { return "Keyframe"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(tangentMode, "tangentMode");
        transfer.Transfer(weighted, "weighted");
        transfer.Align();
    }
    float time = 0;
    float value = 0;
    int32_t tangentMode = 0;
    bool weighted = false;
};

dynamic_array<Keyframe> MakeKeys(int64_t count)
{
    dynamic_array<Keyframe> keys;
    for (int64_t index = 0; index < count; ++index)
        keys.push_back(Keyframe{float(index), float(index) * 0.5f, int32_t(index % 3), index % 2 == 0});
    return keys;
}

dynamic_array<uint8_t> WriteKeys(dynamic_array<Keyframe>& keys)
{
    dynamic_array<uint8_t> buffer;
    MemoryCacheWriter cache(buffer);
    BinaryStreamWriter writer(0);
    writer.SetCacheWriter(cache);
    writer.Transfer(keys, "m_Keys");
    writer.CompleteWriting();
    return buffer;
}

// The keys a read gave: as many as written, the last one's value half its time.
void CheckRead(benchmark::State& state, size_t count, float lastValue, int64_t written)
{
    CheckEqual(state, int64_t(count), written, "the keys read") &&
        CheckEqual(state, lastValue, float(written - 1) * 0.5f, "the last key's value");
}

void BM_BinaryWriteKeys(benchmark::State& state)
{
    dynamic_array<Keyframe> keys = MakeKeys(state.range(0));
    size_t size = 0;
    for (auto _ : state) {
        dynamic_array<uint8_t> buffer = WriteKeys(keys);
        benchmark::DoNotOptimize(buffer.data());
        size = buffer.size();
    }
    // A count, then 13 bytes a key, aligned to 16.
    CheckEqual(state, size, size_t(4 + 16 * state.range(0)), "the bytes of the last write");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BinaryWriteKeys)->Arg(1024)->Arg(65536);

void BM_BinaryReadKeys(benchmark::State& state)
{
    dynamic_array<Keyframe> keys = MakeKeys(state.range(0));
    const dynamic_array<uint8_t> buffer = WriteKeys(keys);
    size_t count = 0;
    float lastValue = -1.0f;
    for (auto _ : state) {
        MemoryCacheReader cache(buffer);
        BinaryStreamReader reader(0);
        reader.GetCache().InitRead(cache, 0, buffer.size());
        dynamic_array<Keyframe> read;
        reader.Transfer(read, "m_Keys");
        benchmark::DoNotOptimize(read.data());
        count = read.size();
        lastValue = read.empty() ? -1.0f : read.back().value;
    }
    CheckRead(state, count, lastValue, state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BinaryReadKeys)->Arg(1024)->Arg(65536);

void BM_TypeTreeReadKeys(benchmark::State& state)
{
    CommonStringTable::Create();
    dynamic_array<Keyframe> keys = MakeKeys(state.range(0));
    const dynamic_array<uint8_t> buffer = WriteKeys(keys);
    TypeTree tree;
    TypeTreeBuilder builder(tree);
    builder.Transfer(keys, "m_Keys");
    size_t count = 0;
    float lastValue = -1.0f;
    for (auto _ : state) {
        MemoryCacheReader cache(buffer);
        TypeTreeReader reader(0);
        reader.Setup(TypeTreeIterator(&tree, 0), 0, buffer.size());
        reader.GetCache().InitRead(cache, 0, buffer.size());
        dynamic_array<Keyframe> read;
        reader.Transfer(read, "m_Keys");
        benchmark::DoNotOptimize(read.data());
        count = read.size();
        lastValue = read.empty() ? -1.0f : read.back().value;
    }
    CheckRead(state, count, lastValue, state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    CommonStringTable::Destroy();
}
BENCHMARK(BM_TypeTreeReadKeys)->Arg(1024)->Arg(65536);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nstored-layout read / binary read, 65,536 keys = %.2f\n",
                    reporter.Ratio("BM_TypeTreeReadKeys/65536", "BM_BinaryReadKeys/65536"));
    });
}
