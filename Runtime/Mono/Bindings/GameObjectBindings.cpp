// The internal calls of OrbelEngine.GameObject.
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/Scene.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"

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

MonoObject* GameObject_FindGameObjectWithTag(MonoString* tag)
{
    return ScriptingWrapperFor(FindGameObjectWithTag(ScriptTagNameToTag(tag)));
}

MonoObject* GameObject_FindGameObjectsWithTag(MonoString* tag)
{
    const int number = ScriptTagNameToTag(tag);
    dynamic_array<GameObject*> found;
    FindGameObjectsWithTag(number, found);
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* gameObjectClass = manager ? manager->GetClassForClassID(GameObject::kClassID) : nullptr;
    if (!gameObjectClass)
        return nullptr;
    static_assert(sizeof(GameObject*) == sizeof(Object*));
    return reinterpret_cast<MonoObject*>(
        FillScriptingObjectArray(gameObjectClass, reinterpret_cast<Object* const*>(found.data()), found.size()));
}

MonoObject* GameObject_Find(MonoString* path)
{
    Transform* found = Transform::FindFromActiveGameObjects(ScriptingStringArg(path).ToUTF8().c_str());
    return found ? ScriptingWrapperFor(found->GetGameObjectPtr()) : nullptr;
}

void GameObject_GetComponentFastPath(MonoObject* self, MonoObject* type, intptr_t slotEnd)
{
    WriteComponentFastPathResult(ScriptingThis<GameObject>(self), type, slotEnd);
}

MonoObject* RunGameObjectQuery(MonoObject* self, MonoObject* type, bool recursive, bool singleResult, bool includeInactive,
                     int upwards, bool typedArray, MonoObject* resultList)
{
    ComponentQuery query;
    query.gameObject = &ScriptingThis<GameObject>(self);
    query.type = type;
    query.resultList = resultList;
    query.recursive = recursive;
    query.singleResult = singleResult;
    query.includeInactive = includeInactive;
    query.searchUpwards = upwards;
    query.arrayTypedByRequest = typedArray;
    return RunComponentQuery(query);
}

MonoObject* GameObject_GetComponent(MonoObject* self, MonoObject* type)
{
    return RunGameObjectQuery(self, type, false, true, true, 0, true, nullptr);
}

MonoObject* GameObject_GetComponentInChildren(MonoObject* self, MonoObject* type, int32_t includeInactive)
{
    return RunGameObjectQuery(self, type, true, true, ScriptingBoolArg(includeInactive), 0, true, nullptr);
}

MonoObject* GameObject_GetComponentInParent(MonoObject* self, MonoObject* type)
{
    return RunGameObjectQuery(self, type, true, true, false, 1, true, nullptr);
}

MonoObject* GameObject_GetComponentsInternal(MonoObject* self, MonoObject* type, int32_t typedArray,
                                             int32_t recursive, int32_t includeInactive, int32_t reverse,
                                             MonoObject* resultList)
{
    return RunGameObjectQuery(self, type, ScriptingBoolArg(recursive), false, ScriptingBoolArg(includeInactive),
                    ScriptingBoolArg(reverse) ? 1 : 0, ScriptingBoolArg(typedArray), resultList);
}

MonoObject* GameObject_GetComponentByName(MonoObject* self, MonoString* typeName)
{
    GameObject& gameObject = ScriptingThis<GameObject>(self);
    return GetComponentByTypeName(gameObject, ScriptingStringArg(typeName).ToUTF8().c_str());
}

MonoObject* GameObject_get_transform(MonoObject* self)
{
    GameObject& gameObject = ScriptingThis<GameObject>(self);
    if (gameObject.GetComponentCount() == 0)
        return nullptr;
    return ScriptingWrapperFor(gameObject.GetComponentPtrAtIndex(0));
}

int32_t GameObject_get_layer(MonoObject* self)
{
    return static_cast<int32_t>(ScriptingThis<GameObject>(self).GetLayer());
}

// Negative layers wrap to large unsigned values, which the game object refuses with its error.
void GameObject_set_layer(MonoObject* self, int32_t layer)
{
    ScriptingThis<GameObject>(self).SetLayer(static_cast<uint32_t>(layer));
}

void GameObject_SetActive(MonoObject* self, int32_t value)
{
    ScriptingThis<GameObject>(self).SetActive(ScriptingBoolArg(value));
}

int32_t GameObject_get_activeSelf(MonoObject* self)
{
    return ScriptingThis<GameObject>(self).IsSelfActive() ? 1 : 0;
}

int32_t GameObject_get_activeInHierarchy(MonoObject* self)
{
    return ScriptingThis<GameObject>(self).IsActive() ? 1 : 0;
}

void GameObject_SetActiveRecursively(MonoObject* self, int32_t state)
{
    ScriptingThis<GameObject>(self).SetActiveRecursively(ScriptingBoolArg(state));
}

// Static batching does not exist in this player: the flags read false and writes are dropped,
// after the usual check of the object.
int32_t GameObject_AlwaysFalse(MonoObject* self)
{
    ScriptingThisObject(self);
    return 0;
}

void GameObject_IgnoredFlag(MonoObject* self, int32_t)
{
    ScriptingThisObject(self);
}

MonoString* GameObject_get_tag(MonoObject* self)
{
    GameObject& gameObject = ScriptingThis<GameObject>(self);
    TagManager* tags = GetTagManager();
    bool undefined = true;
    MonoString* result = nullptr;
    {
        const EngineString name = tags ? tags->TagToString(gameObject.GetTag()) : EngineString();
        undefined = name.empty();
        if (!undefined)
            result = ScriptingStringFromUTF8WithLength(name.c_str(), name.size());
    }
    // Raised only once the name is gone: a raise skips the destructors of this frame.
    if (undefined)
        RaiseEngineException("GameObject has undefined tag!");
    return result;
}

void GameObject_set_tag(MonoObject* self, MonoString* tag)
{
    GameObject& gameObject = ScriptingThis<GameObject>(self);
    gameObject.SetTag(static_cast<uint16_t>(ScriptTagNameToTag(tag)));
}

int32_t GameObject_CompareTag(MonoObject* self, MonoString* tag)
{
    GameObject& gameObject = ScriptingThis<GameObject>(self);
    return gameObject.GetTag() == ScriptTagNameToTag(tag) ? 1 : 0;
}

void GameObject_INTERNAL_get_scene(MonoObject* self, int32_t* handle)
{
    GameObject& gameObject = ScriptingThis<GameObject>(self);
    Transform* transform = gameObject.QueryTransform();
    Scene* scene = transform ? transform->GetScene() : nullptr;
    *handle = scene ? scene->GetHandle() : 0;
}

void GameObjectSendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, ScriptMessageSender send)
{
    SendScriptMessageFromBinding(ScriptingThis<GameObject>(self), methodName, value, send);
}

// The send options are accepted and not used: a message nobody receives is not reported.
void GameObject_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t)
{
    GameObjectSendMessage(self, methodName, value, &SendMessageUpwardsToScripts);
}

void GameObject_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t)
{
    GameObjectSendMessage(self, methodName, value, &SendMessageToScripts);
}

void GameObject_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t)
{
    GameObjectSendMessage(self, methodName, value, &BroadcastMessageToScripts);
}

const char* const kGameObjectNames[] = {
    "OrbelEngine.GameObject::Internal_CreateGameObject",
    "OrbelEngine.GameObject::CreatePrimitive",
    "OrbelEngine.GameObject::AddComponentInternal",
    "OrbelEngine.GameObject::Internal_AddComponentWithType",
    "OrbelEngine.GameObject::FindGameObjectWithTag",
    "OrbelEngine.GameObject::FindGameObjectsWithTag",
    "OrbelEngine.GameObject::Find",
    "OrbelEngine.GameObject::GetComponentFastPath",
    "OrbelEngine.GameObject::GetComponent",
    "OrbelEngine.GameObject::GetComponentInChildren",
    "OrbelEngine.GameObject::GetComponentInParent",
    "OrbelEngine.GameObject::GetComponentsInternal",
    "OrbelEngine.GameObject::GetComponentByName",
    "OrbelEngine.GameObject::get_transform",
    "OrbelEngine.GameObject::get_layer",
    "OrbelEngine.GameObject::set_layer",
    "OrbelEngine.GameObject::SetActive",
    "OrbelEngine.GameObject::set_active",
    "OrbelEngine.GameObject::get_activeSelf",
    "OrbelEngine.GameObject::get_active",
    "OrbelEngine.GameObject::get_activeInHierarchy",
    "OrbelEngine.GameObject::SetActiveRecursively",
    "OrbelEngine.GameObject::get_isStatic",
    "OrbelEngine.GameObject::get_isStaticBatchable",
    "OrbelEngine.GameObject::set_isStatic",
    "OrbelEngine.GameObject::get_tag",
    "OrbelEngine.GameObject::set_tag",
    "OrbelEngine.GameObject::CompareTag",
    "OrbelEngine.GameObject::INTERNAL_get_scene",
    "OrbelEngine.GameObject::SendMessageUpwards",
    "OrbelEngine.GameObject::SendMessage",
    "OrbelEngine.GameObject::BroadcastMessage",
    nullptr,
};

const void* const kGameObjectFunctions[] = {
    InternalCallEntry(&GameObject_Internal_CreateGameObject),
    InternalCallEntry(&GameObject_CreatePrimitive),
    InternalCallEntry(&GameObject_AddComponentInternal),
    InternalCallEntry(&GameObject_Internal_AddComponentWithType),
    InternalCallEntry(&GameObject_FindGameObjectWithTag),
    InternalCallEntry(&GameObject_FindGameObjectsWithTag),
    InternalCallEntry(&GameObject_Find),
    InternalCallEntry(&GameObject_GetComponentFastPath),
    InternalCallEntry(&GameObject_GetComponent),
    InternalCallEntry(&GameObject_GetComponentInChildren),
    InternalCallEntry(&GameObject_GetComponentInParent),
    InternalCallEntry(&GameObject_GetComponentsInternal),
    InternalCallEntry(&GameObject_GetComponentByName),
    InternalCallEntry(&GameObject_get_transform),
    InternalCallEntry(&GameObject_get_layer),
    InternalCallEntry(&GameObject_set_layer),
    InternalCallEntry(&GameObject_SetActive),
    InternalCallEntry(&GameObject_SetActive),
    InternalCallEntry(&GameObject_get_activeSelf),
    InternalCallEntry(&GameObject_get_activeInHierarchy),
    InternalCallEntry(&GameObject_get_activeInHierarchy),
    InternalCallEntry(&GameObject_SetActiveRecursively),
    InternalCallEntry(&GameObject_AlwaysFalse),
    InternalCallEntry(&GameObject_AlwaysFalse),
    InternalCallEntry(&GameObject_IgnoredFlag),
    InternalCallEntry(&GameObject_get_tag),
    InternalCallEntry(&GameObject_set_tag),
    InternalCallEntry(&GameObject_CompareTag),
    InternalCallEntry(&GameObject_INTERNAL_get_scene),
    InternalCallEntry(&GameObject_SendMessageUpwards),
    InternalCallEntry(&GameObject_SendMessage),
    InternalCallEntry(&GameObject_BroadcastMessage),
};
static_assert(sizeof(kGameObjectNames) / sizeof(kGameObjectNames[0]) ==
                  sizeof(kGameObjectFunctions) / sizeof(kGameObjectFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterGameObjectBindings()
{
    RegisterInternalCallFamily(kGameObjectNames, kGameObjectFunctions);
}
