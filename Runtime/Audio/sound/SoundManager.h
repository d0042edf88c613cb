#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/sound/SoundList.h"
#include "Runtime/Audio/sound/SoundSharedRecord.h"
#include "Runtime/Files/StreamedResource.h"

#include <atomic>
#include <cstdint>

class SampleClip;
class SoundChannel;
class SoundChannelInstance;
class SoundHandle;

// The main-thread check of the sound layer: on another thread it reports "Function <signature> may only be
// called from main thread!" and the caller goes on.
void CheckSoundMainThread(const char* signature);

// The record handed to kit objects as user data. A callback accepts it only when it carries the expected type's
// tag and an object.
struct SoundUserDataGeneric
{
    uint32_t typeTag = 0;
    void* object = nullptr;
    const char* typeText = nullptr;

    void Set(const char* text, uint32_t tag, void* owner)
    {
        typeText = text;
        typeTag = tag;
        object = owner;
    }
    // The object when the data is a record of the given tag, else null.
    static void* GetObject(const void* userData, uint32_t tag);
};

// The tags of the two kinds of user data, computed once each.
uint32_t GetSoundInstanceTypeTag();
uint32_t GetSoundChannelTypeTag();
extern const char* const kSoundInstanceTypeText;
extern const char* const kSoundChannelTypeText;

// The counted record a SoundHandle points to, with the load states of an instance.
struct SoundHandleShared : SoundSharedRecord<SoundHandleShared, class SoundHandleInstance>
{
    enum LoadState : int32_t
    {
        kNone = 0,
        kContainerLoading = 1,
        kSubsoundLoading = 2,
        kLoaded = 3,
        kFailed = 4,
    };
};

// Sharing flags of an instance.
enum SoundSharingFlags : uint32_t
{
    kSoundShareable = 1u << 0,
    kSoundCloneOnSecondPlay = 1u << 1,
};

// What scripts and components read and write of a sound.
class SoundHandleAPI
{
public:
    SoundHandleShared::LoadState GetLoadState() const;
    unsigned GetLengthPCM() const;
    float GetLengthMS() const;
    int GetNumChannels() const;
    float GetFrequency() const;
    // Sample frames of the loaded sample from offsetSamples on, converted from or to float; a range past the end
    // wraps to the start.
    bool SetData(const float* data, unsigned samples, unsigned offsetSamples);
    bool GetData(float* data, unsigned samples, unsigned offsetSamples) const;

protected:
    SoundHandleAPI() = default;
    ~SoundHandleAPI() = default;
};

// One kit sound, its load state and the channels that play it.
class SoundHandleInstance : public SoundHandleAPI
{
public:
    SoundHandleInstance();
    ~SoundHandleInstance();
    SoundHandleInstance(const SoundHandleInstance&) = delete;
    SoundHandleInstance& operator=(const SoundHandleInstance&) = delete;

    void UpdateLoadState();
    void Dispose();
    void ReleaseIfNotReferenced();
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);

    SoundHandleShared::LoadState GetState() const { return m_LoadState; }
    bool IsDisposed() const { return m_Disposed; }
    AudioKit::Sound* GetSound() const { return m_Sound; }
    AudioKit::Sound* GetContainer() const { return m_FSB; }
    unsigned GetMode() const { return m_Mode; }
    uint32_t GetFlags() const { return m_Flags; }
    SampleClip* GetOwnerClip() const { return m_OwnerClip; }
    const StreamedResource& GetResource() const { return m_Resource; }
    int GetSubsoundIndex() const { return m_SubsoundIndex; }
    size_t GetChannelCount() const { return m_Channels.size(); }
    size_t GetWaitingCount() const { return m_WaitingChannels.size(); }
    // Instances cloned from the same first instance, this one included.
    size_t GetCloneRingSize() const;
    int GetHandleCount() const { return m_Shared ? m_Shared->refCount.load() : 0; }

private:
    friend class SoundManager;
    friend class SoundHandle;
    friend class SoundHandleAPI;
    friend class SoundChannelInstance;

    bool IsStream() const { return (m_Mode & AudioKit::kModeCreateStream) != 0; }
    void JoinCloneRing(SoundHandleInstance& other);
    void LeaveCloneRing();
    // Plays a channel on the loaded sound: 0, or the kit's result (the channel then has no kit channel).
    int PlayChannel(SoundChannelInstance& channel, bool paused);
    void DetachShared();

    SoundListNode<SoundHandleInstance> m_Node{this};
    SoundUserDataGeneric m_UserData;
    int m_SubsoundIndex = -1;
    SoundList<SoundChannelInstance> m_Channels;
    AudioKit::Sound* m_FSB = nullptr;
    AudioKit::Sound* m_Sound = nullptr;
    SoundHandleShared::LoadState m_LoadState = SoundHandleShared::kNone;
    unsigned m_Mode = 0;
    SampleClip* m_OwnerClip = nullptr;
    uint32_t m_Flags = 0;
    StreamedResource m_Resource;
    SoundList<SoundChannelInstance> m_WaitingChannels;
    SoundHandleInstance* m_ClonePrev = this;
    SoundHandleInstance* m_CloneNext = this;
    bool m_Disposed = false;
    SoundHandleShared* m_Shared = nullptr;
};

// A counted reference to a sound instance. Copies share the record; the last outside handle going away lets a
// loaded sound be disposed.
class SoundHandle
{
public:
    using Instance = SoundHandleInstance;

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle() { Release(); }

    SoundHandleAPI* operator->() const;
    Instance* GetInstance() const { return m_Shared ? m_Shared->instance : nullptr; }
    bool IsValid() const { return GetInstance() != nullptr; }
    explicit operator bool() const { return IsValid(); }
    bool operator==(const SoundHandle& other) const { return GetInstance() == other.GetInstance(); }
    void Release();
    SoundChannel CreateChannel(bool paused);

private:
    SoundHandleShared* m_Shared = nullptr;
};

// Turns sound data into kit sounds, tracks their loads, starts channels that waited and releases what no handle
// needs any more. Owned by the audio manager while the sound system exists.
class SoundManager
{
public:
    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    int CreateSound(SoundHandle::Instance** out, const char* name, unsigned mode, SampleClip* clip, unsigned length,
                    unsigned offset, AudioKit::CreateSoundExInfo* exinfo);
    int CreateSoundInternal(const char* name, unsigned mode, AudioKit::CreateSoundExInfo* exinfo, SoundHandle& out,
                            unsigned flags, SampleClip* clip);
    SoundHandle GetHandle(const StreamedResource& resource, int subsound, unsigned mode, unsigned flags,
                          SampleClip* clip, bool forceNew);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, unsigned flags, SampleClip* clip);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, unsigned flags,
                                   int subsound, SoundHandleShared::LoadState state);

    void Update();
    void UpdateChannels();
    void FlushDisposedSounds();
    void DisposeSound(SoundHandle::Instance* instance);
    void UnloadClip(SampleClip* clip);
    void RegisterModifiedClip(SampleClip* clip);
    void UnregisterModifiedClip(SampleClip* clip);
    // A clip going away: no instance may name it afterwards (one may outlive it until the next update).
    void ForgetClip(SampleClip* clip);
    void OnExitPlayMode();
    static void OnExitPlayModeStatic();

    // Frees an instance that never joined a list (a failed early creation, or one its clip no longer wants).
    static void DestroyUnintegrated(SoundHandle::Instance* instance);

    size_t GetLoadingCount() const { return m_Loading.size(); }
    size_t GetLoadedCount() const { return m_Loaded.size(); }
    size_t GetDisposedCount() const { return m_Disposed.size(); }
    size_t GetChannelCount() const { return m_Channels.size(); }
    bool IsModified(const SampleClip* clip) const;

private:
    friend class SoundChannelInstance;
    friend class SoundHandleInstance;

    void PlayWaitingChannels(SoundHandle::Instance& instance);
    void DestroyInstance(SoundHandle::Instance* instance);

    SoundList<SoundChannelInstance> m_Channels;
    SoundList<SoundHandleInstance> m_Loading;
    SoundList<SoundHandleInstance> m_Loaded;
    SoundList<SoundHandleInstance> m_Disposed;
    SoundList<SampleClip> m_ModifiedClips;
};

// The sound manager of the audio manager; null before the sound system exists.
SoundManager* GetSoundManager();
