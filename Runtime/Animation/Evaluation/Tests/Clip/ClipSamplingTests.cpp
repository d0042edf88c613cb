#include "Runtime/Animation/Evaluation/Clip/ClipBuilder.h"
#include "Runtime/Animation/Evaluation/Clip/ClipSampling.h"
#include "Runtime/Animation/Evaluation/Tests/Support/ClipFixtures.h"
#include "Runtime/Animation/Evaluation/Tests/Support/CountingBlobAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace animation;

namespace {
struct ClipTimeCase
{
    const char* name;
    float t, start, stop, cycleOffset;
    bool loop;
    float speed;
    bool negative;
    float normalized, time, cycles;
    bool cyclesNegative;
};

TEST(ComputeClipTime, LoopsClampsAndReverses)
{
    const float nz = -0.0f;
    const ClipTimeCase cases[] = {
        {"past the end without loop", 1.5f, 0.0f, 2.0f, 0.0f, false, 1.0f, false, 1.0f, 2.0f, 1.0f, false},
        {"before the start without loop", -0.5f, 0.0f, 2.0f, 0.0f, false, 1.0f, true, 0.0f, 0.0f, nz, true},
        {"looping", 2.25f, 0.0f, 1.0f, 0.0f, true, 1.0f, false, 0.25f, 0.25f, 2.0f, false},
        {"looping negative", -0.25f, 0.0f, 1.0f, 0.0f, true, 1.0f, true, 0.75f, 0.75f, nz, true},
        {"looping with cycle offset", 0.5f, 0.0f, 1.0f, 0.75f, true, 1.0f, false, 0.25f, 0.25f, 1.0f, false},
        {"reverse", 0.25f, 0.0f, 1.0f, 0.0f, false, -1.0f, false, 0.75f, 0.75f, 0.0f, false},
        {"reverse with negative zero speed", 0.25f, 0.0f, 1.0f, 0.0f, false, nz, false, 0.75f, 0.75f, 0.0f, false},
        {"start and stop", 0.5f, 1.0f, 3.0f, 0.0f, false, 1.0f, false, 0.5f, 2.0f, 0.0f, false},
    };
    for (const ClipTimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        float normalized = -9.0f;
        float cycles = -9.0f;
        const float time =
            ComputeClipTime(c.t, c.start, c.stop, c.cycleOffset, c.loop, c.speed, normalized, cycles, c.negative);
        EXPECT_FLOAT_EQ(normalized, c.normalized);
        EXPECT_FLOAT_EQ(time, c.time);
        EXPECT_EQ(cycles, c.cycles);
        EXPECT_EQ(std::signbit(cycles), c.cyclesNegative);
    }
}

// Everything a test needs to sample one clip; the allocator must have all its blocks back once it goes.
struct SampledClip
{
    CountingBlobAllocator allocator;
    Clip* clip = nullptr;
    ClipMemory* memory = nullptr;
    ClipOutput* output = nullptr;

    template <typename Build> explicit SampledClip(Build build) : clip(build(allocator))
    {
        if (!clip)
            return;
        memory = CreateClipMemory(*clip, uint32_t(ClipCurveCountOf(*clip)), allocator);
        output = CreateClipOutput(*clip, allocator);
    }
    ~SampledClip()
    {
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
        DestroyBuiltClip(clip, allocator);
        EXPECT_EQ(allocator.LiveBlocks(), 0u);
    }

    std::vector<float> Sample(float time) { return SampleWith(*memory, time); }
    // The same values from a fresh memory, as if time were the first sampled.
    std::vector<float> SampleFresh(float time)
    {
        ClipMemory* fresh = CreateClipMemory(*clip, uint32_t(ClipCurveCountOf(*clip)), allocator);
        std::vector<float> values = SampleWith(*fresh, time);
        DestroyClipMemory(fresh, allocator);
        return values;
    }
    std::vector<float> SampleWith(ClipMemory& with, float time)
    {
        SampleClipValues(*clip, time, with, *output);
        return std::vector<float>(output->m_Values.Get(), output->m_Values.Get() + output->m_Count);
    }
};

// Five curves over 0-2 s: keys at uneven times, a first key after the start and a last one before the end, a
// stepped segment, a single key, and a key every 0.1 s.
std::vector<AnimationCurve<float>> FixtureCurves()
{
    const float step = std::numeric_limits<float>::infinity();
    std::vector<AnimationCurve<float>> curves;
    curves.push_back(CurveFromKeys({SlopedKey(0.0f, 0.0f, 0.0f, 1.0f), SlopedKey(0.5f, 0.8f, 0.3f, 0.3f),
                                    SlopedKey(1.2f, -0.4f, -2.0f, -1.0f), SlopedKey(2.0f, 0.5f, 0.0f, 0.0f)}));
    curves.push_back(CurveFromKeys({SlopedKey(0.3f, 2.0f, 0.0f, -1.0f), SlopedKey(1.5f, 1.0f, 4.0f, 0.0f)}));
    curves.push_back(CurveFromKeys(
        {SlopedKey(0.0f, 1.0f, 0.0f, step), SlopedKey(0.7f, 3.0f, 0.0f, 0.0f), SlopedKey(1.9f, 2.0f, 1.0f, 1.0f)}));
    curves.push_back(CurveFromKeys({SlopedKey(0.4f, -7.0f, 0.0f, 0.0f)}));
    AnimationCurve<float> dense;
    for (int k = 0; k <= 20; ++k)
        dense.AddKey(SlopedKey(0.1f * float(k), std::sin(float(k)), std::cos(float(k)), std::cos(float(k))));
    curves.push_back(dense);
    return curves;
}

std::vector<ClipCurveSource> SourcesOf(std::vector<AnimationCurve<float>>& curves,
                                       std::initializer_list<ClipCurveForm> forms)
{
    std::vector<ClipCurveSource> sources;
    auto form = forms.begin();
    for (AnimationCurve<float>& curve : curves) {
        sources.push_back(ClipCurveSource{&curve, *form});
        if (form + 1 != forms.end())
            ++form;
    }
    return sources;
}

const ClipBuildSettings kTwoSeconds{0.0f, 2.0f, 30.0f};

TEST(SampleClipValues, StreamedForwardMatchesCurveEvaluate)
{
    std::vector<AnimationCurve<float>> curves = FixtureCurves();
    std::vector<ClipCurveSource> sources = SourcesOf(curves, {ClipCurveForm::kStreamed});
    SampledClip sampled(
        [&](BlobAllocator& allocator) { return BuildClip(sources.data(), sources.size(), kTwoSeconds, allocator); });
    ASSERT_NE(sampled.output, nullptr);
    for (int i = 0; i < 200; ++i) {
        const float time = 2.0f * float(i) / 199.0f;
        const std::vector<float> values = sampled.Sample(time);
        ASSERT_EQ(values.size(), curves.size());
        for (size_t c = 0; c < curves.size(); ++c)
            EXPECT_NEAR(values[c], curves[c].Evaluate(time), 1e-5f) << "curve " << c << " at " << time;
    }
}

// Curve 0 follows the time from its key at 0; curve 1's first key comes at 0.75.
RawClip LateKeyClip()
{
    RawClip raw;
    raw.streamedCurveCount = 2;
    raw.Frame(0.0f, {{0, 0.0f, 0.0f, 1.0f, 0.0f}}).Frame(0.75f, {{1, 0.0f, 0.0f, 0.0f, 5.0f}});
    return raw;
}

TEST(SampleClipValues, GoingBackGivesWhatAFirstWalkGives)
{
    std::vector<AnimationCurve<float>> curves = FixtureCurves();
    std::vector<ClipCurveSource> sources = SourcesOf(curves, {ClipCurveForm::kStreamed});
    SampledClip built(
        [&](BlobAllocator& allocator) { return BuildClip(sources.data(), sources.size(), kTwoSeconds, allocator); });
    built.Sample(1.0f);
    EXPECT_EQ(built.Sample(0.5f), built.SampleFresh(0.5f));

    // A curve not yet keyed at the earlier time reads 0 again rather than keeping its later segment.
    SampledClip late([](BlobAllocator& allocator) { return LateKeyClip().Build(allocator); });
    EXPECT_EQ(late.Sample(1.0f), (std::vector<float>{1.0f, 5.0f}));
    EXPECT_EQ(late.Sample(0.5f), (std::vector<float>{0.5f, 0.0f}));
    EXPECT_EQ(late.SampleFresh(0.5f), (std::vector<float>{0.5f, 0.0f}));

    // A time that is not a number in between leaves nothing of the later walk behind.
    late.Sample(1.0f);
    late.Sample(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(late.Sample(0.5f), (std::vector<float>{0.5f, 0.0f}));
}

TEST(SampleClipValues, AFrameKeysOnlyTheCurvesThatChange)
{
    RawClip raw;
    raw.streamedCurveCount = 2;
    raw.Frame(0.0f, {{0, 0.0f, 0.0f, 1.0f, 0.0f}, {1, 0.0f, 0.0f, 2.0f, 1.0f}});
    raw.Frame(1.0f, {{1, 0.0f, 1.0f, 0.0f, -3.0f}});
    SampledClip sampled([&](BlobAllocator& allocator) { return raw.Build(allocator); });
    EXPECT_EQ(sampled.Sample(0.5f), (std::vector<float>{0.5f, 2.0f}));
    // Curve 0 keeps its segment from 0; curve 1 runs its new one from 1.
    EXPECT_EQ(sampled.Sample(1.5f), (std::vector<float>{1.5f, -3.0f + 0.25f}));
}

TEST(SampleClipCurve, EqualsTheEntryOfSampleClipValues)
{
    std::vector<AnimationCurve<float>> curves = FixtureCurves();
    std::vector<AnimationCurve<float>> denseCurves = FixtureCurves();
    AnimationCurve<float> constantA = CurveFromKeys({SlopedKey(0.0f, 4.0f, 0.0f, 0.0f)});
    AnimationCurve<float> constantB;
    std::vector<ClipCurveSource> sources;
    for (size_t c = 0; c < curves.size(); ++c) {
        sources.push_back({&denseCurves[c], ClipCurveForm::kDense});
        sources.push_back({&curves[c], ClipCurveForm::kStreamed});
    }
    sources.push_back({&constantA, ClipCurveForm::kConstant});
    sources.push_back({&constantB, ClipCurveForm::kConstant});
    SampledClip sampled(
        [&](BlobAllocator& allocator) { return BuildClip(sources.data(), sources.size(), kTwoSeconds, allocator); });
    ASSERT_NE(sampled.output, nullptr);
    ASSERT_EQ(sampled.output->m_Count, 12u);
    ClipMemory* single = CreateClipMemory(*sampled.clip, 12, sampled.allocator);
    for (float time : {0.0f, 0.3f, 0.31f, 1.7f, 0.2f, 2.0f, 0.9f, -0.05f}) {
        const std::vector<float> values = sampled.Sample(time);
        for (uint32_t c = 0; c < 12; ++c)
            EXPECT_EQ(SampleClipCurve(*sampled.clip, time, *single, c), values[c]) << "curve " << c << " at " << time;
    }
    EXPECT_EQ(sampled.output->m_Values[10], 4.0f);
    EXPECT_EQ(SampleClipCurve(*sampled.clip, 0.0f, *single, 12), 0.0f);
    DestroyClipMemory(single, sampled.allocator);
}

// One dense curve: rows[k] at time k / rate.
RawClip DenseClipOf(std::vector<float> rows, float rate)
{
    RawClip raw;
    raw.samples = std::move(rows);
    raw.frameCount = int32_t(raw.samples.size());
    raw.denseCurveCount = 1;
    raw.sampleRate = rate;
    return raw;
}

TEST(SampleClipValues, DenseRowsInterpolateWithAnUnclampedFraction)
{
    SampledClip three([](BlobAllocator& allocator) {
        return DenseClipOf({0.0f, 10.0f, 20.0f}, 10.0f).Build(allocator);
    });
    const struct
    {
        float time, value;
    } cases[] = {{0.15f, 15.0f}, {-0.05f, -5.0f}, {0.5f, 20.0f}, {1e30f, 20.0f}, {-1e30f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(three.Sample(c.time)[0], c.value, 1e-5f) << "at " << c.time;

    SampledClip ten([](BlobAllocator& allocator) {
        return DenseClipOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10.0f).Build(allocator);
    });
    EXPECT_EQ(ten.Sample(0.95f)[0], 9.0f);
    EXPECT_EQ(ten.Sample(5.0f)[0], 9.0f);
}

struct RefusedClipCase
{
    const char* field;
    RawClip raw;
};

TEST(ValidateClip, RefusedClipsAreNeverSampled)
{
    RawClip good;
    good.streamedCurveCount = 2;
    good.Frame(0.0f, {{0, 1, 2, 3, 4}, {1, 1, 2, 3, 4}}).Frame(1.0f, {{1, 0, 0, 0, 1}});
    good.samples = {1, 2, 3, 4};
    good.frameCount = 2;
    good.denseCurveCount = 2;
    good.sampleRate = 30.0f;
    good.constants = {7.0f};

    std::vector<RefusedClipCase> cases;
    auto refuse = [&](const char* field, auto change) {
        RawClip raw = good;
        change(raw);
        cases.push_back({field, raw});
    };
    refuse("m_StreamedClip.data", [](RawClip& raw) { raw.words.pop_back(); });
    refuse("m_StreamedClip.data", [](RawClip& raw) { raw.words.resize(raw.words.size() - 5); });
    refuse("m_StreamedClip.data", [](RawClip& raw) { raw.words.push_back(0); });
    refuse("m_StreamedClip.curveCount", [](RawClip& raw) { raw.words[raw.words.size() - 5] = 2; });
    refuse("m_StreamedClip.curveCount",
           [](RawClip& raw) { raw.streamedCurveCount = uint32_t(kMaxClipCurveCount) + 1; });
    refuse("m_ConstantClip.data", [](RawClip& raw) { raw.constants.resize(kMaxClipCurveCount); });
    refuse("m_DenseClip.m_SampleArray", [](RawClip& raw) { raw.samples.pop_back(); });
    refuse("m_DenseClip.m_SampleArray", [](RawClip& raw) { raw.frameCount = 3; });
    refuse("m_DenseClip.m_FrameCount", [](RawClip& raw) { raw.frameCount = -2; });
    refuse("m_DenseClip.m_FrameCount", [](RawClip& raw) {
        raw.frameCount = 0;
        raw.samples.clear();
    });
    refuse("m_DenseClip.m_SampleRate", [](RawClip& raw) { raw.sampleRate = std::numeric_limits<float>::infinity(); });
    refuse("m_DenseClip.m_SampleRate", [](RawClip& raw) { raw.sampleRate = std::nanf(""); });

    CountingBlobAllocator allocator;
    Clip* accepted = good.Build(allocator);
    const char* field = nullptr;
    EXPECT_TRUE(ValidateClip(*accepted, &field));
    EXPECT_EQ(field, nullptr);
    DestroyBuiltClip(accepted, allocator);
    for (const RefusedClipCase& c : cases) {
        SCOPED_TRACE(c.field);
        Clip* clip = c.raw.Build(allocator);
        ASSERT_NE(clip, nullptr);
        EXPECT_FALSE(ValidateClip(*clip, &field));
        EXPECT_EQ(std::string(field), c.field);
        // Binding the clip, the step every sampling caller takes first, gives it nothing to sample with.
        EXPECT_EQ(CreateClipMemory(*clip, uint32_t(ClipCurveCountOf(*clip)), allocator), nullptr);
        EXPECT_EQ(CreateClipOutput(*clip, allocator), nullptr);
        EXPECT_EQ(allocator.LiveBlocks(), 1u);
        DestroyBuiltClip(clip, allocator);
    }
    EXPECT_EQ(allocator.LiveBlocks(), 0u);
}

TEST(CreateClipMemory, ARefusedAllocationGivesEverythingBack)
{
    RawClip raw = LateKeyClip();
    raw.constants = {1.0f};
    for (size_t allowance = 1; allowance <= 3; ++allowance) {
        CountingBlobAllocator allocator(allowance);
        Clip* clip = raw.Build(allocator);
        ASSERT_NE(clip, nullptr);
        ClipMemory* memory = CreateClipMemory(*clip, 3, allocator);
        EXPECT_EQ(memory != nullptr, allowance == 3);
        DestroyClipMemory(memory, allocator);
        ClipOutput* output = CreateClipOutput(*clip, allocator);
        EXPECT_EQ(output != nullptr, allowance == 3);
        for (uint32_t c = 0; output && c < 3; ++c)
            EXPECT_EQ(output->m_Values[c], 0.0f);
        DestroyClipOutput(output, allocator);
        DestroyBuiltClip(clip, allocator);
        EXPECT_EQ(allocator.LiveBlocks(), 0u);
    }
    CountingBlobAllocator allocator;
    DestroyClipMemory(nullptr, allocator);
    DestroyClipOutput(nullptr, allocator);
    EXPECT_EQ(allocator.requests, 0u);
}

TEST(CreateClipMemory, TheConstantCountComesFromTheTotal)
{
    RawClip raw = LateKeyClip();
    raw.constants = {1.0f, 2.0f, 3.0f};
    SampledClip sampled([&](BlobAllocator& allocator) { return raw.Build(allocator); });
    EXPECT_EQ(sampled.memory->m_ConstantCount, 3u);
    const struct
    {
        uint32_t total, constants;
    } cases[] = {{4, 2}, {2, 0}, {0, 0}, {9, 3}};
    for (const auto& c : cases) {
        ClipMemory* memory = CreateClipMemory(*sampled.clip, c.total, sampled.allocator);
        EXPECT_EQ(memory->m_ConstantCount, c.constants) << "total " << c.total;
        EXPECT_EQ(memory->m_StreamedClipCache.curveCount, 2u);
        EXPECT_EQ(memory->m_StreamedClipCache.time, -std::numeric_limits<float>::infinity());
        DestroyClipMemory(memory, sampled.allocator);
    }
}
} // namespace
