// Sounds: opening them from files, memory or the user's callbacks (samples, compressed samples, streams and
// banks), and the sounds' own calls.
#include "Platform/AudioKit/AudioKitObjects.h"

#include <cstring>

namespace AudioKit {

namespace {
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
} // namespace

int NotOpen(SoundImpl& sound)
{
    const int state = sound.openState.load();
    if (state == kOpenStateLoading)
        return kErrNotReady;
    return state == kOpenStateError ? sound.openResult : kOK;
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
    Kit::ForgetRecordedSound(self);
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

} // namespace AudioKit
