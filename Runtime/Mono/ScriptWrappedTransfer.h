#pragma once

#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Foundation/Math/Gradient.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/TransferCommands.h"

#include <vector>

// Script fields of classes that scripts hold as objects but the engine stores as values: each managed object owns
// one native value through the pointer right after its object header, and a field is stored as that value in
// the engine's own form. Executors copy whole values through the pointer; they never replace or free it.

struct CommonScriptingClasses;
using ScriptAnimationCurve = AnimationCurve<float>;

enum ScriptWrappedKind : int32_t
{
    kScriptWrappedNone = 0,
    kScriptWrappedRectOffset,
    kScriptWrappedGradient,
    kScriptWrappedAnimationCurve,
    kScriptWrappedGUIStyle,
};

// The wrapped kind of a class by identity; GUIStyle only while the GUI module's interface is published.
ScriptWrappedKind FindScriptWrappedKind(MonoClass* klass, const CommonScriptingClasses& common);

// The native value of a wrapped object; null for a null object or one that owns no value (counted as a null field).
void* GetWrappedNativePointer(MonoObject* object);
void SetWrappedNativePointer(MonoObject* object, void* native);
template <typename W> W* GetWrappedNative(MonoObject* object)
{
    return static_cast<W*>(GetWrappedNativePointer(object));
}

// Runs the managed GUIStyle's "InternalOnAfterDeserialize" (searched in its bases too) on the object, when the
// class has it; a throw is logged.
void InvokeGUIStyleAfterRead(MonoObject* object);

// The executor of a wrapped field, and of arrays and lists of a wrapped element class, for the mode; null where the
// mode has none (the reference pass for kinds that hold no references).
template <typename Mode> TransferCommandExecutor GetWrappedFieldExecutor(ScriptWrappedKind kind);
template <typename Mode> TransferCommandExecutor GetWrappedArrayExecutor(ScriptWrappedKind kind);
// Whether values of the kind hold object references (only styles do).
inline bool WrappedKindHoldsReferences(ScriptWrappedKind kind)
{
    return kind == kScriptWrappedGUIStyle;
}

// Vectors of native values for the element-array executors (each thread keeps one per kind between reads).
template <typename W> using WrappedVector = std::vector<W, stl_allocator<W, kMemSerialization>>;

// A null element (or one without native value) gives a default value. Elements the vector already has keep their
// storage.
void ScriptingArrayToVector(const ScriptingArraySlot& slot, WrappedVector<RectOffset>& vector);
void ScriptingArrayToVector(const ScriptingArraySlot& slot, WrappedVector<Gradient>& vector);
void ScriptingArrayToVector(const ScriptingArraySlot& slot, WrappedVector<ScriptAnimationCurve>& vector);
void ScriptingArrayToVector(const ScriptingArraySlot& slot, WrappedVector<GUIStyle>& vector);
// A new array when the count differs; null elements get new objects; every element's native value is overwritten.
void VectorToScriptingArray(const WrappedVector<RectOffset>& vector, ScriptingArraySlot& slot, MonoClass* elementClass);
void VectorToScriptingArray(const WrappedVector<Gradient>& vector, ScriptingArraySlot& slot, MonoClass* elementClass);
void VectorToScriptingArray(const WrappedVector<ScriptAnimationCurve>& vector, ScriptingArraySlot& slot,
                            MonoClass* elementClass);
void VectorToScriptingArray(const WrappedVector<GUIStyle>& vector, ScriptingArraySlot& slot, MonoClass* elementClass);
