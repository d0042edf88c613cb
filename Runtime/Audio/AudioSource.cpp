#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioKitBridges.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Objects/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace AudioKit;

namespace {
const char* const kAudioSourcePath = "Runtime/Audio/AudioSource";
#define CHECK_SOURCE(call, text) CheckAudioKitResult((call), kAudioSourcePath, __LINE__, text)

// The channel's playback flag that scales its volume by the one-shot volume.
constexpr uint32_t kOneShotPlayback = 1u;
constexpr double kMinimumDistanceGap = 0.000001;
constexpr float kMaxPitch = 3.0f;
constexpr int kMaxPriority = 256;
constexpr float kMaxDopplerLevel = 5.0f;
constexpr float kMaxReverbZoneMix = 1.1f;
// Awake modes after which the source takes its position as the last one (so the first velocity is not a jump).
constexpr int kAwakeModesThatPlace = 0x1 | 0x4 | 0x8;

AnimationCurve<float> CurveOf(std::initializer_list<Keyframe<float>> keys)
{
    AnimationCurve<float> curve;
    curve.AssignKeys(keys.begin(), keys.end());
    return curve;
}

AnimationCurve<float> ConstantCurve(float value)
{
    return CurveOf({Keyframe<float>(0.0f, value)});
}

// What Reset gives each curve; also what an empty stored curve becomes.
AnimationCurve<float> DefaultCurve(int type)
{
    switch (type) {
    case kAudioSourceCurveRolloff: {
        Keyframe<float> start(0.0f, 1.0f), end(1.0f, 0.0f);
        start.outSlope = end.inSlope = -1.0f;
        return CurveOf({start, end});
    }
    case kAudioSourceCurveReverbZoneMix:
        return ConstantCurve(1.0f);
    default:
        return ConstantCurve(0.0f);
    }
}

void WarnWithContext(const char* message, const Object& context)
{
    ReportMessage(message, 0, "", __LINE__, kReportWarning, context.GetInstanceID());
}

bool ClaimedByListener(AudioKit::DSP* dsp)
{
    const AudioCustomFilter* filter = AudioCustomFilter::FromDSP(dsp);
    return filter && filter->GetListener();
}

void OnSourceDidAddComponent(Component* component, int, MessageData&)
{
    static_cast<AudioSource*>(component)->ConnectFilters();
}
} // namespace

// ---- Construction and the object model

AudioSource::AudioSource(int label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    m_OneShots.previous = m_OneShots.next = &m_OneShots;
    m_Curves[kAudioSourceCurveSpatialBlend] = ConstantCurve(1.0f);
    m_Curves[kAudioSourceCurveReverbZoneMix] = ConstantCurve(1.0f);
    m_Curves[kAudioSourceCurveSpread] = ConstantCurve(0.0f);
}

AudioSource::~AudioSource()
{
    m_WaitingNode.Unlink();
    m_PlayingNode.Unlink();
    DropMainChannel();
    while (m_OneShots.next != &m_OneShots)
        FreeOneShot(m_OneShots.next->owner);
}

void AudioSource::Reset()
{
    AudioBehaviour::Reset();
    m_OutputAudioMixerGroup = PPtr<AudioMixerGroup>();
    m_AudioClip = PPtr<AudioClip>();
    m_PlayOnAwake = true;
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = false;
    m_Mute = false;
    m_Spatialize = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = false;
    m_BypassListenerEffects = false;
    m_BypassReverbZones = false;
    for (int type = 0; type < kAudioSourceCurveCount; ++type)
        m_Curves[type] = DefaultCurve(type);
    m_IgnoreListenerPause = false;
    CheckConsistency();
}

void AudioSource::CheckConsistency()
{
    AudioBehaviour::CheckConsistency();
    KeepWithin(m_Volume, 0.0f, 1.0f);
    KeepWithin(m_Pitch, -kMaxPitch, kMaxPitch);
    KeepWithin(m_Priority, 0, kMaxPriority);
    KeepWithin(m_DopplerLevel, 0.0f, kMaxDopplerLevel);
    if (!(m_MinDistance >= 0.0f))
        m_MinDistance = 0.0f;
    const double lowestMaxDistance = double(m_MinDistance) + kMinimumDistanceGap;
    if (!(double(m_MaxDistance) >= lowestMaxDistance))
        m_MaxDistance = float(lowestMaxDistance);
    KeepWithin(m_Pan, -1.0f, 1.0f);
    for (int type = 0; type < kAudioSourceCurveCount; ++type) {
        AnimationCurve<float>& curve = m_Curves[type];
        if (curve.GetKeyCount() == 0) {
            curve = DefaultCurve(type);
        } else if (curve.GetKeyCount() == 1) {
            Keyframe<float> key = curve.GetKey(0);
            KeepWithin(key.value, 0.0f, type == kAudioSourceCurveReverbZoneMix ? kMaxReverbZoneMix : 1.0f);
            curve.SetKeyKeepingTime(0, key);
            curve.InvalidateCache();
        }
    }
}

void AudioSource::AwakeAfterLoad(int mode)
{
    if (IsActive() && GetEnabled()) {
        ApplyParameters();
        if (mode & kAwakeModesThatPlace)
            m_LastPosition = GetWorldPosition();
    }
    AudioBehaviour::AwakeAfterLoad(mode);
}

void AudioSource::AddToManager()
{
    // The player always runs in play mode.
    if (m_PlayOnAwake)
        Play(0.0);
}

void AudioSource::RemoveFromManager()
{
    Stop(true);
    ReleaseResources();
}

int AudioSource::ResolveVelocityUpdateMode()
{
    if (m_VelocityUpdateMode == kVelocityUpdateModeAuto && GetGameObjectPtr())
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObject());
    return m_VelocityUpdateMode;
}

void AudioSource::Update()
{
    if (ResolveVelocityUpdateMode() == kVelocityUpdateModeDynamic && IsActive() && GetEnabled())
        UpdateAllChannels3D();
}

void AudioSource::FixedUpdate()
{
    if (ResolveVelocityUpdateMode() == kVelocityUpdateModeFixed && IsActive() && GetEnabled())
        UpdateAllChannels3D();
}

Vector3f AudioSource::GetWorldPosition() const
{
    const Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    return transform ? transform->GetPosition() : m_LastPosition;
}

// ---- Stored form

void AudioSource::RescaleDistanceCurves()
{
    // Stored data may give no usable MaxDistance; the curves then stay as stored.
    const float factor = 1.0f / m_MaxDistance;
    if (!std::isfinite(factor) || !(factor > 0.0f))
        return;
    for (int type : {kAudioSourceCurveRolloff, kAudioSourceCurveSpatialBlend, kAudioSourceCurveSpread})
        m_Curves[type].ScaleTime(factor);
}

void AudioSource::BuildLegacyRolloffCurve(float volume, float minVolume, float maxVolume, float rolloffFactor)
{
    // Only a finite MaxDistance ends the doubling; a float range then bounds it at about 130 keys.
    if (!std::isfinite(m_MaxDistance))
        return;
    auto gain = [&](float distance) {
        const float denominator = 1.0f + (distance - 1.0f) * rolloffFactor;
        float value = denominator > 0.0f ? volume / denominator : volume;
        if (value > maxVolume)
            value = maxVolume;
        if (value < minVolume)
            value = minVolume;
        return value;
    };
    dynamic_array<Keyframe<float>> keys(kMemTempAlloc);
    keys.push_back(Keyframe<float>(0.0f, gain(0.0f)));
    for (float distance = 0.1f; m_MaxDistance > distance; distance *= 2.0f) {
        Keyframe<float> key(distance, gain(distance));
        key.inSlope = (key.value - gain(0.9f * distance)) / (0.1f * distance);
        key.outSlope = (gain(1.1f * distance) - key.value) / (0.1f * distance);
        keys.push_back(key);
    }
    keys.push_back(Keyframe<float>(m_MaxDistance, gain(m_MaxDistance)));
    AnimationCurve<float>& curve = m_Curves[kAudioSourceCurveRolloff];
    curve.AssignKeys(keys.data(), keys.data() + keys.size());
    curve.InvalidateCache();
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(AudioSource)

// ---- Channels

template <typename Call> void AudioSource::ForEachChannel(Call&& call)
{
    if (SoundChannelInstance* main = m_Channel.GetInstance())
        call(*main, false);
    for (OwnedListNode<OneShot>* node = m_OneShots.next; node != &m_OneShots; node = node->next)
        if (SoundChannelInstance* channel = node->owner->channel.GetInstance())
            call(*channel, true);
}

int AudioSource::GetOneShotCount() const
{
    int count = 0;
    for (const OwnedListNode<OneShot>* node = m_OneShots.next; node != &m_OneShots; node = node->next)
        ++count;
    return count;
}

void AudioSource::DropMainChannel()
{
    // A channel the kit has not ended yet must not call back into this source later.
    if (SoundChannelInstance* channel = m_Channel.GetInstance(); channel && channel->GetOwner() == this)
        channel->SetOwner(nullptr);
    m_Channel.Release();
}

void AudioSource::FreeOneShot(OneShot* oneShot)
{
    oneShot->node.Unlink();
    if (SoundChannelInstance* channel = oneShot->channel.GetInstance(); channel && channel->GetOwner() == this)
        channel->SetOwner(nullptr);
    DeleteWithLabel(oneShot, kMemAudio);
}

void AudioSource::OnChannelStopped(SoundChannelInstance* channel)
{
    if (channel && m_Channel.GetInstance() == channel) {
        DropMainChannel();
        m_HasStartDelay = false;
        m_HasEndDelay = false;
        if (AudioManager* manager = GetAudioManagerPointer())
            manager->UnscheduleSourceStart(*this);
        return;
    }
    for (OwnedListNode<OneShot>* node = m_OneShots.next; node != &m_OneShots;) {
        OwnedListNode<OneShot>* next = node->next;
        if (node->owner->channel.GetInstance() == channel)
            FreeOneShot(node->owner);
        node = next;
    }
}

// ---- Groups, routing and filters

void AudioSource::SetupGroups()
{
    AudioManager* manager = GetEnabledAudioManager();
    if (!manager)
        return;
    System* system = manager->GetFMODSystem();
    if (!m_DryGroup)
        CHECK_SOURCE(system->createChannelGroup("ASrcDryGroup", &m_DryGroup),
                     "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)");
    if (!m_WetGroup)
        CHECK_SOURCE(system->createChannelGroup("ASrcWetGroup", &m_WetGroup),
                     "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)");
    if (!m_Spatialize) {
        ReleaseSpatializer();
    } else if (!m_SpatializerDSP && manager->HasSpatializer()) {
        if (AudioEffectDefinitionHandle* definition = manager->GetSpatializerDefinitionHandle()) {
            AudioSpatializerData* data = nullptr;
            m_SpatializerDSP = definition->CreateDSP(system, nullptr, nullptr, &data);
            if (m_SpatializerDSP) {
                m_SpatializerData = data;
                if (m_DryGroup)
                    CHECK_SOURCE(m_DryGroup->addDSP(m_SpatializerDSP, nullptr),
                                 "m_dryGroup->addDSP(m_SpatializerDSP, 0)");
            } else {
                WarnWithContext("Audio source failed to initialize audio spatializer. Please check that the project "
                                "audio settings and make sure that the selected spatializer is compatible with the "
                                "target.",
                                *this);
            }
        } else {
            WarnWithContext("Audio source failed to initialize audio spatializer. An audio spatializer is specified in "
                            "the audio project settings, but the associated plugin was not found or initialized "
                            "properly. Please make sure that the selected spatializer is compatible with the target.",
                            *this);
        }
    }
    ApplyOutputRouting();
    UpdateAllChannels3D();
}

void AudioSource::ReleaseSpatializer()
{
    if (m_SpatializerDSP)
        CHECK_SOURCE(m_SpatializerDSP->release(), "m_SpatializerDSP->release()");
    m_SpatializerDSP = nullptr;
    m_SpatializerData = nullptr;
}

AudioKit::ChannelGroup* AudioSource::GetTargetGroup() const
{
    AudioManager* manager = GetAudioManagerPointer();
    if (!manager)
        return nullptr;
    if (const AudioMixerGroup* group = m_OutputAudioMixerGroup.Resolve())
        if (AudioMixer* mixer = group->m_AudioMixer.Resolve())
            if (AudioKit::ChannelGroup* channelGroup = mixer->GetGroupChannelGroup(group->m_GroupID))
                return channelGroup;
    if (m_BypassListenerEffects)
        return m_IgnoreListenerVolume ? manager->GetChannelGroupNoFXIgnoreVolume()
                                      : manager->GetChannelGroupNoFXUseVolume();
    return m_IgnoreListenerVolume ? manager->GetChannelGroupFXIgnoreVolume() : manager->GetChannelGroupFXUseVolume();
}

void AudioSource::ApplyOutputRouting()
{
    if (!m_DryGroup || !m_WetGroup)
        return;
    ChannelGroup* target = GetTargetGroup();
    if (!target)
        return;
    ChannelGroup* dryParent = m_BypassEffects ? target : m_WetGroup;
    ChannelGroup* parent = nullptr;
    CHECK_SOURCE(m_DryGroup->getParentGroup(&parent), "m_dryGroup->getParentGroup(&parentGroup)");
    if (parent != dryParent) {
        if (m_BypassEffects)
            CHECK_SOURCE(dryParent->addGroup(m_DryGroup), "newParentGroup->addGroup(m_dryGroup)");
        else
            CHECK_SOURCE(dryParent->addGroup(m_DryGroup), "m_wetGroup->addGroup(m_dryGroup)");
    }
    parent = nullptr;
    CHECK_SOURCE(m_WetGroup->getParentGroup(&parent), "m_wetGroup->getParentGroup(&parentGroup)");
    if (parent != target)
        CHECK_SOURCE(target->addGroup(m_WetGroup), "newParentGroup->addGroup(m_wetGroup)");
    UpdateSpatializerActive(false);
}

void AudioSource::ConnectFilters()
{
    if (!m_WetGroup || !GetGameObjectPtr())
        return;
    // Each goes to the head of the chain: the first component ends up nearest the channels and hears them first.
    // A script filter that a listener claimed stays in the listener's chain: a unit runs in one chain only.
    for (AudioKit::DSP* dsp : CollectAudioFilterDSPs(GetGameObject(), true)) {
        if (dsp == m_PlayingDSP || ClaimedByListener(dsp))
            continue;
        CHECK_SOURCE(dsp->remove(), "dsp->remove()");
        CHECK_SOURCE(m_WetGroup->addDSP(dsp, nullptr), "m_wetGroup->addDSP(dsp, 0)");
    }
}

void AudioSource::ReleaseResources()
{
    Stop(true);
    if (GetGameObjectPtr())
        ReleaseAudioFilterDSPs(GetGameObject());
    ReleaseSpatializer();
    if (m_DryGroup)
        CHECK_SOURCE(m_DryGroup->release(), "m_dryGroup->release()");
    m_DryGroup = nullptr;
    if (m_WetGroup)
        CHECK_SOURCE(m_WetGroup->release(), "m_wetGroup->release()");
    m_WetGroup = nullptr;
}

// ---- Playback

bool AudioSource::CanPlay()
{
    if (!GetEnabledAudioManager())
        return false;
    if (!IsActive() || !GetEnabled()) {
        WarnWithContext("Can not play a disabled audio source", *this);
        return false;
    }
    return true;
}

void AudioSource::PrepareToPlay(AudioClip* clip)
{
    SetupGroups();
    // A suspended mixer must run before the first block of this playback reaches it.
    if (const AudioMixerGroup* group = m_OutputAudioMixerGroup.Resolve())
        if (AudioMixer* mixer = group->m_AudioMixer.Resolve())
            mixer->WakeOutputChain();
    if (clip && clip->GetLoadState() != SoundHandleShared::kLoaded)
        clip->LoadAudioData();
}

void AudioSource::Play(double time)
{
    if (!CanPlay())
        return;
    AudioClip* clip = m_AudioClip;
    PrepareToPlay(clip);
    if (SoundChannelInstance* channel = m_Channel.GetInstance()) {
        channel->setChannelGroup(m_DryGroup);
        if (channel->GetPaused()) {
            ApplyParameters();
            m_Paused = false;
            UpdatePauseState();
            return;
        }
        Stop(false);
    }
    m_Channel.Release();
    SoundChannel channel = clip ? clip->CreateChannel(true) : PlayFirstScriptFilter();
    if (!channel.IsValid())
        return;
    channel->SetOwner(this);
    m_Channel = channel;
    m_Channel->setChannelGroup(m_DryGroup);
    ConnectFilters();
    ApplyParameters();
    m_Paused = false;
    // Checked again: the kit may end a channel while its parameters are applied.
    if (SoundChannelInstance* main = m_Channel.GetInstance()) {
        // A script filter played by itself has no position to start from.
        if (!m_PlayingDSP)
            main->SetPositionPCM(m_StartPosition);
        if (AudioManager* manager = GetAudioManagerPointer())
            manager->ScheduleSourceStart(*this, time);
    }
}

// Without a clip the first filter of the game object plays, when it is a script filter nobody else claimed: the
// script writes the sound.
SoundChannel AudioSource::PlayFirstScriptFilter()
{
    AudioManager* manager = GetEnabledAudioManager();
    if (!manager || !GetGameObjectPtr())
        return SoundChannel();
    const auto dsps = CollectAudioFilterDSPs(GetGameObject(), true);
    if (dsps.empty())
        return SoundChannel();
    AudioKit::DSP* dsp = dsps.front();
    AudioCustomFilter* filter = AudioCustomFilter::FromDSP(dsp);
    if (!filter) {
        const EngineString message = FormatString(
            "Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (%s).",
            GetGameObject().GetName());
        ReportMessage(message.c_str(), 0, "", __LINE__, kReportWarning, 0);
        return SoundChannel();
    }
    if (filter->GetListener()) {
        WarnWithContext(kSharedScriptFilterWarning, *this);
        return SoundChannel();
    }
    filter->SetPlayingSource(this);
    m_PlayingDSP = dsp;
    CHECK_SOURCE(dsp->remove(), "m_PlayingDSP->remove()");
    Channel* kitChannel = nullptr;
    const int result = manager->GetFMODSystem()->playDSP(dsp, nullptr, true, &kitChannel);
    if (result == kErrChannelAlloc) {
        WarnWithContext("Ran out of virtual channels. Sound will not be played.", *this);
        return SoundChannel();
    }
    if (result != kOK || !kitChannel) {
        const EngineString message = FormatString("Sound could not be played. FMOD Error: %s", ErrorString(result));
        ReportMessage(message.c_str(), 0, "", __LINE__, kReportError, GetInstanceID());
        return SoundChannel();
    }
    CHECK_SOURCE(kitChannel->setMode(kModeLoopNormal | kMode3D | kModeSoftware), "fmodChannel->setMode (mode)");
    CHECK_SOURCE(kitChannel->setFrequency(float(manager->GetOutputSampleRate())),
                 "fmodChannel->setFrequency(samplerate)");
    SoundChannel channel = SoundChannel::Create(SoundHandle(), true);
    channel->SetFMODChannel(kitChannel);
    return channel;
}

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale)
{
    if (!clip || !CanPlay())
        return;
    PrepareToPlay(clip);
    SoundChannel channel = clip->CreateChannel(true);
    if (channel.IsValid())
        StartOneShot(channel, volumeScale);
}

void AudioSource::StartOneShot(const SoundChannel& channel, float volumeScale)
{
    SoundChannelInstance* instance = channel.GetInstance();
    if (!instance)
        return;
    OneShot* oneShot = NewWithLabel<OneShot>(kMemAudio);
    oneShot->node.owner = oneShot;
    oneShot->channel = channel;
    instance->SetPlaybackFlags(kOneShotPlayback);
    instance->SetOneShotVolume(volumeScale);
    instance->UpdateVolume();
    instance->SetLoop(false);
    instance->SetOwner(this);
    ConnectFilters();
    if (m_DryGroup)
        instance->setChannelGroup(m_DryGroup);
    const Vector3f position = GetWorldPosition();
    const Vector kitPosition{position.x, position.y, position.z};
    instance->set3DAttributes(&kitPosition, nullptr);
    oneShot->node.InsertBefore(m_OneShots);
    ApplyParameters();
    if (SoundChannelInstance* stillThere = oneShot->channel.GetInstance())
        UpdateChannel3D(*stillThere);
    if (AudioManager* manager = GetAudioManagerPointer())
        manager->AddAudioSource(*this);
    m_Paused = false;
    UpdatePauseState();
}

void AudioSource::Stop(bool stopOneShots)
{
    m_HasStartDelay = false;
    m_HasEndDelay = false;
    if (m_Channel.IsValid()) {
        // Held while it stops: the kit's end callback drops the main channel from under the call.
        SoundChannel channel = m_Channel;
        channel->Stop();
    }
    DropMainChannel();
    if (stopOneShots) {
        // One channel may back several one-shot records; each channel is stopped once, and its records leave
        // the list through OnChannelStopped, so the list is not walked while it changes.
        std::vector<SoundChannel, stl_allocator<SoundChannel, kMemTempAlloc>> stopList;
        for (OwnedListNode<OneShot>* node = m_OneShots.next; node != &m_OneShots; node = node->next)
            stopList.push_back(node->owner->channel);
        auto byInstance = [](const SoundChannel& a, const SoundChannel& b) {
            return std::less<>()(a.GetInstance(), b.GetInstance());
        };
        auto sameInstance = [](const SoundChannel& a, const SoundChannel& b) {
            return a.GetInstance() == b.GetInstance();
        };
        std::sort(stopList.begin(), stopList.end(), byInstance);
        stopList.erase(std::unique(stopList.begin(), stopList.end(), sameInstance), stopList.end());
        for (SoundChannel& channel : stopList)
            if (SoundChannelInstance* instance = channel.GetInstance())
                instance->Stop();
    }
    if (m_PlayingDSP) {
        CHECK_SOURCE(m_PlayingDSP->remove(), "m_PlayingDSP->remove()");
        void* filter = nullptr;
        CHECK_SOURCE(m_PlayingDSP->getUserData(&filter), "m_PlayingDSP->getUserData((void**)&filter)");
        if (filter)
            static_cast<AudioCustomFilter*>(filter)->SetPlayingSource(nullptr);
        m_PlayingDSP = nullptr;
    }
    if (m_OneShots.next != &m_OneShots)
        return;
    if (GetGameObjectPtr())
        for (AudioKit::DSP* dsp : CollectAudioFilterDSPs(GetGameObject(), false))
            if (!ClaimedByListener(dsp))
                CHECK_SOURCE(dsp->remove(), "dsp->remove()");
    if (AudioManager* manager = GetAudioManagerPointer())
        manager->RemoveAudioSource(*this);
}

void AudioSource::Pause()
{
    m_Paused = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    m_Paused = false;
    UpdatePauseState();
}

void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPointer();
    const bool managerPaused = manager && manager->IsPaused(m_IgnoreListenerPause);
    if (managerPaused) {
        if (m_PauseStartClock == 0)
            m_PauseStartClock = manager->GetDSPClock();
    } else if (m_PauseStartClock != 0) {
        if ((m_HasStartDelay || m_HasEndDelay) && manager)
            ShiftDelays(manager->GetDSPClock() - m_PauseStartClock);
        m_PauseStartClock = 0;
    }
    const bool paused = managerPaused || m_Paused;
    ForEachChannel([paused](SoundChannelInstance& channel, bool) {
        channel.SetPaused(paused);
        channel.UpdatePauseState();
    });
    UpdateSpatializerActive(false);
}

void AudioSource::ShiftDelays(uint64_t ticks)
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (!channel)
        return;
    const bool shift[] = {m_HasStartDelay, m_HasEndDelay};
    const int types[] = {kDelayDSPClockStart, kDelayDSPClockEnd};
    for (int i = 0; i < 2; ++i) {
        if (!shift[i])
            continue;
        unsigned high = 0, low = 0;
        channel->getDelay(types[i], &high, &low);
        const uint64_t delay = ((uint64_t(high) << 32) | low) + ticks;
        channel->setDelay(types[i], unsigned(delay >> 32), unsigned(delay));
    }
}

void AudioSource::SetScheduledTime(int delayType, double time)
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    AudioManager* manager = GetAudioManagerPointer();
    if (!channel || !manager)
        return;
    (delayType == kDelayDSPClockStart ? m_HasStartDelay : m_HasEndDelay) = true;
    const uint64_t clock =
        manager->GetDSPClockOffset() + AudioManager::SamplesFromSeconds(time, manager->GetOutputSampleRate());
    channel->setDelay(delayType, unsigned(clock >> 32), unsigned(clock));
}

void AudioSource::SetScheduledStartTime(double time)
{
    SetScheduledTime(kDelayDSPClockStart, time);
}

void AudioSource::SetScheduledEndTime(double time)
{
    SetScheduledTime(kDelayDSPClockEnd, time);
}

bool AudioSource::IsPlaying()
{
    if (m_WaitingNode.IsLinked() && !m_Paused)
        return true;
    if (m_OneShots.next != &m_OneShots && !m_Paused)
        return true;
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (!channel)
        return false;
    bool playing = false;
    if (channel->isPlaying(&playing) != kOK)
        return false;
    if (!m_Paused)
        return true;
    return playing && !channel->GetPaused();
}

bool AudioSource::IsVirtual()
{
    bool allVirtual = true;
    ForEachChannel([&allVirtual](SoundChannelInstance& channel, bool) {
        bool isVirtual = true;
        channel.isVirtual(&isVirtual);
        allVirtual = allVirtual && isVirtual;
    });
    return allVirtual;
}

// ---- Time

uint32_t AudioSource::GetTimeSamples()
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (!channel)
        return m_StartPosition;
    unsigned position = 0;
    channel->GetPositionPCM(&position);
    return position;
}

void AudioSource::SetTimeSamples(uint32_t samples)
{
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        channel->SetPositionPCM(samples);
    m_StartPosition = samples;
}

float AudioSource::GetTime()
{
    AudioClip* clip = m_AudioClip;
    const int frequency = clip ? clip->GetFrequency() : 0;
    return frequency > 0 ? float(GetTimeSamples()) / float(frequency) : 0.0f;
}

void AudioSource::SetTime(float seconds)
{
    AudioClip* clip = m_AudioClip;
    if (!clip) {
        m_StartPosition = 0;
        return;
    }
    // Scripts may pass any float: the position is kept within what a sample index can hold.
    const double samples = std::trunc(double(seconds) * clip->GetFrequency());
    SetTimeSamples(samples > 0 ? (samples < 4294967295.0 ? uint32_t(samples) : UINT32_MAX) : 0u);
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip;
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    if (m_AudioClip.GetInstanceID() == (clip ? clip->GetInstanceID() : 0))
        return;
    Stop(true);
    m_AudioClip = clip;
}

void AudioSource::SetOutputAudioMixerGroup(const PPtr<AudioMixerGroup>& group)
{
    if (m_OutputAudioMixerGroup == group)
        return;
    m_OutputAudioMixerGroup = group;
    ApplyOutputRouting();
}

void AudioSource::GetOutputData(float* samples, int count, int channel)
{
    if (!samples || count <= 0)
        return;
    std::memset(samples, 0, sizeof(float) * size_t(count));
    if (m_DryGroup)
        CHECK_SOURCE(m_DryGroup->getWaveData(samples, count, channel),
                     "m_dryGroup->getWaveData (samples, numSamples, channelOffset)");
}

void AudioSource::GetSpectrumData(float* samples, int count, int channel, int windowType)
{
    if (!samples || count <= 0)
        return;
    std::memset(samples, 0, sizeof(float) * size_t(count));
    if (m_DryGroup)
        CHECK_SOURCE(m_DryGroup->getSpectrum(samples, count, channel, windowType),
                     "m_dryGroup->getSpectrum (samples, numSamples, channelOffset, windowType)");
}

// ---- Parameters

void AudioSource::ApplyParameters()
{
    ApplyOutputRouting();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    KeepWithin(m_Pan, -1.0f, 1.0f);
    UpdateAllChannels3D();
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    if (m_Spatialize != (m_SpatializerDSP != nullptr))
        SetupGroups();
}

void AudioSource::SetVolume(float volume)
{
    KeepWithin(volume, 0.0f, 1.0f);
    m_Volume = volume;
    float channelVolume = volume;
    // A spatializer leaves the distance to the volume: the rolloff is blended in by the spatial blend.
    if (m_SpatializerDSP && m_SpatializerData)
        channelVolume *= (GetDistanceAttenuation() - 1.0f) * m_SpatializerData->spatialBlend + 1.0f;
    ForEachChannel([channelVolume](SoundChannelInstance& channel, bool) {
        channel.SetVolume(channelVolume);
        channel.UpdateVolume();
    });
}

void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch)) {
        WarnWithContext("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", *this);
        return;
    }
    if (std::isnan(pitch)) {
        WarnWithContext("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", *this);
        return;
    }
    AudioClip* clip = m_AudioClip;
    if (pitch < 0.0f && clip && clip->GetCompressionFormat() != 0 &&
        clip->GetLoadType() != AudioClip::kDecompressOnLoad) {
        WarnWithContext("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
                        "supported for AudioClips which are stored in an uncompressed format or will be decompressed "
                        "at load time.",
                        *this);
        return;
    }
    if (clip && clip->HasLegacyData() && clip->GetMoviePlayback())
        KeepWithin(pitch, 0.0f, kMaxPitch);
    m_Pitch = pitch;
    ForEachChannel([pitch](SoundChannelInstance& channel, bool) {
        channel.SetPitch(pitch);
        channel.UpdatePitch();
    });
}

void AudioSource::SetPriority(int priority)
{
    KeepWithin(priority, 0, kMaxPriority);
    m_Priority = priority;
    ForEachChannel([priority](SoundChannelInstance& channel, bool) { channel.setPriority(priority); });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    ForEachChannel([loop](SoundChannelInstance& channel, bool oneShot) { channel.SetLoop(loop && !oneShot); });
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachChannel([mute](SoundChannelInstance& channel, bool) { channel.setMute(mute); });
}

void AudioSource::SetDopplerLevel(float level)
{
    KeepWithin(level, 0.0f, kMaxDopplerLevel);
    m_DopplerLevel = level;
    ForEachChannel([level](SoundChannelInstance& channel, bool) { channel.set3DDopplerLevel(level); });
}

void AudioSource::ApplyDistances()
{
    const float minDistance = m_MinDistance, maxDistance = m_MaxDistance;
    ForEachChannel([minDistance, maxDistance](SoundChannelInstance& channel, bool) {
        channel.set3DMinMaxDistance(minDistance, maxDistance);
    });
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = distance >= 0.0f ? distance : 0.0f;
    ApplyDistances();
}

void AudioSource::SetMaxDistance(float distance)
{
    m_MaxDistance = distance >= m_MinDistance ? distance : m_MinDistance;
    ApplyDistances();
}

void AudioSource::SetRoutingFlag(bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    ApplyOutputRouting();
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    SetRoutingFlag(m_IgnoreListenerVolume, ignore);
}

void AudioSource::SetBypassEffects(bool bypass)
{
    SetRoutingFlag(m_BypassEffects, bypass);
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    SetRoutingFlag(m_BypassListenerEffects, bypass);
}

void AudioSource::SetBypassReverbZones(bool bypass)
{
    SetRoutingFlag(m_BypassReverbZones, bypass);
}

void AudioSource::SetIgnoreListenerPause(bool ignore)
{
    if (m_IgnoreListenerPause == ignore)
        return;
    m_IgnoreListenerPause = ignore;
    UpdatePauseState();
}

void AudioSource::SetSpatialize(bool spatialize)
{
    m_Spatialize = spatialize;
    if (spatialize != (m_SpatializerDSP != nullptr))
        SetupGroups();
}

// ---- Class

void AudioSource::RegisterClass()
{
    RegisterDerivedClass<AudioSource, AudioBehaviour>("AudioSource", false);
}

void AudioSource::InitializeClass()
{
    if (GetMessageHandler())
        RegisterMessageCallback(kClassID, kOnDidAddComponent, &OnSourceDidAddComponent, 0);
}

void RegisterAudioSourceClassCallbacks()
{
    RegisterClassCallbacks(AudioSource::kClassID, &AudioSource::RegisterClass, &AudioSource::InitializeClass, nullptr,
                           nullptr);
}
