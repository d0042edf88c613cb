// Sounds from data: WAV, Ogg Vorbis and sample banks in each mode (sample, compressed sample, stream), user and
// raw sounds, subsounds, sample locks, non-blocking opens, channels (end callback, voices, delays, positions,
// loops), damaged data, and the debug lines.
#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Platform/AudioKit/Writer/AudioKitMemoryFiles.h"
#include "Platform/AudioKit/Writer/AudioKitWriter.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

using namespace AudioKit;
using namespace AudioKitWriter;

namespace {
constexpr unsigned kBlock = 256;
constexpr int kRate = 48000;

std::vector<std::string> g_Lines;
void Capture(const char* line)
{
    g_Lines.emplace_back(line);
}

struct CallbackCall
{
    Channel* channel;
    int type;
};
std::vector<CallbackCall> g_Callbacks;
int RecordCallback(Channel* channel, int type, void*, void*)
{
    g_Callbacks.push_back({channel, type});
    // The channel is still valid inside its end callback.
    void* data = nullptr;
    EXPECT_EQ(channel->getUserData(&data), kOK);
    return 0;
}

// Every frame of Ogg Vorbis bytes as libvorbisfile decodes them.
std::vector<float> DecodeVorbis(const std::vector<uint8_t>& bytes)
{
    OggVorbis_File file;
    std::vector<float> out;
    if (ov_open_callbacks(nullptr, &file, reinterpret_cast<const char*>(bytes.data()), long(bytes.size()),
                          OV_CALLBACKS_NOCLOSE) != 0)
        return out;
    const int channels = ov_info(&file, -1)->channels;
    for (;;) {
        float** planes = nullptr;
        int section = 0;
        const long n = ov_read_float(&file, &planes, 4096, &section);
        if (n <= 0)
            break;
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                out.push_back(planes[c][i]);
    }
    ov_clear(&file);
    return out;
}

std::vector<float> Quantise16(const std::vector<float>& samples)
{
    std::vector<float> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = float(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f)) / 32768.0f;
    return out;
}
} // namespace

class AudioKitSoundTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetAudioKitStandIn();
        MemoryFiles::Reset();
        SetAudioKitManualMixing(true);
        g_Lines.clear();
        g_Callbacks.clear();
        ASSERT_EQ(System_Create(&m_System), kOK);
        ASSERT_EQ(MemoryFiles::Install(m_System), kOK);
        ASSERT_EQ(m_System->setDSPBufferSize(kBlock, 2), kOK);
        ASSERT_EQ(m_System->setSoftwareFormat(kRate, kSoundFormatPCMFloat, 0, 0, kResamplerLinear), kOK);
    }
    void Init(int voices = 32) { ASSERT_EQ(m_System->init(voices, 0, nullptr), kOK); }
    void TearDown() override
    {
        if (m_System) {
            EXPECT_EQ(m_System->release(), kOK);
        }
        EXPECT_EQ(ReportLiveAudioKitObjects(), std::vector<std::string>());
        EXPECT_EQ(MemoryFiles::OpenCount(), 0);
        ResetAudioKitStandIn();
    }

    Result Create(const std::string& name, unsigned mode, Sound** sound, int suggested = 0)
    {
        CreateSoundExInfo info;
        info.size = sizeof(info);
        info.suggestedsoundtype = suggested;
        return m_System->createSound(name.c_str(), mode, &info, sound);
    }

    // Plays the sound alone and gathers the output until the channel ends (at most `blocks` blocks).
    std::vector<float> PlayToEnd(Sound* sound, int blocks, Channel** played = nullptr)
    {
        Channel* channel = nullptr;
        EXPECT_EQ(m_System->playSound(sound, nullptr, false, &channel), kOK);
        EXPECT_EQ(channel->setCallback(&RecordCallback), kOK);
        if (played)
            *played = channel;
        std::vector<float> all;
        for (int i = 0; i < blocks && g_Callbacks.empty(); ++i) {
            std::vector<float> out;
            EXPECT_TRUE(MixAudioKitBlocks(1, &out));
            all.insert(all.end(), out.begin(), out.end());
            EXPECT_EQ(m_System->update(), kOK);
        }
        return all;
    }

    System* m_System = nullptr;
};

// Every reader in every mode plays what the data hold, then ends.
TEST_F(AudioKitSoundTest, EachFormatPlaysItsSamplesInEveryMode)
{
    const size_t frames = 3000;
    const std::vector<float> tone = MakeTone(frames, 2, kRate);
    std::vector<uint8_t> ogg;
    ASSERT_TRUE(EncodeOggVorbis(tone.data(), frames, 2, kRate, 0.4f, ogg));
    const std::vector<float> oggFrames = DecodeVorbis(ogg);
    ASSERT_EQ(oggFrames.size(), tone.size());
    std::vector<uint8_t> wav16, wavFloat, bank16, bankFloat, bankVorbis;
    ASSERT_TRUE(EncodeWav(tone.data(), frames, 2, kRate, false, wav16));
    ASSERT_TRUE(EncodeWav(tone.data(), frames, 2, kRate, true, wavFloat));
    BankSubsound sub;
    sub.channels = 2;
    sub.rate = kRate;
    sub.samples = tone;
    ASSERT_TRUE(WriteSoundBank({sub}, bank16));
    sub.encoding = kBankFloat;
    ASSERT_TRUE(WriteSoundBank({sub}, bankFloat));
    sub.encoding = kBankVorbis;
    ASSERT_TRUE(WriteSoundBank({sub}, bankVorbis));

    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        int type;
        const std::vector<float> expected;
        float tolerance;
        bool bank;
    };
    const Case cases[] = {
        {"a.wav", &wav16, kSoundTypeWav, Quantise16(tone), 1.0f / 32768, false},
        {"f.wav", &wavFloat, kSoundTypeWav, tone, 0, false},
        {"a.ogg", &ogg, kSoundTypeOggVorbis, oggFrames, 1e-6f, false},
        {"a.bank", &bank16, kSoundTypeBank, Quantise16(tone), 1.0f / 32768, true},
        {"f.bank", &bankFloat, kSoundTypeBank, tone, 0, true},
        {"v.bank", &bankVorbis, kSoundTypeBank, oggFrames, 1e-6f, true},
    };
    Init();
    for (const Case& c : cases) {
        MemoryFiles::Files()[c.name] = *c.bytes;
        for (unsigned mode : {kModeCreateSample, kModeCreateCompressedSample, kModeCreateStream}) {
            SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
            g_Callbacks.clear();
            Sound* sound = nullptr;
            ASSERT_EQ(Create(c.name, mode | kModeLoopOff, &sound), kOK);
            int type = 0;
            ASSERT_EQ(sound->getFormat(&type, nullptr, nullptr, nullptr), kOK);
            EXPECT_EQ(type, c.type);
            Sound* playable = sound;
            int subsounds = -1;
            ASSERT_EQ(sound->getNumSubSounds(&subsounds), kOK);
            EXPECT_EQ(subsounds, c.bank ? 1 : 0);
            if (c.bank) {
                ASSERT_EQ(sound->getSubSound(0, &playable), kOK);
            }
            unsigned length = 0;
            ASSERT_EQ(playable->getLength(&length, kTimeUnitPCM), kOK);
            EXPECT_EQ(length, frames);
            ASSERT_EQ(playable->getLength(&length, kTimeUnitMS), kOK);
            EXPECT_EQ(length, 62u);
            float frequency = 0;
            ASSERT_EQ(playable->getDefaults(&frequency, nullptr, nullptr, nullptr), kOK);
            EXPECT_EQ(frequency, float(kRate));

            const std::vector<float> out = PlayToEnd(playable, 40);
            ASSERT_EQ(g_Callbacks.size(), 1u);
            EXPECT_EQ(g_Callbacks[0].type, kChannelCallbackEnd);
            ASSERT_GE(out.size(), c.expected.size());
            float worst = 0;
            for (size_t i = 0; i < c.expected.size(); ++i)
                worst = std::max(worst, std::fabs(out[i] - c.expected[i]));
            EXPECT_LE(worst, c.tolerance);
            for (size_t i = c.expected.size(); i < out.size(); ++i)
                ASSERT_EQ(out[i], 0.0f) << "after the end, at " << i;
            EXPECT_EQ(sound->release(), kOK);
        }
    }
}

TEST_F(AudioKitSoundTest, ABankOpensEachSubsoundAndReleasesThemWithIt)
{
    std::vector<BankSubsound> subs(3);
    const int rates[] = {8000, 22050, 44100};
    for (int i = 0; i < 3; ++i) {
        subs[size_t(i)].encoding = BankEncoding(i + 1);
        subs[size_t(i)].channels = i + 1;
        subs[size_t(i)].rate = rates[i];
        subs[size_t(i)].samples = MakeTone(size_t(1000 * (i + 1)), i + 1, rates[i]);
    }
    std::vector<uint8_t> bank;
    ASSERT_TRUE(WriteSoundBank(subs, bank));
    // The bank sits inside a larger file: the creation record names its range.
    std::vector<uint8_t> file(100, 0xEE);
    file.insert(file.end(), bank.begin(), bank.end());
    file.resize(file.size() + 50, 0xEE);
    MemoryFiles::Files()["res"] = file;
    Init();
    const size_t baseline = ReportLiveAudioKitObjects().size();
    CreateSoundExInfo info;
    info.size = sizeof(info);
    info.fileoffset = 100;
    info.length = unsigned(bank.size());
    info.suggestedsoundtype = kSoundTypeBank;
    Sound* sound = nullptr;
    ASSERT_EQ(m_System->createSound("res", kModeCreateSample, &info, &sound), kOK);
    int count = 0;
    ASSERT_EQ(sound->getNumSubSounds(&count), kOK);
    ASSERT_EQ(count, 3);
    for (int i = 0; i < 3; ++i) {
        Sound* sub = nullptr;
        ASSERT_EQ(sound->getSubSound(i, &sub), kOK);
        int channels = 0;
        int format = 0;
        unsigned length = 0;
        float frequency = 0;
        ASSERT_EQ(sub->getFormat(nullptr, &format, &channels, nullptr), kOK);
        ASSERT_EQ(sub->getLength(&length, kTimeUnitPCM), kOK);
        ASSERT_EQ(sub->getDefaults(&frequency, nullptr, nullptr, nullptr), kOK);
        EXPECT_EQ(channels, i + 1);
        EXPECT_EQ(length, unsigned(1000 * (i + 1)));
        EXPECT_EQ(frequency, float(rates[i]));
        EXPECT_EQ(format, i == 0 ? kSoundFormatPCM16 : kSoundFormatPCMFloat);
    }
    Sound* none = nullptr;
    EXPECT_EQ(sound->getSubSound(3, &none), kErrInvalidParam);
    // Playing a subsound, then releasing the bank, ends the channel and frees every subsound.
    Sound* first = nullptr;
    ASSERT_EQ(sound->getSubSound(0, &first), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(first, nullptr, false, &channel), kOK);
    ASSERT_EQ(channel->setCallback(&RecordCallback), kOK);
    EXPECT_EQ(sound->release(), kOK);
    EXPECT_EQ(g_Callbacks.size(), 1u);
    // What stays is the channel and its voice unit, ready for the next playback.
    EXPECT_EQ(ReportLiveAudioKitObjects().size(), baseline + 2);
}

TEST_F(AudioKitSoundTest, LockGivesTwoRangesWhenItWrapsAndOnlySamplesLock)
{
    std::vector<uint8_t> wav;
    const std::vector<float> ramp = {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f};
    ASSERT_TRUE(EncodeWav(ramp.data(), ramp.size(), 1, kRate, false, wav));
    MemoryFiles::Files()["r.wav"] = wav;
    Init();
    Sound* sound = nullptr;
    ASSERT_EQ(Create("r.wav", kModeCreateSample, &sound), kOK);
    unsigned bytes = 0;
    ASSERT_EQ(sound->getLength(&bytes, kTimeUnitPCMBytes), kOK);
    ASSERT_EQ(bytes, 16u);
    void* first = nullptr;
    void* second = nullptr;
    unsigned firstLength = 0, secondLength = 0;
    // 6 samples from sample 5: 3 at the end, 3 from the start.
    ASSERT_EQ(sound->lock(10, 12, &first, &second, &firstLength, &secondLength), kOK);
    ASSERT_EQ(firstLength, 6u);
    ASSERT_EQ(secondLength, 6u);
    EXPECT_EQ(static_cast<uint8_t*>(first) - static_cast<uint8_t*>(second), 10);
    EXPECT_EQ(static_cast<int16_t*>(first)[0], int16_t(std::lround(0.625 * 32767)));
    static_cast<int16_t*>(second)[0] = 1234;
    EXPECT_EQ(sound->unlock(first, second, firstLength, secondLength), kOK);
    ASSERT_EQ(sound->lock(0, 2, &first, &second, &firstLength, &secondLength), kOK);
    EXPECT_EQ(static_cast<int16_t*>(first)[0], 1234);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(sound->lock(16, 2, &first, &second, &firstLength, &secondLength), kErrInvalidParam);
    EXPECT_EQ(sound->lock(0, 18, &first, &second, &firstLength, &secondLength), kErrInvalidParam);
    EXPECT_EQ(sound->release(), kOK);

    Sound* stream = nullptr;
    ASSERT_EQ(Create("r.wav", kModeCreateStream, &stream), kOK);
    EXPECT_EQ(stream->lock(0, 2, &first, &second, &firstLength, &secondLength), kErrBadCommand);
    EXPECT_EQ(stream->release(), kOK);
}

namespace {
std::atomic<bool> g_Gate{false};
int GatedOpen(const char* name, int unicode, unsigned* size, void** handle, void** user)
{
    while (!g_Gate.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return MemoryFiles::Open(name, unicode, size, handle, user);
}

int WaitForOpen(Sound* sound)
{
    int state = kOpenStateLoading;
    for (int i = 0; i < 5000 && state == kOpenStateLoading; ++i) {
        EXPECT_EQ(sound->getOpenState(&state, nullptr, nullptr), kOK);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return state;
}
} // namespace

TEST_F(AudioKitSoundTest, NonBlockingOpensReportTheirStateAndRefuseUseUntilReady)
{
    std::vector<uint8_t> ogg;
    const auto tone = MakeTone(2000, 1, kRate);
    ASSERT_TRUE(EncodeOggVorbis(tone.data(), 2000, 1, kRate, 0.3f, ogg));
    MemoryFiles::Files()["n.ogg"] = ogg;
    std::vector<uint8_t> damaged = ogg;
    damaged.resize(60);
    MemoryFiles::Files()["d.ogg"] = damaged;
    ASSERT_EQ(m_System->setFileSystem(&GatedOpen, &MemoryFiles::Close, &MemoryFiles::Read, &MemoryFiles::Seek, nullptr,
                                      nullptr, -1),
              kOK);
    Init();
    g_Gate = false;
    Sound* sound = nullptr;
    ASSERT_EQ(Create("n.ogg", kModeCreateSample | kModeNonBlocking, &sound), kOK);
    int state = -1;
    ASSERT_EQ(sound->getOpenState(&state, nullptr, nullptr), kOK);
    EXPECT_EQ(state, kOpenStateLoading);
    unsigned length = 0;
    EXPECT_EQ(sound->getLength(&length, kTimeUnitPCM), kErrNotReady);
    Channel* channel = nullptr;
    EXPECT_EQ(m_System->playSound(sound, nullptr, false, &channel), kErrNotReady);
    Sound* damagedSound = nullptr;
    ASSERT_EQ(Create("d.ogg", kModeCreateSample | kModeNonBlocking, &damagedSound), kOK);
    g_Gate = true;
    EXPECT_EQ(WaitForOpen(sound), kOpenStateReady);
    ASSERT_EQ(sound->getLength(&length, kTimeUnitPCM), kOK);
    EXPECT_EQ(length, 2000u);
    EXPECT_EQ(WaitForOpen(damagedSound), kOpenStateError);
    EXPECT_EQ(damagedSound->getLength(&length, kTimeUnitPCM), kErrFileBad);
    EXPECT_EQ(damagedSound->release(), kOK);
    // Released while still opening: the open finishes first, nothing is left.
    g_Gate = false;
    Sound* abandoned = nullptr;
    ASSERT_EQ(Create("n.ogg", kModeCreateStream | kModeNonBlocking, &abandoned), kOK);
    std::thread release([&] { EXPECT_EQ(abandoned->release(), kOK); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    g_Gate = true;
    release.join();
    EXPECT_EQ(sound->release(), kOK);
}

TEST_F(AudioKitSoundTest, StopCallsTheEndCallbackAndFreesTheVoiceForTheNextPlayback)
{
    const float frames[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    Init(2);
    Sound* sound = nullptr;
    ASSERT_EQ(m_System->createSound(frames, 4, 1, kRate, true, &sound), kOK);
    Channel* a = nullptr;
    Channel* b = nullptr;
    Channel* c = nullptr;
    ASSERT_EQ(m_System->playSound(sound, nullptr, true, &a), kOK);
    ASSERT_EQ(m_System->playSound(sound, nullptr, true, &b), kOK);
    // Every voice is busy.
    EXPECT_EQ(m_System->playSound(sound, nullptr, true, &c), kErrChannelAlloc);
    EXPECT_EQ(c, nullptr);
    ASSERT_EQ(a->setCallback(&RecordCallback), kOK);
    ASSERT_EQ(a->stop(), kOK);
    ASSERT_EQ(g_Callbacks.size(), 1u);
    EXPECT_EQ(g_Callbacks[0].channel, a);
    EXPECT_EQ(g_Callbacks[0].type, kChannelCallbackEnd);
    // An ended channel is gone for its holders; its voice serves the next playback.
    bool playing = true;
    EXPECT_EQ(a->isPlaying(&playing), kErrInvalidHandle);
    EXPECT_EQ(a->stop(), kErrInvalidHandle);
    ASSERT_EQ(m_System->playSound(sound, nullptr, true, &c), kOK);
    EXPECT_EQ(g_Callbacks.size(), 1u);
    int index = -1;
    ASSERT_EQ(c->getIndex(&index), kOK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(sound->release(), kOK);
}

TEST_F(AudioKitSoundTest, DelaysStartAndEndOnTheirClockFrame)
{
    const float ones[64] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                            1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                            1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(m_System->setDSPBufferSize(8, 2), kOK);
    Init();
    Sound* sound = nullptr;
    ASSERT_EQ(m_System->createSound(ones, 64, 1, kRate, true, &sound), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(sound, nullptr, false, &channel), kOK);
    ASSERT_EQ(channel->setCallback(&RecordCallback), kOK);
    ASSERT_EQ(channel->setDelay(kDelayDSPClockStart, 0, 5), kOK);
    ASSERT_EQ(channel->setDelay(kDelayDSPClockEnd, 0, 11), kOK);
    unsigned high = 9, low = 0;
    ASSERT_EQ(channel->getDelay(kDelayDSPClockEnd, &high, &low), kOK);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 11u);
    std::vector<float> heard;
    for (int i = 0; i < 3; ++i) {
        std::vector<float> out;
        ASSERT_TRUE(MixAudioKitBlocks(1, &out));
        for (size_t f = 0; f < out.size(); f += 2)
            heard.push_back(out[f]);
    }
    const std::vector<float> expected = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(heard, expected);
    // The mixer's end reaches the callback at the next update, not on the mixing thread.
    EXPECT_TRUE(g_Callbacks.empty());
    ASSERT_EQ(m_System->update(), kOK);
    EXPECT_EQ(g_Callbacks.size(), 1u);
    unsigned position = 0;
    EXPECT_EQ(channel->getPosition(&position, kTimeUnitPCM), kErrInvalidHandle);
    EXPECT_EQ(sound->release(), kOK);
}

TEST_F(AudioKitSoundTest, PositionsLoopsAndSettersOfAStream)
{
    const auto tone = MakeTone(4800, 1, kRate);
    std::vector<uint8_t> wav;
    ASSERT_TRUE(EncodeWav(tone.data(), 4800, 1, kRate, true, wav));
    MemoryFiles::Files()["s.wav"] = wav;
    Init();
    Sound* sound = nullptr;
    ASSERT_EQ(Create("s.wav", kModeCreateStream | kModeLoopNormal, &sound), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(sound, nullptr, false, &channel), kOK);
    ASSERT_EQ(channel->setPosition(50, kTimeUnitMS), kOK);
    unsigned position = 0;
    ASSERT_EQ(channel->getPosition(&position, kTimeUnitPCM), kOK);
    EXPECT_EQ(position, 2400u);
    EXPECT_EQ(channel->setPosition(4800, kTimeUnitPCM), kErrInvalidParam);
    std::vector<float> out;
    ASSERT_TRUE(MixAudioKitBlocks(1, &out));
    EXPECT_NEAR(out[0], tone[2400], 1e-6);
    // Looping wraps to the start; loop off then lets it end.
    ASSERT_TRUE(MixAudioKitBlocks(10, &out));
    ASSERT_EQ(channel->getPosition(&position, kTimeUnitPCM), kOK);
    EXPECT_EQ(position, (2400u + 11 * kBlock) % 4800u);
    ASSERT_EQ(channel->setMode(kModeLoopOff), kOK);
    ASSERT_EQ(channel->setCallback(&RecordCallback), kOK);
    ASSERT_TRUE(MixAudioKitBlocks(20, &out));
    ASSERT_EQ(m_System->update(), kOK);
    EXPECT_EQ(g_Callbacks.size(), 1u);

    // Values the mixer does not use yet are kept for their getters.
    ASSERT_EQ(m_System->playSound(sound, nullptr, true, &channel), kOK);
    const Vector where{1, 2, 3}, speed{4, 5, 6};
    ASSERT_EQ(channel->set3DAttributes(&where, &speed), kOK);
    ASSERT_EQ(channel->set3DMinMaxDistance(2, 30), kOK);
    ReverbChannelProperties reverb{-100, -200, 1};
    ASSERT_EQ(channel->setReverbProperties(&reverb), kOK);
    Vector gotWhere, gotSpeed;
    float low = 0, high = 0;
    ReverbChannelProperties gotReverb;
    ASSERT_EQ(channel->get3DAttributes(&gotWhere, &gotSpeed), kOK);
    ASSERT_EQ(channel->get3DMinMaxDistance(&low, &high), kOK);
    ASSERT_EQ(channel->getReverbProperties(&gotReverb), kOK);
    EXPECT_EQ(gotWhere.z, 3);
    EXPECT_EQ(gotSpeed.x, 4);
    EXPECT_EQ(high, 30);
    EXPECT_EQ(gotReverb.room, -200);
    EXPECT_EQ(channel->set3DMinMaxDistance(-1, -5), kErrInvalidParam);
    bool isVirtual = true;
    ASSERT_EQ(channel->isVirtual(&isVirtual), kOK);
    EXPECT_FALSE(isVirtual);
    EXPECT_EQ(sound->release(), kOK);
}

// Below zero the frames a sound holds in memory play backwards: samples, and compressed samples of PCM data
// (decoded at open), whatever their format. A stream and a compressed Vorbis sample decode only forwards: they
// hold silent where they stand.
TEST_F(AudioKitSoundTest, SoundsInMemoryPlayBackwardsAndDecodersHold)
{
    const size_t frames = 3000;
    const std::vector<float> tone = MakeTone(frames, 1, kRate);
    std::vector<uint8_t> ogg, wav;
    ASSERT_TRUE(EncodeOggVorbis(tone.data(), frames, 1, kRate, 0.4f, ogg));
    ASSERT_TRUE(EncodeWav(tone.data(), frames, 1, kRate, false, wav));
    MemoryFiles::Files()["r.ogg"] = ogg;
    MemoryFiles::Files()["r.wav"] = wav;
    struct Case
    {
        const char* name;
        unsigned mode;
        std::vector<float> expected; // forwards; empty when the playback holds
        float tolerance;
    };
    const Case cases[] = {
        {"r.wav", kModeCreateSample, Quantise16(tone), 1e-6f},
        {"r.wav", kModeCreateCompressedSample, Quantise16(tone), 1e-6f},
        {"r.ogg", kModeCreateSample, DecodeVorbis(ogg), 1e-6f},
        {"r.wav", kModeCreateStream, {}, 0},
        {"r.ogg", kModeCreateStream, {}, 0},
        {"r.ogg", kModeCreateCompressedSample, {}, 0},
    };
    Init();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        if (!c.expected.empty()) {
            ASSERT_EQ(c.expected.size(), frames);
        }
        Sound* sound = nullptr;
        ASSERT_EQ(Create(c.name, c.mode | kModeLoopOff, &sound), kOK);
        Channel* channel = nullptr;
        ASSERT_EQ(m_System->playSound(sound, nullptr, true, &channel), kOK);
        ASSERT_EQ(channel->setPosition(unsigned(frames - 1), kTimeUnitPCM), kOK);
        ASSERT_EQ(channel->setFrequency(-float(kRate)), kOK);
        ASSERT_EQ(channel->setPaused(false), kOK);
        std::vector<float> out;
        for (size_t block = 0; block < frames / kBlock + 2; ++block) {
            std::vector<float> mixed;
            ASSERT_TRUE(MixAudioKitBlocks(1, &mixed));
            out.insert(out.end(), mixed.begin(), mixed.end());
        }
        bool playing = false;
        ASSERT_EQ(channel->isPlaying(&playing), kOK);
        if (c.expected.empty()) {
            EXPECT_EQ(out, std::vector<float>(out.size(), 0.0f));
            EXPECT_TRUE(playing);
            unsigned position = 0;
            ASSERT_EQ(channel->getPosition(&position, kTimeUnitPCM), kOK);
            EXPECT_EQ(position, frames - 1);
            ASSERT_EQ(channel->stop(), kOK);
        } else {
            // The first output frame that is not the sound's frame in reverse order, then silence.
            size_t wrong = 0;
            while (wrong < out.size() / 2 &&
                   std::fabs(out[2 * wrong] - (wrong < frames ? c.expected[frames - 1 - wrong] : 0.0f)) <= c.tolerance)
                ++wrong;
            EXPECT_EQ(wrong, out.size() / 2);
            EXPECT_FALSE(playing);
        }
        ASSERT_EQ(m_System->update(), kOK);
        EXPECT_EQ(sound->release(), kOK);
    }
}

TEST_F(AudioKitSoundTest, AStreamThatBreaksWhilePlayingEndsItsChannel)
{
    const auto tone = MakeTone(40000, 2, kRate);
    std::vector<uint8_t> wav;
    ASSERT_TRUE(EncodeWav(tone.data(), 40000, 2, kRate, true, wav));
    MemoryFiles::Files()["b.wav"] = wav;
    Init();
    Sound* sound = nullptr;
    ASSERT_EQ(Create("b.wav", kModeCreateStream, &sound), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(sound, nullptr, false, &channel), kOK);
    ASSERT_EQ(channel->setCallback(&RecordCallback), kOK);
    ASSERT_TRUE(MixAudioKitBlocks(2));
    MemoryFiles::FailReadsFrom(wav.size() / 2);
    // 100 blocks are less than the sound: only the broken read can end it.
    ASSERT_TRUE(MixAudioKitBlocks(100));
    ASSERT_EQ(m_System->update(), kOK);
    ASSERT_EQ(g_Callbacks.size(), 1u);
    EXPECT_EQ(sound->release(), kOK);
}

// A stream whose bytes arrive while it plays (a download): it opens from what is there, is silent while it waits
// and then plays every frame, as libvorbisfile decodes the whole file.
TEST_F(AudioKitSoundTest, AStreamWaitsForBytesThatHaveNotArrived)
{
    const auto tone = MakeTone(3 * 48000, 2, kRate);
    std::vector<uint8_t> ogg;
    ASSERT_TRUE(EncodeOggVorbis(tone.data(), 3 * 48000, 2, kRate, 0.4f, ogg));
    const std::vector<float> expected = DecodeVorbis(ogg);
    MemoryFiles::Files()["d.ogg"] = ogg;
    Init();
    // Before the headers have arrived the stream is not ready to open.
    MemoryFiles::ArrivedUpTo(100);
    Sound* sound = nullptr;
    EXPECT_EQ(Create("d.ogg", kModeCreateStream, &sound), kErrNotReady);
    MemoryFiles::ArrivedUpTo(ogg.size() / 3);
    ASSERT_EQ(Create("d.ogg", kModeCreateStream, &sound), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(sound, nullptr, false, &channel), kOK);
    ASSERT_EQ(channel->setCallback(&RecordCallback), kOK);
    std::vector<float> heard;
    for (int block = 0; block < 1000 && g_Callbacks.empty(); ++block) {
        if (block == 300)
            MemoryFiles::ArrivedUpTo(ogg.size());
        std::vector<float> out;
        ASSERT_TRUE(MixAudioKitBlocks(1, &out));
        heard.insert(heard.end(), out.begin(), out.end());
        ASSERT_EQ(m_System->update(), kOK);
    }
    ASSERT_EQ(g_Callbacks.size(), 1u);
    // Silence while waiting sits between the frames (the longest silent run): compare without it.
    size_t firstPart = 0, resume = 0;
    for (size_t i = 0; i + 1 < heard.size();) {
        size_t j = i;
        while (j + 1 < heard.size() && heard[j] == 0 && heard[j + 1] == 0)
            j += 2;
        if (j - i > resume - firstPart) {
            firstPart = i;
            resume = j;
        }
        i = j == i ? i + 2 : j;
    }
    ASSERT_GT(resume - firstPart, 2 * size_t(kBlock)) << "the stream waited";
    ASSERT_LT(firstPart, expected.size());
    std::vector<float> joined(heard.begin(), heard.begin() + long(firstPart));
    joined.insert(joined.end(), heard.begin() + long(resume),
                  heard.begin() + long(resume + expected.size() - firstPart));
    float worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        if (std::fabs(joined[i] - expected[i]) > worst) {
            worst = std::fabs(joined[i] - expected[i]);
            worstAt = i;
        }
    EXPECT_LE(worst, 1e-6f) << "at " << worstAt << " of " << expected.size() << ", gap " << firstPart << " to "
                            << resume;
    EXPECT_EQ(sound->release(), kOK);
}

// Data that decode to no frame make an empty sample: a looping playback of it ends at once (it read past its data).
TEST_F(AudioKitSoundTest, AnEmptySampleEndsAtOnceEvenWhenLooping)
{
    std::vector<uint8_t> wav;
    ASSERT_TRUE(EncodeWav(nullptr, 0, 2, kRate, false, wav));
    MemoryFiles::Files()["empty.wav"] = wav;
    Init();
    Sound* sound = nullptr;
    ASSERT_EQ(Create("empty.wav", kModeCreateSample | kModeLoopNormal, &sound), kOK);
    unsigned length = 1;
    ASSERT_EQ(sound->getLength(&length, kTimeUnitPCM), kOK);
    EXPECT_EQ(length, 0u);
    const auto out = PlayToEnd(sound, 3);
    EXPECT_EQ(g_Callbacks.size(), 1u);
    EXPECT_EQ(out, std::vector<float>(2 * kBlock, 0.0f));
    EXPECT_EQ(sound->release(), kOK);
}

namespace {
int g_UserReads = 0;
int FillHalf(Sound*, void* data, unsigned length)
{
    ++g_UserReads;
    auto* out = static_cast<int16_t*>(data);
    for (unsigned i = 0; i < length / 2; ++i)
        out[i] = 16384;
    return 0;
}
} // namespace

TEST_F(AudioKitSoundTest, UserSoundsTakeTheirDataFromTheReadCallback)
{
    Init();
    for (unsigned mode : {kModeCreateSample, kModeCreateStream}) {
        SCOPED_TRACE(mode);
        g_UserReads = 0;
        g_Callbacks.clear();
        CreateSoundExInfo info;
        info.size = sizeof(info);
        info.numchannels = 2;
        info.defaultfrequency = kRate;
        info.format = kSoundFormatPCM16;
        info.length = 600 * 2 * 2;
        info.pcmreadcallback = &FillHalf;
        Sound* sound = nullptr;
        ASSERT_EQ(m_System->createSound("clip", mode | kModeOpenUser, &info, &sound), kOK);
        unsigned length = 0;
        ASSERT_EQ(sound->getLength(&length, kTimeUnitPCM), kOK);
        EXPECT_EQ(length, 600u);
        const auto out = PlayToEnd(sound, 10);
        EXPECT_GT(g_UserReads, 0);
        ASSERT_EQ(g_Callbacks.size(), 1u);
        EXPECT_EQ(out[0], 0.5f);
        EXPECT_EQ(out[2 * 599 + 1], 0.5f);
        EXPECT_EQ(out[2 * 600], 0.0f);
        EXPECT_EQ(sound->release(), kOK);
    }
    CreateSoundExInfo bad;
    bad.size = sizeof(bad);
    bad.numchannels = 9;
    bad.defaultfrequency = kRate;
    bad.format = kSoundFormatPCM16;
    Sound* sound = nullptr;
    EXPECT_EQ(m_System->createSound("clip", kModeCreateStream | kModeOpenUser, &bad, &sound), kErrFormat);
    bad.size = 136;
    EXPECT_EQ(m_System->createSound("clip", kModeCreateStream | kModeOpenUser, &bad, &sound), kErrInvalidParam);
}

// Damaged or foreign data give 19 or 25 in every mode and leave nothing open or alive.
TEST_F(AudioKitSoundTest, DamagedDataAreRefusedWithoutLeaks)
{
    const auto tone = MakeTone(1000, 2, 22050);
    std::vector<uint8_t> ogg, wav, bank, vorbisBank;
    ASSERT_TRUE(EncodeOggVorbis(tone.data(), 1000, 2, 22050, 0.3f, ogg));
    ASSERT_TRUE(EncodeWav(tone.data(), 1000, 2, 22050, false, wav));
    BankSubsound sub;
    sub.channels = 2;
    sub.rate = 22050;
    sub.samples = tone;
    ASSERT_TRUE(WriteSoundBank({sub, sub}, bank));
    sub.encoding = kBankVorbis;
    ASSERT_TRUE(WriteSoundBank({sub}, vorbisBank));
    auto with = [](std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> patch) {
        std::copy(patch.begin(), patch.end(), bytes.begin() + long(at));
        return bytes;
    };
    auto cut = [](std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int suggested;
        int result;
    };
    const std::vector<Case> cases = {
        {"no known first bytes", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 0, kErrFormat},
        {"empty file", {}, 0, kErrFormat},
        {"a suggested type the data do not bear out", ogg, kSoundTypeWav, kErrFormat},
        {"a type the kit does not read", wav, kSoundTypeMPEG, kErrFormat},
        {"bank version 2", with(bank, 4, {2}), 0, kErrFileBad},
        {"bank of 0 subsounds", with(bank, 8, {0, 0}), 0, kErrFileBad},
        {"bank of 4097 subsounds", with(bank, 8, {1, 16}), 0, kErrFileBad},
        {"bank cut inside its table", cut(bank, 30), 0, kErrFileBad},
        {"bank offset past the end", with(bank, 16 + 16, {0xF0, 0xFF, 0xFF, 0x7F}), 0, kErrFileBad},
        {"bank size past the end", with(bank, 16 + 20, {0xFF, 0xFF, 0xFF, 0x00}), 0, kErrFileBad},
        {"bank PCM size not frames x channels", with(bank, 16 + 12, {0xE9}), 0, kErrFileBad},
        {"bank of 0 channels", with(bank, 16 + 4, {0}), 0, kErrFileBad},
        {"bank rate 7999", with(bank, 16 + 8, {0x3F, 0x1F}), 0, kErrFileBad},
        {"bank encoding 4", with(bank, 16, {4}), 0, kErrFileBad},
        {"bank Vorbis with other channels than its table", with(vorbisBank, 16 + 4, {1}), 0, kErrFileBad},
        {"bank Vorbis with other frames than its table", with(vorbisBank, 16 + 12, {0xE7}), 0, kErrFileBad},
        {"bank Vorbis block not Ogg", with(vorbisBank, 16 + 24, {'X'}), 0, kErrFileBad},
        {"WAV cut in its header", cut(wav, 20), 0, kErrFileBad},
        {"WAV of 0 channels", with(wav, 22, {0}), 0, kErrFileBad},
        {"Ogg cut after the first page", cut(ogg, 60), 0, kErrFileBad},
        {"Ogg with a broken header packet", with(ogg, 40, {0xFF, 0xFF, 0xFF, 0xFF}), 0, kErrFileBad},
    };
    Init();
    const size_t baseline = ReportLiveAudioKitObjects().size();
    for (const Case& c : cases) {
        MemoryFiles::Files()["x"] = c.bytes;
        for (unsigned mode : {kModeCreateSample, kModeCreateCompressedSample, kModeCreateStream}) {
            SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode));
            Sound* sound = nullptr;
            EXPECT_EQ(Create("x", mode, &sound, c.suggested), c.result);
            EXPECT_EQ(sound, nullptr);
            EXPECT_EQ(MemoryFiles::OpenCount(), 0);
            EXPECT_EQ(ReportLiveAudioKitObjects().size(), baseline);
        }
    }
    Sound* sound = nullptr;
    EXPECT_EQ(Create("missing", kModeCreateSample, &sound), kErrFileNotFound);
    // A range beyond the file.
    MemoryFiles::Files()["x"] = bank;
    CreateSoundExInfo info;
    info.size = sizeof(info);
    info.fileoffset = 10;
    info.length = unsigned(bank.size());
    EXPECT_EQ(m_System->createSound("x", kModeCreateSample, &info, &sound), kErrFileBad);
    EXPECT_STREQ(ErrorString(kErrFileBad), "Error loading file.");
    EXPECT_STREQ(ErrorString(kErrFormat), "Unsupported file or audio format.");
}

TEST_F(AudioKitSoundTest, DebugLinesNameThePlaybacksAndTheirLoops)
{
    const auto tone = MakeTone(300, 2, kRate);
    std::vector<uint8_t> ogg;
    ASSERT_TRUE(EncodeOggVorbis(tone.data(), 300, 2, kRate, 0.3f, ogg));
    MemoryFiles::Files()["Audio/loop.ogg"] = ogg;
    ASSERT_EQ(Debug_SetLevel(1), kOK);
    SetAudioKitPrintFunction(&Capture);
    Init();
    Sound* looping = nullptr;
    Sound* once = nullptr;
    ASSERT_EQ(Create("Audio/loop.ogg", kModeCreateCompressedSample | kModeLoopNormal, &looping), kOK);
    ASSERT_EQ(Create("Audio/loop.ogg", kModeCreateSample | kModeLoopOff, &once), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(looping, nullptr, false, &channel), kOK);
    ASSERT_EQ(m_System->playSound(once, nullptr, false, &channel), kOK);
    // 3 blocks of 256 frames: the 300-frame sound wraps twice; the other one has ended.
    ASSERT_TRUE(MixAudioKitBlocks(3));
    ASSERT_EQ(m_System->close(), kOK);
    const std::vector<std::string> expected = {
        "AudioKit: output null, 48000 Hz, 2 channels",
        "AudioKit: channel 0 plays \"Audio/loop.ogg\" (loop)",
        "AudioKit: channel 1 plays \"Audio/loop.ogg\"",
        "AudioKit: channel 0 \"Audio/loop.ogg\" looped 2 times",
    };
    ASSERT_GE(g_Lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(g_Lines.begin(), g_Lines.begin() + long(expected.size())), expected);
    EXPECT_EQ(looping->release(), kOK);
    EXPECT_EQ(once->release(), kOK);
}

TEST_F(AudioKitSoundTest, APausedStartIsAnnouncedWhenUnpausedAndAStoppedLoopTellsItsCount)
{
    const auto tone = MakeTone(300, 2, kRate);
    std::vector<uint8_t> ogg;
    ASSERT_TRUE(EncodeOggVorbis(tone.data(), 300, 2, kRate, 0.3f, ogg));
    MemoryFiles::Files()["Audio/hum.ogg"] = ogg;
    ASSERT_EQ(Debug_SetLevel(1), kOK);
    SetAudioKitPrintFunction(&Capture);
    Init();
    Sound* sound = nullptr;
    ASSERT_EQ(Create("Audio/hum.ogg", kModeCreateSample | kModeLoopOff, &sound), kOK);
    // Started paused from a sound that does not loop; the loop is set on the channel before it is heard.
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(sound, nullptr, true, &channel), kOK);
    ASSERT_EQ(channel->setMode(kModeLoopNormal), kOK);
    ASSERT_EQ(channel->setPaused(false), kOK);
    ASSERT_EQ(channel->setPaused(true), kOK);
    ASSERT_EQ(channel->setPaused(false), kOK);
    ASSERT_TRUE(MixAudioKitBlocks(3));
    // Stopped before the kit closes: it tells its count as it ends.
    ASSERT_EQ(channel->stop(), kOK);
    Channel* never = nullptr;
    ASSERT_EQ(m_System->playSound(sound, nullptr, true, &never), kOK);
    ASSERT_EQ(m_System->close(), kOK);
    // Three blocks of 256 frames at 48 kHz were played.
    const std::vector<std::string> expected = {
        "AudioKit: output null, 48000 Hz, 2 channels",
        "AudioKit: channel 0 plays \"Audio/hum.ogg\" (loop)",
        "AudioKit: channel 0 \"Audio/hum.ogg\" looped 2 times",
        "AudioKit: channel 0 \"Audio/hum.ogg\" played 0.02 s",
    };
    ASSERT_GE(g_Lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(g_Lines.begin(), g_Lines.begin() + long(expected.size())), expected);
    // The start never heard is not announced; it is still playing (paused) at close, so its count follows.
    ASSERT_GE(g_Lines.size(), expected.size() + 2);
    EXPECT_EQ(g_Lines[expected.size()], "AudioKit: channel 0 \"Audio/hum.ogg\" looped 0 times");
    EXPECT_EQ(g_Lines[expected.size() + 1], "AudioKit: channel 0 \"Audio/hum.ogg\" played 0.00 s");
    EXPECT_EQ(sound->release(), kOK);
}
