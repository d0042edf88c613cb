#include "Runtime/Animation/Scripting/AnimatorScriptConversions.h"

#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"

#include <cstring>

namespace {
void SetField(MonoObject* object, MonoClass* klass, const char* name, const void* value)
{
    if (MonoClassField* field = Mono().mono_class_get_field_from_name(klass, name))
        Mono().mono_field_set_value(object, field, const_cast<void*>(value));
}
} // namespace

MonoString* ScriptingStringOf(const EngineString& text)
{
    return ScriptingStringFromUTF8WithLength(text.c_str(), text.size());
}

int32_t ScriptingStringToHash(MonoString* name)
{
    if (ScriptingStringArg(name).IsNull())
        return 0;
    return Animator::StringToHash(ScriptingStringArg(name).ToUTF8().c_str());
}

MonoArray* ScriptingParameterArray(const AnimatorControllerParameterList& parameters)
{
    MonoClass* klass = GetScriptingClass(kEngineAssemblyName, "OrbelEngine", "AnimatorControllerParameter");
    if (!klass)
        return nullptr;
    MonoEntryPoints& mono = Mono();
    MonoArray* array = mono.mono_array_new(mono.mono_domain_get(), klass, parameters.size());
    if (!array)
        return nullptr;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const AnimatorControllerParameter& parameter = parameters[i];
        MonoObject* element = mono.mono_object_new(mono.mono_domain_get(), klass);
        if (!element)
            return nullptr;
        MonoString* name = ScriptingStringOf(parameter.name);
        const uint8_t defaultBool = parameter.defaultBool ? 1 : 0;
        SetField(element, klass, "m_Name", name);
        SetField(element, klass, "m_Type", &parameter.type);
        SetField(element, klass, "m_DefaultFloat", &parameter.defaultFloat);
        SetField(element, klass, "m_DefaultInt", &parameter.defaultInt);
        SetField(element, klass, "m_DefaultBool", &defaultBool);
        mono.mono_gc_wbarrier_generic_store(mono.mono_array_addr_with_size(array, sizeof(MonoObject*), i), element);
    }
    return array;
}

MonoArray* ScriptingClipInfoArray(const AnimatorClipInfoList& clips)
{
    MonoClass* klass = GetAnimationScriptingClasses().animatorClipInfo;
    if (!klass)
        return nullptr;
    MonoEntryPoints& mono = Mono();
    MonoArray* array = mono.mono_array_new(mono.mono_domain_get(), klass, clips.size());
    if (array && ScriptingArrayElementSize(array) == sizeof(AnimatorClipInfo))
        for (size_t i = 0; i < clips.size(); ++i)
            std::memcpy(ScriptingArrayElements(array) + i * sizeof(AnimatorClipInfo), &clips[i],
                        sizeof(AnimatorClipInfo));
    return array;
}
