// The kit's 3D levels and panning as the mixer applies them, the rolloff callback's thread, and the calls the
// audio source uses: wave data and spectra of groups, DSP units played by themselves, removed or inactive.
#include "Platform/AudioKit/AudioKitStandIn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

using namespace AudioKit;

namespace {
constexpr float kPi = 3.14159265358979f;

struct Frame
{
    float left = 0;
    float right = 0;
};

// Fills its output with 0.25 on every channel.
int Steady(DSPState*, float*, float* out, unsigned length, int, int outChannels)
{
    for (unsigned i = 0; i < length * unsigned(outChannels); ++i)
        out[i] = 0.25f;
    return 0;
}
} // namespace

class AudioKitSpatialTest : public testing::Test
{
protected:
    void SetUp() override { Start(true); }
    void TearDown() override
    {
        if (m_System) {
            EXPECT_EQ(m_System->release(), kOK);
        }
        EXPECT_EQ(ReportLiveAudioKitObjects(), std::vector<std::string>());
        ResetAudioKitStandIn();
    }

    void Start(bool manual)
    {
        ResetAudioKitStandIn();
        SetAudioKitManualMixing(manual);
        ASSERT_EQ(System_Create(&m_System), kOK);
        ASSERT_EQ(m_System->setDSPBufferSize(4, 2), kOK);
        ASSERT_EQ(m_System->init(32, 0, nullptr), kOK);
        ASSERT_EQ(m_System->getMasterChannelGroup(&m_Master), kOK);
    }

    // A looping sound of constant frames: one value per channel.
    Sound* Constant(const std::vector<float>& frame)
    {
        std::vector<float> frames;
        for (int i = 0; i < 4; ++i)
            frames.insert(frames.end(), frame.begin(), frame.end());
        Sound* sound = nullptr;
        EXPECT_EQ(m_System->createSound(frames.data(), 4, int(frame.size()), 48000, true, &sound), kOK);
        return sound;
    }

    // A 3D playback of the sound at the position, full level up to `minDistance`.
    Channel* Play3D(Sound* sound, Vector at, float minDistance = 1.0f, ChannelGroup* group = nullptr)
    {
        Channel* channel = nullptr;
        EXPECT_EQ(m_System->playSound(sound, group, true, &channel), kOK);
        EXPECT_EQ(channel->setMode(kMode3D), kOK);
        EXPECT_EQ(channel->set3DAttributes(&at, nullptr), kOK);
        EXPECT_EQ(channel->set3DMinMaxDistance(minDistance, 100.0f), kOK);
        EXPECT_EQ(channel->setPaused(false), kOK);
        return channel;
    }

    // Listener 0 at the origin looking along `forward`, up +y.
    void Listen(Vector forward = {0, 0, 1})
    {
        const Vector origin;
        const Vector up{0, 1, 0};
        ASSERT_EQ(m_System->set3DListenerAttributes(0, &origin, nullptr, &forward, &up), kOK);
    }

    // The first frame of the next block.
    Frame Mix()
    {
        std::vector<float> out;
        EXPECT_TRUE(MixAudioKitBlocks(1, &out));
        return out.size() >= 2 ? Frame{out[0], out[1]} : Frame{};
    }

    System* m_System = nullptr;
    ChannelGroup* m_Master = nullptr;
};

TEST_F(AudioKitSpatialTest, ThreeDLevelsFollowDistanceAndBearingFromTheListener)
{
    struct Case
    {
        const char* name;
        Vector at;
        Vector forward;
        float rolloffScale;
        float left;
        float right;
    };
    // Min distance 1: at 3 the kit's rolloff gives 1 / (1 + scale x 2).
    const Case cases[] = {
        {"right", {3, 0, 0}, {0, 0, 1}, 1, 0, 1.0f / 3},
        {"left", {-3, 0, 0}, {0, 0, 1}, 1, 1.0f / 3, 0},
        {"behind", {0, 0, -3}, {0, 0, 1}, 1, 1.0f / 3, 1.0f / 3},
        {"ahead inside the min distance", {0, 0, 0.5f}, {0, 0, 1}, 1, 1, 1},
        {"ahead of a listener turned to +x is its left", {0, 0, 3}, {1, 0, 0}, 1, 1.0f / 3, 0},
        {"rolloff scale 2", {3, 0, 0}, {0, 0, 1}, 2, 0, 0.2f},
        {"past the max distance holds its level", {300, 0, 0}, {0, 0, 1}, 1, 0, 0.01f},
    };
    Sound* sound = Constant({1.0f});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listen(c.forward);
        ASSERT_EQ(m_System->set3DSettings(1, 1, c.rolloffScale), kOK);
        Channel* channel = Play3D(sound, c.at);
        ASSERT_EQ(m_System->update(), kOK);
        const Frame frame = Mix();
        EXPECT_NEAR(frame.left, c.left, 1e-5f);
        EXPECT_NEAR(frame.right, c.right, 1e-5f);
        ASSERT_EQ(channel->stop(), kOK);
    }
    // Levels move with the channel only at the next update: the mixer reads what the update worked out.
    Listen();
    Channel* channel = Play3D(sound, {3, 0, 0});
    const Vector moved{-3, 0, 0};
    ASSERT_EQ(channel->set3DAttributes(&moved, nullptr), kOK);
    EXPECT_NEAR(Mix().left, 0.0f, 1e-6f);
    ASSERT_EQ(m_System->update(), kOK);
    EXPECT_NEAR(Mix().left, 1.0f / 3, 1e-5f);
    ASSERT_EQ(sound->release(), kOK);
}

namespace {
std::atomic<int> g_RolloffCalls{0};
std::atomic<bool> g_RolloffOffThread{false};
std::thread::id g_MainThread;
Channel* g_LastRolloffChannel = nullptr;

float HalfRolloff(Channel* channel, float)
{
    ++g_RolloffCalls;
    if (std::this_thread::get_id() != g_MainThread)
        g_RolloffOffThread = true;
    g_LastRolloffChannel = channel;
    return 0.5f;
}
} // namespace

TEST_F(AudioKitSpatialTest, TheRolloffCallbackRunsOnTheUpdatingThreadAndNeverOnTheMixingThread)
{
    ASSERT_EQ(m_System->release(), kOK);
    Start(false); // the kit's own mixing thread
    g_MainThread = std::this_thread::get_id();
    g_RolloffCalls = 0;
    g_RolloffOffThread = false;
    ASSERT_EQ(m_System->set3DRolloffCallback(&HalfRolloff), kOK);
    Listen();
    Sound* sound = Constant({1.0f});
    Channel* channel = Play3D(sound, {0, 0, 50});
    // Heard from its start at its 3D level: worked out when it was unpaused.
    EXPECT_EQ(g_RolloffCalls.load(), 1);
    EXPECT_EQ(g_LastRolloffChannel, channel);
    const uint64_t blocks = GetAudioKitBlocksMixed();
    while (GetAudioKitBlocksMixed() < blocks + 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(g_RolloffCalls.load(), 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(m_System->update(), kOK);
    EXPECT_EQ(g_RolloffCalls.load(), 4);
    EXPECT_FALSE(g_RolloffOffThread.load());
    // A 2D channel is not asked about.
    ASSERT_EQ(channel->setMode(kMode2D), kOK);
    ASSERT_EQ(m_System->update(), kOK);
    EXPECT_EQ(g_RolloffCalls.load(), 4);
    ASSERT_EQ(sound->release(), kOK);
}

TEST_F(AudioKitSpatialTest, TheRolloffCallbacksLevelIsMixedWithoutAskingAgain)
{
    g_MainThread = std::this_thread::get_id();
    g_RolloffCalls = 0;
    ASSERT_EQ(m_System->set3DRolloffCallback(&HalfRolloff), kOK);
    Listen();
    Sound* sound = Constant({1.0f});
    Play3D(sound, {3, 0, 0});
    ASSERT_EQ(m_System->update(), kOK);
    const int calls = g_RolloffCalls.load();
    std::vector<float> out;
    ASSERT_TRUE(MixAudioKitBlocks(3, &out));
    EXPECT_EQ(g_RolloffCalls.load(), calls);
    // The callback's 0.5 replaces the kit's own rolloff (1/3 at this distance).
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    ASSERT_EQ(sound->release(), kOK);
}

TEST_F(AudioKitSpatialTest, TwoDPanKeepsTheCentreAndFadesTheOtherSide)
{
    struct Case
    {
        std::vector<float> frame;
        float pan;
        float left;
        float right;
    };
    const Case cases[] = {
        {{1.0f}, -1, 1, 0},
        {{1.0f}, -0.5f, 1, 0.5f},
        {{1.0f}, 0, 1, 1},
        {{1.0f}, 0.5f, 0.5f, 1},
        {{1.0f}, 1, 0, 1},
        {{0.25f, 0.75f}, 0, 0.25f, 0.75f},
        {{0.25f, 0.75f}, 0.5f, 0.125f, 0.75f},
        {{0.25f, 0.75f}, -1, 0.25f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.size() << " channel(s), pan " << c.pan);
        Sound* sound = Constant(c.frame);
        Channel* channel = nullptr;
        ASSERT_EQ(m_System->playSound(sound, nullptr, false, &channel), kOK);
        ASSERT_EQ(channel->setPan(c.pan), kOK);
        // 2D: the listener plays no part.
        Listen({1, 0, 0});
        ASSERT_EQ(m_System->update(), kOK);
        const Frame frame = Mix();
        EXPECT_FLOAT_EQ(frame.left, c.left);
        EXPECT_FLOAT_EQ(frame.right, c.right);
        ASSERT_EQ(sound->release(), kOK);
    }
}

TEST_F(AudioKitSpatialTest, ThePanLevelBlendsTwoDAndThreeDLevels)
{
    Listen();
    Sound* sound = Constant({1.0f});
    Channel* channel = Play3D(sound, {3, 0, 0});
    ASSERT_EQ(channel->setPan(-1.0f), kOK);
    struct Case
    {
        float level;
        float left;
        float right;
    };
    // 2D: pan -1 (1, 0); 3D: right at 1/3 (0, 1/3).
    for (const Case& c : {Case{0, 1, 0}, Case{0.5f, 0.5f, 1.0f / 6}, Case{1, 0, 1.0f / 3}}) {
        SCOPED_TRACE(c.level);
        ASSERT_EQ(channel->set3DPanLevel(c.level), kOK);
        const Frame frame = Mix();
        EXPECT_NEAR(frame.left, c.left, 1e-6f);
        EXPECT_NEAR(frame.right, c.right, 1e-6f);
    }
    ASSERT_EQ(sound->release(), kOK);
}

TEST_F(AudioKitSpatialTest, SpreadWidensTheImage)
{
    Listen();
    // Mono on the right, inside the min distance: the spread pulls it towards the centre, all around is centred.
    Sound* mono = Constant({1.0f});
    Channel* channel = Play3D(mono, {3, 0, 0}, 10.0f);
    ASSERT_EQ(m_System->update(), kOK);
    Frame frame = Mix();
    EXPECT_FLOAT_EQ(frame.left, 0.0f);
    EXPECT_FLOAT_EQ(frame.right, 1.0f);
    ASSERT_EQ(channel->set3DSpread(180), kOK);
    frame = Mix();
    EXPECT_GT(frame.left, 0.2f);
    EXPECT_LT(frame.left, 0.8f);
    EXPECT_FLOAT_EQ(frame.right, 1.0f);
    ASSERT_EQ(channel->set3DSpread(360), kOK);
    frame = Mix();
    EXPECT_NEAR(frame.left, 1.0f, 1e-6f);
    EXPECT_NEAR(frame.right, 1.0f, 1e-6f);
    ASSERT_EQ(channel->stop(), kOK);

    // Stereo ahead: without spread both sides hear the two channels at half; spread apart, left stays left.
    Sound* stereo = Constant({0.25f, 0.75f});
    channel = Play3D(stereo, {0, 0, 3}, 10.0f);
    frame = Mix();
    EXPECT_FLOAT_EQ(frame.left, 0.5f);
    EXPECT_FLOAT_EQ(frame.right, 0.5f);
    ASSERT_EQ(channel->set3DSpread(360), kOK);
    frame = Mix();
    EXPECT_GT(frame.left, 0.25f);
    EXPECT_LT(frame.left, 0.5f);
    EXPECT_GT(frame.right, 0.5f);
    EXPECT_LT(frame.right, 0.75f);
    EXPECT_NEAR(frame.left + frame.right, 1.0f, 1e-5f);
    // On the right with no spread: both channels at half, all on the right.
    const Vector right{3, 0, 0};
    ASSERT_EQ(channel->set3DSpread(0), kOK);
    ASSERT_EQ(channel->set3DAttributes(&right, nullptr), kOK);
    ASSERT_EQ(m_System->update(), kOK);
    frame = Mix();
    EXPECT_FLOAT_EQ(frame.left, 0.0f);
    EXPECT_FLOAT_EQ(frame.right, 0.5f);
    ASSERT_EQ(mono->release(), kOK);
    ASSERT_EQ(stereo->release(), kOK);
}

TEST_F(AudioKitSpatialTest, ChannelAndGroupVolumesAndMutesScaleThreeDLevels)
{
    Listen();
    ChannelGroup* group = nullptr;
    ASSERT_EQ(m_System->createChannelGroup("sources", &group), kOK);
    ASSERT_EQ(m_Master->addGroup(group), kOK);
    Sound* sound = Constant({1.0f});
    Channel* channel = Play3D(sound, {3, 0, 0}, 1.0f, group);
    ASSERT_EQ(m_System->update(), kOK);
    ASSERT_EQ(group->setVolume(0.5f), kOK);
    EXPECT_FLOAT_EQ(Mix().right, 1.0f / 6);
    ASSERT_EQ(channel->setVolume(0.5f), kOK);
    EXPECT_FLOAT_EQ(Mix().right, 1.0f / 12);
    ASSERT_EQ(channel->setMute(true), kOK);
    EXPECT_FLOAT_EQ(Mix().right, 0.0f);
    ASSERT_EQ(channel->setMute(false), kOK);
    ASSERT_EQ(group->setMute(true), kOK);
    EXPECT_FLOAT_EQ(Mix().right, 0.0f);
    ASSERT_EQ(group->setMute(false), kOK);
    EXPECT_FLOAT_EQ(Mix().right, 1.0f / 12);
    ASSERT_EQ(sound->release(), kOK);
    ASSERT_EQ(group->release(), kOK);
}

TEST_F(AudioKitSpatialTest, ThreeDSettingsListenerAndModesReadBack)
{
    ASSERT_EQ(m_System->set3DSettings(2.0f, 3.0f, 0.5f), kOK);
    float doppler = 0, distance = 0, rolloff = 0;
    ASSERT_EQ(m_System->get3DSettings(&doppler, &distance, &rolloff), kOK);
    EXPECT_EQ(doppler, 2.0f);
    EXPECT_EQ(distance, 3.0f);
    EXPECT_EQ(rolloff, 0.5f);
    EXPECT_EQ(m_System->set3DSettings(NAN, 1, 1), kErrInvalidParam);
    EXPECT_EQ(m_System->set3DSettings(1, 0, 1), kErrInvalidParam);
    EXPECT_EQ(m_System->set3DSettings(1, 1, -1), kErrInvalidParam);
    ASSERT_EQ(m_System->get3DSettings(&doppler, &distance, &rolloff), kOK);
    EXPECT_EQ(rolloff, 0.5f);

    const Vector position{1, 2, 3}, velocity{4, 5, 6}, forward{1, 0, 0}, up{0, 1, 0};
    ASSERT_EQ(m_System->set3DListenerAttributes(0, &position, &velocity, &forward, &up), kOK);
    Vector got[4];
    ASSERT_EQ(m_System->get3DListenerAttributes(0, &got[0], &got[1], &got[2], &got[3]), kOK);
    EXPECT_EQ(got[0].z, 3.0f);
    EXPECT_EQ(got[1].y, 5.0f);
    EXPECT_EQ(got[2].x, 1.0f);
    EXPECT_EQ(got[3].y, 1.0f);
    EXPECT_EQ(m_System->set3DListenerAttributes(1, &position, nullptr, nullptr, nullptr), kErrInvalidParam);
    EXPECT_EQ(m_System->get3DListenerAttributes(1, &got[0], nullptr, nullptr, nullptr), kErrInvalidParam);

    // A sound made 3D plays 3D; the channel's mode tells its loop and 2D/3D.
    Sound* sound = Constant({1.0f});
    ASSERT_EQ(sound->setMode(kMode3D), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(sound, nullptr, true, &channel), kOK);
    unsigned mode = 0;
    ASSERT_EQ(channel->getMode(&mode), kOK);
    EXPECT_EQ(mode, unsigned(kModeLoopNormal | kMode3D));
    ASSERT_EQ(channel->setMode(kMode2D | kModeLoopOff), kOK);
    ASSERT_EQ(channel->getMode(&mode), kOK);
    EXPECT_EQ(mode, unsigned(kModeLoopOff | kMode2D));
    // Doppler and reverb sends are kept as set.
    ASSERT_EQ(channel->set3DDopplerLevel(2.5f), kOK);
    const ReverbChannelProperties reverb{-100, -602, 0};
    ASSERT_EQ(channel->setReverbProperties(&reverb), kOK);
    float level = 0;
    ReverbChannelProperties gotReverb;
    ASSERT_EQ(channel->get3DDopplerLevel(&level), kOK);
    ASSERT_EQ(channel->getReverbProperties(&gotReverb), kOK);
    EXPECT_EQ(level, 2.5f);
    EXPECT_EQ(gotReverb.room, -602);
    ASSERT_EQ(sound->release(), kOK);
}

TEST_F(AudioKitSpatialTest, ANotANumberFromTheRolloffCallbackSilencesTheChannelAlone)
{
    ASSERT_EQ(m_System->set3DRolloffCallback([](Channel*, float) { return NAN; }), kOK);
    Listen();
    Sound* sound = Constant({1.0f});
    Play3D(sound, {3, 0, 0});
    Channel* flat = nullptr;
    ASSERT_EQ(m_System->playSound(sound, nullptr, false, &flat), kOK);
    ASSERT_EQ(m_System->update(), kOK);
    const Frame frame = Mix();
    EXPECT_FLOAT_EQ(frame.left, 1.0f);
    EXPECT_FLOAT_EQ(frame.right, 1.0f);
    ASSERT_EQ(sound->release(), kOK);
}

TEST_F(AudioKitSpatialTest, GroupsGiveTheirNewestOutputAsWaveDataAndSpectra)
{
    // 8 cycles in 128 frames: band 8 of a 64-band spectrum.
    std::vector<float> sine(128);
    for (size_t n = 0; n < sine.size(); ++n)
        sine[n] = std::sin(2.0f * kPi * 8.0f * float(n) / 128.0f);
    Sound* sound = nullptr;
    ASSERT_EQ(m_System->createSound(sine.data(), 128, 1, 48000, true, &sound), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(sound, nullptr, false, &channel), kOK);
    ASSERT_EQ(channel->setPan(1.0f), kOK);

    std::vector<float> wave(128, 5.0f);
    // Kept from the first call on: nothing yet.
    ASSERT_EQ(m_Master->getWaveData(wave.data(), 128, 1), kOK);
    for (float v : wave)
        ASSERT_EQ(v, 0.0f);
    ASSERT_TRUE(MixAudioKitBlocks(32 + 1)); // 132 frames: the newest 128 start at frame 4
    ASSERT_EQ(m_Master->getWaveData(wave.data(), 128, 1), kOK);
    for (size_t n = 0; n < 128; ++n)
        ASSERT_NEAR(wave[n], sine[(n + 4) % 128], 1e-6f) << n;
    ASSERT_EQ(m_Master->getWaveData(wave.data(), 128, 0), kOK);
    for (float v : wave)
        ASSERT_EQ(v, 0.0f); // panned right

    std::vector<float> spectrum(64);
    ASSERT_EQ(m_Master->getSpectrum(spectrum.data(), 64, 1, kFFTWindowRect), kOK);
    EXPECT_NEAR(spectrum[8], 1.0f, 1e-4f);
    for (size_t k = 0; k < spectrum.size(); ++k)
        if (k != 8) {
            EXPECT_LT(spectrum[k], 1e-4f) << k;
        }
    ASSERT_EQ(m_Master->getSpectrum(spectrum.data(), 64, 1, kFFTWindowHanning), kOK);
    EXPECT_NEAR(spectrum[8], 0.5f, 0.01f);
    EXPECT_LT(spectrum[20], 1e-3f);

    // Refused: counts out of range or not a power of two, channels the output lacks, unknown windows.
    struct Bad
    {
        int count;
        int channel;
        int window;
    };
    for (const Bad& bad : {Bad{0, 0, 0}, Bad{100, 0, 0}, Bad{32, 0, 0}, Bad{16384, 0, 0}, Bad{64, 2, 0}, Bad{64, -1, 0},
                           Bad{64, 0, kFFTWindowMax}, Bad{64, 0, -1}}) {
        SCOPED_TRACE(testing::Message() << bad.count << " " << bad.channel << " " << bad.window);
        std::vector<float> out(size_t(std::max(bad.count, 1)));
        EXPECT_EQ(m_Master->getSpectrum(out.data(), bad.count, bad.channel, bad.window), kErrInvalidParam);
    }
    EXPECT_EQ(m_Master->getWaveData(wave.data(), 16385, 0), kErrInvalidParam);
    EXPECT_EQ(m_Master->getWaveData(wave.data(), 8, 2), kErrInvalidParam);
    EXPECT_EQ(m_Master->getWaveData(nullptr, 8, 0), kErrInvalidParam);
    ASSERT_EQ(sound->release(), kOK);
}

TEST_F(AudioKitSpatialTest, ADSPUnitPlaysByItselfUntilRemovedAndInactiveUnitsPassSilence)
{
    DSPDescription steady;
    std::snprintf(steady.name, sizeof(steady.name), "Steady");
    steady.read = &Steady;
    DSP* unit = nullptr;
    ASSERT_EQ(m_System->createDSP(&steady, &unit), kOK);
    ChannelGroup* group = nullptr;
    ASSERT_EQ(m_System->createChannelGroup("wet", &group), kOK);
    ASSERT_EQ(m_Master->addGroup(group), kOK);
    ASSERT_EQ(group->addDSP(unit, nullptr), kOK);
    Channel* channel = nullptr;
    // Inside a chain it cannot play by itself; removed, the chain closes over it.
    EXPECT_EQ(m_System->playDSP(unit, nullptr, false, &channel), kErrInvalidParam);
    ASSERT_EQ(unit->remove(), kOK);
    EXPECT_EQ(GetAudioKitGroupDSPs(group), std::vector<std::string>());
    ASSERT_EQ(m_System->playDSP(unit, group, true, &channel), kOK);
    Channel* second = nullptr;
    EXPECT_EQ(m_System->playDSP(unit, nullptr, false, &second), kErrInvalidParam); // already playing
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Mix().left, 0.0f); // paused
    ASSERT_EQ(channel->setPaused(false), kOK);
    Frame frame = Mix();
    EXPECT_FLOAT_EQ(frame.left, 0.25f);
    EXPECT_FLOAT_EQ(frame.right, 0.25f);
    ASSERT_EQ(channel->setPan(1.0f), kOK);
    EXPECT_FLOAT_EQ(Mix().left, 0.0f);
    ASSERT_EQ(channel->setPan(0.0f), kOK);
    Sound* sound = nullptr;
    ASSERT_EQ(channel->getCurrentSound(&sound), kOK);
    EXPECT_EQ(sound, nullptr);
    unsigned position = 0;
    ASSERT_EQ(channel->getPosition(&position, kTimeUnitPCM), kOK);
    EXPECT_EQ(position, 8u);
    EXPECT_EQ(channel->setPosition(0, kTimeUnitPCM), kErrInvalidParam);

    bool active = false;
    ASSERT_EQ(unit->getActive(&active), kOK);
    EXPECT_TRUE(active);
    ASSERT_EQ(unit->setActive(false), kOK);
    EXPECT_EQ(Mix().left, 0.0f);
    ASSERT_EQ(unit->setActive(true), kOK);
    // An inactive group head passes silence from everything below it.
    DSP* head = nullptr;
    ASSERT_EQ(group->getDSPHead(&head), kOK);
    ASSERT_EQ(head->setActive(false), kOK);
    EXPECT_EQ(Mix().left, 0.0f);
    ASSERT_EQ(head->setActive(true), kOK);
    EXPECT_FLOAT_EQ(Mix().left, 0.25f);

    // Removed from its channel the unit falls silent; released while playing, the channel forgets it.
    ASSERT_EQ(unit->remove(), kOK);
    bool playing = false;
    ASSERT_EQ(channel->isPlaying(&playing), kOK);
    EXPECT_TRUE(playing);
    EXPECT_EQ(Mix().left, 0.0f);
    Channel* again = nullptr;
    ASSERT_EQ(m_System->playDSP(unit, nullptr, false, &again), kOK);
    ASSERT_EQ(unit->release(), kOK);
    EXPECT_EQ(Mix().left, 0.0f);
    ASSERT_EQ(channel->stop(), kOK);
    ASSERT_EQ(again->stop(), kOK);
    ASSERT_EQ(group->release(), kOK);
}
