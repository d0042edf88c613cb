// Reading a script's bulk container fields through the compiled field transfer: a 100,000-element float[] and a
// 10,000-element List<Vector3>, against a memcpy of the same bytes. Prints the figures and the ratio.
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/TransferScriptFields.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "bench/BenchTimings.h"
#include "bench/ScriptBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr size_t kSampleCount = 100000;
constexpr size_t kPathCount = 10000;

struct Cargo
{
    MonoClass* klass = nullptr;
    MonoObject* instance = nullptr;
    uint32_t handle = 0;
    TransferCommandCacheSlot cache{nullptr};
    dynamic_array<uint8_t> written{kMemTempAlloc};
};
Cargo* g_Cargo = nullptr;

void FillField(const char* name, size_t count, size_t elementSize)
{
    MonoClassField* field = Mono().mono_class_get_field_from_name(g_Cargo->klass, name);
    ScriptArrayFieldAccessor accessor(ScriptInstanceView{true, g_Cargo->instance, g_Cargo->klass}, field,
                                      static_cast<int32_t>(Mono().mono_field_get_offset(field)));
    std::vector<float> values(count * elementSize / sizeof(float));
    for (size_t index = 0; index < values.size(); ++index)
        values[index] = static_cast<float>(index) * 0.25f;
    ScriptingArraySlot slot;
    BytesToScriptingArray(reinterpret_cast<const uint8_t*>(values.data()), count, elementSize, slot,
                          accessor.ElementClass());
    accessor.Set(slot);
}

bool PrepareCargo()
{
    g_Cargo = new Cargo();
    g_Cargo->klass = ScriptBench::Manager()->GetScriptClass("Cargo", "Bench", ScriptBench::kScriptAssembly);
    if (!g_Cargo->klass)
        return false;
    g_Cargo->instance = Mono().mono_object_new(Mono().mono_domain_get(), g_Cargo->klass);
    g_Cargo->handle = Mono().mono_gchandle_new(g_Cargo->instance, true);
    FillField("samples", kSampleCount, sizeof(float));
    FillField("path", kPathCount, 3 * sizeof(float));
    MemoryCacheWriter cache(g_Cargo->written);
    BinaryStreamWriter writer(0, kMemTempAlloc);
    writer.SetCacheWriter(cache);
    TransferScriptFields(writer, g_Cargo->instance, g_Cargo->klass, &g_Cargo->cache);
    return writer.CompleteWriting() && g_Cargo->written.size() == 8 + kSampleCount * 4 + kPathCount * 12;
}

void ReleaseCargo()
{
    if (!g_Cargo)
        return;
    DestroyTransferCommandCache(g_Cargo->cache.load());
    if (g_Cargo->handle)
        Mono().mono_gchandle_free(g_Cargo->handle);
    delete g_Cargo;
    g_Cargo = nullptr;
}

// The arrays already have the stored lengths: each read fills them in place.
void BM_ReadThroughCommandLists(benchmark::State& state)
{
    for (auto _ : state) {
        MemoryCacheReader cache(g_Cargo->written);
        BinaryStreamReader reader(0, kMemTempAlloc);
        reader.GetCache().InitRead(cache, 0, g_Cargo->written.size());
        TransferScriptFields(reader, g_Cargo->instance, g_Cargo->klass, &g_Cargo->cache);
        reader.GetCache().End();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_Cargo->written.size()));
}

void BM_MemcpySameBytes(benchmark::State& state)
{
    std::vector<uint8_t> target(g_Cargo->written.size());
    for (auto _ : state) {
        std::memcpy(target.data(), g_Cargo->written.data(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_Cargo->written.size()));
}

BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadThroughCommandLists)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return ScriptBench::RunScriptBenchmarks(
        argc, argv,
        [](const TimingReporter& reporter) {
            std::printf("\nReading %zu floats and %zu Vector3 (%zu bytes): memcpy %.1f us, field transfer %.1f us\n",
                        kSampleCount, kPathCount, g_Cargo->written.size(), reporter.TimeOf("BM_MemcpySameBytes"),
                        reporter.TimeOf("BM_ReadThroughCommandLists"));
            std::printf("field transfer / memcpy: %.2fx\n",
                        reporter.Ratio("BM_ReadThroughCommandLists", "BM_MemcpySameBytes"));
        },
        &PrepareCargo, &ReleaseCargo);
}
