#include "Runtime/Objects/ObjectScripting.h"

namespace {
ObjectScripting* gObjectScripting = nullptr;
}

void SetObjectScripting(ObjectScripting* scripting)
{
    gObjectScripting = scripting;
}

ObjectScripting* GetObjectScripting()
{
    return gObjectScripting;
}

ScriptingClassPtr GetScriptClass(const Object& script)
{
    return gObjectScripting ? gObjectScripting->GetScriptClass(script) : nullptr;
}

ScriptingClassPtr GetScriptingInstanceClass(const Component& behaviour)
{
    return gObjectScripting ? gObjectScripting->GetInstanceClass(behaviour) : nullptr;
}

ScriptingClassPtr GetBehaviourScriptClass(const Component& behaviour)
{
    return gObjectScripting ? gObjectScripting->GetBehaviourScriptClass(behaviour) : nullptr;
}

ScriptingClassPtr GetScriptingClassForClassID(int classID)
{
    return gObjectScripting ? gObjectScripting->GetClassForClassID(classID) : nullptr;
}

bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return gObjectScripting && klass && base && gObjectScripting->IsSubclassOf(klass, base);
}

ScriptUpdateMethods GetScriptUpdateMethods(const Component& behaviour)
{
    return gObjectScripting ? gObjectScripting->GetUpdateMethods(behaviour) : ScriptUpdateMethods{};
}

int GetScriptStateCode(const Object& script)
{
    return gObjectScripting ? gObjectScripting->GetScriptStateCode(script) : -1;
}

bool IsEditorScript(const Object& script)
{
    return gObjectScripting && gObjectScripting->IsEditorScript(script);
}

const char* GetScriptAssetClassName(const Object& script)
{
    const char* name = gObjectScripting ? gObjectScripting->GetScriptClassName(script) : nullptr;
    return name ? name : "";
}

Object* FindScriptForScriptingClass(ScriptingClassPtr klass)
{
    return gObjectScripting && klass ? gObjectScripting->FindScriptForClass(klass) : nullptr;
}

Object* FindScriptByClassName(const char* className)
{
    return gObjectScripting && className ? gObjectScripting->FindScriptByClassName(className) : nullptr;
}

const char* GetScriptingClassName(ScriptingClassPtr klass)
{
    const char* name = gObjectScripting && klass ? gObjectScripting->GetNameOfClass(klass) : nullptr;
    return name ? name : "";
}

const char* GetScriptingClassNamespace(ScriptingClassPtr klass)
{
    const char* name = gObjectScripting && klass ? gObjectScripting->GetNamespaceOfClass(klass) : nullptr;
    return name ? name : "";
}

void GetRequiredComponentTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& types)
{
    if (gObjectScripting && klass)
        gObjectScripting->GetRequiredComponents(klass, types);
}

ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    return gObjectScripting && klass ? gObjectScripting->GetParentTypeDisallowingMultipleInclusion(klass) : nullptr;
}

void SetBehaviourScript(Component& behaviour, Object* script, ScriptingClassPtr klass)
{
    if (gObjectScripting)
        gObjectScripting->SetBehaviourScript(behaviour, script, klass);
}

bool IsDestroyCallbackRunning(const Component& behaviour)
{
    return gObjectScripting && gObjectScripting->IsDestroyCallbackRunning(behaviour);
}
