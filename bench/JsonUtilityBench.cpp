// JsonUtility on an object holding 1,000 nested objects of ten fields and a 10,000-element float array: the text
// written from the object and the object read from the text, against RapidJSON printing and parsing the same text
// alone. Prints the figures and both ratios.
#include "Runtime/JSONSerialize/JsonUtility.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "bench/BenchTimings.h"
#include "bench/ScriptBenchSupport.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr size_t kItemCount = 1000;
constexpr size_t kSampleCount = 10000;

struct Document
{
    MonoClass* klass = nullptr;
    MonoObject* instance = nullptr;
    uint32_t handle = 0;
    EngineString text;
};
Document* g_Document = nullptr;

ScriptArrayFieldAccessor Field(const char* name)
{
    MonoClassField* field = Mono().mono_class_get_field_from_name(g_Document->klass, name);
    return ScriptArrayFieldAccessor(ScriptInstanceView{true, g_Document->instance, g_Document->klass}, field,
                                    static_cast<int32_t>(Mono().mono_field_get_offset(field)));
}

bool PrepareDocument()
{
    g_Document = new Document();
    g_Document->klass = ScriptBench::Manager()->GetScriptClass("JsonDocument", "Bench", ScriptBench::kScriptAssembly);
    if (!g_Document->klass)
        return false;
    g_Document->instance = Mono().mono_object_new(Mono().mono_domain_get(), g_Document->klass);
    g_Document->handle = Mono().mono_gchandle_new(g_Document->instance, true);
    // The items start null: the first write fills them with new constructed objects.
    const ScriptArrayFieldAccessor items = Field("items");
    items.Set(ScriptingArraySlot{NewScriptingArray(items.ElementClass(), kItemCount), static_cast<int32_t>(kItemCount)});
    std::vector<float> samples(kSampleCount);
    for (size_t index = 0; index < kSampleCount; ++index)
        samples[index] = static_cast<float>(index) * 0.37f;
    const ScriptArrayFieldAccessor floats = Field("samples");
    ScriptingArraySlot slot;
    BytesToScriptingArray(reinterpret_cast<const uint8_t*>(samples.data()), kSampleCount, sizeof(float), slot,
                          floats.ElementClass());
    floats.Set(slot);
    JsonWriteScriptObject(g_Document->instance, g_Document->text, false);
    return g_Document->text.size() > kItemCount * 100;
}

void ReleaseDocument()
{
    if (!g_Document)
        return;
    if (g_Document->handle)
        Mono().mono_gchandle_free(g_Document->handle);
    delete g_Document;
    g_Document = nullptr;
}

void BM_JsonUtilityToJson(benchmark::State& state)
{
    EngineString last;
    for (auto _ : state) {
        EngineString text;
        JsonWriteScriptObject(g_Document->instance, text, false);
        benchmark::DoNotOptimize(text.data());
        state.PauseTiming();
        last.swap(text);
        state.ResumeTiming();
    }
    CheckWork(state, last == g_Document->text, "the last text written is the document's");
}

void BM_RapidJsonPrint(benchmark::State& state)
{
    std::vector<char> buffer(g_Document->text.begin(), g_Document->text.end());
    buffer.push_back('\0');
    rapidjson::Document document;
    document.ParseInsitu<rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag>(buffer.data());
    const auto print = [&document] {
        rapidjson::StringBuffer output;
        rapidjson::Writer<rapidjson::StringBuffer> writer(output);
        document.Accept(writer);
        return EngineString(output.GetString(), output.GetSize());
    };
    EngineString last;
    for (auto _ : state) {
        EngineString text = print();
        benchmark::DoNotOptimize(text.data());
        state.PauseTiming();
        last.swap(text);
        state.ResumeTiming();
    }
    CheckWork(state, last.size() > kItemCount * 100 && last == print(), "the last text printed is the document's");
}

// Empties the document's float array, so that only a read can give its floats back.
void ClearSamples()
{
    const ScriptArrayFieldAccessor floats = Field("samples");
    floats.Set(ScriptingArraySlot{NewScriptingArray(floats.ElementClass(), 0), 0});
}

void BM_JsonUtilityFromJson(benchmark::State& state)
{
    ClearSamples();
    bool read = true;
    for (auto _ : state) {
        EngineString text = g_Document->text;
        EngineString error;
        read = JsonReadIntoScriptObject(text.data(), text.size(), g_Document->instance, error) && read;
    }
    EngineString written;
    JsonWriteScriptObject(g_Document->instance, written, false);
    CheckWork(state, read && written == g_Document->text, "every read gave the object the document's values");
}

void BM_RapidJsonParse(benchmark::State& state)
{
    bool parsed = true;
    for (auto _ : state) {
        EngineString text = g_Document->text;
        rapidjson::Document document;
        document.ParseInsitu<rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag>(text.data());
        parsed = parsed && document.IsObject() && document.HasMember("items") && document["items"].IsArray() &&
                 document["items"].Size() == kItemCount;
    }
    CheckWork(state, parsed, "every parse gave the document's items");
}

BENCHMARK(BM_RapidJsonPrint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonUtilityToJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonUtilityFromJson)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return ScriptBench::RunScriptBenchmarks(
        argc, argv,
        [](const TimingReporter& reporter) {
            std::printf("\n%zu objects of ten fields and %zu floats (%zu bytes of JSON):\n", kItemCount, kSampleCount,
                        g_Document->text.size());
            std::printf("ToJson %.1f us, RapidJSON print %.1f us: ToJson / print %.2fx\n",
                        reporter.TimeOf("BM_JsonUtilityToJson"), reporter.TimeOf("BM_RapidJsonPrint"),
                        reporter.Ratio("BM_JsonUtilityToJson", "BM_RapidJsonPrint"));
            std::printf("FromJsonOverwrite %.1f us, RapidJSON parse %.1f us: FromJson / parse %.2fx\n",
                        reporter.TimeOf("BM_JsonUtilityFromJson"), reporter.TimeOf("BM_RapidJsonParse"),
                        reporter.Ratio("BM_JsonUtilityFromJson", "BM_RapidJsonParse"));
        },
        &PrepareDocument, &ReleaseDocument);
}
