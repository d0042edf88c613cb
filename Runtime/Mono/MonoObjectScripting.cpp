#include "Runtime/Mono/MonoObjectScripting.h"

#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/ObjectScripting.h"

namespace {
class MonoObjectScripting final : public ObjectScripting
{
public:
    ScriptingClassPtr GetScriptClass(const Object&) override { return nullptr; }
    ScriptingClassPtr GetInstanceClass(const Component&) override { return nullptr; }
    ScriptingClassPtr GetBehaviourScriptClass(const Component&) override { return nullptr; }
    ScriptUpdateMethods GetUpdateMethods(const Component&) override { return ScriptUpdateMethods(); }

    ScriptingClassPtr GetClassForClassID(int classID) override
    {
        ScriptingManager* manager = GetScriptingManager();
        return manager ? manager->GetClassForClassID(classID) : nullptr;
    }

    bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base) override
    {
        if (!klass || !base)
            return false;
        return g_MonoEntryPoints.mono_class_is_subclass_of(static_cast<MonoClass*>(klass),
                                                           static_cast<MonoClass*>(base), 1) != 0;
    }
};

MonoObjectScripting g_MonoObjectScripting;
} // namespace

void InstallMonoObjectScripting()
{
    SetObjectScripting(&g_MonoObjectScripting);
}

void RemoveMonoObjectScripting()
{
    if (GetObjectScripting() == &g_MonoObjectScripting)
        SetObjectScripting(nullptr);
}
