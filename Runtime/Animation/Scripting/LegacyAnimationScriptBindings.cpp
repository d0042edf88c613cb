#include "Runtime/Animation/Scripting/LegacyAnimationScriptBindings.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Transform.h"

#include <cstdint>

namespace {
Animation& ThisAnimation(MonoObject* self)
{
    return ScriptingThis<Animation>(self);
}

// A state's script object without its state (released with its clip or component) raises "GetRef".
AnimationState& ThisState(MonoObject* self)
{
    return ScriptingHandleRef(self ? GetWrappedNative<AnimationState>(self) : nullptr);
}

MonoObject* WrapperOrNull(AnimationState* state)
{
    return state ? AnimationStateWrapperFor(*state) : nullptr;
}

EngineString StringArg(MonoString* text)
{
    return ScriptingStringArg(text).ToUTF8();
}

// ---- Animation ----

MonoObject* Animation_get_clip(MonoObject* self)
{
    return ScriptingWrapperFor(ThisAnimation(self).m_Animation.Resolve());
}

void Animation_set_clip(MonoObject* self, MonoObject* clip)
{
    Animation& animation = ThisAnimation(self);
    Object* native = clip ? ScriptingObjectGetCachedPtr(clip) : nullptr;
    animation.m_Animation = PPtr<AnimationClip>(native ? native->GetInstanceID() : 0);
}

int32_t Animation_get_playAutomatically(MonoObject* self)
{
    return ScriptingBool(ThisAnimation(self).m_PlayAutomatically);
}

void Animation_set_playAutomatically(MonoObject* self, int32_t value)
{
    ThisAnimation(self).m_PlayAutomatically = ScriptingBoolArg(value);
}

int32_t Animation_get_wrapMode(MonoObject* self)
{
    return ThisAnimation(self).m_WrapMode;
}

void Animation_set_wrapMode(MonoObject* self, int32_t mode)
{
    ThisAnimation(self).SetWrapModeAll(mode);
}

void Animation_INTERNAL_CALL_Stop(MonoObject* self)
{
    ThisAnimation(self).Stop();
}

void Animation_Internal_StopByName(MonoObject* self, MonoString* name)
{
    Animation& animation = ThisAnimation(self);
    animation.Stop(StringArg(name));
}

void Animation_INTERNAL_CALL_Rewind(MonoObject* self)
{
    ThisAnimation(self).Rewind();
}

void Animation_Internal_RewindByName(MonoObject* self, MonoString* name)
{
    Animation& animation = ThisAnimation(self);
    animation.Rewind(StringArg(name));
}

void Animation_INTERNAL_CALL_Sample(MonoObject* self)
{
    ThisAnimation(self).SampleNow();
}

int32_t Animation_get_isPlaying(MonoObject* self)
{
    return ScriptingBool(ThisAnimation(self).IsPlaying());
}

int32_t Animation_IsPlaying(MonoObject* self, MonoString* name)
{
    Animation& animation = ThisAnimation(self);
    return ScriptingBool(animation.IsPlaying(StringArg(name)));
}

int32_t Animation_Play(MonoObject* self, MonoString* name, int32_t playMode)
{
    Animation& animation = ThisAnimation(self);
    return ScriptingBool(animation.Play(StringArg(name), playMode));
}

void Animation_CrossFade(MonoObject* self, MonoString* name, float fadeLength, int32_t playMode)
{
    Animation& animation = ThisAnimation(self);
    animation.CrossFade(StringArg(name), fadeLength, playMode);
}

void Animation_Blend(MonoObject* self, MonoString* name, float targetWeight, float fadeLength)
{
    Animation& animation = ThisAnimation(self);
    animation.Blend(StringArg(name), targetWeight, fadeLength);
}

MonoObject* Animation_CrossFadeQueued(MonoObject* self, MonoString* name, float fadeLength, int32_t queueMode,
                                      int32_t playMode)
{
    Animation& animation = ThisAnimation(self);
    return WrapperOrNull(animation.CrossFadeQueued(StringArg(name), fadeLength, queueMode, playMode));
}

MonoObject* Animation_PlayQueued(MonoObject* self, MonoString* name, int32_t queueMode, int32_t playMode)
{
    Animation& animation = ThisAnimation(self);
    return WrapperOrNull(animation.PlayQueued(StringArg(name), queueMode, playMode));
}

void Animation_AddClip(MonoObject* self, MonoObject* clip, MonoString* newName, int32_t firstFrame, int32_t lastFrame,
                       int32_t addLoopFrame)
{
    Animation& animation = ThisAnimation(self);
    AnimationClip& source = ScriptingThis<AnimationClip>(clip);
    animation.AddClip(source, StringArg(newName), firstFrame, lastFrame, ScriptingBoolArg(addLoopFrame));
}

void Animation_RemoveClip(MonoObject* self, MonoObject* clip)
{
    Animation& animation = ThisAnimation(self);
    animation.RemoveClip(ScriptingThis<AnimationClip>(clip));
}

void Animation_RemoveClip2(MonoObject* self, MonoString* name)
{
    Animation& animation = ThisAnimation(self);
    animation.RemoveClip(StringArg(name));
}

int32_t Animation_GetClipCount(MonoObject* self)
{
    return ThisAnimation(self).GetClipCount();
}

int32_t Animation_PlayDefaultAnimation(MonoObject* self, int32_t playMode)
{
    return ScriptingBool(ThisAnimation(self).PlayDefaultAnimation(playMode));
}

MonoObject* Animation_GetState(MonoObject* self, MonoString* name)
{
    Animation& animation = ThisAnimation(self);
    return WrapperOrNull(animation.GetState(StringArg(name)));
}

MonoObject* Animation_GetStateAtIndex(MonoObject* self, int32_t index)
{
    AnimationState* state = ThisAnimation(self).GetStateAtIndex(index);
    if (!state)
        RaiseEngineException("Animation State out of bounds!");
    return AnimationStateWrapperFor(*state);
}

int32_t Animation_GetStateCount(MonoObject* self)
{
    return ThisAnimation(self).GetStateCount();
}

int32_t Animation_get_animatePhysics(MonoObject* self)
{
    return ScriptingBool(ThisAnimation(self).m_AnimatePhysics);
}

void Animation_set_animatePhysics(MonoObject* self, int32_t value)
{
    ThisAnimation(self).SetAnimatePhysics(ScriptingBoolArg(value));
}

int32_t Animation_get_cullingType(MonoObject* self)
{
    return ThisAnimation(self).m_CullingType;
}

void Animation_set_cullingType(MonoObject* self, int32_t type)
{
    ThisAnimation(self).SetCullingType(type);
}

int32_t Animation_get_animateOnlyIfVisible(MonoObject* self)
{
    return ScriptingBool(ThisAnimation(self).m_CullingType == 1);
}

void Animation_set_animateOnlyIfVisible(MonoObject* self, int32_t value)
{
    ThisAnimation(self).SetCullingType(ScriptingBoolArg(value) ? 1 : 0);
}

// The component keeps no bounds.
void Animation_INTERNAL_get_localBounds(MonoObject* self, AABB* bounds)
{
    ThisAnimation(self);
    *bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

void Animation_INTERNAL_set_localBounds(MonoObject* self, const AABB*)
{
    ThisAnimation(self);
}

void Animation_INTERNAL_CALL_SyncLayer(MonoObject* self, int32_t layer)
{
    ThisAnimation(self).SyncLayer(layer);
}

// ---- AnimationState ----

int32_t AnimationState_get_enabled(MonoObject* self)
{
    return ScriptingBool(ThisState(self).GetEnabled());
}

void AnimationState_set_enabled(MonoObject* self, int32_t value)
{
    ThisState(self).SetEnabled(ScriptingBoolArg(value));
}

float AnimationState_get_weight(MonoObject* self)
{
    return ThisState(self).GetWeight();
}

void AnimationState_set_weight(MonoObject* self, float weight)
{
    ThisState(self).SetWeight(weight);
}

int32_t AnimationState_get_wrapMode(MonoObject* self)
{
    return ThisState(self).GetWrapMode();
}

void AnimationState_set_wrapMode(MonoObject* self, int32_t mode)
{
    ThisState(self).SetWrapMode(mode);
}

float AnimationState_get_time(MonoObject* self)
{
    return static_cast<float>(ThisState(self).GetTime());
}

void AnimationState_set_time(MonoObject* self, float time)
{
    ThisState(self).SetTime(time);
}

float AnimationState_get_normalizedTime(MonoObject* self)
{
    const AnimationState& state = ThisState(self);
    return static_cast<float>(state.GetTime()) / state.GetLength();
}

void AnimationState_set_normalizedTime(MonoObject* self, float value)
{
    AnimationState& state = ThisState(self);
    state.SetTime(state.GetLength() * value);
}

float AnimationState_get_speed(MonoObject* self)
{
    return ThisState(self).GetSpeed();
}

void AnimationState_set_speed(MonoObject* self, float speed)
{
    ThisState(self).SetSpeed(speed);
}

float AnimationState_get_normalizedSpeed(MonoObject* self)
{
    const AnimationState& state = ThisState(self);
    return state.GetSpeed() / state.GetLength();
}

void AnimationState_set_normalizedSpeed(MonoObject* self, float value)
{
    AnimationState& state = ThisState(self);
    state.SetSpeedDirectly(state.GetLength() * value);
}

float AnimationState_get_length(MonoObject* self)
{
    return ThisState(self).GetLength();
}

int32_t AnimationState_get_layer(MonoObject* self)
{
    return ThisState(self).GetLayer();
}

void AnimationState_set_layer(MonoObject* self, int32_t layer)
{
    ThisState(self).SetLayer(layer);
}

MonoObject* AnimationState_get_clip(MonoObject* self)
{
    return ScriptingWrapperFor(ThisState(self).GetClip());
}

MonoString* AnimationState_get_name(MonoObject* self)
{
    const EngineString& name = ThisState(self).GetName();
    return ScriptingStringFromUTF8WithLength(name.data(), name.size());
}

void AnimationState_set_name(MonoObject* self, MonoString* name)
{
    AnimationState& state = ThisState(self);
    state.SetName(StringArg(name));
}

int32_t AnimationState_get_blendMode(MonoObject* self)
{
    return ThisState(self).GetBlendMode();
}

void AnimationState_set_blendMode(MonoObject* self, int32_t mode)
{
    ThisState(self).SetBlendMode(mode);
}

// The transform is checked before the state.
void AnimationState_AddMixingTransform(MonoObject* self, MonoObject* mix, int32_t recursive)
{
    Transform& transform = ScriptingThis<Transform>(mix);
    ThisState(self).AddMixingTransform(transform, ScriptingBoolArg(recursive));
}

void AnimationState_RemoveMixingTransform(MonoObject* self, MonoObject* mix)
{
    Transform& transform = ScriptingThis<Transform>(mix);
    ThisState(self).RemoveMixingTransform(transform);
}

#define LEGACY_ANIMATION_CALLS(X)                                                                                      \
    X(Animation, get_clip)                                                                                             \
    X(Animation, set_clip)                                                                                             \
    X(Animation, get_playAutomatically)                                                                                \
    X(Animation, set_playAutomatically)                                                                                \
    X(Animation, get_wrapMode)                                                                                         \
    X(Animation, set_wrapMode)                                                                                         \
    X(Animation, INTERNAL_CALL_Stop)                                                                                   \
    X(Animation, Internal_StopByName)                                                                                  \
    X(Animation, INTERNAL_CALL_Rewind)                                                                                 \
    X(Animation, Internal_RewindByName)                                                                                \
    X(Animation, INTERNAL_CALL_Sample)                                                                                 \
    X(Animation, get_isPlaying)                                                                                        \
    X(Animation, IsPlaying)                                                                                            \
    X(Animation, Play)                                                                                                 \
    X(Animation, CrossFade)                                                                                            \
    X(Animation, Blend)                                                                                                \
    X(Animation, CrossFadeQueued)                                                                                      \
    X(Animation, PlayQueued)                                                                                           \
    X(Animation, AddClip)                                                                                              \
    X(Animation, RemoveClip)                                                                                           \
    X(Animation, RemoveClip2)                                                                                          \
    X(Animation, GetClipCount)                                                                                         \
    X(Animation, PlayDefaultAnimation)                                                                                 \
    X(Animation, GetState)                                                                                             \
    X(Animation, GetStateAtIndex)                                                                                      \
    X(Animation, GetStateCount)                                                                                        \
    X(Animation, get_animatePhysics)                                                                                   \
    X(Animation, set_animatePhysics)                                                                                   \
    X(Animation, get_cullingType)                                                                                      \
    X(Animation, set_cullingType)                                                                                      \
    X(Animation, get_animateOnlyIfVisible)                                                                             \
    X(Animation, set_animateOnlyIfVisible)                                                                             \
    X(Animation, INTERNAL_get_localBounds)                                                                             \
    X(Animation, INTERNAL_set_localBounds)                                                                             \
    X(Animation, INTERNAL_CALL_SyncLayer)                                                                              \
    X(AnimationState, get_enabled)                                                                                     \
    X(AnimationState, set_enabled)                                                                                     \
    X(AnimationState, get_weight)                                                                                      \
    X(AnimationState, set_weight)                                                                                      \
    X(AnimationState, get_wrapMode)                                                                                    \
    X(AnimationState, set_wrapMode)                                                                                    \
    X(AnimationState, get_time)                                                                                        \
    X(AnimationState, set_time)                                                                                        \
    X(AnimationState, get_normalizedTime)                                                                              \
    X(AnimationState, set_normalizedTime)                                                                              \
    X(AnimationState, get_speed)                                                                                       \
    X(AnimationState, set_speed)                                                                                       \
    X(AnimationState, get_normalizedSpeed)                                                                             \
    X(AnimationState, set_normalizedSpeed)                                                                             \
    X(AnimationState, get_length)                                                                                      \
    X(AnimationState, get_layer)                                                                                       \
    X(AnimationState, set_layer)                                                                                       \
    X(AnimationState, get_clip)                                                                                        \
    X(AnimationState, get_name)                                                                                        \
    X(AnimationState, set_name)                                                                                        \
    X(AnimationState, get_blendMode)                                                                                   \
    X(AnimationState, set_blendMode)                                                                                   \
    X(AnimationState, AddMixingTransform)                                                                              \
    X(AnimationState, RemoveMixingTransform)

#define LEGACY_CALL_NAME(Class, Name) "OrbelEngine." #Class "::" #Name,
#define LEGACY_CALL_FUNCTION(Class, Name) InternalCallEntry(&Class##_##Name),

const char* const kLegacyAnimationScriptNames[] = {LEGACY_ANIMATION_CALLS(LEGACY_CALL_NAME) nullptr};
const void* const kLegacyAnimationScriptFunctions[] = {LEGACY_ANIMATION_CALLS(LEGACY_CALL_FUNCTION)};
#undef LEGACY_CALL_NAME
#undef LEGACY_CALL_FUNCTION
#undef LEGACY_ANIMATION_CALLS
static_assert(sizeof(kLegacyAnimationScriptNames) / sizeof(kLegacyAnimationScriptNames[0]) ==
                  sizeof(kLegacyAnimationScriptFunctions) / sizeof(kLegacyAnimationScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

MonoObject* AnimationStateWrapperFor(AnimationState& state)
{
    if (const uint32_t handle = state.GetScriptHandle()) {
        if (MonoObject* existing = Mono().mono_gchandle_get_target(handle))
            return existing;
        Mono().mono_gchandle_free(handle);
        state.SetScriptHandle(0);
    }
    MonoClass* klass = GetAnimationScriptingClasses().animationState;
    if (!klass)
        return nullptr;
    MonoObject* wrapper = Mono().mono_object_new(Mono().mono_domain_get(), klass);
    if (!wrapper)
        return nullptr;
    SetWrappedNativePointer(wrapper, &state);
    state.SetScriptHandle(Mono().mono_gchandle_new(wrapper, true));
    return wrapper;
}

void RegisterLegacyAnimationScriptBindings()
{
    RegisterInternalCallFamily(kLegacyAnimationScriptNames, kLegacyAnimationScriptFunctions);
}
