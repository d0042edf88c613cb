#pragma once

#include "Runtime/Mono/MonoTypes.h"

// The managed classes the animation module builds values of, looked up in the engine assembly once per script
// domain. Required entries that are missing are reported when the record is filled and stay null; users test them.
struct AnimationScriptingClasses
{
    MonoClass* animationEvent = nullptr;
    MonoClass* animationState = nullptr; // optional
    MonoClass* animator = nullptr;       // optional
    MonoClass* animatorClipInfo = nullptr; // optional
    MonoClass* animatorStateInfo = nullptr;
    MonoClass* animatorTransitionInfo = nullptr;
    MonoClass* animatorControllerPlayable = nullptr; // optional
    MonoClass* humanBone = nullptr;
    MonoClass* skeletonBone = nullptr;
};

// The record, filled on first use; the first use also makes the record follow the script domain (cleared before it
// unloads, filled again after it loads).
const AnimationScriptingClasses& GetAnimationScriptingClasses();
void FillAnimationScriptingClasses();
void ClearAnimationScriptingClasses();
