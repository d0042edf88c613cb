// Internal calls of OrbelEngine.Component.
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"

namespace {
const char kDetachedComponentMessage[] = "The component is not attached to any game object!";

// The component's game object; a detached component raises instead of reaching through the missing link.
GameObject& ThisGameObject(MonoObject* self)
{
    GameObject* gameObject = ScriptingThis<Component>(self).GetGameObjectPtr();
    if (!gameObject)
        RaiseEngineException("%s", kDetachedComponentMessage);
    return *gameObject;
}

MonoObject* Component_get_transform(MonoObject* self)
{
    GameObject& gameObject = ThisGameObject(self);
    if (gameObject.GetComponentCount() == 0)
        return nullptr;
    return ScriptingWrapperFor(gameObject.GetComponentPtrAtIndex(0));
}

MonoObject* Component_get_gameObject(MonoObject* self)
{
    return ScriptingWrapperFor(ScriptingThis<Component>(self).GetGameObjectPtr());
}

void Component_GetComponentFastPath(MonoObject* self, MonoObject* type, intptr_t slotEnd)
{
    WriteComponentFastPathResult(ThisGameObject(self), type, slotEnd);
}

MonoObject* Component_GetComponent(MonoObject* self, MonoString* typeName)
{
    GameObject& gameObject = ThisGameObject(self);
    return GetComponentByTypeName(gameObject, ScriptingStringArg(typeName).ToUTF8().c_str());
}

void Component_GetComponentsForListInternal(MonoObject* self, MonoObject* searchType, MonoObject* resultList)
{
    ComponentQuery query;
    query.gameObject = &ThisGameObject(self);
    query.type = searchType;
    query.resultList = resultList;
    query.includeInactive = true;
    RunComponentQuery(query);
}

int32_t Component_CompareTag(MonoObject* self, MonoString* tag)
{
    GameObject& gameObject = ThisGameObject(self);
    return gameObject.GetTag() == ScriptTagNameToTag(tag) ? 1 : 0;
}

void SendScriptMessage(MonoObject* self, MonoString* methodName, MonoObject* value, ScriptMessageSender send)
{
    SendScriptMessageFromBinding(ThisGameObject(self), methodName, value, send);
}

bool SendMessageToGameObject(GameObject& gameObject, const char* methodName, MonoObject* value)
{
    return SendMessageToScripts(gameObject, methodName, value);
}

// The send options are accepted and not used: a message nobody receives is not reported.
void Component_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t)
{
    SendScriptMessage(self, methodName, value, &SendMessageUpwardsToScripts);
}

void Component_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t)
{
    SendScriptMessage(self, methodName, value, &SendMessageToGameObject);
}

void Component_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t)
{
    SendScriptMessage(self, methodName, value, &BroadcastMessageToScripts);
}

const char* const kComponentNames[] = {
    "OrbelEngine.Component::get_transform",
    "OrbelEngine.Component::get_gameObject",
    "OrbelEngine.Component::GetComponentFastPath",
    "OrbelEngine.Component::GetComponent",
    "OrbelEngine.Component::GetComponentsForListInternal",
    "OrbelEngine.Component::CompareTag",
    "OrbelEngine.Component::SendMessageUpwards",
    "OrbelEngine.Component::SendMessage",
    "OrbelEngine.Component::BroadcastMessage",
    nullptr,
};

const void* const kComponentFunctions[] = {
    reinterpret_cast<const void*>(&Component_get_transform),
    reinterpret_cast<const void*>(&Component_get_gameObject),
    reinterpret_cast<const void*>(&Component_GetComponentFastPath),
    reinterpret_cast<const void*>(&Component_GetComponent),
    reinterpret_cast<const void*>(&Component_GetComponentsForListInternal),
    reinterpret_cast<const void*>(&Component_CompareTag),
    reinterpret_cast<const void*>(&Component_SendMessageUpwards),
    reinterpret_cast<const void*>(&Component_SendMessage),
    reinterpret_cast<const void*>(&Component_BroadcastMessage),
};
static_assert(sizeof(kComponentNames) / sizeof(kComponentNames[0]) ==
                  sizeof(kComponentFunctions) / sizeof(kComponentFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterComponentBindings()
{
    RegisterInternalCallFamily(kComponentNames, kComponentFunctions);
}
