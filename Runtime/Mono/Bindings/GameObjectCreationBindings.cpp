// The internal calls of OrbelEngine.GameObject that create game objects and add components.
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"

namespace {
// A null name keeps the default name; the calling managed object becomes the new game object's wrapper.
void GameObject_Internal_CreateGameObject(MonoObject* self, MonoString* name)
{
    GameObject* gameObject = nullptr;
    if (name)
        gameObject = CreateGameObjectFromScript(ScriptingStringArg(name).ToUTF8().c_str());
    else
        gameObject = CreateGameObjectFromScript(nullptr);
    if (gameObject && self)
        AttachScriptingWrapper(self, gameObject);
}

MonoObject* GameObject_CreatePrimitive(int32_t type)
{
    return ScriptingWrapperFor(CreatePrimitive(type));
}

MonoObject* GameObject_AddComponentInternal(MonoObject* self, MonoString* className)
{
    GameObject& gameObject = ScriptingThis<GameObject>(self);
    return AddComponentFromScriptByName(&gameObject, ScriptingStringArg(className).ToUTF8().c_str());
}

MonoObject* GameObject_Internal_AddComponentWithType(MonoObject* self, MonoObject* type)
{
    return AddComponentFromScriptByType(&ScriptingThis<GameObject>(self), type);
}

const char* const kGameObjectCreationNames[] = {
    "OrbelEngine.GameObject::Internal_CreateGameObject",
    "OrbelEngine.GameObject::CreatePrimitive",
    "OrbelEngine.GameObject::AddComponentInternal",
    "OrbelEngine.GameObject::Internal_AddComponentWithType",
    nullptr,
};

const void* const kGameObjectCreationFunctions[] = {
    reinterpret_cast<const void*>(&GameObject_Internal_CreateGameObject),
    reinterpret_cast<const void*>(&GameObject_CreatePrimitive),
    reinterpret_cast<const void*>(&GameObject_AddComponentInternal),
    reinterpret_cast<const void*>(&GameObject_Internal_AddComponentWithType),
};
static_assert(sizeof(kGameObjectCreationNames) / sizeof(kGameObjectCreationNames[0]) ==
                  sizeof(kGameObjectCreationFunctions) / sizeof(kGameObjectCreationFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterGameObjectCreationBindings()
{
    RegisterInternalCallFamily(kGameObjectCreationNames, kGameObjectCreationFunctions);
}
