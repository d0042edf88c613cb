// Internal calls of OrbelEngine.Audio.AudioMixer and AudioMixerSnapshot that let a game drive a mixer: exposed
// parameters by name, snapshots by name and transitions to them. Registered as a table of their own, after the
// module's other audio calls.
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace {
int32_t AudioMixer_SetFloat(MonoObject* self, MonoString* name, float value)
{
    return ScriptingThis<AudioMixer>(self).SetFloat(ScriptingStringToStdString(name).c_str(), value) ? 1 : 0;
}

int32_t AudioMixer_ClearFloat(MonoObject* self, MonoString* name)
{
    return ScriptingThis<AudioMixer>(self).ClearFloat(ScriptingStringToStdString(name).c_str()) ? 1 : 0;
}

// The value goes through the out parameter; it is left as it was when the call fails.
int32_t AudioMixer_GetFloat(MonoObject* self, MonoString* name, float* value)
{
    float read = value ? *value : 0.0f;
    const bool found = ScriptingThis<AudioMixer>(self).GetFloat(ScriptingStringToStdString(name).c_str(), &read);
    if (found && value)
        *value = read;
    return found ? 1 : 0;
}

MonoObject* AudioMixer_FindSnapshot(MonoObject* self, MonoString* name)
{
    return ScriptingWrapperFor(ScriptingThis<AudioMixer>(self).FindSnapshot(ScriptingStringToStdString(name).c_str()));
}

void AudioMixerSnapshot_TransitionTo(MonoObject* self, float seconds)
{
    AudioMixerSnapshot& snapshot = ScriptingThis<AudioMixerSnapshot>(self);
    if (AudioMixer* mixer = snapshot.m_AudioMixer.Resolve())
        mixer->TransitionToSnapshot(&snapshot, seconds);
}

const char* const kAudioMixerNames[] = {
    "OrbelEngine.Audio.AudioMixer::SetFloat",
    "OrbelEngine.Audio.AudioMixer::ClearFloat",
    "OrbelEngine.Audio.AudioMixer::GetFloat",
    "OrbelEngine.Audio.AudioMixer::FindSnapshot",
    "OrbelEngine.Audio.AudioMixerSnapshot::TransitionTo",
    nullptr,
};
const void* const kAudioMixerFunctions[] = {
    reinterpret_cast<const void*>(&AudioMixer_SetFloat),
    reinterpret_cast<const void*>(&AudioMixer_ClearFloat),
    reinterpret_cast<const void*>(&AudioMixer_GetFloat),
    reinterpret_cast<const void*>(&AudioMixer_FindSnapshot),
    reinterpret_cast<const void*>(&AudioMixerSnapshot_TransitionTo),
};
static_assert(sizeof(kAudioMixerNames) / sizeof(kAudioMixerNames[0]) ==
                  sizeof(kAudioMixerFunctions) / sizeof(kAudioMixerFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterAudioMixerBindings()
{
    RegisterInternalCallFamily(kAudioMixerNames, kAudioMixerFunctions);
}
