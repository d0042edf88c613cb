// The kit stand-in on its own: its mixer (voices, group volumes, DSP chains), its graph's refusals, injected
// failures, memory through the installed callbacks, and the live-object report.
#include "Platform/AudioKit/AudioKitStandIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace AudioKit;

namespace {
std::map<unsigned, int> g_LiveBlocksByType;
std::map<void*, unsigned> g_TypeOfBlock;

void* CountingAllocate(unsigned size, unsigned type, const char*)
{
    void* block = std::malloc(size);
    ++g_LiveBlocksByType[type];
    g_TypeOfBlock[block] = type;
    return block;
}

void* CountingReallocate(void* block, unsigned size, unsigned type, const char* source)
{
    if (!block)
        return CountingAllocate(size, type, source);
    void* moved = std::realloc(block, size);
    g_TypeOfBlock.erase(block);
    g_TypeOfBlock[moved] = type;
    return moved;
}

void CountingFree(void* block, unsigned type, const char*)
{
    --g_LiveBlocksByType[type];
    EXPECT_EQ(g_TypeOfBlock[block], type);
    g_TypeOfBlock.erase(block);
    std::free(block);
}

// Doubles its input.
int Double(DSPState*, float* in, float* out, unsigned length, int inChannels, int)
{
    for (unsigned i = 0; i < length * unsigned(inChannels); ++i)
        out[i] = 2.0f * in[i];
    return 0;
}
} // namespace

class AudioKitMixerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetAudioKitStandIn();
        SetAudioKitManualMixing(true);
        g_LiveBlocksByType.clear();
        g_TypeOfBlock.clear();
        ASSERT_EQ(Memory_Initialize(nullptr, 0, &CountingAllocate, &CountingReallocate, &CountingFree, kMemoryAll), kOK);
        ASSERT_EQ(System_Create(&m_System), kOK);
        ASSERT_EQ(m_System->setDSPBufferSize(4, 2), kOK);
        ASSERT_EQ(m_System->init(32, 0, nullptr), kOK);
    }
    void TearDown() override
    {
        if (m_System) {
            EXPECT_EQ(m_System->release(), kOK);
        }
        EXPECT_EQ(ReportLiveAudioKitObjects(), std::vector<std::string>());
        EXPECT_TRUE(g_TypeOfBlock.empty());
        ResetAudioKitStandIn();
    }

    System* m_System = nullptr;
};

TEST_F(AudioKitMixerTest, GroupsSumTheirVoicesThroughTheirChainsIntoTheOutput)
{
    ChannelGroup* master = nullptr;
    ChannelGroup* music = nullptr;
    ChannelGroup* effects = nullptr;
    ASSERT_EQ(m_System->getMasterChannelGroup(&master), kOK);
    ASSERT_EQ(m_System->createChannelGroup("music", &music), kOK);
    ASSERT_EQ(m_System->createChannelGroup("effects", &effects), kOK);
    ASSERT_EQ(master->addGroup(music), kOK);
    ASSERT_EQ(master->addGroup(effects), kOK);
    // A group inside its own child would mix forever: refused.
    EXPECT_EQ(music->addGroup(master), kErrInvalidParam);

    const float stereo[8] = {0.1f, 0.2f, 0.1f, 0.2f, 0.1f, 0.2f, 0.1f, 0.2f};
    const float mono[2] = {0.5f, -0.5f};
    Sound* a = nullptr;
    Sound* b = nullptr;
    ASSERT_EQ(m_System->createSound(stereo, 4, 2, 48000, false, &a), kOK);
    ASSERT_EQ(m_System->createSound(mono, 2, 1, 48000, true, &b), kOK);
    EXPECT_EQ(g_LiveBlocksByType[kMemorySampleData], 2);
    Channel* first = nullptr;
    Channel* second = nullptr;
    ASSERT_EQ(m_System->playSound(a, music, false, &first), kOK);
    ASSERT_EQ(m_System->playSound(b, effects, false, &second), kOK);
    ASSERT_EQ(music->setVolume(0.5f), kOK);
    DSPDescription doubling;
    std::snprintf(doubling.name, sizeof(doubling.name), "Double");
    doubling.read = &Double;
    DSP* dsp = nullptr;
    ASSERT_EQ(m_System->createDSP(&doubling, &dsp), kOK);
    ASSERT_EQ(effects->addDSP(dsp, nullptr), kOK);
    EXPECT_EQ(DescribeAudioKitGroupTree(), "master(music effects)");

    std::vector<float> out;
    ASSERT_TRUE(MixAudioKitBlocks(1, &out));
    ASSERT_EQ(out.size(), 8u);
    // music: stereo × 0.5; effects: mono duplicated × 2 (looping).
    const float expected[8] = {0.05f + 1.0f, 0.1f + 1.0f, 0.05f - 1.0f, 0.1f - 1.0f,
                               0.05f + 1.0f, 0.1f + 1.0f, 0.05f - 1.0f, 0.1f - 1.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
    // The stereo voice ended; bypassing the chain leaves the loop as it is.
    ASSERT_EQ(dsp->setBypass(true), kOK);
    ASSERT_TRUE(MixAudioKitBlocks(1, &out));
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[2], -0.5f);
    bool playing = true;
    first->isPlaying(&playing);
    EXPECT_FALSE(playing);
    unsigned high = 1, low = 0;
    ASSERT_EQ(m_System->getDSPClock(&high, &low), kOK);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 8u);
    EXPECT_EQ(GetAudioKitBlocksMixed(), 2u);
    EXPECT_GT(g_LiveBlocksByType[kMemoryDSPBuffer], 0);

    EXPECT_EQ(dsp->release(), kOK);
    EXPECT_EQ(music->release(), kOK);
    EXPECT_EQ(effects->release(), kOK);
    EXPECT_EQ(a->release(), kOK);
    EXPECT_EQ(b->release(), kOK);
}

// The first voice of a block writes it instead of adding into a cleared one: where it starts late or ends
// early the block must still be silence under the voices after it, never the last block's frames.
TEST_F(AudioKitMixerTest, AVoiceCoveringPartOfTheBlockLeavesSilenceUnderTheOthers)
{
    const float shortClip[4] = {1.0f, 1.0f, 2.0f, 2.0f};
    const float quarter[2] = {0.25f, 0.25f};
    Sound* partial = nullptr;
    Sound* steady = nullptr;
    ASSERT_EQ(m_System->createSound(shortClip, 2, 2, 48000, false, &partial), kOK);
    ASSERT_EQ(m_System->createSound(quarter, 2, 1, 48000, true, &steady), kOK);
    // A block of loud frames first, so that stale data would show.
    const float loud[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    Sound* before = nullptr;
    Channel* beforeChannel = nullptr;
    ASSERT_EQ(m_System->createSound(loud, 4, 2, 48000, false, &before), kOK);
    ASSERT_EQ(m_System->playSound(before, nullptr, false, &beforeChannel), kOK);
    std::vector<float> out;
    ASSERT_TRUE(MixAudioKitBlocks(1, &out));
    ASSERT_EQ(out, std::vector<float>(8, 9.0f));

    Channel* first = nullptr;
    Channel* second = nullptr;
    ASSERT_EQ(m_System->playSound(partial, nullptr, true, &first), kOK);
    ASSERT_EQ(first->setDelay(kDelayDSPClockStart, 0, 5), kOK); // one frame into the next block
    ASSERT_EQ(first->setPaused(false), kOK);
    ASSERT_EQ(m_System->playSound(steady, nullptr, false, &second), kOK);
    const std::vector<std::vector<float>> blocks = {
        {0.25f, 0.25f, 1.25f, 1.25f, 2.25f, 2.25f, 0.25f, 0.25f}, // starts late, ends early
        std::vector<float>(8, 0.25f),                              // ended: the next voice writes alone
    };
    for (const auto& expected : blocks) {
        ASSERT_TRUE(MixAudioKitBlocks(1, &out));
        EXPECT_EQ(out, expected);
    }
    ASSERT_EQ(second->setPaused(true), kOK);
    ASSERT_TRUE(MixAudioKitBlocks(1, &out));
    EXPECT_EQ(out, std::vector<float>(8, 0.0f)) << "no voice plays: silence";

    EXPECT_EQ(before->release(), kOK);
    EXPECT_EQ(partial->release(), kOK);
    EXPECT_EQ(steady->release(), kOK);
}

TEST_F(AudioKitMixerTest, InjectedFailuresAndTheJournal)
{
    FailAudioKitCall("System::createChannelGroup", kErrMemory, 1);
    ChannelGroup* group = nullptr;
    EXPECT_EQ(m_System->createChannelGroup("first", &group), kErrMemory);
    EXPECT_EQ(group, nullptr);
    ASSERT_EQ(m_System->createChannelGroup("second", &group), kOK);
    EXPECT_EQ(FindAudioKitCalls("System::createChannelGroup"),
              (std::vector<std::string>{"System::createChannelGroup first", "System::createChannelGroup second"}));
    // Objects the caller forgot are reported until released.
    m_System->release();
    m_System = nullptr;
    EXPECT_EQ(ReportLiveAudioKitObjects(),
              (std::vector<std::string>{"ChannelGroup second", "DSP ChannelGroup", "DSP ChannelGroup Mixer"}));
    EXPECT_EQ(group->release(), kOK);
    // Memory can only change hands while nothing lives.
    System* other = nullptr;
    ASSERT_EQ(System_Create(&other), kOK);
    EXPECT_EQ(Memory_Initialize(nullptr, 0, &CountingAllocate, &CountingReallocate, &CountingFree, kMemoryAll),
              kErrInvalidParam);
    EXPECT_EQ(other->release(), kOK);
}

TEST(AudioKitDevicesTest, HeadlessRunsListNoSystemDevice)
{
    ResetAudioKitStandIn();
    AudioKitDriver listed;
    listed.name = "Earlier";
    SetAudioKitDrivers({listed});
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    EXPECT_EQ(ListAudioKitSystemDevices(), 0);
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), kOK);
    int count = -1;
    EXPECT_EQ(system->getNumDrivers(&count), kOK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(system->release(), kOK);
    ResetAudioKitStandIn();
}

// On SDL2's disk driver (which writes what it plays to a file): driver 0 is the system's default output, opened
// without a name; a named driver opens its own device. The start line says which device was opened.
TEST(AudioKitDevicesTest, TheFirstDriverIsTheDefaultOutputAndANamedOneOpensItsDevice)
{
    char folder[] = "/tmp/orbel-audio-device-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string written = std::string(folder) + "/played.raw";
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", written.c_str(), 1);
    ResetAudioKitStandIn();
    static std::vector<std::string> s_Lines;
    SetAudioKitPrintFunction([](const char* line) { s_Lines.emplace_back(line); });
    // The disk driver has one device of its own besides the default.
    ASSERT_EQ(ListAudioKitSystemDevices(), 2);
    struct Row
    {
        int driver;
        const char* name;
        const char* line;
    };
    for (const Row& row :
         {Row{0, kAudioKitDefaultOutputName,
              "AudioKit: output default device on SDL's disk driver, 48000 Hz, 2 channels"},
          Row{1, "System audio output device",
              "AudioKit: output device \"System audio output device\" on SDL's disk driver, 48000 Hz, 2 channels"}}) {
        SCOPED_TRACE(row.driver);
        s_Lines.clear();
        std::remove(written.c_str());
        System* system = nullptr;
        ASSERT_EQ(System_Create(&system), kOK);
        ASSERT_EQ(Debug_SetLevel(1), kOK);
        char name[64] = {};
        ASSERT_EQ(system->getDriverInfo(row.driver, name, sizeof(name), nullptr), kOK);
        EXPECT_STREQ(name, row.name);
        ASSERT_EQ(system->setDriver(row.driver), kOK);
        ASSERT_EQ(system->init(32, 0, nullptr), kOK);
        ASSERT_FALSE(s_Lines.empty());
        EXPECT_EQ(s_Lines.front(), row.line);
        // The device plays: the driver writes the blocks it asks the kit for (at most 5 s for the first).
        const auto writtenBytes = [&written] {
            std::error_code error;
            const uintmax_t size = std::filesystem::file_size(written, error);
            return error ? uintmax_t(0) : size;
        };
        for (int i = 0; i < 500 && writtenBytes() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GT(writtenBytes(), 0u);
        EXPECT_EQ(system->release(), kOK);
    }
    ResetAudioKitStandIn();
    unsetenv("SDL_AUDIODRIVER");
    std::remove(written.c_str());
    rmdir(folder);
}

// A unit's input also linked straight to its output (a dry path): the playback below is heard once per block
// through each connection at its mix, and advances once.
TEST_F(AudioKitMixerTest, ConnectionMixesScaleAWetAndDryPairAndASharedInputRendersOnce)
{
    ChannelGroup* master = nullptr;
    ChannelGroup* group = nullptr;
    ASSERT_EQ(m_System->getMasterChannelGroup(&master), kOK);
    ASSERT_EQ(m_System->createChannelGroup("wetdry", &group), kOK);
    ASSERT_EQ(master->addGroup(group), kOK);
    float ramp[16];
    for (int i = 0; i < 16; ++i)
        ramp[i] = 0.05f * float(i / 2 + 1);
    Sound* sound = nullptr;
    ASSERT_EQ(m_System->createSound(ramp, 8, 2, 48000, false, &sound), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(sound, group, false, &channel), kOK);
    DSPDescription doubling;
    std::snprintf(doubling.name, sizeof(doubling.name), "Double");
    doubling.read = &Double;
    DSP* dsp = nullptr;
    ASSERT_EQ(m_System->createDSP(&doubling, &dsp), kOK);
    DSPConnection* wet = nullptr;
    ASSERT_EQ(group->addDSP(dsp, &wet), kOK);
    DSP* input = nullptr;
    DSP* output = nullptr;
    ASSERT_EQ(dsp->getInput(0, &input, nullptr), kOK);
    DSPConnection* sameWet = nullptr;
    ASSERT_EQ(dsp->getOutput(0, &output, &sameWet), kOK);
    EXPECT_EQ(sameWet, wet);
    DSPConnection* dry = nullptr;
    ASSERT_EQ(output->addInput(input, &dry), kOK);
    ASSERT_NE(dry, nullptr);
    DSP* end = nullptr;
    ASSERT_EQ(dry->getInput(&end), kOK);
    EXPECT_EQ(end, input);

    ASSERT_EQ(wet->setMix(0.25f), kOK);
    ASSERT_EQ(dry->setMix(0.5f), kOK);
    EXPECT_EQ(dry->setMix(std::nanf("")), kErrInvalidParam);
    ASSERT_EQ(wet->setMix(2000.0f), kOK);
    float mix = 0.0f;
    ASSERT_EQ(wet->getMix(&mix), kOK);
    EXPECT_EQ(mix, 1000.0f);
    ASSERT_EQ(wet->setMix(0.25f), kOK);
    std::vector<float> out, block;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(MixAudioKitBlocks(1, &block));
        out.insert(out.end(), block.begin(), block.end());
    }
    ASSERT_EQ(out.size(), 16u);
    // Each frame: doubled × 0.25 plus dry × 0.5 = the frame itself, all 8 frames over the two blocks.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(out[size_t(i)], ramp[i], 1e-6f) << i;

    float gain = 0.0f, effective = 0.0f;
    ASSERT_EQ(master->setGain(0.5f), kOK);
    ASSERT_EQ(group->setGain(4000.0f), kOK);
    ASSERT_EQ(group->getGain(&gain, &effective), kOK);
    EXPECT_EQ(gain, 1000.0f);
    EXPECT_EQ(effective, 500.0f);
    EXPECT_EQ(group->setGain(std::nanf("")), kErrInvalidParam);
    System* owner = nullptr;
    ASSERT_EQ(dsp->getSystemObject(&owner), kOK);
    EXPECT_EQ(owner, m_System);
    ASSERT_EQ(dsp->release(), kOK);
    ASSERT_EQ(sound->release(), kOK);
    ASSERT_EQ(group->release(), kOK);
}
