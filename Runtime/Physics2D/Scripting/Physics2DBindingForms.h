#pragma once

#include "Runtime/Mono/ScriptingBindings.h"

#include <cstdint>
#include <type_traits>

// The shapes most 2D internal calls take: one member of `this` (checked by ScriptingThis), its value converted as
// the managed side passes it. Each form has one template argument, the member, so a table row names it plainly.
namespace Physics2DBindingForms {

template <typename M> struct Member;
template <typename C, typename R> struct Member<R (C::*)() const>
{
    using Class = C;
    using Value = std::decay_t<R>;
};
template <typename C, typename A> struct Member<void (C::*)(A)>
{
    using Class = C;
    using Value = std::decay_t<A>;
};
// An operation of one argument with a result (reaction torque, motor torque, layer tests).
template <typename C, typename R, typename A> struct Member<R (C::*)(A) const>
{
    using Class = C;
    using Value = std::decay_t<R>;
    using Arg = std::decay_t<A>;
};

// Bools and enumerations cross as 32-bit integers.
template <typename V> using ScriptScalar = std::conditional_t<std::is_same_v<V, bool> || std::is_enum_v<V>, int32_t, V>;

template <typename V> ScriptScalar<V> ToScript(V value)
{
    if constexpr (std::is_same_v<V, bool>)
        return ScriptingBool(value);
    else
        return static_cast<ScriptScalar<V>>(value);
}

template <typename V> V FromScript(ScriptScalar<V> value)
{
    if constexpr (std::is_same_v<V, bool>)
        return ScriptingBoolArg(value);
    else
        return static_cast<V>(value);
}

template <auto Get> using ValueOf = typename Member<decltype(Get)>::Value;
template <auto Op> using ArgOf = typename Member<decltype(Op)>::Arg;
template <auto Op> using ClassOf = typename Member<decltype(Op)>::Class;

// get_x / set_x of a scalar.
template <auto Get> ScriptScalar<ValueOf<Get>> GetScalar(MonoObject* self)
{
    return ToScript<ValueOf<Get>>((ScriptingThis<ClassOf<Get>>(self).*Get)());
}
template <auto Set> void SetScalar(MonoObject* self, ScriptScalar<ValueOf<Set>> value)
{
    (ScriptingThis<ClassOf<Set>>(self).*Set)(FromScript<ValueOf<Set>>(value));
}

// INTERNAL_get_x / INTERNAL_set_x of a value type passed by address.
template <auto Get> void GetByAddress(MonoObject* self, ValueOf<Get>* result)
{
    *result = (ScriptingThis<ClassOf<Get>>(self).*Get)();
}
template <auto Set> void SetByAddress(MonoObject* self, const ValueOf<Set>* value)
{
    (ScriptingThis<ClassOf<Set>>(self).*Set)(*value);
}

// An operation of one scalar argument answering a scalar.
template <auto Op> ScriptScalar<ValueOf<Op>> CallScalar(MonoObject* self, ScriptScalar<ArgOf<Op>> argument)
{
    return ToScript<ValueOf<Op>>((ScriptingThis<ClassOf<Op>>(self).*Op)(FromScript<ArgOf<Op>>(argument)));
}

// INTERNAL_CALL_ of an operation from a value type to a value type, both by address.
template <auto Op> void CallByAddress(MonoObject* self, const ArgOf<Op>* argument, ValueOf<Op>* result)
{
    *result = (ScriptingThis<ClassOf<Op>>(self).*Op)(*argument);
}

// An object argument: a null or destroyed one arrives as null, the native operation's null rules apply.
template <typename T> T* ObjectArg(MonoObject* object)
{
    return static_cast<T*>(ScriptingObjectGetCachedPtr(object));
}

} // namespace Physics2DBindingForms
