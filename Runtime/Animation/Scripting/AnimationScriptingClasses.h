#pragma once

#include "Runtime/Mono/MonoTypes.h"

#include <cstdint>

// Where the fields of the managed "AnimationEvent" lie in its objects (offsets from the object's start, -1 when the
// field is missing).
struct AnimationEventFieldOffsets
{
    int32_t time = -1;
    int32_t functionName = -1;
    int32_t stringParameter = -1;
    int32_t objectReferenceParameter = -1;
    int32_t floatParameter = -1;
    int32_t intParameter = -1;
    int32_t messageOptions = -1;
    int32_t source = -1;
    int32_t stateSender = -1;
    int32_t animatorStateInfo = -1;
    int32_t animatorClipInfo = -1;

    bool IsComplete() const
    {
        return time >= 0 && functionName >= 0 && stringParameter >= 0 && objectReferenceParameter >= 0 &&
               floatParameter >= 0 && intParameter >= 0 && messageOptions >= 0 && source >= 0 && stateSender >= 0 &&
               animatorStateInfo >= 0 && animatorClipInfo >= 0;
    }
};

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
    AnimationEventFieldOffsets animationEventFields;
    // Missing required classes are reported ("Unable to find type ...") and stay null.
    static void FillEntries(AnimationScriptingClasses& classes);
};

// The record, filled on first use; the first use also makes the record follow the script domain (cleared before it
// unloads, filled again after it loads).
const AnimationScriptingClasses& GetAnimationScriptingClasses();
void FillAnimationScriptingClasses();
void ClearAnimationScriptingClasses();
