#pragma once

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/OwnedListNode.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

class AudioClip;
struct AudioSpatializerData;
class AudioMixerGroup;

// The distance curves, numbered as scripts number them.
enum AudioSourceCurveType : int
{
    kAudioSourceCurveRolloff = 0,
    kAudioSourceCurveSpatialBlend = 1,
    kAudioSourceCurveReverbZoneMix = 2,
    kAudioSourceCurveSpread = 3,
    kAudioSourceCurveCount = 4,
};

enum AudioRolloffMode : int32_t
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2,
};

// The component that plays sound in the scene (class ID 82). It owns a main channel (started by Play), any
// number of one-shot channels, a dry and a wet kit channel group through which they all pass, and optionally a
// spatializer DSP; it routes into one of the listener groups. The playback half lives in AudioSource.cpp, the
// 3D half (positions, rolloff, blend, spread, reverb send, spatializer) in AudioSourceSpatial.cpp.
class AudioSource : public AudioBehaviour, public SoundChannelOwner
{
public:
    static constexpr int kClassID = 82;
    // Version of the stored form; older versions are converted on read.
    static constexpr int kStoredVersion = 4;

    AudioSource(int label, ObjectCreationMode mode);
    ~AudioSource() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Playback. time 0 starts at the next audio update, > 0 at that DSP time (seconds), < 0 after -time seconds.
    void Play(double time = 0.0);
    void PlayOneShot(AudioClip* clip, float volumeScale);
    // The one-shot half of PlayOneShot on a channel made paused for it.
    void StartOneShot(const SoundChannel& channel, float volumeScale);
    void Stop(bool stopOneShots);
    void Pause();
    void UnPause();
    void SetScheduledStartTime(double time);
    void SetScheduledEndTime(double time);
    bool IsPlaying();
    bool IsVirtual();
    float GetTime();
    void SetTime(float seconds);
    uint32_t GetTimeSamples();
    void SetTimeSamples(uint32_t samples);
    AudioClip* GetAudioClip() const;
    void SetAudioClip(AudioClip* clip);
    const PPtr<AudioMixerGroup>& GetOutputAudioMixerGroup() const { return m_OutputAudioMixerGroup; }
    void SetOutputAudioMixerGroup(const PPtr<AudioMixerGroup>& group);
    // Fill count floats from the dry group's output (zeros without one).
    void GetOutputData(float* samples, int count, int channel);
    void GetSpectrumData(float* samples, int count, int channel, int windowType);

    // Parameters: each stores the value and applies it to every channel of the source.
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    int GetPriority() const { return m_Priority; }
    void SetPriority(int priority);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }
    void SetIgnoreListenerVolume(bool ignore);
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetIgnoreListenerPause(bool ignore);
    bool GetBypassEffects() const { return m_BypassEffects; }
    void SetBypassEffects(bool bypass);
    bool GetBypassListenerEffects() const { return m_BypassListenerEffects; }
    void SetBypassListenerEffects(bool bypass);
    bool GetBypassReverbZones() const { return m_BypassReverbZones; }
    void SetBypassReverbZones(bool bypass);
    bool GetSpatialize() const { return m_Spatialize; }
    void SetSpatialize(bool spatialize);
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool playOnAwake) { m_PlayOnAwake = playOnAwake; }
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }

    // 3D settings (AudioSourceSpatial.cpp).
    float GetPan() const { return m_Pan; }
    void SetPan(float pan);
    float GetSpatialBlend() const;
    void SetSpatialBlend(float blend);
    float GetReverbZoneMix() const;
    void SetReverbZoneMix(float mix);
    // Degrees.
    float GetSpread() const;
    void SetSpread(float degrees);
    int GetRolloffMode() const { return m_RolloffMode; }
    void SetRolloffMode(int mode);
    // Stores the curve rescaled so that its last key falls at 1; false (curve kept) when its last key time is
    // not above 0 or the type is unknown.
    bool SetCustomCurve(int type, const AnimationCurve<float>& curve);
    // A copy of the stored curve (empty for an unknown type).
    AnimationCurve<float> GetCustomCurve(int type) const;
    // The stored curve itself; type must be 0..3.
    AnimationCurve<float>& GetCurve(int type) { return m_Curves[type]; }
    const AnimationCurve<float>& GetCurve(int type) const { return m_Curves[type]; }
    bool SetSpatializerFloat(int index, float value);
    bool GetSpatializerFloat(int index, float* value);

    // Internal operations shared with the audio manager and the channel layer.
    void ApplyParameters();
    void SetupGroups();
    void ApplyOutputRouting();
    void ConnectFilters();
    void UpdatePauseState();
    void ReleaseResources();
    void OnChannelStopped(SoundChannelInstance* channel) override;
    // The channel layer's call when a channel turns virtual or real.
    void UpdateSpatializerActive() override { UpdateSpatializerActive(false); }
    void UpdateSpatializerActive(bool force);

    // 3D update (AudioSourceSpatial.cpp).
    void UpdateChannel3D(SoundChannelInstance& channel);
    void UpdateAllChannels3D();
    float EvaluateRolloff(float distance);
    float GetDistanceAttenuation();
    void RefreshConeOrientations();
    // The kit's 3D rolloff callback, registered by the audio manager.
    static float RolloffCallback(AudioKit::Channel* channel, float distance);

    // Called by the audio manager when the waiting start turns into a start delay.
    void SetHasStartDelay(bool hasDelay) { m_HasStartDelay = hasDelay; }
    bool HasStartDelay() const { return m_HasStartDelay; }
    bool HasEndDelay() const { return m_HasEndDelay; }
    bool IsPausedFlagSet() const { return m_Paused; }
    bool WasConvertedFromOlderData() const { return m_ConvertedFromOlderData; }
    uint64_t GetPauseStartClock() const { return m_PauseStartClock; }

    const SoundChannel& GetMainChannel() const { return m_Channel; }
    int GetOneShotCount() const;
    AudioKit::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    AudioKit::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    AudioKit::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    // The script filter that Play started without a clip (null otherwise).
    AudioKit::DSP* GetPlayingDSP() const { return m_PlayingDSP; }
    AudioSpatializerData* GetSpatializerData() const { return m_SpatializerData; }
    const Vector3f& GetLastPosition() const { return m_LastPosition; }

    // The audio manager's registry links: the playing list and the waiting-to-start list with its start time.
    OwnedListNode<AudioSource>& GetPlayingNode() { return m_PlayingNode; }
    OwnedListNode<AudioSource>& GetWaitingNode() { return m_WaitingNode; }
    double GetScheduledStartTime() const { return m_ScheduledStartTime; }
    void SetWaitingStartTime(double time) { m_ScheduledStartTime = time; }

private:
    // A one-shot playback: its link in the source's list and its channel.
    struct OneShot
    {
        OwnedListNode<OneShot> node;
        SoundChannel channel;
    };

    // call(channel, isOneShot) for the main channel, then every one-shot channel.
    template <typename Call> void ForEachChannel(Call&& call);
    template <typename TransferFunction> void TransferVersion1(TransferFunction& transfer);
    int ResolveVelocityUpdateMode();
    Vector3f GetWorldPosition() const;
    bool CanPlay();
    void PrepareToPlay(AudioClip* clip);
    SoundChannel PlayFirstScriptFilter();
    void DropMainChannel();
    void FreeOneShot(OneShot* oneShot);
    void ReleaseSpatializer();
    AudioKit::ChannelGroup* GetTargetGroup() const;
    void ApplyDistances();
    void SetRoutingFlag(bool& flag, bool value);
    // Up to version 2 the curves were stored over distance: their time axis becomes distance / MaxDistance.
    void RescaleDistanceCurves();
    void ShiftDelays(uint64_t ticks);
    void SetScheduledTime(int delayType, double time);
    // Converts the version-1 distance settings into a custom rolloff curve.
    void BuildLegacyRolloffCurve(float volume, float minVolume, float maxVolume, float rolloffFactor);
    // The distance-curve rule: a one-key curve or no MaxDistance gives the first key's value.
    float EvaluateDistanceCurve(int type, float distance);
    float EvaluateDistanceCurve(AnimationCurve<float>& curve, float distance) const;
    void ResetCurves();

    // Stored fields.
    // The output mixer group (class 273); until mixers run, a set group routes like no group.
    PPtr<AudioMixerGroup> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    int32_t m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan = 0.0f;
    int32_t m_RolloffMode = kRolloffLogarithmic;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    // Indexed by AudioSourceCurveType.
    AnimationCurve<float> m_Curves[kAudioSourceCurveCount];

    // Run-time state.
    bool m_IgnoreListenerVolume = false;
    bool m_IgnoreListenerPause = false;
    int32_t m_VelocityUpdateMode = kVelocityUpdateModeAuto;
    SoundChannel m_Channel;
    OwnedListNode<OneShot> m_OneShots;
    AudioKit::ChannelGroup* m_DryGroup = nullptr;
    AudioKit::ChannelGroup* m_WetGroup = nullptr;
    AudioKit::DSP* m_PlayingDSP = nullptr;
    AudioKit::DSP* m_SpatializerDSP = nullptr;
    AudioSpatializerData* m_SpatializerData = nullptr;
    bool m_Paused = true;
    bool m_HasStartDelay = false;
    bool m_HasEndDelay = false;
    uint64_t m_PauseStartClock = 0;
    uint32_t m_StartPosition = 0;
    Vector3f m_LastPosition = Vector3f(0, 0, 0);
    bool m_ConvertedFromOlderData = false;
    OwnedListNode<AudioSource> m_PlayingNode;
    OwnedListNode<AudioSource> m_WaitingNode;
    double m_ScheduledStartTime = 0.0;
};

// Stored form, version 4; versions 1 to 3 are read by name through a type tree and converted.
template <typename TransferFunction> void AudioSource::Transfer(TransferFunction& transfer)
{
    AudioBehaviour::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    if constexpr (TransferFunction::kIsReading) {
        if (!transfer.IsCurrentVersion())
            m_ConvertedFromOlderData = true;
        if (transfer.IsStoredVersion(1)) {
            TransferVersion1(transfer);
            return;
        }
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", 0x800);
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_Curves[kAudioSourceCurveRolloff], "rolloffCustomCurve");
    transfer.Transfer(m_Curves[kAudioSourceCurveSpatialBlend], "panLevelCustomCurve");
    transfer.Transfer(m_Curves[kAudioSourceCurveSpread], "spreadCustomCurve");
    transfer.Transfer(m_Curves[kAudioSourceCurveReverbZoneMix], "reverbZoneMixCustomCurve");
    // Up to version 2 the curves' time axis was the distance itself.
    if constexpr (TransferFunction::kIsReading)
        if (transfer.IsStoredVersionAtMost(2))
            RescaleDistanceCurves();
}

template <typename TransferFunction> void AudioSource::TransferVersion1(TransferFunction& transfer)
{
    float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 1.0f;
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(minVolume, "m_MinVolume");
    transfer.Transfer(maxVolume, "m_MaxVolume");
    transfer.Transfer(rolloffFactor, "m_RolloffFactor");
    transfer.Transfer(m_Loop, "Loop");
    BuildLegacyRolloffCurve(m_Volume, minVolume, maxVolume, rolloffFactor);
    m_RolloffMode = kRolloffCustom;
    RescaleDistanceCurves();
}

// Publishes the source class (the audio module's registration calls it).
void RegisterAudioSourceClassCallbacks();
