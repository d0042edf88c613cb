// Throughput of the binary transfer modes and of the stored-layout reader over an array of small records.
#include "Runtime/Foundation/Strings/CommonStringTable.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <benchmark/benchmark.h>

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

void BM_BinaryWriteKeys(benchmark::State& state)
{
    dynamic_array<Keyframe> keys = MakeKeys(state.range(0));
    for (auto _ : state) {
        dynamic_array<uint8_t> buffer = WriteKeys(keys);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BinaryWriteKeys)->Arg(1024)->Arg(65536);

void BM_BinaryReadKeys(benchmark::State& state)
{
    dynamic_array<Keyframe> keys = MakeKeys(state.range(0));
    const dynamic_array<uint8_t> buffer = WriteKeys(keys);
    for (auto _ : state) {
        MemoryCacheReader cache(buffer);
        BinaryStreamReader reader(0);
        reader.GetCache().InitRead(cache, 0, buffer.size());
        dynamic_array<Keyframe> read;
        reader.Transfer(read, "m_Keys");
        benchmark::DoNotOptimize(read.data());
    }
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
    for (auto _ : state) {
        MemoryCacheReader cache(buffer);
        TypeTreeReader reader(0);
        reader.Setup(TypeTreeIterator(&tree, 0), 0, buffer.size());
        reader.GetCache().InitRead(cache, 0, buffer.size());
        dynamic_array<Keyframe> read;
        reader.Transfer(read, "m_Keys");
        benchmark::DoNotOptimize(read.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    CommonStringTable::Destroy();
}
BENCHMARK(BM_TypeTreeReadKeys)->Arg(1024)->Arg(65536);
} // namespace

BENCHMARK_MAIN();
