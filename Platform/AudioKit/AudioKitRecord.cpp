// Recording: the record drivers (the system's capture devices through SDL2 audio capture, or those a test lists)
// and the recordings that write what a device captures into a user sound held in memory.
#include "Platform/AudioKit/AudioKitObjects.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace AudioKit {
namespace {

// Lists the system's capture devices once, unless a test listed its drivers.
const std::vector<AudioKitRecordDriver>& RecordDrivers()
{
    if (!State().recordDriversListed)
        ListAudioKitRecordDevices();
    return State().recordDrivers;
}

const AudioKitRecordDriver* FindRecordDriver(int id)
{
    const auto& drivers = RecordDrivers();
    if (id < 0 || size_t(id) >= drivers.size())
        return nullptr;
    return &drivers[size_t(id)];
}

RecordingImpl* FindRecording(SystemImpl& system, int id)
{
    for (RecordingImpl* recording : system.recordings)
        if (recording->driver == id)
            return recording;
    return nullptr;
}

// The device writes the sound's own format and channels at its rate: SDL2 converts from what it captures.
bool OpenCaptureDevice(RecordingImpl& recording, const AudioKitRecordDriver& driver, int index)
{
    const SoundImpl& sound = *recording.sound;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = sound.frequency;
    want.format = sound.format == kSoundFormatPCM16 ? AUDIO_S16SYS : AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(sound.channels);
    want.samples = 1024;
    want.callback = &Kit::CaptureCallback;
    want.userdata = &recording;
    const char* name = SDL_GetAudioDeviceName(index, 1);
    if (!name || driver.name != name)
        return false;
    recording.device = SDL_OpenAudioDevice(name, 1, &want, &have, 0);
    if (recording.device == 0)
        return false;
    SDL_PauseAudioDevice(recording.device, 0);
    return true;
}

} // namespace

// The device's thread hands over what it captured: written at the recording's position under the kit's lock.
void Kit::CaptureCallback(void* data, Uint8* stream, int bytes)
{
    auto* recording = static_cast<RecordingImpl*>(data);
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    if (!recording->recording || !recording->sound || bytes <= 0)
        return;
    SoundImpl& sound = *recording->sound;
    const uint64_t frameBytes = uint64_t(Decode::BytesPerSample(sound.format)) * uint64_t(sound.channels);
    const uint64_t frames = frameBytes ? sound.dataBytes / frameBytes : 0;
    if (frames == 0) {
        recording->recording = false;
        return;
    }
    uint64_t left = uint64_t(bytes) / frameBytes;
    const Uint8* from = stream;
    while (left > 0 && recording->recording) {
        if (recording->position >= frames) {
            if (!recording->loop) {
                recording->recording = false;
                break;
            }
            recording->position = 0;
        }
        const uint64_t run = std::min(left, frames - recording->position);
        std::memcpy(static_cast<uint8_t*>(sound.data) + recording->position * frameBytes, from,
                    size_t(run * frameBytes));
        recording->position += run;
        from += run * frameBytes;
        left -= run;
        if (recording->position >= frames && !recording->loop)
            recording->recording = false;
    }
}

void Kit::StopRecording(RecordingImpl& recording)
{
    recording.recording = false;
    recording.sound = nullptr;
    if (recording.device == 0)
        return;
    // The device's thread takes the lock to write: let it go while the device closes.
    State().lock.unlock();
    SDL_CloseAudioDevice(recording.device);
    State().lock.lock();
    recording.device = 0;
}

void Kit::EndRecordings(SystemImpl& system)
{
    for (RecordingImpl* recording : system.recordings) {
        StopRecording(*recording);
        KitDelete(recording);
    }
    system.recordings.clear();
}

void Kit::ForgetRecordedSound(const SoundImpl& sound)
{
    if (!s_System)
        return;
    for (RecordingImpl* recording : s_System->recordings)
        if (recording->sound == &sound) {
            recording->recording = false;
            recording->sound = nullptr;
        }
}

Result System::getRecordNumDrivers(int* count)
{
    KIT_ENTER("System::getRecordNumDrivers");
    if (!count)
        return kErrInvalidParam;
    *count = static_cast<int>(RecordDrivers().size());
    return kOK;
}

Result System::getRecordDriverInfo(int id, char* name, int nameLength, Guid* guid)
{
    KIT_ENTER("System::getRecordDriverInfo", "%d", id);
    const AudioKitRecordDriver* driver = FindRecordDriver(id);
    if (!driver)
        return kErrInvalidParam;
    if (name && nameLength > 0)
        CopyName(name, size_t(nameLength), driver->name.c_str());
    if (guid)
        *guid = driver->guid;
    return kOK;
}

Result System::getRecordDriverCaps(int id, unsigned* caps, int* minFrequency, int* maxFrequency)
{
    KIT_ENTER("System::getRecordDriverCaps", "%d", id);
    const AudioKitRecordDriver* driver = FindRecordDriver(id);
    if (!driver)
        return kErrInvalidParam;
    if (caps)
        *caps = driver->caps;
    if (minFrequency)
        *minFrequency = driver->minFrequency;
    if (maxFrequency)
        *maxFrequency = driver->maxFrequency;
    return kOK;
}

Result System::recordStart(int id, Sound* sound, bool loop)
{
    KIT_ENTER("System::recordStart", "%d %d", id, loop ? 1 : 0);
    SystemImpl& self = Impl(this);
    if (!self.initialised)
        return kErrUninitialized;
    const AudioKitRecordDriver* driver = FindRecordDriver(id);
    if (!driver || !sound)
        return kErrInvalidParam;
    SoundImpl& target = Impl(sound);
    // Only a user sound held in memory can be written into.
    if (target.type != kSoundTypeUser || !target.data || target.dataBytes == 0 || target.parent)
        return kErrFormat;
    RecordingImpl* recording = FindRecording(self, id);
    if (!recording) {
        recording = KitNew<RecordingImpl>("Recording");
        if (!recording)
            return kErrMemory;
        recording->driver = id;
        self.recordings.push_back(recording);
    }
    const AudioKitRecordDriver copy = *driver;
    Kit::StopRecording(*recording);
    recording->sound = &target;
    recording->loop = loop;
    recording->position = 0;
    recording->recording = true;
    if (copy.systemDevice && !OpenCaptureDevice(*recording, copy, id)) {
        recording->recording = false;
        recording->sound = nullptr;
        return kErrOutputInit;
    }
    return kOK;
}

Result System::recordStop(int id)
{
    KIT_ENTER("System::recordStop", "%d", id);
    SystemImpl& self = Impl(this);
    if (!FindRecordDriver(id))
        return kErrInvalidParam;
    if (RecordingImpl* recording = FindRecording(self, id))
        Kit::StopRecording(*recording);
    return kOK;
}

Result System::getRecordPosition(int id, unsigned* position)
{
    KIT_ENTER("System::getRecordPosition", "%d", id);
    if (!position)
        return kErrInvalidParam;
    if (!FindRecordDriver(id))
        return kErrInvalidParam;
    const RecordingImpl* recording = FindRecording(Impl(this), id);
    *position = recording ? unsigned(recording->position) : 0;
    return kOK;
}

Result System::isRecording(int id, bool* recording)
{
    KIT_ENTER("System::isRecording", "%d", id);
    if (!recording)
        return kErrInvalidParam;
    if (!FindRecordDriver(id))
        return kErrInvalidParam;
    const RecordingImpl* found = FindRecording(Impl(this), id);
    *recording = found && found->recording;
    return kOK;
}

} // namespace AudioKit

using namespace AudioKit;

void SetAudioKitRecordDrivers(const std::vector<AudioKitRecordDriver>& drivers)
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    State().recordDrivers = drivers;
    State().recordDriversListed = true;
}

int ListAudioKitRecordDevices()
{
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    std::vector<AudioKitRecordDriver> drivers;
    bool ready = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    if (!ready && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        static const bool s_QuitAtExit = std::atexit([] { SDL_QuitSubSystem(SDL_INIT_AUDIO); }) == 0;
        (void)s_QuitAtExit;
        ready = true;
    }
    if (ready) {
        const int count = SDL_GetNumAudioDevices(1);
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 1);
            AudioKitRecordDriver driver;
            driver.name = name ? name : "";
            driver.guid = AudioKitGuidFromName(driver.name);
            driver.systemDevice = true;
            drivers.push_back(driver);
        }
    }
    State().recordDrivers = drivers;
    State().recordDriversListed = true;
    return static_cast<int>(drivers.size());
}
