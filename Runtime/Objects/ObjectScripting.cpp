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
