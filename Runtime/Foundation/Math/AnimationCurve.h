#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

template <typename T> struct SerializeTraits;

// The operations that exist for float curves only are member templates constrained on this, so that the vector
// and quaternion curves, instantiated in full, do not have them.
template <typename T>
concept FloatCurveValue = std::is_same_v<T, float>;

// How the curve reaches the float components of its value type. Quaternions step as a whole: one stepped
// component holds all four, since a half-held rotation is meaningless.
template <typename T> struct CurveValueTraits;

template <> struct CurveValueTraits<float>
{
    static constexpr int kComponents = 1;
    static constexpr bool kStepsWhole = true;
    static float& Component(float& value, int) { return value; }
    static float Component(const float& value, int) { return value; }
    static float Zero() { return 0.0f; }
};

template <> struct CurveValueTraits<Vector3f>
{
    static constexpr int kComponents = 3;
    static constexpr bool kStepsWhole = false;
    static float& Component(Vector3f& value, int index) { return value[index]; }
    static float Component(const Vector3f& value, int index) { return value[index]; }
    static Vector3f Zero() { return Vector3f(); }
};

template <> struct CurveValueTraits<Quaternionf>
{
    static constexpr int kComponents = 4;
    static constexpr bool kStepsWhole = true;
    static float& Component(Quaternionf& value, int index) { return value[index]; }
    static float Component(const Quaternionf& value, int index) { return value[index]; }
    static Quaternionf Zero() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
};

// One key: the value at a time and the slopes arriving from the left and leaving to the right. A slope of
// +infinity marks a stepped segment; -infinity and NaN do not.
template <typename T> struct Keyframe
{
    float time = 0.0f;
    T value = CurveValueTraits<T>::Zero();
    T inSlope = CurveValueTraits<T>::Zero();
    T outSlope = CurveValueTraits<T>::Zero();

    Keyframe() = default;
    Keyframe(float inTime, const T& inValue) : time(inTime), value(inValue) {}
};

// Stored values of m_PreInfinity / m_PostInfinity. Mode 3 comes only from the script wrap value 0: it wraps
// like Repeat but is evaluated without the cache. Unknown stored values behave like Clamp.
enum InfinityMode : int32_t
{
    kInfinityPingPong = 0,
    kInfinityRepeat = 1,
    kInfinityClamp = 2,
    kInfinityRepeatUncached = 3,
};

// The wrap helpers; the range length last - first must be positive.
float RepeatTime(float time, float first, float last);
float PingPongTime(float time, float first, float last);

// Keys sorted by time with a cubic Hermite segment between neighbours. Evaluation caches the coefficients of
// the last segment it used, so a run of increasing times costs three multiply-adds per call until the time
// leaves the segment. A curve is evaluated by one thread at a time (evaluation writes the caches).
template <typename T> class AnimationCurve
{
public:
    using Key = Keyframe<T>;
    using Keys = dynamic_array<Key>;
    using Traits = CurveValueTraits<T>;

    // The cubic of one segment in dt = t - time, valid for time <= t < timeEnd. An invalid cache has index 0
    // and time +infinity, so no time hits it.
    struct Cache
    {
        int32_t index = 0;
        float time = std::numeric_limits<float>::infinity();
        float timeEnd = 0.0f;
        T coeff[4] = {Traits::Zero(), Traits::Zero(), Traits::Zero(), Traits::Zero()};
    };

    // Value with the infinity modes. Float curves only.
    template <FloatCurveValue U = T> float Evaluate(float time)
    {
        if (m_EvaluationCache.time <= time && time < m_EvaluationCache.timeEnd)
            return EvaluateCache(m_EvaluationCache, time);
        return EvaluateMiss(time);
    }

    // Value with both ends clamped, through its own cache; zero without keys.
    T EvaluateClamped(float time)
    {
        if (m_ClampedCache.time <= time && time < m_ClampedCache.timeEnd)
            return EvaluateCache(m_ClampedCache, time);
        return EvaluateClampedMiss(time);
    }

    // Value with the infinity modes without writing a cache; safe next to other readers.
    template <FloatCurveValue U = T> float EvaluateUncached(float time) const;
    template <FloatCurveValue U = T> float WrapTimeIntoRange(float time) const;

    // The segment holding time, trying the three segments after or before the cache's index first; reads the
    // cache only. There must be at least one key.
    void FindSegment(const Cache& cache, float time, int& left, int& right) const;
    // Fills cache with the cubic of the segment [left, right] (valid key indices), its times moved by offset.
    void ComputeSegmentCache(Cache& cache, int left, int right, float timeOffset) const;
    void InvalidateCache();

    // Index of the inserted key, or -1 when a key already has its time.
    int AddKey(const Key& key);
    // Replaces key index with key; a time within 0.00001 of a neighbour keeps the old time. Float curves only.
    template <FloatCurveValue U = T> int MoveKey(int index, const Key& key);
    // Removes keys [first, last).
    void EraseKeys(int first, int last);
    // Replaces all keys: invalid keys dropped, the rest sorted by time (stable) keeping the first of equal times.
    void AssignKeys(const Key* first, const Key* last);
    // Replaces all keys as scripts do: invalid keys dropped, the rest sorted by time with keys of equal times kept
    // (in any order among themselves).
    void ReplaceKeys(const Key* first, const Key* last);
    // Drops keys whose time or value is infinite or NaN; the caller invalidates the caches.
    void RemoveInvalidKeys();
    // Value and slopes of key index replaced, its time kept; for edits that must keep the keys sorted.
    void SetKeyKeepingTime(int index, const Key& key);

    // (first time, last time); (+infinity, -infinity) without keys.
    std::pair<float, float> GetTimeRange() const;
    // Left key index of the segment strictly inside the key range, else -1.
    int FindSegmentIndex(float time) const;
    int FindSegmentIndexNear(int hint, float time) const;
    template <FloatCurveValue U = T> void ScaleTime(float factor);

    // The script wrap numbering: 2 Repeat, 4 PingPong, 0 the uncached repeat, anything else Clamp (read as 8).
    void SetPreInfinityFromWrapMode(int wrapMode);
    void SetPostInfinityFromWrapMode(int wrapMode);
    int GetPreInfinityAsWrapMode() const { return WrapModeFromInfinity(m_PreInfinity); }
    int GetPostInfinityAsWrapMode() const { return WrapModeFromInfinity(m_PostInfinity); }
    static int32_t InfinityFromWrapMode(int wrapMode);
    static int WrapModeFromInfinity(int32_t mode);

    // Tangent edits: slopes from the neighbouring keys, weight -1 (outgoing side) to 1 (incoming side).
    void SmoothTangents(int index, float weight);
    // As SmoothTangents, the last key being the loop copy of the first.
    void SmoothTangentsLooped(int index, float weight);
    // Adds (time, value) and smooths it and its neighbours; -1 when a key already has that time.
    template <FloatCurveValue U = T> int AddKeySmoothed(float time, float value);
    // Closes the curve into a loop with a copy of the first key at time.
    void AppendLoopKey(float time);

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const Key& GetKey(int index) const { return m_Curve[static_cast<size_t>(index)]; }
    const Keys& GetKeys() const { return m_Curve; }
    int32_t GetPreInfinity() const { return m_PreInfinity; }
    int32_t GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int32_t mode);
    void SetPostInfinity(int32_t mode);
    int32_t GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int32_t order) { m_RotationOrder = order; }
    const Cache& GetEvaluationCache() const { return m_EvaluationCache; }
    const Cache& GetClampedCache() const { return m_ClampedCache; }

private:
    friend struct SerializeTraits<AnimationCurve<T>>;

    static T EvaluateCache(const Cache& cache, float time)
    {
        const float dt = time - cache.time;
        if constexpr (std::is_same_v<T, float>) {
            return ((cache.coeff[0] * dt + cache.coeff[1]) * dt + cache.coeff[2]) * dt + cache.coeff[3];
        } else {
            T result;
            for (int c = 0; c < Traits::kComponents; ++c)
                Traits::Component(result, c) =
                    ((Traits::Component(cache.coeff[0], c) * dt + Traits::Component(cache.coeff[1], c)) * dt +
                     Traits::Component(cache.coeff[2], c)) *
                        dt +
                    Traits::Component(cache.coeff[3], c);
            return result;
        }
    }

    template <FloatCurveValue U = T> float EvaluateMiss(float time);
    T EvaluateClampedMiss(float time);
    // The key range has no length (or its ends are out of order, which only stored data can give).
    bool HasEmptyRange() const { return !(m_Curve.back().time > m_Curve.front().time); }
    // Both slopes of key index from slopeOfComponent(c) per component; nothing for fewer than two keys.
    template <typename SlopeOfComponent> void SetBothSlopes(int index, SlopeOfComponent slopeOfComponent);
    static void SetConstantCache(Cache& cache, int index, float time, float timeEnd, const T& value);

    Cache m_EvaluationCache;
    Cache m_ClampedCache;
    Keys m_Curve;
    int32_t m_PreInfinity = kInfinityClamp;
    int32_t m_PostInfinity = kInfinityClamp;
    int32_t m_RotationOrder = 4;
};

// Bit c set when component c of the segment is stepped (all bits for a value type that steps as a whole).
template <typename T> unsigned SteppedComponents(const Keyframe<T>& left, const Keyframe<T>& right)
{
    using Traits = CurveValueTraits<T>;
    constexpr float kStep = std::numeric_limits<float>::infinity();
    unsigned mask = 0;
    for (int c = 0; c < Traits::kComponents; ++c)
        if (Traits::Component(left.outSlope, c) == kStep || Traits::Component(right.inSlope, c) == kStep)
            mask |= 1u << c;
    if (Traits::kStepsWhole && mask != 0)
        mask = (1u << Traits::kComponents) - 1;
    return mask;
}

extern template class AnimationCurve<float>;
extern template class AnimationCurve<Vector3f>;
extern template class AnimationCurve<Quaternionf>;
