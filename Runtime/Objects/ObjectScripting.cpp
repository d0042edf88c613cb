#include "Runtime/Objects/ObjectScripting.h"

namespace {
ObjectScripting* g_ObjectScripting = nullptr;
}

void SetObjectScripting(ObjectScripting* scripting)
{
    g_ObjectScripting = scripting;
}

ObjectScripting* GetObjectScripting()
{
    return g_ObjectScripting;
}

ScriptingClassPtr GetScriptClass(const Object& script)
{
    return g_ObjectScripting ? g_ObjectScripting->GetScriptClass(script) : nullptr;
}

ScriptingClassPtr GetScriptingInstanceClass(const Component& behaviour)
{
    return g_ObjectScripting ? g_ObjectScripting->GetInstanceClass(behaviour) : nullptr;
}

ScriptingClassPtr GetBehaviourScriptClass(const Component& behaviour)
{
    return g_ObjectScripting ? g_ObjectScripting->GetBehaviourScriptClass(behaviour) : nullptr;
}

ScriptingClassPtr GetScriptingClassForClassID(int classID)
{
    return g_ObjectScripting ? g_ObjectScripting->GetClassForClassID(classID) : nullptr;
}

bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return g_ObjectScripting && klass && base && g_ObjectScripting->IsSubclassOf(klass, base);
}

ScriptUpdateMethods GetScriptUpdateMethods(const Component& behaviour)
{
    return g_ObjectScripting ? g_ObjectScripting->GetUpdateMethods(behaviour) : ScriptUpdateMethods{};
}

int GetScriptStateCode(const Object& script)
{
    return g_ObjectScripting ? g_ObjectScripting->GetScriptStateCode(script) : -1;
}

bool IsEditorScript(const Object& script)
{
    return g_ObjectScripting && g_ObjectScripting->IsEditorScript(script);
}

const char* GetScriptAssetClassName(const Object& script)
{
    const char* name = g_ObjectScripting ? g_ObjectScripting->GetScriptClassName(script) : nullptr;
    return name ? name : "";
}

Object* FindScriptForScriptingClass(ScriptingClassPtr klass)
{
    return g_ObjectScripting && klass ? g_ObjectScripting->FindScriptForClass(klass) : nullptr;
}

Object* FindScriptByClassName(const char* className)
{
    return g_ObjectScripting && className ? g_ObjectScripting->FindScriptByClassName(className) : nullptr;
}

const char* GetScriptingClassName(ScriptingClassPtr klass)
{
    const char* name = g_ObjectScripting && klass ? g_ObjectScripting->GetNameOfClass(klass) : nullptr;
    return name ? name : "";
}

const char* GetScriptingClassNamespace(ScriptingClassPtr klass)
{
    const char* name = g_ObjectScripting && klass ? g_ObjectScripting->GetNamespaceOfClass(klass) : nullptr;
    return name ? name : "";
}

void GetRequiredComponentTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& types)
{
    if (g_ObjectScripting && klass)
        g_ObjectScripting->GetRequiredComponents(klass, types);
}

ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    return g_ObjectScripting && klass ? g_ObjectScripting->GetParentTypeDisallowingMultipleInclusion(klass) : nullptr;
}

void SetBehaviourScript(Component& behaviour, Object* script, ScriptingClassPtr klass)
{
    if (g_ObjectScripting)
        g_ObjectScripting->SetBehaviourScript(behaviour, script, klass);
}

bool IsDestroyCallbackRunning(const Component& behaviour)
{
    return g_ObjectScripting && g_ObjectScripting->IsDestroyCallbackRunning(behaviour);
}

int GetBehaviourScriptInstanceID(const Object& behaviour)
{
    return g_ObjectScripting ? g_ObjectScripting->GetBehaviourScriptInstanceID(behaviour) : 0;
}

void BindLoadedBehaviourToScript(Object& behaviour, int scriptInstanceID, Object* script)
{
    if (g_ObjectScripting)
        g_ObjectScripting->BindLoadedBehaviour(behaviour, scriptInstanceID, script,
                                               script ? g_ObjectScripting->GetScriptClass(*script) : nullptr);
}
