#include "Runtime/Animation/AnimationModule.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/Motion.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace {
void RegisterAnimationModuleCallbacks()
{
    AddInternalCallRegistration(&RegisterAnimationInternalCalls);
    ModuleCallbacks::Get().initialize.Register(&InitializeAnimationModule);
    ModuleCallbacks::Get().cleanup.Register(&CleanupAnimationModule);
}

ModuleCallbackRegistrar g_AnimationModule(&RegisterAnimationModuleCallbacks);
} // namespace

// The module's classes join in a fixed order as they are built.
void RegisterAnimationClasses()
{
    RegisterClassCallbacks(Motion::kClassID, &Motion::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AnimationClip::kClassID, &AnimationClip::RegisterClass, &AnimationClip::InitializeClass,
                           nullptr, nullptr);
}

// The script binding groups join as their classes are built.
void RegisterAnimationInternalCalls() {}

void InitializeAnimationModule() {}

void CleanupAnimationModule() {}
