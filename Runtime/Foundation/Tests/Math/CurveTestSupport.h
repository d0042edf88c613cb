#pragma once

#include "Runtime/Foundation/Math/AnimationCurve.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <vector>

inline const float kInf = std::numeric_limits<float>::infinity();
inline const float kNaN = std::numeric_limits<float>::quiet_NaN();

inline Keyframe<float> Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe<float> key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

template <typename T>
AnimationCurve<T> MakeCurve(std::initializer_list<Keyframe<T>> keys, int32_t pre = kInfinityClamp,
                            int32_t post = kInfinityClamp)
{
    AnimationCurve<T> curve;
    curve.AssignKeys(keys.begin(), keys.end());
    curve.SetPreInfinity(pre);
    curve.SetPostInfinity(post);
    return curve;
}

inline AnimationCurve<float> FloatCurve(std::initializer_list<Keyframe<float>> keys, int32_t pre = kInfinityClamp,
                                        int32_t post = kInfinityClamp)
{
    return MakeCurve<float>(keys, pre, post);
}

// Uneven spacing, rising and falling values and slopes of both signs: every segment has a real cubic.
inline AnimationCurve<float> WavyCurve(int32_t pre = kInfinityClamp, int32_t post = kInfinityClamp)
{
    return FloatCurve({Key(0.0f, 0.0f, 0.0f, 1.0f), Key(0.5f, 1.0f, 2.0f, -1.0f), Key(1.25f, -0.5f, 0.0f, 0.0f),
                       Key(2.0f, 0.75f, 1.0f, 3.0f), Key(3.0f, 0.0f, -2.0f, -2.0f)},
                      pre, post);
}

// (time, value) of every key.
inline std::vector<std::pair<float, float>> TimesAndValues(const AnimationCurve<float>& curve)
{
    std::vector<std::pair<float, float>> keys;
    for (const Keyframe<float>& key : curve.GetKeys())
        keys.emplace_back(key.time, key.value);
    return keys;
}
