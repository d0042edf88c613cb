// The internal calls of AudioSource, AudioReverbZone and the six filters. Plain properties go through the small
// accessor templates below; members with checks of their own are written out.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Scripting/AudioScriptBindingTables.h"
#include "Runtime/Audio/Scripting/AudioScriptBindings.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/PPtr.h"

#include <cmath>
#include <cstdint>

using namespace AudioBindings;

namespace {
// A managed bool crosses as 32 bits; every other value as itself.
template <typename V> struct Managed
{
    using Type = V;
    static V In(V value) { return value; }
    static V Out(V value) { return value; }
};
template <> struct Managed<bool>
{
    using Type = int32_t;
    static bool In(int32_t value) { return ScriptingBoolArg(value); }
    static int32_t Out(bool value) { return ScriptingBool(value); }
};

template <typename T, typename V, V (T::*Get)() const> typename Managed<V>::Type Getter(MonoObject* self)
{
    return Managed<V>::Out((ScriptingThis<T>(self).*Get)());
}
template <typename T, typename V, void (T::*Set)(V)> void Setter(MonoObject* self, typename Managed<V>::Type value)
{
    (ScriptingThis<T>(self).*Set)(Managed<V>::In(value));
}

#define AUDIO_GETTER(Class, Type, Get) InternalCallEntry(&Getter<Class, Type, &Class::Get>)
#define AUDIO_SETTER(Class, Type, Set) InternalCallEntry(&Setter<Class, Type, &Class::Set>)

bool HasKeys(MonoObject* curve)
{
    const AnimationCurve<float>* native = ManagedCurve(curve);
    return native && native->GetKeyCount() > 0;
}

// ---- AudioSource

AudioSource& ThisSource(MonoObject* self)
{
    return ScriptingThis<AudioSource>(self);
}

float AudioSource_get_time(MonoObject* self)
{
    return ThisSource(self).GetTime();
}
void AudioSource_set_time(MonoObject* self, float seconds)
{
    ThisSource(self).SetTime(seconds);
}
int32_t AudioSource_get_timeSamples(MonoObject* self)
{
    return int32_t(ThisSource(self).GetTimeSamples());
}
void AudioSource_set_timeSamples(MonoObject* self, int32_t samples)
{
    ThisSource(self).SetTimeSamples(uint32_t(samples));
}

void AudioSource_set_pitch(MonoObject* self, float pitch)
{
    AudioSource& source = ThisSource(self);
    if (std::isinf(pitch))
        return ReportWarning("Attempt to set pitch to infinite value from script ignored!", source.GetInstanceID());
    if (std::isnan(pitch))
        return ReportWarning("Attempt to set pitch to NaN value from script ignored!", source.GetInstanceID());
    source.SetPitch(pitch);
}

MonoObject* AudioSource_get_clip(MonoObject* self)
{
    AudioClip* clip = ThisSource(self).GetAudioClip();
    return clip ? ScriptingWrapperFor(clip) : nullptr;
}
void AudioSource_set_clip(MonoObject* self, MonoObject* clip)
{
    AudioSource& source = ThisSource(self);
    source.SetAudioClip(static_cast<AudioClip*>(ScriptingObjectGetCachedPtr(clip)));
}

// Only a mixer group is taken as the output; any other object (or none) clears it.
MonoObject* AudioSource_get_outputAudioMixerGroup(MonoObject* self)
{
    AudioMixerGroup* group = ThisSource(self).GetOutputAudioMixerGroup().Resolve();
    return group ? ScriptingWrapperFor(group) : nullptr;
}
void AudioSource_set_outputAudioMixerGroup(MonoObject* self, MonoObject* group)
{
    AudioSource& source = ThisSource(self);
    Object* native = ScriptingObjectGetCachedPtr(group);
    const int id = native && IsDerivedFrom(*native, AudioMixerGroup::kClassID) ? native->GetInstanceID() : 0;
    source.SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(id));
}

// A delay in samples at 44100 Hz.
void AudioSource_Play(MonoObject* self, uint64_t delay)
{
    AudioSource& source = ThisSource(self);
    if (delay != 0)
        ReportWarning("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
                      source.GetInstanceID());
    source.Play(-double(delay) / 44100.0);
}
void AudioSource_PlayDelayed(MonoObject* self, float delay)
{
    // Negative and NaN delays play now.
    ThisSource(self).Play(delay > 0 ? -double(delay) : 0.0);
}
void AudioSource_PlayScheduled(MonoObject* self, double time)
{
    ThisSource(self).Play(time > 0 ? time : 0.0);
}
void AudioSource_SetScheduledStartTime(MonoObject* self, double time)
{
    ThisSource(self).SetScheduledStartTime(time);
}
void AudioSource_SetScheduledEndTime(MonoObject* self, double time)
{
    ThisSource(self).SetScheduledEndTime(time);
}
void AudioSource_Stop(MonoObject* self)
{
    ThisSource(self).Stop(true);
}
void AudioSource_INTERNAL_CALL_Pause(MonoObject* self)
{
    ThisSource(self).Pause();
}
void AudioSource_INTERNAL_CALL_UnPause(MonoObject* self)
{
    ThisSource(self).UnPause();
}
int32_t AudioSource_get_isPlaying(MonoObject* self)
{
    return ScriptingBool(ThisSource(self).IsPlaying());
}
int32_t AudioSource_get_isVirtual(MonoObject* self)
{
    return ScriptingBool(ThisSource(self).IsVirtual());
}
// A missing clip is ignored before the source is looked at.
void AudioSource_PlayOneShot(MonoObject* self, MonoObject* clip, float volumeScale)
{
    auto* native = static_cast<AudioClip*>(ScriptingObjectGetCachedPtr(clip));
    if (!native)
        return;
    ThisSource(self).PlayOneShot(native, volumeScale);
}

void AudioSource_set_playOnAwake(MonoObject* self, int32_t playOnAwake)
{
    ThisSource(self).SetPlayOnAwake(ScriptingBoolArg(playOnAwake));
}

// Curve types 0 roll-off, 1 spatial blend, 2 reverb zone mix, 3 spread. A curve without keys (or none) is refused
// before the type is looked at; both refusals change nothing.
void AudioSource_SetCustomCurve(MonoObject* self, int32_t type, MonoObject* curve)
{
    if (!HasKeys(curve))
        return ReportError("AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.",
                           InstanceIDOf(self));
    if (type < 0 || type >= kAudioSourceCurveCount)
        return ReportError("Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.", InstanceIDOf(self));
    ThisSource(self).SetCustomCurve(type, *ManagedCurve(curve));
}
MonoObject* AudioSource_GetCustomCurve(MonoObject* self, int32_t type)
{
    if (type < 0 || type >= kAudioSourceCurveCount) {
        ReportError("Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.", InstanceIDOf(self));
        return nullptr;
    }
    return NewManagedCurve(ThisSource(self).GetCustomCurve(type));
}

void AudioSource_GetOutputDataHelper(MonoObject* self, MonoArray* samples, int32_t channel)
{
    ThisSource(self).GetOutputData(FloatElements(samples), FloatCount(samples), channel);
}
void AudioSource_GetSpectrumDataHelper(MonoObject* self, MonoArray* samples, int32_t channel, int32_t window)
{
    ThisSource(self).GetSpectrumData(FloatElements(samples), FloatCount(samples), channel, window);
}
int32_t AudioSource_SetSpatializerFloat(MonoObject* self, int32_t index, float value)
{
    return ScriptingBool(ThisSource(self).SetSpatializerFloat(index, value));
}
int32_t AudioSource_GetSpatializerFloat(MonoObject* self, int32_t index, float* value)
{
    AudioSource& source = ThisSource(self);
    float read = 0;
    const bool got = source.GetSpatializerFloat(index, &read);
    if (got && value)
        *value = read;
    return ScriptingBool(got);
}

// Deprecated members: their error, and nothing else (the source is never looked at).
constexpr char kMinVolumeGone[] = "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
constexpr char kMaxVolumeGone[] = "maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
constexpr char kRolloffFactorGone[] =
    "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
template <const char* Message> float DeprecatedGet(MonoObject*)
{
    ReportError(Message, 0);
    return 0.0f;
}
template <const char* Message> void DeprecatedSet(MonoObject*, float)
{
    ReportError(Message, 0);
}

// ---- AudioLowPassFilter's curve, the echo's whole-millisecond delay, the chorus's feedback that is not there.

MonoObject* AudioLowPassFilter_get_customCutoffCurve(MonoObject* self)
{
    return NewManagedCurve(ScriptingThis<AudioLowPassFilter>(self).GetCutoffCurve());
}
void AudioLowPassFilter_set_customCutoffCurve(MonoObject* self, MonoObject* curve)
{
    if (!HasKeys(curve))
        return ReportError(
            "AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.",
            InstanceIDOf(self));
    ScriptingThis<AudioLowPassFilter>(self).SetCustomCutoffCurve(*ManagedCurve(curve));
}
float AudioEchoFilter_get_delay(MonoObject* self)
{
    return float(ScriptingThis<AudioEchoFilter>(self).GetDelay());
}
float AudioChorusFilter_get_feedback(MonoObject*)
{
    return 0.0f;
}
void AudioChorusFilter_set_feedback(MonoObject*, float)
{
}
} // namespace

#define SOURCE_PROPERTY(name, Type, Get, Set)                                                                          \
    {"OrbelEngine.AudioSource::get_" name, AUDIO_GETTER(AudioSource, Type, Get)},                                      \
    {                                                                                                                  \
        "OrbelEngine.AudioSource::set_" name, AUDIO_SETTER(AudioSource, Type, Set)                                     \
    }
#define SOURCE_CALL(name, function)                                                                                    \
    {                                                                                                                  \
        "OrbelEngine.AudioSource::" name, InternalCallEntry(&function)                                                 \
    }

const AudioBindingRow kAudioSourceRows[] = {
    SOURCE_PROPERTY("volume", float, GetVolume, SetVolume),
    {"OrbelEngine.AudioSource::get_pitch", AUDIO_GETTER(AudioSource, float, GetPitch)},
    SOURCE_CALL("set_pitch", AudioSource_set_pitch),
    SOURCE_CALL("get_time", AudioSource_get_time),
    SOURCE_CALL("set_time", AudioSource_set_time),
    SOURCE_CALL("get_timeSamples", AudioSource_get_timeSamples),
    SOURCE_CALL("set_timeSamples", AudioSource_set_timeSamples),
    SOURCE_CALL("get_clip", AudioSource_get_clip),
    SOURCE_CALL("set_clip", AudioSource_set_clip),
    SOURCE_CALL("get_outputAudioMixerGroup", AudioSource_get_outputAudioMixerGroup),
    SOURCE_CALL("set_outputAudioMixerGroup", AudioSource_set_outputAudioMixerGroup),
    SOURCE_CALL("Play", AudioSource_Play),
    SOURCE_CALL("PlayDelayed", AudioSource_PlayDelayed),
    SOURCE_CALL("PlayScheduled", AudioSource_PlayScheduled),
    SOURCE_CALL("SetScheduledStartTime", AudioSource_SetScheduledStartTime),
    SOURCE_CALL("SetScheduledEndTime", AudioSource_SetScheduledEndTime),
    SOURCE_CALL("Stop", AudioSource_Stop),
    SOURCE_CALL("INTERNAL_CALL_Pause", AudioSource_INTERNAL_CALL_Pause),
    SOURCE_CALL("INTERNAL_CALL_UnPause", AudioSource_INTERNAL_CALL_UnPause),
    SOURCE_CALL("get_isPlaying", AudioSource_get_isPlaying),
    SOURCE_CALL("get_isVirtual", AudioSource_get_isVirtual),
    SOURCE_CALL("PlayOneShot", AudioSource_PlayOneShot),
    SOURCE_PROPERTY("loop", bool, GetLoop, SetLoop),
    SOURCE_PROPERTY("mute", bool, GetMute, SetMute),
    SOURCE_PROPERTY("spatialize", bool, GetSpatialize, SetSpatialize),
    SOURCE_PROPERTY("priority", int, GetPriority, SetPriority),
    SOURCE_PROPERTY("dopplerLevel", float, GetDopplerLevel, SetDopplerLevel),
    SOURCE_PROPERTY("minDistance", float, GetMinDistance, SetMinDistance),
    SOURCE_PROPERTY("maxDistance", float, GetMaxDistance, SetMaxDistance),
    SOURCE_PROPERTY("rolloffMode", int, GetRolloffMode, SetRolloffMode),
    SOURCE_PROPERTY("panStereo", float, GetPan, SetPan),
    SOURCE_PROPERTY("bypassEffects", bool, GetBypassEffects, SetBypassEffects),
    SOURCE_PROPERTY("bypassListenerEffects", bool, GetBypassListenerEffects, SetBypassListenerEffects),
    SOURCE_PROPERTY("bypassReverbZones", bool, GetBypassReverbZones, SetBypassReverbZones),
    SOURCE_PROPERTY("ignoreListenerVolume", bool, GetIgnoreListenerVolume, SetIgnoreListenerVolume),
    SOURCE_PROPERTY("ignoreListenerPause", bool, GetIgnoreListenerPause, SetIgnoreListenerPause),
    {"OrbelEngine.AudioSource::get_playOnAwake", AUDIO_GETTER(AudioSource, bool, GetPlayOnAwake)},
    SOURCE_CALL("set_playOnAwake", AudioSource_set_playOnAwake),
    SOURCE_PROPERTY("velocityUpdateMode", int, GetVelocityUpdateMode, SetVelocityUpdateMode),
    SOURCE_PROPERTY("spatialBlend", float, GetSpatialBlend, SetSpatialBlend),
    SOURCE_PROPERTY("reverbZoneMix", float, GetReverbZoneMix, SetReverbZoneMix),
    SOURCE_PROPERTY("spread", float, GetSpread, SetSpread),
    SOURCE_CALL("SetCustomCurve", AudioSource_SetCustomCurve),
    SOURCE_CALL("GetCustomCurve", AudioSource_GetCustomCurve),
    SOURCE_CALL("GetOutputDataHelper", AudioSource_GetOutputDataHelper),
    SOURCE_CALL("GetSpectrumDataHelper", AudioSource_GetSpectrumDataHelper),
    SOURCE_CALL("SetSpatializerFloat", AudioSource_SetSpatializerFloat),
    SOURCE_CALL("GetSpatializerFloat", AudioSource_GetSpatializerFloat),
    SOURCE_CALL("get_minVolume", DeprecatedGet<kMinVolumeGone>),
    SOURCE_CALL("set_minVolume", DeprecatedSet<kMinVolumeGone>),
    SOURCE_CALL("get_maxVolume", DeprecatedGet<kMaxVolumeGone>),
    SOURCE_CALL("set_maxVolume", DeprecatedSet<kMaxVolumeGone>),
    SOURCE_CALL("get_rolloffFactor", DeprecatedGet<kRolloffFactorGone>),
    SOURCE_CALL("set_rolloffFactor", DeprecatedSet<kRolloffFactorGone>),
};
const size_t kAudioSourceRowCount = sizeof(kAudioSourceRows) / sizeof(AudioBindingRow);

// Class, managed property name, value type, native getter and setter.
#define AUDIO_PROPERTY(Class, name, Type, Get, Set)                                                                    \
    {"OrbelEngine." #Class "::get_" name, AUDIO_GETTER(Class, Type, Get)},                                             \
    {                                                                                                                  \
        "OrbelEngine." #Class "::set_" name, AUDIO_SETTER(Class, Type, Set)                                            \
    }
#define ZONE_PROPERTY(name, Type, Property) AUDIO_PROPERTY(AudioReverbZone, name, Type, Get##Property, Set##Property)
#define FILTER_PROPERTY(Class, name, Property) AUDIO_PROPERTY(Class, name, float, Get##Property, Set##Property)
#define AUDIO_CALL(Class, name, function)                                                                              \
    {                                                                                                                  \
        "OrbelEngine." #Class "::" name, InternalCallEntry(&function)                                                  \
    }

const AudioBindingRow kAudioZoneFilterRows[] = {
    ZONE_PROPERTY("minDistance", float, MinDistance),
    ZONE_PROPERTY("maxDistance", float, MaxDistance),
    ZONE_PROPERTY("reverbPreset", int, ReverbPreset),
    ZONE_PROPERTY("room", int32_t, Room),
    ZONE_PROPERTY("roomHF", int32_t, RoomHF),
    ZONE_PROPERTY("roomLF", int32_t, RoomLF),
    ZONE_PROPERTY("decayTime", float, DecayTime),
    ZONE_PROPERTY("decayHFRatio", float, DecayHFRatio),
    ZONE_PROPERTY("reflections", int32_t, Reflections),
    ZONE_PROPERTY("reflectionsDelay", float, ReflectionsDelay),
    ZONE_PROPERTY("reverb", int32_t, Reverb),
    ZONE_PROPERTY("reverbDelay", float, ReverbDelay),
    ZONE_PROPERTY("HFReference", float, HFReference),
    ZONE_PROPERTY("LFReference", float, LFReference),
    ZONE_PROPERTY("roomRolloffFactor", float, RoomRolloffFactor),
    ZONE_PROPERTY("diffusion", float, Diffusion),
    ZONE_PROPERTY("density", float, Density),
    FILTER_PROPERTY(AudioLowPassFilter, "cutoffFrequency", CutoffFrequency),
    FILTER_PROPERTY(AudioLowPassFilter, "lowpassResonanceQ", LowpassResonanceQ),
    AUDIO_CALL(AudioLowPassFilter, "get_customCutoffCurve", AudioLowPassFilter_get_customCutoffCurve),
    AUDIO_CALL(AudioLowPassFilter, "set_customCutoffCurve", AudioLowPassFilter_set_customCutoffCurve),
    FILTER_PROPERTY(AudioHighPassFilter, "cutoffFrequency", CutoffFrequency),
    FILTER_PROPERTY(AudioHighPassFilter, "highpassResonanceQ", HighpassResonanceQ),
    FILTER_PROPERTY(AudioDistortionFilter, "distortionLevel", DistortionLevel),
    AUDIO_CALL(AudioEchoFilter, "get_delay", AudioEchoFilter_get_delay),
    {"OrbelEngine.AudioEchoFilter::set_delay", AUDIO_SETTER(AudioEchoFilter, float, SetDelay)},
    FILTER_PROPERTY(AudioEchoFilter, "decayRatio", DecayRatio),
    FILTER_PROPERTY(AudioEchoFilter, "dryMix", DryMix),
    FILTER_PROPERTY(AudioEchoFilter, "wetMix", WetMix),
    FILTER_PROPERTY(AudioChorusFilter, "dryMix", DryMix),
    FILTER_PROPERTY(AudioChorusFilter, "wetMix1", WetMix1),
    FILTER_PROPERTY(AudioChorusFilter, "wetMix2", WetMix2),
    FILTER_PROPERTY(AudioChorusFilter, "wetMix3", WetMix3),
    FILTER_PROPERTY(AudioChorusFilter, "delay", Delay),
    FILTER_PROPERTY(AudioChorusFilter, "rate", Rate),
    FILTER_PROPERTY(AudioChorusFilter, "depth", Depth),
    AUDIO_CALL(AudioChorusFilter, "get_feedback", AudioChorusFilter_get_feedback),
    AUDIO_CALL(AudioChorusFilter, "set_feedback", AudioChorusFilter_set_feedback),
    AUDIO_PROPERTY(AudioReverbFilter, "reverbPreset", int, GetReverbPreset, SetReverbPreset),
    FILTER_PROPERTY(AudioReverbFilter, "dryLevel", DryLevel),
    FILTER_PROPERTY(AudioReverbFilter, "room", Room),
    FILTER_PROPERTY(AudioReverbFilter, "roomHF", RoomHF),
    FILTER_PROPERTY(AudioReverbFilter, "roomRolloff", RoomRolloff),
    FILTER_PROPERTY(AudioReverbFilter, "decayTime", DecayTime),
    FILTER_PROPERTY(AudioReverbFilter, "decayHFRatio", DecayHFRatio),
    FILTER_PROPERTY(AudioReverbFilter, "reflectionsLevel", ReflectionsLevel),
    FILTER_PROPERTY(AudioReverbFilter, "reflectionsDelay", ReflectionsDelay),
    FILTER_PROPERTY(AudioReverbFilter, "reverbLevel", ReverbLevel),
    FILTER_PROPERTY(AudioReverbFilter, "reverbDelay", ReverbDelay),
    FILTER_PROPERTY(AudioReverbFilter, "diffusion", Diffusion),
    FILTER_PROPERTY(AudioReverbFilter, "density", Density),
    FILTER_PROPERTY(AudioReverbFilter, "hfReference", HFReference),
    FILTER_PROPERTY(AudioReverbFilter, "roomLF", RoomLF),
    FILTER_PROPERTY(AudioReverbFilter, "lfReference", LFReference),
};
const size_t kAudioZoneFilterRowCount = sizeof(kAudioZoneFilterRows) / sizeof(AudioBindingRow);
