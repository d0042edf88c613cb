// Clips made by script: a user sound of 32-bit floats, filled by the clip's managed reader callback (if it has one)
// through the script filter registry's reader buffer, and told of seeks by its set-position callback.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/ScriptFilterRegistry.h"
#include "Runtime/Audio/Scripting/AudioScriptingCache.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

#include <algorithm>
#include <cstring>

using namespace AudioKit;

namespace {
// The script clip whose sample the kit reads while it opens (main thread).
thread_local AudioClip* t_OpeningScriptClip = nullptr;

// The clip a kit sound plays for: through the sound's user data, else the one being opened on this thread.
AudioClip* ScriptClipOf(Sound* sound)
{
    void* userData = nullptr;
    if (sound && sound->getUserData(&userData) == kOK && userData) {
        auto* instance =
            static_cast<SoundHandle::Instance*>(SoundUserDataGeneric::GetObject(userData, GetSoundInstanceTypeTag()));
        if (instance)
            return dynamic_cast<AudioClip*>(instance->GetOwnerClip());
    }
    return t_OpeningScriptClip;
}

// The kit's thread joins the script domain for a call; a thread the runtime knows already stays as it is.
class ScriptThreadScope
{
public:
    ScriptThreadScope()
        : m_Attached(!IsMainThread() && !IsThreadAttachedToScripting() &&
                     AttachCurrentThreadToDomain(GetScriptingDomain()) != 0)
    {
    }
    ~ScriptThreadScope()
    {
        if (m_Attached)
            DetachCurrentThreadFromDomain();
    }
    ScriptThreadScope(const ScriptThreadScope&) = delete;
    ScriptThreadScope& operator=(const ScriptThreadScope&) = delete;

private:
    bool m_Attached;
};
} // namespace

bool AudioClip::CreateUserSound(const char* name, int samples, int channels, int frequency, bool stream)
{
    LegacyData& legacy = GetOrCreateLegacy();
    Reset();
    ReleaseSound();
    if (samples <= 0 || channels < 1 || channels > 8 || frequency <= 0)
        return false;
    m_Channels = channels;
    m_Frequency = frequency;
    m_BitsPerSample = 32;
    legacy.userCreated = true;
    legacy.userSampleCount = unsigned(samples);
    legacy.userStream = stream;
    legacy.sampleFormat = kSoundFormatPCMFloat;
    legacy.audioType = kSoundTypeUser;
    m_LoadedByScript = true;
    SetName(name);
    m_Sound = CreateSound();
    return m_Sound.IsValid();
}

SoundHandle AudioClip::CreateScriptSound()
{
    SoundManager* manager = GetSoundManager();
    if (!manager || AudioDisabled())
        return SoundHandle();
    // Worked out in 64 bits: a size past what the kit holds is refused by it, never wrapped into a small one.
    const uint64_t bytes = uint64_t(m_Channels) * uint64_t(m_Legacy->userSampleCount) * 4u;
    CreateSoundExInfo exinfo;
    exinfo.size = sizeof(exinfo);
    exinfo.suggestedsoundtype = m_Legacy->audioType;
    exinfo.format = m_Legacy->sampleFormat;
    exinfo.defaultfrequency = m_Frequency;
    exinfo.numchannels = m_Channels;
    exinfo.length = unsigned(std::min<uint64_t>(bytes, 0xFFFFFFFEu));
    exinfo.pcmreadcallback = &ScriptPCMReadCallback;
    exinfo.pcmsetposcallback = &ScriptPCMSetPositionCallback;
    // The reader's buffer and the managed methods are made here, on the main thread, before any kit thread reads.
    if (AudioManager* audio = GetAudioManagerPointer())
        audio->GetScriptFilterRegistry();
    GetAudioScriptingCache();
    const unsigned mode = kModeOpenUser | kModeSoftware | kMode3D | kModeLoopNormal |
                          (m_Legacy->userStream ? kModeCreateStream : kModeCreateSample);
    SoundHandle sound;
    // A sample is read while it opens, before the sound carries its user data.
    t_OpeningScriptClip = this;
    CheckAudioKitResult(manager->CreateSoundInternal(GetName(), mode, &exinfo, sound, 0, this),
                        "Runtime/Audio/AudioClip", __LINE__,
                        "GetSoundManager()->CreateSoundInternal (GetName(), mode, &exinfo, m_Sound, 0, this)");
    t_OpeningScriptClip = nullptr;
    return sound;
}

int AudioClip::ScriptPCMReadCallback(Sound* sound, void* data, unsigned bytes)
{
    AudioClip* clip = ScriptClipOf(sound);
    if (!clip)
        return kErrFileEOF;
    AudioManager* audio = GetAudioManagerPointer();
    ScriptFilterRegistry* registry = audio ? audio->GetScriptFilterRegistryIfMade() : nullptr;
    const AudioScriptingCache* cache = PeekAudioScriptingCache();
    MonoObject* managed = static_cast<MonoObject*>(clip->GetManagedObject());
    if (!registry || !cache || !cache->invokePCMReaderCallback || !managed || !data)
        return kOK;
    ScriptThreadScope scope;
    float* out = static_cast<float*>(data);
    size_t left = bytes / sizeof(float);
    MutexLock lock(registry->GetReaderLock());
    while (left > 0) {
        const size_t count = std::min(left, ScriptFilterRegistry::kReaderBufferLength);
        MonoArray* array = registry->GetReaderBuffer(count);
        if (!array)
            break;
        std::memset(registry->GetReaderData(), 0, count * sizeof(float));
        ManagedCall call(cache->invokePCMReaderCallback);
        call.SetTarget(managed);
        call.SetLogExceptions(false);
        call.AddArray(array);
        MonoObject* exception = nullptr;
        call.Invoke(&exception);
        if (exception) {
            // The kit's buffer stays as it was.
            LogScriptingException(exception, clip->GetInstanceID(), "");
            break;
        }
        std::memcpy(out, registry->GetReaderData(), count * sizeof(float));
        out += count;
        left -= count;
    }
    return kOK;
}

int AudioClip::ScriptPCMSetPositionCallback(Sound* sound, int, unsigned position, unsigned)
{
    AudioClip* clip = ScriptClipOf(sound);
    if (!clip)
        return kErrFileCouldNotSeek;
    const AudioScriptingCache* cache = PeekAudioScriptingCache();
    MonoObject* managed = static_cast<MonoObject*>(clip->GetManagedObject());
    if (!cache || !cache->invokePCMSetPositionCallback || !managed)
        return kOK;
    ScriptThreadScope scope;
    ManagedCall call(cache->invokePCMSetPositionCallback);
    call.SetTarget(managed);
    call.SetLogExceptions(false);
    call.AddInt(int(position));
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
    if (exception)
        LogScriptingException(exception, clip->GetInstanceID(), "");
    return kOK;
}
