#include "Runtime/Audio/sound/SoundManager.h"

#include "Platform/AudioKit/AudioKitDecode.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/DownloadFileCallbacks.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Network/WWW.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

using namespace AudioKit;

namespace {
const char* const kSoundSourcePath = "Runtime/Audio/sound/SoundManager";
#define CHECK_SOUND_KIT(call) CheckAudioKitResult((call), kSoundSourcePath, __LINE__, #call)
#define CHECK_SOUND_KIT_TEXT(call, text) CheckAudioKitResult((call), kSoundSourcePath, __LINE__, text)

// The compression format whose data keeps a fixed lead-in the loop has to skip.
constexpr int kLeadInCompressionFormat = 7;
constexpr unsigned kLeadInFrames = 2112;

uint32_t TagOf(const char* text)
{
    return CRC32End(CRC32Update(CRC32Begin(), text, std::strlen(text)));
}

int ClipInstanceID(const SampleClip* clip)
{
    return clip ? clip->GetInstanceID() : 0;
}

// The subsound to play of a container: none when it has none, null when taking it fails.
Sound* ChooseSubsound(Sound* container, int index, bool& hasSubsounds)
{
    int count = 0;
    CheckAudioKitResult(container->getNumSubSounds(&count), kSoundSourcePath, __LINE__,
                        "sound->getNumSubSounds(&numSubSounds)");
    hasSubsounds = count > 0;
    if (!hasSubsounds)
        return nullptr;
    Sound* subsound = nullptr;
    if (container->getSubSound(index < 0 ? 0 : index, &subsound) != kOK)
        return nullptr;
    return subsound;
}

float Clamp1(float x)
{
    if (!(x >= -1.0f))
        return -1.0f;
    return x > 1.0f ? 1.0f : x;
}

template <typename Int> Int ScaleSample(float x, double scale, Int largest)
{
    // +1.0 would give scale, one past the largest positive value: keep to the largest.
    const double scaled = std::trunc(double(Clamp1(x)) * scale);
    return scaled >= double(largest) ? largest : static_cast<Int>(scaled);
}

void WriteSamples(uint8_t* out, const float* in, size_t count, int format)
{
    for (size_t i = 0; i < count; ++i) {
        switch (format) {
        case kSoundFormatPCM8:
            out[i] = static_cast<uint8_t>(ScaleSample<int8_t>(in[i], 128.0, 127));
            break;
        case kSoundFormatPCM16: {
            const int16_t value = ScaleSample<int16_t>(in[i], 32768.0, 32767);
            std::memcpy(out + i * 2, &value, 2);
            break;
        }
        case kSoundFormatPCM24: {
            const int32_t value = ScaleSample<int32_t>(in[i], 8388608.0, 8388607);
            out[i * 3] = uint8_t(value & 0xFF);
            out[i * 3 + 1] = uint8_t((value >> 8) & 0xFF);
            out[i * 3 + 2] = uint8_t((value >> 16) & 0xFF);
            break;
        }
        default:
            std::memcpy(out + i * 4, &in[i], 4);
            break;
        }
    }
}

bool ReadSamples(float* out, const uint8_t* in, size_t count, int format)
{
    for (size_t i = 0; i < count; ++i) {
        switch (format) {
        case kSoundFormatPCM8:
            out[i] = float(int8_t(in[i])) * (1.0f / 128.0f);
            break;
        case kSoundFormatPCM16: {
            int16_t value;
            std::memcpy(&value, in + i * 2, 2);
            out[i] = float(value) * (1.0f / 32768.0f);
            break;
        }
        case kSoundFormatPCM24: {
            int32_t value =
                int32_t(uint32_t(in[i * 3]) | (uint32_t(in[i * 3 + 1]) << 8) | (uint32_t(in[i * 3 + 2]) << 16));
            if (value & 0x800000)
                value -= 0x1000000;
            out[i] = float(value) * (1.0f / 8388608.0f);
            break;
        }
        case kSoundFormatPCMFloat:
            std::memcpy(&out[i], in + i * 4, 4);
            break;
        default:
            ORBEL_ERROR("Conversion from this format NOT supported");
            return false;
        }
    }
    return true;
}

const char* ClipName(const SampleClip* clip)
{
    return clip ? clip->GetName() : "";
}

// Locks the sample range [offset, offset + samples) of a loaded sample and converts through it. Shared by
// SetData and GetData: the checks differ only in their texts.
struct SampleAccess
{
    const char* streamError;
    const char* formatError;
    const char* tooLongWarning;
    bool reading;
};

const SampleAccess kWriteAccess = {
    "Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read "
    "callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type "
    "to DecompressOnLoad on the AudioClip will allow modification of the data.",
    "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix "
    "this.",
    "Data too long to fit the audioclip: %s. %i sample(s) discarded", false};
const SampleAccess kReadAccess = {
    "Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read "
    "callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type "
    "to DecompressOnLoad on the AudioClip will allow modification of the data.",
    "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix "
    "this.",
    "Data longer than the AudioClip: %s. %i sample(s) copied", true};

bool AccessSamples(const SoundHandleInstance& instance, float* data, unsigned samples, unsigned offset,
                   const SampleAccess& access)
{
    Sound* sound = instance.GetSound();
    if (!sound)
        return false;
    const int clipID = ClipInstanceID(instance.GetOwnerClip());
    if (instance.GetMode() & kModeCreateStream) {
        ReportMessage(access.streamError, 0, "", __LINE__, kReportError, clipID);
        return false;
    }
    if (!access.reading && (instance.GetFlags() & kSoundShareable)) {
        ReportMessage("Cannot set data on shared sample", 0, "", __LINE__, kReportError, clipID);
        return false;
    }
    int type = 0, format = 0, channels = 0, bits = 0;
    CHECK_SOUND_KIT(sound->getFormat(&type, &format, &channels, &bits));
    // The kit's own sample sizes: 0 for formats that are not plain PCM.
    const int bytes = Decode::BytesPerSample(format);
    if (bytes == 0 || channels <= 0) {
        ReportMessage(access.formatError, 0, "", __LINE__, kReportError, clipID);
        return false;
    }
    unsigned length = 0;
    CHECK_SOUND_KIT(sound->getLength(&length, kTimeUnitPCM));
    if (access.reading) {
        unsigned lengthBytes = 0;
        CHECK_SOUND_KIT(sound->getLength(&lengthBytes, kTimeUnitPCMBytes));
    }
    if (samples > length) {
        const unsigned excess = samples - length;
        ReportMessage(FormatString(access.tooLongWarning, ClipName(instance.GetOwnerClip()),
                                   int(access.reading ? length : excess))
                          .c_str(),
                      0, "", __LINE__, kReportWarning, clipID);
        samples = length;
    }
    if (samples == 0)
        return true;
    // The kit counts bytes in 32 bits: a range that does not fit is refused rather than cut short.
    const uint64_t frameBytes = uint64_t(channels) * uint64_t(bytes);
    const uint64_t offsetBytes = uint64_t(offset % (length ? length : 1)) * frameBytes;
    const uint64_t rangeBytes = uint64_t(samples) * frameBytes;
    if (offsetBytes > std::numeric_limits<unsigned>::max() || rangeBytes > std::numeric_limits<unsigned>::max())
        return false;
    void* first = nullptr;
    void* second = nullptr;
    unsigned firstLength = 0, secondLength = 0;
    if (sound->lock(unsigned(offsetBytes), unsigned(rangeBytes), &first, &second, &firstLength, &secondLength) != kOK)
        return false;
    const size_t firstCount = firstLength / size_t(bytes);
    const size_t secondCount =
        std::min<size_t>(secondLength / size_t(bytes), size_t(samples) * size_t(channels) - firstCount);
    bool converted = true;
    if (access.reading) {
        converted =
            ReadSamples(data, static_cast<const uint8_t*>(first), firstCount, format) &&
            (!second || ReadSamples(data + firstCount, static_cast<const uint8_t*>(second), secondCount, format));
    } else {
        WriteSamples(static_cast<uint8_t*>(first), data, firstCount, format);
        if (second)
            WriteSamples(static_cast<uint8_t*>(second), data + firstCount, secondCount, format);
    }
    CHECK_SOUND_KIT(sound->unlock(first, second, firstLength, secondLength));
    return converted;
}
} // namespace

const char* const kSoundInstanceTypeText = "SoundHandle::Instance";
const char* const kSoundChannelTypeText = "SoundChannelInstance";

void CheckSoundMainThread(const char* signature)
{
    if (!IsMainThread())
        ORBEL_ERROR(FormatString("Function %s may only be called from main thread!", signature).c_str());
}

uint32_t GetSoundInstanceTypeTag()
{
    static const uint32_t tag = TagOf(kSoundInstanceTypeText);
    return tag;
}

uint32_t GetSoundChannelTypeTag()
{
    static const uint32_t tag = TagOf(kSoundChannelTypeText);
    return tag;
}

void* SoundUserDataGeneric::GetObject(const void* userData, uint32_t tag)
{
    const auto* record = static_cast<const SoundUserDataGeneric*>(userData);
    if (!record || record->typeTag != tag)
        return nullptr;
    return record->object;
}

// ---- SoundHandleAPI

SoundHandleShared::LoadState SoundHandleAPI::GetLoadState() const
{
    CheckSoundMainThread("SoundHandleShared::LoadState SoundHandleAPI::GetLoadState() const");
    return static_cast<const SoundHandleInstance*>(this)->GetState();
}

unsigned SoundHandleAPI::GetLengthPCM() const
{
    CheckSoundMainThread("unsigned int SoundHandleAPI::GetLengthPCM() const");
    const auto* instance = static_cast<const SoundHandleInstance*>(this);
    unsigned length = 0;
    if (instance->GetState() == SoundHandleShared::kLoaded && instance->GetSound())
        CHECK_SOUND_KIT(instance->GetSound()->getLength(&length, kTimeUnitPCM));
    return length;
}

float SoundHandleAPI::GetLengthMS() const
{
    CheckSoundMainThread("float SoundHandleAPI::GetLengthMS() const");
    const auto* instance = static_cast<const SoundHandleInstance*>(this);
    unsigned length = 0;
    if (instance->GetState() == SoundHandleShared::kLoaded && instance->GetSound())
        CHECK_SOUND_KIT(instance->GetSound()->getLength(&length, kTimeUnitMS));
    return float(length);
}

int SoundHandleAPI::GetNumChannels() const
{
    CheckSoundMainThread("int SoundHandleAPI::GetNumChannels() const");
    const auto* instance = static_cast<const SoundHandleInstance*>(this);
    int type = 0, format = 0, channels = 0, bits = 0;
    if (instance->GetState() == SoundHandleShared::kLoaded && instance->GetSound())
        CHECK_SOUND_KIT(instance->GetSound()->getFormat(&type, &format, &channels, &bits));
    return channels;
}

float SoundHandleAPI::GetFrequency() const
{
    CheckSoundMainThread("float SoundHandleAPI::GetFrequency() const");
    const auto* instance = static_cast<const SoundHandleInstance*>(this);
    float frequency = 0;
    if (instance->GetState() == SoundHandleShared::kLoaded && instance->GetSound())
        CHECK_SOUND_KIT(instance->GetSound()->getDefaults(&frequency, nullptr, nullptr, nullptr));
    return frequency;
}

bool SoundHandleAPI::SetData(const float* data, unsigned samples, unsigned offsetSamples)
{
    CheckSoundMainThread("bool SoundHandleAPI::SetData(const float*, unsigned int, unsigned int)");
    if (!data)
        return false;
    return AccessSamples(*static_cast<SoundHandleInstance*>(this), const_cast<float*>(data), samples, offsetSamples,
                         kWriteAccess);
}

bool SoundHandleAPI::GetData(float* data, unsigned samples, unsigned offsetSamples) const
{
    CheckSoundMainThread("bool SoundHandleAPI::GetData(float*, unsigned int, unsigned int) const");
    if (!data)
        return false;
    return AccessSamples(*static_cast<const SoundHandleInstance*>(this), data, samples, offsetSamples, kReadAccess);
}

// ---- SoundHandle

SoundHandle::SoundHandle(Instance* instance)
{
    SoundHandleShared::Exchange(m_Shared, instance ? instance->m_Shared : nullptr);
}

SoundHandle::SoundHandle(const SoundHandle& other)
{
    SoundHandleShared::Exchange(m_Shared, other.m_Shared);
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    SoundHandle previous;
    previous.m_Shared = SoundHandleShared::Exchange(m_Shared, other.m_Shared);
    return *this;
}

SoundHandleAPI* SoundHandle::operator->() const
{
    return GetInstance();
}

void SoundHandle::Release()
{
    SoundHandleShared* shared = m_Shared;
    if (!shared)
        return;
    m_Shared = nullptr;
    Instance* instance = shared->instance;
    shared->Release();
    if (instance)
        instance->ReleaseIfNotReferenced();
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    CheckSoundMainThread("SoundChannel SoundHandle::CreateChannel(bool)");
    Instance* instance = GetInstance();
    if (!instance || instance->GetState() == SoundHandleShared::kFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

// ---- SoundHandle::Instance

SoundHandleInstance::SoundHandleInstance()
{
    m_UserData.Set(kSoundInstanceTypeText, GetSoundInstanceTypeTag(), this);
    m_Shared = SoundHandleShared::Create(this);
}

SoundHandleInstance::~SoundHandleInstance()
{
    m_Disposed = true;
    // Channels that waited and were stopped meanwhile go at once; the others end through the kit's callback.
    while (SoundListNode<SoundChannelInstance>* node = m_Channels.First()) {
        SoundChannelInstance* channel = node->GetData();
        if (channel->m_StoppedWhileWaiting || !channel->m_FMODChannel) {
            DeleteWithLabel(channel, kMemAudio);
            continue;
        }
        channel->Stop();
        // A kit that did not end the channel from inside stop: unlink and free it here.
        if (m_Channels.First() == node)
            DeleteWithLabel(channel, kMemAudio);
    }
    DetachShared();
    LeaveCloneRing();
    if (m_FSB)
        CHECK_SOUND_KIT_TEXT(m_FSB->release(), "m_FSB->release()");
    else if (m_Sound)
        CHECK_SOUND_KIT_TEXT(m_Sound->release(), "m_Sound->release()");
    m_FSB = m_Sound = nullptr;
    m_Node.RemoveFromList();
    m_WaitingChannels.Clear();
}

void SoundHandleInstance::DetachShared()
{
    SoundHandleShared::Detach(m_Shared);
}

size_t SoundHandleInstance::GetCloneRingSize() const
{
    size_t count = 1;
    for (const SoundHandleInstance* other = m_CloneNext; other != this; other = other->m_CloneNext)
        ++count;
    return count;
}

void SoundHandleInstance::JoinCloneRing(SoundHandleInstance& other)
{
    LeaveCloneRing();
    m_CloneNext = other.m_CloneNext;
    m_ClonePrev = &other;
    other.m_CloneNext->m_ClonePrev = this;
    other.m_CloneNext = this;
}

void SoundHandleInstance::LeaveCloneRing()
{
    m_ClonePrev->m_CloneNext = m_CloneNext;
    m_CloneNext->m_ClonePrev = m_ClonePrev;
    m_ClonePrev = m_CloneNext = this;
}

void SoundHandleInstance::UpdateLoadState()
{
    CheckSoundMainThread("void SoundHandle::Instance::UpdateLoadState()");
    int openState = 0;
    unsigned percent = 0;
    bool starving = false;
    if (m_LoadState == SoundHandleShared::kContainerLoading) {
        if (!m_FSB || m_FSB->getOpenState(&openState, &percent, &starving) != kOK)
            return;
        if (openState == kOpenStateError) {
            m_LoadState = SoundHandleShared::kFailed;
        } else if (openState == kOpenStateReady) {
            bool hasSubsounds = false;
            Sound* subsound = ChooseSubsound(m_FSB, m_SubsoundIndex, hasSubsounds);
            if (hasSubsounds) {
                m_Sound = subsound;
                m_LoadState = subsound ? SoundHandleShared::kSubsoundLoading : SoundHandleShared::kFailed;
            } else {
                m_Sound = m_FSB;
                m_FSB = nullptr;
                m_LoadState = SoundHandleShared::kLoaded;
            }
        }
    } else if (m_LoadState == SoundHandleShared::kSubsoundLoading) {
        if (!m_Sound || m_Sound->getOpenState(&openState, &percent, &starving) != kOK)
            return;
        if (openState == kOpenStateReady) {
            CHECK_SOUND_KIT_TEXT(m_Sound->setUserData(&m_UserData), "m_Sound->setUserData(&m_UserData)");
            m_LoadState = SoundHandleShared::kLoaded;
        } else if (openState == kOpenStateError) {
            m_LoadState = SoundHandleShared::kFailed;
        }
    }
}

void SoundHandleInstance::Dispose()
{
    CheckSoundMainThread("void SoundHandle::Instance::Dispose()");
    for (SoundListNode<SoundChannelInstance>* node = m_Channels.First(); node;) {
        SoundListNode<SoundChannelInstance>* next = node->GetNext();
        node->GetData()->Stop();
        node = next;
    }
    DetachShared();
    LeaveCloneRing();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

void SoundHandleInstance::ReleaseIfNotReferenced()
{
    if (m_Shared && m_Shared->refCount.load() == 1 &&
        (m_LoadState == SoundHandleShared::kLoaded || m_LoadState == SoundHandleShared::kFailed)) {
        if (SoundManager* manager = GetSoundManager())
            manager->DisposeSound(this);
    }
}

int SoundHandleInstance::PlayChannel(SoundChannelInstance& channel, bool paused)
{
    SoundManager* manager = GetSoundManager();
    AudioManager* audio = GetAudioManagerPointer();
    System* system = audio ? audio->GetFMODSystem() : nullptr;
    if (!manager || !system || !m_Sound)
        return kErrUninitialized;
    Channel* kitChannel = nullptr;
    const int result = system->playSound(m_Sound, nullptr, paused, &kitChannel);
    const int clipID = ClipInstanceID(m_OwnerClip);
    if (result == kErrChannelAlloc) {
        ReportMessage("Ran out of virtual channels. Sound will not be played.", 0, "", __LINE__, kReportWarning,
                      clipID);
        return result;
    }
    if (result == kErrNotReady) {
        ReportMessage(
            FormatString("Streaming system overload -- deferring playback. FMOD Error: %s", ErrorString(result))
                .c_str(),
            0, "", __LINE__, kReportWarning, clipID);
        return result;
    }
    if (result != kOK || !kitChannel) {
        ReportMessage(FormatString("Sound could not be played. FMOD Error: %s",
                                   ErrorString(result != kOK ? result : kErrInternal))
                          .c_str(),
                      0, "", __LINE__, kReportError, clipID);
        return result != kOK ? result : kErrInternal;
    }
    channel.SetFMODChannel(kitChannel);
    return kOK;
}

SoundChannel SoundHandleInstance::CreateChannel(SoundHandle& handle, bool paused)
{
    CheckSoundMainThread("SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle&, bool)");
    if (m_LoadState == SoundHandleShared::kFailed)
        return SoundChannel();
    if (m_Disposed) {
        ORBEL_ERROR("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    SoundManager* manager = GetSoundManager();
    if (!manager)
        return SoundChannel();
    if ((m_Flags & kSoundCloneOnSecondPlay) && !m_Channels.empty()) {
        SoundHandle clone = manager->GetHandle(m_Resource, m_SubsoundIndex, m_Mode, m_Flags, m_OwnerClip, true);
        SoundHandleInstance* cloneInstance = clone.GetInstance();
        if (!cloneInstance)
            return SoundChannel();
        cloneInstance->JoinCloneRing(*this);
        if (cloneInstance->m_LoadState == SoundHandleShared::kFailed) {
            cloneInstance->Dispose();
            return SoundChannel();
        }
        handle = clone;
        return cloneInstance->CreateChannel(handle, paused);
    }
    SoundChannel channel = SoundChannel::Create(handle, paused);
    SoundChannelInstance* instance = channel.GetInstance();
    if (m_LoadState == SoundHandleShared::kLoaded) {
        const int result = PlayChannel(*instance, true);
        if (result == kErrNotReady) {
            m_WaitingChannels.PushBack(instance->m_WaitingNode);
        } else if (result != kOK) {
            channel.Release();
            DeleteWithLabel(instance, kMemAudio);
            return SoundChannel();
        }
    } else {
        m_WaitingChannels.PushBack(instance->m_WaitingNode);
    }
    m_Channels.PushBack(instance->m_InstanceNode);
    return channel;
}

// ---- SoundManager

SoundManager* GetSoundManager()
{
    CheckSoundMainThread("SoundManager* GetSoundManager()");
    AudioManager* audio = GetAudioManagerPointer();
    return audio ? audio->GetSoundManager() : nullptr;
}

SoundManager::SoundManager()
{
    EngineEventCallbacks::Get().unfired24.Register(&SoundManager::OnExitPlayModeStatic);
}

SoundManager::~SoundManager()
{
    EngineEventCallbacks::Get().unfired24.Unregister(&SoundManager::OnExitPlayModeStatic);
    AudioManager* audio = GetAudioManagerPointer();
    System* system = audio ? audio->GetFMODSystem() : nullptr;
    // Loads that never end would hold the manager forever: give them a bounded time.
    for (int pass = 0; !m_Loading.empty() && pass < 500; ++pass) {
        if (pass > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Update();
        if (system)
            CHECK_SOUND_KIT(system->update());
    }
    while (!m_Loading.empty()) {
        SoundHandleInstance* instance = m_Loading.First()->GetData();
        instance->m_Disposed = true;
        DestroyInstance(instance);
    }
    while (!m_Loaded.empty())
        m_Loaded.First()->GetData()->Dispose();
    FlushDisposedSounds();
    FlushDisposedSounds();
    while (!m_Disposed.empty())
        DestroyInstance(m_Disposed.First()->GetData());
    // Channels of instances that never joined a list.
    while (!m_Channels.empty())
        DeleteWithLabel(m_Channels.First()->GetData(), kMemAudio);
    m_ModifiedClips.Clear();
}

int SoundManager::CreateSound(SoundHandle::Instance** out, const char* name, unsigned mode, SampleClip* clip,
                              unsigned length, unsigned offset, CreateSoundExInfo* exinfo)
{
    CheckSoundMainThread("FMOD_RESULT SoundManager::CreateSound(SoundHandle::Instance**, const char*, FMOD_MODE, "
                         "SampleClip*, unsigned int, unsigned int, FMOD_CREATESOUNDEXINFO*)");
    if (!out)
        return kErrInvalidParam;
    *out = nullptr;
    AudioManager* audio = GetAudioManagerPointer();
    System* system = audio ? audio->GetFMODSystem() : nullptr;
    if (!system)
        return kErrUninitialized;
    CreateSoundExInfo defaults;
    const bool useDefaults = exinfo == nullptr;
    if (useDefaults) {
        defaults.size = sizeof(CreateSoundExInfo);
        defaults.length = length;
        defaults.fileoffset = offset;
        if (!(mode & kModeNonBlocking))
            defaults.suggestedsoundtype = kSoundTypeBank;
        exinfo = &defaults;
    }
    auto* instance = NewWithLabel<SoundHandleInstance>(kMemAudio);
    instance->m_LoadState =
        (mode & kModeNonBlocking) ? SoundHandleShared::kContainerLoading : SoundHandleShared::kSubsoundLoading;
    instance->m_Mode = mode;
    instance->m_OwnerClip = clip;
    exinfo->userdata = &instance->m_UserData;

    Sound* sound = nullptr;
    int result = system->createSound(name, mode, exinfo, &sound);
    if (result == kErrFormat) {
        if (useDefaults)
            exinfo->suggestedsoundtype = kSoundTypeUnknown;
        result = system->createSound(name, mode, exinfo, &sound);
    }
    if (result != kOK) {
        // A download is handed over in place of a name: it is not text, its URL names it.
        const char* shown = !name                                   ? ""
                            : exinfo->useropen == &DownloadFileOpen ? reinterpret_cast<const WWW*>(name)->GetUrl()
                                                                    : name;
        ORBEL_ERROR(
            FormatString("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", shown, ErrorString(result))
                .c_str());
        DestroyUnintegrated(instance);
        return result;
    }
    instance->m_FSB = sound;
    *out = instance;
    return kOK;
}

void SoundManager::DestroyUnintegrated(SoundHandle::Instance* instance)
{
    if (instance)
        DeleteWithLabel(instance, kMemAudio);
}

SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource,
                                             unsigned flags, int subsound, SoundHandleShared::LoadState state)
{
    CheckSoundMainThread("SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance*, const "
                         "StreamedResource&, unsigned int, int, SoundHandleShared::LoadState)");
    if (!instance)
        return SoundHandle();
    instance->m_SubsoundIndex = subsound;
    if (!(instance->m_Mode & kModeNonBlocking) && state == SoundHandleShared::kContainerLoading && instance->m_FSB) {
        bool hasSubsounds = false;
        Sound* chosen = ChooseSubsound(instance->m_FSB, subsound, hasSubsounds);
        if (hasSubsounds) {
            instance->m_Sound = chosen;
            state = chosen ? SoundHandleShared::kLoaded : SoundHandleShared::kFailed;
        } else {
            instance->m_Sound = instance->m_FSB;
            instance->m_FSB = nullptr;
            state = SoundHandleShared::kLoaded;
        }
    }
    instance->m_Flags = flags;
    instance->m_LoadState = state;
    instance->m_Resource = resource;
    if (instance->m_Sound)
        CHECK_SOUND_KIT_TEXT(instance->m_Sound->setUserData(&instance->m_UserData),
                             "m_Sound->setUserData(&m_UserData)");
    if (state == SoundHandleShared::kLoaded)
        m_Loaded.PushBack(instance->m_Node);
    else
        m_Loading.PushBack(instance->m_Node);

    const auto* clip = dynamic_cast<const AudioClip*>(instance->m_OwnerClip);
    if (clip && clip->GetCompressionFormat() == kLeadInCompressionFormat) {
        Sound* target = instance->m_FSB ? instance->m_FSB : instance->m_Sound;
        const double frames = std::trunc(double(clip->GetLengthStored()) * double(clip->GetFrequencyStored()));
        if (target && frames >= 0 && frames < double(std::numeric_limits<unsigned>::max() - kLeadInFrames))
            CHECK_SOUND_KIT(
                target->setLoopPoints(kLeadInFrames, kTimeUnitPCM, kLeadInFrames + unsigned(frames), kTimeUnitPCM));
    }
    return SoundHandle(instance);
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subsound, unsigned mode, unsigned flags,
                                    SampleClip* clip, bool forceNew)
{
    CheckSoundMainThread("SoundHandle SoundManager::GetHandle(const StreamedResource&, int, unsigned int, unsigned "
                         "int, SampleClip*, bool)");
    if (!forceNew) {
        for (auto* node = m_Loaded.First(); node; node = node->GetNext()) {
            SoundHandleInstance* instance = node->GetData();
            if ((instance->m_Flags & kSoundShareable) && instance->m_SubsoundIndex == subsound &&
                instance->m_Mode == mode && instance->m_Resource == resource)
                return SoundHandle(instance);
        }
    }
    // The kit counts file ranges in 32 bits: a range beyond that cannot be what it names.
    if (resource.m_Offset > std::numeric_limits<unsigned>::max() ||
        resource.m_Size > std::numeric_limits<unsigned>::max()) {
        ORBEL_ERROR(FormatString("Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
                                 resource.m_Source.c_str(), ErrorString(kErrFileBad))
                        .c_str());
        return SoundHandle();
    }
    SoundHandleInstance* instance = nullptr;
    if (CreateSound(&instance, resource.m_Source.c_str(), mode, clip, unsigned(resource.m_Size),
                    unsigned(resource.m_Offset), nullptr) != kOK)
        return SoundHandle();
    return IntegrateFMODSound(instance, resource, flags, subsound, SoundHandleShared::kContainerLoading);
}

int SoundManager::CreateSoundInternal(const char* name, unsigned mode, CreateSoundExInfo* exinfo, SoundHandle& out,
                                      unsigned flags, SampleClip* clip)
{
    CheckSoundMainThread("FMOD_RESULT SoundManager::CreateSoundInternal(const char*, FMOD_MODE, "
                         "FMOD_CREATESOUNDEXINFO*, SoundHandle&, unsigned int, SampleClip*)");
    SoundHandleInstance* instance = nullptr;
    const int result = CreateSound(&instance, name, mode, clip, 0, 0, exinfo);
    if (result != kOK) {
        out.Release();
        return result;
    }
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    out = IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandleShared::kLoaded);
    return kOK;
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, unsigned flags, SampleClip* clip)
{
    CheckSoundMainThread("SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance*, unsigned int, "
                         "SampleClip*)");
    if (!instance)
        return SoundHandle();
    Sound* sound = instance->m_FSB ? instance->m_FSB : instance->m_Sound;
    if (!sound)
        return SoundHandle();
    for (auto* node = m_Loaded.First(); node; node = node->GetNext())
        if (node->GetData()->m_Sound == sound)
            return SoundHandle(node->GetData());
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    if (clip)
        instance->m_OwnerClip = clip;
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandleShared::kContainerLoading);
}

void SoundManager::UpdateChannels()
{
    CheckSoundMainThread("void SoundManager::UpdateChannels()");
    for (auto* node = m_Channels.First(); node;) {
        auto* next = node->GetNext();
        node->GetData()->Update();
        node = next;
    }
}

void SoundManager::PlayWaitingChannels(SoundHandle::Instance& instance)
{
    for (auto* node = instance.m_WaitingChannels.First(); node;) {
        auto* next = node->GetNext();
        SoundChannelInstance* channel = node->GetData();
        if (channel->m_StoppedWhileWaiting) {
            node->RemoveFromList();
        } else {
            const int result = instance.PlayChannel(*channel, channel->m_Paused);
            if (result == kOK)
                node->RemoveFromList();
        }
        node = next;
    }
}

void SoundManager::Update()
{
    CheckSoundMainThread("void SoundManager::Update()");
    UpdateChannels();
    for (auto* node = m_Loading.First(); node;) {
        auto* next = node->GetNext();
        SoundHandleInstance* instance = node->GetData();
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandleShared::kLoaded) {
            const bool hadWaiting = !instance->m_WaitingChannels.empty();
            bool onlyStopped = hadWaiting;
            for (auto* waiting = instance->m_WaitingChannels.First(); waiting; waiting = waiting->GetNext())
                if (!waiting->GetData()->m_StoppedWhileWaiting)
                    onlyStopped = false;
            PlayWaitingChannels(*instance);
            if (instance->m_Disposed) {
                // Disposed while loading: released now that its load ended.
                m_Disposed.PushBack(instance->m_Node);
            } else if (onlyStopped) {
                m_Loaded.PushBack(instance->m_Node);
                instance->Dispose();
            } else {
                m_Loaded.PushBack(instance->m_Node);
            }
        } else if (instance->m_LoadState == SoundHandleShared::kFailed) {
            if (instance->m_Disposed) {
                m_Disposed.PushBack(instance->m_Node);
            } else {
                m_Loaded.PushBack(instance->m_Node);
                instance->Dispose();
            }
        }
        node = next;
    }
    // Channels the kit deferred on a loaded sound try again.
    for (auto* node = m_Loaded.First(); node; node = node->GetNext())
        if (!node->GetData()->m_WaitingChannels.empty())
            PlayWaitingChannels(*node->GetData());

    for (auto* node = m_Disposed.First(); node;) {
        auto* next = node->GetNext();
        SoundHandleInstance* instance = node->GetData();
        if (instance->m_LoadState == SoundHandleShared::kLoaded || instance->m_LoadState == SoundHandleShared::kFailed)
            DestroyInstance(instance);
        node = next;
    }
}

void SoundManager::DestroyInstance(SoundHandle::Instance* instance)
{
    DeleteWithLabel(instance, kMemAudio);
}

void SoundManager::FlushDisposedSounds()
{
    CheckSoundMainThread("void SoundManager::FlushDisposedSounds()");
    AudioManager* audio = GetAudioManagerPointer();
    System* system = audio ? audio->GetFMODSystem() : nullptr;
    // Loads that never end would hold the caller forever: give them a bounded time.
    for (int pass = 0; !m_Disposed.empty() && pass < 500; ++pass) {
        if (pass > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Update();
        if (system)
            CHECK_SOUND_KIT(system->update());
    }
}

void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    CheckSoundMainThread("void SoundManager::DisposeSound(SoundHandle::Instance*)");
    if (!instance || instance->m_Disposed)
        return;
    instance->m_Disposed = true;
    // A disposed instance still loading stays in the loading list until its load ends; the update then
    // releases it.
    if (instance->m_Node.GetList() != &m_Loading)
        m_Disposed.PushBack(instance->m_Node);
}

void SoundManager::UnloadClip(SampleClip* clip)
{
    CheckSoundMainThread("void SoundManager::UnloadClip(SampleClip*)");
    const auto* audioClip = dynamic_cast<const AudioClip*>(clip);
    if (audioClip) {
        const StreamedResource& resource = audioClip->GetResource();
        for (SoundList<SoundHandleInstance>* list : {&m_Loading, &m_Loaded}) {
            for (auto* node = list->First(); node;) {
                auto* next = node->GetNext();
                if (node->GetData()->m_Resource == resource)
                    node->GetData()->Dispose();
                node = next;
            }
        }
    }
    FlushDisposedSounds();
    UnregisterModifiedClip(clip);
}

void SoundManager::RegisterModifiedClip(SampleClip* clip)
{
    CheckSoundMainThread("void SoundManager::RegisterModifiedClip(SampleClip*)");
    if (clip && !clip->m_ModifiedNode.IsInList())
        m_ModifiedClips.PushBack(clip->m_ModifiedNode);
}

void SoundManager::UnregisterModifiedClip(SampleClip* clip)
{
    if (clip)
        m_ModifiedClips.Remove(clip->m_ModifiedNode);
}

void SoundManager::ForgetClip(SampleClip* clip)
{
    UnregisterModifiedClip(clip);
    for (SoundList<SoundHandleInstance>* list : {&m_Loading, &m_Loaded, &m_Disposed})
        for (auto* node = list->First(); node; node = node->GetNext())
            if (node->GetData()->m_OwnerClip == clip)
                node->GetData()->m_OwnerClip = nullptr;
}

bool SoundManager::IsModified(const SampleClip* clip) const
{
    return clip && clip->m_ModifiedNode.GetList() == &m_ModifiedClips;
}

void SoundManager::OnExitPlayMode()
{
    CheckSoundMainThread("void SoundManager::OnExitPlayMode()");
    for (auto* node = m_ModifiedClips.First(); node;) {
        auto* next = node->GetNext();
        SampleClip* clip = node->GetData();
        if (clip->IsPreloadedAndNotStreamed() || !clip->IsLoadedByScript()) {
            node->RemoveFromList();
            clip->ReloadFromDisk();
        } else {
            clip->UnloadAudioData();
        }
        node = next;
    }
}

void SoundManager::OnExitPlayModeStatic()
{
    if (SoundManager* manager = GetSoundManager())
        manager->OnExitPlayMode();
}
