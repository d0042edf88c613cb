#pragma once

#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Files/StreamedResource.h"
#include "Runtime/Objects/NamedObject.h"

#include <cstdint>
#include <vector>

class MoviePlayback;
class WWW;

// The sound-handle part common to all clips (class ID 271).
class SampleClip : public NamedObject
{
public:
    static constexpr int kClassID = 271;

    SampleClip(int label, ObjectCreationMode mode);
    ~SampleClip() override;
    // Leaves the sound manager: on the main thread, as the object leaves the registry.
    void PrepareForDeletion() override;

    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    static void RegisterClass();

    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { NamedObject::Transfer(transfer); }

    const SoundHandle& GetSoundHandle() const { return m_Sound; }
    // The kit ended a channel of a streamed sound: a handle still naming that sound is dropped, so that the next
    // play opens a fresh stream.
    virtual void OnStreamEnded(const SoundHandle& handle);
    // Reloads the clip from its asset file (modified data is thrown away).
    virtual bool ReloadFromDisk();
    virtual bool IsPreloadedAndNotStreamed() const { return false; }
    virtual bool IsLoadedByScript() const { return false; }
    virtual bool UnloadAudioData() { return false; }

protected:
    friend class SoundManager;
    SoundHandle m_Sound;
    SoundListNode<SampleClip> m_ModifiedNode{this};
};

// A piece of sound (class ID 83): from a game file a byte range of a resource file the kit decodes, or at run
// time a download or a movie's decoded audio.
class AudioClip : public SampleClip
{
public:
    static constexpr int kClassID = 83;
    static constexpr unsigned kMaxQueuedBytes = 65536;

    enum LoadType : int32_t
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreaming = 2,
    };

    AudioClip(int label, ObjectCreationMode mode);
    ~AudioClip() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void PrepareForDeletion() override;
    void AwakeAfterLoad(int mode) override;
    void AwakeAfterLoadInBackground() override;
    DECLARE_OBJECT_TRANSFER_SLOTS
    static void RegisterClass();
    virtual SoundHandleShared::LoadState GetLoadState() const;

    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    unsigned GetMode() const;
    unsigned GetSoundFlags() const;
    void LoadSound();
    SoundHandle CreateSound();
    bool Reload();
    void ReleaseSound();
    bool LoadAudioData();
    bool UnloadAudioData() override;
    bool IsReadyToPlay();
    SoundChannel CreateChannel(bool paused, uint64_t startTime = 0);

    int GetChannelCount() const;
    int GetFrequency() const;
    unsigned GetSampleCount() const;
    float GetLengthSeconds() const;
    MoviePlayback* GetMoviePlayback() const;

    bool SetData(const float* data, unsigned samples, unsigned offset);
    bool GetData(float* data, unsigned samples, unsigned offset) const;

    bool QueueAudioData(const void* data, unsigned bytes);
    bool GetQueuedAudioData(void** buffer, unsigned bytes);
    void ClearQueue();
    static int moviepcmread(AudioKit::Sound* sound, void* data, unsigned bytes);
    // A script clip's data from its managed reader (kit threads; AudioClipScript.cpp): through the reader buffer,
    // 4096 floats at a time, so the array a script sees never passes what was allocated.
    static int ScriptPCMReadCallback(AudioKit::Sound* sound, void* data, unsigned bytes);
    static int ScriptPCMSetPositionCallback(AudioKit::Sound* sound, int subsound, unsigned position, unsigned unit);

    void OnStreamEnded(const SoundHandle& handle) override;
    bool IsPreloadedAndNotStreamed() const override { return m_PreloadAudioData && m_LoadType != kStreaming; }
    bool IsLoadedByScript() const override { return m_LoadedByScript; }

    // Stored settings.
    int GetLoadType() const { return m_LoadType; }
    void SetLoadType(int type) { m_LoadType = type; }
    void SetFormat(int channels, int frequency, int bitsPerSample, float length)
    {
        m_Channels = channels;
        m_Frequency = frequency;
        m_BitsPerSample = bitsPerSample;
        m_Length = length;
    }
    void SetTrackerFormat(bool tracker) { m_IsTrackerFormat = tracker; }
    void SetPreloadAudioData(bool preload) { m_PreloadAudioData = preload; }
    void SetLoadInBackground(bool background) { m_LoadInBackground = background; }
    void SetCompressionFormat(int format) { m_CompressionFormat = format; }
    void SetSubsoundIndex(int index) { m_SubsoundIndex = index; }
    void SetResource(const StreamedResource& resource) { m_Resource = resource; }
    const StreamedResource& GetResource() const { return m_Resource; }
    int GetCompressionFormat() const { return m_CompressionFormat; }
    float GetLengthStored() const { return m_Length; }
    int GetFrequencyStored() const { return m_Frequency; }
    int GetChannelsStored() const { return m_Channels; }
    bool HasLegacyData() const { return m_Legacy != nullptr; }
    bool HasPendingSound() const { return m_PendingInstance != nullptr; }

    // A run-time clip fed by a download (streamed while it arrives, or once complete) or by a movie.
    bool InitStream(WWW* download, MoviePlayback* movie, bool stream, bool compressed, int type);
    WWW* GetDownload() const { return m_Legacy ? m_Legacy->download : nullptr; }
    int GetAudioType() const { return m_Legacy ? m_Legacy->audioType : 0; }

    // A clip made by script: 32-bit float samples of the clip's own (a sample held in memory, or a stream), silent
    // until written. False for a size the kit cannot hold.
    bool CreateUserSound(const char* name, int samples, int channels, int frequency, bool stream);
    bool GetPreloadAudioData() const { return m_PreloadAudioData; }
    bool GetLoadInBackground() const { return m_LoadInBackground; }

    // A run-time clip over a sound made elsewhere (the microphone's recording).
    bool InitFromSound(SoundHandle::Instance* instance);

    // Makes the clip a movie clip in the way a movie's audio feeds it (the movie player is not there yet): the
    // legacy record with its queue and the movie's PCM format.
    void InitForMovieAudio(int channels, int frequency);

private:
    struct LegacyData
    {
        int32_t audioType = 0;
        int32_t sampleFormat = 0;
        std::vector<uint8_t> queue;
        bool userCreated = false;
        unsigned userSampleCount = 0;
        bool userStream = true;
        WWW* download = nullptr;
        bool inUse = false;
        MoviePlayback* movie = nullptr;
        int32_t readiness = 3;
        bool streamWhileDownloading = false;
        bool keepCompressed = false;
    };
    LegacyData& GetOrCreateLegacy();
    SoundHandle CreateScriptSound();
    int EffectiveLoadType() const;
    bool ReportNonLegacy(const char* signature) const;
    bool AudioDisabled() const;

    int32_t m_LoadType = kDecompressOnLoad;
    int32_t m_Channels = 0;
    int32_t m_Frequency = 0;
    int32_t m_BitsPerSample = 0;
    float m_Length = 0;
    bool m_IsTrackerFormat = false;
    int32_t m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int32_t m_CompressionFormat = 0;

    bool m_LoadedByScript = false;
    SoundHandle::Instance* m_PendingInstance = nullptr;
    LegacyData* m_Legacy = nullptr;
};

// Publishes the clip classes (the audio module's registration calls it).
void RegisterAudioClipClassCallbacks();

template <typename TransferFunction> void AudioClip::Transfer(TransferFunction& transfer)
{
    SampleClip::Transfer(transfer);
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}
