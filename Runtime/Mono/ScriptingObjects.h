#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Utilities/UTF16String.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Serialize/TransferFlags.h"

#include <atomic>
#include <cstring>

class GameObject;
class Object;

// The runtime's answers to the object model: wrapper handles, the scripts' log event and the rect transform's
// reapply call. Installed at runtime start, removed at shutdown before the domain stops.
void InstallScriptingObjectServices();
void RemoveScriptingObjectServices();

namespace scripting_object_fields {
// The native-pointer field's offset, published with the engine Object class that names it (null until looked up
// or after the class map changed); read inline by every liveness test.
extern std::atomic<MonoClass*> g_FieldsClass;
extern std::atomic<int> g_CachedPtrOffset;
Object* LookUpCachedPtr(MonoObject* object);
} // namespace scripting_object_fields

// Managed engine objects keep the instance ID and the native pointer in two fields of the engine's Object class;
// both are found through the runtime's field offsets. Null or 0 for a null object or before the engine assembly
// is loaded.
inline Object* ScriptingObjectGetCachedPtr(MonoObject* object)
{
    using namespace scripting_object_fields;
    if (!object)
        return nullptr;
    if (!g_FieldsClass.load(std::memory_order_acquire))
        return LookUpCachedPtr(object);
    const int offset = g_CachedPtrOffset.load(std::memory_order_relaxed);
    if (offset < 0)
        return nullptr;
    Object* pointer;
    std::memcpy(&pointer, reinterpret_cast<const char*>(object) + offset, sizeof(pointer));
    return pointer;
}
// The engine Object class's field offsets are looked up again on next use (the class map changed).
void InvalidateEngineObjectFields();
int ScriptingObjectGetInstanceID(MonoObject* object);

// The managed wrapper of an engine object, made on first request (never for script components, whose managed
// object comes with their script). Null for null and for a class without a managed class.
MonoObject* ScriptingWrapperFor(Object* object);
// Attaches under the object-creation lock; when another thread attached first, its wrapper is returned.
MonoObject* AttachScriptingWrapper(MonoObject* managed, Object* object);
MonoObject* ScriptingWrapperForInstanceID(int instanceID);
// A stored reference turned into a managed object. With kTransferOnLoadingThread (a stored file's object being
// read) the object is never loaded: one in the instance-ID map is wrapped, else the object of the load in progress,
// created unread when not read yet (the file reference mapping's hook; without one, only an object already read).
constexpr int kTransferOnLoadingThread = kLoadModeOne;
MonoObject* InstanceIDToScriptingObject(int instanceID, int transferFlags);
// Detaches every live object's wrapper (before a domain load).
void DetachAllScriptingWrappers();

// "Object.Destroy": with a delay of 0 or less a behaviour is disabled at once, and so are the behaviours of a game
// object and of its direct children's game objects; the destruction itself is always delayed.
void DestroyObjectFromScript(Object* object, float delay);

// "ScriptableObject.CreateInstance" by type and by name: a new script object without a game object, reset and
// awoken; null (with the reason reported) when the class or script is no ScriptableObject.
MonoObject* CreateScriptableObjectFromType(MonoObject* type, bool awake);
MonoObject* CreateScriptableObjectByName(const char* className);
// The managed ScriptableObject constructor: an object made with "new" gets its native half here, with a warning.
void CheckScriptableObjectConstruction(MonoObject* object);

// A component of the game object by engine class name, by script name or by full script class name; null when
// there is none (also for a script component without an instance).
MonoObject* GetComponentByTypeName(GameObject& gameObject, const char* typeName);

// A native record that owns a script-visible wrapper through a pinned handle (0 for none); its owner frees the
// handle when the record goes.
struct ScriptingHandleHolder
{
    uint32_t handle = 0;
};
// The holder's wrapper: the handle's target while it has one, else a new object of the class (no constructor) whose
// first field is the holder's address, kept by a new pinned handle. Null for a null holder or class.
MonoObject* GetOrCreateHandleObject(ScriptingHandleHolder* holder, MonoClass* klass);

// What the crash reporter's stack walk learns of a managed frame.
struct ManagedFrameInfo
{
    EngineString methodName;
    EngineString fullMethodName;
    EngineString imageName;
    EngineString sourceFile;
    int line = 0;
};
// False unless a MonoManager and a current domain exist and the runtime knows the address.
bool GetManagedFrameInfo(const void* instructionAddress, ManagedFrameInfo& info);

// Unloads a single asset at once; reports scene objects, game objects, components and bundles. Script
// components are never unloaded here until script types exist.
void UnloadAsset(Object* object);

// Runs the first parameterless constructor the object's own class declares; the logged form reports an exception.
void RunDefaultConstructor(MonoObject* object, MonoObject** exception);
void RunDefaultConstructorLogged(MonoObject* object);

// The native class ID of a managed class: -1 when it does not derive from the engine's Object. A script class
// named like an engine class maps to MonoBehaviour (114).
int GetClassIDForScriptingClass(MonoClass* klass);
MonoClass* ScriptingClassFromSystemType(MonoObject* type);
// The managed type object of a class in the current domain, null for null.
MonoObject* ScriptingTypeObjectForClass(MonoClass* klass);
// mode 0 includes assets, 1 scene objects only, 2 also hidden objects (hide flag value 4).
MonoArray* FindAllObjectsOfType(MonoObject* type, int mode);

// The element count of a one-dimensional managed array (the word after the header and the bounds pointer).
// 0 for a null array.
size_t ScriptingArrayLength(MonoArray* array);

// Overwrites the array's visible length (its header's length field); never more than it was made with.
void SetScriptingArrayLength(MonoArray* array, size_t length);
// The current managed domain; null without the runtime.
MonoDomain* GetScriptingDomain();

// Thread table of four entries; a thread that attaches again only counts up. AttachThreadToScripting attaches to
// the root domain; both give the thread's ID in the table, 0 when the table is full or there is no domain.
int AttachThreadToScripting();
int AttachCurrentThreadToDomain(MonoDomain* domain);
bool DetachThreadFromScripting();
bool DetachCurrentThreadFromDomain();
bool IsThreadAttachedToScripting();

// Strings.
MonoString* ScriptingStringFromUTF8(const char* utf8);
MonoString* ScriptingStringFromUTF16(const uint16_t* characters, uint32_t count);
EngineString ScriptingStringToStdString(MonoString* string);
int ScriptingStringLength(MonoString* string);
const uint16_t* ScriptingStringCharacters(MonoString* string);
MonoString* ToManagedString(const UTF16String& text);
// Refers to the managed characters without copying; the string must stay reachable while the text is used.
void BorrowManagedString(UTF16String& text, MonoString* string);

// Methods.
enum FindMethodFlags : int
{
    kFindInstanceOnly = 1,
    kFindStaticOnly = 2,
    kFindParameterless = 4,
    kFindNoBaseClasses = 8,
};
ScriptingMethod MakeScriptingMethod(MonoMethod* method);
ScriptingMethod FindMethodInClass(MonoClass* klass, const char* name, int parameterCount, int flags);
// The first instance method of that name (any parameters) in the class or its bases, stopping before the stop class:
// an engine base whose empty virtual methods must not count as the script's own.
ScriptingMethod FindMethodInHierarchy(const char* name, MonoClass* klass, MonoClass* stop);
// Steps from a generic class or a constructed generic class to its base until a plain class or the stop class.
MonoClass* SkipParameterizedClasses(MonoClass* klass, MonoClass* stop);
int GetMethodParameterCount(MonoMethod* method);
