#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/OwnedListNode.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

class AudioClip;
class AudioEffectDefinitionHandle;
class AudioListener;
class AudioMixer;
class AudioReverbZone;
class AudioSource;
class ScriptFilterRegistry;
class GameObject;
class SoundHandleInstance;
class SoundManager;
struct AudioEffectDefinition;

// Driver GUIDs compare as their 16 bytes.
inline bool SameAudioKitGuid(const AudioKit::Guid& a, const AudioKit::Guid& b)
{
    return std::memcmp(&a, &b, sizeof(AudioKit::Guid)) == 0;
}

// The record scripts exchange with SetConfiguration and GetConfiguration.
struct AudioConfiguration
{
    int32_t speakerMode = 0;
    int32_t dspBufferSize = 0;
    int32_t sampleRate = 0;
    int32_t numRealVoices = 0;
    int32_t numVirtualVoices = 0;
};

// Checks a kit result: a failure is reported as "<file>(<line>) : Error executing <call> (<kit text>)" and the
// caller goes on. Returns the result.
int CheckAudioKitResult(int result, const char* file, int line, const char* call);
#define CHECK_AUDIO_KIT(file, call) CheckAudioKitResult((call), (file), __LINE__, #call)

// The game's audio settings (class ID 11, manager slot kAudioManager) and the owner of the one kit sound system:
// its creation from the settings, the channel-group tree, the master DSP and its clock, pause accounting,
// configuration changes and default-device changes.
class AudioManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 11;
    static constexpr int kMaxSpeakerMode = 7;
    static constexpr int kMaxSampleRate = 96000;
    static constexpr int kMaxDSPBufferSize = 8192;
    static constexpr int kMaxVirtualVoices = 4095;
    static constexpr int kMaxRealVoices = 255;

    AudioManager(int label, ObjectCreationMode mode);
    ~AudioManager() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int mode) override;
    void PrepareForDeletion() override;

    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Applies the settings: creates the sound system, rebuilds it when a setting it was made with changed.
    void AwakeFromLoad();
    bool InitFMOD();
    bool InitOutput();
    void CloseFMOD();
    void ReloadFMOD();

    bool SetConfiguration(const AudioConfiguration& configuration);
    AudioConfiguration GetConfiguration();
    void Update() override;
    // The fixed step's pass over listeners (then playing sources).
    void FixedUpdate();

    double GetDSPTime();
    uint64_t GetDSPClock();
    void SetListenerPause(bool pause);
    bool GetListenerPause() const { return m_ListenerPause; }
    void SetApplicationPause(bool pause);
    bool IsPaused(bool ignoreListenerPause) const
    {
        return m_ApplicationPause || (!ignoreListenerPause && m_ListenerPause);
    }
    void SetVolume(float volume);
    float GetVolume() const { return m_CurrentVolume; }
    void SetListenerAttributes(const AudioKit::Vector& position, const AudioKit::Vector& velocity,
                               const AudioKit::Vector& up, const AudioKit::Vector& forward);

    // Listeners in the order they were enabled; the last one is the active listener, the one the kit hears from
    // (it writes the kit's listener 0 last in every update).
    void AddAudioListener(AudioListener& listener);
    void RemoveAudioListener(AudioListener& listener);
    AudioListener* GetActiveListener() const { return m_Listeners.empty() ? nullptr : m_Listeners.back(); }
    const std::vector<AudioListener*>& GetAudioListeners() const { return m_Listeners; }
    // Reverb zones while enabled and active, in the order they were added; each audio update moves them.
    void AddReverbZone(AudioReverbZone& zone);
    void RemoveReverbZone(AudioReverbZone& zone);
    const std::vector<AudioReverbZone*>& GetReverbZones() const { return m_ReverbZones; }
    // Mixers from their awake to their deletion, in that order; each audio update advances them.
    void AddMixer(AudioMixer& mixer);
    void RemoveMixer(AudioMixer& mixer);
    const std::vector<AudioMixer*>& GetMixers() const { return m_Mixers; }
    // Moves the kit's reverb bus ("SFX Reverb") from the soundcard's inputs into the master group's mix.
    void RerouteReverb();
    // The script filters' registry, made on first use (its arrays too); it lives as long as the manager.
    ScriptFilterRegistry& GetScriptFilterRegistry();
    ScriptFilterRegistry* GetScriptFilterRegistryIfMade() const { return m_ScriptFilterRegistry; }
    // Sources whose channels play (in the order they started) and sources waiting for the next update to start,
    // each with its start time: 0 at once, > 0 a DSP time in seconds, < 0 a delay of -time seconds.
    void AddAudioSource(AudioSource& source);
    // Leaves both lists.
    void RemoveAudioSource(AudioSource& source);
    void ScheduleSourceStart(AudioSource& source, double startTime);
    void UnscheduleSourceStart(AudioSource& source);
    // Turns every waiting start into a start delay on the source's channel and moves it to the playing list.
    void ProcessScheduledSources();
    template <typename Function> void ForEachPlayingSource(Function function);
    // The output rate of the sound system; 0 without one.
    int GetOutputSampleRate();
    // The DSP clock ticks spent paused: DSP time is (clock - this) / rate.
    uint64_t GetDSPClockOffset() const { return m_PausedTicks; }
    // Whole samples in `seconds` at `rate`, truncated; 0 for a negative or NaN time, the largest clock past it.
    static uint64_t SamplesFromSeconds(double seconds, int rate);
    // Fixed (1) when a body on the game object or an ancestor moves it, else dynamic (2).
    static int GetAutomaticUpdateMode(const GameObject& gameObject);

    // Recording from input devices (AudioManagerRecord.cpp): the devices under unique names ("Mic", "Mic 1", ...;
    // none without a sound system or the user's microphone authorization), a name's record driver (a name no
    // device has: the preferred record driver, else 0; -1 when there is no device), and recordings into a new
    // looping clip named "Microphone".
    std::vector<EngineString> GetRecordDevices();
    int GetMicrophoneDeviceIDFromName(const EngineString& name);
    PPtr<AudioClip> StartRecord(int device, bool loop, int lengthSeconds, int frequency);
    bool EndRecord(int device);
    bool IsRecording(int device);
    unsigned GetRecordPosition(int device);
    void GetRecordDriverCaps(int device, int* minFrequency, int* maxFrequency);

    bool SelectOutputDriverByGUID(const AudioKit::Guid* guid);
    void SetPreferredRecordDriverGUID(const AudioKit::Guid* guid);
    int GetNumOutputDrivers();

    AudioKit::System* GetFMODSystem() const { return m_System; }
    // Exists while the sound system is complete.
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    // A kit sound read from a download through the download file callbacks; null on failure.
    SoundHandleInstance* CreateFMODSoundFromWWW(class WWW* download, int type, int format, int frequency, int channels,
                                                bool stream, bool compressed, AudioClip* clip);
    // A streamed kit sound fed from the clip's movie-audio queue; null on failure.
    SoundHandleInstance* CreateFMODSoundFromMovie(AudioClip* clip);
    AudioKit::ChannelGroup* GetChannelGroupMaster() const { return m_MasterGroup; }
    AudioKit::ChannelGroup* GetChannelGroupFXIgnoreVolume() const { return m_FXIgnoreVolume; }
    AudioKit::ChannelGroup* GetChannelGroupFXUseVolume() const { return m_FXUseVolume; }
    // Every source and every registered mixer with a run time routes its output again (after a mixer's mute or
    // solo changed).
    void ReapplyMixerRouting();
    AudioKit::ChannelGroup* GetChannelGroupNoFXIgnoreVolume() const { return m_NoFXIgnoreVolume; }
    AudioKit::ChannelGroup* GetChannelGroupNoFXUseVolume() const { return m_NoFXUseVolume; }

    // The plug-in effect handles, reserved to 1,024 on first use.
    dynamic_array<AudioEffectDefinitionHandle*>& GetPluginDSPDescriptions();
    const AudioEffectDefinition* GetSpatializerDefinition();
    // The handle that makes the spatializer's DSPs; null when none is named or found.
    AudioEffectDefinitionHandle* GetSpatializerDefinitionHandle();
    bool HasSpatializer() const { return !m_SpatializerPlugin.empty(); }
    void SetSpatializerPlugin(const char* name) { m_SpatializerPlugin = name; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    // The speaker mode the output driver reported at set-up.
    int GetDriverSpeakerMode() const { return m_DriverSpeakerMode; }
    bool GetVirtualizeEffects() const { return m_VirtualizeEffects; }
    float GetRolloffScale() const { return m_RolloffScale; }

    // The settings as stored.
    float GetStoredVolume() const { return m_Volume; }
    int GetSpeakerMode() const { return m_SpeakerMode; }
    int GetSampleRate() const { return m_SampleRate; }
    int GetDSPBufferSizeSetting() const { return m_DSPBufferSize; }
    int GetVirtualVoiceCount() const { return m_VirtualVoiceCount; }
    int GetRealVoiceCount() const { return m_RealVoiceCount; }
    // Copies the configuration into the settings (clamped), without applying them.
    void SetSettings(const AudioConfiguration& configuration);
    void SetDisableAudio(bool disable) { m_DisableAudio = disable; }
    void SetVirtualizeEffects(bool virtualize) { m_VirtualizeEffects = virtualize; }
    void SetSpeakerModeSetting(int mode) { m_SpeakerMode = mode; }

    // The kit's system callback (device list changes).
    static int SystemCallback(AudioKit::System* system, int type, void* data1, void* data2);

private:
    struct ActiveConfiguration
    {
        int speakerMode = 2;
        int sampleRate = 0;
        int dspBufferSize = 0;
        int virtualVoices = 512;
        int realVoices = 32;
        bool virtualizeEffects = false;
    };

    bool CheckInitResult(int result, const char* message);
    // The record driver listed under the name, or -1.
    int FindRecordDevice(const EngineString& name) const;
    bool SetupChannelGroups();
    static void RefreshScriptFilterRegistry();
    void UpdatePauseState();
    void InvokeOnAudioConfigurationChanged();
    void ReleaseChannelGroups();
    bool ActiveConfigurationDiffers() const;
    void FillHostState();
    void CopySettingsToActive();

    float m_Volume = 1.0f;
    float m_RolloffScale = 1.0f;
    float m_DopplerFactor = 1.0f;
    int32_t m_SpeakerMode = 2;
    int32_t m_SampleRate = 0;
    int32_t m_DSPBufferSize = 0;
    int32_t m_VirtualVoiceCount = 512;
    int32_t m_RealVoiceCount = 32;
    EngineString m_SpatializerPlugin;
    bool m_DisableAudio = false;
    bool m_VirtualizeEffects = true;

    float m_CurrentVolume = 1.0f;
    bool m_ListenerPause = false;
    bool m_ApplicationPause = false;
    AudioKit::System* m_System = nullptr;
    AudioKit::ChannelGroup* m_MasterGroup = nullptr;
    AudioKit::ChannelGroup* m_FXIgnoreVolume = nullptr;
    AudioKit::ChannelGroup* m_FXUseVolume = nullptr;
    AudioKit::ChannelGroup* m_NoFXIgnoreVolume = nullptr;
    AudioKit::ChannelGroup* m_NoFXUseVolume = nullptr;
    AudioKit::DSP* m_MasterDSP = nullptr;
    SoundManager* m_SoundManager = nullptr;
    AudioEffectDefinitionHandle* m_MasterDSPHandle = nullptr;
    unsigned m_DriverCaps = 0;
    int m_DriverSpeakerMode = 2;
    ActiveConfiguration m_Active;
    uint64_t m_PausedTicks = 0;
    uint64_t m_PauseStartTicks = 0;
    unsigned m_DefaultDSPBufferSize = 0;
    // Set by the kit's system callback, read by the main thread.
    std::atomic<bool> m_ConfigurationChangedPending{false};
    std::atomic<bool> m_DeviceWasChanged{false};
    std::atomic<bool> m_ResetRequested{false};
    int m_NotificationDepth = 0;
    dynamic_array<AudioEffectDefinitionHandle*> m_PluginDescriptions;
    bool m_PluginDescriptionsReserved = false;
    AudioKit::Guid m_PreferredRecordDriver;
    // Record devices by unique name, rebuilt whenever the list is asked for.
    std::vector<std::pair<EngineString, int>> m_RecordDevices;
    AudioKit::Guid m_PreferredOutputDriver;
    std::vector<AudioListener*> m_Listeners;
    std::vector<AudioMixer*> m_Mixers;
    std::vector<AudioReverbZone*> m_ReverbZones;
    ScriptFilterRegistry* m_ScriptFilterRegistry = nullptr;
    // Heads of the intrusive source lists.
    OwnedListNode<AudioSource> m_PlayingSources;
    OwnedListNode<AudioSource> m_WaitingSources;
};

template <typename Function> void AudioManager::ForEachPlayingSource(Function function)
{
    // The next link is taken first: a source may leave the list while it is called.
    for (OwnedListNode<AudioSource>* node = m_PlayingSources.next; node && node != &m_PlayingSources;) {
        OwnedListNode<AudioSource>* next = node->next;
        function(*node->owner);
        node = next;
    }
}

// The loaded audio manager, or null.
AudioManager* GetAudioManagerPointer();
// The loaded audio manager while it has a sound system and audio is not disabled, else null.
AudioManager* GetEnabledAudioManager();
AudioManager& GetAudioManager();

// Publishes the class (the program's module registration calls it).
void RegisterAudioClassCallbacks();

template <typename TransferFunction> void AudioManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume", 0x800);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_SpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    transfer.Align();
}
