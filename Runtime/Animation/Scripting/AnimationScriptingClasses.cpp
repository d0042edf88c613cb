#include "Runtime/Animation/Scripting/AnimationScriptingClasses.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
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
