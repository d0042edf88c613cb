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
