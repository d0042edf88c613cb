#include "Runtime/Objects/AddRemoveComponent.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/ClassIDs.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace {
constexpr const char* kEngineNamespace = "OrbelEngine";
constexpr const char* kEngineNamePrefix = "OrbelEngine.";

bool IsScriptComponentClass(int classID)
{
    return IsDerivedFromClassID(classID, kMonoBehaviourClassID);
}

bool IsAbstractClass(int classID)
{
    const ClassRegistration* registration = FindClassInfo(classID);
    return registration && registration->isAbstract;
}

bool Fail(EngineString* error, const EngineString& text)
{
    if (error)
        *error = text;
    return false;
}

// The managed class that stands for a pending or present class: its script class, or the managed class
// of its native class.
ScriptingClassPtr ManagedClassOf(const ComponentClassEntry& entry)
{
    return entry.scriptClass ? entry.scriptClass : GetScriptingClassForClassID(entry.classID);
}

int FindPendingConflict(const ComponentClassList& pendingList, int classID)
{
    const ClassIDArray& conflicts = FindConflictingComponentClasses(classID);
    for (const ComponentClassEntry& entry : pendingList)
        for (int conflicting : conflicts)
            if (IsDerivedFromClassID(entry.classID, conflicting))
                return conflicting;
    return -1;
}

bool IsClassPending(const ComponentClassList& pendingList, int classID)
{
    return std::any_of(pendingList.begin(), pendingList.end(), [classID](const ComponentClassEntry& entry) {
        return IsDerivedFromClassID(entry.classID, classID);
    });
}

bool PendingListHasScriptClass(const ComponentClassList& pendingList, ScriptingClassPtr klass)
{
    return std::any_of(pendingList.begin(), pendingList.end(), [klass](const ComponentClassEntry& entry) {
        ScriptingClassPtr managed = ManagedClassOf(entry);
        return managed && ScriptingClassIsSubclassOf(managed, klass);
    });
}

bool GameObjectHasScriptClass(const GameObject& gameObject, ScriptingClassPtr klass)
{
    for (size_t index = 0; index < gameObject.GetComponentCount(); ++index) {
        const Component* component = gameObject.GetComponentArray()[index].component;
        if (component && ComponentIsOfScriptingClass(*component, klass))
            return true;
    }
    return false;
}

// An abstract requirement cannot be added for the caller: it must choose one of the concrete classes.
bool CanAddRequiredComponent(GameObject& gameObject, int classID, EngineString* error)
{
    if (!IsAbstractClass(classID))
        return true;
    if (!error)
        return false;
    ClassIDArray concrete(kMemTempAlloc);
    FindAllDerivedClasses(classID, concrete, true);
    EngineString choices;
    for (size_t index = 0; index < concrete.size(); ++index) {
        if (index != 0)
            choices += " or ";
        choices += FormatString("'%s'", ClassIDToName(concrete[index]));
    }
    return Fail(error, FormatString("Adding component failed. Add required component of type %s to the game object "
                                    "'%s' first.",
                                    choices.c_str(), gameObject.GetName()));
}

bool CheckScriptCanBeAdded(const Object& script, EngineString* error)
{
    const int code = GetScriptStateCode(script);
    if (code == 0)
        return true;
    const char* name = script.GetName();
    if (code == -3)
        return Fail(error, FormatString("Can't add script behaviour %s. The scripts file name does not match the name "
                                        "of the class defined in the script!",
                                        name));
    if (IsEditorScript(script))
        return Fail(error, FormatString("Can't add script behaviour %s because it is an editor script. To attach a "
                                        "script it needs to be outside the 'Editor' folder.",
                                        name));
    if (code == -1)
        return Fail(error, FormatString("Script %s has not finished compilation yet. Please wait until compilation of "
                                        "the script has finished and try again.",
                                        name));
    if (code == -4)
        return Fail(error, FormatString("Can't add script behaviour %s. The script class can't be abstract!", name));
    if (code == -5)
        return Fail(error, FormatString("Can't add script behaviour %s. The script can't be an interface!", name));
    if (code == -6)
        return Fail(error,
                    FormatString("Can't add script behaviour %s. Generic MonoBehaviours are not supported!", name));
    return Fail(error,
                FormatString("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name));
}

bool CheckDisallowMultiple(GameObject& gameObject, ScriptingClassPtr scriptClass, EngineString* error)
{
    ScriptingClassPtr disallowed = GetParentTypeDisallowingMultipleInclusion(scriptClass);
    if (!disallowed)
        return true;
    for (size_t index = 0; index < gameObject.GetComponentCount(); ++index) {
        const GameObject::ComponentPair& pair = gameObject.GetComponentArray()[index];
        if (!pair.component || !IsScriptComponentClass(pair.classID))
            continue;
        ScriptingClassPtr existing = GetBehaviourScriptClass(*pair.component);
        if (!existing || !ScriptingClassIsSubclassOf(existing, disallowed))
            continue;
        if (!error)
            return false;
        Object* script = FindScriptForScriptingClass(scriptClass);
        const char* addedName = script ? GetScriptAssetClassName(*script) : GetScriptingClassName(scriptClass);
        if (existing == disallowed)
            return Fail(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                            addedName, gameObject.GetName(), GetScriptingClassName(existing)));
        return Fail(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game "
                                        "object!\nA GameObject can only contain one '%s' component.",
                                        addedName, gameObject.GetName(), GetScriptingClassName(existing),
                                        GetScriptingClassName(disallowed)));
    }
    return true;
}

// The component class that a required managed type stands for: a native class of the engine's namespace,
// else a script component with that class; false when neither exists.
bool ResolveRequiredType(ScriptingClassPtr type, ComponentClassEntry& entry)
{
    if (CompareIgnoreCase(GetScriptingClassNamespace(type), kEngineNamespace) == 0) {
        const int classID = ClassNameToClassID(GetScriptingClassName(type));
        if (classID >= 0 && IsDerivedFromClassID(classID, Component::kClassID)) {
            entry = ComponentClassEntry{classID, nullptr};
            return true;
        }
    }
    if (!FindScriptForScriptingClass(type))
        return false;
    entry = ComponentClassEntry{kMonoBehaviourClassID, type};
    return true;
}

bool AddScriptRequiredComponents(ScriptingClassPtr scriptClass, GameObject& gameObject, ComponentClassList& addList,
                                 ComponentClassList& pendingList, EngineString* error)
{
    dynamic_array<ScriptingClassPtr> types(kMemTempAlloc);
    GetRequiredComponentTypes(scriptClass, types);
    for (ScriptingClassPtr type : types) {
        if (!type || PendingListHasScriptClass(pendingList, type) || GameObjectHasScriptClass(gameObject, type))
            continue;
        ComponentClassEntry required;
        if (!ResolveRequiredType(type, required))
            continue;
        if (!CanAddRequiredComponent(gameObject, required.classID, error) ||
            !CanAddComponent(gameObject, required.classID, required.scriptClass, addList, pendingList, error))
            return false;
    }
    return true;
}

bool CheckScriptComponent(GameObject& gameObject, ScriptingClassPtr scriptClass, ComponentClassList& addList,
                          ComponentClassList& pendingList, EngineString* error)
{
    if (Object* script = FindScriptForScriptingClass(scriptClass))
        if (!CheckScriptCanBeAdded(*script, error))
            return false;
    return CheckDisallowMultiple(gameObject, scriptClass, error) &&
           AddScriptRequiredComponents(scriptClass, gameObject, addList, pendingList, error);
}
} // namespace

bool CanAddComponentOfClass(const GameObject& gameObject, int classID)
{
    if (gameObject.FindComponentDerivedFrom(classID) && !AllowsMultipleComponents(classID))
        return false;
    return gameObject.FindConflictingComponent(classID) == nullptr;
}

bool CanAddComponent(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, ComponentClassList& addList,
                     ComponentClassList& pendingList, EngineString* error)
{
    const char* name = ClassIDToName(classID);
    const char* owner = gameObject.GetName();
    if (gameObject.IsDestroying())
        return Fail(error, "Can't add component to object that is being destroyed.");
    if (!IsDerivedFromClassID(classID, Component::kClassID))
        return Fail(error, FormatString("Can't add component because '%s' is not derived from Component.", name));
    if (Component* existing = gameObject.FindConflictingComponent(classID))
        return Fail(error, FormatString("Can't add component '%s' to %s because it conflicts with the existing '%s' "
                                        "derived component!",
                                        name, owner, GetClassName(*existing)));
    const int pendingConflict = FindPendingConflict(pendingList, classID);
    if (pendingConflict >= 0)
        return Fail(error, FormatString("Can't add component '%s' to %s because it conflicts with the '%s' derived "
                                        "component!",
                                        name, owner, ClassIDToName(pendingConflict)));
    if (!CanAddComponentOfClass(gameObject, classID))
        return Fail(error, FormatString("Can't add component '%s' to %s because such a component is already added to "
                                        "the game object!",
                                        name, owner));
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & 8) != 0)
        return Fail(error, FormatString("Can't add component '%s' to %s because the game object is a generated prefab "
                                        "and can only be modified through an AssetPostprocessor.",
                                        name, owner));
    if (IsAbstractClass(classID))
        return Fail(error, FormatString("Cannot add component of type '%s' because it is abstract. Add component of "
                                        "type that is derived from '%s' instead.",
                                        name, name));

    pendingList.push_back(ComponentClassEntry{classID, scriptClass});
    const ClassIDArray& required = FindRequiredComponentClasses(classID);
    for (int requiredClassID : required) {
        if (gameObject.FindComponentDerivedFrom(requiredClassID) || IsClassPending(pendingList, requiredClassID))
            continue;
        if (!CanAddRequiredComponent(gameObject, requiredClassID, error) ||
            !CanAddComponent(gameObject, requiredClassID, nullptr, addList, pendingList, error))
            return false;
    }
    if (classID == kMonoBehaviourClassID && scriptClass &&
        !CheckScriptComponent(gameObject, scriptClass, addList, pendingList, error))
        return false;
    addList.push_back(ComponentClassEntry{classID, scriptClass});
    return true;
}

Component* AddComponent(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, EngineString* error)
{
    ComponentClassList addList(kMemTempAlloc);
    ComponentClassList pendingList(kMemTempAlloc);
    if (!CanAddComponent(gameObject, classID, scriptClass, addList, pendingList, error) || addList.empty())
        return nullptr;
    Component* added = nullptr;
    for (const ComponentClassEntry& entry : addList) {
        if (!error) {
            added = AddComponentUncheckedForClass(gameObject, entry.classID, entry.scriptClass, nullptr);
            continue;
        }
        EngineString single;
        added = AddComponentUncheckedForClass(gameObject, entry.classID, entry.scriptClass, &single);
        *error += single;
    }
    return added;
}

Component* AddComponentByName(GameObject& gameObject, const char* name, EngineString* error)
{
    if (!name)
        name = "";
    if (std::strncmp(name, kEngineNamePrefix, std::strlen(kEngineNamePrefix)) == 0)
        name += std::strlen(kEngineNamePrefix);
    const int classID = ClassNameToClassID(name);
    if (classID >= 0 && IsDerivedFromClassID(classID, Component::kClassID))
        return AddComponent(gameObject, classID, nullptr, error);
    if (Object* script = FindScriptByClassName(name))
        return AddComponent(gameObject, kMonoBehaviourClassID, GetScriptClass(*script), error);
    if (error)
        *error = classID < 0 ? FormatString("Can't add component because class '%s' doesn't exist!", name)
                             : FormatString("Can't add component because '%s' is not derived from Component.", name);
    return nullptr;
}

void AddComponentsByName(GameObject& gameObject, const char* first, ...)
{
    va_list names;
    va_start(names, first);
    AddComponentsByNameV(gameObject, first, names);
    va_end(names);
}

void AddComponentsByNameV(GameObject& gameObject, const char* first, va_list names)
{
    EngineString error;
    for (const char* name = first; name; name = va_arg(names, const char*)) {
        error.clear();
        if (!AddComponentByName(gameObject, name, &error))
            ReportMessage(error.c_str(), 0, "", __LINE__, kReportError);
    }
}

Component* AddComponentUnchecked(int classID, GameObject& gameObject, ScriptingClassPtr scriptClass, Object* script,
                                 EngineString* error)
{
    const char* name = ClassIDToName(classID);
    if (classID == Transform::kClassID && gameObject.FindComponentExactClass(Transform::kClassID)) {
        if (error)
            *error = FormatString("Can't add a %s component because one is already added.", name);
        return nullptr;
    }
    // Only components can be attached, whatever the class ID asked for.
    Object* produced = IsDerivedFromClassID(classID, Component::kClassID)
                           ? ProduceObject(classID, 0, kMemBaseObject, ObjectCreationMode::Default)
                           : nullptr;
    if (!produced) {
        if (error)
            *error = FormatString("Can't add component because the component '%s' can't be produced.", name);
        return nullptr;
    }
    Component* component = static_cast<Component*>(produced);
    const int instanceID = component->GetInstanceID();
    component->Reset();
    gameObject.AddComponentInternal(component);

    if (IsScriptComponentClass(classID)) {
        SetBehaviourScript(*component, script, script ? nullptr : scriptClass);
        if (!StillExists(instanceID, component))
            return nullptr;
    }
    component->Reset();
    component->ResetWithScript();
    if (classID == Transform::kClassID || classID == RectTransform::kClassID) {
        gameObject.EnsureUniqueTransform(classID == Transform::kClassID, true);
        // Merging may have kept an older Transform-type component instead of this one.
        if (!StillExists(instanceID, component))
            return nullptr;
    }
    MessageData data = MessageData::ForObject(Component::kClassID, component);
    gameObject.SendMessage(kOnDidAddComponent, data);
    component->AwakeAfterLoad(kAwakeCreatedByCode);
    return component;
}

Component* AddComponentUncheckedForClass(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass,
                                         EngineString* error)
{
    Object* script = FindScriptForScriptingClass(scriptClass);
    return AddComponentUnchecked(classID, gameObject, scriptClass, script, error);
}

bool CanRemoveComponent(Component& component, EngineString* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (!gameObject || gameObject->GetComponentIndex(&component) < 0)
        return false;
    const int classID = component.GetClassID();
    if (classID == Transform::kClassID)
        return Fail(error, FormatString("Can't destroy Transform component of '%s'. If you want to destroy the game "
                                        "object, please call 'Destroy' on the game object instead. Destroying the "
                                        "transform component is not allowed.",
                                        gameObject->GetName()));

    ScriptingClassPtr ownScript = IsScriptComponentClass(classID) ? GetBehaviourScriptClass(component) : nullptr;
    const GameObject::ComponentArray& components = gameObject->GetComponentArray();
    EngineString dependants;
    int sameKind = 0;
    auto addDependant = [&dependants](const EngineString& name) {
        if (!dependants.empty())
            dependants += ", ";
        dependants += name;
    };
    // True when a component besides the two named satisfies the type.
    auto othersSatisfy = [&components](ScriptingClassPtr type, const Component* first, const Component* second) {
        return std::any_of(components.begin(), components.end(), [&](const GameObject::ComponentPair& pair) {
            return pair.component && pair.component != first && pair.component != second &&
                   ComponentIsOfScriptingClass(*pair.component, type);
        });
    };
    dynamic_array<ScriptingClassPtr> types(kMemTempAlloc);
    for (const GameObject::ComponentPair& pair : components) {
        Component* other = pair.component;
        if (!other)
            continue;
        const ClassIDArray& required = FindRequiredComponentClasses(pair.classID);
        if (std::find(required.begin(), required.end(), classID) != required.end())
            addDependant(ClassIDToName(pair.classID));
        ScriptingClassPtr otherScript =
            IsScriptComponentClass(pair.classID) ? GetBehaviourScriptClass(*other) : nullptr;
        if (otherScript) {
            types.clear();
            GetRequiredComponentTypes(otherScript, types);
            for (ScriptingClassPtr type : types) {
                if (type && ComponentIsOfScriptingClass(component, type) && !othersSatisfy(type, &component, other)) {
                    addDependant(EngineString(GetScriptingClassName(otherScript)) + " (Script)");
                    break;
                }
            }
        }
        if (ownScript ? otherScript == ownScript : pair.classID == classID)
            ++sameKind;
    }
    if (!dependants.empty() && sameKind <= 1)
        return Fail(error, FormatString("Can't remove %s because %s depends on it",
                                        GetComponentDisplayName(component).c_str(), dependants.c_str()));
    if (error)
        error->clear();
    return true;
}

EngineString GetComponentDisplayName(const Component& component)
{
    if (IsScriptComponentClass(component.GetClassID()))
        if (ScriptingClassPtr scriptClass = GetBehaviourScriptClass(component))
            return EngineString(GetScriptingClassName(scriptClass)) + " (Script)";
    return ClassIDToName(component.GetClassID());
}
