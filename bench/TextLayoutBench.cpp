// Laying out a 2,000-character rich-text paragraph with word wrap (tags parsed, glyphs looked up, kerning, lines
// broken and aligned) against a plain loop that sums the same characters' advances and writes 4 vertices each.
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextModule.h"
#include "bench/BenchStaticFont.h"
#include "bench/BenchTimings.h"
#include "bench/ObjectModelBenchScope.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr size_t kParagraphLength = 2000;

// Words of prose with every sixth word in a second material and every ninth coloured, cut to the length; tags count
// as characters. (Bold or sized words would take the static font's override report for every glyph.)
std::vector<uint16_t> Paragraph()
{
    const char* const words[] = {"The", "courtyard", "gate", "opens", "onto", "a", "lawn", "where", "the",
                                 "fountain", "throws", "Water", "over", "Your", "path", "and", "Tall", "trees"};
    std::string text;
    for (size_t word = 0; text.size() < kParagraphLength; ++word) {
        const char* w = words[word % (sizeof(words) / sizeof(words[0]))];
        if (word % 6 == 5)
            text += std::string("<material=1>") + w + "</material> ";
        else if (word % 9 == 8)
            text += std::string("<color=#80c0ffff>") + w + "</color> ";
        else
            text += std::string(w) + " ";
    }
    text.resize(kParagraphLength);
    // Cut tags would leave the text unbalanced (shown plain): close at a word.
    text.replace(text.size() - 12, 12, "end of text.");
    return std::vector<uint16_t>(text.begin(), text.end());
}

struct Fixture
{
    Fixture() : font(MakeBenchStaticFont()), text(Paragraph()), vertices(text.size() * 4 + 4, UIVertex()) {}
    Font* font;
    std::vector<uint16_t> text;
    dynamic_array<UIVertex> vertices;
};

void BM_LayOut(benchmark::State& state)
{
    ObjectModelBenchScope objectModel(&RegisterTextClasses);
    Fixture fixture;
    TextGenerationSettings settings;
    settings.text = fixture.text.data();
    settings.length = int(fixture.text.size());
    settings.font = fixture.font;
    settings.richText = true;
    settings.extents = Vector2f(400.0f, 1.0e6f);
    settings.pixelCorrect = true;
    int lines = 0;
    for (auto _ : state) {
        TextMeshGenerator generator(settings, fixture.vertices);
        generator.Prepare();
        generator.Generate();
        lines = int(generator.GetLines().size());
        benchmark::DoNotOptimize(fixture.vertices.data());
        benchmark::ClobberMemory();
    }
    // Wrapped at 400, the paragraph of about 15,000 units of advance takes dozens of lines; its first glyph's quad is
    // written.
    const UIVertex& first = fixture.vertices[0];
    CheckWork(state, lines > 10, "the paragraph was wrapped into lines (" + std::to_string(lines) + ")") &&
        CheckWork(state, first.position.x != 0.0f || first.position.y != 0.0f, "the first glyph's quad is written");
    state.counters["lines"] = lines;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParagraphLength));
}

void BM_PlainAdvances(benchmark::State& state)
{
    ObjectModelBenchScope objectModel(&RegisterTextClasses);
    Fixture fixture;
    float advances[128] = {};
    for (unsigned code = 32; code < 127; ++code)
        advances[code] = fixture.font->GetCharacterAdvance(code, 0, 0);
    float x = 0.0f;
    for (auto _ : state) {
        x = 0.0f;
        UIVertex* out = fixture.vertices.data();
        for (uint16_t character : fixture.text) {
            const float advance = advances[character & 127];
            out[0].position = Vector3f(x, 0.0f, 0.0f);
            out[1].position = Vector3f(x + advance, 0.0f, 0.0f);
            out[2].position = Vector3f(x + advance, 14.0f, 0.0f);
            out[3].position = Vector3f(x, 14.0f, 0.0f);
            out += 4;
            x += advance;
        }
        KeepInMemory(x);
        benchmark::ClobberMemory();
    }
    float expected = 0.0f;
    for (uint16_t character : fixture.text)
        expected += advances[character & 127];
    CheckEqual(state, x, expected, "the last pass's sum of the advances") &&
        CheckWork(state, fixture.vertices[4 * fixture.text.size() - 1].position.x > 0.0f, "the last quad is written");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParagraphLength));
}

BENCHMARK(BM_LayOut)->Name("TextLayout/RichParagraph")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainAdvances)->Name("TextLayout/PlainAdvances")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio layout / plain advances, 2,000-character rich paragraph wrapped at 400 = %.2f (target at "
                    "most 3)\n",
                    reporter.Ratio("TextLayout/RichParagraph", "TextLayout/PlainAdvances"));
    });
}
