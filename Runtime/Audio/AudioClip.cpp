#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/DownloadFileCallbacks.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Network/WWW.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/SerializedFile/AssetFileManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace AudioKit;

namespace {
const char* const kClipSourcePath = "Runtime/Audio/AudioClip";
#define CHECK_CLIP_KIT(call, text) CheckAudioKitResult((call), kClipSourcePath, __LINE__, text)

// The tag bit of an awake whose clip created its sound at early load.
constexpr int kAwakeEarlyLoadedBit = 2;
constexpr unsigned kMovieDecodeBufferSize = 4096;
constexpr unsigned kDownloadDecodeBufferSize = 16384;
constexpr unsigned kMovieMode =
    kModeIgnoreTags | kModeOpenUser | kModeCreateStream | kModeSoftware | kMode3D | kModeLoopOff;

// One lock for the movie queues of all clips.
Mutex& QueueLock()
{
    static Mutex lock;
    return lock;
}

bool IsTrackerType(int type)
{
    return type == kAudioTypeIT || type == kAudioTypeMOD || type == kAudioTypeS3M || type == kAudioTypeXM;
}

bool IsHardwareFormat(int compressionFormat)
{
    return compressionFormat == 4 || compressionFormat == 5 || compressionFormat == 8;
}
} // namespace

// ---- SampleClip

SampleClip::SampleClip(int label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

SampleClip::~SampleClip()
{
    // A deleted clip left the sound manager in PrepareForDeletion, on the main thread: the deletion worker that
    // may run this destructor must not walk the manager's lists while the main thread changes them.
    CheckNotLinkedOnBatchDeleteThread(m_Sound.IsValid() || m_ModifiedNode.GetList() != nullptr,
                                      "A clip still held its sound when the deletion worker destroyed it");
    if (!IsBatchDeleteThread())
        SampleClip::PrepareForDeletion();
}

void SampleClip::PrepareForDeletion()
{
    m_Sound.Release();
    if (SoundManager* manager = GetSoundManager())
        manager->ForgetClip(this);
    m_ModifiedNode.RemoveFromList();
}

void SampleClip::RegisterClass()
{
    RegisterDerivedClass<SampleClip, NamedObject>("SampleClip", true);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(SampleClip)

void SampleClip::OnStreamEnded(const SoundHandle& handle)
{
    if (m_Sound.IsValid() && m_Sound == handle)
        m_Sound.Release();
}

bool SampleClip::ReloadFromDisk()
{
    AssetFileManager* files = GetAssetFileManager();
    return files && files->RereadObject(*this);
}

// ---- AudioClip

AudioClip::AudioClip(int label, ObjectCreationMode mode) : SampleClip(label, mode)
{
}

AudioClip::~AudioClip()
{
    if (m_PendingInstance)
        SoundManager::DestroyUnintegrated(m_PendingInstance);
    m_PendingInstance = nullptr;
    DeleteWithLabel(m_Legacy, kMemAudio);
    m_Legacy = nullptr;
}

void AudioClip::RegisterClass()
{
    RegisterDerivedClass<AudioClip, SampleClip>("AudioClip", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(AudioClip)

bool AudioClip::AudioDisabled() const
{
    AudioManager* audio = GetAudioManagerPointer();
    return audio && audio->IsAudioDisabled();
}

AudioClip::LegacyData& AudioClip::GetOrCreateLegacy()
{
    if (!m_Legacy)
        m_Legacy = NewWithLabel<LegacyData>(kMemAudio);
    return *m_Legacy;
}

bool AudioClip::ReportNonLegacy(const char* signature) const
{
    if (m_Legacy)
        return false;
    ReportMessage(FormatString("Trying to call %s on non-legacy AudioClip!", signature).c_str(), 0, "", __LINE__,
                  kReportError, GetInstanceID());
    return true;
}

void AudioClip::PrepareForDeletion()
{
    if (!AudioDisabled())
        ReleaseSound();
    if (m_Legacy) {
        if (WWW* download = m_Legacy->download) {
            m_Legacy->download = nullptr;
            if (download->GetAudioClip() == this)
                download->SetAudioClip(nullptr);
            download->Release();
        }
        // The movie player forgets its clip when it arrives; nothing refers to this one yet.
        m_Legacy->movie = nullptr;
    }
    SampleClip::PrepareForDeletion();
}

unsigned AudioClip::GetMode() const
{
    unsigned mode = IsHardwareFormat(m_CompressionFormat) ? kModeHardware : kModeSoftware;
    mode |= kMode3D | kModeLoopNormal;
    if (m_IsTrackerFormat) {
        mode |= kModeAccurateTime;
        if (m_LoadInBackground)
            ReportMessage("At present background loading of tracked music files is not supported and will therefore "
                          "block the system. Consider changing the load type of the AudioClip such that it is loaded "
                          "when the scene is initialized.",
                          0, "", __LINE__, kReportError, GetInstanceID());
    } else if (m_LoadInBackground) {
        mode |= kModeNonBlocking;
    }
    const int loadType = EffectiveLoadType();
    if (loadType == kDecompressOnLoad)
        mode |= kModeCreateSample;
    else if (loadType == kCompressedInMemory)
        mode |= kModeCreateCompressedSample;
    else if (loadType == kStreaming)
        mode |= kModeCreateStream;
    return mode;
}

int AudioClip::EffectiveLoadType() const
{
    // Many channels of compressed data are not kept compressed in memory; a short stream is not worth streaming.
    if (m_Channels > 2 && m_CompressionFormat != 0 && m_LoadType == kCompressedInMemory)
        return kStreaming;
    if (m_Channels <= 2 && m_Length < 0.5f && m_LoadType == kStreaming)
        return kCompressedInMemory;
    return m_LoadType;
}

unsigned AudioClip::GetSoundFlags() const
{
    const bool stream = EffectiveLoadType() == kStreaming;
    return (stream || (m_IsTrackerFormat && m_LoadType == kCompressedInMemory)) ? kSoundCloneOnSecondPlay : 0u;
}

void AudioClip::LoadSound()
{
    SoundManager* manager = GetSoundManager();
    if (!manager || AudioDisabled())
        return;
    if ((m_PreloadAudioData || m_LoadedByScript) && !m_Resource.m_Source.empty())
        m_Sound = manager->GetHandle(m_Resource, m_SubsoundIndex, GetMode(), GetSoundFlags(), this, false);
}

void AudioClip::AwakeAfterLoadInBackground()
{
    if (m_PendingInstance) {
        SoundManager::DestroyUnintegrated(m_PendingInstance);
        m_PendingInstance = nullptr;
    }
    // Sounds belong to the main thread: a clip read on the loading thread makes its sound at awake instead.
    if (!IsMainThread())
        return;
    SoundManager* manager = GetSoundManager();
    if (!manager || AudioDisabled() || !m_PreloadAudioData || m_LoadType == kStreaming || m_Resource.m_Source.empty())
        return;
    // The kit counts file ranges in 32 bits: a range beyond that cannot be what it names.
    if (m_Resource.m_Offset > std::numeric_limits<unsigned>::max() ||
        m_Resource.m_Size > std::numeric_limits<unsigned>::max()) {
        ReportMessage(FormatString("Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
                                   m_Resource.m_Source.c_str(), ErrorString(kErrFileBad))
                          .c_str(),
                      0, "", __LINE__, kReportError, GetInstanceID());
        return;
    }
    manager->CreateSound(&m_PendingInstance, m_Resource.m_Source.c_str(), GetMode(), this, unsigned(m_Resource.m_Size),
                         unsigned(m_Resource.m_Offset), nullptr);
}

void AudioClip::AwakeAfterLoad(int mode)
{
    SampleClip::AwakeAfterLoad(mode);
    if ((mode & kAwakeEarlyLoadedBit) && m_PendingInstance) {
        SoundHandle::Instance* pending = m_PendingInstance;
        m_PendingInstance = nullptr;
        if (SoundManager* manager = GetSoundManager())
            m_Sound = manager->IntegrateFMODSound(pending, m_Resource, GetSoundFlags(), m_SubsoundIndex,
                                                  SoundHandleShared::kContainerLoading);
        else
            SoundManager::DestroyUnintegrated(pending);
        return;
    }
    // Also a clip whose early load did not make its sound (read on the loading thread, or audio started since).
    if (IsPreloadedAndNotStreamed())
        Reload();
}

SoundHandle AudioClip::CreateSound()
{
    if (!m_Legacy) {
        LoadSound();
        return m_Sound;
    }
    SoundManager* manager = GetSoundManager();
    AudioManager* audio = GetAudioManagerPointer();
    if (WWW* download = m_Legacy->download) {
        if (!manager || !audio || (!m_Legacy->streamWhileDownloading && download->GetProgress() < 1.0f))
            return SoundHandle();
        SoundHandle::Instance* instance =
            audio->CreateFMODSoundFromWWW(download, m_Legacy->audioType, m_Legacy->sampleFormat, m_Frequency,
                                          m_Channels, m_Legacy->streamWhileDownloading, m_Legacy->keepCompressed, this);
        return manager->GetHandleFromFMODSound(instance, 0, this);
    }
    if (m_Legacy->userCreated)
        return CreateScriptSound();
    // A clip in use without a download is fed by a movie's decoded audio through its queue.
    if (m_Legacy->inUse && !m_Legacy->download && manager && audio) {
        SoundHandle::Instance* instance = audio->CreateFMODSoundFromMovie(this);
        return manager->GetHandleFromFMODSound(instance, 0, this);
    }
    LoadSound();
    return m_Sound;
}

bool AudioClip::Reload()
{
    if (AudioDisabled())
        return false;
    m_Sound.Release();
    SoundManager* manager = GetSoundManager();
    if (manager && !m_Resource.m_Source.empty())
        manager->UnloadClip(this);
    m_Sound = CreateSound();
    if (!m_Sound.IsValid())
        return false;
    if (m_Legacy)
        m_Legacy->readiness = 0;
    return true;
}

void AudioClip::ReleaseSound()
{
    // A sound made ahead and not yet joined goes with the sound system.
    if (m_PendingInstance) {
        SoundManager::DestroyUnintegrated(m_PendingInstance);
        m_PendingInstance = nullptr;
    }
    if (AudioDisabled())
        return;
    m_Sound.Release();
    SoundManager* manager = GetSoundManager();
    if (manager && !m_Resource.m_Source.empty())
        manager->UnloadClip(this);
}

bool AudioClip::LoadAudioData()
{
    if (AudioDisabled())
        return true;
    if (m_LoadedByScript || IsPreloadedAndNotStreamed())
        return false;
    m_LoadedByScript = true;
    LoadSound();
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(this);
    return true;
}

bool AudioClip::UnloadAudioData()
{
    if (AudioDisabled())
        return true;
    if (IsPreloadedAndNotStreamed()) {
        ReportMessage("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData().", 0, "",
                      __LINE__, kReportError, GetInstanceID());
        return false;
    }
    if (!m_LoadedByScript)
        return false;
    if (SoundHandle::Instance* instance = m_Sound.GetInstance()) {
        const SoundHandleShared::LoadState state = instance->GetState();
        if (state != SoundHandleShared::kLoaded && state != SoundHandleShared::kFailed)
            ReportMessage("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a "
                          "lot, some scripts may be doing too many dynamic load/unload operations which will "
                          "negatively affect performance.",
                          0, "", __LINE__, kReportWarning, GetInstanceID());
    }
    m_LoadedByScript = false;
    m_Sound.Release();
    if (SoundManager* manager = GetSoundManager())
        manager->UnloadClip(this);
    return true;
}

SoundHandleShared::LoadState AudioClip::GetLoadState() const
{
    if (AudioDisabled())
        return SoundHandleShared::kNone;
    const SoundHandle::Instance* instance = m_Sound.GetInstance();
    return instance ? instance->GetState() : SoundHandleShared::kNone;
}

bool AudioClip::IsReadyToPlay()
{
    if (AudioDisabled())
        return false;
    if (!m_Legacy)
        return m_Sound.IsValid() && m_Sound.GetInstance()->GetState() == SoundHandleShared::kLoaded;
    if (m_Legacy->inUse && !m_Legacy->userCreated && m_Legacy->readiness != 0) {
        Reload();
        if (!m_Sound.IsValid()) {
            m_Legacy->readiness = 3;
            return false;
        }
        m_Legacy->readiness = 0;
        return true;
    }
    return true;
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (AudioDisabled())
        return SoundChannel();
    if (!m_Sound.IsValid())
        LoadSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (channel.IsValid() && startTime != 0)
        CHECK_CLIP_KIT(channel->setDelay(kDelayDSPClockStart, unsigned(startTime >> 32), unsigned(startTime)),
                       "channel->setDelay (FMOD_DELAYTYPE_DSPCLOCK_START, Orbel_HiWord(startTime), "
                       "Orbel_LoWord(startTime))");
    return channel;
}

int AudioClip::GetChannelCount() const
{
    if (!m_Legacy || AudioDisabled())
        return m_Channels;
    const SoundHandle::Instance* instance = m_Sound.GetInstance();
    return instance ? instance->GetNumChannels() : 0;
}

int AudioClip::GetFrequency() const
{
    if (!m_Legacy || AudioDisabled())
        return m_Frequency;
    const SoundHandle::Instance* instance = m_Sound.GetInstance();
    return instance ? int(instance->GetFrequency()) : 0;
}

unsigned AudioClip::GetSampleCount() const
{
    if (!m_Legacy || AudioDisabled()) {
        const double samples = std::trunc(double(m_Frequency) * double(m_Length));
        return samples > 0 && samples < 4294967296.0 ? unsigned(samples) : 0u;
    }
    const SoundHandle::Instance* instance = m_Sound.GetInstance();
    return instance ? instance->GetLengthPCM() : 0u;
}

float AudioClip::GetLengthSeconds() const
{
    if (!m_Legacy || AudioDisabled())
        return m_Length;
    const SoundHandle::Instance* instance = m_Sound.GetInstance();
    return instance ? instance->GetLengthMS() * 0.001f : 0.0f;
}

MoviePlayback* AudioClip::GetMoviePlayback() const
{
    if (ReportNonLegacy("MoviePlayback* AudioClip::GetMoviePlayback() const"))
        return nullptr;
    return m_Legacy->movie;
}

bool AudioClip::SetData(const float* data, unsigned samples, unsigned offset)
{
    SoundHandle::Instance* instance = m_Sound.GetInstance();
    if (!instance || AudioDisabled() || !instance->SetData(data, samples, offset))
        return false;
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(this);
    return true;
}

bool AudioClip::GetData(float* data, unsigned samples, unsigned offset) const
{
    const SoundHandle::Instance* instance = m_Sound.GetInstance();
    return instance && !AudioDisabled() && instance->GetData(data, samples, offset);
}

bool AudioClip::QueueAudioData(const void* data, unsigned bytes)
{
    if (ReportNonLegacy("bool AudioClip::QueueAudioData(void*, unsigned int)"))
        return false;
    MutexLock lock(QueueLock());
    std::vector<uint8_t>& queue = m_Legacy->queue;
    if (!data || uint64_t(queue.size()) + bytes >= kMaxQueuedBytes)
        return false;
    const auto* bytesIn = static_cast<const uint8_t*>(data);
    queue.insert(queue.end(), bytesIn, bytesIn + bytes);
    return true;
}

bool AudioClip::GetQueuedAudioData(void** buffer, unsigned bytes)
{
    if (ReportNonLegacy("bool AudioClip::GetQueuedAudioData(void**, unsigned int)"))
        return false;
    MutexLock lock(QueueLock());
    std::vector<uint8_t>& queue = m_Legacy->queue;
    if (!buffer || !*buffer || queue.size() < bytes)
        return false;
    std::memcpy(*buffer, queue.data(), bytes);
    queue.erase(queue.begin(), queue.begin() + bytes);
    return true;
}

void AudioClip::ClearQueue()
{
    if (ReportNonLegacy("void AudioClip::ClearQueue()"))
        return;
    MutexLock lock(QueueLock());
    m_Legacy->queue.clear();
}

int AudioClip::moviepcmread(Sound* sound, void* data, unsigned bytes)
{
    if (!sound)
        return kErrFileNotFound;
    void* userData = nullptr;
    if (sound->getUserData(&userData) != kOK)
        return kErrFileNotFound;
    auto* instance =
        static_cast<SoundHandle::Instance*>(SoundUserDataGeneric::GetObject(userData, GetSoundInstanceTypeTag()));
    auto* clip = instance ? dynamic_cast<AudioClip*>(instance->GetOwnerClip()) : nullptr;
    if (!clip || !clip->m_Legacy)
        return kErrFileNotFound;
    return clip->GetQueuedAudioData(&data, bytes) ? kOK : kErrNotReady;
}

void AudioClip::OnStreamEnded(const SoundHandle& handle)
{
    SampleClip::OnStreamEnded(handle);
}

bool AudioClip::InitFromSound(SoundHandle::Instance* instance)
{
    LegacyData& legacy = GetOrCreateLegacy();
    m_Sound.Release();
    if (SoundManager* manager = GetSoundManager())
        m_Sound = manager->GetHandleFromFMODSound(instance, 0, this);
    legacy.readiness = 0;
    return true;
}

void AudioClip::InitForMovieAudio(int channels, int frequency)
{
    LegacyData& legacy = GetOrCreateLegacy();
    legacy.inUse = true;
    legacy.download = nullptr;
    m_Channels = channels;
    m_Frequency = frequency;
    m_BitsPerSample = 16;
    legacy.sampleFormat = kSoundFormatPCM16;
    legacy.audioType = kSoundTypeRaw;
    legacy.readiness = 3;
}

bool AudioClip::InitStream(WWW* download, MoviePlayback* movie, bool stream, bool compressed, int type)
{
    LegacyData& legacy = GetOrCreateLegacy();
    if (download) {
        const EngineString extension = GetPathNameExtension(download->GetUrl());
        const int audioType = type != 0 ? type : GetAudioTypeFromExtension(extension.c_str());
        if (audioType == kAudioTypeUnknown) {
            ReportMessage(
                FormatString("Unable to determine the audio type from the URL (%s) . Please specify the type.",
                             download->GetUrl())
                    .c_str(),
                0, "", __LINE__, kReportError, GetInstanceID());
            return false;
        }
        if (stream && IsTrackerType(audioType)) {
            ReportMessage("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded "
                          "before they can play.",
                          0, "", __LINE__, kReportError, GetInstanceID());
            return false;
        }
        if (audioType == kAudioTypeMPEG) {
            ReportMessage(
                FormatString("Streaming of '%s' on this platform is not supported", extension.c_str()).c_str(), 0, "",
                __LINE__, kReportError, GetInstanceID());
            return false;
        }
        legacy.audioType = audioType;
        if (legacy.download != download) {
            download->Retain();
            if (legacy.download)
                legacy.download->Release();
            legacy.download = download;
        }
        download->SetAudioClip(this);
        legacy.inUse = true;
        legacy.streamWhileDownloading = stream;
        legacy.keepCompressed = compressed;
        {
            MutexLock lock(QueueLock());
            legacy.queue.reserve(kMaxQueuedBytes);
        }
        Reload();
    }
    legacy.movie = movie;
    if (movie) {
        legacy.inUse = true;
        Reload();
    }
    return true;
}

// ---- the audio manager's sound creation for run-time clips

SoundHandle::Instance* AudioManager::CreateFMODSoundFromWWW(WWW* download, int type, int format, int frequency,
                                                            int channels, bool stream, bool compressed, AudioClip* clip)
{
    SoundManager* manager = GetSoundManager();
    if (!m_System || !manager || !download)
        return nullptr;
    CreateSoundExInfo exinfo;
    exinfo.size = sizeof(CreateSoundExInfo);
    exinfo.numchannels = channels;
    exinfo.defaultfrequency = frequency;
    exinfo.format = format;
    exinfo.decodebuffersize = kDownloadDecodeBufferSize;
    exinfo.suggestedsoundtype = type;
    exinfo.useropen = &DownloadFileOpen;
    exinfo.userclose = &DownloadFileClose;
    exinfo.userread = &DownloadFileRead;
    exinfo.userseek = &DownloadFileSeek;
    unsigned mode = kModeLoopOff | kMode3D | kModeSoftware;
    mode |= type == kAudioTypeMPEG ? kModeMPEGSearch : kModeIgnoreTags;
    mode |= stream ? kModeCreateStream : compressed ? kModeCreateCompressedSample : kModeCreateSample;
    if (type == kSoundTypeRaw)
        mode |= kModeOpenRaw;
    SoundHandle::Instance* instance = nullptr;
    // The kit hands the download object to the download file callbacks in place of a file name.
    if (manager->CreateSound(&instance, reinterpret_cast<const char*>(download), mode, clip, 0, 0, &exinfo) != kOK)
        return nullptr;
    return instance;
}

SoundHandle::Instance* AudioManager::CreateFMODSoundFromMovie(AudioClip* clip)
{
    SoundManager* manager = GetSoundManager();
    if (!m_System || !manager || !clip)
        return nullptr;
    CreateSoundExInfo exinfo;
    exinfo.size = sizeof(CreateSoundExInfo);
    exinfo.length = 0xFFFFFFFFu;
    exinfo.decodebuffersize = kMovieDecodeBufferSize;
    exinfo.format = kSoundFormatPCM16;
    exinfo.defaultfrequency = clip->GetFrequencyStored();
    exinfo.numchannels = clip->GetChannelsStored();
    exinfo.pcmreadcallback = &AudioClip::moviepcmread;
    SoundHandle::Instance* instance = nullptr;
    if (manager->CreateSound(&instance, nullptr, kMovieMode, clip, 0, 0, &exinfo) != kOK)
        return nullptr;
    return instance;
}

void RegisterAudioClipClassCallbacks()
{
    RegisterClassCallbacks(SampleClip::kClassID, &SampleClip::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AudioClip::kClassID, &AudioClip::RegisterClass, nullptr, nullptr, nullptr);
}
