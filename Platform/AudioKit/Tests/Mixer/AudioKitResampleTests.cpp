// The mixer plays each channel at its own frequency (the sound's rate times pitch, group pitch and Doppler),
// resampled to the output rate: durations and tones come out right, positions follow the playhead without
// drift, and the mix stays the same for the same input.
#include "Platform/AudioKit/AudioKitStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

using namespace AudioKit;

namespace {
constexpr int kOutputRate = 48000;

std::vector<float> Sine(double frequency, int rate, unsigned frames)
{
    std::vector<float> samples(frames);
    for (unsigned i = 0; i < frames; ++i)
        samples[i] = float(0.5 * std::sin(2 * std::numbers::pi * frequency * (i + 0.5) / rate));
    return samples;
}

// What one output channel of a mix held: where it sounded first and last, and its frequency by zero crossings.
struct Heard
{
    long first = -1;
    long last = -1;
    double frequency = 0;
};

Heard Listen(const std::vector<float>& left, int rate)
{
    Heard heard;
    long crossings = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        if (left[i] != 0.0f) {
            if (heard.first < 0)
                heard.first = long(i);
            heard.last = long(i);
        }
        if (i > 0 && heard.first >= 0 && (left[i - 1] < 0) != (left[i] < 0) && left[i] != 0.0f)
            ++crossings;
    }
    if (heard.last > heard.first)
        heard.frequency = double(crossings) / 2.0 / (double(heard.last - heard.first) / rate);
    return heard;
}
} // namespace

class AudioKitResampleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetAudioKitStandIn();
        SetAudioKitManualMixing(true);
        Open(kBlock);
    }
    void TearDown() override
    {
        for (Sound* sound : m_Sounds) {
            EXPECT_EQ(sound->release(), kOK);
        }
        if (m_System) {
            EXPECT_EQ(m_System->release(), kOK);
        }
        EXPECT_EQ(ReportLiveAudioKitObjects(), std::vector<std::string>());
        ResetAudioKitStandIn();
    }

    void Open(unsigned block)
    {
        ASSERT_EQ(System_Create(&m_System), kOK);
        ASSERT_EQ(m_System->setSoftwareFormat(kOutputRate, kSoundFormatPCMFloat, 0, 0, kResamplerLinear), kOK);
        ASSERT_EQ(m_System->setDSPBufferSize(block, 2), kOK);
        ASSERT_EQ(m_System->init(32, 0, nullptr), kOK);
        m_Block = block;
    }

    // Everything released, then a fresh system with that block length.
    void Reopen(unsigned block)
    {
        for (Sound* sound : m_Sounds) {
            EXPECT_EQ(sound->release(), kOK);
        }
        m_Sounds.clear();
        EXPECT_EQ(m_System->release(), kOK);
        m_System = nullptr;
        Open(block);
    }

    Sound* Make(const std::vector<float>& samples, int channels, int rate, bool loop)
    {
        Sound* sound = nullptr;
        EXPECT_EQ(m_System->createSound(samples.data(), unsigned(samples.size() / size_t(channels)), channels, rate,
                                        loop, &sound),
                  kOK);
        m_Sounds.push_back(sound);
        return sound;
    }

    // The left channel of `blocks` blocks of the stereo output.
    std::vector<float> MixLeft(int blocks)
    {
        std::vector<float> left;
        std::vector<float> out;
        for (int i = 0; i < blocks; ++i) {
            EXPECT_TRUE(MixAudioKitBlocks(1, &out));
            for (size_t frame = 0; frame < out.size() / 2; ++frame)
                left.push_back(out[2 * frame]);
        }
        return left;
    }

    static constexpr unsigned kBlock = 480;
    System* m_System = nullptr;
    unsigned m_Block = 0;
    std::vector<Sound*> m_Sounds;
};

// A one-second 1 kHz tone at 22,050 Hz lasts one second at the output rate and stays at 1 kHz; the channel's
// frequency, a group's pitch and their product scale its duration down and its pitch up alike.
TEST_F(AudioKitResampleTest, ATonePlaysForItsDurationAtItsPitch)
{
    struct Case
    {
        const char* name;
        float pitch;      // of the channel, times its sound's rate
        float groupPitch; // of the group it plays in
        long frames;      // heard at 48 kHz
        double hertz;
    };
    const Case cases[] = {
        {"own rate", 1.0f, 1.0f, 48000, 1000},         {"channel pitch 2", 2.0f, 1.0f, 24000, 2000},
        {"channel pitch 0.5", 0.5f, 1.0f, 96000, 500}, {"channel pitch 2.5", 2.5f, 1.0f, 19200, 2500},
        {"group pitch 2", 1.0f, 2.0f, 24000, 2000},    {"both", 0.5f, 3.0f, 32000, 1500},
    };
    const std::vector<float> tone = Sine(1000, 22050, 22050);
    Sound* sound = Make(tone, 1, 22050, false);
    ChannelGroup* group = nullptr;
    ASSERT_EQ(m_System->createChannelGroup("pitched", &group), kOK);
    ChannelGroup* master = nullptr;
    ASSERT_EQ(m_System->getMasterChannelGroup(&master), kOK);
    ASSERT_EQ(master->addGroup(group), kOK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(group->setPitch(c.groupPitch), kOK);
        Channel* channel = nullptr;
        ASSERT_EQ(m_System->playSound(sound, group, true, &channel), kOK);
        float frequency = 0;
        ASSERT_EQ(channel->getFrequency(&frequency), kOK);
        EXPECT_EQ(frequency, 22050.0f);
        ASSERT_EQ(channel->setFrequency(frequency * c.pitch), kOK);
        ASSERT_EQ(channel->setPaused(false), kOK);
        const int blocks = int(c.frames / long(kBlock)) + 2;
        const Heard heard = Listen(MixLeft(blocks), kOutputRate);
        EXPECT_EQ(heard.first, 0);
        EXPECT_NEAR(heard.last + 1, c.frames, 1);
        EXPECT_NEAR(heard.frequency, c.hertz, c.hertz * 0.002);
        bool playing = true;
        EXPECT_EQ(channel->isPlaying(&playing), kOK);
        EXPECT_FALSE(playing);
        ASSERT_EQ(m_System->update(), kOK);
    }
    EXPECT_EQ(group->release(), kOK);
}

// A playback faster than the output rate that passes its sound's last frame between two blocks makes no frame
// more: each output frame interpolates the ramp where the playhead stands, and the block after the end is silent.
TEST_F(AudioKitResampleTest, AFastPlaybackEndsExactlyBetweenBlocks)
{
    // Three-frame blocks: the playhead leaves the last one half a frame past the sound's last frame.
    Reopen(3);
    std::vector<float> ramp(97);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i + 1) / 128.0f;
    Sound* sound = Make(ramp, 1, 22050, false);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(sound, nullptr, false, &channel), kOK);
    ASSERT_EQ(channel->setFrequency(kOutputRate * 2.5f), kOK);
    const std::vector<float> left = MixLeft(16);
    for (size_t frame = 0; frame < left.size(); ++frame) {
        // The playhead stands on 2.5 x frame; past frame 96 lies silence.
        const float expected = frame < 39 ? (1.0f + 2.5f * float(frame)) / 128.0f : 0.0f;
        EXPECT_NEAR(left[frame], expected, 1e-6f) << frame;
    }
    bool playing = true;
    ASSERT_EQ(channel->isPlaying(&playing), kOK);
    EXPECT_FALSE(playing);
}

// Positions follow the playhead through loops: after whole seconds a looped clip stands on the exact frame that
// its rate gives, however long it plays and whether it loops over the whole clip or between loop points.
TEST_F(AudioKitResampleTest, LoopedPositionsNeverDrift)
{
    struct Case
    {
        const char* name;
        int rate;
        unsigned frames;
        unsigned loopStart; // loop end: the last frame
    };
    const Case cases[] = {
        {"44.1 kHz clip of 0.75 s", 44100, 33075, 0},
        {"22.05 kHz clip from a loop point", 22050, 3000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sound* sound = Make(Sine(440, c.rate, c.frames), 1, c.rate, true);
        ASSERT_EQ(sound->setLoopPoints(c.loopStart, kTimeUnitPCM, c.frames - 1, kTimeUnitPCM), kOK);
        Channel* channel = nullptr;
        ASSERT_EQ(m_System->playSound(sound, nullptr, false, &channel), kOK);
        const uint64_t span = c.frames - c.loopStart;
        for (int second = 1; second <= 10; ++second) {
            ASSERT_TRUE(MixAudioKitBlocks(int(kOutputRate / kBlock)));
            const uint64_t played = uint64_t(c.rate) * uint64_t(second);
            const uint64_t expected = played < c.frames ? played : c.loopStart + (played - c.frames) % span;
            unsigned position = 0;
            ASSERT_EQ(channel->getPosition(&position, kTimeUnitPCM), kOK);
            EXPECT_EQ(position, expected) << "after " << second << " s";
            ASSERT_EQ(channel->getPosition(&position, kTimeUnitMS), kOK);
            EXPECT_EQ(position, unsigned(expected * 1000 / uint64_t(c.rate))) << "after " << second << " s";
        }
        EXPECT_EQ(channel->stop(), kOK);
    }
}

// A new position restarts the playhead there; the end of a clip comes after its length at its own rate.
TEST_F(AudioKitResampleTest, SetPositionMovesThePlayheadAndTheClipEndsOnTime)
{
    Sound* sound = Make(Sine(440, 22050, 22050), 1, 22050, false);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(sound, nullptr, false, &channel), kOK);
    ASSERT_TRUE(MixAudioKitBlocks(10)); // 0.1 s
    unsigned position = 0;
    ASSERT_EQ(channel->getPosition(&position, kTimeUnitPCM), kOK);
    EXPECT_EQ(position, 2205u);
    ASSERT_EQ(channel->setPosition(11025, kTimeUnitPCM), kOK);
    ASSERT_EQ(channel->getPosition(&position, kTimeUnitPCM), kOK);
    EXPECT_EQ(position, 11025u);
    // Half a second is left: 50 blocks, and the end is found in the block after.
    ASSERT_TRUE(MixAudioKitBlocks(50));
    bool playing = false;
    ASSERT_EQ(channel->isPlaying(&playing), kOK);
    EXPECT_TRUE(playing);
    ASSERT_TRUE(MixAudioKitBlocks(1));
    ASSERT_EQ(channel->isPlaying(&playing), kOK);
    EXPECT_FALSE(playing);
}

// The same input mixes to the same samples, and the block length does not change them: the playhead carries
// its exact fraction from one block to the next, forwards and backwards.
TEST_F(AudioKitResampleTest, TheMixIsTheSameForTheSameInputWhateverTheBlockLength)
{
    const auto mix = [&](unsigned block) {
        Sound* mono = Make(Sine(700, 22050, 4000), 1, 22050, true);
        std::vector<float> stereo;
        for (float sample : Sine(300, 44100, 3000)) {
            stereo.push_back(sample);
            stereo.push_back(-sample);
        }
        Sound* wide = Make(stereo, 2, 44100, false);
        Channel* first = nullptr;
        Channel* second = nullptr;
        Channel* third = nullptr;
        EXPECT_EQ(m_System->playSound(mono, nullptr, false, &first), kOK);
        EXPECT_EQ(m_System->playSound(wide, nullptr, false, &second), kOK);
        EXPECT_EQ(m_System->playSound(mono, nullptr, false, &third), kOK);
        EXPECT_EQ(first->setFrequency(22050 * 1.37f), kOK);
        EXPECT_EQ(second->setFrequency(44100 * 0.81f), kOK);
        // Backwards through its loop, from the middle.
        EXPECT_EQ(third->setPosition(2000, kTimeUnitPCM), kOK);
        EXPECT_EQ(third->setFrequency(22050 * -0.93f), kOK);
        std::vector<float> all;
        std::vector<float> out;
        for (unsigned frames = 0; frames < 12000; frames += block) {
            EXPECT_TRUE(MixAudioKitBlocks(1, &out));
            all.insert(all.end(), out.begin(), out.end());
        }
        all.resize(12000 * 2);
        return all;
    };
    const std::vector<float> once = mix(kBlock);
    Reopen(kBlock);
    EXPECT_EQ(mix(kBlock), once);
    Reopen(256);
    EXPECT_EQ(mix(256), once);
}

// A 3D source moving towards the listener sounds higher by the Doppler factor, away from it lower; the
// channel's Doppler level and the system's Doppler scale weigh the effect, and a 2D channel has none.
TEST_F(AudioKitResampleTest, DopplerShiftsTheFrequencyOfThreeDChannels)
{
    struct Case
    {
        const char* name;
        float velocity; // of the source along the line from the listener (positive: away)
        float level;
        float scale;
        bool threeD;
        double hertz;
    };
    const Case cases[] = {
        {"approaching", -34.0f, 1.0f, 1.0f, true, 1000 * 340.0 / 306.0},
        {"receding", 34.0f, 1.0f, 1.0f, true, 1000 * 340.0 / 374.0},
        {"receding at level 2", 17.0f, 2.0f, 1.0f, true, 1000 * 340.0 / 374.0},
        {"no Doppler level", -34.0f, 0.0f, 1.0f, true, 1000},
        {"no Doppler scale", -34.0f, 1.0f, 0.0f, true, 1000},
        {"2D", -34.0f, 1.0f, 1.0f, false, 1000},
    };
    Sound* sound = Make(Sine(1000, 22050, 22050), 1, 22050, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(m_System->set3DSettings(c.scale, 1.0f, 1.0f), kOK);
        ASSERT_EQ(sound->setMode(c.threeD ? kMode3D : kMode2D), kOK);
        Channel* channel = nullptr;
        ASSERT_EQ(m_System->playSound(sound, nullptr, true, &channel), kOK);
        const Vector position{0, 0, 5};
        const Vector velocity{0, 0, c.velocity};
        ASSERT_EQ(channel->set3DAttributes(&position, &velocity), kOK);
        ASSERT_EQ(channel->set3DMinMaxDistance(10, 100), kOK);
        ASSERT_EQ(channel->set3DDopplerLevel(c.level), kOK);
        ASSERT_EQ(m_System->update(), kOK);
        ASSERT_EQ(channel->setPaused(false), kOK);
        const Heard heard = Listen(MixLeft(50), kOutputRate);
        EXPECT_NEAR(heard.frequency, c.hertz, c.hertz * 0.003);
        ASSERT_EQ(channel->stop(), kOK);
    }
}

// A frequency of zero holds the playback silent where it is; the debug lines tell how long each playback played
// and the dominant frequency of the mix.
TEST_F(AudioKitResampleTest, AZeroFrequencyHoldsThePlaybackAndTheDebugLinesTellDurationAndFrequency)
{
    static std::vector<std::string> s_Lines;
    s_Lines.clear();
    ASSERT_EQ(Debug_SetLevel(1), kOK);
    SetAudioKitPrintFunction([](const char* line) { s_Lines.emplace_back(line); });
    Sound* sound = Make(Sine(1000, 22050, 11025), 1, 22050, false);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(sound, nullptr, false, &channel), kOK);
    ASSERT_TRUE(MixAudioKitBlocks(10));
    ASSERT_EQ(channel->setFrequency(0), kOK);
    const std::vector<float> held = MixLeft(20);
    EXPECT_EQ(held, std::vector<float>(held.size(), 0.0f));
    unsigned position = 0;
    ASSERT_EQ(channel->getPosition(&position, kTimeUnitPCM), kOK);
    EXPECT_EQ(position, 2205u);
    ASSERT_EQ(channel->setFrequency(22050), kOK);
    ASSERT_TRUE(MixAudioKitBlocks(60));
    ASSERT_EQ(m_System->update(), kOK);
    ASSERT_EQ(m_System->close(), kOK);
    // 0.1 s, 0.2 s held, then the remaining 0.4 s; the held silence does not count towards the frequency.
    ASSERT_GE(s_Lines.size(), 3u);
    EXPECT_EQ(s_Lines[s_Lines.size() - 3], "AudioKit: channel 0 \"\" played 0.70 s");
    EXPECT_EQ(s_Lines[s_Lines.size() - 2], "AudioKit: 90 blocks mixed, peak 0.50");
    double dominant = 0;
    ASSERT_EQ(std::sscanf(s_Lines.back().c_str(), "AudioKit: dominant frequency %lf Hz", &dominant), 1)
        << s_Lines.back();
    EXPECT_NEAR(dominant, 1000, 2);
}

// The close tells the peak of the last whole second of mix clock beside the run's peak: a block counts towards the
// second it starts in, and the second still being mixed does not count.
TEST_F(AudioKitResampleTest, TheCloseTellsThePeakOfTheLastWholeSecondMixed)
{
    static std::vector<std::string> s_Lines;
    s_Lines.clear();
    ASSERT_EQ(Debug_SetLevel(1), kOK);
    SetAudioKitPrintFunction([](const char* line) { s_Lines.emplace_back(line); });
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(Make(Sine(1000, kOutputRate, 3 * kOutputRate), 1, kOutputRate, false), nullptr, false,
                                  &channel),
              kOK);
    const int blocksPerSecond = kOutputRate / int(kBlock);
    ASSERT_TRUE(MixAudioKitBlocks(blocksPerSecond));
    ASSERT_EQ(channel->setVolume(0.2f), kOK);
    ASSERT_TRUE(MixAudioKitBlocks(blocksPerSecond));
    ASSERT_EQ(channel->setVolume(1.0f), kOK);
    ASSERT_TRUE(MixAudioKitBlocks(5));
    ASSERT_EQ(m_System->close(), kOK);
    const auto told = [](const std::string& line) {
        return std::find(s_Lines.begin(), s_Lines.end(), line) != s_Lines.end();
    };
    EXPECT_TRUE(told("AudioKit: 205 blocks mixed, peak 0.50"));
    // A fifth of the sine, whose samples miss its crest by a little.
    EXPECT_TRUE(told("AudioKit: peak 0.0998 from 1 s to 2 s")) << testing::PrintToString(s_Lines);
}

// Below zero a sound held in memory plays backwards from its playhead, at the speed the frequency gives, each output
// frame interpolated where the playhead stands; without a loop it ends after its first frame, with one it goes on
// from the loop end. Stereo frames keep their channels. The ramp's value at frame i is (i + 1) / 128.
TEST_F(AudioKitResampleTest, ANegativeFrequencyPlaysBackwardsFromThePlayhead)
{
    struct Case
    {
        const char* name;
        int channels;
        float speed; // frames of the sound per output frame
        unsigned from;
        bool loop;
        unsigned loopStart, loopEnd;
        std::vector<double> playhead; // where each output frame stands; -1 for silence
    };
    const Case cases[] = {
        {"at the output rate", 1, 1.0f, 5, false, 0, 96, {5, 4, 3, 2, 1, 0, -1, -1}},
        {"from the start, without a loop", 1, 1.0f, 0, false, 0, 96, {0, -1, -1}},
        {"from the start, looping", 1, 1.0f, 0, true, 0, 96, {0, 96, 95, 94}},
        {"between loop points", 1, 1.0f, 12, true, 10, 40, {12, 11, 10, 40, 39}},
        {"below the loop start", 1, 1.0f, 1, true, 10, 40, {1, 0, 40, 39}},
        {"half speed", 1, 0.5f, 3, false, 0, 96, {3, 2.5, 2, 1.5, 1, 0.5, 0, -1}},
        {"2.5 times, wrapping", 1, 2.5f, 4, true, 0, 96, {4, 1.5, 96, 93.5}},
        {"half speed over the loop end", 1, 0.5f, 0, true, 0, 96, {0, 96.5, 96, 95.5}},
        {"stereo", 2, 1.0f, 2, false, 0, 96, {2, 1, 0, -1}},
    };
    // The ramp where the playhead stands, between the frame under it and the next one.
    const auto value = [](const Case& c, double at, int channel) {
        if (at < 0)
            return 0.0;
        const double sign = channel == 0 ? 1.0 : -1.0;
        const unsigned below = unsigned(at);
        const double fraction = at - below;
        const unsigned above = c.loop && below == c.loopEnd ? c.loopStart : below + 1;
        const double a = (below + 1) / 128.0;
        const double b = above < 97 ? (above + 1) / 128.0 : 0.0;
        return sign * (a + (b - a) * fraction);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> ramp;
        for (unsigned i = 0; i < 97; ++i)
            for (int channel = 0; channel < c.channels; ++channel)
                ramp.push_back((channel == 0 ? 1.0f : -1.0f) * float(i + 1) / 128.0f);
        Sound* sound = Make(ramp, c.channels, kOutputRate, c.loop);
        ASSERT_EQ(sound->setLoopPoints(c.loopStart, kTimeUnitPCM, c.loopEnd, kTimeUnitPCM), kOK);
        Channel* channel = nullptr;
        ASSERT_EQ(m_System->playSound(sound, nullptr, true, &channel), kOK);
        ASSERT_EQ(channel->setPosition(c.from, kTimeUnitPCM), kOK);
        ASSERT_EQ(channel->setFrequency(-kOutputRate * c.speed), kOK);
        ASSERT_EQ(channel->setPaused(false), kOK);
        std::vector<float> out;
        ASSERT_TRUE(MixAudioKitBlocks(1, &out));
        for (size_t frame = 0; frame < c.playhead.size(); ++frame) {
            // A mono sound sounds alike on both sides.
            EXPECT_NEAR(out[2 * frame], value(c, c.playhead[frame], 0), 1e-6) << frame;
            EXPECT_NEAR(out[2 * frame + 1], value(c, c.playhead[frame], c.channels - 1), 1e-6) << frame;
        }
        bool playing = false;
        ASSERT_EQ(channel->isPlaying(&playing), kOK);
        EXPECT_EQ(playing, c.playhead.back() >= 0);
        if (playing) {
            ASSERT_EQ(channel->stop(), kOK);
        }
        ASSERT_EQ(m_System->update(), kOK);
    }
}

// A playhead that turns goes back over the frames it has just played, from where it stands, however far a
// resampling playback had fetched ahead; positions follow it, and turning once more goes forwards again.
TEST_F(AudioKitResampleTest, APlaybackTurnsWhereItsPlayheadStands)
{
    std::vector<float> ramp(4000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i + 1) / 4096.0f;
    Sound* sound = Make(ramp, 1, kOutputRate, false);
    for (float speed : {1.0f, 0.75f}) {
        SCOPED_TRACE(speed);
        Channel* channel = nullptr;
        ASSERT_EQ(m_System->playSound(sound, nullptr, false, &channel), kOK);
        ASSERT_EQ(channel->setFrequency(kOutputRate * speed), kOK);
        std::vector<float> played = MixLeft(2);
        unsigned position = 0;
        ASSERT_EQ(channel->getPosition(&position, kTimeUnitPCM), kOK);
        // The playhead stands on frame speed x 960.
        EXPECT_EQ(position, unsigned(speed * 2 * kBlock));
        ASSERT_EQ(channel->setFrequency(-kOutputRate * speed), kOK);
        const std::vector<float> back = MixLeft(1);
        ASSERT_EQ(channel->getPosition(&position, kTimeUnitPCM), kOK);
        EXPECT_EQ(position, unsigned(speed * kBlock));
        // The way back passes over the way there, frame for frame.
        for (unsigned k = 0; k < kBlock; ++k)
            ASSERT_NEAR(back[k], (1 + speed * float(2 * kBlock - k)) / 4096.0f, 1e-6f) << k;
        ASSERT_EQ(channel->setFrequency(kOutputRate * speed), kOK);
        const std::vector<float> again = MixLeft(1);
        for (unsigned k = 0; k < kBlock; ++k)
            ASSERT_NEAR(again[k], (1 + speed * float(kBlock + k)) / 4096.0f, 1e-6f) << k;
        ASSERT_EQ(channel->stop(), kOK);
        ASSERT_EQ(m_System->update(), kOK);
    }
}
