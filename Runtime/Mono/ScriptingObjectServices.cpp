#include "Runtime/Mono/ScriptingObjectServices.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyWalk.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"

#include <cstdio>
#include <vector>

namespace {
// The tag of a name; -1 when not defined. The name is copied into the buffer for the caller's message.
int LookUpTag(MonoString* name, char* nameOut, size_t nameOutSize)
{
    const EngineString text = ScriptingStringArg(name).ToUTF8();
    std::snprintf(nameOut, nameOutSize, "%s", text.c_str());
    TagManager* tags = GetTagManager();
    return tags ? tags->StringToTag(text) : -1;
}

MonoObject* ReportAddComponentFailure(const EngineString& error, int gameObjectID)
{
    const int named = gameObjectID != 0 && ResolveNullable(gameObjectID) ? gameObjectID : 0;
    ReportMessage(error.c_str(), 0, "", __LINE__, kReportLog, named);
    return nullptr;
}

MonoObject* ManagedInstanceOf(Component& component)
{
    return component.GetClassID() == MonoBehaviour::kClassID ? static_cast<MonoObject*>(component.GetManagedObject())
                                                             : nullptr;
}

bool CallScriptMethod(MonoObject* instance, const char* methodName, MonoObject* value, int contextID)
{
    MonoClass* klass = Mono().mono_object_get_class(instance);
    ScriptingMethod method = FindMethodInClass(klass, methodName, 1, kFindInstanceOnly);
    const bool takesValue = static_cast<bool>(method);
    if (!method)
        method = FindMethodInClass(klass, methodName, 0, kFindInstanceOnly);
    if (!method)
        return false;
    ManagedCall call(method);
    call.SetTarget(instance);
    call.SetLogObject(contextID);
    if (takesValue)
        call.AddObject(value);
    call.Invoke(nullptr);
    return true;
}

bool GameObjectMatchesQuery(GameObject& gameObject, const ComponentQuery& query)
{
    return query.includeInactive || gameObject.IsActive();
}

// The game objects a query searches, in search order.
void CollectQueryGameObjects(const ComponentQuery& query, std::vector<int>& ids)
{
    GameObject& start = *query.gameObject;
    ids.push_back(start.GetInstanceID());
    if (!query.recursive)
        return;
    Transform* transform = start.QueryTransform();
    if (!transform)
        return;
    if (query.searchUpwards == 1) {
        UpwardWalkGuard<Transform> guard(transform);
        for (Transform* parent = transform->GetParent(); guard.Admits(parent); parent = parent->GetParent())
            if (GameObject* owner = parent->GetGameObjectPtr(); owner && GameObjectMatchesQuery(*owner, query))
                ids.push_back(owner->GetInstanceID());
        return;
    }
    std::vector<Transform*> stack;
    for (size_t index = transform->GetChildrenCount(); index > 0; --index)
        stack.push_back(&transform->GetChild(index - 1));
    while (!stack.empty()) {
        Transform* current = stack.back();
        stack.pop_back();
        GameObject* owner = current->GetGameObjectPtr();
        if (!owner || (!query.includeInactive && !owner->IsSelfActive()))
            continue;
        ids.push_back(owner->GetInstanceID());
        for (size_t index = current->GetChildrenCount(); index > 0; --index)
            stack.push_back(&current->GetChild(index - 1));
    }
}

void AddToManagedList(MonoObject* list, MonoObject* item)
{
    ManagedCall call(FindMethodInClass(Mono().mono_object_get_class(list), "Add", 1, kFindInstanceOnly));
    call.SetTarget(list);
    call.AddObject(item);
    call.Invoke(nullptr);
}

void ClearManagedList(MonoObject* list)
{
    ManagedCall call(FindMethodInClass(Mono().mono_object_get_class(list), "Clear", 0, kFindInstanceOnly));
    call.SetTarget(list);
    call.Invoke(nullptr);
}
} // namespace

int ScriptTagNameToTag(MonoString* name)
{
    if (!name)
        RaiseNullExceptionWithMessage("Tag: tag name is null.");
    char text[kScriptingExceptionMessageSize];
    const int tag = LookUpTag(name, text, sizeof(text));
    if (tag == -1)
        RaiseEngineException("Tag: %s is not defined.", text);
    return tag;
}

MonoObject* AddComponentFromScriptByName(GameObject* gameObject, const char* className)
{
    if (!gameObject)
        return ReportAddComponentFailure(EngineString("Can't add component to a game object that is gone."), 0);
    EngineString error;
    Component* component = AddComponentByName(*gameObject, className, &error);
    if (!component)
        return ReportAddComponentFailure(error, gameObject->GetInstanceID());
    return ScriptingWrapperFor(component);
}

MonoObject* AddComponentFromScriptByType(GameObject* gameObject, MonoObject* type)
{
    MonoClass* klass = ScriptingClassFromSystemType(type);
    if (!klass) {
        ReportMessage("AddComponent asking for invalid type", 0, "", __LINE__, kReportWarning);
        return nullptr;
    }
    int classID = -1;
    MonoClass* scriptClass = nullptr;
    MonoClass* behaviourClass = HasCommonScriptingClasses() ? GetCommonScriptingClasses().monoBehaviour : nullptr;
    if (behaviourClass && Mono().mono_class_is_subclass_of(klass, behaviourClass, 0)) {
        classID = MonoBehaviour::kClassID;
        scriptClass = klass;
        // The script record carries the checks (abstract, generic, ...) the add runs before it makes anything.
        MonoManager* manager = GetMonoManager();
        if (manager && !manager->FindScriptByClass(klass))
            CreateMonoScriptForClass(klass);
    } else {
        classID = ClassNameToClassID(Mono().mono_class_get_name(klass));
        if (classID < 0) {
            const EngineString message = FormatString(
                "AddComponent asking for \"%s\" which is not a Orbel engine type.", Mono().mono_class_get_name(klass));
            ReportMessage(message.c_str(), 0, "", __LINE__, kReportWarning);
            return nullptr;
        }
    }
    if (!gameObject)
        return ReportAddComponentFailure(EngineString("Can't add component to a game object that is gone."), 0);
    const int gameObjectID = gameObject->GetInstanceID();
    EngineString error;
    Component* component = AddComponent(*gameObject, classID, scriptClass, &error);
    if (!component)
        return ReportAddComponentFailure(error, gameObjectID);
    return ScriptingWrapperFor(component);
}

bool SendMessageToScripts(GameObject& gameObject, const char* methodName, MonoObject* value)
{
    if (!gameObject.IsActive())
        return false;
    const int gameObjectID = gameObject.GetInstanceID();
    bool called = false;
    for (size_t index = 0; index < gameObject.GetComponentCount(); ++index) {
        Component& component = gameObject.GetComponentAtIndex(index);
        if (MonoObject* instance = ManagedInstanceOf(component))
            called |= CallScriptMethod(instance, methodName, value, component.GetInstanceID());
        if (FindObjectInInstanceIDMap(gameObjectID) != &gameObject)
            break;
    }
    return called;
}

void SendMessageUpwardsToScripts(GameObject& gameObject, const char* methodName, MonoObject* value)
{
    std::vector<int> ancestors;
    UpwardWalkGuard<Transform> guard(gameObject.QueryTransform());
    if (Transform* transform = gameObject.QueryTransform())
        for (Transform* parent = transform->GetParent(); guard.Admits(parent); parent = parent->GetParent())
            ancestors.push_back(parent->GetInstanceID());
    SendMessageToScripts(gameObject, methodName, value);
    for (int id : ancestors) {
        Transform* parent = static_cast<Transform*>(FindObjectInInstanceIDMap(id));
        if (parent && parent->GetGameObjectPtr() && parent->GetGameObjectPtr()->IsActive())
            SendMessageToScripts(*parent->GetGameObjectPtr(), methodName, value);
    }
}

void BroadcastMessageToScripts(GameObject& gameObject, const char* methodName, MonoObject* value)
{
    std::vector<int> pending{gameObject.GetInstanceID()};
    while (!pending.empty()) {
        GameObject* current = static_cast<GameObject*>(FindObjectInInstanceIDMap(pending.back()));
        pending.pop_back();
        if (!current)
            continue;
        std::vector<int> children;
        if (Transform* transform = current->QueryTransform())
            for (size_t index = 0; index < transform->GetChildrenCount(); ++index)
                if (GameObject* child = transform->GetChild(index).GetGameObjectPtr())
                    children.push_back(child->GetInstanceID());
        SendMessageToScripts(*current, methodName, value);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

MonoObject* RunComponentQuery(const ComponentQuery& query)
{
    MonoClass* klass = ScriptingClassFromSystemType(query.type);
    if (!klass)
        RaiseArgumentException("Type cannot be null.");
    std::vector<int> gameObjects;
    CollectQueryGameObjects(query, gameObjects);
    std::vector<Object*> found;
    for (int id : gameObjects) {
        GameObject* gameObject = static_cast<GameObject*>(FindObjectInInstanceIDMap(id));
        for (size_t index = 0; gameObject && index < gameObject->GetComponentCount(); ++index) {
            Component& component = gameObject->GetComponentAtIndex(index);
            if (!ComponentIsOfScriptingClass(component, klass))
                continue;
            if (query.singleResult)
                return ScriptingWrapperFor(&component);
            found.push_back(&component);
        }
    }
    if (query.singleResult)
        return nullptr;
    if (query.resultList) {
        ClearManagedList(query.resultList);
        for (Object* component : found)
            if (MonoObject* wrapper = ScriptingWrapperFor(component))
                AddToManagedList(query.resultList, wrapper);
        return nullptr;
    }
    MonoClass* elementClass = query.arrayTypedByRequest ? klass : GetCommonScriptingClasses().component;
    return reinterpret_cast<MonoObject*>(FillScriptingObjectArray(elementClass, found.data(), found.size()));
}

MonoObject* GetComponentFastPathImpl(GameObject& gameObject, MonoObject* type)
{
    ComponentQuery query;
    query.gameObject = &gameObject;
    query.type = type;
    query.singleResult = true;
    query.includeInactive = true;
    return RunComponentQuery(query);
}
