#pragma once

class Object;
class Component;

// Opaque managed class of the scripting runtime.
using ScriptingClassPtr = void*;

// Which per-frame methods a script behaviour's script defines, and its execution order (0 without a script).
struct ScriptUpdateMethods
{
    bool update = false;
    bool fixedUpdate = false;
    bool lateUpdate = false;
    int executionOrder = 0;
};

// What the object model asks of the scripting runtime about scripts and script components (the scripting
// runtime implements it and installs itself). Until one is installed there are no scripts: classes are
// null, orders 0 and no script defines a per-frame method.
class ObjectScripting
{
public:
    virtual ~ObjectScripting() = default;

    // Managed class of a script asset, null when it has none (not compiled).
    virtual ScriptingClassPtr GetScriptClass(const Object& script) = 0;
    // Managed class of a script component's managed instance, null without an instance.
    virtual ScriptingClassPtr GetInstanceClass(const Component& behaviour) = 0;
    // Script class of a script component, null when its script is missing.
    virtual ScriptingClassPtr GetBehaviourScriptClass(const Component& behaviour) = 0;
    // Managed class that wraps a native class, null when none does.
    virtual ScriptingClassPtr GetClassForClassID(int classID) = 0;
    // True when the class is the base or derives from it.
    virtual bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base) = 0;
    virtual ScriptUpdateMethods GetUpdateMethods(const Component& behaviour) = 0;
};

void SetObjectScripting(ObjectScripting* scripting);
ObjectScripting* GetObjectScripting();

// The queries the object model makes, each answering the no-scripting value when none is installed.
ScriptingClassPtr GetScriptClass(const Object& script);
ScriptingClassPtr GetScriptingInstanceClass(const Component& behaviour);
ScriptingClassPtr GetBehaviourScriptClass(const Component& behaviour);
ScriptingClassPtr GetScriptingClassForClassID(int classID);
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base);
ScriptUpdateMethods GetScriptUpdateMethods(const Component& behaviour);
