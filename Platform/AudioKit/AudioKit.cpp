#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitDecode.h"
#include "Platform/AudioKit/AudioKitStandIn.h"

#include "Runtime/Foundation/Hash/MD5.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace AudioKit {

namespace {
constexpr size_t kJournalLimit = 65536;
constexpr unsigned kDefaultBufferLength = 1024;
constexpr int kDefaultBufferCount = 4;
constexpr int kNoSoundRate = 48000;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 192000;
constexpr unsigned kMaxBufferLength = 16384;
// Output frames a group keeps for getWaveData and getSpectrum.
constexpr int kWaveFrames = 16384;
constexpr float kPi = 3.14159265358979f;

struct Failure
{
    int result = 0;
    int times = 0;
};

struct KitState
{
    std::recursive_mutex lock;
    std::vector<std::string> journal;
    std::map<std::string, Failure> failures;
    std::vector<AudioKitDriver> drivers;
    MemoryAllocCallback alloc = nullptr;
    MemoryReallocCallback realloc = nullptr;
    MemoryFreeCallback free = nullptr;
    unsigned debugLevel = 0;
    AudioKitPrintFunction print = nullptr;
    bool manualMixing = false;
    // Kit objects alive, in creation order.
    std::vector<std::pair<void*, std::string>> live;
};

KitState& State()
{
    static KitState* state = new KitState(); // never destroyed: kit threads may outlive static destruction
    return *state;
}

void* KitAllocate(size_t size, unsigned type)
{
    KitState& s = State();
    if (s.alloc)
        return s.alloc(static_cast<unsigned>(size), type, "AudioKit");
    return std::malloc(size);
}

void* KitReallocate(void* block, size_t size, unsigned type)
{
    KitState& s = State();
    if (s.realloc)
        return s.realloc(block, static_cast<unsigned>(size), type, "AudioKit");
    return std::realloc(block, size);
}

void KitFree(void* block, unsigned type)
{
    if (!block)
        return;
    KitState& s = State();
    if (s.free)
        s.free(block, type, "AudioKit");
    else
        std::free(block);
}

// Every container of the kit allocates through the memory callbacks.
template <typename T> struct KitAllocator
{
    using value_type = T;
    KitAllocator() = default;
    template <typename U> KitAllocator(const KitAllocator<U>&) {}
    T* allocate(size_t n)
    {
        void* block = KitAllocate(n * sizeof(T), kMemoryNormal);
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { KitFree(block, kMemoryNormal); }
    template <typename U> bool operator==(const KitAllocator<U>&) const { return true; }
};
template <typename T> using KitVector = std::vector<T, KitAllocator<T>>;

template <typename T> T* KitNew(const std::string& kind)
{
    void* block = KitAllocate(sizeof(T), kMemoryNormal);
    if (!block)
        return nullptr;
    T* object = new (block) T();
    State().live.emplace_back(object, kind);
    return object;
}

template <typename T> void KitDelete(T* object)
{
    if (!object)
        return;
    auto& live = State().live;
    auto found = std::find_if(live.begin(), live.end(), [&](const auto& entry) { return entry.first == object; });
    if (found != live.end())
        live.erase(found);
    object->~T();
    KitFree(object, kMemoryNormal);
}

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...)
{
    KitState& s = State();
    if (s.debugLevel < 1 || !s.print)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s.print(line);
}

// Journals the call; an injected failure answers its result, else 0.
int EnterLine(const char* method, const std::string& line)
{
    KitState& s = State();
    if (s.journal.size() >= kJournalLimit)
        s.journal.erase(s.journal.begin(), s.journal.begin() + kJournalLimit / 2);
    s.journal.push_back(line);
    auto found = s.failures.find(method);
    if (found == s.failures.end() || found->second.times == 0)
        return kOK;
    if (found->second.times > 0)
        --found->second.times;
    return found->second.result;
}

int Enter(const char* method)
{
    return EnterLine(method, method);
}

int Enter(const char* method, const char* format, ...) __attribute__((format(printf, 2, 3)));
int Enter(const char* method, const char* format, ...)
{
    char arguments[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(arguments, sizeof(arguments), format, args);
    va_end(args);
    return EnterLine(method, std::string(method) + ' ' + arguments);
}

#define KIT_ENTER(method, ...)                                                                                         \
    std::lock_guard<std::recursive_mutex> guard(State().lock);                                                         \
    if (const int injected = Enter(method __VA_OPT__(, ) __VA_ARGS__))                                                 \
        return static_cast<Result>(injected);

void CopyName(char* destination, size_t capacity, const char* name)
{
    if (capacity == 0)
        return;
    std::strncpy(destination, name ? name : "", capacity - 1);
    destination[capacity - 1] = '\0';
}
} // namespace

struct ChannelImpl;
struct GroupImpl;
struct SystemImpl;

enum class UnitKind
{
    Custom,
    Head,
    Mixer,
    Soundcard,
    Voice,
    BuiltIn,
};

struct UnitImpl : DSP
{
    UnitKind kind = UnitKind::Custom;
    char name[32] = {};
    DSPDescription description;
    DSPState state;
    KitVector<UnitImpl*> inputs;
    KitVector<UnitImpl*> outputs;
    bool bypass = false;
    bool active = true;
    void* userData = nullptr;
    GroupImpl* group = nullptr;     // heads
    ChannelImpl* channel = nullptr; // voices
    float* buffer = nullptr;
    float* scratch = nullptr;
    size_t bufferFloats = 0;
};

struct GroupImpl : ChannelGroup
{
    char name[32] = {};
    UnitImpl* head = nullptr;
    UnitImpl* mixer = nullptr;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool mute = false;
    GroupImpl* parent = nullptr;
    KitVector<GroupImpl*> children;
    SystemImpl* system = nullptr;
    // The newest output frames (interleaved ring, kWaveFrames long), kept once someone asked for them.
    bool keepWave = false;
    KitVector<float> wave;
    int waveChannels = 0;
    size_t waveNext = 0;
};

struct SoundImpl : Sound
{
    // Sample data held in memory (samples, and the float frames of the plain create): kSoundFormatPCM16 or
    // kSoundFormatPCMFloat, interleaved.
    void* data = nullptr;
    uint64_t dataBytes = 0;
    // What getFormat reports: the data's format, or kSoundFormatVorbis for encoded data.
    int format = kSoundFormatPCMFloat;
    unsigned frameCount = 0;
    int channels = 0;
    int frequency = 0;
    int type = kSoundTypeUser;
    unsigned mode = kModeLoopOff;
    bool loop = false;
    // Loop range in frames, end inclusive (set at open to the whole sound).
    unsigned loopStart = 0;
    unsigned loopEnd = 0;
    std::string name;
    void* userData = nullptr;
    // A compressed sample's encoded bytes: each channel decodes them from its own position.
    std::shared_ptr<Decode::Source> encoded;
    // A stream's decoder, read by the channel playing it.
    std::unique_ptr<Decode::Decoder> stream;
    bool streamPlayed = false;
    // A user sound's callbacks and the format its data come in.
    SoundPCMReadCallback pcmRead = nullptr;
    SoundPCMSetPositionCallback pcmSetPosition = nullptr;
    int userFormat = kSoundFormatNone;
    bool userStream = false;
    // A bank's subsounds; a subsound's bank.
    KitVector<SoundImpl*> subsounds;
    SoundImpl* parent = nullptr;
    // A non-blocking open runs on its own thread until the state leaves kOpenStateLoading.
    std::atomic<int> openState{kOpenStateReady};
    int openResult = kOK;
    std::thread loader;
};

struct ChannelImpl : Channel
{
    SoundImpl* sound = nullptr;
    UnitImpl* unit = nullptr;
    GroupImpl* group = nullptr;
    int index = 0;
    // Taken by a playback; a free channel waits for the next playSound.
    bool inUse = true;
    bool playing = true;
    // Ended by the mixer; the end callback follows at the next System::update.
    bool endPending = false;
    uint64_t position = 0;
    int loops = 0;
    unsigned mode = kModeLoopOff;
    float volume = 1.0f;
    bool paused = false;
    float frequency = 0.0f;
    float pan = 0.0f;
    bool mute = false;
    int priority = 128;
    unsigned delayHigh[kDelayMax] = {};
    unsigned delayLow[kDelayMax] = {};
    ChannelCallback callback = nullptr;
    void* userData = nullptr;
    Vector position3D;
    Vector velocity3D;
    Vector cone{0, 0, 1};
    float dopplerLevel = 1.0f;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float panLevel = 1.0f;
    float spread = 0.0f;
    ReverbChannelProperties reverb;
    // A DSP unit played by itself (playDSP) instead of a sound.
    UnitImpl* dsp = nullptr;
    // The debug line of its start was printed (when it was first heard to start, with its loop mode then).
    bool announced = false;
    bool is3D = false;
    // Worked out on the main thread for 3D channels: the attenuation and the bearing (radians, 0 ahead,
    // positive to the right) from listener 0.
    float attenuation = 1.0f;
    float bearing = 0.0f;
    // The snapshot the mixer reads: the gain of sound channel s (0 or 1) into output channel o (left or
    // right) is levels[s][o]; other layouts use `level` alone. `unity` marks levels that change nothing.
    float levels[2][2] = {{1, 1}, {0, 1}};
    float level = 1.0f;
    bool unity = true;
    // A compressed sample's decoder of this playback.
    std::unique_ptr<Decode::Decoder> decoder;
    KitVector<float> scratch;
    KitVector<uint8_t> rawScratch;
    KitVector<int16_t> pcmScratch;
};

struct SystemImpl : System
{
    int output = kOutputAutoDetect;
    int driver = 0;
    int speakerMode = kSpeakerModeStereo;
    int rate = 0;
    int format = kSoundFormatPCMFloat;
    int resampler = kResamplerLinear;
    unsigned bufferLength = kDefaultBufferLength;
    int bufferCount = kDefaultBufferCount;
    int softwareChannels = 64;
    int maxChannels = 0;
    bool initialised = false;
    bool outputIsDevice = false;
    FileOpenCallback fileOpen = nullptr;
    FileCloseCallback fileClose = nullptr;
    FileReadCallback fileRead = nullptr;
    FileSeekCallback fileSeek = nullptr;
    SystemCallback callback = nullptr;
    RolloffCallback rolloff = nullptr;
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    Vector listenerPosition;
    Vector listenerVelocity;
    Vector listenerForward{0, 0, 1};
    Vector listenerUp{0, 1, 0};
    GroupImpl* master = nullptr;
    UnitImpl* soundcard = nullptr;
    KitVector<ChannelImpl*> channels;
    uint64_t clock = 0;
    uint64_t blocksMixed = 0;
    float peak = 0.0f;
    std::thread mixingThread;
    std::atomic<bool> stopMixing{false};
    // The last block's output (inside some unit's buffer) until the graph changes.
    const float* lastOutput = nullptr;
    // The system device playing the mix, and how much of the last block it has taken.
    SDL_AudioDeviceID device = 0;
    size_t deviceTaken = 0;
};

// Friend of the kit classes: builds and mixes the graph.
struct Kit
{
    static SystemImpl* s_System;

    static UnitImpl* NewUnit(UnitKind kind, const char* name)
    {
        UnitImpl* unit = KitNew<UnitImpl>(std::string("DSP ") + name);
        if (!unit)
            return nullptr;
        unit->kind = kind;
        CopyName(unit->name, sizeof(unit->name), name);
        unit->state.instance = unit;
        return unit;
    }

    template <typename T> static void Unlink(KitVector<T*>& list, T* unit)
    {
        list.erase(std::remove(list.begin(), list.end(), unit), list.end());
    }

    static bool Reaches(UnitImpl* from, UnitImpl* target)
    {
        if (from == target)
            return true;
        for (UnitImpl* input : from->inputs)
            if (Reaches(input, target))
                return true;
        return false;
    }

    static bool Connect(UnitImpl* unit, UnitImpl* input)
    {
        // A loop would make the mix recurse without end.
        if (Reaches(input, unit))
            return false;
        unit->inputs.push_back(input);
        input->outputs.push_back(unit);
        return true;
    }

    static void DisconnectAll(UnitImpl* unit, bool inputs, bool outputs)
    {
        if (inputs) {
            for (UnitImpl* input : unit->inputs)
                Unlink(input->outputs, unit);
            unit->inputs.clear();
        }
        if (outputs) {
            for (UnitImpl* output : unit->outputs)
                Unlink(output->inputs, unit);
            unit->outputs.clear();
        }
    }

    // Units made by createDSP or createDSPByType: the ones callers may move, play and release.
    static bool IsEffect(const UnitImpl& unit)
    {
        return unit.kind == UnitKind::Custom || unit.kind == UnitKind::BuiltIn;
    }

    // Takes a unit out of its chain, which closes over the gap, and off any channel playing it.
    static void Detach(UnitImpl& unit)
    {
        KitVector<UnitImpl*> inputs = unit.inputs;
        KitVector<UnitImpl*> outputs = unit.outputs;
        DisconnectAll(&unit, true, true);
        for (UnitImpl* output : outputs)
            for (UnitImpl* input : inputs)
                Connect(output, input);
        if (s_System)
            for (ChannelImpl* channel : s_System->channels)
                if (channel->dsp == &unit)
                    channel->dsp = nullptr;
    }

    static void FreeUnit(UnitImpl* unit)
    {
        if (!unit)
            return;
        DisconnectAll(unit, true, true);
        if (unit->kind == UnitKind::Custom && unit->description.release)
            unit->description.release(&unit->state);
        KitFree(unit->buffer, kMemoryDSPBuffer);
        KitFree(unit->scratch, kMemoryDSPBuffer);
        KitDelete(unit);
    }

    static GroupImpl* NewGroup(SystemImpl* system, const char* name)
    {
        GroupImpl* group = KitNew<GroupImpl>(std::string("ChannelGroup ") + name);
        if (!group)
            return nullptr;
        CopyName(group->name, sizeof(group->name), name);
        group->system = system;
        group->head = NewUnit(UnitKind::Head, "ChannelGroup");
        group->mixer = NewUnit(UnitKind::Mixer, "ChannelGroup Mixer");
        group->head->group = group;
        Connect(group->head, group->mixer);
        return group;
    }

    static void FreeGroup(GroupImpl* group)
    {
        if (group->parent)
            Unlink(group->parent->children, group);
        for (GroupImpl* child : group->children)
            child->parent = nullptr;
        // The chain between head and mixer belongs to whoever added it; only the group's own units go.
        FreeUnit(group->head);
        FreeUnit(group->mixer);
        KitDelete(group);
    }

    static void FreeChannel(ChannelImpl* channel)
    {
        FreeUnit(channel->unit);
        KitDelete(channel);
    }

    static bool EnsureBuffers(UnitImpl* unit, size_t floats)
    {
        if (unit->bufferFloats >= floats)
            return true;
        void* buffer = KitReallocate(unit->buffer, floats * sizeof(float), kMemoryDSPBuffer);
        if (!buffer)
            return false;
        unit->buffer = static_cast<float*>(buffer);
        void* scratch = KitReallocate(unit->scratch, floats * sizeof(float), kMemoryDSPBuffer);
        if (!scratch)
            return false;
        unit->scratch = static_cast<float*>(scratch);
        unit->bufferFloats = floats;
        return true;
    }

    static uint64_t Clock64(unsigned high, unsigned low) { return uint64_t(high) << 32 | low; }

    static bool Looping(const ChannelImpl& channel) { return (channel.mode & kModeLoopNormal) != 0; }

    // The mixer's end of a playback: silent from now; the end callback follows at System::update.
    static void EndFromMixer(ChannelImpl& channel)
    {
        if (!channel.playing)
            return;
        channel.playing = false;
        channel.endPending = true;
    }

    // Back to the loop start after the loop end; false when the playback ends there.
    static bool WrapLoop(ChannelImpl& channel)
    {
        SoundImpl& sound = *channel.sound;
        if (!Looping(channel))
            return false;
        Decode::Decoder* decoder = channel.decoder ? channel.decoder.get() : sound.stream.get();
        if (decoder && decoder->Seek(sound.loopStart) != kOK)
            return false;
        if (sound.pcmSetPosition && sound.pcmSetPosition(&sound, 0, sound.loopStart, kTimeUnitPCM) != kOK)
            return false;
        channel.position = sound.loopStart;
        ++channel.loops;
        return true;
    }

    static void PCM16ToFloat(const int16_t* pcm, float* out, size_t samples)
    {
        size_t i = 0;
        // Eight at a time: vectorised without a run-time overlap check.
        for (; i + 8 <= samples; i += 8) {
            float converted[8];
            for (size_t k = 0; k < 8; ++k)
                converted[k] = float(pcm[i + k]) * (1.0f / 32768.0f);
            for (size_t k = 0; k < 8; ++k)
                out[i + k] = converted[k];
        }
        for (; i < samples; ++i)
            out[i] = float(pcm[i]) * (1.0f / 32768.0f);
    }

    static float* Scratch(ChannelImpl& channel, unsigned frames, int channels)
    {
        const size_t floats = size_t(frames) * size_t(channels);
        if (channel.scratch.size() < floats)
            channel.scratch.resize(floats);
        return channel.scratch.data();
    }

    // The next frames of the playback, at most `want` (and never past the loop end): their count, 0 when it
    // ends. Frames come from memory, the playback's or the stream's decoder, or the user's callback.
    static unsigned Fetch(ChannelImpl& channel, unsigned want, const float** in)
    {
        constexpr unsigned kChunk = 2048;
        SoundImpl& sound = *channel.sound;
        const int channels = sound.channels;
        // Only a stream may be of unknown length (0): data held in memory end where they end.
        const bool endless = sound.frameCount == 0 && !sound.data;
        if (sound.frameCount == 0 && sound.data)
            return 0;
        for (int attempts = 0; attempts < 2; ++attempts) {
            const uint64_t end = Looping(channel) ? uint64_t(sound.loopEnd) + 1 : sound.frameCount;
            if (!endless && channel.position >= end) {
                if (!WrapLoop(channel))
                    return 0;
                continue;
            }
            unsigned run = unsigned(std::min<uint64_t>({want, kChunk, end - std::min(end, channel.position)}));
            if (endless)
                run = std::min(want, kChunk);
            if (sound.data) {
                const size_t at = size_t(channel.position) * size_t(channels);
                if (sound.format == kSoundFormatPCMFloat) {
                    *in = static_cast<const float*>(sound.data) + at;
                } else {
                    float* out = Scratch(channel, run, channels);
                    PCM16ToFloat(static_cast<const int16_t*>(sound.data) + at, out, size_t(run) * size_t(channels));
                    *in = out;
                }
                channel.position += run;
                return run;
            }
            float* out = Scratch(channel, run, channels);
            *in = out;
            if (sound.pcmRead) {
                const size_t bytes = size_t(run) * size_t(channels) * size_t(Decode::BytesPerSample(sound.userFormat));
                if (channel.rawScratch.size() < bytes)
                    channel.rawScratch.resize(bytes);
                const int result = sound.pcmRead(&sound, channel.rawScratch.data(), unsigned(bytes));
                if (result == kErrNotReady) {
                    // Nothing yet: silence, and the position waits.
                    std::fill(out, out + size_t(run) * size_t(channels), 0.0f);
                    return run;
                }
                if (result != kOK)
                    return 0;
                Decode::ConvertToFloat(channel.rawScratch.data(), sound.userFormat, out,
                                       size_t(run) * size_t(channels));
                channel.position += run;
                return run;
            }
            Decode::Decoder* decoder = channel.decoder ? channel.decoder.get() : sound.stream.get();
            if (!decoder)
                return 0;
            unsigned got = 0;
            int read = kOK;
            // 16-bit data come as they are stored and are converted here, vectorised; the decoder's own
            // conversion is a slower scalar loop giving the same floats.
            if (decoder->format == kSoundFormatPCM16) {
                const size_t samples = size_t(run) * size_t(channels);
                if (channel.pcmScratch.size() < samples)
                    channel.pcmScratch.resize(samples);
                if (decoder->ReadPCM16(channel.pcmScratch.data(), run, &got, &read))
                    PCM16ToFloat(channel.pcmScratch.data(), out, size_t(got) * size_t(channels));
                else
                    read = decoder->Read(out, run, &got);
            } else {
                read = decoder->Read(out, run, &got);
            }
            if (read == kErrNotReady && got == 0) {
                // The data have not arrived (a download): silence until they do.
                std::fill(out, out + size_t(run) * size_t(channels), 0.0f);
                return run;
            }
            if (read != kOK && read != kErrNotReady)
                return 0; // damaged or broken data end the playback
            channel.position += got;
            if (got > 0)
                return got;
            // The data ended before the length said: loop or end.
            channel.position = end;
        }
        return 0;
    }

    static bool IsVirtual(const ChannelImpl& channel)
    {
        return s_System && channel.index >= s_System->softwareChannels;
    }

    static int OutputChannels() { return s_System ? SpeakerModeChannels(s_System->speakerMode) : 2; }

    // Channels of the frames a playback makes: its sound's, or the output's for a DSP unit played by itself.
    static int SoundChannels(const ChannelImpl& channel)
    {
        if (channel.dsp)
            return OutputChannels();
        return channel.sound ? channel.sound->channels : 1;
    }

    // Pan law: the centre leaves both sides as they are; towards a side the other side fades out.
    static float PanLeft(float pan) { return std::min(1.0f, 1.0f - pan); }
    static float PanRight(float pan) { return std::min(1.0f, 1.0f + pan); }

    // The pan of a sound spread over an arc of `width` radians around `bearing`: the mean of the sine over the
    // arc, so that a wider arc pulls the image towards the centre (all around: centred).
    static float ArcPan(float bearing, float width)
    {
        const float half = width * 0.5f;
        return std::sin(bearing) * (half > 1e-6f ? std::sin(half) / half : 1.0f);
    }

    // The levels the mixer applies, from the 2D pan, and for a 3D channel the last attenuation and bearing, its
    // spread and its 3D pan level (the blend between the 2D and 3D levels). Main thread, under the lock.
    static void UpdateLevels(ChannelImpl& channel)
    {
        const int soundChannels = SoundChannels(channel);
        const float pan = channel.pan;
        float flat[2][2] = {{PanLeft(pan), PanRight(pan)}, {0, 0}};
        if (soundChannels == 2)
            flat[0][1] = 0, flat[1][1] = PanRight(pan);
        const float blend = channel.is3D ? channel.panLevel : 0.0f;
        float placed[2][2] = {};
        if (blend > 0) {
            const float spread = channel.spread * (kPi / 180.0f);
            if (soundChannels == 2) {
                // Left and right each cover half of the spread, left on the left; a spread of 0 puts both on
                // the one bearing, where the two together are worth one.
                const float pans[2] = {ArcPan(channel.bearing - spread * 0.25f, spread * 0.5f),
                                       ArcPan(channel.bearing + spread * 0.25f, spread * 0.5f)};
                const float leftSum = PanLeft(pans[0]) + PanLeft(pans[1]);
                const float rightSum = PanRight(pans[0]) + PanRight(pans[1]);
                for (int c = 0; c < 2; ++c) {
                    placed[c][0] = PanLeft(pans[c]) / std::max(1.0f, leftSum);
                    placed[c][1] = PanRight(pans[c]) / std::max(1.0f, rightSum);
                }
            } else {
                const float placedPan = ArcPan(channel.bearing, spread);
                placed[0][0] = PanLeft(placedPan);
                placed[0][1] = PanRight(placedPan);
            }
        }
        const float heard = blend * channel.attenuation;
        for (int c = 0; c < 2; ++c)
            for (int o = 0; o < 2; ++o)
                channel.levels[c][o] = (1.0f - blend) * flat[c][o] + heard * placed[c][o];
        channel.level = 1.0f - blend + heard;
        const auto& l = channel.levels;
        if (soundChannels == 1)
            channel.unity = l[0][0] == 1.0f && l[0][1] == 1.0f;
        else if (soundChannels == 2)
            channel.unity = l[0][0] == 1.0f && l[0][1] == 0.0f && l[1][0] == 0.0f && l[1][1] == 1.0f;
        else
            channel.unity = channel.level == 1.0f;
    }

    // The kit's own rolloff: full level up to the min distance, then min / distance (steepened by the rolloff
    // scale), held from the max distance on.
    static float InverseRolloff(float distance, float minDistance, float maxDistance, float scale)
    {
        distance = std::min(distance, maxDistance);
        if (distance <= minDistance)
            return 1.0f;
        const float reach = minDistance + scale * (distance - minDistance);
        return reach > 0 ? minDistance / reach : 1.0f;
    }

    static Vector Minus(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    static float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static Vector Cross(const Vector& a, const Vector& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static Vector Unit(const Vector& v)
    {
        const float length = std::sqrt(Dot(v, v));
        return length > 1e-12f && std::isfinite(length) ? Vector{v.x / length, v.y / length, v.z / length} : Vector{};
    }

    // A 3D channel's attenuation and bearing from listener 0, then its levels. The rolloff callback runs here,
    // on the thread calling System::update (or starting the channel), never on the mixing thread.
    static void Refresh3D(SystemImpl& system, ChannelImpl& channel)
    {
        const Vector offset = Minus(channel.position3D, system.listenerPosition);
        float distance = std::sqrt(Dot(offset, offset));
        if (!std::isfinite(distance))
            distance = 0.0f;
        float attenuation =
            system.rolloff ? system.rolloff(&channel, distance)
                           : InverseRolloff(distance, channel.minDistance, channel.maxDistance, system.rolloffScale);
        // Not a number would spoil the whole mix: silence instead.
        channel.attenuation = std::isfinite(attenuation) ? std::clamp(attenuation, 0.0f, 1.0f) : 0.0f;
        const Vector forward = Unit(system.listenerForward);
        const Vector right = Unit(Cross(system.listenerUp, forward));
        const float across = Dot(offset, right);
        const float ahead = Dot(offset, forward);
        channel.bearing = distance > 1e-6f && std::isfinite(across + ahead) ? std::atan2(across, ahead) : 0.0f;
        UpdateLevels(channel);
    }

    // The frames of a DSP unit played by itself: its read callback fills them from silence; a unit without
    // one, inactive or failing gives silence.
    static unsigned Generate(ChannelImpl& channel, unsigned want, int outChannels, const float** in)
    {
        UnitImpl& unit = *channel.dsp;
        const unsigned run = std::min(want, kMaxBufferLength);
        const size_t floats = size_t(run) * size_t(outChannels);
        if (!EnsureBuffers(&unit, floats))
            return 0;
        std::fill(unit.buffer, unit.buffer + floats, 0.0f);
        *in = unit.buffer;
        if (unit.active && !unit.bypass && unit.description.read &&
            unit.description.read(&unit.state, unit.buffer, unit.scratch, run, outChannels, outChannels) == kOK)
            *in = unit.scratch;
        channel.position += run;
        return run;
    }

    // Adds the voice's next frames, scaled by its volume, into out; with `overwrite` it writes all of out
    // instead (silence where the voice is not playing), which spares clearing the block first. False when it
    // wrote nothing. Delays on the DSP clock start, end and pause it on their frame; a virtual voice moves on
    // without being heard.
    static bool AddVoice(ChannelImpl& channel, float* out, unsigned length, int outChannels, bool overwrite)
    {
        SoundImpl* sound = channel.sound;
        if (!channel.inUse || channel.paused || !channel.playing || (!sound && !channel.dsp))
            return false;
        const uint64_t clock = s_System ? s_System->clock : 0;
        const uint64_t start = Clock64(channel.delayHigh[kDelayDSPClockStart], channel.delayLow[kDelayDSPClockStart]);
        const uint64_t stop = Clock64(channel.delayHigh[kDelayDSPClockEnd], channel.delayLow[kDelayDSPClockEnd]);
        const uint64_t pause = Clock64(channel.delayHigh[kDelayDSPClockPause], channel.delayLow[kDelayDSPClockPause]);
        unsigned begin = 0;
        unsigned end = length;
        if (start > clock) {
            if (start >= clock + length)
                return false;
            begin = unsigned(start - clock);
        }
        bool endsHere = false;
        if (stop != 0 && stop < clock + length) {
            end = unsigned(std::max<uint64_t>(begin, stop > clock ? stop - clock : 0));
            endsHere = true;
        }
        bool pausesHere = false;
        if (pause != 0 && pause >= clock && pause < clock + length) {
            end = std::min(end, unsigned(pause - clock));
            pausesHere = true;
        }
        const float volume = channel.mute ? 0.0f : channel.volume;
        const bool heard = !IsVirtual(channel);
        const int soundChannels = channel.dsp ? outChannels : sound->channels;
        // Pan and 3D levels: a gain per sound and output channel on a stereo output, the overall level on
        // other outputs.
        const bool panned = !channel.unity && outChannels == 2 && soundChannels <= 2;
        const float scale = channel.unity || panned ? volume : volume * channel.level;
        float gains[2][2];
        for (int c = 0; c < 2; ++c)
            for (int o = 0; o < 2; ++o)
                gains[c][o] = channel.levels[c][o] * volume;
        if (overwrite)
            std::fill(out, out + size_t(begin) * outChannels, 0.0f);
        unsigned done = begin;
        while (done < end) {
            const float* in = nullptr;
            const unsigned run =
                channel.dsp ? Generate(channel, end - done, outChannels, &in) : Fetch(channel, end - done, &in);
            if (run == 0) {
                EndFromMixer(channel);
                if (overwrite)
                    std::fill(out + size_t(done) * outChannels, out + size_t(length) * outChannels, 0.0f);
                return true;
            }
            float* target = out + size_t(done) * outChannels;
            if (overwrite && !heard) {
                std::fill(target, target + size_t(run) * outChannels, 0.0f);
            } else if (overwrite) {
                if (panned)
                    PannedRun<false>(in, target, run, soundChannels, gains);
                else
                    VoiceRun<false>(in, target, run, soundChannels, outChannels, scale);
            } else if (heard) {
                if (panned)
                    PannedRun<true>(in, target, run, soundChannels, gains);
                else
                    VoiceRun<true>(in, target, run, soundChannels, outChannels, scale);
            }
            done += run;
        }
        if (overwrite)
            std::fill(out + size_t(done) * outChannels, out + size_t(length) * outChannels, 0.0f);
        if (endsHere)
            EndFromMixer(channel);
        if (pausesHere) {
            channel.paused = true;
            channel.delayHigh[kDelayDSPClockPause] = channel.delayLow[kDelayDSPClockPause] = 0;
        }
        return true;
    }

    // A voice's frames scaled by volume, added into target or (the first voice into a block) written there.
    template <bool Add>
    [[gnu::always_inline]] static void VoiceRun(const float* in, float* target, unsigned run, int soundChannels,
                                                int outChannels, float volume)
    {
        const auto mixed = [&](size_t to, size_t from) {
            if constexpr (Add)
                return target[to] + in[from] * volume;
            else
                return in[from] * volume;
        };
        if (soundChannels == outChannels) {
            const size_t count = size_t(run) * outChannels;
            size_t i = 0;
            // Eight at a time: vectorised without a run-time overlap check.
            for (; i + 8 <= count; i += 8) {
                float lanes[8];
                for (size_t k = 0; k < 8; ++k)
                    lanes[k] = in[i + k] * volume;
                if constexpr (Add)
                    for (size_t k = 0; k < 8; ++k)
                        lanes[k] += target[i + k];
                for (size_t k = 0; k < 8; ++k)
                    target[i + k] = lanes[k];
            }
            for (; i < count; ++i)
                target[i] = mixed(i, i);
            return;
        }
        for (unsigned frame = 0; frame < run; ++frame)
            for (int c = 0; c < outChannels; ++c) {
                const size_t to = size_t(frame) * outChannels + c;
                target[to] = mixed(to, size_t(frame) * soundChannels + std::min(c, soundChannels - 1));
            }
    }

    // A mono or stereo voice's frames into a stereo block through its gains (sound channel by output channel).
    template <bool Add>
    [[gnu::always_inline]] static void PannedRun(const float* in, float* target, unsigned run, int soundChannels,
                                                 const float (&gains)[2][2])
    {
        const float ll = gains[0][0], lr = gains[0][1], rl = gains[1][0], rr = gains[1][1];
        const auto put = [target](unsigned frame, float left, float right) {
            if constexpr (Add) {
                target[2 * frame] += left;
                target[2 * frame + 1] += right;
            } else {
                target[2 * frame] = left;
                target[2 * frame + 1] = right;
            }
        };
        if (soundChannels == 1) {
            unsigned frame = 0;
            // Four frames at a time: vectorised without a run-time overlap check.
            for (; frame + 4 <= run; frame += 4) {
                float lanes[8];
                for (unsigned k = 0; k < 4; ++k) {
                    lanes[2 * k] = in[frame + k] * ll;
                    lanes[2 * k + 1] = in[frame + k] * lr;
                }
                float* to = target + 2 * size_t(frame);
                if constexpr (Add)
                    for (unsigned k = 0; k < 8; ++k)
                        lanes[k] += to[k];
                for (unsigned k = 0; k < 8; ++k)
                    to[k] = lanes[k];
            }
            for (; frame < run; ++frame)
                put(frame, in[frame] * ll, in[frame] * lr);
            return;
        }
        for (unsigned frame = 0; frame < run; ++frame) {
            const float a = in[2 * frame];
            const float b = in[2 * frame + 1];
            put(frame, a * ll + b * rl, a * lr + b * rr);
        }
    }

    // Keeps a group's newest output frames for getWaveData and getSpectrum.
    static void KeepWave(GroupImpl& group, const float* block, unsigned length, int channels)
    {
        const size_t ring = size_t(kWaveFrames) * size_t(channels);
        if (group.waveChannels != channels || group.wave.size() != ring) {
            group.wave.assign(ring, 0.0f);
            group.waveChannels = channels;
            group.waveNext = 0;
        }
        size_t floats = size_t(length) * size_t(channels);
        if (floats > ring) {
            block += floats - ring;
            floats = ring;
        }
        const size_t first = std::min(floats, ring - group.waveNext);
        std::memcpy(group.wave.data() + group.waveNext, block, first * sizeof(float));
        std::memcpy(group.wave.data(), block + first, (floats - first) * sizeof(float));
        group.waveNext = (group.waveNext + floats) % ring;
    }

    // The newest `count` kept samples of one output channel, oldest first; zeros for what was not kept.
    static void ReadWave(GroupImpl& group, float* out, int count, int channel)
    {
        std::fill(out, out + count, 0.0f);
        group.keepWave = true;
        const int channels = group.waveChannels;
        if (channels <= 0 || channel >= channels)
            return;
        const size_t newest = group.waveNext / size_t(channels);
        for (int i = 0; i < count; ++i) {
            const size_t frame = (newest + size_t(kWaveFrames) - size_t(count) + size_t(i)) % size_t(kWaveFrames);
            out[i] = group.wave[frame * size_t(channels) + size_t(channel)];
        }
    }

    // Renders the unit's output: the sum of its inputs, then its own processing. A unit with one input that
    // feeds nothing else works on that input's buffer instead of copying it.
    static float* Render(UnitImpl* unit, unsigned length, int channels)
    {
        const size_t floats = size_t(length) * channels;
        if (!EnsureBuffers(unit, floats))
            return nullptr;
        if (!unit->active) {
            std::memset(unit->buffer, 0, floats * sizeof(float));
            return unit->buffer;
        }
        float* buffer = nullptr;
        if (unit->inputs.size() == 1 && unit->inputs[0]->kind != UnitKind::Voice &&
            unit->inputs[0]->outputs.size() == 1) {
            buffer = Render(unit->inputs[0], length, channels);
        } else {
            buffer = unit->buffer;
            // The first input to write anything writes the whole block: no clearing pass before it.
            bool written = false;
            for (UnitImpl* input : unit->inputs)
                written |= AddInto(input, buffer, length, channels, !written);
            if (!written)
                std::memset(buffer, 0, floats * sizeof(float));
        }
        if (!buffer || unit->bypass)
            return buffer;
        if (unit->kind == UnitKind::Head) {
            const float volume = unit->group->mute ? 0.0f : unit->group->volume;
            if (volume != 1.0f)
                for (size_t i = 0; i < floats; ++i)
                    buffer[i] *= volume;
            if (unit->group->keepWave)
                KeepWave(*unit->group, buffer, length, channels);
        } else if (unit->kind == UnitKind::Custom && unit->description.read) {
            // The input stays as it was when the effect fails.
            if (unit->description.read(&unit->state, buffer, unit->scratch, length, channels, channels) == kOK)
                return unit->scratch;
        }
        return buffer;
    }

    // Adds the unit's output into out, or with `overwrite` writes it there; false when nothing was written.
    static bool AddInto(UnitImpl* unit, float* out, unsigned length, int channels, bool overwrite)
    {
        if (unit->kind == UnitKind::Voice)
            return !unit->bypass && AddVoice(*unit->channel, out, length, channels, overwrite);
        if (!unit->active)
            return false;
        const float* rendered = Render(unit, length, channels);
        if (!rendered)
            return false;
        const size_t floats = size_t(length) * channels;
        if (overwrite) {
            std::memcpy(out, rendered, floats * sizeof(float));
            return true;
        }
        for (size_t i = 0; i < floats; ++i)
            out[i] += rendered[i];
        return true;
    }

    static int EffectiveRate(const SystemImpl& system)
    {
        if (system.rate)
            return system.rate;
        const auto& drivers = State().drivers;
        if (system.outputIsDevice && system.driver >= 0 && size_t(system.driver) < drivers.size())
            return drivers[size_t(system.driver)].sampleRate;
        return kNoSoundRate;
    }

    // One block through the graph into the output; the clock advances by its length. Under the lock.
    static bool MixBlock(SystemImpl& system)
    {
        if (!system.initialised || !system.soundcard)
            return false;
        const unsigned length = system.bufferLength;
        const int channels = SpeakerModeChannels(system.speakerMode);
        const float* out = Render(system.soundcard, length, channels);
        system.lastOutput = out;
        if (out) {
            const size_t floats = size_t(length) * channels;
            // Eight lanes, so that the compiler keeps them in one vector register.
            float lanes[8] = {};
            size_t i = 0;
            for (; i + 8 <= floats; i += 8)
                for (size_t k = 0; k < 8; ++k)
                    lanes[k] = std::max(lanes[k], std::fabs(out[i + k]));
            float peak = system.peak;
            for (; i < floats; ++i)
                peak = std::max(peak, std::fabs(out[i]));
            for (float lane : lanes)
                peak = std::max(peak, lane);
            system.peak = peak;
        }
        system.clock += length;
        ++system.blocksMixed;
        return true;
    }

    static void MixingThread(SystemImpl* system)
    {
        using Clock = std::chrono::steady_clock;
        auto next = Clock::now();
        while (!system->stopMixing.load()) {
            std::chrono::nanoseconds period;
            {
                std::lock_guard<std::recursive_mutex> guard(State().lock);
                MixBlock(*system);
                period = std::chrono::nanoseconds(int64_t(system->bufferLength) * 1000000000 /
                                                  std::max(1, EffectiveRate(*system)));
            }
            next += period;
            // Short sleeps, so that close never waits long for the thread.
            while (!system->stopMixing.load() && Clock::now() < next)
                std::this_thread::sleep_for(
                    std::min<std::chrono::nanoseconds>(next - Clock::now(), std::chrono::milliseconds(5)));
        }
    }

    // The device's thread asks for bytes: whole blocks are mixed as it needs them.
    static void DeviceCallback(void* data, Uint8* stream, int bytes)
    {
        auto* system = static_cast<SystemImpl*>(data);
        std::lock_guard<std::recursive_mutex> guard(State().lock);
        const size_t blockFloats = size_t(system->bufferLength) * SpeakerModeChannels(system->speakerMode);
        float* out = reinterpret_cast<float*>(stream);
        size_t wanted = size_t(bytes > 0 ? bytes : 0) / sizeof(float);
        while (wanted > 0) {
            if (!system->lastOutput || system->deviceTaken >= blockFloats) {
                if (!MixBlock(*system) || !system->lastOutput) {
                    std::memset(out, 0, wanted * sizeof(float));
                    return;
                }
                system->deviceTaken = 0;
            }
            const size_t run = std::min(wanted, blockFloats - system->deviceTaken);
            std::memcpy(out, system->lastOutput + system->deviceTaken, run * sizeof(float));
            system->deviceTaken += run;
            out += run;
            wanted -= run;
        }
    }

    static bool OpenDevice(SystemImpl& system, const char* name)
    {
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = EffectiveRate(system);
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(SpeakerModeChannels(system.speakerMode));
        want.samples = static_cast<Uint16>(std::min<unsigned>(system.bufferLength, 8192));
        want.callback = &DeviceCallback;
        want.userdata = &system;
        // The mix is made in the format asked for: the device converts, never the kit.
        system.device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
        if (system.device == 0)
            return false;
        system.deviceTaken = 0;
        SDL_PauseAudioDevice(system.device, 0);
        return true;
    }

    static void CloseDevice(SystemImpl& system)
    {
        if (system.device == 0)
            return;
        // The device's thread takes the lock to mix: let it go while the device closes.
        State().lock.unlock();
        SDL_CloseAudioDevice(system.device);
        State().lock.lock();
        system.device = 0;
    }

    static void StopThread(SystemImpl& system)
    {
        if (!system.mixingThread.joinable())
            return;
        system.stopMixing.store(true);
        // The thread takes the lock to mix: let it go while it ends.
        State().lock.unlock();
        system.mixingThread.join();
        State().lock.lock();
        system.stopMixing.store(false);
    }

    static void Close(SystemImpl& system)
    {
        if (!system.initialised)
            return;
        StopThread(system);
        CloseDevice(system);
        for (ChannelImpl* channel : system.channels)
            if (channel->inUse && channel->playing && channel->sound)
                PrintLoops(*channel);
        Print("AudioKit: %llu blocks mixed, peak %.2f", static_cast<unsigned long long>(system.blocksMixed),
              static_cast<double>(system.peak));
        for (ChannelImpl* channel : system.channels)
            FreeChannel(channel);
        system.channels.clear();
        if (system.master)
            FreeGroup(system.master);
        system.master = nullptr;
        FreeUnit(system.soundcard);
        system.soundcard = nullptr;
        system.initialised = false;
    }

    // The debug lines of a playback: its start, and how often it looped.
    static void Announce(ChannelImpl& channel)
    {
        if (channel.announced || !channel.sound)
            return;
        channel.announced = true;
        Print("AudioKit: channel %d plays \"%s\"%s", channel.index, channel.sound->name.c_str(),
              Looping(channel) ? " (loop)" : "");
    }
    static void PrintLoops(const ChannelImpl& channel)
    {
        Print("AudioKit: channel %d \"%s\" looped %d times", channel.index, channel.sound->name.c_str(), channel.loops);
    }

    static void Describe(const GroupImpl& group, std::string& out)
    {
        out += group.name;
        if (group.children.empty())
            return;
        out += '(';
        for (size_t i = 0; i < group.children.size(); ++i) {
            if (i)
                out += ' ';
            Describe(*group.children[i], out);
        }
        out += ')';
    }
};

SystemImpl* Kit::s_System = nullptr;

namespace {
void EndChannel(ChannelImpl& channel);

SystemImpl& Impl(System* system)
{
    return *static_cast<SystemImpl*>(system);
}
GroupImpl& Impl(ChannelGroup* group)
{
    return *static_cast<GroupImpl*>(group);
}
UnitImpl& Impl(DSP* dsp)
{
    return *static_cast<UnitImpl*>(dsp);
}
} // namespace

const char* ErrorString(int result)
{
    switch (result) {
    case kOK:
        return "No errors.";
    case kErrBadCommand:
        return "Tried to call a function on a data type that does not allow this type of functionality.";
    case kErrChannelAlloc:
        return "Every voice is in use.";
    case kErrFileBad:
        return "Error loading file.";
    case kErrFileCouldNotSeek:
        return "Couldn't perform seek operation.";
    case kErrFileEOF:
        return "End of file unexpectedly reached while trying to read essential data.";
    case kErrFileNotFound:
        return "File not found.";
    case kErrFormat:
        return "Unsupported file or audio format.";
    case kErrInvalidHandle:
        return "An invalid object handle was used.";
    case kErrInvalidDSPHandle:
        return "An invalid DSP handle was used.";
    case kErrInvalidParam:
        return "An invalid parameter was passed to this function.";
    case kErrMemory:
        return "Not enough memory or resources.";
    case kErrNotReady:
        return "Operation could not be performed because specified sound/DSP connection is not ready.";
    case kErrNeedsHardware:
        return "The output device lacks the features this needs.";
    case kErrOutputInit:
        return "Error initializing output device.";
    case kErrUninitialized:
        return "This command failed because the system was not initialized.";
    case kErrUnsupported:
        return "A command issued was not supported by this object.";
    default:
        return "Unknown error.";
    }
}

int SpeakerModeChannels(int speakerMode)
{
    switch (speakerMode) {
    case kSpeakerModeMono:
        return 1;
    case kSpeakerModeQuad:
        return 4;
    case kSpeakerModeSurround:
        return 5;
    case kSpeakerMode5Point1:
        return 6;
    case kSpeakerMode7Point1:
        return 8;
    default:
        return 2;
    }
}

Result Memory_Initialize(void* pool, int poolLength, MemoryAllocCallback alloc, MemoryReallocCallback realloc,
                         MemoryFreeCallback free, unsigned memoryTypes)
{
    KIT_ENTER("Memory_Initialize", "%d %#x", poolLength, memoryTypes);
    // Memory handed out before cannot be given back through other callbacks.
    if (pool || poolLength || !alloc || !realloc || !free || Kit::s_System || !State().live.empty())
        return kErrInvalidParam;
    State().alloc = alloc;
    State().realloc = realloc;
    State().free = free;
    return kOK;
}

Result Debug_SetLevel(unsigned level)
{
    KIT_ENTER("Debug_SetLevel", "%u", level);
    State().debugLevel = level;
    return kOK;
}

Result System_Create(System** system)
{
    KIT_ENTER("System_Create");
    if (!system)
        return kErrInvalidParam;
    *system = nullptr;
    SystemImpl* created = KitNew<SystemImpl>("System");
    if (!created)
        return kErrMemory;
    Kit::s_System = created;
    *system = created;
    return kOK;
}

Result System::release()
{
    KIT_ENTER("System::release");
    SystemImpl& self = Impl(this);
    Kit::Close(self);
    if (Kit::s_System == &self)
        Kit::s_System = nullptr;
    KitDelete(&self);
    return kOK;
}

Result System::setOutput(int output)
{
    KIT_ENTER("System::setOutput", "%d", output);
    if (output < kOutputAutoDetect || output > kOutputDevice)
        return kErrInvalidParam;
    Impl(this).output = output;
    return kOK;
}

Result System::getOutput(int* output)
{
    KIT_ENTER("System::getOutput");
    if (output)
        *output = Impl(this).output;
    return kOK;
}

Result System::getNumDrivers(int* count)
{
    KIT_ENTER("System::getNumDrivers");
    if (!count)
        return kErrInvalidParam;
    *count = Impl(this).output == kOutputNoSound ? 0 : static_cast<int>(State().drivers.size());
    return kOK;
}

Result System::getDriverInfo(int id, char* name, int nameLength, Guid* guid)
{
    KIT_ENTER("System::getDriverInfo", "%d", id);
    const auto& drivers = State().drivers;
    if (id < 0 || size_t(id) >= drivers.size())
        return kErrInvalidParam;
    if (name && nameLength > 0)
        CopyName(name, size_t(nameLength), drivers[size_t(id)].name.c_str());
    if (guid)
        *guid = drivers[size_t(id)].guid;
    return kOK;
}

Result System::getDriverCaps(int id, unsigned* caps, int* controlPanelOutputRate, int* controlPanelSpeakerMode)
{
    KIT_ENTER("System::getDriverCaps", "%d", id);
    const auto& drivers = State().drivers;
    AudioKitDriver noSound;
    noSound.sampleRate = kNoSoundRate;
    const AudioKitDriver* driver = &noSound;
    if (Impl(this).output != kOutputNoSound && !drivers.empty()) {
        if (id < 0 || size_t(id) >= drivers.size())
            return kErrInvalidParam;
        driver = &drivers[size_t(id)];
    }
    if (caps)
        *caps = driver->caps;
    if (controlPanelOutputRate)
        *controlPanelOutputRate = driver->sampleRate;
    if (controlPanelSpeakerMode)
        *controlPanelSpeakerMode = driver->speakerMode;
    return kOK;
}

Result System::setDriver(int driver)
{
    KIT_ENTER("System::setDriver", "%d", driver);
    if (driver < 0 || (driver > 0 && size_t(driver) >= State().drivers.size()))
        return kErrInvalidParam;
    Impl(this).driver = driver;
    return kOK;
}

Result System::getDriver(int* driver)
{
    KIT_ENTER("System::getDriver");
    if (!driver)
        return kErrInvalidParam;
    *driver = Impl(this).driver;
    return kOK;
}

Result System::setSoftwareChannels(int count)
{
    KIT_ENTER("System::setSoftwareChannels", "%d", count);
    if (count < 0)
        return kErrInvalidParam;
    Impl(this).softwareChannels = count;
    return kOK;
}

Result System::setSoftwareFormat(int sampleRate, int format, int numOutputChannels, int maxInputChannels,
                                 int resampleMethod)
{
    KIT_ENTER("System::setSoftwareFormat", "%d %d %d %d %d", sampleRate, format, numOutputChannels, maxInputChannels,
              resampleMethod);
    if (sampleRate < kMinRate || sampleRate > kMaxRate)
        return kErrInvalidParam;
    SystemImpl& self = Impl(this);
    self.rate = sampleRate;
    self.format = format;
    self.resampler = resampleMethod;
    return kOK;
}

Result System::getSoftwareFormat(int* sampleRate, int* format, int* numOutputChannels, int* maxInputChannels,
                                 int* resampleMethod, int* bits)
{
    KIT_ENTER("System::getSoftwareFormat");
    SystemImpl& self = Impl(this);
    if (sampleRate)
        *sampleRate = Kit::EffectiveRate(self);
    if (format)
        *format = self.format;
    if (numOutputChannels)
        *numOutputChannels = SpeakerModeChannels(self.speakerMode);
    if (maxInputChannels)
        *maxInputChannels = 8;
    if (resampleMethod)
        *resampleMethod = self.resampler;
    if (bits)
        *bits = 32;
    return kOK;
}

Result System::setDSPBufferSize(unsigned length, int numBuffers)
{
    KIT_ENTER("System::setDSPBufferSize", "%u %d", length, numBuffers);
    SystemImpl& self = Impl(this);
    if (length == 0 || length > kMaxBufferLength || numBuffers < 2 || self.initialised)
        return kErrInvalidParam;
    self.bufferLength = length;
    self.bufferCount = numBuffers;
    return kOK;
}

Result System::getDSPBufferSize(unsigned* length, int* numBuffers)
{
    KIT_ENTER("System::getDSPBufferSize");
    if (length)
        *length = Impl(this).bufferLength;
    if (numBuffers)
        *numBuffers = Impl(this).bufferCount;
    return kOK;
}

Result System::setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                             FileSeekCallback seek, FileAsyncCallback, FileAsyncCallback, int blockAlign)
{
    KIT_ENTER("System::setFileSystem", "%d", blockAlign);
    SystemImpl& self = Impl(this);
    self.fileOpen = open;
    self.fileClose = close;
    self.fileRead = read;
    self.fileSeek = seek;
    return kOK;
}

Result System::setSpeakerMode(int speakerMode)
{
    KIT_ENTER("System::setSpeakerMode", "%d", speakerMode);
    if (speakerMode < kSpeakerModeRaw || speakerMode >= kSpeakerModeMax || Impl(this).initialised)
        return kErrInvalidParam;
    Impl(this).speakerMode = speakerMode;
    return kOK;
}

Result System::getSpeakerMode(int* speakerMode)
{
    KIT_ENTER("System::getSpeakerMode");
    if (speakerMode)
        *speakerMode = Impl(this).speakerMode;
    return kOK;
}

Result System::setCallback(SystemCallback callback)
{
    KIT_ENTER("System::setCallback");
    Impl(this).callback = callback;
    return kOK;
}

Result System::set3DRolloffCallback(RolloffCallback callback)
{
    KIT_ENTER("System::set3DRolloffCallback");
    Impl(this).rolloff = callback;
    return kOK;
}

Result System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    KIT_ENTER("System::set3DSettings", "%g %g %g", static_cast<double>(dopplerScale),
              static_cast<double>(distanceFactor), static_cast<double>(rolloffScale));
    const auto usable = [](float value) { return std::isfinite(value) && value >= 0; };
    if (!usable(dopplerScale) || !usable(distanceFactor) || distanceFactor == 0 || !usable(rolloffScale))
        return kErrInvalidParam;
    SystemImpl& self = Impl(this);
    self.dopplerScale = dopplerScale;
    self.distanceFactor = distanceFactor;
    self.rolloffScale = rolloffScale;
    return kOK;
}

Result System::get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale)
{
    KIT_ENTER("System::get3DSettings");
    const SystemImpl& self = Impl(this);
    if (dopplerScale)
        *dopplerScale = self.dopplerScale;
    if (distanceFactor)
        *distanceFactor = self.distanceFactor;
    if (rolloffScale)
        *rolloffScale = self.rolloffScale;
    return kOK;
}

Result System::set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                       const Vector* forward, const Vector* up)
{
    auto text = [](const Vector* v) {
        return v ? std::to_string(v->x) + "," + std::to_string(v->y) + "," + std::to_string(v->z) : std::string("null");
    };
    KIT_ENTER("System::set3DListenerAttributes", "%d %s %s %s %s", listener, text(position).c_str(),
              text(velocity).c_str(), text(forward).c_str(), text(up).c_str());
    if (listener != 0)
        return kErrInvalidParam;
    SystemImpl& self = Impl(this);
    if (position)
        self.listenerPosition = *position;
    if (velocity)
        self.listenerVelocity = *velocity;
    if (forward)
        self.listenerForward = *forward;
    if (up)
        self.listenerUp = *up;
    return kOK;
}

Result System::get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward, Vector* up)
{
    KIT_ENTER("System::get3DListenerAttributes", "%d", listener);
    if (listener != 0)
        return kErrInvalidParam;
    const SystemImpl& self = Impl(this);
    if (position)
        *position = self.listenerPosition;
    if (velocity)
        *velocity = self.listenerVelocity;
    if (forward)
        *forward = self.listenerForward;
    if (up)
        *up = self.listenerUp;
    return kOK;
}

Result System::setStreamBufferSize(unsigned size, unsigned sizeType)
{
    KIT_ENTER("System::setStreamBufferSize", "%u %u", size, sizeType);
    return kOK;
}

Result System::init(int maxChannels, unsigned flags, void*)
{
    KIT_ENTER("System::init", "%d %u", maxChannels, flags);
    SystemImpl& self = Impl(this);
    if (self.initialised || maxChannels < 0)
        return kErrInvalidParam;
    self.maxChannels = maxChannels;
    const auto& drivers = State().drivers;
    if (self.output == kOutputDevice && (drivers.empty() || size_t(self.driver) >= drivers.size()))
        return kErrOutputInit;
    // A driver that left the list since it was chosen gives way to the first one.
    if (size_t(self.driver) >= drivers.size())
        self.driver = 0;
    self.outputIsDevice = self.output != kOutputNoSound && !drivers.empty();
    if (self.output == kOutputAutoDetect && drivers.empty())
        self.output = kOutputNoSound;
    self.soundcard = Kit::NewUnit(UnitKind::Soundcard, "Soundcard");
    self.master = Kit::NewGroup(&self, "master");
    if (!self.soundcard || !self.master)
        return kErrMemory;
    Kit::Connect(self.soundcard, self.master->head);
    self.clock = 0;
    self.blocksMixed = 0;
    self.peak = 0.0f;
    self.initialised = true;
    if (self.outputIsDevice && drivers[size_t(self.driver)].systemDevice && !State().manualMixing) {
        if (!Kit::OpenDevice(self, drivers[size_t(self.driver)].name.c_str())) {
            Kit::FreeGroup(self.master);
            Kit::FreeUnit(self.soundcard);
            self.master = nullptr;
            self.soundcard = nullptr;
            self.initialised = false;
            return kErrOutputInit;
        }
    } else if (!State().manualMixing) {
        self.mixingThread = std::thread(&Kit::MixingThread, &self);
    }
    Print("AudioKit: output %s, %d Hz, %d channels",
          self.outputIsDevice ? drivers[size_t(self.driver)].name.c_str() : "null", Kit::EffectiveRate(self),
          SpeakerModeChannels(self.speakerMode));
    return kOK;
}

Result System::close()
{
    KIT_ENTER("System::close");
    Kit::Close(Impl(this));
    return kOK;
}

Result System::update()
{
    KIT_ENTER("System::update");
    SystemImpl& self = Impl(this);
    if (!self.initialised)
        return kErrUninitialized;
    // Playbacks the mixer ended hear so here, on the caller's thread.
    for (size_t i = 0; i < self.channels.size(); ++i)
        if (self.channels[i]->inUse && self.channels[i]->endPending)
            EndChannel(*self.channels[i]);
    // 3D levels for the blocks to come, worked out here so that the rolloff callback runs on this thread.
    for (size_t i = 0; i < self.channels.size(); ++i) {
        ChannelImpl& channel = *self.channels[i];
        if (channel.inUse && channel.playing && channel.is3D)
            Kit::Refresh3D(self, channel);
    }
    return kOK;
}

Result System::getVersion(unsigned* version)
{
    KIT_ENTER("System::getVersion");
    if (version)
        *version = kVersion;
    return kOK;
}

Result System::getDSPClock(unsigned* high, unsigned* low)
{
    KIT_ENTER("System::getDSPClock");
    const uint64_t clock = Impl(this).clock;
    if (high)
        *high = static_cast<unsigned>(clock >> 32);
    if (low)
        *low = static_cast<unsigned>(clock);
    return kOK;
}

Result System::getMasterChannelGroup(ChannelGroup** group)
{
    KIT_ENTER("System::getMasterChannelGroup");
    if (!group)
        return kErrInvalidParam;
    *group = Impl(this).master;
    return *group ? kOK : kErrUninitialized;
}

Result System::createChannelGroup(const char* name, ChannelGroup** group)
{
    KIT_ENTER("System::createChannelGroup", "%s", name ? name : "");
    if (!group)
        return kErrInvalidParam;
    *group = nullptr;
    if (!Impl(this).initialised)
        return kErrUninitialized;
    GroupImpl* created = Kit::NewGroup(&Impl(this), name ? name : "");
    if (!created)
        return kErrMemory;
    *group = created;
    return kOK;
}

Result System::createDSP(const DSPDescription* description, DSP** dsp)
{
    KIT_ENTER("System::createDSP", "%s", description ? description->name : "");
    if (!dsp || !description)
        return kErrInvalidParam;
    *dsp = nullptr;
    char name[33] = {};
    std::memcpy(name, description->name, sizeof(description->name));
    UnitImpl* unit = Kit::NewUnit(UnitKind::Custom, name);
    if (!unit)
        return kErrMemory;
    unit->description = *description;
    unit->userData = description->userdata;
    if (description->create) {
        const int result = description->create(&unit->state);
        if (result != kOK) {
            unit->description.release = nullptr; // never created: nothing to release
            Kit::FreeUnit(unit);
            return static_cast<Result>(result);
        }
    }
    *dsp = unit;
    return kOK;
}

Result System::createDSPByType(int type, DSP** dsp)
{
    KIT_ENTER("System::createDSPByType", "%d", type);
    if (!dsp)
        return kErrInvalidParam;
    *dsp = nullptr;
    if (type != kDSPTypeMixer && type != kDSPTypeLowPass && type != kDSPTypeEcho)
        return kErrUnsupported;
    UnitImpl* unit = Kit::NewUnit(UnitKind::BuiltIn, type == kDSPTypeMixer ? "Mixer" : "Effect");
    if (!unit)
        return kErrMemory;
    *dsp = unit;
    return kOK;
}

Result ChannelGroup::release()
{
    KIT_ENTER("ChannelGroup::release", "%s", Impl(this).name);
    GroupImpl& self = Impl(this);
    if (Kit::s_System && Kit::s_System->master == &self)
        return kErrInvalidParam;
    Kit::FreeGroup(&self);
    return kOK;
}

Result ChannelGroup::addGroup(ChannelGroup* group)
{
    KIT_ENTER("ChannelGroup::addGroup", "%s %s", Impl(this).name, group ? Impl(group).name : "");
    if (!group || group == this)
        return kErrInvalidParam;
    GroupImpl& self = Impl(this);
    GroupImpl& child = Impl(group);
    if (Kit::Reaches(child.head, self.head))
        return kErrInvalidParam;
    if (child.parent) {
        Kit::Unlink(child.parent->children, &child);
        Kit::Unlink(child.parent->mixer->inputs, child.head);
        Kit::Unlink(child.head->outputs, child.parent->mixer);
    }
    Kit::Connect(self.mixer, child.head);
    self.children.push_back(&child);
    child.parent = &self;
    return kOK;
}

Result ChannelGroup::addDSP(DSP* dsp, void*)
{
    KIT_ENTER("ChannelGroup::addDSP", "%s %s", Impl(this).name, dsp ? Impl(dsp).name : "");
    if (!dsp)
        return kErrInvalidParam;
    GroupImpl& self = Impl(this);
    UnitImpl& unit = Impl(dsp);
    if (!unit.inputs.empty() || !unit.outputs.empty() || unit.kind != UnitKind::Custom)
        return kErrInvalidParam;
    // The new unit goes right after the head: it takes over the head's inputs.
    KitVector<UnitImpl*> below = self.head->inputs;
    Kit::DisconnectAll(self.head, true, false);
    for (UnitImpl* input : below)
        Kit::Connect(&unit, input);
    Kit::Connect(self.head, &unit);
    return kOK;
}

Result ChannelGroup::setVolume(float volume)
{
    KIT_ENTER("ChannelGroup::setVolume", "%s %g", Impl(this).name, static_cast<double>(volume));
    if (!std::isfinite(volume))
        return kErrInvalidParam;
    Impl(this).volume = volume;
    return kOK;
}

Result ChannelGroup::getVolume(float* volume)
{
    KIT_ENTER("ChannelGroup::getVolume", "%s", Impl(this).name);
    if (volume)
        *volume = Impl(this).volume;
    return kOK;
}

Result ChannelGroup::getName(char* name, int length)
{
    KIT_ENTER("ChannelGroup::getName");
    if (!name || length <= 0)
        return kErrInvalidParam;
    CopyName(name, size_t(length), Impl(this).name);
    return kOK;
}

Result ChannelGroup::getDSPHead(DSP** dsp)
{
    KIT_ENTER("ChannelGroup::getDSPHead", "%s", Impl(this).name);
    if (!dsp)
        return kErrInvalidParam;
    *dsp = Impl(this).head;
    return kOK;
}

Result DSP::release()
{
    KIT_ENTER("DSP::release", "%s", Impl(this).name);
    UnitImpl& self = Impl(this);
    if (!Kit::IsEffect(self))
        return kErrInvalidParam;
    // A unit inside a chain leaves its inputs to its outputs.
    Kit::Detach(self);
    Kit::FreeUnit(&self);
    return kOK;
}

Result DSP::remove()
{
    KIT_ENTER("DSP::remove", "%s", Impl(this).name);
    if (!Kit::IsEffect(Impl(this)))
        return kErrInvalidParam;
    Kit::Detach(Impl(this));
    return kOK;
}

Result DSP::addInput(DSP* input, void*)
{
    KIT_ENTER("DSP::addInput", "%s %s", Impl(this).name, input ? Impl(input).name : "");
    if (!input)
        return kErrInvalidParam;
    return Kit::Connect(&Impl(this), &Impl(input)) ? kOK : kErrInvalidParam;
}

Result DSP::disconnectAll(bool inputs, bool outputs)
{
    KIT_ENTER("DSP::disconnectAll", "%s %d %d", Impl(this).name, inputs ? 1 : 0, outputs ? 1 : 0);
    Kit::DisconnectAll(&Impl(this), inputs, outputs);
    return kOK;
}

Result DSP::getNumInputs(int* count)
{
    KIT_ENTER("DSP::getNumInputs", "%s", Impl(this).name);
    if (count)
        *count = static_cast<int>(Impl(this).inputs.size());
    return kOK;
}

Result DSP::getNumOutputs(int* count)
{
    KIT_ENTER("DSP::getNumOutputs", "%s", Impl(this).name);
    if (count)
        *count = static_cast<int>(Impl(this).outputs.size());
    return kOK;
}

Result DSP::getInput(int index, DSP** input, void*)
{
    KIT_ENTER("DSP::getInput", "%s %d", Impl(this).name, index);
    const auto& inputs = Impl(this).inputs;
    if (!input || index < 0 || size_t(index) >= inputs.size())
        return kErrInvalidParam;
    *input = inputs[size_t(index)];
    return kOK;
}

Result DSP::getOutput(int index, DSP** output, void*)
{
    KIT_ENTER("DSP::getOutput", "%s %d", Impl(this).name, index);
    const auto& outputs = Impl(this).outputs;
    if (!output || index < 0 || size_t(index) >= outputs.size())
        return kErrInvalidParam;
    *output = outputs[size_t(index)];
    return kOK;
}

// A unit's switch: set, and read back (a null out-pointer reads nothing).
#define DSP_FLAG(setter, getter, field)                                                                                \
    Result DSP::setter(bool value)                                                                                     \
    {                                                                                                                  \
        KIT_ENTER("DSP::" #setter, "%s %d", Impl(this).name, value ? 1 : 0);                                           \
        Impl(this).field = value;                                                                                      \
        return kOK;                                                                                                    \
    }                                                                                                                  \
    Result DSP::getter(bool* value)                                                                                    \
    {                                                                                                                  \
        KIT_ENTER("DSP::" #getter, "%s", Impl(this).name);                                                             \
        if (value)                                                                                                     \
            *value = Impl(this).field;                                                                                 \
        return kOK;                                                                                                    \
    }
DSP_FLAG(setBypass, getBypass, bypass)
DSP_FLAG(setActive, getActive, active)

Result DSP::reset()
{
    KIT_ENTER("DSP::reset", "%s", Impl(this).name);
    UnitImpl& self = Impl(this);
    if (self.kind == UnitKind::Custom && self.description.reset)
        return static_cast<Result>(self.description.reset(&self.state));
    return kOK;
}

Result DSP::setParameter(int index, float value)
{
    KIT_ENTER("DSP::setParameter", "%s %d %g", Impl(this).name, index, static_cast<double>(value));
    UnitImpl& self = Impl(this);
    if (self.kind != UnitKind::Custom || index < 0 || index >= self.description.numparameters)
        return kErrInvalidParam;
    return self.description.setparameter ? static_cast<Result>(self.description.setparameter(&self.state, index, value))
                                         : kOK;
}

Result DSP::getParameter(int index, float* value, char* valueText, int)
{
    KIT_ENTER("DSP::getParameter", "%s %d", Impl(this).name, index);
    UnitImpl& self = Impl(this);
    if (self.kind != UnitKind::Custom || index < 0 || index >= self.description.numparameters)
        return kErrInvalidParam;
    return self.description.getparameter
               ? static_cast<Result>(self.description.getparameter(&self.state, index, value, valueText))
               : kOK;
}

Result DSP::getInfo(char* name, unsigned* version, int* channels, int* configWidth, int* configHeight)
{
    KIT_ENTER("DSP::getInfo", "%s", Impl(this).name);
    UnitImpl& self = Impl(this);
    if (name)
        CopyName(name, 32, self.name);
    if (version)
        *version = self.description.version;
    if (channels)
        *channels = self.description.channels;
    if (configWidth)
        *configWidth = 0;
    if (configHeight)
        *configHeight = 0;
    return kOK;
}

Result DSP::setUserData(void* data)
{
    KIT_ENTER("DSP::setUserData", "%s", Impl(this).name);
    Impl(this).userData = data;
    return kOK;
}

Result DSP::getUserData(void** data)
{
    KIT_ENTER("DSP::getUserData", "%s", Impl(this).name);
    if (!data)
        return kErrInvalidParam;
    *data = Impl(this).userData;
    return kOK;
}

namespace {
SoundImpl& Impl(Sound* sound)
{
    return *static_cast<SoundImpl*>(sound);
}
ChannelImpl& Impl(Channel* channel)
{
    return *static_cast<ChannelImpl*>(channel);
}

// What an open needs, copied so that a non-blocking open owns it.
struct OpenRequest
{
    const char* name = nullptr;
    std::string nameCopy;
    bool nameIsText = true;
    unsigned mode = 0;
    CreateSoundExInfo info;
    Decode::FileCallbacks files;
};

bool Wants(unsigned mode, unsigned bit)
{
    return (mode & bit) != 0;
}

void FreeSoundData(SoundImpl& sound)
{
    KitFree(sound.data, kMemorySampleData);
    sound.data = nullptr;
    sound.dataBytes = 0;
}

// Fills the sound's data from the decoder: every frame for a sample, or keeps the decoder (stream) or the
// encoded bytes (compressed Vorbis) to decode while playing.
int TakeDecoder(SoundImpl& sound, std::unique_ptr<Decode::Decoder> decoder, std::shared_ptr<Decode::Source> source,
                bool vorbis)
{
    if (decoder->frames > 0xFFFFFFFFull)
        return kErrFileBad;
    sound.channels = decoder->channels;
    sound.frequency = decoder->rate;
    sound.frameCount = unsigned(decoder->frames);
    sound.loopStart = 0;
    sound.loopEnd = sound.frameCount ? sound.frameCount - 1 : 0;
    if (Wants(sound.mode, kModeCreateStream)) {
        sound.format = vorbis ? int(kSoundFormatVorbis) : decoder->format;
        sound.stream = std::move(decoder);
        return kOK;
    }
    if (vorbis && Wants(sound.mode, kModeCreateCompressedSample)) {
        std::vector<uint8_t> bytes;
        const int read = Decode::ReadAll(*source, bytes);
        if (read != kOK)
            return read;
        sound.encoded = Decode::MemorySource(std::move(bytes));
        sound.format = kSoundFormatVorbis;
        return kOK;
    }
    // A sample: everything decoded now.
    const int format = decoder->format;
    const uint64_t bytesPerFrame = uint64_t(Decode::BytesPerSample(format)) * uint64_t(sound.channels);
    const uint64_t bytes = decoder->frames * bytesPerFrame;
    if (bytes > Decode::kMaxDecodedBytes)
        return kErrFileBad;
    void* data = KitAllocate(size_t(std::max<uint64_t>(bytes, 4)), kMemorySampleData);
    if (!data)
        return kErrMemory;
    uint64_t done = 0;
    int result = kOK;
    while (done < decoder->frames) {
        const unsigned want = unsigned(std::min<uint64_t>(decoder->frames - done, 65536));
        unsigned got = 0;
        uint8_t* at = static_cast<uint8_t*>(data) + done * bytesPerFrame;
        if (format != kSoundFormatPCM16 || !decoder->ReadPCM16(reinterpret_cast<int16_t*>(at), want, &got, &result))
            result = decoder->Read(reinterpret_cast<float*>(at), want, &got);
        done += got;
        if (result != kOK || got == 0)
            break;
    }
    if (result != kOK) {
        KitFree(data, kMemorySampleData);
        return result;
    }
    // Data that end before their header said keep what was there.
    sound.frameCount = unsigned(done);
    sound.loopEnd = sound.frameCount ? sound.frameCount - 1 : 0;
    sound.data = data;
    sound.dataBytes = done * bytesPerFrame;
    sound.format = format;
    return kOK;
}

int OpenDecoder(int type, std::shared_ptr<Decode::Source> source, std::unique_ptr<Decode::Decoder>& decoder,
                bool streaming)
{
    return type == kSoundTypeWav ? Decode::OpenWav(std::move(source), decoder)
                                 : Decode::OpenVorbis(std::move(source), decoder, streaming);
}

SoundImpl* NewSound(const std::string& name, unsigned mode)
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    SoundImpl* sound = KitNew<SoundImpl>("Sound " + name);
    if (sound) {
        sound->name = name;
        sound->mode = mode;
    }
    return sound;
}

void DeleteSound(SoundImpl* sound);

int OpenBank(SoundImpl& bank, std::shared_ptr<Decode::Source> source)
{
    std::vector<Decode::BankEntry> entries;
    const int read = Decode::ReadBank(*source, entries);
    if (read != kOK)
        return read;
    bank.type = kSoundTypeBank;
    bank.format = kSoundFormatNone;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Decode::BankEntry& entry = entries[i];
        SoundImpl* sub = NewSound(bank.name + "#" + std::to_string(i), bank.mode);
        if (!sub)
            return kErrMemory;
        sub->parent = &bank;
        {
            std::lock_guard<std::recursive_mutex> guard(State().lock);
            bank.subsounds.push_back(sub);
        }
        auto range = Decode::RangeSource(source, entry.offset, entry.size);
        std::unique_ptr<Decode::Decoder> decoder;
        const bool vorbis = entry.encoding == Decode::kBankVorbis;
        sub->type = vorbis ? kSoundTypeOggVorbis : kSoundTypeRaw;
        const int opened =
            vorbis ? Decode::OpenVorbis(range, decoder)
                   : Decode::OpenPCM(range,
                                     entry.encoding == Decode::kBankPCM16 ? kSoundFormatPCM16 : kSoundFormatPCMFloat,
                                     int(entry.channels), int(entry.rate), decoder);
        if (opened != kOK)
            return opened == kErrFormat ? kErrFileBad : opened;
        // The table and the stream must agree.
        if (decoder->channels != int(entry.channels) || decoder->rate != int(entry.rate) ||
            decoder->frames != entry.frames)
            return kErrFileBad;
        const int taken = TakeDecoder(*sub, std::move(decoder), range, vorbis);
        if (taken != kOK)
            return taken;
    }
    return kOK;
}

int OpenUserSound(SoundImpl& sound, const CreateSoundExInfo& info)
{
    const int bytesPerSample = Decode::BytesPerSample(info.format);
    if (bytesPerSample == 0 || bytesPerSample == 3 || info.numchannels < 1 || info.numchannels > 8 ||
        info.defaultfrequency < 1000 || info.defaultfrequency > 192000)
        return kErrFormat;
    sound.type = kSoundTypeUser;
    sound.channels = info.numchannels;
    sound.frequency = info.defaultfrequency;
    sound.userFormat = info.format;
    sound.format = info.format;
    const uint64_t bytesPerFrame = uint64_t(bytesPerSample) * uint64_t(info.numchannels);
    // An endless stream says 0xFFFFFFFF bytes.
    sound.frameCount = info.length == 0xFFFFFFFFu ? 0 : unsigned(info.length / bytesPerFrame);
    sound.loopEnd = sound.frameCount ? sound.frameCount - 1 : 0;
    sound.pcmRead = info.pcmreadcallback;
    sound.pcmSetPosition = info.pcmsetposcallback;
    if (Wants(sound.mode, kModeCreateStream)) {
        sound.userStream = true;
        return kOK;
    }
    if (sound.frameCount == 0)
        return kErrInvalidParam;
    const uint64_t bytes = uint64_t(sound.frameCount) * bytesPerFrame;
    if (bytes > Decode::kMaxDecodedBytes)
        return kErrInvalidParam;
    // Samples are held as 16-bit or float; the callback fills them now.
    const int held = info.format == kSoundFormatPCM16 ? kSoundFormatPCM16 : kSoundFormatPCMFloat;
    const uint64_t heldBytes =
        uint64_t(sound.frameCount) * uint64_t(Decode::BytesPerSample(held)) * uint64_t(info.numchannels);
    void* data = KitAllocate(size_t(heldBytes), kMemorySampleData);
    if (!data)
        return kErrMemory;
    std::memset(data, 0, size_t(heldBytes));
    if (info.pcmreadcallback) {
        std::vector<uint8_t> raw(static_cast<size_t>(bytes));
        if (info.pcmreadcallback(&sound, raw.data(), unsigned(bytes)) == kOK) {
            if (held == info.format)
                std::memcpy(data, raw.data(), size_t(bytes));
            else
                Decode::ConvertToFloat(raw.data(), info.format, static_cast<float*>(data),
                                       size_t(sound.frameCount) * size_t(info.numchannels));
        }
    }
    sound.data = data;
    sound.dataBytes = heldBytes;
    sound.format = held;
    sound.pcmRead = nullptr;
    return kOK;
}

int OpenSound(SoundImpl& sound, const OpenRequest& request)
{
    const CreateSoundExInfo& info = request.info;
    if (Wants(request.mode, kModeOpenUser))
        return OpenUserSound(sound, info);
    std::shared_ptr<Decode::Source> source;
    const int opened = Decode::OpenFileSource(request.files, request.name, info.fileoffset, info.length, source);
    if (opened != kOK)
        return opened;
    if (Wants(request.mode, kModeOpenRaw) || info.suggestedsoundtype == kSoundTypeRaw) {
        std::unique_ptr<Decode::Decoder> decoder;
        const int raw = Decode::OpenPCM(source, info.format, info.numchannels, info.defaultfrequency, decoder);
        if (raw != kOK)
            return raw;
        sound.type = kSoundTypeRaw;
        return TakeDecoder(sound, std::move(decoder), source, false);
    }
    const int detected = Decode::DetectType(*source);
    const int type = info.suggestedsoundtype ? info.suggestedsoundtype : detected;
    // A suggestion the data do not bear out, or a type the kit does not read.
    if (detected == kSoundTypeUnknown || type != detected)
        return kErrFormat;
    sound.type = type;
    if (type == kSoundTypeBank)
        return OpenBank(sound, source);
    std::unique_ptr<Decode::Decoder> decoding;
    const int decoded = OpenDecoder(type, source, decoding, Wants(sound.mode, kModeCreateStream));
    // The first bytes named the type: data that then do not decode are damaged.
    if (decoded != kOK)
        return decoded == kErrFormat ? kErrFileBad : decoded;
    return TakeDecoder(sound, std::move(decoding), source, type == kSoundTypeOggVorbis);
}

// Ends a playback now: the channel is free again once its end callback returns.
void EndChannel(ChannelImpl& channel)
{
    if (!channel.inUse)
        return;
    // A playback that looped tells how often as it ends (the scene may stop it before the kit closes).
    if (channel.sound && channel.loops > 0)
        Kit::PrintLoops(channel);
    channel.playing = false;
    channel.endPending = false;
    Kit::DisconnectAll(channel.unit, false, true);
    if (channel.callback)
        channel.callback(&channel, kChannelCallbackEnd, nullptr, nullptr);
    channel.inUse = false;
    channel.sound = nullptr;
    channel.dsp = nullptr;
    channel.decoder.reset();
    channel.callback = nullptr;
    channel.userData = nullptr;
}

void DeleteSound(SoundImpl* sound)
{
    // Sound::release joins a non-blocking open before it takes the lock.
    if (sound->loader.joinable())
        sound->loader.join();
    if (Kit::s_System)
        for (ChannelImpl* channel : Kit::s_System->channels)
            if (channel->inUse && channel->sound == sound)
                EndChannel(*channel);
    for (SoundImpl* sub : sound->subsounds) {
        sub->parent = nullptr;
        DeleteSound(sub);
    }
    sound->subsounds.clear();
    if (sound->parent)
        Kit::Unlink(sound->parent->subsounds, sound);
    FreeSoundData(*sound);
    KitDelete(sound);
}

// Calls on a sound whose open has not finished, or failed.
int NotOpen(SoundImpl& sound)
{
    const int state = sound.openState.load();
    if (state == kOpenStateLoading)
        return kErrNotReady;
    return state == kOpenStateError ? sound.openResult : kOK;
}
} // namespace

Result System::createSound(const float* frames, unsigned frameCount, int channels, int frequency, bool loop,
                           Sound** sound)
{
    KIT_ENTER("System::createSound", "%u %d %d %d", frameCount, channels, frequency, loop ? 1 : 0);
    if (!sound)
        return kErrInvalidParam;
    *sound = nullptr;
    if ((!frames && frameCount) || channels < 1 || channels > 8 || frequency <= 0)
        return kErrInvalidParam;
    SoundImpl* created = KitNew<SoundImpl>("Sound");
    if (!created)
        return kErrMemory;
    const size_t bytes = size_t(frameCount) * size_t(channels) * sizeof(float);
    created->data = KitAllocate(bytes ? bytes : sizeof(float), kMemorySampleData);
    if (!created->data) {
        KitDelete(created);
        return kErrMemory;
    }
    if (bytes)
        std::memcpy(created->data, frames, bytes);
    created->dataBytes = bytes;
    created->frameCount = frameCount;
    created->loopEnd = frameCount ? frameCount - 1 : 0;
    created->channels = channels;
    created->frequency = frequency;
    created->loop = loop;
    created->mode = loop ? kModeLoopNormal : kModeLoopOff;
    *sound = created;
    return kOK;
}

Result System::createSound(const char* name, unsigned mode, CreateSoundExInfo* exinfo, Sound** sound)
{
    const bool user = Wants(mode, kModeOpenUser);
    const bool nameIsText = !(exinfo && exinfo->useropen) && name;
    KIT_ENTER("System::createSound", "%s %#x", nameIsText ? name : "", mode);
    if (!sound)
        return kErrInvalidParam;
    *sound = nullptr;
    if (exinfo && exinfo->size != int(sizeof(CreateSoundExInfo)))
        return kErrInvalidParam;
    if (!user && !name)
        return kErrInvalidParam;
    OpenRequest request;
    request.mode = mode;
    if (exinfo)
        request.info = *exinfo;
    request.nameIsText = nameIsText;
    if (nameIsText) {
        request.nameCopy = name;
        request.name = request.nameCopy.c_str();
    } else {
        request.name = name;
    }
    SystemImpl& self = Impl(this);
    if (exinfo && exinfo->useropen)
        request.files = Decode::FileCallbacks{exinfo->useropen, exinfo->userclose, exinfo->userread, exinfo->userseek};
    else if (self.fileOpen)
        request.files = Decode::FileCallbacks{self.fileOpen, self.fileClose, self.fileRead, self.fileSeek};
    else
        request.files = Decode::StdioCallbacks();
    // Sounds named by something other than text (a download) are called by their kind.
    SoundImpl* created = NewSound(nameIsText ? name : "user file", mode);
    if (!created)
        return kErrMemory;
    created->loop = Wants(mode, kModeLoopNormal);
    created->userData = request.info.userdata;
    if (Wants(mode, kModeNonBlocking) && !user) {
        created->openState.store(kOpenStateLoading);
        created->loader = std::thread([created, request = std::move(request)]() mutable {
            if (request.nameIsText)
                request.name = request.nameCopy.c_str();
            const int result = OpenSound(*created, request);
            std::lock_guard<std::recursive_mutex> guard(State().lock);
            created->openResult = result;
            created->openState.store(result == kOK ? kOpenStateReady : kOpenStateError);
        });
        *sound = created;
        return kOK;
    }
    const int result = OpenSound(*created, request);
    if (result != kOK) {
        DeleteSound(created);
        return static_cast<Result>(result);
    }
    *sound = created;
    return kOK;
}

namespace {
// A free channel (a new one while under the limit), cleared of its previous playback and playing into the
// group; null with the result when none is left.
ChannelImpl* TakeChannel(SystemImpl& self, GroupImpl* target, int* result)
{
    ChannelImpl* created = nullptr;
    for (ChannelImpl* candidate : self.channels)
        if (!candidate->inUse) {
            created = candidate;
            break;
        }
    if (!created) {
        const int limit = self.maxChannels > 0 ? self.maxChannels : 4095;
        if (int(self.channels.size()) >= limit) {
            *result = kErrChannelAlloc;
            return nullptr;
        }
        created = KitNew<ChannelImpl>("Channel");
        if (!created) {
            *result = kErrMemory;
            return nullptr;
        }
        created->unit = Kit::NewUnit(UnitKind::Voice, "Channel");
        if (!created->unit) {
            KitDelete(created);
            *result = kErrMemory;
            return nullptr;
        }
        created->unit->channel = created;
        created->index = int(self.channels.size());
        self.channels.push_back(created);
    }
    // Everything of the previous playback goes; the voice unit and index stay.
    ChannelImpl& c = *created;
    UnitImpl* unit = c.unit;
    const int index = c.index;
    c.~ChannelImpl();
    new (&c) ChannelImpl();
    c.unit = unit;
    c.index = index;
    c.group = target;
    Kit::DisconnectAll(unit, false, true);
    Kit::Connect(target->mixer, unit);
    return created;
}

// What every play call checks first; the out-pointer is cleared.
Result PlayChecks(const SystemImpl& self, const void* played, Channel** channel)
{
    if (!played || !channel)
        return kErrInvalidParam;
    *channel = nullptr;
    return self.initialised ? kOK : kErrUninitialized;
}

// A starting playback's levels: a 3D one heard at once gets its 3D levels now, not at the next update.
void StartLevels(SystemImpl& self, ChannelImpl& channel)
{
    if (channel.is3D && !channel.paused)
        Kit::Refresh3D(self, channel);
    else
        Kit::UpdateLevels(channel);
}
} // namespace

Result System::playSound(Sound* sound, ChannelGroup* group, bool paused, Channel** channel)
{
    KIT_ENTER("System::playSound", "%d", paused ? 1 : 0);
    SystemImpl& self = Impl(this);
    if (const Result checked = PlayChecks(self, sound, channel))
        return checked;
    SoundImpl& played = Impl(sound);
    if (const int notOpen = NotOpen(played))
        return static_cast<Result>(notOpen);
    if (played.type == kSoundTypeBank)
        return kErrBadCommand; // a bank plays through its subsounds
    // A compressed sample decodes for each playback.
    std::unique_ptr<Decode::Decoder> decoder;
    if (played.encoded) {
        const int opened = Decode::OpenVorbis(played.encoded, decoder);
        if (opened != kOK)
            return static_cast<Result>(opened);
    }
    // A stream played before starts again from its beginning.
    if (played.stream && played.streamPlayed && played.stream->Seek(0) != kOK)
        return kErrNotReady;
    if (played.userStream && played.pcmSetPosition)
        played.pcmSetPosition(&played, 0, 0, kTimeUnitPCM);
    int taken = kOK;
    ChannelImpl* created = TakeChannel(self, group ? &Impl(group) : self.master, &taken);
    if (!created)
        return static_cast<Result>(taken);
    ChannelImpl& c = *created;
    c.sound = &played;
    c.paused = paused;
    c.mode = played.loop ? kModeLoopNormal : kModeLoopOff;
    c.is3D = Wants(played.mode, kMode3D);
    c.frequency = float(played.frequency);
    c.decoder = std::move(decoder);
    played.streamPlayed = played.stream != nullptr;
    StartLevels(self, c);
    // A paused start is announced when it is unpaused, with the loop mode it has by then.
    if (!paused)
        Kit::Announce(c);
    *channel = created;
    return kOK;
}

Result System::playDSP(DSP* dsp, ChannelGroup* group, bool paused, Channel** channel)
{
    KIT_ENTER("System::playDSP", "%s %d", dsp ? Impl(dsp).name : "", paused ? 1 : 0);
    SystemImpl& self = Impl(this);
    if (const Result checked = PlayChecks(self, dsp, channel))
        return checked;
    UnitImpl& unit = Impl(dsp);
    if (!Kit::IsEffect(unit) || !unit.inputs.empty() || !unit.outputs.empty())
        return kErrInvalidParam;
    // One channel at a time plays a unit: two would share its buffers.
    for (ChannelImpl* playing : self.channels)
        if (playing->inUse && playing->dsp == &unit)
            return kErrInvalidParam;
    int taken = kOK;
    ChannelImpl* created = TakeChannel(self, group ? &Impl(group) : self.master, &taken);
    if (!created)
        return static_cast<Result>(taken);
    created->dsp = &unit;
    created->paused = paused;
    created->frequency = float(Kit::EffectiveRate(self));
    StartLevels(self, *created);
    *channel = created;
    return kOK;
}

Result ChannelGroup::getParentGroup(ChannelGroup** group)
{
    KIT_ENTER("ChannelGroup::getParentGroup");
    if (!group)
        return kErrInvalidParam;
    *group = Impl(this).parent;
    return kOK;
}

Result ChannelGroup::getNumGroups(int* count)
{
    KIT_ENTER("ChannelGroup::getNumGroups");
    if (!count)
        return kErrInvalidParam;
    *count = int(Impl(this).children.size());
    return kOK;
}

Result ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    KIT_ENTER("ChannelGroup::getGroup", "%d", index);
    GroupImpl& self = Impl(this);
    if (!group || index < 0 || size_t(index) >= self.children.size())
        return kErrInvalidParam;
    *group = self.children[size_t(index)];
    return kOK;
}

namespace {
// The channels playing into a group, in channel order.
std::vector<ChannelImpl*> GroupChannels(GroupImpl& group)
{
    std::vector<ChannelImpl*> found;
    if (Kit::s_System)
        for (ChannelImpl* channel : Kit::s_System->channels)
            if (channel->inUse && channel->group == &group)
                found.push_back(channel);
    return found;
}
} // namespace

Result ChannelGroup::getNumChannels(int* count)
{
    KIT_ENTER("ChannelGroup::getNumChannels");
    if (!count)
        return kErrInvalidParam;
    *count = int(GroupChannels(Impl(this)).size());
    return kOK;
}

Result ChannelGroup::getChannel(int index, Channel** channel)
{
    KIT_ENTER("ChannelGroup::getChannel", "%d", index);
    const auto channels = GroupChannels(Impl(this));
    if (!channel || index < 0 || size_t(index) >= channels.size())
        return kErrInvalidParam;
    *channel = channels[size_t(index)];
    return kOK;
}

Result ChannelGroup::setMute(bool mute)
{
    KIT_ENTER("ChannelGroup::setMute", "%d", mute ? 1 : 0);
    Impl(this).mute = mute;
    return kOK;
}

Result ChannelGroup::getMute(bool* mute)
{
    KIT_ENTER("ChannelGroup::getMute");
    if (!mute)
        return kErrInvalidParam;
    *mute = Impl(this).mute;
    return kOK;
}

Result ChannelGroup::setPitch(float pitch)
{
    KIT_ENTER("ChannelGroup::setPitch", "%g", double(pitch));
    if (!std::isfinite(pitch) || pitch < 0)
        return kErrInvalidParam;
    Impl(this).pitch = pitch;
    return kOK;
}

Result ChannelGroup::getPitch(float* pitch)
{
    KIT_ENTER("ChannelGroup::getPitch");
    if (!pitch)
        return kErrInvalidParam;
    *pitch = Impl(this).pitch;
    return kOK;
}

Result ChannelGroup::getWaveData(float* wave, int count, int channelOffset)
{
    KIT_ENTER("ChannelGroup::getWaveData", "%s %d %d", Impl(this).name, count, channelOffset);
    if (!wave || count <= 0 || count > kWaveFrames || channelOffset < 0 || channelOffset >= Kit::OutputChannels())
        return kErrInvalidParam;
    Kit::ReadWave(Impl(this), wave, count, channelOffset);
    return kOK;
}

namespace {
float Window(int type, size_t n, size_t size)
{
    const double x = size > 1 ? double(n) / double(size - 1) : 0.0;
    const double angle = 2.0 * double(kPi) * x;
    switch (type) {
    case kFFTWindowTriangle:
        return float(1.0 - std::fabs(2.0 * x - 1.0));
    case kFFTWindowHamming:
        return float(0.54 - 0.46 * std::cos(angle));
    case kFFTWindowHanning:
        return float(0.5 - 0.5 * std::cos(angle));
    case kFFTWindowBlackman:
        return float(0.42 - 0.5 * std::cos(angle) + 0.08 * std::cos(2 * angle));
    case kFFTWindowBlackmanHarris:
        return float(0.35875 - 0.48829 * std::cos(angle) + 0.14128 * std::cos(2 * angle) -
                     0.01168 * std::cos(3 * angle));
    default:
        return 1.0f;
    }
}

// In-place radix-2 transform; the size is a power of two.
void Transform(std::vector<std::complex<float>>& values)
{
    const size_t size = values.size();
    for (size_t i = 1, j = 0; i < size; ++i) {
        size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    for (size_t length = 2; length <= size; length <<= 1) {
        const double angle = -2.0 * double(kPi) / double(length);
        const std::complex<float> step(float(std::cos(angle)), float(std::sin(angle)));
        for (size_t start = 0; start < size; start += length) {
            std::complex<float> turn(1.0f, 0.0f);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<float> even = values[start + k];
                const std::complex<float> odd = values[start + k + length / 2] * turn;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                turn *= step;
            }
        }
    }
}
} // namespace

Result ChannelGroup::getSpectrum(float* spectrum, int count, int channelOffset, int windowType)
{
    KIT_ENTER("ChannelGroup::getSpectrum", "%s %d %d %d", Impl(this).name, count, channelOffset, windowType);
    const bool powerOfTwo = count > 0 && (count & (count - 1)) == 0;
    if (!spectrum || !powerOfTwo || count < 64 || count > 8192 || channelOffset < 0 ||
        channelOffset >= Kit::OutputChannels() || windowType < 0 || windowType >= kFFTWindowMax)
        return kErrInvalidParam;
    const size_t size = size_t(count) * 2;
    std::vector<float> samples(size);
    Kit::ReadWave(Impl(this), samples.data(), int(size), channelOffset);
    std::vector<std::complex<float>> values(size);
    for (size_t n = 0; n < size; ++n)
        values[n] = samples[n] * Window(windowType, n, size);
    Transform(values);
    for (int k = 0; k < count; ++k)
        spectrum[k] = std::abs(values[size_t(k)]) * 2.0f / float(size);
    return kOK;
}

// Sounds.

#define SOUND_ENTER(method, ...)                                                                                       \
    KIT_ENTER(method __VA_OPT__(, ) __VA_ARGS__);                                                                      \
    SoundImpl& self = Impl(this);                                                                                      \
    if (const int notOpen = NotOpen(self))                                                                             \
        return static_cast<Result>(notOpen);

Result Sound::release()
{
    SoundImpl& self = Impl(this);
    // The open publishes its result under the lock: wait for it outside.
    if (self.loader.joinable())
        self.loader.join();
    KIT_ENTER("Sound::release");
    DeleteSound(&self);
    return kOK;
}

Result Sound::getLength(unsigned* length, unsigned timeUnit)
{
    SOUND_ENTER("Sound::getLength", "%u", timeUnit);
    if (!length)
        return kErrInvalidParam;
    const uint64_t frames = self.frameCount;
    switch (timeUnit) {
    case kTimeUnitPCM:
        *length = unsigned(frames);
        return kOK;
    case kTimeUnitMS:
        *length = self.frequency > 0 ? unsigned(frames * 1000 / uint64_t(self.frequency)) : 0;
        return kOK;
    case kTimeUnitPCMBytes: {
        const int format = self.format == kSoundFormatVorbis ? int(kSoundFormatPCMFloat) : self.format;
        *length = unsigned(std::min<uint64_t>(
            frames * uint64_t(self.channels) * uint64_t(Decode::BytesPerSample(format)), 0xFFFFFFFFu));
        return kOK;
    }
    default:
        return kErrInvalidParam;
    }
}

Result Sound::getFormat(int* type, int* format, int* channels, int* bits)
{
    SOUND_ENTER("Sound::getFormat");
    if (type)
        *type = self.type;
    if (format)
        *format = self.format;
    if (channels)
        *channels = self.channels;
    if (bits)
        *bits = Decode::BytesPerSample(self.format) * 8;
    return kOK;
}

Result Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    SOUND_ENTER("Sound::getDefaults");
    if (frequency)
        *frequency = float(self.frequency);
    if (volume)
        *volume = 1.0f;
    if (pan)
        *pan = 0.0f;
    if (priority)
        *priority = 128;
    return kOK;
}

Result Sound::getNumSubSounds(int* count)
{
    SOUND_ENTER("Sound::getNumSubSounds");
    if (!count)
        return kErrInvalidParam;
    *count = int(self.subsounds.size());
    return kOK;
}

Result Sound::getSubSound(int index, Sound** subsound)
{
    SOUND_ENTER("Sound::getSubSound", "%d", index);
    if (!subsound)
        return kErrInvalidParam;
    *subsound = nullptr;
    if (index < 0 || size_t(index) >= self.subsounds.size())
        return kErrInvalidParam;
    *subsound = self.subsounds[size_t(index)];
    return kOK;
}

Result Sound::getName(char* name, int length)
{
    SOUND_ENTER("Sound::getName");
    if (!name || length <= 0)
        return kErrInvalidParam;
    CopyName(name, size_t(length), self.name.c_str());
    return kOK;
}

Result Sound::getOpenState(int* state, unsigned* percentBuffered, bool* starving)
{
    KIT_ENTER("Sound::getOpenState");
    SoundImpl& self = Impl(this);
    const int current = self.openState.load();
    if (state)
        *state = current;
    if (percentBuffered)
        *percentBuffered = current == kOpenStateReady ? 100 : 0;
    if (starving)
        *starving = false;
    return kOK;
}

Result Sound::setUserData(void* data)
{
    KIT_ENTER("Sound::setUserData");
    Impl(this).userData = data;
    return kOK;
}

Result Sound::getUserData(void** data)
{
    KIT_ENTER("Sound::getUserData");
    if (!data)
        return kErrInvalidParam;
    *data = Impl(this).userData;
    return kOK;
}

Result Sound::lock(unsigned offset, unsigned length, void** first, void** second, unsigned* firstLength,
                   unsigned* secondLength)
{
    SOUND_ENTER("Sound::lock", "%u %u", offset, length);
    if (!first || !second || !firstLength || !secondLength)
        return kErrInvalidParam;
    *first = *second = nullptr;
    *firstLength = *secondLength = 0;
    // Only data held in memory can be written.
    if (!self.data)
        return kErrBadCommand;
    if (offset >= self.dataBytes || length > self.dataBytes)
        return kErrInvalidParam;
    const uint64_t head = std::min<uint64_t>(length, self.dataBytes - offset);
    *first = static_cast<uint8_t*>(self.data) + offset;
    *firstLength = unsigned(head);
    if (head < length) {
        *second = self.data;
        *secondLength = unsigned(length - head);
    }
    return kOK;
}

Result Sound::unlock(void* first, void* second, unsigned firstLength, unsigned secondLength)
{
    SOUND_ENTER("Sound::unlock", "%u %u", firstLength, secondLength);
    auto* begin = static_cast<uint8_t*>(self.data);
    auto inside = [&](void* p, unsigned n) {
        auto* at = static_cast<uint8_t*>(p);
        return !p || (begin && at >= begin && uint64_t(at - begin) + n <= self.dataBytes);
    };
    return inside(first, firstLength) && inside(second, secondLength) ? kOK : kErrInvalidParam;
}

namespace {
// A position in PCM frames from one in frames or milliseconds.
bool ToFrames(const SoundImpl& sound, unsigned value, unsigned unit, uint64_t* frames)
{
    if (unit == kTimeUnitPCM)
        *frames = value;
    else if (unit == kTimeUnitMS)
        *frames = uint64_t(value) * uint64_t(sound.frequency) / 1000;
    else
        return false;
    return true;
}
} // namespace

Result Sound::setLoopPoints(unsigned start, unsigned startUnit, unsigned end, unsigned endUnit)
{
    SOUND_ENTER("Sound::setLoopPoints", "%u %u %u %u", start, startUnit, end, endUnit);
    uint64_t first = 0;
    uint64_t last = 0;
    if (!ToFrames(self, start, startUnit, &first) || !ToFrames(self, end, endUnit, &last))
        return kErrInvalidParam;
    if (first > last || last >= self.frameCount)
        return kErrInvalidParam;
    self.loopStart = unsigned(first);
    self.loopEnd = unsigned(last);
    return kOK;
}

Result Sound::getLoopPoints(unsigned* start, unsigned startUnit, unsigned* end, unsigned endUnit)
{
    SOUND_ENTER("Sound::getLoopPoints");
    auto convert = [&](unsigned frames, unsigned unit, unsigned* out) {
        if (!out)
            return true;
        if (unit == kTimeUnitPCM)
            *out = frames;
        else if (unit == kTimeUnitMS && self.frequency > 0)
            *out = unsigned(uint64_t(frames) * 1000 / uint64_t(self.frequency));
        else
            return false;
        return true;
    };
    return convert(self.loopStart, startUnit, start) && convert(self.loopEnd, endUnit, end) ? kOK : kErrInvalidParam;
}

Result Sound::setMode(unsigned mode)
{
    SOUND_ENTER("Sound::setMode", "%#x", mode);
    if (Wants(mode, kModeLoopNormal))
        self.loop = true;
    else if (Wants(mode, kModeLoopOff))
        self.loop = false;
    if (Wants(mode, kMode3D))
        self.mode = (self.mode & ~unsigned(kMode2D)) | kMode3D;
    else if (Wants(mode, kMode2D))
        self.mode = (self.mode & ~unsigned(kMode3D)) | kMode2D;
    return kOK;
}

Result Sound::getMode(unsigned* mode)
{
    SOUND_ENTER("Sound::getMode");
    if (!mode)
        return kErrInvalidParam;
    *mode = (self.mode & ~unsigned(kModeLoopNormal | kModeLoopOff)) | (self.loop ? kModeLoopNormal : kModeLoopOff);
    return kOK;
}

// Channels: a channel that ended (and whose end callback ran) answers kErrInvalidHandle.

#define CHANNEL_ENTER(method, ...)                                                                                     \
    KIT_ENTER(method __VA_OPT__(, ) __VA_ARGS__);                                                                      \
    ChannelImpl& self = Impl(this);                                                                                    \
    if (!self.inUse)                                                                                                   \
        return kErrInvalidHandle;

#define CHANNEL_GET(method, type, field)                                                                               \
    Result Channel::method(type* value)                                                                                \
    {                                                                                                                  \
        CHANNEL_ENTER("Channel::" #method);                                                                            \
        if (!value)                                                                                                    \
            return kErrInvalidParam;                                                                                   \
        *value = self.field;                                                                                           \
        return kOK;                                                                                                    \
    }

Result Channel::stop()
{
    CHANNEL_ENTER("Channel::stop");
    EndChannel(self);
    return kOK;
}

Result Channel::setVolume(float volume)
{
    CHANNEL_ENTER("Channel::setVolume", "%g", double(volume));
    if (!std::isfinite(volume))
        return kErrInvalidParam;
    self.volume = volume;
    return kOK;
}
CHANNEL_GET(getVolume, float, volume)

Result Channel::setPaused(bool paused)
{
    CHANNEL_ENTER("Channel::setPaused", "%d", paused ? 1 : 0);
    const bool resumes = self.paused && !paused;
    self.paused = paused;
    if (resumes)
        Kit::Announce(self);
    // Heard from now: at its 3D levels, not at those of the start.
    if (resumes && self.is3D && Kit::s_System)
        Kit::Refresh3D(*Kit::s_System, self);
    return kOK;
}
CHANNEL_GET(getPaused, bool, paused)

Result Channel::isPlaying(bool* playing)
{
    CHANNEL_ENTER("Channel::isPlaying");
    if (playing)
        *playing = self.playing;
    return kOK;
}

Result Channel::isVirtual(bool* isVirtual)
{
    CHANNEL_ENTER("Channel::isVirtual");
    if (!isVirtual)
        return kErrInvalidParam;
    *isVirtual = Kit::IsVirtual(self);
    return kOK;
}

Result Channel::setFrequency(float frequency)
{
    CHANNEL_ENTER("Channel::setFrequency", "%g", double(frequency));
    if (!std::isfinite(frequency))
        return kErrInvalidParam;
    self.frequency = frequency;
    return kOK;
}
CHANNEL_GET(getFrequency, float, frequency)

Result Channel::setPan(float pan)
{
    CHANNEL_ENTER("Channel::setPan", "%g", double(pan));
    if (!std::isfinite(pan))
        return kErrInvalidParam;
    self.pan = std::clamp(pan, -1.0f, 1.0f);
    Kit::UpdateLevels(self);
    return kOK;
}
CHANNEL_GET(getPan, float, pan)

Result Channel::setMute(bool mute)
{
    CHANNEL_ENTER("Channel::setMute", "%d", mute ? 1 : 0);
    self.mute = mute;
    return kOK;
}
CHANNEL_GET(getMute, bool, mute)

Result Channel::setPriority(int priority)
{
    CHANNEL_ENTER("Channel::setPriority", "%d", priority);
    if (priority < 0 || priority > 256)
        return kErrInvalidParam;
    self.priority = priority;
    return kOK;
}
CHANNEL_GET(getPriority, int, priority)

Result Channel::setMode(unsigned mode)
{
    CHANNEL_ENTER("Channel::setMode", "%#x", mode);
    if (Wants(mode, kModeLoopNormal))
        self.mode = kModeLoopNormal;
    else if (Wants(mode, kModeLoopOff))
        self.mode = kModeLoopOff;
    if (Wants(mode, kMode3D))
        self.is3D = true;
    else if (Wants(mode, kMode2D))
        self.is3D = false;
    Kit::UpdateLevels(self);
    return kOK;
}

Result Channel::getMode(unsigned* mode)
{
    CHANNEL_ENTER("Channel::getMode");
    if (!mode)
        return kErrInvalidParam;
    *mode = self.mode | (self.is3D ? kMode3D : kMode2D);
    return kOK;
}

Result Channel::setPosition(unsigned position, unsigned timeUnit)
{
    CHANNEL_ENTER("Channel::setPosition", "%u %u", position, timeUnit);
    if (!self.sound)
        return kErrInvalidParam; // a DSP unit has no position
    SoundImpl& sound = *self.sound;
    uint64_t frame = 0;
    if (!ToFrames(sound, position, timeUnit, &frame))
        return kErrInvalidParam;
    if (sound.frameCount > 0 && frame >= sound.frameCount)
        return kErrInvalidParam;
    Decode::Decoder* decoder = self.decoder ? self.decoder.get() : sound.stream.get();
    // A stream whose data cannot be reached yet is not ready to seek.
    if (decoder && decoder->Seek(frame) != kOK)
        return sound.stream ? kErrNotReady : kErrFileBad;
    if (sound.pcmSetPosition) {
        const int moved = sound.pcmSetPosition(&sound, 0, unsigned(frame), kTimeUnitPCM);
        if (moved != kOK)
            return static_cast<Result>(moved);
    }
    self.position = frame;
    return kOK;
}

Result Channel::getPosition(unsigned* position, unsigned timeUnit)
{
    CHANNEL_ENTER("Channel::getPosition", "%u", timeUnit);
    if (!position)
        return kErrInvalidParam;
    if (timeUnit == kTimeUnitPCM)
        *position = unsigned(self.position);
    else if (timeUnit == kTimeUnitMS) {
        const int rate = self.sound ? self.sound->frequency : int(self.frequency);
        *position = rate > 0 ? unsigned(self.position * 1000 / uint64_t(rate)) : 0;
    } else
        return kErrInvalidParam;
    return kOK;
}

Result Channel::setDelay(int type, unsigned high, unsigned low)
{
    CHANNEL_ENTER("Channel::setDelay", "%d %u %u", type, high, low);
    if (type < kDelayDSPClockStart || type >= kDelayMax)
        return kErrInvalidParam;
    self.delayHigh[type] = high;
    self.delayLow[type] = low;
    return kOK;
}

Result Channel::getDelay(int type, unsigned* high, unsigned* low)
{
    CHANNEL_ENTER("Channel::getDelay", "%d", type);
    if (type < kDelayDSPClockStart || type >= kDelayMax)
        return kErrInvalidParam;
    if (high)
        *high = self.delayHigh[type];
    if (low)
        *low = self.delayLow[type];
    return kOK;
}

Result Channel::setChannelGroup(ChannelGroup* group)
{
    CHANNEL_ENTER("Channel::setChannelGroup");
    GroupImpl* target = group ? &Impl(group) : (Kit::s_System ? Kit::s_System->master : nullptr);
    if (!target)
        return kErrInvalidParam;
    Kit::DisconnectAll(self.unit, false, true);
    Kit::Connect(target->mixer, self.unit);
    self.group = target;
    return kOK;
}
CHANNEL_GET(getChannelGroup, ChannelGroup*, group)

Result Channel::getCurrentSound(Sound** sound)
{
    CHANNEL_ENTER("Channel::getCurrentSound");
    if (!sound)
        return kErrInvalidParam;
    *sound = self.sound;
    return kOK;
}
CHANNEL_GET(getIndex, int, index)

Result Channel::setCallback(ChannelCallback callback)
{
    CHANNEL_ENTER("Channel::setCallback");
    self.callback = callback;
    return kOK;
}

Result Channel::setUserData(void* data)
{
    CHANNEL_ENTER("Channel::setUserData");
    self.userData = data;
    return kOK;
}
CHANNEL_GET(getUserData, void*, userData)

Result Channel::set3DAttributes(const Vector* position, const Vector* velocity)
{
    CHANNEL_ENTER("Channel::set3DAttributes");
    if (position)
        self.position3D = *position;
    if (velocity)
        self.velocity3D = *velocity;
    return kOK;
}

Result Channel::get3DAttributes(Vector* position, Vector* velocity)
{
    CHANNEL_ENTER("Channel::get3DAttributes");
    if (position)
        *position = self.position3D;
    if (velocity)
        *velocity = self.velocity3D;
    return kOK;
}

Result Channel::set3DConeOrientation(Vector* orientation)
{
    CHANNEL_ENTER("Channel::set3DConeOrientation");
    if (!orientation)
        return kErrInvalidParam;
    self.cone = *orientation;
    return kOK;
}
CHANNEL_GET(get3DConeOrientation, Vector, cone)

Result Channel::set3DDopplerLevel(float level)
{
    CHANNEL_ENTER("Channel::set3DDopplerLevel", "%g", double(level));
    if (!std::isfinite(level) || level < 0 || level > 5)
        return kErrInvalidParam;
    self.dopplerLevel = level;
    return kOK;
}
CHANNEL_GET(get3DDopplerLevel, float, dopplerLevel)

Result Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    CHANNEL_ENTER("Channel::set3DMinMaxDistance", "%g %g", double(minDistance), double(maxDistance));
    if (!std::isfinite(minDistance) || !std::isfinite(maxDistance) || minDistance < 0 || maxDistance < minDistance)
        return kErrInvalidParam;
    self.minDistance = minDistance;
    self.maxDistance = maxDistance;
    return kOK;
}

Result Channel::get3DMinMaxDistance(float* minDistance, float* maxDistance)
{
    CHANNEL_ENTER("Channel::get3DMinMaxDistance");
    if (minDistance)
        *minDistance = self.minDistance;
    if (maxDistance)
        *maxDistance = self.maxDistance;
    return kOK;
}

Result Channel::set3DPanLevel(float level)
{
    CHANNEL_ENTER("Channel::set3DPanLevel", "%g", double(level));
    if (!std::isfinite(level) || level < 0 || level > 1)
        return kErrInvalidParam;
    self.panLevel = level;
    Kit::UpdateLevels(self);
    return kOK;
}
CHANNEL_GET(get3DPanLevel, float, panLevel)

Result Channel::set3DSpread(float angle)
{
    CHANNEL_ENTER("Channel::set3DSpread", "%g", double(angle));
    if (!std::isfinite(angle) || angle < 0 || angle > 360)
        return kErrInvalidParam;
    self.spread = angle;
    Kit::UpdateLevels(self);
    return kOK;
}
CHANNEL_GET(get3DSpread, float, spread)

Result Channel::setReverbProperties(const ReverbChannelProperties* properties)
{
    CHANNEL_ENTER("Channel::setReverbProperties");
    if (!properties)
        return kErrInvalidParam;
    self.reverb = *properties;
    return kOK;
}
CHANNEL_GET(getReverbProperties, ReverbChannelProperties, reverb)

} // namespace AudioKit

using namespace AudioKit;

void ResetAudioKitStandIn()
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    KitState& s = State();
    s.journal.clear();
    s.failures.clear();
    s.drivers.clear();
    s.debugLevel = 0;
    s.print = nullptr;
    s.manualMixing = false;
    // Callbacks stay while objects allocated through them live.
    if (s.live.empty()) {
        s.alloc = nullptr;
        s.realloc = nullptr;
        s.free = nullptr;
    }
}

std::vector<std::string> GetAudioKitJournal()
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    return State().journal;
}

void ClearAudioKitJournal()
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    State().journal.clear();
}

std::vector<std::string> FindAudioKitCalls(const std::string& prefix)
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    std::vector<std::string> found;
    for (const std::string& line : State().journal)
        if (line.compare(0, prefix.size(), prefix) == 0)
            found.push_back(line);
    return found;
}

void FailAudioKitCall(const std::string& method, int result, int times)
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    State().failures[method] = Failure{result, times};
}

void SetAudioKitDrivers(const std::vector<AudioKitDriver>& drivers)
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    State().drivers = drivers;
    // The chosen driver left the list: the kit falls back to the first.
    if (Kit::s_System && size_t(Kit::s_System->driver) >= drivers.size())
        Kit::s_System->driver = 0;
}

Guid AudioKitGuidFromName(const std::string& name)
{
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, name.data(), name.size());
    uint8_t digest[16];
    MD5Final(&context, digest);
    Guid guid;
    std::memcpy(&guid.data1, digest, 4);
    std::memcpy(&guid.data2, digest + 4, 2);
    std::memcpy(&guid.data3, digest + 6, 2);
    std::memcpy(guid.data4, digest + 8, 8);
    return guid;
}

int ListAudioKitSystemDevices()
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    std::vector<AudioKitDriver> drivers;
    // Under the headless video driver nobody listens: no device is opened.
    const char* video = std::getenv("SDL_VIDEODRIVER");
    const bool headless = video && std::strcmp(video, "offscreen") == 0;
    if (!headless && (SDL_WasInit(SDL_INIT_AUDIO) || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)) {
        static const bool s_QuitAtExit = std::atexit([] { SDL_QuitSubSystem(SDL_INIT_AUDIO); }) == 0;
        (void)s_QuitAtExit;
        const int count = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            if (!name)
                continue;
            AudioKitDriver driver;
            driver.name = name;
            driver.guid = AudioKitGuidFromName(driver.name);
            driver.systemDevice = true;
            drivers.push_back(driver);
        }
    }
    State().drivers = drivers;
    return static_cast<int>(drivers.size());
}

std::vector<std::string> ReportLiveAudioKitObjects()
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    std::vector<std::string> kinds;
    for (const auto& entry : State().live)
        kinds.push_back(entry.second);
    return kinds;
}

void SetAudioKitManualMixing(bool manual)
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    State().manualMixing = manual;
}

bool MixAudioKitBlocks(int count, std::vector<float>* out)
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    SystemImpl* system = Kit::s_System;
    if (!system || !system->initialised)
        return false;
    for (int i = 0; i < count; ++i)
        if (!Kit::MixBlock(*system))
            return false;
    if (out && system->lastOutput) {
        const size_t floats = size_t(system->bufferLength) * SpeakerModeChannels(system->speakerMode);
        out->assign(system->lastOutput, system->lastOutput + floats);
    }
    return true;
}

uint64_t GetAudioKitBlocksMixed()
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    return Kit::s_System ? Kit::s_System->blocksMixed : 0;
}

void SetAudioKitPrintFunction(AudioKitPrintFunction print)
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    State().print = print;
}

int SendAudioKitSystemCallback(int type, void* data1, void* data2)
{
    SystemCallback callback = nullptr;
    System* system = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(State().lock);
        if (Kit::s_System) {
            callback = Kit::s_System->callback;
            system = Kit::s_System;
        }
    }
    if (!system)
        return kErrUninitialized;
    return callback ? callback(system, type, data1, data2) : kOK;
}

AudioKitFileCallbacks GetAudioKitFileCallbacks()
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    AudioKitFileCallbacks callbacks;
    if (Kit::s_System) {
        callbacks.open = Kit::s_System->fileOpen;
        callbacks.close = Kit::s_System->fileClose;
        callbacks.read = Kit::s_System->fileRead;
        callbacks.seek = Kit::s_System->fileSeek;
    }
    return callbacks;
}

std::string DescribeAudioKitGroupTree()
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    std::string out;
    if (Kit::s_System && Kit::s_System->master)
        Kit::Describe(*Kit::s_System->master, out);
    return out;
}

std::vector<std::string> GetAudioKitGroupDSPs(ChannelGroup* group)
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    std::vector<std::string> names;
    if (!group)
        return names;
    GroupImpl& impl = *static_cast<GroupImpl*>(group);
    for (UnitImpl* unit = impl.head; !unit->inputs.empty();) {
        unit = unit->inputs.front();
        if (unit == impl.mixer)
            break;
        names.push_back(unit->name);
    }
    return names;
}
