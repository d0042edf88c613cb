#include "Runtime/Particles/MinMaxCurve.h"

#include "Runtime/Foundation/Math/CubicRealRoot.h"

#include <cmath>
#include <limits>

namespace {
const float kKeyTimeTolerance = 0.0001f;
const float kCubicTermEpsilon = 0.0001f;
const float kQuadraticEpsilon = 0.00001f;
// Times slightly past 1 still fall inside the last segment.
const float kLastSegmentEnd = 1.01f;
const int kDoubleIntegralSamples = 20;
const float kDoubleIntegralStep = 0.05f;

CubicSegment SegmentBetweenKeys(const AnimationCurve<float>& curve, int left)
{
    AnimationCurve<float>::Cache cache;
    curve.ComputeSegmentCache(cache, left, left + 1, 0.0f);
    return CubicSegment{cache.coeff[0], cache.coeff[1], cache.coeff[2], cache.coeff[3]};
}

CubicSegment ConstantSegment(float value)
{
    return CubicSegment{0.0f, 0.0f, 0.0f, value};
}

void Scale(CubicSegment& segment, float scale)
{
    segment.a *= scale;
    segment.b *= scale;
    segment.c *= scale;
    segment.d *= scale;
}

// The first integral's coefficients: the integral of the segment from its start is u * At(u).
void IntegrateSegment(CubicSegment& segment)
{
    segment = CubicSegment{segment.a * 0.25f, segment.b / 3.0f, segment.c * 0.5f, segment.d};
}

// The second integral's coefficients: the second integral from the start is u^2 * At(u).
void DoubleIntegrateSegment(CubicSegment& segment)
{
    segment = CubicSegment{segment.a / 20.0f, segment.b / 12.0f, segment.c / 6.0f, segment.d / 2.0f};
}

// The integral of a segment over its first length units, from its coefficients before integration.
float SegmentIntegral(const CubicSegment& segment, float length)
{
    return length *
           (((segment.a * 0.25f * length + segment.b / 3.0f) * length + segment.c * 0.5f) * length + segment.d);
}

// Roots of a x^2 + b x + c = 0, down to the linear case for a near 0.
int SolveQuadraticRoots(float a, float b, float c, float* roots)
{
    if (std::fabs(a) < kQuadraticEpsilon) {
        if (std::fabs(b) <= kQuadraticEpsilon)
            return 0;
        roots[0] = -c / b;
        return 1;
    }
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0;
    const float root = std::sqrt(discriminant);
    roots[0] = (root - b) * 0.5f / a;
    roots[1] = (-root - b) * 0.5f / a;
    return 2;
}

// Widens range by the integral at each extremum inside [start, end) and at end. The integrated coefficients give
// back the curve's own cubic, whose zeros are the integral's extrema.
template <typename IntegralAt>
void ExpandByIntegralExtrema(FloatRange& range, const CubicSegment& integrated, float start, float end,
                             IntegralAt integralAt)
{
    float roots[3];
    const int count =
        SolveCubicRoots(4.0f * integrated.a, 3.0f * integrated.b, 2.0f * integrated.c, integrated.d, roots);
    for (int index = 0; index < count; ++index) {
        const float time = start + roots[index];
        if (start <= time && time < end)
            ExpandRange(range, integralAt(time));
    }
    ExpandRange(range, integralAt(end));
}

// Samples at 0.05, 0.10, ... 1.0 (the time summed in single precision); 0 is in the range from the start.
template <typename DoubleIntegralAt> FloatRange SampledDoubleIntegralRange(DoubleIntegralAt doubleIntegralAt)
{
    FloatRange range{0.0f, 0.0f};
    float time = 0.0f;
    for (int sample = 0; sample < kDoubleIntegralSamples; ++sample) {
        time += kDoubleIntegralStep;
        ExpandRange(range, doubleIntegralAt(time));
    }
    return range;
}

FloatRange Union(const FloatRange& x, const FloatRange& y)
{
    return FloatRange{x.min < y.min ? x.min : y.min, x.max > y.max ? x.max : y.max};
}

// The range of the first (or second) integral over both forms, integrating the copies.
template <typename Form> FloatRange IntegratedRange(Form max, Form min, bool twice)
{
    if (twice) {
        max.DoubleIntegrate();
        min.DoubleIntegrate();
        return Union(max.DoubleIntegralRange(), min.DoubleIntegralRange());
    }
    max.Integrate();
    min.Integrate();
    return Union(max.IntegralRange(), min.IntegralRange());
}
} // namespace

int SolveCubicRoots(float a, float b, float c, float d, float roots[3])
{
    if (std::fabs(a) < kCubicTermEpsilon)
        return SolveQuadraticRoots(b, c, d, roots);
    const float x0 = static_cast<float>(
        CubicRealRoot(static_cast<double>(b) / a, static_cast<double>(c) / a, static_cast<double>(d) / a));
    roots[0] = x0;
    // The remaining factor of (x - x0) (a x^2 + qb x + qc).
    const float qb = x0 * a + b;
    const float qc = x0 * b + c + x0 * (x0 * a);
    return 1 + SolveQuadraticRoots(a, qb, qc, roots + 1);
}

void AnimationCurveValueRange(const AnimationCurve<float>& curve, FloatRange& range)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    ExpandRange(range, curve.GetKey(0).value);
    for (int left = 0; left + 1 < count; ++left) {
        const CubicSegment segment = SegmentBetweenKeys(curve, left);
        const float length = curve.GetKey(left + 1).time - curve.GetKey(left).time;
        // Extrema where the derivative 3a u^2 + 2b u + c is zero.
        float roots[2];
        const int rootCount = SolveQuadraticRoots(3.0f * segment.a, 2.0f * segment.b, segment.c, roots);
        for (int index = 0; index < rootCount; ++index)
            if (roots[index] >= 0.0f && curve.GetKey(left).time + roots[index] < curve.GetKey(left + 1).time)
                ExpandRange(range, segment.At(roots[index]));
        ExpandRange(range, segment.At(length));
    }
}

bool TwoSegmentCubic::Build(const AnimationCurve<float>& curve, float scale)
{
    const int count = curve.GetKeyCount();
    if (count > 3)
        return false;
    if (count >= 2 && !(std::fabs(curve.GetKey(0).time) <= kKeyTimeTolerance &&
                        std::fabs(curve.GetKey(count - 1).time - 1.0f) <= kKeyTimeTolerance))
        return false;
    splitTime = 1.0f;
    segments[0] = segments[1] = ConstantSegment(0.0f);
    if (count == 0)
        return true;
    if (count == 1) {
        segments[0] = segments[1] = ConstantSegment(curve.GetKey(0).value * scale);
        return true;
    }
    segments[0] = SegmentBetweenKeys(curve, 0);
    if (count == 3) {
        segments[1] = SegmentBetweenKeys(curve, 1);
        splitTime = curve.GetKey(1).time;
    } else {
        segments[1] = segments[0];
    }
    Scale(segments[0], scale);
    Scale(segments[1], scale);
    return true;
}

void TwoSegmentCubic::Integrate()
{
    IntegrateSegment(segments[0]);
    IntegrateSegment(segments[1]);
}

void TwoSegmentCubic::DoubleIntegrate()
{
    integralAtSplit = SegmentIntegral(segments[0], splitTime);
    DoubleIntegrateSegment(segments[0]);
    DoubleIntegrateSegment(segments[1]);
}

float TwoSegmentCubic::IntegralAt(float time) const
{
    const float t0 = time < splitTime ? time : splitTime;
    const float t1 = time - splitTime > 0.0f ? time - splitTime : 0.0f;
    return t1 * segments[1].At(t1) + t0 * segments[0].At(t0);
}

float TwoSegmentCubic::DoubleIntegralAt(float time) const
{
    const float t0 = time < splitTime ? time : splitTime;
    const float t1 = time - splitTime > 0.0f ? time - splitTime : 0.0f;
    return t0 * t0 * segments[0].At(t0) + t1 * t1 * segments[1].At(t1) + integralAtSplit * t1;
}

FloatRange TwoSegmentCubic::IntegralRange() const
{
    FloatRange range{0.0f, 0.0f};
    const auto integralAt = [this](float time) { return IntegralAt(time); };
    ExpandByIntegralExtrema(range, segments[0], 0.0f, splitTime, integralAt);
    ExpandByIntegralExtrema(range, segments[1], splitTime, 1.0f, integralAt);
    return range;
}

FloatRange TwoSegmentCubic::DoubleIntegralRange() const
{
    return SampledDoubleIntegralRange([this](float time) { return DoubleIntegralAt(time); });
}

bool SegmentedCubic::Fits(const AnimationCurve<float>& curve)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return true;
    int needed = count - 1;
    if (curve.GetKey(0).time != 0.0f)
        ++needed;
    if (curve.GetKey(count - 1).time != 1.0f)
        ++needed;
    return needed <= kMaxSegments;
}

void SegmentedCubic::Build(const AnimationCurve<float>& curve, float scale)
{
    *this = SegmentedCubic();
    segmentEnd[0] = kLastSegmentEnd;
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    if (count == 1) {
        segments[0] = ConstantSegment(curve.GetKey(0).value * scale);
        return;
    }
    int used = 0;
    const auto append = [&](const CubicSegment& segment, float end) {
        if (used < kMaxSegments) {
            segments[used] = segment;
            segmentEnd[used] = end;
            ++used;
        }
    };
    if (curve.GetKey(0).time != 0.0f)
        append(ConstantSegment(curve.GetKey(0).value), curve.GetKey(0).time);
    for (int left = 0; left + 1 < count; ++left)
        append(SegmentBetweenKeys(curve, left), curve.GetKey(left + 1).time);
    if (curve.GetKey(count - 1).time != 1.0f)
        append(ConstantSegment(curve.GetKey(count - 1).value), kLastSegmentEnd);
    segmentCount = used;
    segmentEnd[used - 1] = kLastSegmentEnd;
    for (int index = 0; index < used; ++index)
        Scale(segments[index], scale);
}

void SegmentedCubic::ComputeFirstIntegralStarts()
{
    firstIntegralStart[0] = 0.0f;
    for (int index = 1; index < segmentCount; ++index)
        firstIntegralStart[index] =
            firstIntegralStart[index - 1] +
            SegmentIntegral(segments[index - 1], segmentEnd[index - 1] - SegmentStart(index - 1));
}

void SegmentedCubic::Integrate()
{
    ComputeFirstIntegralStarts();
    for (int index = 0; index < segmentCount; ++index)
        IntegrateSegment(segments[index]);
}

void SegmentedCubic::DoubleIntegrate()
{
    ComputeFirstIntegralStarts();
    float sum = 0.0f;
    for (int index = 0; index < segmentCount; ++index) {
        DoubleIntegrateSegment(segments[index]);
        secondIntegralStart[index] = sum;
        float length = segmentEnd[index] - SegmentStart(index);
        if (length < 0.0f)
            length = 0.0f;
        sum += length * length * segments[index].At(length) + firstIntegralStart[index] * length;
    }
}

int SegmentedCubic::FindSegment(float time) const
{
    for (int index = 0; index < segmentCount; ++index)
        if (time <= segmentEnd[index])
            return index;
    return -1;
}

float SegmentedCubic::IntegralAt(float time) const
{
    const int index = FindSegment(time);
    if (index < 0)
        return 1.0f;
    const float u = time - SegmentStart(index);
    return firstIntegralStart[index] + u * segments[index].At(u);
}

float SegmentedCubic::DoubleIntegralAt(float time) const
{
    const int index = FindSegment(time);
    if (index < 0)
        return 1.0f;
    const float u = time - SegmentStart(index);
    return secondIntegralStart[index] + firstIntegralStart[index] * u + u * u * segments[index].At(u);
}

FloatRange SegmentedCubic::IntegralRange() const
{
    FloatRange range{0.0f, 0.0f};
    const auto integralAt = [this](float time) { return IntegralAt(time); };
    for (int index = 0; index < segmentCount; ++index)
        ExpandByIntegralExtrema(range, segments[index], SegmentStart(index), segmentEnd[index], integralAt);
    return range;
}

FloatRange SegmentedCubic::DoubleIntegralRange() const
{
    return SampledDoubleIntegralRange([this](float time) { return DoubleIntegralAt(time); });
}

MinMaxCurve::MinMaxCurve() : scalar(1.0f), minMaxState(MinMaxCurveState::ScalarValue), hasCubicForm(false)
{
    ResetToFlatCurve(maxCurve, maxCubic, 1.0f);
    ResetToFlatCurve(minCurve, minCubic, 0.0f);
}

void MinMaxCurve::ResetToFlatCurve(AnimationCurve<float>& curve, TwoSegmentCubic& form, float value)
{
    const Keyframe<float> keys[] = {Keyframe<float>(0.0f, value), Keyframe<float>(1.0f, value)};
    curve.AssignKeys(keys, keys + 2);
    curve.InvalidateCache();
    form.Build(curve, 1.0f);
}

float MinMaxCurve::CurveValueAt(float time, float random)
{
    const float high = maxCurve.Evaluate(time) * scalar;
    if (minMaxState != MinMaxCurveState::RandomBetweenCurves)
        return high;
    const float low = minCurve.Evaluate(time) * scalar;
    return (1.0f - random) * low + random * high;
}

bool MinMaxCurve::RebuildCubicForm()
{
    hasCubicForm = maxCubic.Build(maxCurve, scalar) && minCubic.Build(UsesMinCurve() ? minCurve : maxCurve, scalar);
    blendsCubicForms = hasCubicForm && minMaxState != MinMaxCurveState::ScalarValue &&
                       minMaxState != MinMaxCurveState::RandomBetweenScalars;
    return hasCubicForm;
}

bool MinMaxCurve::FitsSegmentedForm() const
{
    return SegmentedCubic::Fits(maxCurve) && (!UsesMinCurve() || SegmentedCubic::Fits(minCurve));
}

void MinMaxCurve::BuildSegmentedForms(SegmentedCubic& max, SegmentedCubic& min) const
{
    max.Build(maxCurve, scalar);
    min.Build(UsesMinCurve() ? minCurve : maxCurve, scalar);
}

void MinMaxCurve::IntegrateCubicForms(TwoSegmentCubic& max, TwoSegmentCubic& min)
{
    max.Integrate();
    min.Integrate();
}

void MinMaxCurve::DoubleIntegrateCubicForms(TwoSegmentCubic& max, TwoSegmentCubic& min)
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

void MinMaxCurve::IntegrateSegmentedForms(SegmentedCubic& max, SegmentedCubic& min)
{
    max.Integrate();
    min.Integrate();
}

void MinMaxCurve::DoubleIntegrateSegmentedForms(SegmentedCubic& max, SegmentedCubic& min)
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

FloatRange MinMaxCurve::ValueRange() const
{
    FloatRange range{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    AnimationCurveValueRange(maxCurve, range);
    if (UsesMinCurve())
        AnimationCurveValueRange(minCurve, range);
    // Curves without keys (stored data may have them) evaluate to 0.
    if (range.min > range.max)
        range = FloatRange{0.0f, 0.0f};
    range.min *= scalar;
    range.max *= scalar;
    // A negative scalar turns the range over.
    if (scalar < 0.0f)
        return FloatRange{range.max, range.min};
    return range;
}

FloatRange MinMaxCurve::IntegralRange() const
{
    return RangeOfIntegral(false);
}

FloatRange MinMaxCurve::DoubleIntegralRange() const
{
    return RangeOfIntegral(true);
}

FloatRange MinMaxCurve::RangeOfIntegral(bool twice) const
{
    if (hasCubicForm)
        return IntegratedRange(maxCubic, minCubic, twice);
    SegmentedCubic max, min;
    BuildSegmentedForms(max, min);
    return IntegratedRange(max, min, twice);
}
