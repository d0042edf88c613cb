// The internal calls of AudioSettings, AudioClip, AudioListener and Microphone, the main table's registration, and
// what the binding files share. Instance calls raise NullReferenceException for a destroyed object; argument
// errors raise ArgumentException; everything else reports and answers neutrally.
#include "Runtime/Audio/Scripting/AudioScriptBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Scripting/AudioScriptBindingTables.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/ClassRegistry.h"

#include <cstdint>

using namespace AudioKit;

namespace AudioBindings {
namespace {
// Lines of the binding file the messages name.
constexpr int kBindingLine = 412;
} // namespace

void Report(const char* message, int instanceID, int mode)
{
    ReportMessage(message, instanceID, "", kBindingLine, mode);
}
void ReportError(const char* message, int instanceID)
{
    Report(message, instanceID, kReportError);
}
void ReportWarning(const char* message, int instanceID)
{
    Report(message, instanceID, kReportWarning);
}

int InstanceIDOf(MonoObject* self)
{
    Object* native = ScriptingObjectGetCachedPtr(self);
    return native ? native->GetInstanceID() : 0;
}

MonoObject* NewManagedCurve(const AnimationCurve<float>& curve)
{
    if (!HasCommonScriptingClasses() || !GetCommonScriptingClasses().animationCurve)
        return nullptr;
    MonoObject* managed = Mono().mono_object_new(Mono().mono_domain_get(), GetCommonScriptingClasses().animationCurve);
    if (!managed)
        return nullptr;
    SetWrappedNativePointer(managed, NewWithLabel<ScriptAnimationCurve>(kMemScriptingNativeRuntime, curve));
    return managed;
}

AnimationCurve<float>* ManagedCurve(MonoObject* curve)
{
    return GetWrappedNative<ScriptAnimationCurve>(curve);
}

float* FloatElements(MonoArray* array)
{
    return array ? reinterpret_cast<float*>(ScriptingArrayElements(array)) : nullptr;
}

int FloatCount(MonoArray* array)
{
    const size_t length = ScriptingArrayLength(array);
    return length > size_t(INT32_MAX) ? INT32_MAX : int(length);
}
} // namespace AudioBindings

using namespace AudioBindings;

namespace {
constexpr char kBindingFile[] = "artifacts/generated/common/modules/Audio/AudioBindings.gen";

// The manager while it has a sound system; without one null, after the error that names the call when audio is
// disabled in the settings.
AudioManager* ManagerWithSystem(const char* disabledMessage)
{
    AudioManager* manager = GetAudioManagerPointer();
    if (manager && manager->GetFMODSystem())
        return manager;
    if (manager && manager->IsAudioDisabled() && disabledMessage)
        ReportError(disabledMessage, 0);
    return nullptr;
}

// A configuration change of one setting, as the deprecated setters make it.
template <typename Change> void ChangeConfiguration(const char* deprecation, const char* failure, Change change)
{
    ReportWarning(deprecation, 0);
    AudioManager* manager = GetAudioManagerPointer();
    if (!manager)
        return;
    AudioConfiguration configuration = manager->GetConfiguration();
    change(configuration);
    if (!manager->SetConfiguration(configuration))
        ReportWarning(failure, 0);
}

// ---- AudioSettings

int32_t AudioSettings_get_driverCapabilities()
{
    AudioManager* manager = GetAudioManagerPointer();
    return manager ? manager->GetDriverSpeakerMode() : 0;
}

int32_t AudioSettings_get_speakerMode()
{
    AudioManager* manager = GetAudioManagerPointer();
    return manager ? manager->GetSpeakerMode() : 0;
}

void AudioSettings_set_speakerMode(int32_t mode)
{
    ChangeConfiguration("Setting AudioSettings.speakerMode is deprecated and has been replaced by audio project "
                        "settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                        "Setting AudioSettings.speakerMode failed",
                        [mode](AudioConfiguration& configuration) { configuration.speakerMode = mode; });
}

double AudioSettings_get_dspTime()
{
    AudioManager* manager = GetAudioManagerPointer();
    return manager ? manager->GetDSPTime() : 0.0;
}

int32_t AudioSettings_get_outputSampleRate()
{
    AudioManager* manager = ManagerWithSystem("Audio system is disabled, so AudioSettings.outputSampleRate cannot be "
                                              "queried. Please check the audio project settings.");
    if (!manager)
        return 0;
    int rate = 0;
    manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate;
}

void AudioSettings_set_outputSampleRate(int32_t rate)
{
    ChangeConfiguration("Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio project "
                        "settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                        "Setting AudioSettings.outputSampleRate failed",
                        [rate](AudioConfiguration& configuration) { configuration.sampleRate = rate; });
}

void AudioSettings_GetDSPBufferSize(int32_t* bufferLength, int32_t* numBuffers)
{
    AudioManager* manager = ManagerWithSystem("Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be "
                                              "called. Please check the audio project settings.");
    if (!manager)
        return;
    System* system = manager->GetFMODSystem();
    CheckAudioKitResult(system->getDSPBufferSize(reinterpret_cast<unsigned*>(bufferLength), numBuffers), kBindingFile,
                        __LINE__, "system->getDSPBufferSize((unsigned int*)bufferLength, numBuffers)");
}

void AudioSettings_SetDSPBufferSize(int32_t bufferLength, int32_t /*numBuffers*/)
{
    ChangeConfiguration("SetDSPBufferSize is deprecated and has been replaced by audio project settings and the "
                        "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                        "SetDSPBufferSize failed", [bufferLength](AudioConfiguration& configuration) {
                            configuration.dspBufferSize = bufferLength;
                        });
}

void AudioSettings_INTERNAL_CALL_GetConfiguration(AudioConfiguration* configuration)
{
    AudioManager* manager = GetAudioManagerPointer();
    if (manager && configuration)
        *configuration = manager->GetConfiguration();
}

int32_t AudioSettings_INTERNAL_CALL_Reset(const AudioConfiguration* configuration)
{
    AudioManager* manager = GetAudioManagerPointer();
    return ScriptingBool(manager && configuration && manager->SetConfiguration(*configuration));
}

// ---- AudioClip

MonoObject* AudioClip_Construct_Internal()
{
    auto* clip =
        static_cast<AudioClip*>(ProduceObject(AudioClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!clip)
        return nullptr;
    clip->Reset();
    return ScriptingWrapperFor(clip);
}

AudioClip& ThisClip(MonoObject* self)
{
    return ScriptingThis<AudioClip>(self);
}

void AudioClip_Init_Internal(MonoObject* self, MonoString* name, int32_t samples, int32_t channels, int32_t frequency,
                             int32_t stream)
{
    // The clip is checked before the name is converted: a raise must not leave the converted text behind.
    AudioClip& clip = ThisClip(self);
    const EngineString text = ScriptingStringArg(name).ToUTF8();
    clip.CreateUserSound(text.c_str(), samples, channels, frequency, ScriptingBoolArg(stream));
}

float AudioClip_get_length(MonoObject* self)
{
    return ThisClip(self).GetLengthSeconds();
}
int32_t AudioClip_get_samples(MonoObject* self)
{
    return int32_t(ThisClip(self).GetSampleCount());
}
int32_t AudioClip_get_channels(MonoObject* self)
{
    return ThisClip(self).GetChannelCount();
}
int32_t AudioClip_get_frequency(MonoObject* self)
{
    return ThisClip(self).GetFrequency();
}
int32_t AudioClip_get_isReadyToPlay(MonoObject* self)
{
    return ScriptingBool(ThisClip(self).IsReadyToPlay());
}
int32_t AudioClip_get_loadType(MonoObject* self)
{
    return ThisClip(self).GetLoadType();
}
int32_t AudioClip_get_preloadAudioData(MonoObject* self)
{
    return ScriptingBool(ThisClip(self).GetPreloadAudioData());
}
int32_t AudioClip_get_loadInBackground(MonoObject* self)
{
    return ScriptingBool(ThisClip(self).GetLoadInBackground());
}
int32_t AudioClip_LoadAudioData(MonoObject* self)
{
    return ScriptingBool(ThisClip(self).LoadAudioData());
}
int32_t AudioClip_UnloadAudioData(MonoObject* self)
{
    return ScriptingBool(ThisClip(self).UnloadAudioData());
}

int32_t AudioClip_get_loadState(MonoObject* self)
{
    AudioClip& clip = ThisClip(self);
    if (clip.HasLegacyData())
        return clip.IsReadyToPlay() ? 2 : 0;
    switch (clip.GetLoadState()) {
    case 1:
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 3;
    default:
        return 0;
    }
}

int32_t AudioClip_GetData(MonoObject* self, MonoArray* data, int32_t offsetSamples)
{
    AudioClip& clip = ThisClip(self);
    const int channels = clip.GetChannelCount();
    if (channels < 1) {
        const EngineString message =
            FormatString("AudioClip.GetData failed; AudioClip %s contains no data", clip.GetName());
        ReportError(message.c_str(), clip.GetInstanceID());
        return ScriptingBool(false);
    }
    const int frames = FloatCount(data) / channels;
    // A negative offset is no place in the clip.
    if (offsetSamples < 0)
        return ScriptingBool(false);
    return ScriptingBool(clip.GetData(FloatElements(data), unsigned(frames), unsigned(offsetSamples)));
}

int32_t AudioClip_SetData(MonoObject* self, MonoArray* data, int32_t offsetSamples)
{
    AudioClip& clip = ThisClip(self);
    const int channels = clip.GetChannelCount();
    if (channels < 1) {
        const EngineString message =
            FormatString("AudioClip.SetData failed; AudioClip %s contains no data", clip.GetName());
        ReportError(message.c_str(), clip.GetInstanceID());
        return ScriptingBool(false);
    }
    if (offsetSamples < 0 || unsigned(offsetSamples) >= clip.GetSampleCount())
        RaiseArgumentException("AudioClip.SetData failed; invalid offsetSamples");
    if (FloatCount(data) == 0)
        RaiseArgumentException("AudioClip.SetData failed; invalid data");
    const int frames = FloatCount(data) / channels;
    return ScriptingBool(clip.SetData(FloatElements(data), unsigned(frames), unsigned(offsetSamples)));
}

// ---- AudioListener

float AudioListener_get_volume()
{
    AudioManager* manager = GetAudioManagerPointer();
    return manager ? manager->GetVolume() : 0.0f;
}
void AudioListener_set_volume(float volume)
{
    if (AudioManager* manager = GetAudioManagerPointer())
        manager->SetVolume(volume);
}
int32_t AudioListener_get_pause()
{
    AudioManager* manager = GetAudioManagerPointer();
    return ScriptingBool(manager && manager->GetListenerPause());
}
void AudioListener_set_pause(int32_t pause)
{
    if (AudioManager* manager = GetAudioManagerPointer())
        manager->SetListenerPause(ScriptingBoolArg(pause));
}
int32_t AudioListener_get_velocityUpdateMode(MonoObject* self)
{
    return ScriptingThis<AudioListener>(self).GetVelocityUpdateMode();
}
void AudioListener_set_velocityUpdateMode(MonoObject* self, int32_t mode)
{
    ScriptingThis<AudioListener>(self).SetVelocityUpdateMode(mode);
}

// The master group of a manager with a system when the channel is one of the output's; raises for another
// channel (also when the output's channel count cannot be had).
ChannelGroup* MasterGroupForChannel(const char* disabledMessage, int32_t channel, const char* invalidChannel)
{
    AudioManager* manager = ManagerWithSystem(disabledMessage);
    if (!manager)
        return nullptr;
    ChannelGroup* master = nullptr;
    if (manager->GetFMODSystem()->getMasterChannelGroup(&master) != kOK || !master)
        return nullptr;
    int outputChannels = 0;
    const int result =
        manager->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &outputChannels, nullptr, nullptr, nullptr);
    if (result != kOK || channel < 0 || channel >= outputChannels)
        RaiseArgumentException("%s", invalidChannel);
    return master;
}

void AudioListener_GetOutputDataHelper(MonoArray* samples, int32_t channel)
{
    ChannelGroup* master = MasterGroupForChannel("Audio system is disabled, so AudioSettings.GetOutputData cannot be "
                                                 "called. Please check the audio project settings.",
                                                 channel, "AudioListener.GetOutputDataHelper failed; invalid channel");
    if (master)
        master->getWaveData(FloatElements(samples), FloatCount(samples), channel);
}

void AudioListener_GetSpectrumDataHelper(MonoArray* samples, int32_t channel, int32_t window)
{
    ChannelGroup* master =
        MasterGroupForChannel("Audio system is disabled, so AudioSettings.GetSpectrumData cannot be "
                              "called. Please check the audio project settings.",
                              channel, "AudioListener.GetSpectrumDataHelper failed; invalid channel");
    if (master)
        master->getSpectrum(FloatElements(samples), FloatCount(samples), channel, window);
}

// ---- Microphone: every call but the device list maps its name to a record driver first; -1 (no device at all)
// ends the call at once.

int MicrophoneDevice(MonoString* device)
{
    AudioManager* manager = GetAudioManagerPointer();
    if (!manager)
        return -1;
    return manager->GetMicrophoneDeviceIDFromName(ScriptingStringArg(device).ToUTF8());
}

MonoObject* Microphone_Start(MonoString* device, int32_t loop, int32_t lengthSeconds, int32_t frequency)
{
    const int id = MicrophoneDevice(device);
    if (id < 0)
        return nullptr;
    AudioClip* clip = GetAudioManager().StartRecord(id, ScriptingBoolArg(loop), lengthSeconds, frequency).Resolve();
    return clip ? ScriptingWrapperFor(clip) : nullptr;
}

void Microphone_End(MonoString* device)
{
    const int id = MicrophoneDevice(device);
    if (id >= 0)
        GetAudioManager().EndRecord(id);
}

int32_t Microphone_IsRecording(MonoString* device)
{
    const int id = MicrophoneDevice(device);
    return ScriptingBool(id >= 0 && GetAudioManager().IsRecording(id));
}

int32_t Microphone_GetPosition(MonoString* device)
{
    const int id = MicrophoneDevice(device);
    return id >= 0 ? int32_t(GetAudioManager().GetRecordPosition(id)) : 0;
}

void Microphone_GetDeviceCaps(MonoString* device, int32_t* minFrequency, int32_t* maxFrequency)
{
    const int id = MicrophoneDevice(device);
    if (id >= 0)
        GetAudioManager().GetRecordDriverCaps(id, minFrequency, maxFrequency);
}

MonoArray* Microphone_get_devices()
{
    AudioManager* manager = GetAudioManagerPointer();
    const std::vector<EngineString> names = manager ? manager->GetRecordDevices() : std::vector<EngineString>();
    MonoArray* array = NewScriptingArray(Mono().mono_get_string_class(), names.size());
    if (!array)
        return nullptr;
    uint8_t* elements = ScriptingArrayElements(array);
    for (size_t i = 0; i < names.size(); ++i)
        StoreScriptingReference(elements + i * sizeof(MonoObject*),
                                reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8(names[i].c_str())));
    return array;
}
} // namespace

const AudioBindingRow kAudioSettingsClipListenerRows[] = {
    {"OrbelEngine.AudioSettings::get_driverCapabilities", InternalCallEntry(&AudioSettings_get_driverCapabilities)},
    {"OrbelEngine.AudioSettings::get_speakerMode", InternalCallEntry(&AudioSettings_get_speakerMode)},
    {"OrbelEngine.AudioSettings::set_speakerMode", InternalCallEntry(&AudioSettings_set_speakerMode)},
    {"OrbelEngine.AudioSettings::get_dspTime", InternalCallEntry(&AudioSettings_get_dspTime)},
    {"OrbelEngine.AudioSettings::get_outputSampleRate", InternalCallEntry(&AudioSettings_get_outputSampleRate)},
    {"OrbelEngine.AudioSettings::set_outputSampleRate", InternalCallEntry(&AudioSettings_set_outputSampleRate)},
    {"OrbelEngine.AudioSettings::GetDSPBufferSize", InternalCallEntry(&AudioSettings_GetDSPBufferSize)},
    {"OrbelEngine.AudioSettings::SetDSPBufferSize", InternalCallEntry(&AudioSettings_SetDSPBufferSize)},
    {"OrbelEngine.AudioSettings::INTERNAL_CALL_GetConfiguration",
     InternalCallEntry(&AudioSettings_INTERNAL_CALL_GetConfiguration)},
    {"OrbelEngine.AudioSettings::INTERNAL_CALL_Reset", InternalCallEntry(&AudioSettings_INTERNAL_CALL_Reset)},
    {"OrbelEngine.AudioClip::Construct_Internal", InternalCallEntry(&AudioClip_Construct_Internal)},
    {"OrbelEngine.AudioClip::Init_Internal", InternalCallEntry(&AudioClip_Init_Internal)},
    {"OrbelEngine.AudioClip::get_length", InternalCallEntry(&AudioClip_get_length)},
    {"OrbelEngine.AudioClip::get_samples", InternalCallEntry(&AudioClip_get_samples)},
    {"OrbelEngine.AudioClip::get_channels", InternalCallEntry(&AudioClip_get_channels)},
    {"OrbelEngine.AudioClip::get_frequency", InternalCallEntry(&AudioClip_get_frequency)},
    {"OrbelEngine.AudioClip::get_isReadyToPlay", InternalCallEntry(&AudioClip_get_isReadyToPlay)},
    {"OrbelEngine.AudioClip::get_loadType", InternalCallEntry(&AudioClip_get_loadType)},
    {"OrbelEngine.AudioClip::get_preloadAudioData", InternalCallEntry(&AudioClip_get_preloadAudioData)},
    {"OrbelEngine.AudioClip::get_loadInBackground", InternalCallEntry(&AudioClip_get_loadInBackground)},
    {"OrbelEngine.AudioClip::LoadAudioData", InternalCallEntry(&AudioClip_LoadAudioData)},
    {"OrbelEngine.AudioClip::UnloadAudioData", InternalCallEntry(&AudioClip_UnloadAudioData)},
    {"OrbelEngine.AudioClip::get_loadState", InternalCallEntry(&AudioClip_get_loadState)},
    {"OrbelEngine.AudioClip::GetData", InternalCallEntry(&AudioClip_GetData)},
    {"OrbelEngine.AudioClip::SetData", InternalCallEntry(&AudioClip_SetData)},
    {"OrbelEngine.AudioListener::get_volume", InternalCallEntry(&AudioListener_get_volume)},
    {"OrbelEngine.AudioListener::set_volume", InternalCallEntry(&AudioListener_set_volume)},
    {"OrbelEngine.AudioListener::get_pause", InternalCallEntry(&AudioListener_get_pause)},
    {"OrbelEngine.AudioListener::set_pause", InternalCallEntry(&AudioListener_set_pause)},
    {"OrbelEngine.AudioListener::get_velocityUpdateMode", InternalCallEntry(&AudioListener_get_velocityUpdateMode)},
    {"OrbelEngine.AudioListener::set_velocityUpdateMode", InternalCallEntry(&AudioListener_set_velocityUpdateMode)},
    {"OrbelEngine.AudioListener::GetOutputDataHelper", InternalCallEntry(&AudioListener_GetOutputDataHelper)},
    {"OrbelEngine.AudioListener::GetSpectrumDataHelper", InternalCallEntry(&AudioListener_GetSpectrumDataHelper)},
};
const size_t kAudioSettingsClipListenerRowCount = sizeof(kAudioSettingsClipListenerRows) / sizeof(AudioBindingRow);

const AudioBindingRow kMicrophoneRows[] = {
    {"OrbelEngine.Microphone::Start", InternalCallEntry(&Microphone_Start)},
    {"OrbelEngine.Microphone::End", InternalCallEntry(&Microphone_End)},
    {"OrbelEngine.Microphone::IsRecording", InternalCallEntry(&Microphone_IsRecording)},
    {"OrbelEngine.Microphone::GetPosition", InternalCallEntry(&Microphone_GetPosition)},
    {"OrbelEngine.Microphone::GetDeviceCaps", InternalCallEntry(&Microphone_GetDeviceCaps)},
    {"OrbelEngine.Microphone::get_devices", InternalCallEntry(&Microphone_get_devices)},
};
const size_t kMicrophoneRowCount = sizeof(kMicrophoneRows) / sizeof(AudioBindingRow);

namespace {
// The main table in order: settings, clip and listener, then sources, zones and filters, then the microphone.
const std::vector<const char*>& MainTableNames()
{
    static const std::vector<const char*> names = [] {
        std::vector<const char*> all;
        for (const AudioBindingRowSpan& span : MainTableSpans())
            for (size_t i = 0; i < span.count; ++i)
                all.push_back(span.rows[i].name);
        all.push_back(nullptr);
        return all;
    }();
    return names;
}
} // namespace

std::vector<AudioBindingRowSpan> MainTableSpans()
{
    return {{kAudioSettingsClipListenerRows, kAudioSettingsClipListenerRowCount},
            {kAudioSourceRows, kAudioSourceRowCount},
            {kAudioZoneFilterRows, kAudioZoneFilterRowCount},
            {kMicrophoneRows, kMicrophoneRowCount}};
}

void RegisterAudioScriptBindings()
{
    for (const AudioBindingRowSpan& span : MainTableSpans())
        for (size_t i = 0; i < span.count; ++i)
            AddInternalCall(span.rows[i].name, span.rows[i].function);
}

const char* const* GetAudioScriptBindingNames(size_t& count)
{
    count = MainTableNames().size() - 1;
    return MainTableNames().data();
}
