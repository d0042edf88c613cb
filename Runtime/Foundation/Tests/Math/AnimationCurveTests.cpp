#include "Runtime/Foundation/Tests/Math/CurveTestSupport.h"

#include "Runtime/Foundation/Math/XorShiftRandom.h"

#include <cmath>
#include <cstring>

namespace {
const int32_t kAllModes[] = {kInfinityPingPong, kInfinityRepeat, kInfinityClamp, kInfinityRepeatUncached};

bool SameCache(const AnimationCurve<float>::Cache& a, const AnimationCurve<float>::Cache& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

bool IsInvalid(const AnimationCurve<float>::Cache& cache)
{
    return cache.index == 0 && cache.time == kInf;
}

TEST(AnimationCurveEvaluate, NoKeysGiveZeroAndOneKeyGivesItsValueEverywhere)
{
    AnimationCurve<float> empty;
    for (float t : {-5.0f, 0.0f, 3.0f}) {
        EXPECT_EQ(0.0f, empty.Evaluate(t));
        EXPECT_EQ(0.0f, empty.EvaluateUncached(t));
        EXPECT_EQ(0.0f, empty.EvaluateClamped(t));
    }
    for (int32_t mode : kAllModes) {
        AnimationCurve<float> single = FloatCurve({Key(2.0f, 7.0f, 1.0f, 1.0f)}, mode, mode);
        for (float t : {-100.0f, 2.0f, 2.5f, 1e9f, -kInf, kInf, kNaN}) {
            EXPECT_EQ(7.0f, single.Evaluate(t)) << mode << " " << t;
            EXPECT_EQ(7.0f, single.EvaluateUncached(t)) << mode << " " << t;
            EXPECT_EQ(7.0f, single.EvaluateClamped(t)) << mode << " " << t;
        }
    }
}

TEST(AnimationCurveEvaluate, LastKeyTimeIsAfterTheEndForEvaluateAndInsideForEvaluateClamped)
{
    AnimationCurve<float> clamped = FloatCurve({Key(0, 0, 0, 1), Key(1, 2, 1, 0)});
    EXPECT_EQ(2.0f, clamped.Evaluate(1.0f));
    // The constant after-the-end segment reaches to +infinity.
    EXPECT_EQ(1.0f, clamped.GetEvaluationCache().time);
    EXPECT_EQ(kInf, clamped.GetEvaluationCache().timeEnd);
    EXPECT_EQ(2.0f, clamped.EvaluateClamped(1.0f));
    // The in-range search lands on the last key alone: an empty validity interval.
    EXPECT_EQ(1.0f, clamped.GetClampedCache().time);
    EXPECT_EQ(1.0f, clamped.GetClampedCache().timeEnd);

    // With Repeat the last time wraps to the first key.
    AnimationCurve<float> repeat = FloatCurve({Key(0, 0, 0, 1), Key(1, 2, 1, 0)}, kInfinityClamp, kInfinityRepeat);
    EXPECT_EQ(0.0f, repeat.Evaluate(1.0f));
    EXPECT_EQ(2.0f, repeat.EvaluateClamped(1.0f));
}

TEST(AnimationCurveEvaluate, PositiveInfiniteSlopesStepTheSegment)
{
    struct Case
    {
        float leftOut;
        float rightIn;
        bool stepped;
    };
    const Case cases[] = {{kInf, 0.0f, true}, {0.0f, kInf, true}, {kInf, kInf, true}, {-kInf, 0.0f, false}};
    for (const Case& c : cases) {
        AnimationCurve<float> curve = FloatCurve({Key(0, 3, 0, c.leftOut), Key(1, 5, c.rightIn, 0), Key(2, 0)});
        for (float t : {0.0f, 0.25f, 0.5f, 0.999f}) {
            const float cached = curve.Evaluate(t);
            const float uncached = curve.EvaluateUncached(t);
            if (c.stepped) {
                EXPECT_EQ(3.0f, cached) << c.leftOut << " " << c.rightIn << " " << t;
                EXPECT_EQ(3.0f, uncached) << c.leftOut << " " << c.rightIn << " " << t;
            } else if (t > 0.0f) {
                EXPECT_NE(3.0f, cached) << t;
                EXPECT_NE(3.0f, uncached) << t;
            }
        }
        EXPECT_FLOAT_EQ(5.0f, curve.Evaluate(1.0f));
    }
}

TEST(AnimationCurveEvaluate, SegmentsNarrowerThanTheMinimumAreBuiltAtTheMinimumWidth)
{
    // Built over the true width the value would be near 1 at the right end; over 0.0001 the end of the
    // segment sits halfway along the cubic, where a flat Hermite step is 0.5.
    AnimationCurve<float> curve = FloatCurve({Key(0.0f, 0.0f), Key(0.00005f, 1.0f), Key(1.0f, 1.0f)});
    EXPECT_NEAR(0.5f, curve.Evaluate(0.0000499f), 0.01f);
    EXPECT_NEAR(0.5f, curve.EvaluateClamped(0.0000499f), 0.01f);
}

TEST(AnimationCurveEvaluate, RepeatWrapsIntoTheRangeAndCachesTheWrappedSegment)
{
    AnimationCurve<float> reference = WavyCurve();
    AnimationCurve<float> curve = WavyCurve(kInfinityRepeat, kInfinityRepeat);
    const float first = 0.0f, last = 3.0f, length = last - first;

    EXPECT_NEAR(reference.EvaluateClamped(first + 0.25f * length), curve.Evaluate(last + 0.25f * length), 1e-5f);
    const AnimationCurve<float>::Cache afterFirstCall = curve.GetEvaluationCache();
    const float next = last + 0.3f * length;
    EXPECT_LE(afterFirstCall.time, next);
    EXPECT_LT(next, afterFirstCall.timeEnd);
    EXPECT_NEAR(reference.EvaluateClamped(first + 0.3f * length), curve.Evaluate(next), 1e-5f);
    EXPECT_TRUE(SameCache(afterFirstCall, curve.GetEvaluationCache()));

    EXPECT_NEAR(reference.EvaluateClamped(last - 0.25f * length), curve.Evaluate(first - 0.25f * length), 1e-5f);
    EXPECT_NEAR(reference.EvaluateClamped(last - 0.25f * length), curve.Evaluate(first - 2.25f * length), 1e-5f);
}

TEST(AnimationCurveEvaluate, PingPongAndTheUncachedRepeatWriteNoCache)
{
    AnimationCurve<float> reference = WavyCurve();
    const float first = 0.0f, last = 3.0f, length = last - first;

    AnimationCurve<float> pingPong = WavyCurve(kInfinityPingPong, kInfinityPingPong);
    EXPECT_NEAR(reference.EvaluateClamped(last - 0.25f * length), pingPong.Evaluate(last + 0.25f * length), 1e-5f);
    EXPECT_NEAR(reference.EvaluateClamped(first + 0.25f * length), pingPong.Evaluate(first - 0.25f * length), 1e-5f);
    EXPECT_NEAR(reference.EvaluateClamped(first + 0.25f * length), pingPong.Evaluate(last + 1.25f * length), 1e-5f);
    EXPECT_TRUE(IsInvalid(pingPong.GetEvaluationCache()));

    AnimationCurve<float> uncachedRepeat = WavyCurve(kInfinityRepeatUncached, kInfinityRepeatUncached);
    EXPECT_NEAR(reference.EvaluateClamped(first + 0.25f * length), uncachedRepeat.Evaluate(last + 0.25f * length),
                1e-5f);
    EXPECT_NEAR(reference.EvaluateClamped(last - 0.25f * length), uncachedRepeat.Evaluate(first - 0.25f * length),
                1e-5f);
    EXPECT_TRUE(IsInvalid(uncachedRepeat.GetEvaluationCache()));
}

TEST(AnimationCurveEvaluate, CachedEvaluationAgreesWithTheUncachedFormInEveryModeAndOrder)
{
    for (int32_t pre : kAllModes) {
        for (int32_t post : kAllModes) {
            AnimationCurve<float> curve = WavyCurve(pre, post);
            XorShiftRandom random(static_cast<uint32_t>(pre * 4 + post + 1));
            std::vector<float> times;
            for (float t = -7.0f; t < 10.0f; t += 0.0625f)
                times.push_back(t); // forwards, through every key time
            for (float t = 10.0f; t > -7.0f; t -= 0.07f)
                times.push_back(t); // backwards
            for (int i = 0; i < 400; ++i)
                times.push_back(random.RangeFloat(-7.0f, 10.0f));
            for (float t : times) {
                const float uncached = curve.EvaluateUncached(t);
                const float cached = curve.Evaluate(t);
                ASSERT_NEAR(uncached, cached, 1e-4f) << "modes " << pre << "/" << post << " at " << t;
            }
        }
    }
}

TEST(AnimationCurveEvaluate, AZeroLengthRangeGivesTheFirstValueInEveryMode)
{
    for (int32_t mode : kAllModes) {
        // Scaling time by 0 puts both keys at one time.
        AnimationCurve<float> curve = FloatCurve({Key(0.0f, 1.0f), Key(2.0f, 3.0f)}, mode, mode);
        curve.ScaleTime(0.0f);
        for (float t : {-1.0f, 0.0f, 1.0f}) {
            EXPECT_EQ(1.0f, curve.Evaluate(t)) << mode << " " << t;
            EXPECT_EQ(1.0f, curve.EvaluateUncached(t)) << mode << " " << t;
            EXPECT_EQ(0.0f, curve.WrapTimeIntoRange(t)) << mode << " " << t;
        }
    }
}

TEST(AnimationCurveEvaluate, VectorAndQuaternionCurvesFollowTheirComponentsAndStepByType)
{
    AnimationCurve<float> xs = WavyCurve();
    AnimationCurve<float> ys =
        FloatCurve({Key(0, 4, 0, -1), Key(0.5f, 2, 0, 0), Key(1.25f, 1, 3, 3), Key(2, 0, 0, 0), Key(3, 5, 1, 1)});
    std::vector<Keyframe<Vector3f>> keys;
    for (int i = 0; i < xs.GetKeyCount(); ++i) {
        const Keyframe<float>& x = xs.GetKey(i);
        const Keyframe<float>& y = ys.GetKey(i);
        Keyframe<Vector3f> key(x.time, Vector3f(x.value, y.value, -x.value));
        key.inSlope = Vector3f(x.inSlope, y.inSlope, -x.inSlope);
        key.outSlope = Vector3f(x.outSlope, y.outSlope, -x.outSlope);
        keys.push_back(key);
    }
    AnimationCurve<Vector3f> vectors;
    vectors.AssignKeys(keys.data(), keys.data() + keys.size());
    for (float t = -0.5f; t < 3.5f; t += 0.03f) {
        const Vector3f v = vectors.EvaluateClamped(t);
        EXPECT_FLOAT_EQ(xs.EvaluateClamped(t), v.x) << t;
        EXPECT_FLOAT_EQ(ys.EvaluateClamped(t), v.y) << t;
        EXPECT_FLOAT_EQ(-xs.EvaluateClamped(t), v.z) << t;
    }

    // A stepped x holds only x of a vector but the whole left value of a quaternion.
    Keyframe<Vector3f> v0(0.0f, Vector3f(1, 1, 1)), v1(1.0f, Vector3f(3, 3, 3));
    v0.outSlope.x = kInf;
    AnimationCurve<Vector3f> steppedVector = MakeCurve<Vector3f>({v0, v1});
    const Vector3f half = steppedVector.EvaluateClamped(0.5f);
    EXPECT_EQ(1.0f, half.x);
    EXPECT_FLOAT_EQ(2.0f, half.y);
    EXPECT_FLOAT_EQ(2.0f, half.z);

    Keyframe<Quaternionf> q0(0.0f, Quaternionf(0, 0, 0, 1)), q1(1.0f, Quaternionf(0, 1, 0, 0));
    q0.outSlope.x = kInf;
    AnimationCurve<Quaternionf> steppedRotation = MakeCurve<Quaternionf>({q0, q1});
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), steppedRotation.EvaluateClamped(0.5f));
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), steppedRotation.EvaluateClamped(0.99f));
}

TEST(AnimationCurveKeys, ScriptWrapModesConvertBothWays)
{
    struct Case
    {
        int script;
        int32_t stored;
        int readBack;
    };
    const Case cases[] = {{2, kInfinityRepeat, 2}, {4, kInfinityPingPong, 4}, {0, kInfinityRepeatUncached, 0},
                          {1, kInfinityClamp, 8},  {8, kInfinityClamp, 8},    {-3, kInfinityClamp, 8}};
    for (const Case& c : cases) {
        AnimationCurve<float> curve = WavyCurve();
        curve.Evaluate(0.5f);
        curve.SetPreInfinityFromWrapMode(c.script);
        EXPECT_TRUE(IsInvalid(curve.GetEvaluationCache())) << c.script;
        curve.SetPostInfinityFromWrapMode(c.script);
        EXPECT_EQ(c.stored, curve.GetPreInfinity()) << c.script;
        EXPECT_EQ(c.stored, curve.GetPostInfinity()) << c.script;
        EXPECT_EQ(c.readBack, curve.GetPreInfinityAsWrapMode()) << c.script;
        EXPECT_EQ(c.readBack, curve.GetPostInfinityAsWrapMode()) << c.script;
    }
    // Unknown stored modes read back as Clamp.
    AnimationCurve<float> odd;
    odd.SetPreInfinity(77);
    EXPECT_EQ(8, odd.GetPreInfinityAsWrapMode());
}

TEST(AnimationCurveKeys, AddKeyKeepsTimeOrderAndRefusesATakenTime)
{
    AnimationCurve<float> curve;
    EXPECT_EQ(0, curve.AddKey(Key(2, 20)));
    EXPECT_EQ(0, curve.AddKey(Key(0, 0)));
    EXPECT_EQ(1, curve.AddKey(Key(1, 10)));
    EXPECT_EQ(3, curve.AddKey(Key(3, 30)));
    curve.Evaluate(0.5f);
    curve.EvaluateClamped(0.5f);

    EXPECT_EQ(-1, curve.AddKey(Key(1, 99, 5, 5)));
    EXPECT_EQ((std::vector<std::pair<float, float>>{{0, 0}, {1, 10}, {2, 20}, {3, 30}}), TimesAndValues(curve));
    EXPECT_EQ(0.0f, curve.GetKey(1).inSlope);
    // Even a refused key invalidates both caches.
    EXPECT_TRUE(IsInvalid(curve.GetEvaluationCache()));
    EXPECT_TRUE(IsInvalid(curve.GetClampedCache()));
}

TEST(AnimationCurveKeys, RemoveInvalidKeysDropsNonFiniteTimesAndValues)
{
    AnimationCurve<float> curve;
    for (const Keyframe<float>& key : {Key(0, 1), Key(kNaN, 2), Key(1, kInf), Key(2, 3), Key(kInf, 4), Key(3, -kInf),
                                       Key(4, kNaN), Key(5, 6, kInf, kNaN)})
        curve.AddKey(key);
    curve.RemoveInvalidKeys();
    // Slopes are not tested.
    EXPECT_EQ((std::vector<std::pair<float, float>>{{0, 1}, {2, 3}, {5, 6}}), TimesAndValues(curve));
}

TEST(AnimationCurveKeys, AssignKeysSortsStablyAndKeepsTheFirstOfEqualTimes)
{
    const Keyframe<float> keys[] = {Key(2, 20), Key(0, 1), Key(1, 10), Key(0, 2), Key(kNaN, 5), Key(3, 30), Key(1, 11)};
    AnimationCurve<float> curve = WavyCurve();
    curve.Evaluate(1.0f);
    curve.AssignKeys(std::begin(keys), std::end(keys));
    EXPECT_EQ((std::vector<std::pair<float, float>>{{0, 1}, {1, 10}, {2, 20}, {3, 30}}), TimesAndValues(curve));
    EXPECT_TRUE(IsInvalid(curve.GetEvaluationCache()));

    // Assigning a curve's own keys is safe.
    curve.AssignKeys(curve.GetKeys().begin() + 1, curve.GetKeys().end());
    EXPECT_EQ((std::vector<std::pair<float, float>>{{1, 10}, {2, 20}, {3, 30}}), TimesAndValues(curve));
}

TEST(AnimationCurveKeys, MoveKeyKeepsKeysApart)
{
    struct Case
    {
        int index;
        float newTime;
        int expectedIndex;
        std::vector<float> times;
    };
    const Case cases[] = {
        {1, 1.5f, 1, {0, 1.5f, 2, 3}},   // a free time
        {1, 2.000001f, 1, {0, 1, 2, 3}}, // too close to a neighbour: the old time stays
        {0, 5.0f, 3, {1, 2, 3, 5}},      // past the end
        {1, 3.0f, 1, {0, 1, 2, 3}},      // onto the last key's time: the old time stays
        {0, 0.999995f, 0, {0, 1, 2, 3}}, // just before the first remaining key: the old time stays
        {2, 3.000005f, 2, {0, 1, 2, 3}}, // just past the last remaining key: the old time stays
        {7, 1.5f, -1, {0, 1, 2, 3}},     // no such key
    };
    for (const Case& c : cases) {
        AnimationCurve<float> curve = FloatCurve({Key(0, 0), Key(1, 1), Key(2, 2), Key(3, 3)});
        EXPECT_EQ(c.expectedIndex, curve.MoveKey(c.index, Key(c.newTime, 42))) << c.index << " " << c.newTime;
        std::vector<float> times;
        for (const Keyframe<float>& key : curve.GetKeys())
            times.push_back(key.time);
        EXPECT_EQ(c.times, times) << c.index << " " << c.newTime;
    }
}

TEST(AnimationCurveKeys, SegmentIndexSearchesAgreeWithAndWithoutHints)
{
    std::vector<Keyframe<float>> keys;
    for (int i = 0; i < 10; ++i)
        keys.push_back(Key(float(i), float(i * i)));
    AnimationCurve<float> curve;
    curve.AssignKeys(keys.data(), keys.data() + keys.size());

    for (float t : {0.5f, 1.5f, 3.25f, 4.75f, 8.5f}) {
        const int expected = static_cast<int>(t);
        EXPECT_EQ(expected, curve.FindSegmentIndex(t)) << t;
        for (int hint : {-1, 0, 2, 3, 5, 8, 9, 40})
            EXPECT_EQ(expected, curve.FindSegmentIndexNear(hint, t)) << hint << " " << t;
    }
    for (float t : {0.0f, 9.0f, -1.0f, 12.0f})
        EXPECT_EQ(-1, curve.FindSegmentIndex(t)) << t;
    EXPECT_EQ(0, curve.FindSegmentIndexNear(5, -3.0f));
    EXPECT_EQ(8, curve.FindSegmentIndexNear(2, 30.0f));
    EXPECT_EQ(-1, AnimationCurve<float>().FindSegmentIndex(1.0f));
}

TEST(AnimationCurveKeys, ScaleTimeStretchesTheShape)
{
    AnimationCurve<float> original = WavyCurve();
    AnimationCurve<float> stretched = WavyCurve();
    stretched.Evaluate(0.7f);
    stretched.ScaleTime(2.0f);
    EXPECT_TRUE(IsInvalid(stretched.GetEvaluationCache()));
    for (float t = 0.0f; t <= 3.0f; t += 0.05f)
        EXPECT_NEAR(original.Evaluate(t), stretched.Evaluate(2.0f * t), 1e-5f) << t;
}

TEST(AnimationCurveKeys, EraseKeysAndTimeRange)
{
    AnimationCurve<float> curve = WavyCurve();
    curve.EvaluateClamped(1.0f);
    curve.EraseKeys(1, 3);
    EXPECT_TRUE(IsInvalid(curve.GetClampedCache()));
    EXPECT_EQ((std::vector<std::pair<float, float>>{{0, 0}, {2, 0.75f}, {3, 0}}), TimesAndValues(curve));
    EXPECT_EQ(std::make_pair(0.0f, 3.0f), curve.GetTimeRange());
    curve.EraseKeys(0, 10);
    EXPECT_EQ(std::make_pair(kInf, -kInf), curve.GetTimeRange());
}
} // namespace
