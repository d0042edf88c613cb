#pragma once

// Internal calls made from member pointers: each reads `this` through ScriptingThis (NullReferenceException with
// an empty message for a null or destroyed object, before any effect) and converts scalars and value records as
// the managed side passes them.
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/Scripting/PhysicsScriptBindings.h"

#include <cstdint>
#include <type_traits>

namespace physics_bindings {
template <typename M> struct Member;
template <typename C, typename R, typename... A> struct Member<R (C::*)(A...)>
{
    using Class = C;
    using Result = R;
    using First = std::tuple_element_t<0, std::tuple<A..., void>>;
};
template <typename C, typename R, typename... A> struct Member<R (C::*)(A...) const> : Member<R (C::*)(A...)>
{
};

// How a native argument type arrives: bools and enumerations as 32 bits, records through a pointer.
template <typename A, typename = void> struct ScriptArg
{
    using Decayed = std::remove_cvref_t<A>;
    using Type = const Decayed*;
    static const Decayed& From(Type value) { return *value; }
};
template <> struct ScriptArg<float>
{
    using Type = float;
    static float From(float value) { return value; }
};
template <> struct ScriptArg<bool>
{
    using Type = int32_t;
    static bool From(int32_t value) { return ScriptingBoolArg(value); }
};
template <typename A> struct ScriptArg<A, std::enable_if_t<std::is_integral_v<A> || std::is_enum_v<A>>>
{
    using Type = int32_t;
    static A From(int32_t value) { return static_cast<A>(value); }
};

template <typename R> auto ToScript(const R& value)
{
    if constexpr (std::is_same_v<R, bool>)
        return ScriptingBool(value);
    else if constexpr (std::is_integral_v<R> || std::is_enum_v<R>)
        return static_cast<int32_t>(value);
    else
        return value;
}

template <auto Getter> using ClassOf = typename Member<decltype(Getter)>::Class;
template <auto Getter> using ResultOf = std::remove_cvref_t<typename Member<decltype(Getter)>::Result>;
template <auto Setter> using ArgOf = typename ScriptArg<typename Member<decltype(Setter)>::First>::Type;

// get_X: a scalar returned by value.
template <auto Getter> auto Get(MonoObject* self)
{
    return ToScript((ScriptingThis<ClassOf<Getter>>(self).*Getter)());
}
// set_X and the value setters: the argument as its native type.
template <auto Setter> void Set(MonoObject* self, ArgOf<Setter> value)
{
    using Native = typename Member<decltype(Setter)>::First;
    (ScriptingThis<ClassOf<Setter>>(self).*Setter)(ScriptArg<Native>::From(value));
}
// INTERNAL_get_X: a value record written into the caller's storage.
template <auto Getter> void GetValue(MonoObject* self, ResultOf<Getter>* value)
{
    *value = (ScriptingThis<ClassOf<Getter>>(self).*Getter)();
}
// A method without arguments.
template <auto Method> auto Call(MonoObject* self)
{
    if constexpr (std::is_void_v<typename Member<decltype(Method)>::Result>)
        (ScriptingThis<ClassOf<Method>>(self).*Method)();
    else
        return ToScript((ScriptingThis<ClassOf<Method>>(self).*Method)());
}
// A public field read and written as it is.
template <typename C, typename V, V C::*Field> void GetField(MonoObject* self, V* value)
{
    *value = ScriptingThis<C>(self).*Field;
}
template <typename C, typename V, V C::*Field> void SetField(MonoObject* self, const V* value)
{
    ScriptingThis<C>(self).*Field = *value;
}

// Members without effect: 0 or false after the object test, or without it.
template <typename C, typename R> R NoEffectGet(MonoObject* self)
{
    ScriptingThis<C>(self);
    return R(0);
}
template <typename C, typename R> void NoEffectSet(MonoObject* self, R)
{
    ScriptingThis<C>(self);
}
template <typename R> R NoEffectStaticGet()
{
    return R(0);
}
template <typename R> void NoEffectStaticSet(R)
{
}
template <typename R> R NoEffectUntestedGet(MonoObject*)
{
    return R(0);
}
template <typename R> void NoEffectUntestedSet(MonoObject*, R)
{
}

// An engine-object argument: its native object, or null for a null or destroyed one.
template <typename T> T* NativeArg(MonoObject* object)
{
    return static_cast<T*>(ScriptingObjectGetCachedPtr(object));
}
template <typename T> MonoObject* ManagedOf(const PPtr<T>& reference)
{
    return ScriptingWrapperFor(static_cast<Object*>(reference.Resolve()));
}

// One row of the physics module's table.
using PhysicsBinding = PhysicsBindingRow;
} // namespace physics_bindings

// The rows of one family; RegisterPhysicsBindings walks them in table order.
struct PhysicsBindingSpan
{
    const physics_bindings::PhysicsBinding* rows;
    size_t count;
};
