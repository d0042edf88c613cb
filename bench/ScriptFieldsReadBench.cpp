// Reading a script's bulk container fields through the compiled field transfer: a 100,000-element float[] and a
// 10,000-element List<Vector3>, against a memcpy of the same bytes; and 10,000 AnimationCurve elements of 4 keys
// read into the array's existing objects, against the same bytes read into a vector of native curves by the
// engine's curve transfer. Prints the figures, the ratios and the load average.
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptNestedTransfer.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/TransferScriptFields.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"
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

// A pinned instance of a bench script class, its command lists and its fields as written.
struct Cargo
{
    MonoClass* klass = nullptr;
    MonoObject* instance = nullptr;
    uint32_t handle = 0;
    TransferCommandCacheSlot cache{nullptr};
    dynamic_array<uint8_t> written{kMemTempAlloc};
};
Cargo* g_Cargo = nullptr;

// A new pinned instance of the class; null when the class is missing.
Cargo* NewCargo(const char* className)
{
    Cargo* cargo = new Cargo();
    cargo->klass = ScriptBench::Manager()->GetScriptClass(className, "Bench", ScriptBench::kScriptAssembly);
    if (!cargo->klass)
        return cargo;
    cargo->instance = Mono().mono_object_new(Mono().mono_domain_get(), cargo->klass);
    cargo->handle = Mono().mono_gchandle_new(cargo->instance, true);
    return cargo;
}

void ReleaseCargo(Cargo*& cargo)
{
    if (!cargo)
        return;
    DestroyTransferCommandCache(cargo->cache.load());
    if (cargo->handle)
        Mono().mono_gchandle_free(cargo->handle);
    delete cargo;
    cargo = nullptr;
}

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
    g_Cargo = NewCargo("Cargo");
    if (!g_Cargo->instance)
        return false;
    FillField("samples", kSampleCount, sizeof(float));
    FillField("path", kPathCount, 3 * sizeof(float));
    MemoryCacheWriter cache(g_Cargo->written);
    BinaryStreamWriter writer(0, kMemTempAlloc);
    writer.SetCacheWriter(cache);
    TransferScriptFields(writer, g_Cargo->instance, g_Cargo->klass, &g_Cargo->cache);
    return writer.CompleteWriting() && g_Cargo->written.size() == 8 + kSampleCount * 4 + kPathCount * 12;
}

constexpr size_t kCurveCount = 10000;
constexpr int kKeysPerCurve = 4;

Cargo* g_Curves = nullptr;

// Every element an object owning a curve of four keys; the written bytes are the field's stored form.
bool PrepareCurves()
{
    g_Curves = NewCargo("CurveCargo");
    MonoClass* curveClass = GetCommonScriptingClasses().animationCurve;
    if (!g_Curves->instance || !curveClass)
        return false;
    MonoArray* array = NewScriptingArray(curveClass, kCurveCount);
    if (!array)
        return false;
    for (size_t index = 0; index < kCurveCount; ++index) {
        MonoObject* element = NewConstructedObject(curveClass);
        ScriptAnimationCurve* curve = GetWrappedNative<ScriptAnimationCurve>(element);
        if (!curve)
            return false;
        Keyframe<float> keys[kKeysPerCurve];
        for (int key = 0; key < kKeysPerCurve; ++key)
            keys[key] = Keyframe<float>(static_cast<float>(key), static_cast<float>(index % 7) * 0.5f + key);
        curve->AssignKeys(keys, keys + kKeysPerCurve);
        StoreScriptingReference(ScriptingArrayElements(array) + index * sizeof(MonoObject*), element);
    }
    MonoClassField* field = Mono().mono_class_get_field_from_name(g_Curves->klass, "curves");
    StoreScriptingReference(reinterpret_cast<uint8_t*>(g_Curves->instance) + Mono().mono_field_get_offset(field),
                            reinterpret_cast<MonoObject*>(array));
    MemoryCacheWriter cache(g_Curves->written);
    BinaryStreamWriter writer(0, kMemTempAlloc);
    writer.SetCacheWriter(cache);
    TransferScriptFields(writer, g_Curves->instance, g_Curves->klass, &g_Curves->cache);
    constexpr size_t kCurveBytes = 4 + kKeysPerCurve * 16 + 12;
    return writer.CompleteWriting() && g_Curves->written.size() == 4 + kCurveCount * kCurveBytes;
}

void ReadCurvesOnce()
{
    MemoryCacheReader cache(g_Curves->written);
    BinaryStreamReader reader(0, kMemTempAlloc);
    reader.GetCache().InitRead(cache, 0, g_Curves->written.size());
    TransferScriptFields(reader, g_Curves->instance, g_Curves->klass, &g_Curves->cache);
    reader.GetCache().End();
}

// The native curve of the script's last curve element.
ScriptAnimationCurve* LastScriptCurve()
{
    MonoClassField* field = Mono().mono_class_get_field_from_name(g_Curves->klass, "curves");
    MonoArray* array = reinterpret_cast<MonoArray*>(
        LoadScriptingReference(reinterpret_cast<uint8_t*>(g_Curves->instance) + Mono().mono_field_get_offset(field)));
    return GetWrappedNative<ScriptAnimationCurve>(
        LoadScriptingReference(ScriptingArrayElements(array) + (kCurveCount - 1) * sizeof(MonoObject*)));
}

// A read must bring back every curve: the last element's keys are dropped first and must return.
bool CurvesReadBack()
{
    ScriptAnimationCurve* last = LastScriptCurve();
    last->EraseKeys(0, last->GetKeyCount());
    ReadCurvesOnce();
    return last->GetKeyCount() == kKeysPerCurve;
}

// The last of the script's samples, which the field's bytes set to its index times 0.25.
float& LastSample()
{
    MonoClassField* field = Mono().mono_class_get_field_from_name(g_Cargo->klass, "samples");
    MonoArray* array = reinterpret_cast<MonoArray*>(
        LoadScriptingReference(reinterpret_cast<uint8_t*>(g_Cargo->instance) + Mono().mono_field_get_offset(field)));
    return reinterpret_cast<float*>(ScriptingArrayElements(array))[kSampleCount - 1];
}

bool PrepareAll()
{
    return PrepareCargo() && PrepareCurves() && CurvesReadBack();
}

// The arrays already have the stored lengths: each read fills them in place.
void BM_ReadThroughCommandLists(benchmark::State& state)
{
    LastSample() = -1.0f;
    for (auto _ : state) {
        MemoryCacheReader cache(g_Cargo->written);
        BinaryStreamReader reader(0, kMemTempAlloc);
        reader.GetCache().InitRead(cache, 0, g_Cargo->written.size());
        TransferScriptFields(reader, g_Cargo->instance, g_Cargo->klass, &g_Cargo->cache);
        reader.GetCache().End();
    }
    CheckEqual(state, LastSample(), float(kSampleCount - 1) * 0.25f, "the last sample read");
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
    CheckWork(state, std::memcmp(target.data(), g_Cargo->written.data(), target.size()) == 0,
              "the copy holds the fields' bytes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_Cargo->written.size()));
}

// The array already holds its objects: each read copies a curve into each element's native curve.
void BM_ReadCurvesThroughCommandLists(benchmark::State& state)
{
    ScriptAnimationCurve* last = LastScriptCurve();
    last->EraseKeys(0, last->GetKeyCount());
    for (auto _ : state)
        ReadCurvesOnce();
    CheckEqual(state, last->GetKeyCount(), kKeysPerCurve, "the last curve's keys read");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCurveCount));
}

// The same bytes into native curves that already have their storage, by the engine's curve transfer.
void BM_ReadCurvesIntoNativeVector(benchmark::State& state)
{
    std::vector<ScriptAnimationCurve> curves(kCurveCount);
    for (auto _ : state) {
        MemoryCacheReader cache(g_Curves->written);
        BinaryStreamReader reader(0, kMemTempAlloc);
        reader.GetCache().InitRead(cache, 0, g_Curves->written.size());
        reader.Transfer(curves, "curves");
        reader.GetCache().End();
        benchmark::DoNotOptimize(curves.data());
    }
    CheckWork(state, curves.size() == kCurveCount && curves.back().GetKeyCount() == kKeysPerCurve,
              "every curve read with its keys");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCurveCount));
}

BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadCurvesIntoNativeVector)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadCurvesThroughCommandLists)->Unit(benchmark::kMicrosecond);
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
            std::printf("\nReading %zu curves of %d keys: native vector %.1f us, script fields %.1f us\n", kCurveCount,
                        kKeysPerCurve, reporter.TimeOf("BM_ReadCurvesIntoNativeVector"),
                        reporter.TimeOf("BM_ReadCurvesThroughCommandLists"));
            std::printf("script fields / native vector: %.2fx (target: within 2x)\n",
                        reporter.Ratio("BM_ReadCurvesThroughCommandLists", "BM_ReadCurvesIntoNativeVector"));
        },
        &PrepareAll,
        [] {
            ReleaseCargo(g_Curves);
            ReleaseCargo(g_Cargo);
        });
}
