#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundManager.h"

#include <atomic>
#include <cstdint>

// The component a channel plays for (the audio source): told when the channel stops or is destroyed, and when it
// turns virtual or real.
class SoundChannelOwner
{
public:
    virtual void OnChannelStopped(SoundChannelInstance* channel) = 0;
    virtual void UpdateSpatializerActive() = 0;

protected:
    ~SoundChannelOwner() = default;
};

// What a channel was told while it had no kit channel, applied in a fixed order once it has one.
struct ParameterBuffer
{
    enum Mark : uint32_t
    {
        k3DAttributes = 1u << 0,
        kConeOrientation = 1u << 1,
        kDopplerLevel = 1u << 2,
        kMinMaxDistance = 1u << 3,
        kPanLevel3D = 1u << 4,
        kSpread = 1u << 5,
        kCallback = 1u << 6,
        kChannelGroup = 1u << 7,
        kPan = 1u << 8,
        kPositionPCM = 1u << 9,
        kPositionMS = 1u << 10,
        kPriority = 1u << 11,
        kReverb = 1u << 12,
        kMute = 1u << 13,
        kLoop = 1u << 14,
        kAny = 1u << 31,
    };

    AudioKit::Vector position;
    AudioKit::Vector velocity;
    AudioKit::Vector coneOrientation;
    float dopplerLevel = 0;
    float minDistance = 0;
    float maxDistance = 0;
    float panLevel3D = 0;
    float spread = 0;
    AudioKit::ChannelCallback callback = nullptr;
    AudioKit::ChannelGroup* channelGroup = nullptr;
    unsigned delayHigh[AudioKit::kDelayMax] = {};
    unsigned delayLow[AudioKit::kDelayMax] = {};
    float pan = 0;
    unsigned positionPCM = 0;
    unsigned positionMS = 0;
    int priority = 0;
    AudioKit::ReverbChannelProperties reverb;
    bool mute = false;
    bool loop = false;
    uint32_t marks = 0;
    // Bit n and bit n + 4 for delay type n.
    uint32_t delayPending = 0;

    void Mark(uint32_t bits) { marks |= bits | kAny; }
    void MarkDelay(int type) { delayPending |= (1u << type) | (1u << (type + 4)); }
    void ClearDelay(int type) { delayPending &= ~((1u << type) | (1u << (type + 4))); }
    void Apply(AudioKit::Channel* channel);
};

// One playback of a sound: a kit channel once the kit can play it, until then its buffered settings.
class SoundChannelInstance
{
public:
    SoundChannelInstance(const SoundHandle& sound, bool paused);
    virtual ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    int isPlaying(bool* playing);
    int set3DAttributes(const AudioKit::Vector* position, const AudioKit::Vector* velocity);
    int set3DConeOrientation(AudioKit::Vector* orientation);
    int get3DConeOrientation(AudioKit::Vector* orientation);
    int set3DDopplerLevel(float level);
    int set3DMinMaxDistance(float minDistance, float maxDistance);
    int set3DPanLevel(float level);
    int set3DSpread(float angle);
    int setChannelGroup(AudioKit::ChannelGroup* group);
    int setDelay(int type, unsigned high, unsigned low);
    int getDelay(int type, unsigned* high, unsigned* low);
    int setMute(bool mute);
    int setPan(float pan);
    int setPriority(int priority);
    int setReverbProperties(const AudioKit::ReverbChannelProperties* properties);
    int getReverbProperties(AudioKit::ReverbChannelProperties* properties);
    int isVirtual(bool* isVirtual);
    int GetPositionPCM(unsigned* position);
    int SetPositionPCM(unsigned position);
    int SetLoop(bool loop);
    int Stop();

    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void Update();
    void SetFMODChannel(AudioKit::Channel* channel);
    void ApplyBufferedParameters();
    static int FMODChannelCallback(AudioKit::Channel* channel, int type, void* data1, void* data2);

    AudioKit::Channel* GetFMODChannel() const { return m_FMODChannel; }
    const SoundHandle& GetSound() const { return m_Sound; }
    const ParameterBuffer& GetBuffer() const { return m_Buffer; }
    bool IsWaiting() const { return m_WaitingNode.IsInList(); }
    bool WasStoppedWhileWaiting() const { return m_StoppedWhileWaiting; }

    void SetVolume(float volume) { m_Volume = volume; }
    void SetOneShotVolume(float scale) { m_OneShotVolume = scale; }
    void SetPitch(float pitch) { m_Pitch = pitch; }
    void SetPaused(bool paused) { m_Paused = paused; }
    bool GetPaused() const { return m_Paused; }
    void SetPlaybackFlags(uint32_t flags) { m_PlaybackFlags = flags; }
    void SetOwner(SoundChannelOwner* owner) { m_Owner = owner; }
    SoundChannelOwner* GetOwner() const { return m_Owner; }

    struct Shared : SoundSharedRecord<Shared, SoundChannelInstance>
    {
    };
    Shared* GetShared() const { return m_Shared; }

private:
    friend class SoundHandleInstance;
    friend class SoundManager;

    // Without a kit channel marks the buffered value; with one makes the kit call.
    template <typename Call> int SetOrMark(uint32_t mark, Call&& call, const char* text);

    ParameterBuffer m_Buffer;
    SoundUserDataGeneric m_UserData;
    AudioKit::Channel* m_FMODChannel = nullptr;
    SoundHandle m_Sound;
    SoundListNode<SoundChannelInstance> m_InstanceNode{this};
    SoundListNode<SoundChannelInstance> m_WaitingNode{this};
    SoundListNode<SoundChannelInstance> m_ManagerNode{this};
    float m_Volume = 1.0f;
    float m_OneShotVolume = 1.0f;
    float m_Pitch = 1.0f;
    float m_BaseFrequency = 0;
    bool m_Paused = false;
    bool m_StoppedWhileWaiting = false;
    uint32_t m_PlaybackFlags = 0;
    SoundChannelOwner* m_Owner = nullptr;
    Shared* m_Shared = nullptr;
};

// A counted reference to a channel instance; it turns invalid when the kit ends the channel.
class SoundChannel
{
public:
    SoundChannel() = default;
    explicit SoundChannel(SoundChannelInstance* instance);
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel() { Release(); }

    static SoundChannel Create(const SoundHandle& sound, bool paused);
    SoundChannelInstance* operator->() const;
    SoundChannelInstance* GetInstance() const { return m_Shared ? m_Shared->instance : nullptr; }
    bool IsValid() const { return GetInstance() != nullptr; }
    explicit operator bool() const { return IsValid(); }
    void Release();

private:
    SoundChannelInstance::Shared* m_Shared = nullptr;
};
