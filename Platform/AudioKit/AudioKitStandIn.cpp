// The kit-wide state (memory, journal, injected failures, debug output), result texts, and the controls that
// tests and the player use on the stand-in.
#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Platform/AudioKit/AudioKitObjects.h"

#include "Runtime/Foundation/Hash/MD5.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace AudioKit {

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

int Enter(const char* method, const char* format, ...)
{
    char arguments[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(arguments, sizeof(arguments), format, args);
    va_end(args);
    return EnterLine(method, std::string(method) + ' ' + arguments);
}

void CopyName(char* destination, size_t capacity, const char* name)
{
    if (capacity == 0)
        return;
    std::strncpy(destination, name ? name : "", capacity - 1);
    destination[capacity - 1] = '\0';
}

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

} // namespace AudioKit

using namespace AudioKit;

void ResetAudioKitStandIn()
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    KitState& s = State();
    s.journal.clear();
    s.failures.clear();
    s.drivers.clear();
    s.recordDrivers.clear();
    s.recordDriversListed = false;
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
        AudioKitDriver standard;
        standard.name = kAudioKitDefaultOutputName;
        standard.guid = AudioKitGuidFromName(standard.name);
        standard.systemDevice = true;
        standard.systemDefault = true;
        drivers.push_back(standard);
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
