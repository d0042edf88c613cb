#include "Runtime/Foundation/Tests/Math/CurveTestSupport.h"

#include "Runtime/Foundation/Math/CurveEditing.h"

namespace {
TEST(InterpolateKey, LiesOnTheSegmentWithEqualSlopes)
{
    const Keyframe<float> left = Key(1.0f, 2.0f, 0.0f, 3.0f);
    const Keyframe<float> right = Key(3.0f, 0.0f, -1.0f, 0.0f);

    const Keyframe<float> atLeft = InterpolateKey(left, right, 1.0f);
    EXPECT_EQ(1.0f, atLeft.time);
    EXPECT_FLOAT_EQ(2.0f, atLeft.value);
    EXPECT_FLOAT_EQ(3.0f, atLeft.inSlope);
    EXPECT_FLOAT_EQ(3.0f, atLeft.outSlope);

    // Outside the segment: the nearer end key moved there, flat.
    const Keyframe<float> before = InterpolateKey(left, right, 0.5f);
    EXPECT_EQ(0.5f, before.time);
    EXPECT_EQ(2.0f, before.value);
    EXPECT_EQ(0.0f, before.inSlope);
    EXPECT_EQ(0.0f, before.outSlope);
    const Keyframe<float> after = InterpolateKey(left, right, 4.0f);
    EXPECT_EQ(4.0f, after.time);
    EXPECT_EQ(0.0f, after.value);
    EXPECT_EQ(0.0f, after.inSlope);
}

TEST(InterpolateKey, InsertedAtSegmentMidpointsItChangesNoValue)
{
    const AnimationCurve<float> original = WavyCurve();
    AnimationCurve<float> refined = WavyCurve();
    for (int i = 0; i + 1 < original.GetKeyCount(); ++i) {
        const Keyframe<float>& l = original.GetKey(i);
        const Keyframe<float>& r = original.GetKey(i + 1);
        EXPECT_GE(refined.AddKey(InterpolateKey(l, r, 0.5f * (l.time + r.time))), 0);
    }
    ASSERT_EQ(2 * original.GetKeyCount() - 1, refined.GetKeyCount());
    AnimationCurve<float> reference = original;
    for (float t = 0.0f; t <= 3.0f; t += 0.01f)
        EXPECT_NEAR(reference.EvaluateClamped(t), refined.EvaluateClamped(t), 2e-5f) << t;
}

TEST(InterpolateKey, SteppedAndNarrowSegments)
{
    const Keyframe<float> stepped = InterpolateKey(Key(0, 1, 0, kInf), Key(1, 5), 0.5f);
    EXPECT_EQ(1.0f, stepped.value);
    EXPECT_EQ(kInf, stepped.inSlope);
    EXPECT_EQ(kInf, stepped.outSlope);

    const Keyframe<float> narrow = InterpolateKey(Key(0, 0), Key(0.00000001f, 1), 0.000000005f);
    EXPECT_EQ(5729578.0f, narrow.inSlope);
    EXPECT_EQ(5729578.0f, narrow.outSlope);
    EXPECT_EQ(kInf, InterpolateKey(Key(0, 0, 0, kInf), Key(0.00000001f, 1), 0.000000005f).outSlope);

    // A quaternion steps as a whole, a vector per component.
    Keyframe<Quaternionf> q0(0.0f, Quaternionf(0, 0, 0, 1)), q1(1.0f, Quaternionf(0, 1, 0, 0));
    q0.outSlope.y = kInf;
    const Keyframe<Quaternionf> q = InterpolateKey(q0, q1, 0.5f);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), q.value);
    EXPECT_EQ(kInf, q.outSlope.x);
    Keyframe<Vector3f> v0(0.0f, Vector3f(0, 0, 0)), v1(1.0f, Vector3f(2, 2, 2));
    v0.outSlope.y = kInf;
    const Keyframe<Vector3f> v = InterpolateKey(v0, v1, 0.5f);
    EXPECT_FLOAT_EQ(1.0f, v.value.x);
    EXPECT_EQ(0.0f, v.value.y);
    EXPECT_EQ(kInf, v.outSlope.y);
    EXPECT_NE(kInf, v.outSlope.z);
}

TEST(CurveTangents, SmoothTangentsWeighsTheTwoSides)
{
    const struct
    {
        float weight;
        float slope;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {0.5f, 0.5f}};
    for (const auto& c : cases) {
        AnimationCurve<float> curve = FloatCurve({Key(0, 0), Key(1, 1), Key(2, 0)});
        curve.EvaluateClamped(0.5f);
        curve.SmoothTangents(1, c.weight);
        EXPECT_FLOAT_EQ(c.slope, curve.GetKey(1).inSlope) << c.weight;
        EXPECT_FLOAT_EQ(c.slope, curve.GetKey(1).outSlope) << c.weight;
        EXPECT_EQ(kInf, curve.GetClampedCache().time);
    }

    AnimationCurve<float> ends = FloatCurve({Key(0, 0), Key(1, 1), Key(3, 0)});
    ends.SmoothTangents(0, 0.0f);
    ends.SmoothTangents(2, 0.0f);
    EXPECT_FLOAT_EQ(1.0f, ends.GetKey(0).outSlope);
    EXPECT_FLOAT_EQ(-0.5f, ends.GetKey(2).inSlope);

    AnimationCurve<float> single = FloatCurve({Key(0, 1, 4, 4)});
    single.SmoothTangents(0, 0.0f);
    EXPECT_EQ(4.0f, single.GetKey(0).inSlope);

    // Two end keys at one time (stored data, or time scaled by 0) give slope 0, not infinity or NaN.
    AnimationCurve<float> collapsed = FloatCurve({Key(0, 0), Key(1, 1)});
    collapsed.ScaleTime(0.0f);
    collapsed.SmoothTangents(0, 0.0f);
    collapsed.SmoothTangents(1, 0.0f);
    EXPECT_EQ(0.0f, collapsed.GetKey(0).outSlope);
    EXPECT_EQ(0.0f, collapsed.GetKey(1).inSlope);

    // Quaternion keys use the same rule per component.
    AnimationCurve<Quaternionf> rotations = MakeCurve<Quaternionf>({Keyframe<Quaternionf>(0, Quaternionf(0, 0, 0, 1)),
                                                                    Keyframe<Quaternionf>(1, Quaternionf(0, 1, 0, 0)),
                                                                    Keyframe<Quaternionf>(2, Quaternionf(1, 0, 0, 0))});
    rotations.SmoothTangents(1, 0.0f);
    EXPECT_EQ(Quaternionf(0.5f, 0.0f, 0.0f, -0.5f), rotations.GetKey(1).outSlope);
}

TEST(CurveTangents, AddKeySmoothedSmoothsTheNewKeyAndItsNeighbours)
{
    AnimationCurve<float> curve = FloatCurve({Key(0, 0, 7, 7), Key(2, 0, 7, 7), Key(3, 5, 7, 7)});
    EXPECT_EQ(-1, curve.AddKeySmoothed(2.0f, 9.0f));
    EXPECT_EQ((std::vector<std::pair<float, float>>{{0, 0}, {2, 0}, {3, 5}}), TimesAndValues(curve));
    EXPECT_EQ(7.0f, curve.GetKey(1).inSlope);

    EXPECT_EQ(1, curve.AddKeySmoothed(1.0f, 1.0f));
    EXPECT_FLOAT_EQ(1.0f, curve.GetKey(0).outSlope);
    EXPECT_FLOAT_EQ(0.0f, curve.GetKey(1).outSlope);
    EXPECT_FLOAT_EQ(2.0f, curve.GetKey(2).outSlope); // (-1 + 5) / 2
    EXPECT_EQ(7.0f, curve.GetKey(3).outSlope);
}

TEST(CurveTangents, AppendLoopKeyClosesTheLoopWithWrappedNeighbours)
{
    AnimationCurve<float> curve = FloatCurve({Key(0, 0, 0, 3), Key(1, 1), Key(2, 0.5f)});
    curve.AppendLoopKey(3.0f);
    ASSERT_EQ(4, curve.GetKeyCount());
    EXPECT_EQ(3.0f, curve.GetKey(3).time);
    EXPECT_EQ(0.0f, curve.GetKey(3).value);
    // Key 0's previous neighbour is key 2 and the loop key's next is key 1, at their stored times.
    EXPECT_FLOAT_EQ((0.25f + 1.0f) / 2.0f, curve.GetKey(0).outSlope);
    EXPECT_FLOAT_EQ((-0.5f - 0.5f) / 2.0f, curve.GetKey(3).inSlope);

    AnimationCurve<float> empty;
    empty.AppendLoopKey(1.0f);
    EXPECT_EQ(0, empty.GetKeyCount());
}

TEST(CurveRanges, FindClosestKeyIndexPrefersTheEarlierKeyOnTies)
{
    const AnimationCurve<float> curve = FloatCurve({Key(0, 0), Key(2, 0), Key(4, 0)});
    const std::pair<float, int> cases[] = {{-1.0f, 0}, {0.9f, 0}, {1.0f, 0}, {1.1f, 1},
                                           {3.0f, 1},  {3.5f, 2}, {4.0f, 2}, {9.0f, 2}};
    for (const auto& [time, index] : cases)
        EXPECT_EQ(index, FindClosestKeyIndex(curve, time)) << time;
    EXPECT_EQ(-1, FindClosestKeyIndex(AnimationCurve<float>(), 1.0f));
}

TEST(CurveRanges, ExtractCurveRangeCutsAndMovesToTimeZero)
{
    AnimationCurve<float> source = FloatCurve({Key(0, 0, 1, 1), Key(2, 4, 0, 0), Key(4, 1, -1, -1)});
    AnimationCurve<float> cut;
    ASSERT_TRUE(ExtractCurveRange(source, cut, 1.0f, 3.0f));
    ASSERT_EQ(3, cut.GetKeyCount());
    EXPECT_EQ(0.0f, cut.GetKey(0).time);
    EXPECT_EQ(1.0f, cut.GetKey(1).time);
    EXPECT_EQ(2.0f, cut.GetKey(2).time);
    EXPECT_EQ(4.0f, cut.GetKey(1).value);
    for (float t = 0.0f; t <= 2.0f; t += 0.05f)
        EXPECT_NEAR(source.EvaluateClamped(t + 1.0f), cut.EvaluateClamped(t), 1e-5f) << t;

    // Bounds beyond the keys are clamped, but the shift uses the requested begin.
    AnimationCurve<float> whole;
    ASSERT_TRUE(ExtractCurveRange(source, whole, -5.0f, 10.0f));
    EXPECT_EQ((std::vector<std::pair<float, float>>{{5, 0}, {7, 4}, {9, 1}}), TimesAndValues(whole));

    // Refusals leave the destination as it was.
    AnimationCurve<float> untouched = FloatCurve({Key(7, 7)});
    EXPECT_FALSE(ExtractCurveRange(source, untouched, 1.0f, 1.0005f));
    EXPECT_FALSE(ExtractCurveRange(source, untouched, 5.0f, 6.0f)); // both clamp to the last key
    EXPECT_FALSE(ExtractCurveRange(AnimationCurve<float>(), untouched, 0.0f, 1.0f));
    EXPECT_EQ((std::vector<std::pair<float, float>>{{7, 7}}), TimesAndValues(untouched));
}

TEST(CurveComponents, SetCurveComponentFillsAnEmptyTargetFromTheDefault)
{
    AnimationCurve<float> x = FloatCurve({Key(0, 1, 2, 2), Key(1, 3, 0, 0)}, kInfinityRepeat, kInfinityPingPong);
    x.SetRotationOrder(1);
    AnimationCurve<Vector3f> target;
    SetCurveComponent(x, 0, target, Vector3f(5, 6, 7));
    ASSERT_EQ(2, target.GetKeyCount());
    for (int i = 0; i < 2; ++i) {
        const Keyframe<Vector3f>& key = target.GetKey(i);
        EXPECT_EQ(x.GetKey(i).time, key.time);
        EXPECT_EQ(Vector3f(x.GetKey(i).value, 6, 7), key.value);
        EXPECT_EQ(Vector3f(x.GetKey(i).inSlope, 0, 0), key.inSlope);
        EXPECT_EQ(Vector3f(x.GetKey(i).outSlope, 0, 0), key.outSlope);
    }
    EXPECT_EQ(kInfinityRepeat, target.GetPreInfinity());
    EXPECT_EQ(kInfinityPingPong, target.GetPostInfinity());
    EXPECT_EQ(1, target.GetRotationOrder());
}

TEST(CurveComponents, SetCurveComponentMergesIntoKeysKeepingTheOtherComponents)
{
    Keyframe<Vector3f> a(0.0f, Vector3f(0, 0, 0)), b(2.0f, Vector3f(2, 4, 6));
    a.inSlope = a.outSlope = b.inSlope = b.outSlope = Vector3f(1, 2, 3);
    AnimationCurve<Vector3f> target = MakeCurve<Vector3f>({a, b});
    AnimationCurve<Vector3f> before = target;
    const AnimationCurve<float> y = FloatCurve({Key(0.5f, 10, 1, 1), Key(1.0f, 20, 1, 1), Key(2.0f, 30, 1, 1)});

    SetCurveComponent(y, 1, target, Vector3f());
    ASSERT_EQ(4, target.GetKeyCount()); // keys at 0, 0.5, 1 and 2 (2 already existed)
    for (float t = 0.0f; t <= 2.0f; t += 0.05f) {
        const Vector3f merged = target.EvaluateClamped(t);
        const Vector3f old = before.EvaluateClamped(t);
        EXPECT_NEAR(old.x, merged.x, 1e-5f) << t;
        EXPECT_NEAR(old.z, merged.z, 1e-5f) << t;
    }
    AnimationCurve<float> yCopy = y;
    for (int i = 0; i < target.GetKeyCount(); ++i)
        EXPECT_NEAR(yCopy.EvaluateClamped(target.GetKey(i).time), target.GetKey(i).value.y, 1e-5f) << i;
    // Only component 0 carries the infinity modes.
    EXPECT_EQ(kInfinityClamp, target.GetPreInfinity());

    AnimationCurve<Quaternionf> rotation = MakeCurve<Quaternionf>({Keyframe<Quaternionf>(0, Quaternionf(0, 0, 0, 1))});
    SetCurveComponent(FloatCurve({Key(1, 0.5f)}), 3, rotation, Quaternionf());
    ASSERT_EQ(2, rotation.GetKeyCount());
    EXPECT_EQ(Quaternionf(0, 0, 0, 0.5f), rotation.GetKey(0).value);
    EXPECT_EQ(Quaternionf(0, 0, 0, 0.5f), rotation.GetKey(1).value);
    SetCurveComponent(FloatCurve({Key(1, 0.5f)}), 4, rotation, Quaternionf());
    EXPECT_EQ(2, rotation.GetKeyCount());
}

TEST(CurveComponents, QuaternionKeysAreMadeContinuous)
{
    const Quaternionf q(0.0f, 0.6f, 0.0f, 0.8f);
    AnimationCurve<Quaternionf> curve = MakeCurve<Quaternionf>(
        {Keyframe<Quaternionf>(0, q), Keyframe<Quaternionf>(1, -q), Keyframe<Quaternionf>(2, q)});
    MakeQuaternionKeysContinuous(curve);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(q, curve.GetKey(i).value) << i;
        EXPECT_EQ(Quaternionf(0, 0, 0, 0), curve.GetKey(i).outSlope) << i;
    }

    AnimationCurve<Quaternionf> loop = MakeCurve<Quaternionf>(
        {Keyframe<Quaternionf>(0, q), Keyframe<Quaternionf>(1, q), Keyframe<Quaternionf>(2, -q)});
    AlignLastQuaternionKey(loop);
    EXPECT_EQ(q, loop.GetKey(2).value);
}
} // namespace
