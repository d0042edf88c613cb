#include "Runtime/Particles/MinMaxCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
struct KeySpec
{
    float time, value, inSlope, outSlope;
};

void SetKeys(AnimationCurve<float>& curve, const std::vector<KeySpec>& specs)
{
    std::vector<Keyframe<float>> keys;
    for (const KeySpec& spec : specs) {
        Keyframe<float> key(spec.time, spec.value);
        key.inSlope = spec.inSlope;
        key.outSlope = spec.outSlope;
        keys.push_back(key);
    }
    curve.AssignKeys(keys.data(), keys.data() + keys.size());
}

MinMaxCurve CurveOf(MinMaxCurveState state, float scalar, const std::vector<KeySpec>& maxKeys,
                    const std::vector<KeySpec>& minKeys)
{
    MinMaxCurve curve;
    curve.minMaxState = state;
    curve.scalar = scalar;
    SetKeys(curve.maxCurve, maxKeys);
    SetKeys(curve.minCurve, minKeys);
    curve.RebuildCubicForm();
    return curve;
}

const float kTimes[] = {0.0f, 0.1f, 0.25f, 0.4f, 0.5f, 0.6f, 0.75f, 0.9f, 0.95f, 1.0f};
} // namespace

TEST(MinMaxCurve, RandomBetweenScalarsBlendsTheFirstKeysTimesTheScalarAtAnyTime)
{
    MinMaxCurve curve =
        CurveOf(MinMaxCurveState::RandomBetweenScalars, 2.0f, {{0.0f, 1.0f, 0, 0}}, {{0.0f, 0.25f, 0, 0}});
    const struct
    {
        float random, expected;
    } cases[] = {{0.0f, 0.5f}, {1.0f, 2.0f}, {0.5f, 1.25f}};
    for (const auto& c : cases)
        for (float time : kTimes)
            EXPECT_FLOAT_EQ(c.expected, curve.ValueAt(time, c.random)) << c.random << " at " << time;

    // Curves without keys (stored data) count as 0 instead of being read past their end.
    curve.maxCurve.EraseKeys(0, curve.maxCurve.GetKeyCount());
    curve.RebuildCubicForm();
    EXPECT_FLOAT_EQ(0.5f, curve.ValueAt(0.5f, 0.0f));
    EXPECT_FLOAT_EQ(0.0f, curve.ValueAt(0.5f, 1.0f));
}

TEST(MinMaxCurve, DefaultIsOneAndHasNoCubicFormUntilRebuilt)
{
    MinMaxCurve curve;
    EXPECT_FALSE(curve.hasCubicForm);
    for (MinMaxCurveState state : {MinMaxCurveState::ScalarValue, MinMaxCurveState::ScaledCurve}) {
        curve.minMaxState = state;
        for (float time : kTimes)
            EXPECT_FLOAT_EQ(1.0f, curve.ValueAt(time, 0.3f)) << time;
    }
    EXPECT_TRUE(curve.RebuildCubicForm());
    EXPECT_TRUE(curve.hasCubicForm);
    for (float time : kTimes) {
        EXPECT_FLOAT_EQ(1.0f, curve.ValueAt(time, 0.3f)) << time;
        EXPECT_FLOAT_EQ(1.0f, curve.maxCubic.ValueAt(time)) << time;
    }
}

TEST(MinMaxCurve, CubicFormOnlyForAtMostThreeKeysSpanningZeroToOne)
{
    const struct
    {
        const char* name;
        std::vector<KeySpec> keys;
        bool hasForm;
        float tolerance; // of the cubic form against the curve
    } cases[] = {
        {"four keys", {{0, 0, 0, 1}, {0.3f, 1, 1, 1}, {0.6f, 0.5f, 0, 0}, {1, 2, 0, 0}}, false, 0.0f},
        {"ends at 0.9", {{0, 0, 2, 2}, {0.9f, 1, -1, -1}}, false, 0.0f},
        {"starts at 0.1", {{0.1f, 0, 2, 2}, {1, 1, 0, 0}}, false, 0.0f},
        // Segment 0 runs from time 0, so the form is off by about slope x 0.00005.
        {"within 0.0001 of the ends", {{0.00005f, 0, 2, 2}, {0.99995f, 1, -1, -1}}, true, 1e-3f},
        {"three keys", {{0, 0, 0, 3}, {0.4f, 1, 1, 1}, {1, 0.5f, -2, 0}}, true, 1e-5f},
        {"one key anywhere", {{0.7f, 3, 0, 0}}, true, 1e-5f},
        {"no keys", {}, true, 1e-5f},
    };
    for (const auto& c : cases) {
        for (MinMaxCurveState state : {MinMaxCurveState::ScaledCurve, MinMaxCurveState::RandomBetweenCurves}) {
            MinMaxCurve curve;
            curve.minMaxState = state;
            curve.scalar = 2.0f;
            SetKeys(curve.maxCurve, c.keys);
            SetKeys(curve.minCurve, {{0, -1, 0, 0}, {1, 0, 1, 1}});
            EXPECT_EQ(c.hasForm, curve.RebuildCubicForm()) << c.name;
            EXPECT_EQ(c.hasForm, curve.hasCubicForm) << c.name;
            // With or without the form, the value is the curve's (past the last key its post-infinity mode).
            for (float time : {0.0f, 0.05f, 0.3f, 0.4f, 0.5f, 0.85f, 0.9f, 0.95f, 1.0f}) {
                for (float random : {0.0f, 0.25f, 1.0f}) {
                    const float expected = curve.CurveValueAt(time, random);
                    if (c.hasForm)
                        EXPECT_NEAR(expected, curve.ValueAt(time, random), c.tolerance) << c.name << " " << time;
                    else
                        EXPECT_EQ(expected, curve.ValueAt(time, random)) << c.name << " " << time;
                }
            }
        }
    }
}

TEST(MinMaxCurve, ThreeKeysSplitAtTheMiddleKeyWhichBelongsToTheFirstSegment)
{
    MinMaxCurve curve = CurveOf(MinMaxCurveState::ScaledCurve, 1.0f, {{0, 0, 0, 4}, {0.4f, 1, 0, 0}, {1, 0, 0, 0}}, {});
    ASSERT_TRUE(curve.hasCubicForm);
    EXPECT_FLOAT_EQ(0.4f, curve.maxCubic.splitTime);
    // Segment 0 continued past its key would overshoot; segment 1 starts from the middle key's value.
    curve.maxCubic.segments[1].d = 100.0f;
    EXPECT_NEAR(1.0f, curve.maxCubic.ValueAt(0.4f), 1e-5f);
    EXPECT_NEAR(100.0f, curve.maxCubic.ValueAt(0.4000001f), 1e-3f);
}

TEST(MinMaxCurve, SegmentedFormAddsConstantEndsAndStopsAtEightSegments)
{
    AnimationCurve<float> curve;
    SetKeys(curve, {{0.2f, 3, 0, 1}, {0.8f, 5, 1, 0}});
    ASSERT_TRUE(SegmentedCubic::Fits(curve));
    SegmentedCubic form;
    form.Build(curve, 2.0f);
    ASSERT_EQ(3, form.segmentCount);
    EXPECT_FLOAT_EQ(0.2f, form.segmentEnd[0]);
    EXPECT_FLOAT_EQ(0.8f, form.segmentEnd[1]);
    EXPECT_FLOAT_EQ(1.01f, form.segmentEnd[2]);
    EXPECT_FLOAT_EQ(6.0f, form.segments[0].d);
    EXPECT_FLOAT_EQ(0.0f, form.segments[0].c);
    EXPECT_FLOAT_EQ(6.0f, form.segments[1].d);
    EXPECT_FLOAT_EQ(2.0f, form.segments[1].c);
    EXPECT_FLOAT_EQ(10.0f, form.segments[2].d);

    AnimationCurve<float> empty;
    EXPECT_TRUE(SegmentedCubic::Fits(empty));
    form.Build(empty, 1.0f);
    EXPECT_EQ(1, form.segmentCount);
    EXPECT_FLOAT_EQ(1.01f, form.segmentEnd[0]);

    // Eight keys inside (0, 1): seven segments between them plus both constant ends.
    AnimationCurve<float> needsNineSegments;
    for (int key = 1; key <= 8; ++key)
        needsNineSegments.AddKey(Keyframe<float>(static_cast<float>(key) / 10.0f, static_cast<float>(key)));
    EXPECT_FALSE(SegmentedCubic::Fits(needsNineSegments));
    form.Build(needsNineSegments, 1.0f);
    EXPECT_EQ(SegmentedCubic::kMaxSegments, form.segmentCount);
    EXPECT_FLOAT_EQ(1.01f, form.segmentEnd[SegmentedCubic::kMaxSegments - 1]);
    needsNineSegments.EraseKeys(0, 1);
    EXPECT_TRUE(SegmentedCubic::Fits(needsNineSegments));
}

TEST(MinMaxCurve, SolveCubicRootsFindsEveryRealRoot)
{
    const struct
    {
        float a, b, c, d;
        std::vector<float> roots;
    } cases[] = {
        {1, -6, 11, -6, {1, 2, 3}},   {2, 0, -2, 0, {-1, 0, 1}}, {1, 0, 0, -8, {2}}, {0, 1, 0, -4, {-2, 2}},
        {0.00005f, 0, 2, -1, {0.5f}}, {0, 0, 0, 1, {}},          {0, 1, 0, 1, {}},
    };
    for (const auto& c : cases) {
        float roots[3];
        const int count = SolveCubicRoots(c.a, c.b, c.c, c.d, roots);
        std::vector<float> found(roots, roots + count);
        std::sort(found.begin(), found.end());
        // A double root of the deflated quadratic may come back twice.
        found.erase(std::unique(found.begin(), found.end(), [](float x, float y) { return std::fabs(x - y) < 1e-4f; }),
                    found.end());
        ASSERT_EQ(c.roots.size(), found.size()) << c.a << " " << c.b << " " << c.c << " " << c.d;
        for (size_t index = 0; index < found.size(); ++index)
            EXPECT_NEAR(c.roots[index], found[index], 1e-4f);
    }
}

TEST(MinMaxCurve, IntegralsOfBothFormsAgree)
{
    const struct
    {
        const char* name;
        std::vector<KeySpec> keys;
        float integralAtOne, doubleIntegralAtOne;
    } cases[] = {
        {"constant 1", {{0, 1, 0, 0}, {1, 1, 0, 0}}, 1.0f, 0.5f},
        {"rising 0 to 1", {{0, 0, 1, 1}, {1, 1, 1, 1}}, 0.5f, 1.0f / 6.0f},
        {"1 falling to -1", {{0, 1, -2, -2}, {1, -1, -2, -2}}, 0.0f, 1.0f / 6.0f},
        {"three keys", {{0, 0, 2, 2}, {0.5f, 1, 2, 2}, {1, 2, 2, 2}}, 1.0f, 1.0f / 3.0f},
    };
    for (const auto& c : cases) {
        AnimationCurve<float> curve;
        SetKeys(curve, c.keys);

        TwoSegmentCubic cubic;
        ASSERT_TRUE(cubic.Build(curve, 1.0f));
        TwoSegmentCubic integrated = cubic;
        integrated.Integrate();
        TwoSegmentCubic doubleIntegrated = cubic;
        doubleIntegrated.DoubleIntegrate();
        SegmentedCubic segmented;
        segmented.Build(curve, 1.0f);
        SegmentedCubic segmentedIntegrated = segmented;
        segmentedIntegrated.Integrate();
        SegmentedCubic segmentedDouble = segmented;
        segmentedDouble.DoubleIntegrate();

        EXPECT_NEAR(c.integralAtOne, integrated.IntegralAt(1.0f), 1e-5f) << c.name;
        EXPECT_NEAR(c.integralAtOne, segmentedIntegrated.IntegralAt(1.0f), 1e-5f) << c.name;
        EXPECT_NEAR(c.doubleIntegralAtOne, doubleIntegrated.DoubleIntegralAt(1.0f), 1e-5f) << c.name;
        EXPECT_NEAR(c.doubleIntegralAtOne, segmentedDouble.DoubleIntegralAt(1.0f), 1e-5f) << c.name;
        for (float time : kTimes) {
            EXPECT_NEAR(integrated.IntegralAt(time), segmentedIntegrated.IntegralAt(time), 1e-5f) << c.name;
            EXPECT_NEAR(doubleIntegrated.DoubleIntegralAt(time), segmentedDouble.DoubleIntegralAt(time), 1e-5f)
                << c.name;
        }
    }
}

TEST(MinMaxCurve, RangesFindInnerExtremaAndKeepZeroForIntegrals)
{
    // 1 falling linearly to -1: the integral t - t^2 peaks at 0.25 at t = 0.5 and ends at 0; the second
    // integral t^2/2 - t^3/3 stays between 0 and 1/6.
    MinMaxCurve falling = CurveOf(MinMaxCurveState::ScaledCurve, 1.0f, {{0, 1, -2, -2}, {1, -1, -2, -2}}, {});
    const FloatRange integral = falling.IntegralRange();
    EXPECT_NEAR(0.0f, integral.min, 1e-5f);
    EXPECT_NEAR(0.25f, integral.max, 1e-5f);
    const FloatRange doubleIntegral = falling.DoubleIntegralRange();
    EXPECT_EQ(0.0f, doubleIntegral.min);
    EXPECT_NEAR(1.0f / 6.0f, doubleIntegral.max, 1e-5f);

    // Without a cubic form (four keys) the segmented forms give the same.
    MinMaxCurve fourKeys = CurveOf(MinMaxCurveState::ScaledCurve, 1.0f,
                                   {{0, 1, -2, -2}, {0.25f, 0.5f, -2, -2}, {0.5f, 0, -2, -2}, {1, -1, -2, -2}}, {});
    ASSERT_FALSE(fourKeys.hasCubicForm);
    EXPECT_NEAR(0.25f, fourKeys.IntegralRange().max, 1e-5f);
    EXPECT_NEAR(1.0f / 6.0f, fourKeys.DoubleIntegralRange().max, 1e-5f);

    // A bump over its keys: 4t(1 - t) has slope 4 at 0 and -4 at 1 and peaks at 1 at t = 0.5.
    MinMaxCurve bump = CurveOf(MinMaxCurveState::RandomBetweenCurves, 2.0f, {{0, 0, 4, 4}, {1, 0, -4, -4}},
                               {{0, -0.5f, 0, 0}, {1, -0.5f, 0, 0}});
    FloatRange values = bump.ValueRange();
    EXPECT_FLOAT_EQ(-1.0f, values.min);
    EXPECT_NEAR(2.0f, values.max, 1e-5f);
    // The min curve counts only in the random states; a negative scalar turns the range over.
    bump.minMaxState = MinMaxCurveState::ScaledCurve;
    bump.scalar = -2.0f;
    values = bump.ValueRange();
    EXPECT_NEAR(-2.0f, values.min, 1e-5f);
    EXPECT_FLOAT_EQ(0.0f, values.max);
    // Curves without keys, as stored data may have them, range over 0 alone.
    MinMaxCurve empty = CurveOf(MinMaxCurveState::RandomBetweenCurves, 3.0f, {}, {});
    values = empty.ValueRange();
    EXPECT_EQ(0.0f, values.min);
    EXPECT_EQ(0.0f, values.max);
}
