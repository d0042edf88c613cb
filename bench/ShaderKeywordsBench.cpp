#include "BenchTimings.h"

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertyNames.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

// Keyword sets as 128-bit masks and property lookups by interned index, each against the same work done on the
// names with std::unordered_map.

namespace {
constexpr int kVariantCount = 64;
constexpr int kRequestCount = 16;
constexpr int kKeywordPool = 24;

using NameSet = std::unordered_map<std::string, int>;

struct KeywordWork
{
    std::vector<KeywordMask> variantMasks;
    std::vector<KeywordMask> requestMasks;
    std::vector<NameSet> variantNames;
    std::vector<NameSet> requestNames;
};

uint32_t NextRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Up to four keywords per variant, up to six per request, from one pool of names.
const KeywordWork& Work()
{
    static const KeywordWork s_Work = [] {
        KeywordWork work;
        uint32_t state = 7;
        auto make = [&state](int most, KeywordMask& mask, NameSet& names) {
            const int count = static_cast<int>(NextRandom(state) % static_cast<uint32_t>(most + 1));
            for (int i = 0; i < count; ++i) {
                const int keyword = static_cast<int>(NextRandom(state) % kKeywordPool);
                mask.set(static_cast<size_t>(32 + keyword));
                names.emplace("GAME_KEYWORD_" + std::to_string(keyword), 1);
            }
        };
        work.variantMasks.resize(kVariantCount);
        work.variantNames.resize(kVariantCount);
        for (int i = 0; i < kVariantCount; ++i)
            make(4, work.variantMasks[i], work.variantNames[i]);
        work.requestMasks.resize(kRequestCount);
        work.requestNames.resize(kRequestCount);
        for (int i = 0; i < kRequestCount; ++i)
            make(6, work.requestMasks[i], work.requestNames[i]);
        return work;
    }();
    return s_Work;
}

int BestByNames(const NameSet& requested, const std::vector<NameSet>& variants)
{
    int best = -1;
    int bestScore = -(1 << 30);
    for (int i = 0; i < static_cast<int>(variants.size()); ++i) {
        int score = 0;
        for (const auto& keyword : variants[static_cast<size_t>(i)])
            score += requested.count(keyword.first) ? 1 : -16;
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

// The variants every request picks, worked out untimed, summed over the iterations' requests in turn: what the
// picks of the timed loop must sum to.
template <typename Pick> int64_t ExpectedPicks(int64_t iterations, Pick pick)
{
    int64_t perRound = 0, sum = 0;
    std::vector<int> picks;
    for (size_t request = 0; request < size_t(kRequestCount); ++request) {
        picks.push_back(pick(request));
        perRound += picks.back();
    }
    sum = perRound * (iterations / kRequestCount);
    for (int64_t i = 0; i < iterations % kRequestCount; ++i)
        sum += picks[size_t(i)];
    return sum;
}

void MatchMasks(benchmark::State& state)
{
    const KeywordWork& work = Work();
    const std::vector<KeywordMask> failed;
    const auto pick = [&](size_t request) {
        return FindBestVariantIndex(work.requestMasks[request], work.variantMasks.data(), kVariantCount, failed);
    };
    size_t request = 0;
    int64_t picks = 0;
    for (auto _ : state) {
        const int best = pick(request);
        benchmark::DoNotOptimize(best);
        picks += best;
        request = (request + 1) % kRequestCount;
    }
    CheckEqual(state, picks, ExpectedPicks(int64_t(state.iterations()), pick), "the variants picked, summed");
}

void MatchNames(benchmark::State& state)
{
    const KeywordWork& work = Work();
    const auto pick = [&](size_t request) { return BestByNames(work.requestNames[request], work.variantNames); };
    size_t request = 0;
    int64_t picks = 0;
    for (auto _ : state) {
        const int best = pick(request);
        benchmark::DoNotOptimize(best);
        picks += best;
        request = (request + 1) % kRequestCount;
    }
    CheckEqual(state, picks, ExpectedPicks(int64_t(state.iterations()), pick), "the variants picked, summed");
}

// The properties' values are their indices: every pass sums to count * (count - 1) / 2.
void CheckSum(benchmark::State& state, float sum, size_t count)
{
    CheckEqual(state, sum, float(count * (count - 1) / 2), "the last pass's sum of the values");
}

std::vector<std::string> PropertyTexts(int count)
{
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back("_BenchProperty" + std::to_string(i));
    return texts;
}

// Every property of the sheet looked up by name once per iteration.
void SheetLookup(benchmark::State& state)
{
    const std::vector<std::string> texts = PropertyTexts(static_cast<int>(state.range(0)));
    std::vector<FastPropertyName> names;
    ShaderPropertySheet sheet(kMemMaterial);
    for (size_t i = 0; i < texts.size(); ++i) {
        names.emplace_back(texts[i].c_str());
        sheet.SetFloat(names.back(), static_cast<float>(i));
    }
    float sum = 0.0f;
    for (auto _ : state) {
        sum = 0.0f;
        for (const FastPropertyName& name : names)
            sum += sheet.GetFloatAt(sheet.FindProperty(name, kShaderPropFloat));
        KeepInMemory(sum);
    }
    CheckSum(state, sum, texts.size());
}

void MapLookup(benchmark::State& state)
{
    const std::vector<std::string> texts = PropertyTexts(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, float> map;
    for (size_t i = 0; i < texts.size(); ++i)
        map.emplace(texts[i], static_cast<float>(i));
    float sum = 0.0f;
    for (auto _ : state) {
        sum = 0.0f;
        for (const std::string& text : texts)
            sum += map.find(text)->second;
        KeepInMemory(sum);
    }
    CheckSum(state, sum, texts.size());
}

BENCHMARK(MatchMasks)->Name("Match/Masks");
BENCHMARK(MatchNames)->Name("Match/Names");
BENCHMARK(SheetLookup)->Name("Lookup/Sheet")->Arg(8)->Arg(32);
BENCHMARK(MapLookup)->Name("Lookup/Map")->Arg(8)->Arg(32);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    InitializeFastPropertyNames();
    const int result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nmatching 64 variants: names / masks = %.2f (target at least 4)\n",
                    reporter.Ratio("Match/Names", "Match/Masks"));
        std::printf("lookup, 8 properties:  map / sheet = %.2f (target at least 1)\n",
                    reporter.Ratio("Lookup/Map/8", "Lookup/Sheet/8"));
        std::printf("lookup, 32 properties: map / sheet = %.2f (target at least 1)\n",
                    reporter.Ratio("Lookup/Map/32", "Lookup/Sheet/32"));
    });
    CleanupFastPropertyNames();
    return result;
}
