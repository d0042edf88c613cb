#pragma once

#include "Runtime/Mono/MonoTypes.h"

class Component;
class GameObject;

// What the script bindings ask of the engine's objects: tags, adding components, script messages and component
// queries. Raising members do not return on failure. Destruction and lookups by type name are in
// ScriptingObjects.h.

// Tag number of a managed tag name; NullReferenceException "Tag: tag name is null." for null, the engine
// exception "Tag: %s is not defined." for an unknown name.
int ScriptTagNameToTag(MonoString* name);

// The managed wrapper of the added component, or null with the failure in the log.
MonoObject* AddComponentFromScriptByName(GameObject* gameObject, const char* className);
MonoObject* AddComponentFromScriptByType(GameObject* gameObject, MonoObject* type);

// Script messages: each script component with a managed instance whose class has the method gets the call, the
// value converted to its parameter; a returned enumerator runs as a coroutine. Nothing for a game object that is
// not active in the hierarchy. True when a method was called, and true at once when a receiver destroyed the game
// object (or, for the walks, one it went through) immediately.
bool SendMessageToScripts(GameObject& gameObject, const char* methodName, MonoObject* value);
// Then each active ancestor, from the parent up.
bool SendMessageUpwardsToScripts(GameObject& gameObject, const char* methodName, MonoObject* value);
// Then every descendant, depth first, also below an inactive object; children are taken by instance ID after the
// object's own receivers ran, so destroyed ones are skipped.
bool BroadcastMessageToScripts(GameObject& gameObject, const char* methodName, MonoObject* value);

struct ComponentQuery
{
    GameObject* gameObject = nullptr;
    MonoObject* type = nullptr;
    MonoObject* resultList = nullptr;
    bool recursive = false;
    bool singleResult = false;
    bool includeInactive = false;
    int searchUpwards = 0; // 0 through children, 1 through parents
    bool arrayTypedByRequest = false;
};
// Null type: ArgumentException "Type cannot be null.". A single result gives its wrapper (or null); otherwise
// the matches fill the result list (null returned) or a new array.
MonoObject* RunComponentQuery(const ComponentQuery& query);
MonoObject* GetComponentFastPathImpl(GameObject& gameObject, MonoObject* type);
