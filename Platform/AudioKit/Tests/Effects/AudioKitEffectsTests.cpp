// The kit's built-in units by type (their parameters and what they do to a signal) and its 3D reverbs (weighed by
// the listener's place, fed by each channel's send, printed as they turn active).
#include "Platform/AudioKit/AudioKitStandIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace AudioKit;

namespace {
constexpr double kEffectsPi = 3.14159265358979323846;
constexpr int kEffectsRate = 48000;
constexpr unsigned kEffectsBlock = 1024;

std::vector<std::string>& PrintedLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void KeepLine(const char* line)
{
    PrintedLines().emplace_back(line);
}

double SumOfSquares(const std::vector<float>& samples, size_t from = 0)
{
    double sum = 0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return sum;
}

// A second-order section's gain at `frequency` as the textbook's bilinear form gives it at 48 kHz (Q = resonance):
// the analog prototype's at the warped frequency ratio.
double SectionGain(bool highPass, double frequency, double cutoff, double q)
{
    const double r = std::tan(kEffectsPi * frequency / kEffectsRate) / std::tan(kEffectsPi * cutoff / kEffectsRate);
    const double denominator = std::sqrt((1 - r * r) * (1 - r * r) + (r / q) * (r / q));
    return (highPass ? r * r : 1.0) / denominator;
}
} // namespace

class AudioKitEffectsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetAudioKitStandIn();
        SetAudioKitManualMixing(true);
        ASSERT_EQ(System_Create(&m_System), kOK);
        ASSERT_EQ(m_System->setDSPBufferSize(kEffectsBlock, 2), kOK);
        ASSERT_EQ(m_System->init(32, 0, nullptr), kOK);
        ASSERT_EQ(m_System->getMasterChannelGroup(&m_Master), kOK);
    }
    void TearDown() override
    {
        for (ChannelGroup* group : m_Groups)
            EXPECT_EQ(group->release(), kOK);
        for (DSP* dsp : m_Units)
            EXPECT_EQ(dsp->release(), kOK);
        for (Reverb* reverb : m_Reverbs)
            EXPECT_EQ(reverb->release(), kOK);
        for (Sound* sound : m_Sounds)
            EXPECT_EQ(sound->release(), kOK);
        EXPECT_EQ(m_System->release(), kOK);
        EXPECT_EQ(ReportLiveAudioKitObjects(), std::vector<std::string>());
        ResetAudioKitStandIn();
        SetAudioKitPrintFunction(nullptr);
        PrintedLines().clear();
    }

    DSP* Unit(int type)
    {
        DSP* dsp = nullptr;
        EXPECT_EQ(m_System->createDSPByType(type, &dsp), kOK);
        if (dsp)
            m_Units.push_back(dsp);
        return dsp;
    }

    // A mono sound of `frames` frames made by `value(frame)`, looping or not.
    template <typename Value> Sound* MonoSound(unsigned frames, bool loop, Value value)
    {
        std::vector<float> samples(frames);
        for (unsigned i = 0; i < frames; ++i)
            samples[i] = value(i);
        Sound* sound = nullptr;
        EXPECT_EQ(m_System->createSound(samples.data(), frames, 1, kEffectsRate, loop, &sound), kOK);
        if (sound)
            m_Sounds.push_back(sound);
        return sound;
    }
    // A looping sine that fits its loop exactly (frequency x seconds whole).
    Sound* Tone(double frequency, float amplitude = 0.5f)
    {
        return MonoSound(kEffectsRate, true, [=](unsigned i) {
            return amplitude * float(std::sin(2 * kEffectsPi * frequency * i / kEffectsRate));
        });
    }
    Sound* Impulse()
    {
        return MonoSound(8 * kEffectsBlock, false, [](unsigned i) { return i == 0 ? 1.0f : 0.0f; });
    }

    // A group under the master group that runs these units, the first added nearest the channels.
    ChannelGroup* Chain(std::initializer_list<DSP*> units)
    {
        ChannelGroup* group = nullptr;
        EXPECT_EQ(m_System->createChannelGroup("chain", &group), kOK);
        EXPECT_EQ(m_Master->addGroup(group), kOK);
        for (DSP* unit : units)
            EXPECT_EQ(group->addDSP(unit, nullptr), kOK);
        m_Groups.push_back(group);
        return group;
    }

    Channel* Play(Sound* sound, ChannelGroup* group = nullptr)
    {
        Channel* channel = nullptr;
        EXPECT_EQ(m_System->playSound(sound, group, false, &channel), kOK);
        return channel;
    }

    // The next `blocks` blocks' output, left channel only.
    std::vector<float> MixLeft(int blocks)
    {
        std::vector<float> left, out;
        for (int b = 0; b < blocks; ++b) {
            EXPECT_TRUE(MixAudioKitBlocks(1, &out));
            for (size_t i = 0; i < out.size(); i += 2)
                left.push_back(out[i]);
        }
        return left;
    }

    Reverb* Zone(Vector at, float minDistance, float maxDistance, const ReverbProperties& properties)
    {
        Reverb* reverb = nullptr;
        EXPECT_EQ(m_System->createReverb(&reverb), kOK);
        if (!reverb)
            return nullptr;
        m_Reverbs.push_back(reverb);
        EXPECT_EQ(reverb->set3DAttributes(&at, minDistance, maxDistance), kOK);
        EXPECT_EQ(reverb->setProperties(&properties), kOK);
        EXPECT_EQ(reverb->setActive(true), kOK);
        return reverb;
    }

    // A tone for a tenth of a second with the channel's send in millibels, then what the mix holds over the next
    // half second.
    double TailAfterTone(int send = 0, ChannelGroup* group = nullptr)
    {
        Channel* channel = Play(Tone(440), group);
        const ReverbChannelProperties properties{0, send, 0};
        EXPECT_EQ(channel->setReverbProperties(&properties), kOK);
        EXPECT_EQ(m_System->update(), kOK);
        MixLeft(5);
        EXPECT_EQ(channel->stop(), kOK);
        return SumOfSquares(MixLeft(24));
    }

    // The tail with fresh zones at these places (active or not), released afterwards.
    double TailInZones(std::initializer_list<Vector> places, bool active = true, int send = 0)
    {
        for (const Vector& at : places) {
            if (Reverb* zone = Zone(at, 5, 10, Hall())) {
                EXPECT_EQ(zone->setActive(active), kOK);
            }
        }
        const double tail = TailAfterTone(send);
        for (Reverb* reverb : m_Reverbs)
            EXPECT_EQ(reverb->release(), kOK);
        m_Reverbs.clear();
        return tail;
    }

    static ReverbProperties Hall()
    {
        ReverbProperties hall;
        hall.room = 0;
        hall.reflections = -500;
        hall.reverb = 0;
        hall.decayTime = 1.5f;
        return hall;
    }

    System* m_System = nullptr;
    ChannelGroup* m_Master = nullptr;
    std::vector<DSP*> m_Units;
    std::vector<Reverb*> m_Reverbs;
    std::vector<Sound*> m_Sounds;
    std::vector<ChannelGroup*> m_Groups;
};

TEST_F(AudioKitEffectsTest, BuiltInTypesComeByNumberWithTheirParameters)
{
    struct Case
    {
        int type;
        const char* name;
        int count;
        int probe;
        const char* parameter;
        float min, max, defaultValue;
    };
    const Case cases[] = {
        {kDSPTypeLowPass, "FMOD Lowpass", 2, 0, "Cutoff freq", 10, 22000, 5000},
        {kDSPTypeHighPass, "FMOD Highpass", 2, 1, "Resonance", 1, 10, 1},
        {kDSPTypeEcho, "FMOD Echo", 5, 0, "Delay", 1, 5000, 500},
        {kDSPTypeEcho, "FMOD Echo", 5, 4, "Wetmix", 0, 1, 1},
        {kDSPTypeDistortion, "FMOD Distortion", 1, 0, "Level", 0, 1, 0.5f},
        {kDSPTypeChorus, "FMOD Chorus", 8, 6, "Depth", 0, 1, 0.03f},
        {kDSPTypeChorus, "FMOD Chorus", 8, 7, "Feedback", -1, 1, 0},
        {kDSPTypeSFXReverb, "SFX Reverb", 14, 1, "Room", -10000, 0, -10000},
        {kDSPTypeSFXReverb, "SFX Reverb", 14, 13, "LF Reference", 20, 1000, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.parameter);
        DSP* dsp = Unit(c.type);
        ASSERT_NE(dsp, nullptr);
        char name[32] = {};
        ASSERT_EQ(dsp->getInfo(name, nullptr, nullptr, nullptr, nullptr), kOK);
        EXPECT_STREQ(name, c.name);
        int count = 0;
        ASSERT_EQ(dsp->getNumParameters(&count), kOK);
        EXPECT_EQ(count, c.count);
        char parameter[16] = {};
        float min = 0, max = 0, value = -1;
        ASSERT_EQ(dsp->getParameterInfo(c.probe, parameter, nullptr, nullptr, 0, &min, &max), kOK);
        EXPECT_STREQ(parameter, c.parameter);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
        ASSERT_EQ(dsp->getParameter(c.probe, &value, nullptr, 0), kOK);
        EXPECT_EQ(value, c.defaultValue);
        EXPECT_EQ(dsp->getParameterInfo(c.count, parameter, nullptr, nullptr, 0, &min, &max), kErrInvalidParam);
    }
    // The numbers the kit has no unit for.
    for (int type : {0, 2, 4, 99, -1}) {
        DSP* dsp = reinterpret_cast<DSP*>(this);
        EXPECT_EQ(m_System->createDSPByType(type, &dsp), kErrUnsupported) << type;
        EXPECT_EQ(dsp, nullptr);
    }
}

TEST_F(AudioKitEffectsTest, ParametersAreHeldWithinTheirRanges)
{
    DSP* lowPass = Unit(kDSPTypeLowPass);
    ASSERT_NE(lowPass, nullptr);
    struct Case
    {
        int index;
        float set;
        Result result;
        float read;
    };
    const Case cases[] = {
        {0, 30000, kOK, 22000},
        {0, 5, kOK, 10},
        {0, 110.05f, kOK, 110.05f},
        {0, NAN, kErrInvalidParam, 110.05f},
        {1, 20, kOK, 10},
        {2, 1, kErrInvalidParam, 0},
        {-1, 1, kErrInvalidParam, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(lowPass->setParameter(c.index, c.set), c.result);
        float value = 0;
        if (c.result == kOK || c.index == 0) {
            ASSERT_EQ(lowPass->getParameter(c.index, &value, nullptr, 0), kOK);
            EXPECT_FLOAT_EQ(value, c.read);
        } else {
            EXPECT_EQ(lowPass->getParameter(c.index, &value, nullptr, 0), kErrInvalidParam);
        }
    }
    char text[16] = {};
    ASSERT_EQ(lowPass->getParameter(1, nullptr, text, sizeof(text)), kOK);
    EXPECT_STREQ(text, "10.00");
}

// A tone's level through each unit at steady state against the textbook figure.
TEST_F(AudioKitEffectsTest, FiltersAndTheSoftClipShapeATone)
{
    struct Case
    {
        const char* name;
        int type;
        std::vector<std::pair<int, float>> parameters;
        double frequency;
        double gain;
        double tolerance;
    };
    const Case cases[] = {
        {"low-pass far below", kDSPTypeLowPass, {{0, 110.05f}, {1, 1}}, 440, SectionGain(false, 440, 110.05, 1), 0.01},
        {"low-pass resonant", kDSPTypeLowPass, {{0, 440}, {1, 4}}, 440, 4, 0.01},
        {"low-pass far above", kDSPTypeLowPass, {{0, 20000}}, 440, 1, 0.01},
        {"high-pass", kDSPTypeHighPass, {{0, 5000}, {1, 1}}, 440, SectionGain(true, 440, 5000, 1), 0.02},
        {"high-pass at its default below", kDSPTypeHighPass, {{0, 100}}, 4000, SectionGain(true, 4000, 100, 1), 0.01},
        // k = 2: a peak of 0.25 becomes 3 x 0.25 / 1.5, twice as high; smaller values rise by up to 3 times.
        {"soft clip", kDSPTypeDistortion, {{0, 0.5f}}, 440, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DSP* unit = Unit(c.type);
        ASSERT_NE(unit, nullptr);
        for (const auto& [index, value] : c.parameters)
            ASSERT_EQ(unit->setParameter(index, value), kOK);
        ChannelGroup* wet = Chain({unit});
        Play(Tone(c.frequency, 0.25f), wet);
        MixLeft(8);
        const std::vector<float> shaped = MixLeft(8);
        // The tone itself: amplitude 0.25, so a mean square of 0.25 x 0.25 / 2.
        const double before = double(shaped.size()) * 0.25 * 0.25 / 2;
        const double ratio = std::sqrt(SumOfSquares(shaped) / before);
        if (c.gain > 0) {
            EXPECT_NEAR(ratio, c.gain, c.gain * c.tolerance);
        } else {
            float peak = 0;
            for (float sample : shaped)
                peak = std::max(peak, std::fabs(sample));
            EXPECT_NEAR(peak, 0.5f, 0.001f);
            EXPECT_GT(ratio, 2.0);
            EXPECT_LT(ratio, 3.0);
        }
        ASSERT_EQ(wet->release(), kOK);
        m_Groups.clear();
    }
}

TEST_F(AudioKitEffectsTest, ABypassedUnitPassesTheSignalAndStaysInItsChain)
{
    DSP* lowPass = Unit(kDSPTypeLowPass);
    ASSERT_EQ(lowPass->setParameter(0, 10), kOK);
    ChannelGroup* group = Chain({lowPass});
    ASSERT_EQ(lowPass->setBypass(true), kOK);
    Play(MonoSound(kEffectsBlock, true, [](unsigned) { return 0.5f; }), group);
    const std::vector<float> out = MixLeft(1);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out.back(), 0.5f);
    EXPECT_EQ(GetAudioKitGroupDSPs(group), std::vector<std::string>{"FMOD Lowpass"});
}

// Impulses through the delay-line units: where their copies land and how loud.
TEST_F(AudioKitEffectsTest, EchoAndChorusRepeatTheirInputAfterTheirDelays)
{
    struct Case
    {
        const char* name;
        int type;
        std::vector<std::pair<int, float>> parameters;
        std::vector<std::pair<size_t, float>> expected; // frame, value; every other frame is 0
    };
    const Case cases[] = {
        {"echo of 10 ms",
         kDSPTypeEcho,
         {{0, 10}, {1, 0.5f}},
         {{0, 1}, {480, 1}, {960, 0.5f}, {1440, 0.25f}, {1920, 0.125f}}},
        {"echo, wet only",
         kDSPTypeEcho,
         {{0, 10}, {1, 0.5f}, {3, 0}, {4, 0.5f}},
         {{480, 0.5f}, {960, 0.25f}, {1440, 0.125f}, {1920, 0.0625f}}},
        // Without modulation the three taps fall on one frame.
        {"chorus of 10 ms", kDSPTypeChorus, {{4, 10}, {6, 0}}, {{0, 0.5f}, {480, 1.5f}}},
        {"chorus, one tap", kDSPTypeChorus, {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 20}, {6, 0}}, {{960, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DSP* unit = Unit(c.type);
        for (const auto& [index, value] : c.parameters)
            ASSERT_EQ(unit->setParameter(index, value), kOK);
        ChannelGroup* group = Chain({unit});
        Play(Impulse(), group);
        const std::vector<float> out = MixLeft(2);
        std::vector<float> expected(out.size(), 0.0f);
        for (const auto& [frame, value] : c.expected)
            expected[frame] = value;
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], expected[i], 1e-5f) << "frame " << i;
        ASSERT_EQ(group->release(), kOK);
        m_Groups.clear();
    }
}

TEST_F(AudioKitEffectsTest, TheSFXReverbUnitIsSilentAtItsDefaultRoomAndRingsAtFullRoom)
{
    DSP* reverb = Unit(kDSPTypeSFXReverb);
    ChannelGroup* group = Chain({reverb});
    Play(Impulse(), group);
    std::vector<float> out = MixLeft(8);
    EXPECT_FLOAT_EQ(out[0], 1.0f) << "dry level 0 mB";
    EXPECT_EQ(SumOfSquares(out, 1), 0.0) << "room -10000 mB";

    ASSERT_EQ(reverb->setParameter(1, 0), kOK);
    ASSERT_EQ(reverb->setParameter(5, -10000), kOK);
    ASSERT_EQ(reverb->setParameter(0, -10000), kOK);
    // What the first impulse left in its lines goes.
    ASSERT_EQ(reverb->reset(), kOK);
    Play(Impulse(), group);
    out = MixLeft(8);
    // No dry signal and no early part: the late part comes after the reflections and reverb delays (60 ms), and
    // is still there 65 ms later.
    EXPECT_EQ(SumOfSquares(std::vector<float>(out.begin(), out.begin() + 2880)), 0.0);
    EXPECT_GT(SumOfSquares(out, 2880), 0.0);
    EXPECT_GT(SumOfSquares(std::vector<float>(out.begin() + 6000, out.end())), 0.0);
}

TEST_F(AudioKitEffectsTest, AToneInsideAZoneLeavesATailOutsideNone)
{
    const Vector listener;
    ASSERT_EQ(m_System->set3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr), kOK);
    const double inside = TailInZones({{3, 0, 0}});
    EXPECT_GT(inside, 0.0);
    // Half-way between the min and the max distance: half the send, so a quarter of the tail's energy.
    EXPECT_NEAR(TailInZones({{7.5f, 0, 0}}) / inside, 0.25, 0.25 * 1e-3);
    // A second full-weight zone alike: each hears half the send, and the two tails sum to one.
    EXPECT_NEAR(TailInZones({{0, 0, 0}, {1, 0, 0}}) / inside, 1.0, 1e-3);
    // Beyond the max distance, inactive, or without a send: nothing at all.
    EXPECT_EQ(TailInZones({{40, 0, 0}}), 0.0);
    EXPECT_EQ(TailInZones({{0, 0, 0}}, false), 0.0);
    EXPECT_EQ(TailInZones({{0, 0, 0}}, true, -10000), 0.0);
    // A send of -2000 mB is a tenth of the level.
    EXPECT_NEAR(TailInZones({{0, 0, 0}}, true, -2000) / inside, 0.01, 0.01 * 1e-3);
}

// A send is heard at the level the channel's groups give it: each group's volume, gain and mute, the master's too
// while the bus does not pass through it.
TEST_F(AudioKitEffectsTest, AChannelsSendTakesTheLevelsOfItsGroups)
{
    const Vector listener;
    ASSERT_EQ(m_System->set3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr), kOK);
    Zone({0, 0, 0}, 5, 10, Hall());
    ChannelGroup* group = Chain({});
    const double full = TailAfterTone(0, group);
    ASSERT_GT(full, 0.0);
    struct Case
    {
        const char* what;
        bool master; // set on the master group instead of the channel's own
        float volume, gain;
        bool mute;
        double energy; // of the tail, against the full one
    };
    const Case cases[] = {
        {"half volume", false, 0.5f, 1.0f, false, 0.25},
        {"a tenth in gain", false, 1.0f, 0.1f, false, 0.01},
        {"muted", false, 1.0f, 1.0f, true, 0.0},
        {"the master at half volume", true, 0.5f, 1.0f, false, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelGroup* set = c.master ? m_Master : group;
        ASSERT_EQ(set->setVolume(c.volume), kOK);
        ASSERT_EQ(set->setGain(c.gain), kOK);
        ASSERT_EQ(set->setMute(c.mute), kOK);
        MixLeft(int(4 * kEffectsRate / kEffectsBlock)); // the tail before dies away
        EXPECT_NEAR(TailAfterTone(0, group) / full, c.energy, c.energy * 1e-3 + 1e-6);
        ASSERT_EQ(set->setVolume(1.0f), kOK);
        ASSERT_EQ(set->setGain(1.0f), kOK);
        ASSERT_EQ(set->setMute(false), kOK);
    }
}

TEST_F(AudioKitEffectsTest, TheOffPresetsRoomLevelIsSilent)
{
    const Vector listener;
    ASSERT_EQ(m_System->set3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr), kOK);
    ReverbProperties off = Hall();
    off.room = -10000;
    Reverb* zone = Zone({0, 0, 0}, 5, 10, off);
    EXPECT_EQ(TailAfterTone(), 0.0);
    ReverbProperties read;
    ASSERT_EQ(zone->getProperties(&read), kOK);
    EXPECT_EQ(read.room, -10000);
}

TEST_F(AudioKitEffectsTest, AReverbTurningActiveIsPrintedAtTheNextUpdate)
{
    SetAudioKitPrintFunction(&KeepLine);
    ASSERT_EQ(Debug_SetLevel(1), kOK);
    Reverb* reverb = nullptr;
    ASSERT_EQ(m_System->createReverb(&reverb), kOK);
    m_Reverbs.push_back(reverb);
    const Vector at{1, 2, 3};
    ASSERT_EQ(reverb->set3DAttributes(&at, 10, 15), kOK);
    ASSERT_EQ(reverb->setActive(true), kOK);
    // Active without properties yet: not told.
    ASSERT_EQ(m_System->update(), kOK);
    ReverbProperties room = Hall();
    room.room = -1000;
    room.decayTime = 0.17f;
    ASSERT_EQ(reverb->setProperties(&room), kOK);
    EXPECT_TRUE(PrintedLines().empty());
    ASSERT_EQ(m_System->update(), kOK);
    ASSERT_EQ(m_System->update(), kOK);
    EXPECT_EQ(PrintedLines(), std::vector<std::string>{"AudioKit: 3D reverb 0 active at (1.00, 2.00, 3.00), 10.00 "
                                                       "to 15.00 m, room -1000 mB, decay 0.17 s"});
    // Again only after it was inactive.
    ASSERT_EQ(reverb->setActive(true), kOK);
    ASSERT_EQ(reverb->setActive(false), kOK);
    ASSERT_EQ(m_System->update(), kOK);
    ASSERT_EQ(reverb->setActive(true), kOK);
    ASSERT_EQ(m_System->update(), kOK);
    EXPECT_EQ(PrintedLines().size(), 2u);
    // The min distance is held at 0 and above, the max at the min and above; not a number is refused.
    ASSERT_EQ(reverb->set3DAttributes(nullptr, -3, -4), kOK);
    Vector position;
    float min = -1, max = -1;
    ASSERT_EQ(reverb->get3DAttributes(&position, &min, &max), kOK);
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_EQ(min, 0.0f);
    EXPECT_EQ(max, 0.0f);
    EXPECT_EQ(reverb->set3DAttributes(nullptr, NAN, 1), kErrInvalidParam);
    Debug_SetLevel(0);
}
