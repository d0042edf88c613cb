#pragma once

#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

// A (min, max) pair of values; ExpandRange only ever widens it.
struct FloatRange
{
    float min;
    float max;
};

inline void ExpandRange(FloatRange& range, float value)
{
    if (value < range.min)
        range.min = value;
    if (value > range.max)
        range.max = value;
}

// ((a u + b) u + c) u + d in the segment's local time u.
struct CubicSegment
{
    float a, b, c, d;

    float At(float u) const { return ((a * u + b) * u + c) * u + d; }
};

// A curve of at most three keys from time 0 to 1 as two cubics, for evaluation without a key search. Segment 1
// holds times strictly after splitTime. Integrate and DoubleIntegrate turn a copy in place into the first or
// second integral from time 0.
struct TwoSegmentCubic
{
    CubicSegment segments[2];
    float splitTime;
    // The first integral of segment 0 up to splitTime; written by DoubleIntegrate only.
    float integralAtSplit;

    TwoSegmentCubic() : segments{}, splitTime(1.0f), integralAtSplit(0.0f) {}

    // False, leaving the form as it was, for more than three keys or keys that do not span 0 to 1.
    bool Build(const AnimationCurve<float>& curve, float scale);

    // Always inlined: it is the body of every per-particle curve loop.
    __attribute__((always_inline)) float ValueAt(float time) const
    {
        // Segment and start chosen by index, not by branch: particle ages come in no order.
        const int second = time > splitTime ? 1 : 0;
        const float start[2] = {0.0f, splitTime};
        return segments[second].At(time - start[second]);
    }

    void Integrate();
    void DoubleIntegrate();
    // After Integrate: the integral from 0 to time.
    float IntegralAt(float time) const;
    // After DoubleIntegrate: the second integral from 0 to time.
    float DoubleIntegralAt(float time) const;
    FloatRange IntegralRange() const;
    FloatRange DoubleIntegralRange() const;
};

// A curve of up to eight segments covering 0 to 1.01 (constant lead-in and tail where the keys stop short), with
// the first and second integrals at every segment start, for closed-form integration over a lifetime.
struct SegmentedCubic
{
    static constexpr int kMaxSegments = 8;

    CubicSegment segments[kMaxSegments];
    float firstIntegralStart[kMaxSegments];
    float secondIntegralStart[kMaxSegments];
    float segmentEnd[kMaxSegments];
    int32_t segmentCount;

    SegmentedCubic() : segments{}, firstIntegralStart{}, secondIntegralStart{}, segmentEnd{}, segmentCount(1) {}

    static bool Fits(const AnimationCurve<float>& curve);
    // A curve that does not fit keeps its first eight segments.
    void Build(const AnimationCurve<float>& curve, float scale);
    void Integrate();
    void DoubleIntegrate();
    // Times past the last segment end give 1.
    float IntegralAt(float time) const;
    float DoubleIntegralAt(float time) const;
    FloatRange IntegralRange() const;
    FloatRange DoubleIntegralRange() const;

private:
    float SegmentStart(int index) const { return index == 0 ? 0.0f : segmentEnd[index - 1]; }
    // The segment holding time, or -1 past the last end.
    int FindSegment(float time) const;
    void ComputeFirstIntegralStarts();
};

// Roots of a x^3 + b x^2 + c x + d = 0 into roots; returns how many (0 to 3).
int SolveCubicRoots(float a, float b, float c, float d, float roots[3]);
// Widens range by the curve's smallest and largest value between and at its keys.
void AnimationCurveValueRange(const AnimationCurve<float>& curve, FloatRange& range);

enum class MinMaxCurveState : int16_t
{
    ScalarValue = 0,
    ScaledCurve = 1,
    RandomBetweenCurves = 2,
    RandomBetweenScalars = 3,
};

// A module's number: a scalar, a curve over normalized time scaled by the scalar, or a per-particle blend by a
// random factor r between two curves or between two constants (the first keys of the curves, times the scalar).
// Every writer of scalar, minMaxState or a curve calls RebuildCubicForm afterwards.
class MinMaxCurve
{
public:
    MinMaxCurve();

    // The value at a normalized time for a random factor in [0, 1]; no key search when hasCubicForm holds.
    float ValueAt(float time, float random)
    {
        // The common per-particle case first, decided once by RebuildCubicForm.
        if (blendsCubicForms) {
            const float low = minCubic.ValueAt(time);
            const float high = maxCubic.ValueAt(time);
            return (1.0f - random) * low + random * high;
        }
        if (minMaxState == MinMaxCurveState::ScalarValue)
            return scalar;
        if (minMaxState == MinMaxCurveState::RandomBetweenScalars)
            return RandomBetweenScalarsValue(random);
        if (!hasCubicForm)
            return CurveValueAt(time, random);
        const float low = minCubic.ValueAt(time);
        const float high = maxCubic.ValueAt(time);
        return (1.0f - random) * low + random * high;
    }
    // From the curves alone; only RandomBetweenCurves blends, every other state answers the scaled maxCurve.
    float CurveValueAt(float time, float random);
    float RandomBetweenScalarsValue(float random) const
    {
        return (1.0f - random) * (scalar * FirstKeyValue(minCurve)) + random * (scalar * FirstKeyValue(maxCurve));
    }

    bool RebuildCubicForm();
    bool FitsSegmentedForm() const;
    void BuildSegmentedForms(SegmentedCubic& max, SegmentedCubic& min) const;
    static void IntegrateCubicForms(TwoSegmentCubic& max, TwoSegmentCubic& min);
    static void DoubleIntegrateCubicForms(TwoSegmentCubic& max, TwoSegmentCubic& min);
    static void IntegrateSegmentedForms(SegmentedCubic& max, SegmentedCubic& min);
    static void DoubleIntegrateSegmentedForms(SegmentedCubic& max, SegmentedCubic& min);

    // Smallest and largest value of the curves (minCurve in the random states only), times scalar.
    FloatRange ValueRange() const;
    // Smallest and largest first and second integral over normalized time [0, 1]; without a cubic form from the
    // segmented forms, exact for curves that fit them (FitsSegmentedForm).
    FloatRange IntegralRange() const;
    FloatRange DoubleIntegralRange() const;

    bool UsesMinCurve() const
    {
        return minMaxState == MinMaxCurveState::RandomBetweenCurves ||
               minMaxState == MinMaxCurveState::RandomBetweenScalars;
    }
    // A curve without keys (stored data can have one) counts as 0, as its evaluation does.
    static float FirstKeyValue(const AnimationCurve<float>& curve)
    {
        return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
    }
    // Two keys of one value at times 0 and 1, slopes 0; then the form of that curve with scale 1.
    static void ResetToFlatCurve(AnimationCurve<float>& curve, TwoSegmentCubic& form, float value);

    TwoSegmentCubic maxCubic;
    // Of minCurve in the random states, of maxCurve otherwise.
    TwoSegmentCubic minCubic;
    float scalar;
    MinMaxCurveState minMaxState;
    bool hasCubicForm;
    // hasCubicForm in a state that evaluates its curves; set with it.
    bool blendsCubicForms = false;
    AnimationCurve<float> maxCurve;
    AnimationCurve<float> minCurve;

private:
    FloatRange RangeOfIntegral(bool twice) const;
};

// A state enum stored as "SInt16"; stored values outside the enum are kept as they are.
template <typename State, typename TransferFunction>
void TransferStoredState(State& state, const char* name, TransferFunction& transfer)
{
    int16_t stored = static_cast<int16_t>(state);
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::kIsReading)
        state = static_cast<State>(stored);
}

// "MinMaxCurve": "scalar", "maxCurve", "minCurve", "minMaxState" (SInt16), aligned to 4. Every read rebuilds the
// cubic forms.
template <> struct SerializeTraits<MinMaxCurve>
{
    static const char* GetTypeString() { return "MinMaxCurve"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(MinMaxCurve& curve, TransferFunction& transfer)
    {
        transfer.Transfer(curve.scalar, "scalar");
        transfer.Transfer(curve.maxCurve, "maxCurve");
        transfer.Transfer(curve.minCurve, "minCurve");
        TransferStoredState(curve.minMaxState, "minMaxState", transfer);
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
            curve.RebuildCubicForm();
    }
};
