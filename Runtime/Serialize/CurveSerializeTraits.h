#pragma once

#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Foundation/Math/Gradient.h"
#include "Runtime/Serialize/ColorSerializeTraits.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

// The stored forms of curves and gradients. The value types live in Foundation, below the transfer protocol,
// like the other math values; their traits are here.

// "Keyframe": "time", then "value", "inSlope", "outSlope" of the curve's value type.
template <typename T> struct SerializeTraits<Keyframe<T>>
{
    static const char* GetTypeString() { return "Keyframe"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr size_t kMinimumStoredSize = sizeof(float) + 3 * MinimumStoredSize<T>();
    template <typename TransferFunction> static void Transfer(Keyframe<T>& key, TransferFunction& transfer)
    {
        transfer.Transfer(key.time, "time");
        transfer.Transfer(key.value, "value");
        transfer.Transfer(key.inSlope, "inSlope");
        transfer.Transfer(key.outSlope, "outSlope");
    }
};

static_assert(sizeof(Keyframe<Vector3f>) == 40 && sizeof(Keyframe<Quaternionf>) == 52,
              "vector and quaternion keys lie in memory as they are stored");

// "AnimationCurve" (version 2): the keys and the three modes; the caches are never stored, and a read
// invalidates them. Stored keys are kept in their order (evaluation stays in bounds for any order), but a key
// whose time is infinite or NaN is dropped: it has no place on the curve, and every value evaluated near it
// would be NaN. Values are kept as stored (a NaN limit, for one, limits nothing).
template <typename T> struct SerializeTraits<AnimationCurve<T>>
{
    static const char* GetTypeString() { return "AnimationCurve"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr size_t kMinimumStoredSize = 4 * sizeof(int32_t);
    template <typename TransferFunction> static void Transfer(AnimationCurve<T>& curve, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // Vector and quaternion keys are stored as they lie in memory (40 and 52 bytes): the native reader takes
        // a curve's keys as one block.
        constexpr bool kKeysAreOneBlock = std::is_same_v<T, Vector3f> || std::is_same_v<T, Quaternionf>;
        if constexpr (kKeysAreOneBlock && requires { transfer.TransferArrayAsOneBlock(curve.m_Curve); })
            transfer.TransferArrayAsOneBlock(curve.m_Curve);
        else
            transfer.Transfer(curve.m_Curve, "m_Curve");
        transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity");
        transfer.Transfer(curve.m_RotationOrder, "m_RotationOrder");
        if constexpr (TransferFunction::kIsReading) {
            auto& keys = curve.m_Curve;
            auto* end =
                std::remove_if(keys.begin(), keys.end(), [](const auto& key) { return !std::isfinite(key.time); });
            keys.resize_uninitialized(static_cast<size_t>(end - keys.begin()));
            curve.InvalidateCache();
        }
    }
};

// "GradientNEW": eight key words, eight colour and eight alpha times, the two counts, then alignment to 4 (66
// bytes of data). Every read ends with the counts repaired.
template <> struct SerializeTraits<Gradient>
{
    static const char* GetTypeString() { return "GradientNEW"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr size_t kMinimumStoredSize = 66;
    template <typename TransferFunction> static void Transfer(Gradient& gradient, TransferFunction& transfer)
    {
        static const char* const kKeyNames[] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kColorTimeNames[] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                      "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimeNames[] = {"atime0", "atime1", "atime2", "atime3",
                                                      "atime4", "atime5", "atime6", "atime7"};
        for (int index = 0; index < Gradient::kMaxKeys; ++index)
            transfer.Transfer(gradient.m_Keys[index], kKeyNames[index]);
        for (int index = 0; index < Gradient::kMaxKeys; ++index)
            transfer.Transfer(gradient.m_ColorTimes[index], kColorTimeNames[index]);
        for (int index = 0; index < Gradient::kMaxKeys; ++index)
            transfer.Transfer(gradient.m_AlphaTimes[index], kAlphaTimeNames[index]);
        transfer.Transfer(gradient.m_NumColorKeys, "m_NumColorKeys");
        transfer.Transfer(gradient.m_NumAlphaKeys, "m_NumAlphaKeys");
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
            gradient.RepairKeyCounts();
    }
};
