// Internal calls of OrbelEngine.Object.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectPersistence.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <new>

namespace {
enum FindObjectsMode : int
{
    kFindAllObjects = 0,
    kFindSceneObjects = 1,
};

MonoArray* Object_FindObjectsOfType(MonoObject* type)
{
    return FindAllObjectsOfType(type, kFindSceneObjects);
}

MonoArray* Object_FindObjectsOfTypeIncludingAssets(MonoObject* type)
{
    return FindAllObjectsOfType(type, kFindAllObjects);
}

void Object_Destroy(MonoObject* object, float delay)
{
    DestroyObjectFromScript(ResolveNullable(ScriptingObjectGetInstanceID(object)), delay);
}

// The flag is accepted and does not reach the checks.
void Object_DestroyImmediate(MonoObject* object, int32_t /*allowDestroyingAssets*/)
{
    DelayedDestroyCallback(ScriptingObjectGetCachedPtr(object), nullptr);
}

MonoString* Object_ToString(MonoObject* object)
{
    const EngineString text = ObjectToString(ScriptingObjectGetCachedPtr(object));
    return ScriptingStringFromUTF8WithLength(text.data(), text.size());
}

// A clone that cannot get its memory is reported and reaches the script as the runtime's out-of-memory exception.
// The raise comes after the handler: the runtime unwinds past the native frames, which must own nothing then.
template <typename MakeClone> MonoObject* CloneForScript(MakeClone makeClone)
{
    Object* clone = nullptr;
    bool outOfMemory = false;
    try {
        clone = makeClone();
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    if (outOfMemory) {
        ORBEL_ERROR("Out of memory while cloning an object");
        RaiseManagedException("System", "OutOfMemoryException", "Out of memory while cloning an object");
    }
    return ScriptingWrapperFor(clone);
}

MonoObject* Object_Internal_CloneSingle(MonoObject* source)
{
    Object* original = ScriptingObjectGetCachedPtr(source);
    return CloneForScript([original] { return CloneObject(original); });
}

MonoObject* Object_INTERNAL_CALL_Internal_InstantiateSingle(MonoObject* source, const Vector3f* position,
                                                            const Quaternionf* rotation)
{
    Object* original = ScriptingObjectGetCachedPtr(source);
    const Vector3f worldPosition = *position;
    const Quaternionf worldRotation = *rotation;
    return CloneForScript(
        [original, worldPosition, worldRotation] { return InstantiateObject(original, worldPosition, worldRotation); });
}

MonoString* Object_get_name(MonoObject* self)
{
    const char* name = ScriptingThisObject(self).GetName();
    return ScriptingStringFromUTF8(name);
}

void Object_set_name(MonoObject* self, MonoString* name)
{
    Object& object = ScriptingThisObject(self);
    object.SetName(ScriptingStringArg(name).ToUTF8().c_str());
}

int32_t Object_get_hideFlags(MonoObject* self)
{
    return ScriptingThisObject(self).GetHideFlags();
}

void Object_set_hideFlags(MonoObject* self, int32_t flags)
{
    ScriptingThisObject(self).SetHideFlags(flags);
}

int32_t Object_DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    if (instanceID == 0)
        return 0;
    const bool live = FindObjectInInstanceIDMapThreadSafe(instanceID) != nullptr;
    // A stored object counts without being loaded.
    return live || HasObjectForInstanceID(instanceID) ? 1 : 0;
}

const char* const kObjectNames[] = {
    "OrbelEngine.Object::FindObjectsOfType",
    "OrbelEngine.Object::FindSceneObjectsOfType",
    "OrbelEngine.Object::FindObjectsOfTypeIncludingAssets",
    "OrbelEngine.Object::Destroy",
    "OrbelEngine.Object::DestroyObject",
    "OrbelEngine.Object::DestroyImmediate",
    "OrbelEngine.Object::ToString",
    "OrbelEngine.Object::Internal_CloneSingle",
    "OrbelEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle",
    "OrbelEngine.Object::get_name",
    "OrbelEngine.Object::set_name",
    "OrbelEngine.Object::get_hideFlags",
    "OrbelEngine.Object::set_hideFlags",
    "OrbelEngine.Object::DoesObjectWithInstanceIDExist",
    nullptr,
};

const void* const kObjectFunctions[] = {
    reinterpret_cast<const void*>(&Object_FindObjectsOfType),
    reinterpret_cast<const void*>(&Object_FindObjectsOfType),
    reinterpret_cast<const void*>(&Object_FindObjectsOfTypeIncludingAssets),
    reinterpret_cast<const void*>(&Object_Destroy),
    reinterpret_cast<const void*>(&Object_Destroy),
    reinterpret_cast<const void*>(&Object_DestroyImmediate),
    reinterpret_cast<const void*>(&Object_ToString),
    reinterpret_cast<const void*>(&Object_Internal_CloneSingle),
    reinterpret_cast<const void*>(&Object_INTERNAL_CALL_Internal_InstantiateSingle),
    reinterpret_cast<const void*>(&Object_get_name),
    reinterpret_cast<const void*>(&Object_set_name),
    reinterpret_cast<const void*>(&Object_get_hideFlags),
    reinterpret_cast<const void*>(&Object_set_hideFlags),
    reinterpret_cast<const void*>(&Object_DoesObjectWithInstanceIDExist),
};
static_assert(sizeof(kObjectNames) / sizeof(kObjectNames[0]) ==
                  sizeof(kObjectFunctions) / sizeof(kObjectFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterObjectBindings()
{
    RegisterInternalCallFamily(kObjectNames, kObjectFunctions);
}
