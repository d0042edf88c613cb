// The system: its settings, its life (init, update, close) and its output, a system device through SDL2 or a
// thread mixing at real-time pace into nothing.
#include "Platform/AudioKit/AudioKitObjects.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace AudioKit {

SystemImpl* Kit::s_System = nullptr;

int Kit::EffectiveRate(const SystemImpl& system)
{
    if (system.rate)
        return system.rate;
    const auto& drivers = State().drivers;
    if (system.outputIsDevice && system.driver >= 0 && size_t(system.driver) < drivers.size())
        return drivers[size_t(system.driver)].sampleRate;
    return kNoSoundRate;
}

// One block through the graph into the output; the clock advances by its length. Under the lock.
bool Kit::MixBlock(SystemImpl& system)
{
    if (!system.initialised || !system.soundcard)
        return false;
    const unsigned length = system.bufferLength;
    const int channels = SpeakerModeChannels(system.speakerMode);
    BeginReverbBlock(system, length, channels);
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
        float peak = 0.0f;
        for (; i < floats; ++i)
            peak = std::max(peak, std::fabs(out[i]));
        for (float lane : lanes)
            peak = std::max(peak, lane);
        system.peak = std::max(system.peak, peak);
        KeepSecondPeak(system, peak);
        if (State().debugLevel >= 1)
            TrackFrequency(system, out, length, channels);
    }
    system.clock += length;
    ++system.blocksMixed;
    return true;
}

// A block counts towards the second of mix clock it starts in; the close tells the last second completed, so a
// run shows how loud its mix ended as well as its loudest moment.
void Kit::KeepSecondPeak(SystemImpl& system, float blockPeak)
{
    const uint64_t rate = uint64_t(std::max(EffectiveRate(system), 1));
    const int64_t second = int64_t(system.clock / rate);
    if (second > system.completedSecond + 1) {
        system.completedSecond = second - 1;
        system.completedSecondPeak = system.secondPeak;
        system.secondPeak = 0.0f;
    }
    system.secondPeak = std::max(system.secondPeak, blockPeak);
}

// Counts the zero crossings of the mix (its channels summed) and how long it sounded: the frames between
// sounding samples, through quiet stretches shorter than 10 ms (a tone passing zero) but not longer ones.
void Kit::TrackFrequency(SystemImpl& system, const float* out, unsigned length, int channels)
{
    constexpr float kSounding = 1e-4f; // -80 dB
    const uint64_t gap = uint64_t(EffectiveRate(system)) / 100;
    for (unsigned frame = 0; frame < length; ++frame) {
        float sample = 0.0f;
        for (int c = 0; c < channels; ++c)
            sample += out[size_t(frame) * size_t(channels) + size_t(c)];
        if (std::fabs(sample) > kSounding) {
            const uint64_t at = system.clock + frame;
            if (system.sounded && at - system.lastSounding <= gap)
                system.soundingFrames += at - system.lastSounding;
            system.sounded = true;
            system.lastSounding = at;
        }
        const bool negative = sample < 0.0f;
        if (system.sounded && negative != system.lastNegative)
            ++system.crossings;
        system.lastNegative = negative;
    }
}

// The frequency of what was mixed, by its zero crossings over the time it sounded; 0 when it never did.
double Kit::DominantFrequency(const SystemImpl& system)
{
    if (system.soundingFrames == 0)
        return 0.0;
    return double(system.crossings) / 2.0 * double(EffectiveRate(system)) / double(system.soundingFrames);
}

void Kit::MixingThread(SystemImpl* system)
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
void Kit::DeviceCallback(void* data, Uint8* stream, int bytes)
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

bool Kit::OpenDevice(SystemImpl& system, const char* name)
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

std::string Kit::DescribeOpenedDevice(const AudioKitDriver& driver)
{
    const char* backend = SDL_GetCurrentAudioDriver();
    const std::string through = std::string(" on SDL's ") + (backend ? backend : "unknown") + " driver";
    if (!driver.systemDefault)
        return "device \"" + driver.name + "\"" + through;
    // Not every SDL2 back-end can tell which device the default is.
    char* name = nullptr;
    SDL_AudioSpec spec{};
    std::string described = "default device";
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) {
        described += std::string(" \"") + name + "\"";
        SDL_free(name);
    }
    return described + through;
}

void Kit::CloseDevice(SystemImpl& system)
{
    if (system.device == 0)
        return;
    // The device's thread takes the lock to mix: let it go while the device closes.
    State().lock.unlock();
    SDL_CloseAudioDevice(system.device);
    State().lock.lock();
    system.device = 0;
}

void Kit::StopThread(SystemImpl& system)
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

void Kit::Close(SystemImpl& system)
{
    if (!system.initialised)
        return;
    StopThread(system);
    CloseDevice(system);
    EndRecordings(system);
    for (ChannelImpl* channel : system.channels) {
        if (channel->inUse && channel->playing && channel->sound)
            PrintLoops(*channel);
        // Playbacks the mixer ended whose end no update has heard yet.
        if (channel->inUse && (channel->playing || channel->endPending) && channel->sound)
            PrintPlayed(*channel);
    }
    Print("AudioKit: %llu blocks mixed, peak %.2f", static_cast<unsigned long long>(system.blocksMixed),
          static_cast<double>(system.peak));
    if (system.completedSecond >= 0)
        Print("AudioKit: peak %.4f from %lld s to %lld s", static_cast<double>(system.completedSecondPeak),
              static_cast<long long>(system.completedSecond), static_cast<long long>(system.completedSecond + 1));
    Print("AudioKit: dominant frequency %.0f Hz", DominantFrequency(system));
    for (ChannelImpl* channel : system.channels)
        FreeChannel(channel);
    system.channels.clear();
    if (system.master)
        FreeGroup(system.master);
    system.master = nullptr;
    FreeUnit(system.soundcard);
    system.soundcard = nullptr;
    FreeUnit(system.reverbUnit);
    system.reverbUnit = nullptr;
    system.initialised = false;
}

void Kit::Describe(const GroupImpl& group, std::string& out)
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
    // 3D reverbs the caller left go with their system.
    for (ReverbImpl* reverb : self.reverbs)
        KitDelete(reverb);
    self.reverbs.clear();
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
    self.reverbUnit = Kit::NewUnit(UnitKind::Reverb, "SFX Reverb");
    if (!self.soundcard || !self.master || !self.reverbUnit)
        return kErrMemory;
    Kit::Connect(self.soundcard, self.master->head);
    Kit::Connect(self.soundcard, self.reverbUnit);
    self.clock = 0;
    self.blocksMixed = 0;
    self.peak = 0.0f;
    self.secondPeak = 0.0f;
    self.completedSecondPeak = 0.0f;
    self.completedSecond = -1;
    self.crossings = 0;
    self.soundingFrames = 0;
    self.sounded = false;
    self.lastNegative = false;
    self.initialised = true;
    std::string opened = "null";
    if (self.outputIsDevice && drivers[size_t(self.driver)].systemDevice && !State().manualMixing) {
        const AudioKitDriver& driver = drivers[size_t(self.driver)];
        if (!Kit::OpenDevice(self, driver.systemDefault ? nullptr : driver.name.c_str())) {
            Kit::FreeGroup(self.master);
            Kit::FreeUnit(self.soundcard);
            Kit::FreeUnit(self.reverbUnit);
            self.master = nullptr;
            self.soundcard = nullptr;
            self.reverbUnit = nullptr;
            self.initialised = false;
            return kErrOutputInit;
        }
        opened = Kit::DescribeOpenedDevice(driver);
    } else {
        if (self.outputIsDevice)
            opened = drivers[size_t(self.driver)].name;
        if (!State().manualMixing)
            self.mixingThread = std::thread(&Kit::MixingThread, &self);
    }
    Print("AudioKit: output %s, %d Hz, %d channels", opened.c_str(), Kit::EffectiveRate(self),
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
    Kit::WeighReverbs(self);
    Kit::AnnounceReverbs(self);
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

} // namespace AudioKit
