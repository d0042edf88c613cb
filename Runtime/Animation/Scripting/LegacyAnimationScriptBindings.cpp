#include "Runtime/Animation/Scripting/LegacyAnimationScriptBindings.h"

#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"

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

int32_t Animation_Play(MonoObject* self, MonoString* name, int32_t playMode)
{
    const EngineString text = ScriptingStringArg(name).ToUTF8();
    return ScriptingBool(ThisAnimation(self).Play(text, playMode));
}

void Animation_CrossFade(MonoObject* self, MonoString* name, float fadeLength, int32_t playMode)
{
    const EngineString text = ScriptingStringArg(name).ToUTF8();
    ThisAnimation(self).CrossFade(text, fadeLength, playMode);
}

MonoObject* Animation_PlayQueued(MonoObject* self, MonoString* name, int32_t queueMode, int32_t playMode)
{
    const EngineString text = ScriptingStringArg(name).ToUTF8();
    return WrapperOrNull(ThisAnimation(self).PlayQueued(text, queueMode, playMode));
}

int32_t Animation_IsPlaying(MonoObject* self, MonoString* name)
{
    const EngineString text = ScriptingStringArg(name).ToUTF8();
    return ScriptingBool(ThisAnimation(self).IsPlaying(text));
}

int32_t Animation_get_isPlaying(MonoObject* self)
{
    return ScriptingBool(ThisAnimation(self).IsPlaying());
}

void Animation_INTERNAL_CALL_Stop(MonoObject* self)
{
    ThisAnimation(self).Stop();
}

MonoObject* Animation_GetState(MonoObject* self, MonoString* name)
{
    const EngineString text = ScriptingStringArg(name).ToUTF8();
    return WrapperOrNull(ThisAnimation(self).GetState(text));
}

int32_t Animation_GetStateCount(MonoObject* self)
{
    return ThisAnimation(self).GetStateCount();
}

MonoString* AnimationState_get_name(MonoObject* self)
{
    const EngineString& name = ThisState(self).GetName();
    return ScriptingStringFromUTF8WithLength(name.data(), name.size());
}

int32_t AnimationState_get_enabled(MonoObject* self)
{
    return ScriptingBool(ThisState(self).GetEnabled());
}

float AnimationState_get_time(MonoObject* self)
{
    return static_cast<float>(ThisState(self).GetTime());
}

void AnimationState_set_time(MonoObject* self, float time)
{
    ThisState(self).SetTime(time);
}

const char* const kLegacyAnimationScriptNames[] = {
    "OrbelEngine.Animation::Play",
    "OrbelEngine.Animation::CrossFade",
    "OrbelEngine.Animation::PlayQueued",
    "OrbelEngine.Animation::IsPlaying",
    "OrbelEngine.Animation::get_isPlaying",
    "OrbelEngine.Animation::INTERNAL_CALL_Stop",
    "OrbelEngine.Animation::GetState",
    "OrbelEngine.Animation::GetStateCount",
    "OrbelEngine.AnimationState::get_name",
    "OrbelEngine.AnimationState::get_enabled",
    "OrbelEngine.AnimationState::get_time",
    "OrbelEngine.AnimationState::set_time",
    nullptr,
};

const void* const kLegacyAnimationScriptFunctions[] = {
    InternalCallEntry(&Animation_Play),          InternalCallEntry(&Animation_CrossFade),
    InternalCallEntry(&Animation_PlayQueued),    InternalCallEntry(&Animation_IsPlaying),
    InternalCallEntry(&Animation_get_isPlaying), InternalCallEntry(&Animation_INTERNAL_CALL_Stop),
    InternalCallEntry(&Animation_GetState),      InternalCallEntry(&Animation_GetStateCount),
    InternalCallEntry(&AnimationState_get_name), InternalCallEntry(&AnimationState_get_enabled),
    InternalCallEntry(&AnimationState_get_time), InternalCallEntry(&AnimationState_set_time),
};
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
