#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/ObjectScripting.h"

#include <cstdarg>

class Component;
class GameObject;
class Object;

// Adding and removing components under the requirement, conflict and multi-instance rules. Every operation
// given an error text fills it on failure and reports nothing itself; given none, it only fails.

// A class to add, with its script class for script components.
struct ComponentClassEntry
{
    int classID;
    ScriptingClassPtr scriptClass;
};
using ComponentClassList = dynamic_array<ComponentClassEntry>;

// False when the game object already holds one derived from the class (and the class may not repeat), or
// holds a component the class conflicts with.
bool CanAddComponentOfClass(const GameObject& gameObject, int classID);
// Runs every check of the class and of everything it requires, without producing anything. The pending list
// holds every class whose checks have begun; on success the add list ends with the class itself, after the
// classes it needs.
bool CanAddComponent(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, ComponentClassList& addList,
                     ComponentClassList& pendingList, EngineString* error);
// The checked add: everything required is added first. Returns the requested component, or null.
Component* AddComponent(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass,
                        EngineString* error = nullptr);
// By native class name (an "OrbelEngine." prefix is ignored) or script class name.
Component* AddComponentByName(GameObject& gameObject, const char* name, EngineString* error = nullptr);
// The first name, then each further one up to a null; every failure is reported.
void AddComponentsByName(GameObject& gameObject, const char* first, ...) __attribute__((sentinel));
void AddComponentsByNameV(GameObject& gameObject, const char* first, va_list names);
// Produces and attaches one component without the checks (a second plain Transform is still refused).
Component* AddComponentUnchecked(int classID, GameObject& gameObject, ScriptingClassPtr scriptClass, Object* script,
                                 EngineString* error = nullptr);
// Looks up the script of the script class (none for null) and adds unchecked.
Component* AddComponentUncheckedForClass(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass,
                                         EngineString* error);

// False when the component is no member of its game object's list, is its Transform, or another component
// depends on it and nothing else of its kind would be left. On success the error text is emptied.
bool CanRemoveComponent(Component& component, EngineString* error);
// The class name, or "<script class> (Script)" for a script component.
EngineString GetComponentDisplayName(const Component& component);
