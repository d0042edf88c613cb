#include "Runtime/Animation/Scripting/ClipScriptBindings.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/Motion.h"
#include "Runtime/Animation/Components/AnimationUtility.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject.h"

#include <cstdint>

namespace {
// The managed Bounds and Vector3 values: plain floats in the native member order.
static_assert(sizeof(AABB) == 6 * sizeof(float), "Bounds travels as centre and extent");
static_assert(sizeof(Vector3f) == 3 * sizeof(float), "Vector3 travels as three floats");

AnimationClip& ThisClip(MonoObject* self)
{
    return ScriptingThis<AnimationClip>(self);
}

Motion& ThisMotion(MonoObject* self)
{
    return ScriptingThis<Motion>(self);
}

// Both objects must be alive; the clip's own wrap mode wraps the time.
void AnimationClip_SampleAnimation(MonoObject* self, MonoObject* go, float time)
{
    GameObject* gameObject = dynamic_cast<GameObject*>(ScriptingObjectGetCachedPtr(go));
    AnimationClip& clip = ThisClip(self);
    if (!gameObject)
        RaiseNullException();
    SampleAnimation(*gameObject, clip, time, clip.GetWrapMode());
}

float AnimationClip_get_length(MonoObject* self)
{
    return ThisClip(self).GetLength();
}

float AnimationClip_get_startTime(MonoObject* self)
{
    return ThisClip(self).GetRange().first;
}

float AnimationClip_get_stopTime(MonoObject* self)
{
    return ThisClip(self).GetRange().second;
}

float AnimationClip_get_frameRate(MonoObject* self)
{
    return ThisClip(self).GetSampleRate();
}

void AnimationClip_set_frameRate(MonoObject* self, float rate)
{
    ThisClip(self).SetSampleRate(rate);
}

int32_t AnimationClip_get_wrapMode(MonoObject* self)
{
    return ThisClip(self).GetWrapMode();
}

void AnimationClip_set_wrapMode(MonoObject* self, int32_t wrapMode)
{
    ThisClip(self).SetWrapMode(wrapMode);
}

void AnimationClip_INTERNAL_get_localBounds(MonoObject* self, AABB* bounds)
{
    *bounds = ThisClip(self).GetBounds();
}

void AnimationClip_INTERNAL_set_localBounds(MonoObject* self, const AABB* bounds)
{
    const AABB value = *bounds;
    ThisClip(self).SetBounds(value);
}

int32_t AnimationClip_get_legacy(MonoObject* self)
{
    return ThisClip(self).IsLegacy() ? 1 : 0;
}

void AnimationClip_set_legacy(MonoObject* self, int32_t legacy)
{
    ThisClip(self).SetLegacy(ScriptingBoolArg(legacy));
}

int32_t AnimationClip_get_humanMotion(MonoObject* self)
{
    return ThisClip(self).IsHumanMotion() ? 1 : 0;
}

float Motion_get_averageDuration(MonoObject* self)
{
    return ThisMotion(self).GetAverageDuration();
}

float Motion_get_averageAngularSpeed(MonoObject* self)
{
    return ThisMotion(self).GetAverageAngularSpeed();
}

void Motion_INTERNAL_get_averageSpeed(MonoObject* self, Vector3f* speed)
{
    *speed = ThisMotion(self).GetAverageSpeed();
}

float Motion_get_apparentSpeed(MonoObject* self)
{
    return ThisMotion(self).GetApparentSpeed();
}

int32_t Motion_get_isLooping(MonoObject* self)
{
    return ThisMotion(self).IsLooping() ? 1 : 0;
}

int32_t Motion_get_legacy(MonoObject* self)
{
    return ThisMotion(self).IsLegacy() ? 1 : 0;
}

int32_t Motion_get_isHumanMotion(MonoObject* self)
{
    return ThisMotion(self).IsHumanMotion() ? 1 : 0;
}

// No motion of the player is an animator motion, and none is checked for retargeting: self is not even looked at.
int32_t Motion_get_isAnimatorMotion(MonoObject*)
{
    return 0;
}

int32_t Motion_ValidateIfRetargetable(MonoObject*, int32_t)
{
    return 0;
}

const char* const kClipScriptNames[] = {
    "OrbelEngine.AnimationClip::SampleAnimation",
    "OrbelEngine.AnimationClip::get_length",
    "OrbelEngine.AnimationClip::get_startTime",
    "OrbelEngine.AnimationClip::get_stopTime",
    "OrbelEngine.AnimationClip::get_frameRate",
    "OrbelEngine.AnimationClip::set_frameRate",
    "OrbelEngine.AnimationClip::get_wrapMode",
    "OrbelEngine.AnimationClip::set_wrapMode",
    "OrbelEngine.AnimationClip::INTERNAL_get_localBounds",
    "OrbelEngine.AnimationClip::INTERNAL_set_localBounds",
    "OrbelEngine.AnimationClip::get_legacy",
    "OrbelEngine.AnimationClip::set_legacy",
    "OrbelEngine.AnimationClip::get_humanMotion",
    "OrbelEngine.Motion::get_averageDuration",
    "OrbelEngine.Motion::get_averageAngularSpeed",
    "OrbelEngine.Motion::INTERNAL_get_averageSpeed",
    "OrbelEngine.Motion::get_apparentSpeed",
    "OrbelEngine.Motion::get_isLooping",
    "OrbelEngine.Motion::get_legacy",
    "OrbelEngine.Motion::get_isHumanMotion",
    "OrbelEngine.Motion::get_isAnimatorMotion",
    "OrbelEngine.Motion::ValidateIfRetargetable",
    nullptr,
};

const void* const kClipScriptFunctions[] = {
    InternalCallEntry(&AnimationClip_SampleAnimation),
    InternalCallEntry(&AnimationClip_get_length),
    InternalCallEntry(&AnimationClip_get_startTime),
    InternalCallEntry(&AnimationClip_get_stopTime),
    InternalCallEntry(&AnimationClip_get_frameRate),
    InternalCallEntry(&AnimationClip_set_frameRate),
    InternalCallEntry(&AnimationClip_get_wrapMode),
    InternalCallEntry(&AnimationClip_set_wrapMode),
    InternalCallEntry(&AnimationClip_INTERNAL_get_localBounds),
    InternalCallEntry(&AnimationClip_INTERNAL_set_localBounds),
    InternalCallEntry(&AnimationClip_get_legacy),
    InternalCallEntry(&AnimationClip_set_legacy),
    InternalCallEntry(&AnimationClip_get_humanMotion),
    InternalCallEntry(&Motion_get_averageDuration),
    InternalCallEntry(&Motion_get_averageAngularSpeed),
    InternalCallEntry(&Motion_INTERNAL_get_averageSpeed),
    InternalCallEntry(&Motion_get_apparentSpeed),
    InternalCallEntry(&Motion_get_isLooping),
    InternalCallEntry(&Motion_get_legacy),
    InternalCallEntry(&Motion_get_isHumanMotion),
    InternalCallEntry(&Motion_get_isAnimatorMotion),
    InternalCallEntry(&Motion_ValidateIfRetargetable),
};
static_assert(sizeof(kClipScriptNames) / sizeof(kClipScriptNames[0]) ==
                  sizeof(kClipScriptFunctions) / sizeof(kClipScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterClipScriptBindings()
{
    RegisterInternalCallFamily(kClipScriptNames, kClipScriptFunctions);
}
