#include "Runtime/Foundation/Math/AnimationCurve.h"

#include "Runtime/Foundation/Math/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace {
// Narrower segments are built as if this wide, so the cubic never divides by zero.
constexpr float kMinimumSegmentWidth = 0.0001f;
// Before the first key the clamped value is cached from this far before the queried time.
constexpr float kClampedLeadIn = 1000.0f;
// Neighbour times closer than this give no slope when tangents are smoothed.
constexpr float kSmoothingTimeEpsilon = 0.00001f;
// A moved key this close to another key keeps its old time.
constexpr float kMoveKeyEpsilon = 0.00001f;

template <typename T> bool IsFinite(const T& value)
{
    for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
        if (!std::isfinite(CurveValueTraits<T>::Component(value, c)))
            return false;
    return true;
}

// Index of the first key whose time is greater than time (the count of keys at or before it).
template <typename Key> int UpperBound(const Key* keys, int count, float time)
{
    return static_cast<int>(
        std::upper_bound(keys, keys + count, time, [](float t, const Key& key) { return t < key.time; }) - keys);
}

// Index of the first key whose time is not less than time.
template <typename Key> int LowerBound(const Key* keys, int count, float time)
{
    return static_cast<int>(
        std::lower_bound(keys, keys + count, time, [](const Key& key, float t) { return key.time < t; }) - keys);
}

// Slope between two keys for smoothing: 0 when their times are too close to divide by.
float GuardedSlope(float fromValue, float toValue, float fromTime, float toTime)
{
    const float dt = toTime - fromTime;
    return std::fabs(dt) > kSmoothingTimeEpsilon ? (toValue - fromValue) / dt : 0.0f;
}

float WeightedSlope(float previous, float next, float weight)
{
    return previous * (1.0f + weight) / 2.0f + next * (1.0f - weight) / 2.0f;
}
} // namespace

float RepeatTime(float time, float first, float last)
{
    const float length = last - first;
    const float offset = time - first;
    return first + (offset - std::floor(offset / length) * length);
}

float PingPongTime(float time, float first, float last)
{
    const float length = last - first;
    const float offset = time - first;
    const float doubled = 2.0f * length;
    const float folded = offset - std::floor(offset / doubled) * doubled;
    return first + (length - std::fabs(folded - length));
}

template <typename T>
void AnimationCurve<T>::SetConstantCache(Cache& cache, int index, float time, float timeEnd, const T& value)
{
    cache.index = index;
    cache.time = time;
    cache.timeEnd = timeEnd;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = Traits::Zero();
    cache.coeff[3] = value;
}

template <typename T> template <FloatCurveValue U> float AnimationCurve<T>::EvaluateMiss(float time)
{
    const int count = GetKeyCount();
    if (count == 1)
        return m_Curve[0].value;
    if (count == 0)
        return 0.0f;
    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    const bool after = time >= last;
    if (!after && !(time < first)) {
        int left, right;
        FindSegment(m_EvaluationCache, time, left, right);
        ComputeSegmentCache(m_EvaluationCache, left, right, 0.0f);
        return EvaluateCache(m_EvaluationCache, time);
    }
    // Wrapping a range without length would divide by zero.
    if (HasEmptyRange())
        return m_Curve[0].value;

    const int32_t mode = after ? m_PostInfinity : m_PreInfinity;
    if (mode == kInfinityRepeat) {
        float wrapped = RepeatTime(time, first, last);
        if (after) {
            if (!(wrapped > first))
                wrapped = first;
            else if (wrapped >= last)
                wrapped = last;
        }
        int left, right;
        FindSegment(m_EvaluationCache, wrapped, left, right);
        ComputeSegmentCache(m_EvaluationCache, left, right, time - wrapped);
        return EvaluateCache(m_EvaluationCache, time);
    }
    if (mode == kInfinityPingPong || mode == kInfinityRepeatUncached)
        return EvaluateUncached(time);

    // Clamp: the end value, cached as a constant segment. Infinite times are answered without the cache, whose
    // polynomial would give NaN there.
    if (after) {
        if (time < kInfinity)
            SetConstantCache(m_EvaluationCache, count - 1, last, kInfinity, m_Curve[count - 1].value);
        return m_Curve[count - 1].value;
    }
    if (time > -kInfinity)
        SetConstantCache(m_EvaluationCache, 0, time - kClampedLeadIn, first, m_Curve[0].value);
    return m_Curve[0].value;
}

template <typename T> template <FloatCurveValue U> float AnimationCurve<T>::EvaluateUncached(float time) const
{
    const int count = GetKeyCount();
    if (count == 0)
        return 0.0f;
    if (count == 1)
        return m_Curve[0].value;
    if ((time >= m_Curve[count - 1].time || time < m_Curve[0].time) && HasEmptyRange())
        return m_Curve[0].value;

    const float wrapped = WrapTimeIntoRange(time);
    int left, right;
    FindSegment(m_EvaluationCache, wrapped, left, right);
    const Key& l = m_Curve[left];
    const Key& r = m_Curve[right];
    if (SteppedComponents(l, r) != 0)
        return l.value;
    const float dx = r.time - l.time;
    float s = 0.0f, m0 = 0.0f, m1 = 0.0f;
    if (dx != 0.0f) {
        s = (wrapped - l.time) / dx;
        m0 = l.outSlope * dx;
        m1 = r.inSlope * dx;
    }
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = 3.0f * s2 - 2.0f * s3;
    const float h11 = s3 - s2;
    return h00 * l.value + h10 * m0 + h11 * m1 + h01 * r.value;
}

template <typename T> template <FloatCurveValue U> float AnimationCurve<T>::WrapTimeIntoRange(float time) const
{
    if (m_Curve.empty())
        return time;
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    const bool before = time < first;
    if (!before && !(time > last))
        return time;
    const int32_t mode = before ? m_PreInfinity : m_PostInfinity;
    if (HasEmptyRange())
        return first;
    if (mode == kInfinityPingPong)
        return PingPongTime(time, first, last);
    if (mode == kInfinityRepeat || mode == kInfinityRepeatUncached)
        return RepeatTime(time, first, last);
    return before ? first : last;
}

template <typename T> T AnimationCurve<T>::EvaluateClampedMiss(float time)
{
    const int count = GetKeyCount();
    if (count == 0)
        return Traits::Zero();
    if (count == 1)
        return m_Curve[0].value;
    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    if (time > last) {
        if (time < kInfinity)
            SetConstantCache(m_ClampedCache, count - 1, last, kInfinity, m_Curve[count - 1].value);
        return m_Curve[count - 1].value;
    }
    if (time < first) {
        if (time > -kInfinity)
            SetConstantCache(m_ClampedCache, 0, time - kClampedLeadIn, first, m_Curve[0].value);
        return m_Curve[0].value;
    }
    int left, right;
    FindSegment(m_ClampedCache, time, left, right);
    ComputeSegmentCache(m_ClampedCache, left, right, 0.0f);
    return EvaluateCache(m_ClampedCache, time);
}

template <typename T> void AnimationCurve<T>::FindSegment(const Cache& cache, float time, int& left, int& right) const
{
    const int count = GetKeyCount();
    const Key* keys = m_Curve.data();
    const int hint = cache.index;
    if (hint >= 0 && hint < count) {
        if (time > keys[hint].time) {
            for (int j = 0; j < 3; ++j) {
                const int next = hint + j + 1;
                if (next < count && keys[next].time > time) {
                    left = hint + j;
                    right = std::min(next, count - 1);
                    return;
                }
            }
        } else if (time <= keys[hint].time) {
            for (int j = 0; j < 3; ++j) {
                const int k = hint - j;
                if (k >= 0 && time >= keys[k].time) {
                    left = k;
                    right = std::min(k + 1, count - 1);
                    return;
                }
            }
        }
    }
    // Keys out of order (only stored data has them) could leave no key at or before time; stay in bounds.
    const int upper = UpperBound(keys, count, time);
    left = std::max(upper - 1, 0);
    right = std::min(upper, count - 1);
}

template <typename T>
void AnimationCurve<T>::ComputeSegmentCache(Cache& cache, int left, int right, float timeOffset) const
{
    const Key& l = m_Curve[static_cast<size_t>(left)];
    const Key& r = m_Curve[static_cast<size_t>(right)];
    cache.index = left;
    cache.time = l.time + timeOffset;
    cache.timeEnd = r.time + timeOffset;

    float dx = r.time - l.time;
    if (dx < kMinimumSegmentWidth)
        dx = kMinimumSegmentWidth;
    const float k = 1.0f / (dx * dx);
    const unsigned stepped = SteppedComponents(l, r);
    for (int c = 0; c < Traits::kComponents; ++c) {
        const float value = Traits::Component(l.value, c);
        if (stepped & (1u << c)) {
            Traits::Component(cache.coeff[0], c) = 0.0f;
            Traits::Component(cache.coeff[1], c) = 0.0f;
            Traits::Component(cache.coeff[2], c) = 0.0f;
            Traits::Component(cache.coeff[3], c) = value;
            continue;
        }
        const float outSlope = Traits::Component(l.outSlope, c);
        const float dy = Traits::Component(r.value, c) - value;
        const float m0 = outSlope * dx;
        const float m1 = Traits::Component(r.inSlope, c) * dx;
        Traits::Component(cache.coeff[0], c) = (m1 + m0 - dy - dy) * k / dx;
        Traits::Component(cache.coeff[1], c) = (2.0f * dy + dy - m0 - m0 - m1) * k;
        Traits::Component(cache.coeff[2], c) = outSlope;
        Traits::Component(cache.coeff[3], c) = value;
    }
}

template <typename T> void AnimationCurve<T>::InvalidateCache()
{
    m_EvaluationCache.index = 0;
    m_EvaluationCache.time = kInfinity;
    m_ClampedCache.index = 0;
    m_ClampedCache.time = kInfinity;
}

template <typename T> int AnimationCurve<T>::AddKey(const Key& key)
{
    InvalidateCache();
    const int count = GetKeyCount();
    const int index = LowerBound(m_Curve.data(), count, key.time);
    if (index < count && m_Curve[static_cast<size_t>(index)].time == key.time)
        return -1;
    m_Curve.insert(m_Curve.begin() + index, key);
    return GetKeyCount() == count + 1 ? index : -1;
}

template <typename T> template <FloatCurveValue U> int AnimationCurve<T>::MoveKey(int index, const Key& key)
{
    if (index < 0 || index >= GetKeyCount())
        return -1;
    const float oldTime = m_Curve[static_cast<size_t>(index)].time;
    EraseKeys(index, index + 1);

    // A remaining key at the insertion position or beside it, too close to the new time, keeps the old time.
    Key moved = key;
    const int count = GetKeyCount();
    const int position = LowerBound(m_Curve.data(), count, moved.time);
    for (int other = position - 1; other <= position + 1; ++other)
        if (other >= 0 && other < count &&
            std::fabs(moved.time - m_Curve[static_cast<size_t>(other)].time) <= kMoveKeyEpsilon) {
            moved.time = oldTime;
            break;
        }
    return AddKey(moved);
}

template <typename T> void AnimationCurve<T>::EraseKeys(int first, int last)
{
    const int count = GetKeyCount();
    first = std::clamp(first, 0, count);
    last = std::clamp(last, first, count);
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
    InvalidateCache();
}

template <typename T> void AnimationCurve<T>::AssignKeys(const Key* first, const Key* last)
{
    m_Curve.assign(first, last);
    // Invalid keys go first: a NaN time would break the ordering the sort relies on.
    RemoveInvalidKeys();
    const auto earlier = [](const Key& a, const Key& b) { return a.time < b.time; };
    // Keys from files and decoders come sorted; the sort would still take a buffer and merge.
    if (!std::is_sorted(m_Curve.begin(), m_Curve.end(), earlier))
        std::stable_sort(m_Curve.begin(), m_Curve.end(), earlier);
    Key* end = std::unique(m_Curve.begin(), m_Curve.end(), [](const Key& a, const Key& b) { return a.time == b.time; });
    m_Curve.resize_uninitialized(static_cast<size_t>(end - m_Curve.begin()));
    InvalidateCache();
}

template <typename T> void AnimationCurve<T>::ReplaceKeys(const Key* first, const Key* last)
{
    m_Curve.assign(first, last);
    RemoveInvalidKeys();
    InvalidateCache();
    std::sort(m_Curve.begin(), m_Curve.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    InvalidateCache();
}

template <typename T> void AnimationCurve<T>::RemoveInvalidKeys()
{
    Key* end = std::remove_if(m_Curve.begin(), m_Curve.end(),
                              [](const Key& key) { return !std::isfinite(key.time) || !IsFinite(key.value); });
    m_Curve.resize_uninitialized(static_cast<size_t>(end - m_Curve.begin()));
}

template <typename T> void AnimationCurve<T>::SetKeyKeepingTime(int index, const Key& key)
{
    if (index < 0 || index >= GetKeyCount())
        return;
    Key& target = m_Curve[static_cast<size_t>(index)];
    target.value = key.value;
    target.inSlope = key.inSlope;
    target.outSlope = key.outSlope;
    InvalidateCache();
}

template <typename T> std::pair<float, float> AnimationCurve<T>::GetTimeRange() const
{
    if (m_Curve.empty())
        return {kInfinity, -kInfinity};
    return {m_Curve.front().time, m_Curve.back().time};
}

template <typename T> int AnimationCurve<T>::FindSegmentIndex(float time) const
{
    const int count = GetKeyCount();
    if (count == 0 || time <= m_Curve[0].time || time >= m_Curve[count - 1].time)
        return -1;
    const int index = LowerBound(m_Curve.data(), count, time) - 1;
    return std::max(0, std::min(index, count - 2));
}

template <typename T> int AnimationCurve<T>::FindSegmentIndexNear(int hint, float time) const
{
    const int count = GetKeyCount();
    const Key* keys = m_Curve.data();
    if (hint >= 0 && hint < count) {
        if (time > keys[hint].time && hint + 3 < count) {
            for (int j = 0; j < 3; ++j)
                if (keys[hint + 1 + j].time > time)
                    return hint + j;
        } else if (time <= keys[hint].time && hint - 3 >= 0) {
            for (int j = 0; j < 3; ++j)
                if (time > keys[hint - 1 - j].time)
                    return hint - 1 - j;
        }
    }
    const int index = std::min(LowerBound(keys, count, time) - 1, count - 2);
    return std::max(index, 0);
}

template <typename T> template <FloatCurveValue U> void AnimationCurve<T>::ScaleTime(float factor)
{
    for (Key& key : m_Curve) {
        key.time *= factor;
        key.inSlope /= factor;
        key.outSlope /= factor;
    }
    InvalidateCache();
}

template <typename T> int32_t AnimationCurve<T>::InfinityFromWrapMode(int wrapMode)
{
    switch (wrapMode) {
    case 2:
        return kInfinityRepeat;
    case 4:
        return kInfinityPingPong;
    case 0:
        return kInfinityRepeatUncached;
    default:
        return kInfinityClamp;
    }
}

template <typename T> int AnimationCurve<T>::WrapModeFromInfinity(int32_t mode)
{
    switch (mode) {
    case kInfinityRepeat:
        return 2;
    case kInfinityPingPong:
        return 4;
    case kInfinityRepeatUncached:
        return 0;
    default:
        return 8;
    }
}

template <typename T> void AnimationCurve<T>::SetPreInfinityFromWrapMode(int wrapMode)
{
    SetPreInfinity(InfinityFromWrapMode(wrapMode));
}

template <typename T> void AnimationCurve<T>::SetPostInfinityFromWrapMode(int wrapMode)
{
    SetPostInfinity(InfinityFromWrapMode(wrapMode));
}

template <typename T> void AnimationCurve<T>::SetPreInfinity(int32_t mode)
{
    m_PreInfinity = mode;
    InvalidateCache();
}

template <typename T> void AnimationCurve<T>::SetPostInfinity(int32_t mode)
{
    m_PostInfinity = mode;
    InvalidateCache();
}

template <typename T>
template <typename SlopeOfComponent>
void AnimationCurve<T>::SetBothSlopes(int index, SlopeOfComponent slopeOfComponent)
{
    if (GetKeyCount() < 2 || index < 0 || index >= GetKeyCount())
        return;
    T slope = Traits::Zero();
    for (int c = 0; c < Traits::kComponents; ++c)
        Traits::Component(slope, c) = slopeOfComponent(c);
    Key& key = m_Curve[static_cast<size_t>(index)];
    key.inSlope = slope;
    key.outSlope = slope;
    InvalidateCache();
}

template <typename T> void AnimationCurve<T>::SmoothTangents(int index, float weight)
{
    const int count = GetKeyCount();
    const Key* keys = m_Curve.data();
    SetBothSlopes(index, [&](int c) {
        auto value = [&](int k) { return Traits::Component(keys[k].value, c); };
        if (index == 0 || index == count - 1) {
            // One-sided at the ends; two end keys at one time (stored data) give no slope rather than infinity.
            const int from = index == 0 ? 0 : index - 1;
            const float dt = keys[from + 1].time - keys[from].time;
            return dt != 0.0f ? (value(from + 1) - value(from)) / dt : 0.0f;
        }
        const float previous = GuardedSlope(value(index - 1), value(index), keys[index - 1].time, keys[index].time);
        const float next = GuardedSlope(value(index), value(index + 1), keys[index].time, keys[index + 1].time);
        return WeightedSlope(previous, next, weight);
    });
}

template <typename T> void AnimationCurve<T>::SmoothTangentsLooped(int index, float weight)
{
    const int count = GetKeyCount();
    const Key* keys = m_Curve.data();
    // The last key is the loop copy of the first: key 0 follows key n - 2 and key n - 1 precedes key 1.
    const int previousIndex = index == 0 ? count - 2 : index - 1;
    const int nextIndex = index == count - 1 ? 1 : index + 1;
    SetBothSlopes(index, [&](int c) {
        auto value = [&](int k) { return Traits::Component(keys[k].value, c); };
        const float previous =
            GuardedSlope(value(previousIndex), value(index), keys[previousIndex].time, keys[index].time);
        const float next = GuardedSlope(value(index), value(nextIndex), keys[index].time, keys[nextIndex].time);
        return WeightedSlope(previous, next, weight);
    });
}

template <typename T> template <FloatCurveValue U> int AnimationCurve<T>::AddKeySmoothed(float time, float value)
{
    const int index = AddKey(Key(time, value));
    if (index < 0)
        return -1;
    if (index > 0)
        SmoothTangents(index - 1, 0.0f);
    SmoothTangents(index, 0.0f);
    if (index + 1 < GetKeyCount())
        SmoothTangents(index + 1, 0.0f);
    return index;
}

template <typename T> void AnimationCurve<T>::AppendLoopKey(float time)
{
    if (m_Curve.empty())
        return;
    Key loop(time, m_Curve[0].value);
    loop.inSlope = m_Curve[0].outSlope;
    loop.outSlope = m_Curve[0].outSlope;
    AddKey(loop);
    SmoothTangentsLooped(0, 0.0f);
    SmoothTangentsLooped(GetKeyCount() - 1, 0.0f);
}

template class AnimationCurve<float>;
template float AnimationCurve<float>::EvaluateMiss<float>(float);
template float AnimationCurve<float>::EvaluateUncached<float>(float) const;
template float AnimationCurve<float>::WrapTimeIntoRange<float>(float) const;
template int AnimationCurve<float>::MoveKey<float>(int, const Key&);
template void AnimationCurve<float>::ScaleTime<float>(float);
template int AnimationCurve<float>::AddKeySmoothed<float>(float, float);
template class AnimationCurve<Vector3f>;
template class AnimationCurve<Quaternionf>;
