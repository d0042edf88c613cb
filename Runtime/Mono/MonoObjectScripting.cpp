#include "Runtime/Mono/MonoObjectScripting.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectScripting.h"

namespace {
MonoBehaviour* AsBehaviour(const Object& object)
{
    return IsDerivedFrom(object, MonoBehaviour::kClassID) ? static_cast<MonoBehaviour*>(const_cast<Object*>(&object))
                                                          : nullptr;
}

class MonoObjectScripting final : public ObjectScripting
{
public:
    ScriptingClassPtr GetScriptClass(const Object& script) override
    {
        MonoScript* monoScript = AsMonoScript(const_cast<Object*>(&script));
        return monoScript ? monoScript->GetClass() : nullptr;
    }

    ScriptingClassPtr GetInstanceClass(const Component& behaviour) override
    {
        MonoObject* instance = static_cast<MonoObject*>(behaviour.GetManagedObject());
        return instance ? g_MonoEntryPoints.mono_object_get_class(instance) : nullptr;
    }

    ScriptingClassPtr GetBehaviourScriptClass(const Component& behaviour) override
    {
        MonoBehaviour* script = AsBehaviour(behaviour);
        return script ? script->GetClass() : nullptr;
    }

    ScriptUpdateMethods GetUpdateMethods(const Component& behaviour) override
    {
        ScriptUpdateMethods methods;
        if (MonoBehaviour* script = AsBehaviour(behaviour)) {
            methods.update = script->HasMethod(kSlotUpdate);
            methods.fixedUpdate = script->HasMethod(kSlotFixedUpdate);
            methods.lateUpdate = script->HasMethod(kSlotLateUpdate);
            methods.executionOrder = script->GetExecutionOrder();
        }
        return methods;
    }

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

    int GetScriptStateCode(const Object& script) override
    {
        MonoScript* monoScript = AsMonoScript(const_cast<Object*>(&script));
        if (!monoScript || !monoScript->GetClass())
            return -1;
        const int type = monoScript->GetScriptType();
        if (type == kScriptTypeMonoBehaviour)
            return 0;
        return type < 0 ? type : kScriptTypeNotDerived;
    }

    bool IsEditorScript(const Object& script) override
    {
        MonoScript* monoScript = AsMonoScript(const_cast<Object*>(&script));
        return monoScript && monoScript->IsEditorScript();
    }

    const char* GetScriptClassName(const Object& script) override
    {
        MonoScript* monoScript = AsMonoScript(const_cast<Object*>(&script));
        return monoScript ? monoScript->GetScriptClassName().c_str() : "";
    }

    Object* FindScriptForClass(ScriptingClassPtr klass) override
    {
        MonoManager* manager = GetMonoManager();
        return manager ? manager->FindScriptByClass(static_cast<MonoClass*>(klass)) : nullptr;
    }

    Object* FindScriptByClassName(const char* className) override
    {
        MonoManager* manager = GetMonoManager();
        return manager ? manager->FindScriptByClassName(className) : nullptr;
    }

    const char* GetNameOfClass(ScriptingClassPtr klass) override
    {
        return klass ? g_MonoEntryPoints.mono_class_get_name(static_cast<MonoClass*>(klass)) : "";
    }

    const char* GetNamespaceOfClass(ScriptingClassPtr klass) override
    {
        return klass ? g_MonoEntryPoints.mono_class_get_namespace(static_cast<MonoClass*>(klass)) : "";
    }

    void GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& types) override
    {
        MonoArray* required = MonoBehaviour::GetRequiredComponentsForClass(static_cast<MonoClass*>(klass));
        for (size_t i = 0; required && i < ScriptingArrayLength(required); ++i) {
            MonoObject* type = *reinterpret_cast<MonoObject**>(
                g_MonoEntryPoints.mono_array_addr_with_size(required, sizeof(MonoObject*), i));
            types.push_back(ScriptingClassFromSystemType(type));
        }
    }

    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) override
    {
        if (!klass || !HasCommonScriptingClasses())
            return nullptr;
        ManagedCall call(GetCommonScriptingClasses().getParentTypeDisallowingMultipleInclusion);
        call.AddObject(ScriptingTypeObjectForClass(static_cast<MonoClass*>(klass)));
        MonoObject* exception = nullptr;
        MonoObject* type = call.Invoke(&exception);
        return exception ? nullptr : ScriptingClassFromSystemType(type);
    }

    void SetBehaviourScript(Component& behaviour, Object* script, ScriptingClassPtr klass) override
    {
        MonoBehaviour* target = AsBehaviour(behaviour);
        if (!target)
            return;
        if (MonoScript* monoScript = AsMonoScript(script))
            target->SetScript(PPtr<MonoScript>(monoScript));
        else
            target->SetScriptClass(static_cast<MonoClass*>(klass));
    }

    // A second destruction request met while the first runs is refused by the behaviour itself.
    bool IsDestroyCallbackRunning(const Component& behaviour) override
    {
        MonoBehaviour* target = AsBehaviour(behaviour);
        if (!target || !target->IsDestroying())
            return false;
        target->WillDestroyComponent();
        return true;
    }

    int GetBehaviourScriptInstanceID(const Object& behaviour) override
    {
        MonoBehaviour* target = AsBehaviour(behaviour);
        return target ? target->GetScript().GetInstanceID() : 0;
    }

    void BindLoadedBehaviour(Object& behaviour, int scriptInstanceID, Object* script, ScriptingClassPtr) override
    {
        if (MonoBehaviour* target = AsBehaviour(behaviour))
            target->BindScript(PPtr<MonoScript>(scriptInstanceID), AsMonoScript(script), nullptr);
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
