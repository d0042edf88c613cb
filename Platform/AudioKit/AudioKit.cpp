#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitStandIn.h"

#include "Runtime/Foundation/Hash/MD5.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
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
    std::lock_guard<std::recursive_mutex> guard(State().lock);                                                        \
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
    GroupImpl* parent = nullptr;
    KitVector<GroupImpl*> children;
    SystemImpl* system = nullptr;
};

struct SoundImpl : Sound
{
    float* frames = nullptr;
    unsigned frameCount = 0;
    int channels = 0;
    int frequency = 0;
    bool loop = false;
};

struct ChannelImpl : Channel
{
    SoundImpl* sound = nullptr;
    UnitImpl* unit = nullptr;
    unsigned position = 0;
    float volume = 1.0f;
    bool paused = false;
    bool playing = true;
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
    bool initialised = false;
    bool outputIsDevice = false;
    FileOpenCallback fileOpen = nullptr;
    FileCloseCallback fileClose = nullptr;
    FileReadCallback fileRead = nullptr;
    FileSeekCallback fileSeek = nullptr;
    SystemCallback callback = nullptr;
    RolloffCallback rolloff = nullptr;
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

    // Adds the voice's next frames, scaled by its volume, into out.
    static void AddVoice(ChannelImpl& channel, float* out, unsigned length, int outChannels)
    {
        SoundImpl* sound = channel.sound;
        if (channel.paused || !channel.playing || !sound || sound->frameCount == 0)
            return;
        const float volume = channel.volume;
        const int soundChannels = sound->channels;
        unsigned done = 0;
        while (done < length) {
            const unsigned available = sound->frameCount - channel.position;
            const unsigned run = std::min(available, length - done);
            const float* in = sound->frames + size_t(channel.position) * soundChannels;
            float* target = out + size_t(done) * outChannels;
            if (soundChannels == outChannels) {
                const size_t count = size_t(run) * outChannels;
                for (size_t i = 0; i < count; ++i)
                    target[i] += in[i] * volume;
            } else {
                for (unsigned frame = 0; frame < run; ++frame)
                    for (int c = 0; c < outChannels; ++c)
                        target[size_t(frame) * outChannels + c] +=
                            in[size_t(frame) * soundChannels + std::min(c, soundChannels - 1)] * volume;
            }
            done += run;
            channel.position += run;
            if (channel.position >= sound->frameCount) {
                if (!sound->loop) {
                    channel.playing = false;
                    return;
                }
                channel.position = 0;
            }
        }
    }

    // Renders the unit's output: the sum of its inputs, then its own processing. A unit with one input that
    // feeds nothing else works on that input's buffer instead of copying it.
    static float* Render(UnitImpl* unit, unsigned length, int channels)
    {
        const size_t floats = size_t(length) * channels;
        if (!EnsureBuffers(unit, floats))
            return nullptr;
        float* buffer = nullptr;
        if (unit->inputs.size() == 1 && unit->inputs[0]->kind != UnitKind::Voice &&
            unit->inputs[0]->outputs.size() == 1) {
            buffer = Render(unit->inputs[0], length, channels);
        } else {
            buffer = unit->buffer;
            std::memset(buffer, 0, floats * sizeof(float));
            for (UnitImpl* input : unit->inputs)
                AddInto(input, buffer, length, channels);
        }
        if (!buffer || unit->bypass)
            return buffer;
        if (unit->kind == UnitKind::Head) {
            const float volume = unit->group->volume;
            if (volume != 1.0f)
                for (size_t i = 0; i < floats; ++i)
                    buffer[i] *= volume;
        } else if (unit->kind == UnitKind::Custom && unit->description.read) {
            // The input stays as it was when the effect fails.
            if (unit->description.read(&unit->state, buffer, unit->scratch, length, channels, channels) == kOK)
                return unit->scratch;
        }
        return buffer;
    }

    static void AddInto(UnitImpl* unit, float* out, unsigned length, int channels)
    {
        if (unit->kind == UnitKind::Voice) {
            if (!unit->bypass)
                AddVoice(*unit->channel, out, length, channels);
            return;
        }
        const float* rendered = Render(unit, length, channels);
        if (!rendered)
            return;
        const size_t floats = size_t(length) * channels;
        for (size_t i = 0; i < floats; ++i)
            out[i] += rendered[i];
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
            float peak = system.peak;
            for (size_t i = 0; i < floats; ++i)
                peak = std::max(peak, std::fabs(out[i]));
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
                std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(next - Clock::now(),
                                                                                std::chrono::milliseconds(5)));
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
    KIT_ENTER("System::setSoftwareFormat", "%d %d %d %d %d", sampleRate, format, numOutputChannels,
              maxInputChannels, resampleMethod);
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
    return kOK;
}

Result System::set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                       const Vector* forward, const Vector* up)
{
    auto text = [](const Vector* v) { return v ? std::to_string(v->x) + "," + std::to_string(v->y) + "," +
                                                     std::to_string(v->z)
                                               : std::string("null"); };
    KIT_ENTER("System::set3DListenerAttributes", "%d %s %s %s %s", listener, text(position).c_str(),
              text(velocity).c_str(), text(forward).c_str(), text(up).c_str());
    return listener == 0 ? kOK : kErrInvalidParam;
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
    return Impl(this).initialised ? kOK : kErrUninitialized;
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
    created->frames = static_cast<float*>(KitAllocate(bytes ? bytes : sizeof(float), kMemorySampleData));
    if (!created->frames) {
        KitDelete(created);
        return kErrMemory;
    }
    if (bytes)
        std::memcpy(created->frames, frames, bytes);
    created->frameCount = frameCount;
    created->channels = channels;
    created->frequency = frequency;
    created->loop = loop;
    *sound = created;
    return kOK;
}

Result System::playSound(Sound* sound, ChannelGroup* group, bool paused, Channel** channel)
{
    KIT_ENTER("System::playSound", "%d", paused ? 1 : 0);
    SystemImpl& self = Impl(this);
    if (!sound || !channel)
        return kErrInvalidParam;
    *channel = nullptr;
    if (!self.initialised)
        return kErrUninitialized;
    GroupImpl* target = group ? &Impl(group) : self.master;
    ChannelImpl* created = KitNew<ChannelImpl>("Channel");
    if (!created)
        return kErrMemory;
    created->sound = static_cast<SoundImpl*>(sound);
    created->paused = paused;
    created->unit = Kit::NewUnit(UnitKind::Voice, "Channel");
    if (!created->unit) {
        KitDelete(created);
        return kErrMemory;
    }
    created->unit->channel = created;
    Kit::Connect(target->mixer, created->unit);
    self.channels.push_back(created);
    *channel = created;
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
    if (self.kind != UnitKind::Custom && self.kind != UnitKind::BuiltIn)
        return kErrInvalidParam;
    // A unit inside a chain leaves its inputs to its outputs.
    KitVector<UnitImpl*> inputs = self.inputs;
    KitVector<UnitImpl*> outputs = self.outputs;
    Kit::DisconnectAll(&self, true, true);
    for (UnitImpl* output : outputs)
        for (UnitImpl* input : inputs)
            Kit::Connect(output, input);
    Kit::FreeUnit(&self);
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

Result DSP::setBypass(bool bypass)
{
    KIT_ENTER("DSP::setBypass", "%s %d", Impl(this).name, bypass ? 1 : 0);
    Impl(this).bypass = bypass;
    return kOK;
}

Result DSP::getBypass(bool* bypass)
{
    KIT_ENTER("DSP::getBypass", "%s", Impl(this).name);
    if (bypass)
        *bypass = Impl(this).bypass;
    return kOK;
}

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

Result Sound::release()
{
    KIT_ENTER("Sound::release");
    SoundImpl* self = static_cast<SoundImpl*>(this);
    if (Kit::s_System)
        for (ChannelImpl* channel : Kit::s_System->channels)
            if (channel->sound == self) {
                channel->sound = nullptr;
                channel->playing = false;
            }
    KitFree(self->frames, kMemorySampleData);
    KitDelete(self);
    return kOK;
}

Result Channel::stop()
{
    KIT_ENTER("Channel::stop");
    static_cast<ChannelImpl*>(this)->playing = false;
    return kOK;
}

Result Channel::setVolume(float volume)
{
    KIT_ENTER("Channel::setVolume", "%g", static_cast<double>(volume));
    if (!std::isfinite(volume))
        return kErrInvalidParam;
    static_cast<ChannelImpl*>(this)->volume = volume;
    return kOK;
}

Result Channel::setPaused(bool paused)
{
    KIT_ENTER("Channel::setPaused", "%d", paused ? 1 : 0);
    static_cast<ChannelImpl*>(this)->paused = paused;
    return kOK;
}

Result Channel::isPlaying(bool* playing)
{
    KIT_ENTER("Channel::isPlaying");
    if (playing)
        *playing = static_cast<ChannelImpl*>(this)->playing;
    return kOK;
}

// Not built yet.
Result System::createSound(const char*, unsigned, CreateSoundExInfo*, Sound**)
{
    KIT_ENTER("System::createSound");
    return kErrUnsupported;
}

Result ChannelGroup::getParentGroup(ChannelGroup**)
{
    KIT_ENTER("ChannelGroup::getParentGroup");
    return kErrUnsupported;
}

Result ChannelGroup::getNumGroups(int*)
{
    KIT_ENTER("ChannelGroup::getNumGroups");
    return kErrUnsupported;
}

Result ChannelGroup::getGroup(int, ChannelGroup**)
{
    KIT_ENTER("ChannelGroup::getGroup");
    return kErrUnsupported;
}

Result ChannelGroup::getNumChannels(int*)
{
    KIT_ENTER("ChannelGroup::getNumChannels");
    return kErrUnsupported;
}

Result ChannelGroup::getChannel(int, Channel**)
{
    KIT_ENTER("ChannelGroup::getChannel");
    return kErrUnsupported;
}

Result ChannelGroup::setMute(bool)
{
    KIT_ENTER("ChannelGroup::setMute");
    return kErrUnsupported;
}

Result ChannelGroup::getMute(bool*)
{
    KIT_ENTER("ChannelGroup::getMute");
    return kErrUnsupported;
}

Result ChannelGroup::setPitch(float)
{
    KIT_ENTER("ChannelGroup::setPitch");
    return kErrUnsupported;
}

Result ChannelGroup::getPitch(float*)
{
    KIT_ENTER("ChannelGroup::getPitch");
    return kErrUnsupported;
}

Result Sound::getLength(unsigned*, unsigned)
{
    KIT_ENTER("Sound::getLength");
    return kErrUnsupported;
}

Result Sound::getFormat(int*, int*, int*, int*)
{
    KIT_ENTER("Sound::getFormat");
    return kErrUnsupported;
}

Result Sound::getDefaults(float*, float*, float*, int*)
{
    KIT_ENTER("Sound::getDefaults");
    return kErrUnsupported;
}

Result Sound::getNumSubSounds(int*)
{
    KIT_ENTER("Sound::getNumSubSounds");
    return kErrUnsupported;
}

Result Sound::getSubSound(int, Sound**)
{
    KIT_ENTER("Sound::getSubSound");
    return kErrUnsupported;
}

Result Sound::getName(char*, int)
{
    KIT_ENTER("Sound::getName");
    return kErrUnsupported;
}

Result Sound::getOpenState(int*, unsigned*, bool*)
{
    KIT_ENTER("Sound::getOpenState");
    return kErrUnsupported;
}

Result Sound::setUserData(void*)
{
    KIT_ENTER("Sound::setUserData");
    return kErrUnsupported;
}

Result Sound::getUserData(void**)
{
    KIT_ENTER("Sound::getUserData");
    return kErrUnsupported;
}

Result Sound::lock(unsigned, unsigned, void**, void**, unsigned*, unsigned*)
{
    KIT_ENTER("Sound::lock");
    return kErrUnsupported;
}

Result Sound::unlock(void*, void*, unsigned, unsigned)
{
    KIT_ENTER("Sound::unlock");
    return kErrUnsupported;
}

Result Sound::setLoopPoints(unsigned, unsigned, unsigned, unsigned)
{
    KIT_ENTER("Sound::setLoopPoints");
    return kErrUnsupported;
}

Result Sound::getLoopPoints(unsigned*, unsigned, unsigned*, unsigned)
{
    KIT_ENTER("Sound::getLoopPoints");
    return kErrUnsupported;
}

Result Sound::setMode(unsigned)
{
    KIT_ENTER("Sound::setMode");
    return kErrUnsupported;
}

Result Sound::getMode(unsigned*)
{
    KIT_ENTER("Sound::getMode");
    return kErrUnsupported;
}

Result Channel::getVolume(float*)
{
    KIT_ENTER("Channel::getVolume");
    return kErrUnsupported;
}

Result Channel::getPaused(bool*)
{
    KIT_ENTER("Channel::getPaused");
    return kErrUnsupported;
}

Result Channel::isVirtual(bool*)
{
    KIT_ENTER("Channel::isVirtual");
    return kErrUnsupported;
}

Result Channel::setFrequency(float)
{
    KIT_ENTER("Channel::setFrequency");
    return kErrUnsupported;
}

Result Channel::getFrequency(float*)
{
    KIT_ENTER("Channel::getFrequency");
    return kErrUnsupported;
}

Result Channel::setPan(float)
{
    KIT_ENTER("Channel::setPan");
    return kErrUnsupported;
}

Result Channel::getPan(float*)
{
    KIT_ENTER("Channel::getPan");
    return kErrUnsupported;
}

Result Channel::setMute(bool)
{
    KIT_ENTER("Channel::setMute");
    return kErrUnsupported;
}

Result Channel::getMute(bool*)
{
    KIT_ENTER("Channel::getMute");
    return kErrUnsupported;
}

Result Channel::setPriority(int)
{
    KIT_ENTER("Channel::setPriority");
    return kErrUnsupported;
}

Result Channel::getPriority(int*)
{
    KIT_ENTER("Channel::getPriority");
    return kErrUnsupported;
}

Result Channel::setMode(unsigned)
{
    KIT_ENTER("Channel::setMode");
    return kErrUnsupported;
}

Result Channel::getMode(unsigned*)
{
    KIT_ENTER("Channel::getMode");
    return kErrUnsupported;
}

Result Channel::setPosition(unsigned, unsigned)
{
    KIT_ENTER("Channel::setPosition");
    return kErrUnsupported;
}

Result Channel::getPosition(unsigned*, unsigned)
{
    KIT_ENTER("Channel::getPosition");
    return kErrUnsupported;
}

Result Channel::setDelay(int, unsigned, unsigned)
{
    KIT_ENTER("Channel::setDelay");
    return kErrUnsupported;
}

Result Channel::getDelay(int, unsigned*, unsigned*)
{
    KIT_ENTER("Channel::getDelay");
    return kErrUnsupported;
}

Result Channel::setChannelGroup(ChannelGroup*)
{
    KIT_ENTER("Channel::setChannelGroup");
    return kErrUnsupported;
}

Result Channel::getChannelGroup(ChannelGroup**)
{
    KIT_ENTER("Channel::getChannelGroup");
    return kErrUnsupported;
}

Result Channel::getCurrentSound(Sound**)
{
    KIT_ENTER("Channel::getCurrentSound");
    return kErrUnsupported;
}

Result Channel::getIndex(int*)
{
    KIT_ENTER("Channel::getIndex");
    return kErrUnsupported;
}

Result Channel::setCallback(ChannelCallback)
{
    KIT_ENTER("Channel::setCallback");
    return kErrUnsupported;
}

Result Channel::setUserData(void*)
{
    KIT_ENTER("Channel::setUserData");
    return kErrUnsupported;
}

Result Channel::getUserData(void**)
{
    KIT_ENTER("Channel::getUserData");
    return kErrUnsupported;
}

Result Channel::set3DAttributes(const Vector*, const Vector*)
{
    KIT_ENTER("Channel::set3DAttributes");
    return kErrUnsupported;
}

Result Channel::get3DAttributes(Vector*, Vector*)
{
    KIT_ENTER("Channel::get3DAttributes");
    return kErrUnsupported;
}

Result Channel::set3DConeOrientation(Vector*)
{
    KIT_ENTER("Channel::set3DConeOrientation");
    return kErrUnsupported;
}

Result Channel::get3DConeOrientation(Vector*)
{
    KIT_ENTER("Channel::get3DConeOrientation");
    return kErrUnsupported;
}

Result Channel::set3DDopplerLevel(float)
{
    KIT_ENTER("Channel::set3DDopplerLevel");
    return kErrUnsupported;
}

Result Channel::get3DDopplerLevel(float*)
{
    KIT_ENTER("Channel::get3DDopplerLevel");
    return kErrUnsupported;
}

Result Channel::set3DMinMaxDistance(float, float)
{
    KIT_ENTER("Channel::set3DMinMaxDistance");
    return kErrUnsupported;
}

Result Channel::get3DMinMaxDistance(float*, float*)
{
    KIT_ENTER("Channel::get3DMinMaxDistance");
    return kErrUnsupported;
}

Result Channel::set3DPanLevel(float)
{
    KIT_ENTER("Channel::set3DPanLevel");
    return kErrUnsupported;
}

Result Channel::get3DPanLevel(float*)
{
    KIT_ENTER("Channel::get3DPanLevel");
    return kErrUnsupported;
}

Result Channel::set3DSpread(float)
{
    KIT_ENTER("Channel::set3DSpread");
    return kErrUnsupported;
}

Result Channel::get3DSpread(float*)
{
    KIT_ENTER("Channel::get3DSpread");
    return kErrUnsupported;
}

Result Channel::setReverbProperties(const ReverbChannelProperties*)
{
    KIT_ENTER("Channel::setReverbProperties");
    return kErrUnsupported;
}

Result Channel::getReverbProperties(ReverbChannelProperties*)
{
    KIT_ENTER("Channel::getReverbProperties");
    return kErrUnsupported;
}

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
