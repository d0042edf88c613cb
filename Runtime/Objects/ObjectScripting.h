#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"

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

    // Scripts as components. Each answers the no-scripting value unless the runtime overrides it.
    // State code of a script asset: 0 usable, -1 not compiled, -3 file and class names differ, -4 abstract,
    // -5 interface, -6 generic, anything else not a script behaviour.
    virtual int GetScriptStateCode(const Object& /*script*/) { return -1; }
    virtual bool IsEditorScript(const Object& /*script*/) { return false; }
    // The class name the script asset records.
    virtual const char* GetScriptClassName(const Object& /*script*/) { return ""; }
    // The script asset of a managed class, or of a class name; null when none.
    virtual Object* FindScriptForClass(ScriptingClassPtr /*klass*/) { return nullptr; }
    virtual Object* FindScriptByClassName(const char* /*className*/) { return nullptr; }
    virtual const char* GetNameOfClass(ScriptingClassPtr /*klass*/) { return ""; }
    virtual const char* GetNamespaceOfClass(ScriptingClassPtr /*klass*/) { return ""; }
    // The class's component attributes: the types it requires (null entries are kept as they come), and the
    // class, itself or a base, that may be added only once per game object.
    virtual void GetRequiredComponents(ScriptingClassPtr /*klass*/, dynamic_array<ScriptingClassPtr>& /*types*/) {}
    virtual ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr /*klass*/) { return nullptr; }
    // Gives a new script component its script (or, without one, its class); may run script code that
    // destroys the component.
    virtual void SetBehaviourScript(Component& /*behaviour*/, Object* /*script*/, ScriptingClassPtr /*klass*/) {}
    // The component's destroy callback has started.
    virtual bool IsDestroyCallbackRunning(const Component& /*behaviour*/) { return false; }

    // Script behaviours read from files. The instance ID of the behaviour's script (its m_Script), 0 when none.
    virtual int GetBehaviourScriptInstanceID(const Object& /*behaviour*/) { return 0; }
    // Binds a behaviour read from a file to its script: m_Script becomes the script's instance ID and the
    // behaviour takes the script's class (none when the script object is absent).
    virtual void BindLoadedBehaviour(Object& /*behaviour*/, int /*scriptInstanceID*/, Object* /*script*/,
                                     ScriptingClassPtr /*klass*/)
    {
    }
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
int GetScriptStateCode(const Object& script);
bool IsEditorScript(const Object& script);
const char* GetScriptAssetClassName(const Object& script);
Object* FindScriptForScriptingClass(ScriptingClassPtr klass);
Object* FindScriptByClassName(const char* className);
const char* GetScriptingClassName(ScriptingClassPtr klass);
const char* GetScriptingClassNamespace(ScriptingClassPtr klass);
void GetRequiredComponentTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& types);
ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass);
void SetBehaviourScript(Component& behaviour, Object* script, ScriptingClassPtr klass);
bool IsDestroyCallbackRunning(const Component& behaviour);
int GetBehaviourScriptInstanceID(const Object& behaviour);
// The script object may be null (not loaded); the behaviour then has no script class.
void BindLoadedBehaviourToScript(Object& behaviour, int scriptInstanceID, Object* script);
