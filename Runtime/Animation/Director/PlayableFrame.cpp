// The frame operations of the base node: each tells the script (when its class declares the method) and then,
// where the operation goes down the tree, the inputs.
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/ScriptPlayableCallbacks.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"

namespace {
void Invoke(ManagedCall& call, MonoObject* target)
{
    call.SetTarget(target);
    call.AdjustArgumentCountToMethod();
    call.Invoke(nullptr);
}
} // namespace

const ScriptPlayableCallbacks* Playable::GetScriptCallbacks()
{
    if (m_CallbackIndex <= 0 || !m_ManagedObject)
        return nullptr;
    const PlayableManagerHooks* hooks = GetPlayableManagerHooks();
    return hooks && hooks->callbacks ? hooks->callbacks->GetScriptCallbacks(m_CallbackIndex) : nullptr;
}

void Playable::PrepareFrame(const FrameData& frame, Playable*)
{
    const ScriptPlayableCallbacks* callbacks = GetScriptCallbacks();
    if (!callbacks || !callbacks->prepareFrame)
        return;
    ScriptFrameData scriptFrame = MakeScriptFrameData(frame);
    ManagedCall call(callbacks->prepareFrame);
    call.AddStruct(&scriptFrame);
    Invoke(call, m_ManagedObject);
}

void Playable::ProcessFrame(int32_t, const FrameData& frame, DirectorPlayer*, void*)
{
    if (m_CallbackIndex == 0 && m_ManagedObject) {
        const PlayableManagerHooks* hooks = GetPlayableManagerHooks();
        if (hooks && hooks->callbacks)
            m_CallbackIndex = hooks->callbacks->GetScriptCallbackIndex(Mono().mono_object_get_class(m_ManagedObject));
    }
    const ScriptPlayableCallbacks* callbacks = GetScriptCallbacks();
    if (!callbacks || !callbacks->processFrame)
        return;
    ScriptFrameData scriptFrame = MakeScriptFrameData(frame);
    ManagedCall call(callbacks->processFrame);
    call.AddStruct(&scriptFrame);
    call.AddObject(frame.userData);
    Invoke(call, m_ManagedObject);
}

// Inputs are read by index on every step: a script method may connect or clear inputs meanwhile, which can move the
// node to another connection block.
void Playable::SetTime(double time)
{
    const ScriptPlayableCallbacks* callbacks = GetScriptCallbacks();
    if (callbacks && callbacks->onSetTime) {
        ManagedCall call(callbacks->onSetTime);
        call.AddFloat(static_cast<float>(time));
        Invoke(call, m_ManagedObject);
    }
    for (uint32_t port = 0; port < GetInputCount(); ++port)
        if (Playable* input = GetInput(port))
            input->SetTime(time);
}

void Playable::SetPlayState(int32_t state)
{
    m_PlayState = state;
    const ScriptPlayableCallbacks* callbacks = GetScriptCallbacks();
    if (callbacks && callbacks->onSetPlayState) {
        ManagedCall call(callbacks->onSetPlayState);
        call.AddEnum(state);
        Invoke(call, m_ManagedObject);
    }
    for (uint32_t port = 0; port < GetInputCount(); ++port)
        if (Playable* input = GetInput(port))
            input->SetPlayState(state);
}
