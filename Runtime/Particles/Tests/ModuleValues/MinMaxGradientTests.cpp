#include "Runtime/Particles/MinMaxGradient.h"

#include <gtest/gtest.h>

namespace {
const PackedColor32 kBlack(0, 0, 0, 0);
const PackedColor32 kWhite(255, 255, 255, 255);

void ExpectColor(PackedColor32 expected, PackedColor32 actual, const char* what)
{
    EXPECT_EQ(expected.ToRGBA(), actual.ToRGBA()) << what;
}

// Red to blue over colour keys at 0 and 1, alpha from 1 to 0 with a middle alpha key at 0.25.
Gradient RedToBlue()
{
    const GradientColorKey colors[] = {{1, 0, 0, 1, 0.0f}, {0, 0, 1, 1, 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.5f, 0.25f}, {0.0f, 1.0f}};
    Gradient gradient;
    gradient.SetKeys(colors, 2, alphas, 3);
    return gradient;
}
} // namespace

TEST(MinMaxGradient, LerpPackedBlendsEveryChannelBy255thsShortOfTheTarget)
{
    const struct
    {
        uint32_t factor;
        uint8_t channel;
    } cases[] = {{0, 0}, {128, 127}, {255, 254}, {256, 255}};
    for (const auto& c : cases) {
        const PackedColor32 expected(c.channel, c.channel, c.channel, c.channel);
        ExpectColor(expected, LerpPacked(kBlack, kWhite, c.factor), "black to white");
        MinMaxGradient gradient;
        gradient.minMaxState = MinMaxGradientState::RandomBetweenColors;
        gradient.minColor = kBlack;
        gradient.maxColor = kWhite;
        ExpectColor(expected, gradient.ColorAt(0.5f, c.factor), "random between colours");
    }
    // Falling channels borrow across the packed halves without disturbing their neighbours.
    ExpectColor(PackedColor32(127, 127, 132, 100),
                LerpPacked(PackedColor32(255, 0, 10, 200), PackedColor32(0, 255, 255, 0), 128), "mixed directions");
    const PackedColor32 same(12, 200, 77, 3);
    for (uint32_t factor : {0u, 1u, 100u, 255u, 256u})
        ExpectColor(same, LerpPacked(same, same, factor), "equal ends");
}

TEST(MinMaxGradient, DefaultIsOpaqueWhiteInEveryState)
{
    MinMaxGradient gradient;
    GradientSampleTable tables[2];
    for (int16_t state = 0; state < 4; ++state) {
        gradient.minMaxState = static_cast<MinMaxGradientState>(state);
        gradient.PrepareLookups(tables);
        for (float time : {0.0f, 0.3f, 1.0f}) {
            ExpectColor(kWhite, gradient.ColorAt(time, 77), "state");
            ExpectColor(kWhite, tables[0].ColorAt(time), "table");
        }
    }
}

TEST(MinMaxGradient, StatesPickColoursGradientsOrTheirBlend)
{
    MinMaxGradient gradient;
    gradient.maxGradient = RedToBlue();
    gradient.minColor = PackedColor32(0, 255, 0, 255);
    gradient.maxColor = PackedColor32(10, 20, 30, 40);
    const Gradient& max = gradient.maxGradient;
    const struct
    {
        MinMaxGradientState state;
        PackedColor32 expected;
    } cases[] = {
        {MinMaxGradientState::SingleColor, gradient.maxColor},
        {MinMaxGradientState::SingleGradient, max.Evaluate(0.5f)},
        {MinMaxGradientState::RandomBetweenColors, LerpPacked(gradient.minColor, gradient.maxColor, 64)},
        {MinMaxGradientState::RandomBetweenGradients, LerpPacked(kWhite, max.Evaluate(0.5f), 64)},
        // A stored state outside the four.
        {static_cast<MinMaxGradientState>(9), gradient.maxColor},
    };
    for (const auto& c : cases) {
        gradient.minMaxState = c.state;
        ExpectColor(c.expected, gradient.ColorAt(0.5f, 64), "state");
    }
}

TEST(MinMaxGradient, SampleTablesFollowTheGradientAndClampToTheirEnds)
{
    MinMaxGradient gradient;
    gradient.maxGradient = RedToBlue();
    gradient.minGradient = RedToBlue();
    gradient.minMaxState = MinMaxGradientState::RandomBetweenGradients;
    GradientSampleTable tables[2];
    tables[1].count = -1;
    gradient.PrepareLookups(tables);
    ASSERT_EQ(3, tables[0].count);
    ASSERT_EQ(3, tables[1].count);
    // At the merged key times the table gives the gradient's colour; between them within one step.
    for (float time : {0.0f, 0.1f, 0.25f, 0.4f, 0.7f, 1.0f}) {
        const PackedColor32 sampled = tables[0].ColorAt(time);
        const PackedColor32 evaluated = gradient.maxGradient.Evaluate(time);
        EXPECT_NEAR(evaluated.r, sampled.r, 1) << time;
        EXPECT_NEAR(evaluated.b, sampled.b, 1) << time;
        EXPECT_NEAR(evaluated.a, sampled.a, 1) << time;
    }
    // Past the ends: exactly the first and the last colour (the factor reaches 256).
    ExpectColor(tables[0].colors[0], tables[0].ColorAt(-3.0f), "before");
    ExpectColor(tables[0].colors[2], tables[0].ColorAt(1.0f), "at the end");
    ExpectColor(tables[0].colors[2], tables[0].ColorAt(7.0f), "after");

    // The min table is built for RandomBetweenGradients only.
    gradient.minMaxState = MinMaxGradientState::SingleGradient;
    tables[1].count = -1;
    gradient.PrepareLookups(tables);
    EXPECT_EQ(-1, tables[1].count);
}

TEST(MinMaxGradient, KeysAllAtOneTimeGiveWhite)
{
    const GradientColorKey colors[] = {{1, 0, 0, 1, 0.5f}, {0, 1, 0, 1, 0.5f}};
    const GradientAlphaKey alphas[] = {{0.2f, 0.5f}, {0.4f, 0.5f}};
    MinMaxGradient gradient;
    gradient.maxGradient.SetKeys(colors, 2, alphas, 2);
    GradientSampleTable tables[2];
    gradient.PrepareLookups(tables);
    ASSERT_EQ(1, tables[0].count);
    for (float time : {0.0f, 0.5f, 1.0f})
        ExpectColor(kWhite, tables[0].ColorAt(time), "one merged time");
    // An empty table (never built from a gradient) does not read before its first entry.
    GradientSampleTable empty{};
    ExpectColor(kWhite, empty.ColorAt(0.5f), "empty");
}
