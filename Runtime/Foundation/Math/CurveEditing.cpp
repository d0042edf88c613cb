#include "Runtime/Foundation/Math/CurveEditing.h"

#include "Runtime/Foundation/Math/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace {
// Normalised positions beyond these count as outside the segment.
constexpr float kBeforeSegment = -0.00001f;
constexpr float kAfterSegment = 1.00001f;
// Below this width the derivative is not divided by it; the interpolated key gets kNarrowSegmentSlope.
constexpr float kMinimumDerivativeWidth = 1.745329237161969e-7f;
constexpr float kNarrowSegmentSlope = 5729578.0f;
// Key times this close are one time when curves are merged.
constexpr float kMergeTimeEpsilon = 0.000002f;
// Key times this close are one time when a range is cut; a shorter range is refused.
constexpr float kRangeTimeEpsilon = 0.001f;

template <typename T> Keyframe<T> FlatKeyAt(const Keyframe<T>& key, float time)
{
    Keyframe<T> moved(time, key.value);
    return moved;
}

// The key at time on the segment that holds it; the segment is found near *hint, which is updated.
template <typename T> Keyframe<T> KeyOnCurveNear(const AnimationCurve<T>& curve, int& hint, float time)
{
    hint = curve.FindSegmentIndexNear(hint, time);
    const Keyframe<T>& left = curve.GetKey(hint);
    const Keyframe<T>& right = curve.GetKey(hint + 1);
    if (std::fabs(time - left.time) <= kMergeTimeEpsilon)
        return left;
    if (std::fabs(time - right.time) <= kMergeTimeEpsilon)
        return right;
    return InterpolateKey(left, right, time);
}

float ClampIntoRange(float time, float first, float last)
{
    if (!(time >= first))
        return first;
    return time > last ? last : time;
}

// The key at time on the segment FindSegmentIndex gives; the end key when time is not inside the range.
template <typename T> Keyframe<T> KeyOnCurve(const AnimationCurve<T>& curve, int nearest, float time)
{
    const int segment = curve.FindSegmentIndex(time);
    // Loaded keys may be unsorted or carry NaN times: a segment needs a key on either side.
    if (segment < 0 || segment + 1 >= curve.GetKeyCount())
        return curve.GetKey(nearest);
    return InterpolateKey(curve.GetKey(segment), curve.GetKey(segment + 1), time);
}
} // namespace

float HermiteInterpolate(float s, float p0, float m0, float m1, float p1)
{
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2.0f * s3 - 3.0f * s2 + 1.0f) * p0 + (s3 - 2.0f * s2 + s) * m0 + (s3 - s2) * m1 +
           (3.0f * s2 - 2.0f * s3) * p1;
}

float HermiteDerivative(float s, float p0, float m0, float m1, float p1)
{
    const float s2 = s * s;
    return (6.0f * s2 - 6.0f * s) * p0 + (3.0f * s2 - 4.0f * s + 1.0f) * m0 + (3.0f * s2 - 2.0f * s) * m1 +
           (6.0f * s - 6.0f * s2) * p1;
}

template <typename T> Keyframe<T> InterpolateKey(const Keyframe<T>& left, const Keyframe<T>& right, float time)
{
    using Traits = CurveValueTraits<T>;
    const float dx = right.time - left.time;
    const float s = (time - left.time) / dx;
    if (s < kBeforeSegment)
        return FlatKeyAt(left, time);
    if (s > kAfterSegment)
        return FlatKeyAt(right, time);

    const unsigned stepped = SteppedComponents(left, right);
    Keyframe<T> key;
    key.time = time;
    for (int c = 0; c < Traits::kComponents; ++c) {
        const float p0 = Traits::Component(left.value, c);
        const float p1 = Traits::Component(right.value, c);
        const float m0 = Traits::Component(left.outSlope, c) * dx;
        const float m1 = Traits::Component(right.inSlope, c) * dx;
        const bool isStepped = (stepped & (1u << c)) != 0;
        float slope = dx > kMinimumDerivativeWidth ? HermiteDerivative(s, p0, m0, m1, p1) / dx : kNarrowSegmentSlope;
        if (isStepped)
            slope = kInfinity;
        Traits::Component(key.value, c) = isStepped ? p0 : HermiteInterpolate(s, p0, m0, m1, p1);
        Traits::Component(key.inSlope, c) = slope;
        Traits::Component(key.outSlope, c) = slope;
    }
    return key;
}

template <typename T> int FindClosestKeyIndex(const AnimationCurve<T>& curve, float time)
{
    const int count = curve.GetKeyCount();
    const Keyframe<T>* keys = curve.GetKeys().data();
    const int after = static_cast<int>(
        std::lower_bound(keys, keys + count, time, [](const Keyframe<T>& key, float t) { return key.time < t; }) -
        keys);
    if (after == count)
        return count - 1;
    const int before = after > 0 ? after - 1 : 0;
    return std::fabs(keys[after].time - time) < std::fabs(keys[before].time - time) ? after : before;
}

template <typename T>
bool ExtractCurveRange(const AnimationCurve<T>& source, AnimationCurve<T>& destination, float begin, float end)
{
    if (source.GetKeyCount() == 0)
        return false;
    const auto [first, last] = source.GetTimeRange();
    const float clampedBegin = ClampIntoRange(begin, first, last);
    const float clampedEnd = ClampIntoRange(end, first, last);
    int head = FindClosestKeyIndex(source, clampedBegin);
    int tail = FindClosestKeyIndex(source, clampedEnd);
    if (std::fabs(clampedBegin - clampedEnd) <= kRangeTimeEpsilon)
        return false;

    Keyframe<T> startKey;
    if (std::fabs(clampedBegin - source.GetKey(head).time) <= kRangeTimeEpsilon) {
        startKey = source.GetKey(head);
        ++head;
    } else {
        startKey = KeyOnCurve(source, head, clampedBegin);
        if (clampedBegin > source.GetKey(head).time)
            ++head;
    }
    Keyframe<T> endKey;
    if (std::fabs(clampedEnd - source.GetKey(tail).time) <= kRangeTimeEpsilon) {
        endKey = source.GetKey(tail);
    } else {
        endKey = KeyOnCurve(source, tail, clampedEnd);
        if (clampedEnd > source.GetKey(tail).time)
            ++tail;
    }

    dynamic_array<Keyframe<T>> keys;
    keys.reserve(static_cast<size_t>(std::max(tail - head, 0)) + 2);
    keys.push_back(startKey);
    for (int index = head; index < tail; ++index)
        keys.push_back(source.GetKey(index));
    keys.push_back(endKey);
    for (Keyframe<T>& key : keys)
        key.time -= begin;
    destination.AssignKeys(keys.begin(), keys.end());
    return destination.GetKeyCount() > 0;
}

template <typename T>
void SetCurveComponent(const AnimationCurve<float>& curve, int component, AnimationCurve<T>& target,
                       const T& defaultValue)
{
    using Traits = CurveValueTraits<T>;
    if (component < 0 || component >= Traits::kComponents)
        return;
    if (component == 0) {
        target.SetPreInfinityFromWrapMode(curve.GetPreInfinityAsWrapMode());
        target.SetPostInfinityFromWrapMode(curve.GetPostInfinityAsWrapMode());
    }
    auto setComponent = [component](Keyframe<T>& key, const Keyframe<float>& from) {
        Traits::Component(key.value, component) = from.value;
        Traits::Component(key.inSlope, component) = from.inSlope;
        Traits::Component(key.outSlope, component) = from.outSlope;
    };

    if (target.GetKeyCount() == 0) {
        dynamic_array<Keyframe<T>> keys;
        keys.reserve(static_cast<size_t>(curve.GetKeyCount()));
        for (const Keyframe<float>& from : curve.GetKeys()) {
            Keyframe<T> key(from.time, defaultValue);
            setComponent(key, from);
            keys.push_back(key);
        }
        target.AssignKeys(keys.begin(), keys.end());
        target.SetRotationOrder(curve.GetRotationOrder());
        return;
    }

    // Keys at the float curve's times, placed on the target's current shape.
    int targetHint = -1;
    for (const Keyframe<float>& from : curve.GetKeys()) {
        if (target.GetKeyCount() > 1) {
            targetHint = target.FindSegmentIndexNear(targetHint, from.time);
            const Keyframe<T>& left = target.GetKey(targetHint);
            const Keyframe<T>& right = target.GetKey(targetHint + 1);
            if (std::fabs(from.time - left.time) <= kMergeTimeEpsilon ||
                std::fabs(from.time - right.time) <= kMergeTimeEpsilon)
                continue;
            target.AddKey(InterpolateKey(left, right, from.time));
        } else {
            Keyframe<T> copy = target.GetKey(0);
            copy.time = from.time;
            target.AddKey(copy);
        }
    }

    // Then the component of every target key from the float curve.
    int curveHint = -1;
    for (int index = 0; index < target.GetKeyCount(); ++index) {
        Keyframe<T> key = target.GetKey(index);
        Keyframe<float> from(key.time, 0.0f);
        if (curve.GetKeyCount() == 1)
            from.value = curve.GetKey(0).value;
        else if (curve.GetKeyCount() > 1)
            from = KeyOnCurveNear(curve, curveHint, key.time);
        setComponent(key, from);
        target.SetKeyKeepingTime(index, key);
    }
    target.InvalidateCache();
}

void AlignQuaternionKeySigns(AnimationCurve<Quaternionf>& curve)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    Quaternionf previous = curve.GetKey(count - 1).value;
    for (int index = 0; index < count; ++index) {
        Keyframe<Quaternionf> key = curve.GetKey(index);
        if (Dot(previous, key.value) < 0.0f) {
            key.value = -key.value;
            curve.SetKeyKeepingTime(index, key);
        }
        previous = key.value;
    }
}

void MakeQuaternionKeysContinuous(AnimationCurve<Quaternionf>& curve)
{
    AlignQuaternionKeySigns(curve);
    const int count = curve.GetKeyCount();
    for (int index = 0; index < count; ++index)
        curve.SmoothTangents(index, 0.0f);
}

void AlignLastQuaternionKey(AnimationCurve<Quaternionf>& curve)
{
    const int count = curve.GetKeyCount();
    if (count < 2)
        return;
    Keyframe<Quaternionf> last = curve.GetKey(count - 1);
    if (Dot(last.value, curve.GetKey(count - 2).value) < 0.0f) {
        last.value = -last.value;
        curve.SetKeyKeepingTime(count - 1, last);
    }
    curve.SmoothTangentsLooped(count - 1, 0.0f);
}

#define ORBEL_CURVE_EDITING_INSTANCES(T)                                                                               \
    template Keyframe<T> InterpolateKey(const Keyframe<T>&, const Keyframe<T>&, float);                                \
    template int FindClosestKeyIndex(const AnimationCurve<T>&, float);                                                 \
    template bool ExtractCurveRange(const AnimationCurve<T>&, AnimationCurve<T>&, float, float);
ORBEL_CURVE_EDITING_INSTANCES(float)
ORBEL_CURVE_EDITING_INSTANCES(Vector3f)
ORBEL_CURVE_EDITING_INSTANCES(Quaternionf)
#undef ORBEL_CURVE_EDITING_INSTANCES
template void SetCurveComponent(const AnimationCurve<float>&, int, AnimationCurve<Vector3f>&, const Vector3f&);
template void SetCurveComponent(const AnimationCurve<float>&, int, AnimationCurve<Quaternionf>&, const Quaternionf&);
