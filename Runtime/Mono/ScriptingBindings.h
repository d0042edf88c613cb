#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <cstdint>

class GameObject;
class Object;

// The rules every internal call follows: arguments are converted, `this` is checked, the engine is called and
// the result converted back. A raise never returns and skips every C++ destructor of the binding's frame, so a
// binding raises only while it owns nothing (no engine string, no lock).

// A managed string argument. Null reads as the empty text; the text ends at its first U+0000.
class ScriptingStringArg
{
public:
    explicit ScriptingStringArg(MonoString* string) : m_String(string) {}
    bool IsNull() const { return m_String == nullptr; }
    EngineString ToUTF8() const;

private:
    MonoString* m_String;
};

// A UTF-8 result of a given length; text the runtime rejects becomes "" (never null).
MonoString* ScriptingStringFromUTF8WithLength(const char* utf8, size_t length);

// A bool as the managed side takes it back.
inline int32_t ScriptingBool(bool value)
{
    return value ? 1 : 0;
}

// A managed boolean arrives as 32 bits of which only the lowest byte counts.
inline bool ScriptingBoolArg(int32_t value)
{
    return (value & 0xFF) != 0;
}

// `this` of an instance member: the wrapper's native object, or NullReferenceException with an empty message.
inline Object& ScriptingThisObject(MonoObject* self)
{
    Object* native = ScriptingObjectGetCachedPtr(self);
    if (!native)
        RaiseNullException();
    return *native;
}
template <typename T> T& ScriptingThis(MonoObject* self)
{
    return static_cast<T&>(ScriptingThisObject(self));
}

// `this` of a handle class (a managed class that owns native data through a pointer field, not an engine object):
// the native data, or NullReferenceException "GetRef" when it was released or never made.
template <typename T> T& ScriptingHandleRef(T* native)
{
    if (!native)
        RaiseNullExceptionWithMessage("GetRef");
    return *native;
}

// Creates an array of the element class and stores a wrapper per object; the slots after them are null.
MonoArray* FillScriptingObjectArray(MonoClass* elementClass, Object* const* objects, size_t count);

// Shared by the Component and GameObject families. The fast-path query writes its result (null first) into the
// pointer-sized slot that ends at slotEnd; a message goes out with the name converted, the options unused.
void WriteComponentFastPathResult(GameObject& gameObject, MonoObject* type, intptr_t slotEnd);
using ScriptMessageSender = bool (*)(GameObject& gameObject, const char* methodName, MonoObject* value);
void SendScriptMessageFromBinding(GameObject& gameObject, MonoString* methodName, MonoObject* value,
                                  ScriptMessageSender send);

// A native function as a table entry of a family.
template <typename Function> const void* InternalCallEntry(Function function)
{
    return reinterpret_cast<const void*>(function);
}

// One family of internal calls: names ended by null and a parallel table of native functions.
void RegisterInternalCallFamily(const char* const* names, const void* const* functions);
void AddInternalCall(const char* name, const void* function);

// Registration routines of the families built so far, in the core table's order.
void RegisterObjectBindings();
void RegisterComponentBindings();
void RegisterGameObjectBindings();
void RegisterTransformBindings();
void RegisterMonoBehaviourBindings();
void RegisterCoroutineBindings();
void RegisterTimeBindings();
void RegisterPlayerPrefsBindings();
void RegisterBehaviourBindings();
void RegisterTextAssetBindings();
// The camera family's two members served here; the camera bindings add the rest to it.
void RegisterCameraBindings();

// Members of features this player lacks (the Java native interface of another platform): each returns the
// neutral value of its kind at once, without reading its arguments. Null is a pointer-wide zero, for handles,
// objects, strings and arrays alike.
enum class StubResultKind
{
    Null,
    Zero32,
    Zero64,
    False,
    ZeroFloat,
    ZeroDouble,
    Nothing,
};
struct StubBinding
{
    const char* name;
    StubResultKind kind;
};
const StubBinding* GetAbsentFeatureStubs(size_t& count);
// Joins the first core family.
void RegisterAbsentFeatureStubBindings();

// The core families in their fixed order; a family not built yet has no routine. RegisterAllInternalCalls
// walks it, then runs the module registrations (InternalCalls.h).
struct InternalCallFamilyEntry
{
    const char* family;
    void (*registration)();
};
const InternalCallFamilyEntry* GetCoreInternalCallFamilies(size_t& count);
// Fills the entry of a family whose calls live in an area above the scripting runtime; false for a name the table
// lacks. Takes effect at the next RegisterAllInternalCalls.
bool SetCoreInternalCallFamilyRegistration(const char* family, void (*registration)());
