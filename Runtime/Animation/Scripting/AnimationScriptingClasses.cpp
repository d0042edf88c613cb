#include "Runtime/Animation/Scripting/AnimationScriptingClasses.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ModuleScriptingCache.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace {
MonoClass* OptionalClass(const char* nameSpace, const char* name)
{
    return GetScriptingClass(kEngineAssemblyName, nameSpace, name);
}

MonoClass* RequiredClass(const char* name)
{
    return GetScriptingClassOrError(kEngineAssemblyName, "OrbelEngine", name);
}

int32_t FieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = klass ? Mono().mono_class_get_field_from_name(klass, name) : nullptr;
    return field ? static_cast<int32_t>(Mono().mono_field_get_offset(field)) : -1;
}

AnimationEventFieldOffsets AnimationEventFields(MonoClass* klass)
{
    AnimationEventFieldOffsets fields;
    fields.time = FieldOffset(klass, "m_Time");
    fields.functionName = FieldOffset(klass, "m_FunctionName");
    fields.stringParameter = FieldOffset(klass, "m_StringParameter");
    fields.objectReferenceParameter = FieldOffset(klass, "m_ObjectReferenceParameter");
    fields.floatParameter = FieldOffset(klass, "m_FloatParameter");
    fields.intParameter = FieldOffset(klass, "m_IntParameter");
    fields.messageOptions = FieldOffset(klass, "m_MessageOptions");
    fields.source = FieldOffset(klass, "m_Source");
    fields.stateSender = FieldOffset(klass, "m_StateSender");
    fields.animatorStateInfo = FieldOffset(klass, "m_AnimatorStateInfo");
    fields.animatorClipInfo = FieldOffset(klass, "m_AnimatorClipInfo");
    return fields;
}
} // namespace

void AnimationScriptingClasses::FillEntries(AnimationScriptingClasses& classes)
{
    classes.animationEvent = RequiredClass("AnimationEvent");
    classes.animationState = OptionalClass("OrbelEngine", "AnimationState");
    classes.animator = OptionalClass("OrbelEngine", "Animator");
    classes.animatorClipInfo = OptionalClass("OrbelEngine", "AnimatorClipInfo");
    classes.animatorStateInfo = RequiredClass("AnimatorStateInfo");
    classes.animatorTransitionInfo = RequiredClass("AnimatorTransitionInfo");
    classes.animatorControllerPlayable =
        OptionalClass("OrbelEngine.Experimental.Director", "AnimatorControllerPlayable");
    classes.humanBone = RequiredClass("HumanBone");
    classes.skeletonBone = RequiredClass("SkeletonBone");
    classes.animationEventFields = AnimationEventFields(classes.animationEvent);
}

void FillAnimationScriptingClasses()
{
    ModuleScriptingCache<AnimationScriptingClasses>::Fill();
}

void ClearAnimationScriptingClasses()
{
    ModuleScriptingCache<AnimationScriptingClasses>::Clear();
}

const AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    return ModuleScriptingCache<AnimationScriptingClasses>::Get();
}
