// Internal calls of the classes whose managed objects own one native value (RectOffset, Gradient,
// AnimationCurve): the constructor's "Init" makes the value, the finalizer's "Cleanup" frees it (on the finalizer
// thread: it only frees), and every other call raises NullReferenceException "GetRef" without one.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/ApplicationScriptBindings.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace {
template <typename T> T& WrappedRef(MonoObject* self)
{
    return ScriptingHandleRef(GetWrappedNative<T>(self));
}

template <typename T> void InitWrapped(MonoObject* self)
{
    if (!self)
        RaiseNullException();
    T* previous = GetWrappedNative<T>(self);
    SetWrappedNativePointer(self, NewWithLabel<T>(kMemScriptingNativeRuntime));
    if (previous)
        DeleteWithLabel(previous, kMemScriptingNativeRuntime);
}

template <typename T> void CleanupWrapped(MonoObject* self)
{
    T* native = GetWrappedNative<T>(self);
    if (!native)
        return;
    SetWrappedNativePointer(self, nullptr);
    DeleteWithLabel(native, kMemScriptingNativeRuntime);
}

// RectOffset
// Offsets made here are listed, so that a pointer a script hands back names one of them or is refused.
std::mutex g_ScriptRectOffsetLock;
std::set<const RectOffset*>& ScriptRectOffsets()
{
    static std::set<const RectOffset*> offsets;
    return offsets;
}
void ListScriptRectOffset(const RectOffset* offset, bool live)
{
    std::lock_guard<std::mutex> lock(g_ScriptRectOffsetLock);
    if (live)
        ScriptRectOffsets().insert(offset);
    else
        ScriptRectOffsets().erase(offset);
}

void RectOffset_Init(MonoObject* self)
{
    if (RectOffset* previous = self ? GetWrappedNative<RectOffset>(self) : nullptr)
        ListScriptRectOffset(previous, false);
    InitWrapped<RectOffset>(self);
    ListScriptRectOffset(GetWrappedNative<RectOffset>(self), true);
}
void RectOffset_Cleanup(MonoObject* self)
{
    if (RectOffset* offset = GetWrappedNative<RectOffset>(self))
        ListScriptRectOffset(offset, false);
    CleanupWrapped<RectOffset>(self);
}
int32_t RectOffset_get_left(MonoObject* self)
{
    return WrappedRef<RectOffset>(self).m_Left;
}
void RectOffset_set_left(MonoObject* self, int32_t value)
{
    WrappedRef<RectOffset>(self).m_Left = value;
}
int32_t RectOffset_get_right(MonoObject* self)
{
    return WrappedRef<RectOffset>(self).m_Right;
}
void RectOffset_set_right(MonoObject* self, int32_t value)
{
    WrappedRef<RectOffset>(self).m_Right = value;
}
int32_t RectOffset_get_top(MonoObject* self)
{
    return WrappedRef<RectOffset>(self).m_Top;
}
void RectOffset_set_top(MonoObject* self, int32_t value)
{
    WrappedRef<RectOffset>(self).m_Top = value;
}
int32_t RectOffset_get_bottom(MonoObject* self)
{
    return WrappedRef<RectOffset>(self).m_Bottom;
}
void RectOffset_set_bottom(MonoObject* self, int32_t value)
{
    WrappedRef<RectOffset>(self).m_Bottom = value;
}
int32_t RectOffset_get_horizontal(MonoObject* self)
{
    const RectOffset& offset = WrappedRef<RectOffset>(self);
    return offset.m_Left + offset.m_Right;
}
int32_t RectOffset_get_vertical(MonoObject* self)
{
    const RectOffset& offset = WrappedRef<RectOffset>(self);
    return offset.m_Top + offset.m_Bottom;
}
// Grown by the offsets (sign 1) or shrunk (sign -1).
Rectf OffsetRect(const RectOffset& offset, const Rectf& rect, float sign)
{
    const float left = sign * static_cast<float>(offset.m_Left);
    const float right = sign * static_cast<float>(offset.m_Right);
    const float top = sign * static_cast<float>(offset.m_Top);
    const float bottom = sign * static_cast<float>(offset.m_Bottom);
    return Rectf(rect.x - left, rect.y - top, rect.width + left + right, rect.height + top + bottom);
}
void RectOffset_INTERNAL_CALL_Add(MonoObject* self, const Rectf* rect, Rectf* result)
{
    *result = OffsetRect(WrappedRef<RectOffset>(self), *rect, 1.0f);
}
void RectOffset_INTERNAL_CALL_Remove(MonoObject* self, const Rectf* rect, Rectf* result)
{
    *result = OffsetRect(WrappedRef<RectOffset>(self), *rect, -1.0f);
}

const char* const kRectOffsetNames[] = {
    "OrbelEngine.RectOffset::Init",
    "OrbelEngine.RectOffset::Cleanup",
    "OrbelEngine.RectOffset::get_left",
    "OrbelEngine.RectOffset::set_left",
    "OrbelEngine.RectOffset::get_right",
    "OrbelEngine.RectOffset::set_right",
    "OrbelEngine.RectOffset::get_top",
    "OrbelEngine.RectOffset::set_top",
    "OrbelEngine.RectOffset::get_bottom",
    "OrbelEngine.RectOffset::set_bottom",
    "OrbelEngine.RectOffset::get_horizontal",
    "OrbelEngine.RectOffset::get_vertical",
    "OrbelEngine.RectOffset::INTERNAL_CALL_Add",
    "OrbelEngine.RectOffset::INTERNAL_CALL_Remove",
    nullptr,
};
const void* const kRectOffsetFunctions[] = {
    reinterpret_cast<const void*>(&RectOffset_Init),
    reinterpret_cast<const void*>(&RectOffset_Cleanup),
    reinterpret_cast<const void*>(&RectOffset_get_left),
    reinterpret_cast<const void*>(&RectOffset_set_left),
    reinterpret_cast<const void*>(&RectOffset_get_right),
    reinterpret_cast<const void*>(&RectOffset_set_right),
    reinterpret_cast<const void*>(&RectOffset_get_top),
    reinterpret_cast<const void*>(&RectOffset_set_top),
    reinterpret_cast<const void*>(&RectOffset_get_bottom),
    reinterpret_cast<const void*>(&RectOffset_set_bottom),
    reinterpret_cast<const void*>(&RectOffset_get_horizontal),
    reinterpret_cast<const void*>(&RectOffset_get_vertical),
    reinterpret_cast<const void*>(&RectOffset_INTERNAL_CALL_Add),
    reinterpret_cast<const void*>(&RectOffset_INTERNAL_CALL_Remove),
};
static_assert(sizeof(kRectOffsetNames) / sizeof(kRectOffsetNames[0]) ==
                  sizeof(kRectOffsetFunctions) / sizeof(kRectOffsetFunctions[0]) + 1,
              "one function per name");

// Gradient
struct ScriptColor
{
    float r, g, b, a;
};

void Gradient_Init(MonoObject* self)
{
    InitWrapped<Gradient>(self);
}
void Gradient_Cleanup(MonoObject* self)
{
    CleanupWrapped<Gradient>(self);
}
void Gradient_INTERNAL_CALL_Evaluate(MonoObject* self, float time, ScriptColor* result)
{
    const Gradient& gradient = WrappedRef<Gradient>(self);
    const PackedColor32 color = gradient.Evaluate(std::clamp(time, 0.0f, 1.0f));
    *result = ScriptColor{color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
}

MonoArray* Gradient_get_colorKeys(MonoObject* self)
{
    const Gradient& gradient = WrappedRef<Gradient>(self);
    dynamic_array<GradientColorKey> keys(kMemTempAlloc);
    for (int index = 0; index < gradient.GetNumColorKeys(); ++index) {
        const PackedColor32 color = gradient.GetKey(index);
        keys.push_back(GradientColorKey{color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, 1.0f,
                                        gradient.GetColorTime(index) / 65535.0f});
    }
    ScriptingArraySlot slot;
    VectorToScriptingArray(keys, slot, GetCommonScriptingClasses().gradientColorKey);
    return slot.array;
}

MonoArray* Gradient_get_alphaKeys(MonoObject* self)
{
    const Gradient& gradient = WrappedRef<Gradient>(self);
    dynamic_array<GradientAlphaKey> keys(kMemTempAlloc);
    for (int index = 0; index < gradient.GetNumAlphaKeys(); ++index)
        keys.push_back(GradientAlphaKey{gradient.GetKey(index).a / 255.0f, gradient.GetAlphaTime(index) / 65535.0f});
    ScriptingArraySlot slot;
    VectorToScriptingArray(keys, slot, GetCommonScriptingClasses().gradientAlphaKey);
    return slot.array;
}

// The keys of a script array: false (logged) for a null array or more than eight keys.
template <typename Key>
bool ReadGradientKeys(MonoArray* array, const char* nullMessage, const char* countMessage, dynamic_array<Key>& keys)
{
    if (!array) {
        ORBEL_ERROR(nullMessage);
        return false;
    }
    const size_t length = ScriptingArrayLength(array);
    if (length > static_cast<size_t>(Gradient::kMaxKeys)) {
        char message[96];
        std::snprintf(message, sizeof(message), countMessage, Gradient::kMaxKeys, static_cast<int>(length));
        ORBEL_ERROR(message);
        return false;
    }
    ScriptingArraySlot slot{array, static_cast<int32_t>(length)};
    if (length && ScriptingArrayElementSize(array) != sizeof(Key))
        return false;
    ScriptingArrayToVector(slot, keys);
    return true;
}
bool ReadGradientColorKeys(MonoArray* array, dynamic_array<GradientColorKey>& keys)
{
    return ReadGradientKeys(array, "SetKeys: Invalid input ColorKey array", "Max number of color keys is %d (given %d)",
                            keys);
}
bool ReadGradientAlphaKeys(MonoArray* array, dynamic_array<GradientAlphaKey>& keys)
{
    return ReadGradientKeys(array, "SetKeys: Invalid input AlphaKey array", "Max number of alpha keys is %d (given %d)",
                            keys);
}

void Gradient_set_colorKeys(MonoObject* self, MonoArray* array)
{
    dynamic_array<GradientColorKey> keys(kMemTempAlloc);
    if (!ReadGradientColorKeys(array, keys))
        return;
    WrappedRef<Gradient>(self).SetColorKeys(keys.data(), static_cast<int>(keys.size()));
}
void Gradient_set_alphaKeys(MonoObject* self, MonoArray* array)
{
    dynamic_array<GradientAlphaKey> keys(kMemTempAlloc);
    if (!ReadGradientAlphaKeys(array, keys))
        return;
    WrappedRef<Gradient>(self).SetAlphaKeys(keys.data(), static_cast<int>(keys.size()));
}
void Gradient_SetKeys(MonoObject* self, MonoArray* colorArray, MonoArray* alphaArray)
{
    dynamic_array<GradientColorKey> colorKeys(kMemTempAlloc);
    dynamic_array<GradientAlphaKey> alphaKeys(kMemTempAlloc);
    if (!ReadGradientColorKeys(colorArray, colorKeys) || !ReadGradientAlphaKeys(alphaArray, alphaKeys))
        return;
    WrappedRef<Gradient>(self).SetKeys(colorKeys.data(), static_cast<int>(colorKeys.size()), alphaKeys.data(),
                                       static_cast<int>(alphaKeys.size()));
}

const char* const kGradientNames[] = {
    "OrbelEngine.Gradient::Init",
    "OrbelEngine.Gradient::Cleanup",
    "OrbelEngine.Gradient::INTERNAL_CALL_Evaluate",
    "OrbelEngine.Gradient::get_colorKeys",
    "OrbelEngine.Gradient::set_colorKeys",
    "OrbelEngine.Gradient::get_alphaKeys",
    "OrbelEngine.Gradient::set_alphaKeys",
    "OrbelEngine.Gradient::SetKeys",
    nullptr,
};
const void* const kGradientFunctions[] = {
    reinterpret_cast<const void*>(&Gradient_Init),
    reinterpret_cast<const void*>(&Gradient_Cleanup),
    reinterpret_cast<const void*>(&Gradient_INTERNAL_CALL_Evaluate),
    reinterpret_cast<const void*>(&Gradient_get_colorKeys),
    reinterpret_cast<const void*>(&Gradient_set_colorKeys),
    reinterpret_cast<const void*>(&Gradient_get_alphaKeys),
    reinterpret_cast<const void*>(&Gradient_set_alphaKeys),
    reinterpret_cast<const void*>(&Gradient_SetKeys),
};
static_assert(sizeof(kGradientNames) / sizeof(kGradientNames[0]) ==
                  sizeof(kGradientFunctions) / sizeof(kGradientFunctions[0]) + 1,
              "one function per name");

// AnimationCurve. The managed key carries a tangent mode after the four floats the curve keeps: keys are copied
// float by float, at the managed element's own width.
using CurveKey = Keyframe<float>;

struct ScriptKeyframe
{
    float time, value, inTangent, outTangent;
    int32_t tangentMode;
};

CurveKey FromScriptKey(const ScriptKeyframe& key)
{
    CurveKey copied(key.time, key.value);
    copied.inSlope = key.inTangent;
    copied.outSlope = key.outTangent;
    return copied;
}

ScriptKeyframe ToScriptKey(const CurveKey& key)
{
    return ScriptKeyframe{key.time, key.value, key.inSlope, key.outSlope, 0};
}

// The keys of a managed Keyframe array; none for a null array or elements narrower than a key.
void ReadScriptKeys(MonoArray* keys, dynamic_array<CurveKey>& copied)
{
    if (!keys)
        return;
    const size_t width = ScriptingArrayElementSize(keys);
    if (width < sizeof(float) * 4)
        return;
    const size_t length = ScriptingArrayLength(keys);
    copied.resize_uninitialized(length);
    const uint8_t* elements = ScriptingArrayElements(keys);
    for (size_t index = 0; index < length; ++index) {
        ScriptKeyframe key{};
        std::memcpy(&key, elements + index * width, std::min(width, sizeof(key)));
        copied[index] = FromScriptKey(key);
    }
}

void SetCurveKeys(ScriptAnimationCurve& curve, MonoArray* keys)
{
    dynamic_array<CurveKey> copied(kMemTempAlloc);
    ReadScriptKeys(keys, copied);
    curve.ReplaceKeys(copied.begin(), copied.end());
}

// An index outside the keys raises IndexOutOfRangeException with the member's name: a negative one before `this`
// is looked at, one past the end after.
void CheckNotNegative(int32_t index, const char* member)
{
    if (index < 0)
        RaiseIndexOutOfRangeException("%s", member);
}
ScriptAnimationCurve& CurveWithKey(MonoObject* self, int32_t index, const char* member)
{
    CheckNotNegative(index, member);
    ScriptAnimationCurve& curve = WrappedRef<ScriptAnimationCurve>(self);
    if (index >= curve.GetKeyCount())
        RaiseIndexOutOfRangeException("%s", member);
    return curve;
}

void AnimationCurve_Init(MonoObject* self, MonoArray* keys)
{
    InitWrapped<ScriptAnimationCurve>(self);
    if (keys)
        SetCurveKeys(WrappedRef<ScriptAnimationCurve>(self), keys);
}
void AnimationCurve_Cleanup(MonoObject* self)
{
    CleanupWrapped<ScriptAnimationCurve>(self);
}
float AnimationCurve_Evaluate(MonoObject* self, float time)
{
    return WrappedRef<ScriptAnimationCurve>(self).Evaluate(time);
}
int32_t AnimationCurve_AddKey(MonoObject* self, float time, float value)
{
    return WrappedRef<ScriptAnimationCurve>(self).AddKeySmoothed(time, value);
}
int32_t AnimationCurve_INTERNAL_CALL_AddKey_Internal(MonoObject* self, const ScriptKeyframe* key)
{
    return WrappedRef<ScriptAnimationCurve>(self).AddKey(FromScriptKey(*key));
}
int32_t AnimationCurve_INTERNAL_CALL_MoveKey(MonoObject* self, int32_t index, const ScriptKeyframe* key)
{
    return CurveWithKey(self, index, "MoveKey").MoveKey(index, FromScriptKey(*key));
}
void AnimationCurve_RemoveKey(MonoObject* self, int32_t index)
{
    CurveWithKey(self, index, "RemoveKey").EraseKeys(index, index + 1);
}
int32_t AnimationCurve_get_length(MonoObject* self)
{
    return WrappedRef<ScriptAnimationCurve>(self).GetKeyCount();
}
void AnimationCurve_SetKeys(MonoObject* self, MonoArray* keys)
{
    SetCurveKeys(WrappedRef<ScriptAnimationCurve>(self), keys);
}
void AnimationCurve_INTERNAL_CALL_GetKey_Internal(MonoObject* self, int32_t index, ScriptKeyframe* key)
{
    *key = ToScriptKey(CurveWithKey(self, index, "GetKey").GetKey(index));
}
MonoArray* AnimationCurve_GetKeys(MonoObject* self)
{
    const ScriptAnimationCurve& curve = WrappedRef<ScriptAnimationCurve>(self);
    MonoArray* array = NewScriptingArray(GetCommonScriptingClasses().keyframe, size_t(curve.GetKeyCount()));
    if (!array || !curve.GetKeyCount())
        return array;
    const size_t width = ScriptingArrayElementSize(array);
    uint8_t* elements = ScriptingArrayElements(array);
    for (int index = 0; index < curve.GetKeyCount(); ++index) {
        const ScriptKeyframe key = ToScriptKey(curve.GetKey(index));
        std::memcpy(elements + size_t(index) * width, &key, std::min(width, sizeof(key)));
    }
    return array;
}
void AnimationCurve_SmoothTangents(MonoObject* self, int32_t index, float weight)
{
    CurveWithKey(self, index, "SmoothTangents").SmoothTangents(index, weight);
}
int32_t AnimationCurve_get_preWrapMode(MonoObject* self)
{
    return WrappedRef<ScriptAnimationCurve>(self).GetPreInfinityAsWrapMode();
}
void AnimationCurve_set_preWrapMode(MonoObject* self, int32_t mode)
{
    WrappedRef<ScriptAnimationCurve>(self).SetPreInfinityFromWrapMode(mode);
}
int32_t AnimationCurve_get_postWrapMode(MonoObject* self)
{
    return WrappedRef<ScriptAnimationCurve>(self).GetPostInfinityAsWrapMode();
}
void AnimationCurve_set_postWrapMode(MonoObject* self, int32_t mode)
{
    WrappedRef<ScriptAnimationCurve>(self).SetPostInfinityFromWrapMode(mode);
}

const char* const kAnimationCurveNames[] = {
    "OrbelEngine.AnimationCurve::Init",
    "OrbelEngine.AnimationCurve::Cleanup",
    "OrbelEngine.AnimationCurve::Evaluate",
    "OrbelEngine.AnimationCurve::AddKey",
    "OrbelEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal",
    "OrbelEngine.AnimationCurve::INTERNAL_CALL_MoveKey",
    "OrbelEngine.AnimationCurve::RemoveKey",
    "OrbelEngine.AnimationCurve::get_length",
    "OrbelEngine.AnimationCurve::SetKeys",
    "OrbelEngine.AnimationCurve::INTERNAL_CALL_GetKey_Internal",
    "OrbelEngine.AnimationCurve::GetKeys",
    "OrbelEngine.AnimationCurve::SmoothTangents",
    "OrbelEngine.AnimationCurve::get_preWrapMode",
    "OrbelEngine.AnimationCurve::set_preWrapMode",
    "OrbelEngine.AnimationCurve::get_postWrapMode",
    "OrbelEngine.AnimationCurve::set_postWrapMode",
    nullptr,
};
const void* const kAnimationCurveFunctions[] = {
    InternalCallEntry(&AnimationCurve_Init),
    InternalCallEntry(&AnimationCurve_Cleanup),
    InternalCallEntry(&AnimationCurve_Evaluate),
    InternalCallEntry(&AnimationCurve_AddKey),
    InternalCallEntry(&AnimationCurve_INTERNAL_CALL_AddKey_Internal),
    InternalCallEntry(&AnimationCurve_INTERNAL_CALL_MoveKey),
    InternalCallEntry(&AnimationCurve_RemoveKey),
    InternalCallEntry(&AnimationCurve_get_length),
    InternalCallEntry(&AnimationCurve_SetKeys),
    InternalCallEntry(&AnimationCurve_INTERNAL_CALL_GetKey_Internal),
    InternalCallEntry(&AnimationCurve_GetKeys),
    InternalCallEntry(&AnimationCurve_SmoothTangents),
    InternalCallEntry(&AnimationCurve_get_preWrapMode),
    InternalCallEntry(&AnimationCurve_set_preWrapMode),
    InternalCallEntry(&AnimationCurve_get_postWrapMode),
    InternalCallEntry(&AnimationCurve_set_postWrapMode),
};
static_assert(sizeof(kAnimationCurveNames) / sizeof(kAnimationCurveNames[0]) ==
                  sizeof(kAnimationCurveFunctions) / sizeof(kAnimationCurveFunctions[0]) + 1,
              "one function per name");
} // namespace

bool IsLiveScriptRectOffset(const RectOffset* offset)
{
    std::lock_guard<std::mutex> lock(g_ScriptRectOffsetLock);
    return ScriptRectOffsets().count(offset) != 0;
}

void RegisterRectOffsetBindings()
{
    RegisterInternalCallFamily(kRectOffsetNames, kRectOffsetFunctions);
}

void RegisterGradientBindings()
{
    RegisterInternalCallFamily(kGradientNames, kGradientFunctions);
}

void RegisterAnimationCurveBindings()
{
    RegisterInternalCallFamily(kAnimationCurveNames, kAnimationCurveFunctions);
}
