#include "Runtime/Animation/Scripting/AnimationScriptingClasses.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptingManager.h"

#include <new>

namespace {
AnimationScriptingClasses* g_AnimationScriptingClasses = nullptr;
bool g_AnimationCacheRegistered = false;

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

void FillAnimationScriptingClasses()
{
    // A record made by a first use between a clear and the next fill is replaced, not leaked.
    ClearAnimationScriptingClasses();
    void* memory = AllocateWithOptions(sizeof(AnimationScriptingClasses), 16, kMemScriptManager, kMemoryOptionsNone,
                                       __FILE__, __LINE__);
    AnimationScriptingClasses* classes = new (memory) AnimationScriptingClasses();
    classes->animationEvent = RequiredClass("AnimationEvent");
    classes->animationState = OptionalClass("OrbelEngine", "AnimationState");
    classes->animator = OptionalClass("OrbelEngine", "Animator");
    classes->animatorClipInfo = OptionalClass("OrbelEngine", "AnimatorClipInfo");
    classes->animatorStateInfo = RequiredClass("AnimatorStateInfo");
    classes->animatorTransitionInfo = RequiredClass("AnimatorTransitionInfo");
    classes->animatorControllerPlayable =
        OptionalClass("OrbelEngine.Experimental.Director", "AnimatorControllerPlayable");
    classes->humanBone = RequiredClass("HumanBone");
    classes->skeletonBone = RequiredClass("SkeletonBone");
    classes->animationEventFields = AnimationEventFields(classes->animationEvent);
    g_AnimationScriptingClasses = classes;
}

void ClearAnimationScriptingClasses()
{
    if (!g_AnimationScriptingClasses)
        return;
    FreeWithLabel(g_AnimationScriptingClasses, kMemScriptManager);
    g_AnimationScriptingClasses = nullptr;
}

const AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    if (!g_AnimationScriptingClasses) {
        FillAnimationScriptingClasses();
        // Registered once: a second registration would fill the record twice per domain load.
        if (!g_AnimationCacheRegistered)
            RegisterScriptingCache(&FillAnimationScriptingClasses, &ClearAnimationScriptingClasses);
        g_AnimationCacheRegistered = true;
    }
    return *g_AnimationScriptingClasses;
}
