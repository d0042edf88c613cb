#include <gtest/gtest.h>

#include "Runtime/Foundation/Math/Gradient.h"
#include "Runtime/Foundation/Math/NormalizedToWord.h"

#include <limits>
#include <vector>

namespace {
const PackedColor32 kWhite(255, 255, 255, 255);

Gradient RedToBlue()
{
    const GradientColorKey colors[] = {{1, 0, 0, 1, 0.0f}, {0, 0, 1, 1, 1.0f}};
    Gradient gradient;
    gradient.SetColorKeys(colors, 2);
    return gradient;
}

TEST(Gradient, ANewGradientIsOpaqueWhiteEverywhere)
{
    const Gradient gradient;
    for (float t : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(kWhite, gradient.Evaluate(t)) << t;
    EXPECT_EQ(2, gradient.GetNumColorKeys());
    EXPECT_EQ(2, gradient.GetNumAlphaKeys());
    EXPECT_EQ(65535, gradient.GetColorTime(1));
    EXPECT_EQ(PackedColor32(), gradient.GetKey(2));
}

TEST(Gradient, ColoursBlendInIntegerStepsAndClampAtTheEnds)
{
    const Gradient gradient = RedToBlue();
    EXPECT_EQ(PackedColor32(127, 0, 127, 255), gradient.Evaluate(0.5f));
    EXPECT_EQ(PackedColor32(255, 0, 0, 255), gradient.Evaluate(-3.0f));
    EXPECT_EQ(PackedColor32(0, 0, 255, 255), gradient.Evaluate(7.0f));
    EXPECT_EQ(PackedColor32(191, 0, 63, 255), gradient.Evaluate(0.25f));

    // Keys inside the range: before the first and after the last key the end colours hold.
    const GradientColorKey inner[] = {{0, 1, 0, 1, 0.25f}, {0, 0, 0, 1, 0.75f}};
    Gradient narrowed;
    narrowed.SetColorKeys(inner, 2);
    EXPECT_EQ(PackedColor32(0, 255, 0, 255), narrowed.Evaluate(0.1f));
    EXPECT_EQ(PackedColor32(0, 0, 0, 255), narrowed.Evaluate(0.9f));
}

TEST(Gradient, AlphaBlendsOnItsOwnTimesAndFloorsFallingValues)
{
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    Gradient gradient = RedToBlue();
    gradient.SetAlphaKeys(alphas, 2);
    // 255 + floor(-255 * 128 / 256) = 127.
    EXPECT_EQ(PackedColor32(127, 0, 127, 127), gradient.Evaluate(0.5f));
    EXPECT_EQ(255, gradient.Evaluate(0.0f).a);
    EXPECT_EQ(0, gradient.Evaluate(1.0f).a);
}

TEST(Gradient, TheFirstOfTwoKeysAtOneTimeWinsThere)
{
    const GradientColorKey colors[] = {{1, 0, 0, 1, 0.0f}, {0, 1, 0, 1, 0.5f}, {0, 0, 1, 1, 0.5f}, {1, 1, 1, 1, 1.0f}};
    Gradient gradient;
    gradient.SetColorKeys(colors, 4);
    EXPECT_EQ(PackedColor32(0, 255, 0, 255), gradient.Evaluate(0.5f));
    // Just after it the second key (blue) starts the next segment.
    EXPECT_LT(gradient.Evaluate(0.51f).r, 10);
    EXPECT_EQ(255, gradient.Evaluate(0.51f).b);
}

TEST(Gradient, SettersSortTheirOwnBytesAndTimesOnly)
{
    Gradient gradient;
    const GradientAlphaKey alphas[] = {{0.2f, 0.0f}, {0.4f, 0.3f}, {0.6f, 0.6f}, {0.8f, 1.0f}};
    gradient.SetAlphaKeys(alphas, 4);
    const GradientColorKey colors[] = {{0, 0, 1, 0.9f, 1.0f}, {1, 0, 0, 0.9f, 0.0f}, {0, 1, 0, 0.9f, 0.5f}};
    gradient.SetColorKeys(colors, 3);

    const uint8_t expectedAlpha[] = {51, 102, 153, 204};
    const PackedColor32 expectedColors[] = {PackedColor32(255, 0, 0, 51), PackedColor32(0, 255, 0, 102),
                                            PackedColor32(0, 0, 255, 153)};
    const uint16_t expectedTimes[] = {0, 32768, 65535};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(expectedColors[i], gradient.GetKey(i)) << i;
        EXPECT_EQ(expectedTimes[i], gradient.GetColorTime(i)) << i;
    }
    EXPECT_EQ(expectedAlpha[3], gradient.GetKey(3).a);

    // Alpha keys out of order move only the a bytes.
    const GradientAlphaKey reversed[] = {{1.0f, 1.0f}, {0.0f, 0.0f}};
    gradient.SetAlphaKeys(reversed, 2);
    EXPECT_EQ(PackedColor32(255, 0, 0, 0), gradient.GetKey(0));
    EXPECT_EQ(PackedColor32(0, 255, 0, 255), gradient.GetKey(1));
    EXPECT_EQ(65535, gradient.GetAlphaTime(1));
}

TEST(Gradient, ShortAndLongKeyListsAreCompletedOrCut)
{
    Gradient gradient;
    const GradientColorKey single[] = {{0, 0.5f, 0, 1, 0.4f}};
    gradient.SetColorKeys(single, 1);
    EXPECT_EQ(2, gradient.GetNumColorKeys());
    for (float t : {0.0f, 0.4f, 1.0f})
        EXPECT_EQ(PackedColor32(0, 128, 0, 255), gradient.Evaluate(t)) << t;

    // With no keys the completion copies whatever word 0 holds.
    gradient.SetColorKeys(nullptr, 0);
    EXPECT_EQ(PackedColor32(0, 128, 0, 255), gradient.Evaluate(0.7f));

    std::vector<GradientAlphaKey> many;
    for (int i = 0; i < 12; ++i)
        many.push_back({i / 11.0f, i / 11.0f});
    gradient.SetAlphaKeys(many.data(), static_cast<int>(many.size()));
    EXPECT_EQ(8, gradient.GetNumAlphaKeys());
    EXPECT_EQ(NormalizedToWord(7 / 11.0f), gradient.GetAlphaTime(7));
}

TEST(Gradient, SampleTablesMergeKeyTimes)
{
    struct Case
    {
        std::vector<float> colorTimes;
        std::vector<float> alphaTimes;
        std::vector<uint32_t> times;
        std::vector<uint32_t> inverseSpans; // from entry 1
    };
    const Case cases[] = {
        {{0.0f, 1.0f}, {0.0f, 0.5f, 1.0f}, {0, 32768, 65535}, {513, 513}},
        {{0.0f, 0.25f, 1.0f}, {0.75f, 0.0f}, {0, 16384, 49151, 65535}, {1025, 513, 1025}},
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {32768}, {}},
        {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 0.0f}, {0, 65535}, {257}},
    };
    for (const Case& c : cases) {
        std::vector<GradientColorKey> colors;
        for (float t : c.colorTimes)
            colors.push_back({t, 1.0f - t, 0.5f, 1.0f, t});
        std::vector<GradientAlphaKey> alphas;
        for (float t : c.alphaTimes)
            alphas.push_back({1.0f - t, t});
        Gradient gradient;
        gradient.SetKeys(colors.data(), static_cast<int>(colors.size()), alphas.data(),
                         static_cast<int>(alphas.size()));

        const GradientSampleTable table = gradient.BuildSampleTable();
        ASSERT_EQ(static_cast<int>(c.times.size()), table.count) << c.times.size();
        for (int j = 0; j < table.count; ++j) {
            EXPECT_EQ(c.times[j], table.times[j]) << j;
            EXPECT_EQ(gradient.Evaluate(table.times[j] / 65535.0f), table.colors[j]) << j;
            if (j > 0) {
                EXPECT_EQ(c.inverseSpans[j - 1], table.inverseSpans[j]) << j;
            }
        }
    }
}
} // namespace
