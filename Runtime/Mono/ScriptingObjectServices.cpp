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
#include "Runtime/Mono/ScriptingManager.h"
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

// How a component is tested against the searched type, decided once per query: engine classes by class ID
// (derivation for an open class, equality for a sealed one), script classes by script class, interfaces by the
// component's managed class.
class ComponentMatcher
{
public:
    explicit ComponentMatcher(MonoClass* klass) : m_Class(klass)
    {
        const int tag = GetScriptingClassTag(klass);
        if (IsValidScriptingClassTag(tag)) {
            m_Kind = IsSealedScriptingClassTag(tag) ? kSealedEngineClass : kEngineClass;
            m_ClassID = ClassIDFromScriptingClassTag(tag);
        } else {
            m_Kind = Mono().mono_orbel_class_is_interface(klass) ? kInterface : kScriptClass;
        }
    }

    bool Matches(const Component& component) const
    {
        switch (m_Kind) {
        case kEngineClass: return IsDerivedFromClassID(component.GetClassID(), m_ClassID);
        case kSealedEngineClass: return component.GetClassID() == m_ClassID;
        case kScriptClass: {
            if (component.GetClassID() != MonoBehaviour::kClassID)
                return false;
            MonoClass* scriptClass = static_cast<const MonoBehaviour&>(component).GetClass();
            return scriptClass && Mono().mono_class_is_subclass_of(scriptClass, m_Class, 0);
        }
        default: return ComponentIsOfScriptingClass(component, m_Class);
        }
    }

private:
    enum Kind
    {
        kEngineClass,
        kSealedEngineClass,
        kScriptClass,
        kInterface,
    };
    MonoClass* m_Class;
    Kind m_Kind = kScriptClass;
    int m_ClassID = -1;
};

bool GameObjectMatchesQuery(GameObject& gameObject, const ComponentQuery& query)
{
    return query.includeInactive || gameObject.IsActive();
}

// The game objects a query searches, in search order.
void CollectQueryGameObjects(const ComponentQuery& query, std::vector<int>& ids)
{
    GameObject& start = *query.gameObject;
    // Searching upwards, an inactive start is skipped like any inactive ancestor.
    if (!query.recursive || query.searchUpwards != 1 || GameObjectMatchesQuery(start, query))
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

namespace {
bool GameObjectAlive(int gameObjectID, const GameObject& gameObject)
{
    return FindObjectInInstanceIDMap(gameObjectID) == &gameObject;
}

// Each script component of the game object with the method gets the call; stops when a call destroyed the game
// object. Returns whether there was a receiver; destroyedOut tells whether the object is gone.
bool SendToComponents(GameObject& gameObject, const char* methodName, MonoObject* value, bool& destroyedOut)
{
    const int gameObjectID = gameObject.GetInstanceID();
    bool received = false;
    destroyedOut = false;
    for (size_t index = 0; index < gameObject.GetComponentCount(); ++index) {
        Component* component = gameObject.GetComponentPtrAtIndex(index);
        if (!component || component->GetClassID() != MonoBehaviour::kClassID)
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(*component);
        const ScriptingMethod method = behaviour.FindMethod(methodName);
        if (!method)
            continue;
        behaviour.InvokeMethodOrCoroutineChecked(method, value);
        received = true;
        if (!GameObjectAlive(gameObjectID, gameObject)) {
            destroyedOut = true;
            return true;
        }
    }
    return received;
}
} // namespace

bool SendMessageToScripts(GameObject& gameObject, const char* methodName, MonoObject* value)
{
    if (!gameObject.IsActive())
        return false;
    bool destroyed = false;
    return SendToComponents(gameObject, methodName, value, destroyed);
}

bool SendMessageUpwardsToScripts(GameObject& gameObject, const char* methodName, MonoObject* value)
{
    std::vector<int> ancestors;
    UpwardWalkGuard<Transform> guard(gameObject.QueryTransform());
    if (Transform* transform = gameObject.QueryTransform())
        for (Transform* parent = transform->GetParent(); guard.Admits(parent); parent = parent->GetParent())
            ancestors.push_back(parent->GetInstanceID());
    const int gameObjectID = gameObject.GetInstanceID();
    bool received = SendMessageToScripts(gameObject, methodName, value);
    // An object destroyed at once ends the walk: the links taken before may lead through destroyed objects.
    if (!GameObjectAlive(gameObjectID, gameObject))
        return true;
    for (int id : ancestors) {
        Transform* parent = static_cast<Transform*>(FindObjectInInstanceIDMap(id));
        if (!parent)
            return true;
        GameObject* owner = parent->GetGameObjectPtr();
        if (!owner || !owner->IsActive())
            continue;
        bool destroyed = false;
        received |= SendToComponents(*owner, methodName, value, destroyed);
        if (destroyed)
            return true;
    }
    return received;
}

bool BroadcastMessageToScripts(GameObject& gameObject, const char* methodName, MonoObject* value)
{
    const int gameObjectID = gameObject.GetInstanceID();
    bool received = SendMessageToScripts(gameObject, methodName, value);
    if (!GameObjectAlive(gameObjectID, gameObject))
        return true;
    std::vector<int> children;
    if (Transform* transform = gameObject.QueryTransform())
        for (size_t index = 0; index < transform->GetChildrenCount(); ++index)
            if (GameObject* child = transform->GetChild(index).GetGameObjectPtr())
                children.push_back(child->GetInstanceID());
    for (int id : children) {
        GameObject* child = static_cast<GameObject*>(FindObjectInInstanceIDMap(id));
        if (!child)
            continue;
        received |= BroadcastMessageToScripts(*child, methodName, value);
        // A receiver below destroyed this object or an ancestor at once.
        if (!GameObjectAlive(gameObjectID, gameObject))
            return true;
    }
    return received;
}

MonoObject* RunComponentQuery(const ComponentQuery& query)
{
    MonoClass* klass = ScriptingClassFromSystemType(query.type);
    if (!klass)
        RaiseArgumentException("Type cannot be null.");
    const ComponentMatcher matcher(klass);
    std::vector<int> gameObjects;
    CollectQueryGameObjects(query, gameObjects);
    std::vector<Object*> found;
    for (int id : gameObjects) {
        GameObject* gameObject = static_cast<GameObject*>(FindObjectInInstanceIDMap(id));
        for (size_t index = 0; gameObject && index < gameObject->GetComponentCount(); ++index) {
            Component* component = gameObject->GetComponentPtrAtIndex(index);
            if (!component || !matcher.Matches(*component))
                continue;
            if (query.singleResult)
                return ScriptingWrapperFor(component);
            found.push_back(component);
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
    // Engine classes need no query: one class-ID test per component.
    MonoClass* klass = ScriptingClassFromSystemType(type);
    if (klass && IsValidScriptingClassTag(GetScriptingClassTag(klass))) {
        const ComponentMatcher matcher(klass);
        for (size_t index = 0; index < gameObject.GetComponentCount(); ++index)
            if (Component* component = gameObject.GetComponentPtrAtIndex(index);
                component && matcher.Matches(*component))
                return ScriptingWrapperFor(component);
        return nullptr;
    }
    ComponentQuery query;
    query.gameObject = &gameObject;
    query.type = type;
    query.singleResult = true;
    query.includeInactive = true;
    return RunComponentQuery(query);
}
