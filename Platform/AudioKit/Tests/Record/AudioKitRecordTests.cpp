// Recording: the record drivers a test lists, capture through SDL2's disk driver (a raw file of a known ramp) and
// its dummy driver (silence), looping and ending, stopping, and a sound released while it is recorded into.
#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Platform/AudioKit/Tests/Support/DiskCaptureFile.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace AudioKit;

namespace {
class AudioKitRecordTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetAudioKitStandIn();
        ASSERT_EQ(System_Create(&m_System), kOK);
        ASSERT_EQ(m_System->setOutput(kOutputNoSound), kOK);
        ASSERT_EQ(m_System->init(32, 0, nullptr), kOK);
    }
    void TearDown() override
    {
        if (m_System) {
            EXPECT_EQ(m_System->release(), kOK);
        }
        EXPECT_EQ(ReportLiveAudioKitObjects(), std::vector<std::string>());
        ResetAudioKitStandIn();
        // Each test picks its own SDL2 audio driver.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_Capture.reset();
    }

    // A user sound held in memory: `frames` mono frames at `rate` in the format.
    Sound* MakeSound(unsigned frames, int rate, int format = kSoundFormatPCM16)
    {
        CreateSoundExInfo info;
        info.size = sizeof(info);
        info.numchannels = 1;
        info.defaultfrequency = rate;
        info.format = format;
        info.length = frames * (format == kSoundFormatPCM16 ? 2u : 4u);
        Sound* sound = nullptr;
        EXPECT_EQ(m_System->createSound(nullptr, kModeOpenUser | kModeSoftware | kMode3D, &info, &sound), kOK);
        return sound;
    }

    // SDL2's disk driver reads its capture from a raw file, as fast as it can.
    void UseDiskDriver(const std::vector<int16_t>& samples)
    {
        m_Capture = std::make_unique<DiskCaptureFile>(samples);
        ASSERT_TRUE(m_Capture->Ready());
        ASSERT_EQ(ListAudioKitRecordDevices(), 1);
    }

    static bool WaitFor(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    bool Recording(int id = 0)
    {
        bool recording = false;
        EXPECT_EQ(m_System->isRecording(id, &recording), kOK);
        return recording;
    }
    unsigned Position(int id = 0)
    {
        unsigned position = 0;
        EXPECT_EQ(m_System->getRecordPosition(id, &position), kOK);
        return position;
    }

    static std::vector<int16_t> Samples(Sound* sound)
    {
        unsigned bytes = 0;
        EXPECT_EQ(sound->getLength(&bytes, kTimeUnitPCMBytes), kOK);
        void* first = nullptr;
        void* second = nullptr;
        unsigned firstLength = 0, secondLength = 0;
        EXPECT_EQ(sound->lock(0, bytes, &first, &second, &firstLength, &secondLength), kOK);
        std::vector<int16_t> samples(firstLength / 2);
        std::memcpy(samples.data(), first, samples.size() * 2);
        EXPECT_EQ(sound->unlock(first, second, firstLength, secondLength), kOK);
        return samples;
    }

    System* m_System = nullptr;
    std::unique_ptr<DiskCaptureFile> m_Capture;
};

std::vector<int16_t> RecordRamp(size_t count)
{
    std::vector<int16_t> ramp(count);
    for (size_t i = 0; i < count; ++i)
        ramp[i] = int16_t(i * 7 + 1);
    return ramp;
}

TEST_F(AudioKitRecordTest, ListedDriversGiveTheirNamesCapsAndGuidsAndRefuseOtherIndices)
{
    AudioKitRecordDriver mic;
    mic.name = "Mic";
    mic.guid = AudioKitGuidFromName("mic-a");
    AudioKitRecordDriver line = mic;
    line.name = "Line in";
    line.caps = kRecordCapsPCMFloat;
    line.minFrequency = 22050;
    SetAudioKitRecordDrivers({mic, line});
    int count = 0;
    ASSERT_EQ(m_System->getRecordNumDrivers(&count), kOK);
    EXPECT_EQ(count, 2);
    char name[8] = {};
    Guid guid;
    ASSERT_EQ(m_System->getRecordDriverInfo(1, name, sizeof(name), &guid), kOK);
    EXPECT_STREQ(name, "Line in");
    EXPECT_EQ(std::memcmp(&guid, &mic.guid, sizeof(guid)), 0);
    unsigned caps = 0;
    int minimum = 0, maximum = 0;
    ASSERT_EQ(m_System->getRecordDriverCaps(0, &caps, &minimum, &maximum), kOK);
    EXPECT_EQ(caps, unsigned(kRecordCapsPCM16 | kRecordCapsPCMFloat));
    EXPECT_EQ(minimum, 8000);
    EXPECT_EQ(maximum, 48000);
    ASSERT_EQ(m_System->getRecordDriverCaps(1, &caps, &minimum, nullptr), kOK);
    EXPECT_EQ(caps, unsigned(kRecordCapsPCMFloat));
    EXPECT_EQ(minimum, 22050);
    for (int bad : {-1, 2}) {
        EXPECT_EQ(m_System->getRecordDriverInfo(bad, name, sizeof(name), nullptr), kErrInvalidParam) << bad;
        EXPECT_EQ(m_System->getRecordDriverCaps(bad, &caps, nullptr, nullptr), kErrInvalidParam) << bad;
        EXPECT_EQ(m_System->recordStop(bad), kErrInvalidParam) << bad;
        bool recording = true;
        EXPECT_EQ(m_System->isRecording(bad, &recording), kErrInvalidParam) << bad;
    }
}

TEST_F(AudioKitRecordTest, StartNeedsAnInitialisedSystemAndAUserSoundInMemory)
{
    AudioKitRecordDriver mic;
    mic.name = "Mic";
    SetAudioKitRecordDrivers({mic});
    Sound* sound = MakeSound(800, 8000);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(m_System->recordStart(0, nullptr, false), kErrInvalidParam);
    EXPECT_EQ(m_System->recordStart(1, sound, false), kErrInvalidParam);
    // A user stream holds nothing to write into.
    CreateSoundExInfo info;
    info.size = sizeof(info);
    info.numchannels = 1;
    info.defaultfrequency = 8000;
    info.format = kSoundFormatPCM16;
    info.length = 1600;
    Sound* frames = nullptr;
    ASSERT_EQ(m_System->createSound(nullptr, kModeOpenUser | kModeCreateStream, &info, &frames), kOK);
    EXPECT_EQ(m_System->recordStart(0, frames, false), kErrFormat);
    EXPECT_FALSE(Recording());
    // A listed driver that is no system device records and holds its place.
    ASSERT_EQ(m_System->recordStart(0, sound, true), kOK);
    EXPECT_TRUE(Recording());
    EXPECT_EQ(Position(), 0u);
    ASSERT_EQ(m_System->recordStop(0), kOK);
    EXPECT_FALSE(Recording());
    EXPECT_EQ(frames->release(), kOK);
    EXPECT_EQ(sound->release(), kOK);
    ASSERT_EQ(m_System->close(), kOK);
    Sound* late = nullptr;
    EXPECT_EQ(m_System->recordStart(0, late, false), kErrUninitialized);
}

TEST_F(AudioKitRecordTest, DiskCaptureWritesTheFilesRampThenSilenceAndEndsAtTheSoundsEnd)
{
    const std::vector<int16_t> ramp = RecordRamp(3000);
    UseDiskDriver(ramp);
    Sound* sound = MakeSound(8000, 8000);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(m_System->recordStart(0, sound, false), kOK);
    ASSERT_TRUE(WaitFor([&] { return !Recording(); }));
    EXPECT_EQ(Position(), 8000u);
    const std::vector<int16_t> samples = Samples(sound);
    ASSERT_EQ(samples.size(), 8000u);
    EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.begin() + 3000), ramp);
    EXPECT_EQ(std::vector<int16_t>(samples.begin() + 3000, samples.end()), std::vector<int16_t>(5000, 0));
    EXPECT_EQ(m_System->recordStop(0), kOK);
    EXPECT_EQ(sound->release(), kOK);
}

TEST_F(AudioKitRecordTest, LoopingCaptureWrapsToTheStartAndGoesOnUntilStopped)
{
    UseDiskDriver(RecordRamp(20000));
    Sound* sound = MakeSound(1500, 8000);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(m_System->recordStart(0, sound, true), kOK);
    unsigned highest = 0;
    ASSERT_TRUE(WaitFor([&] {
        const unsigned now = Position();
        if (now < highest)
            return true;
        highest = now;
        return false;
    }));
    EXPECT_TRUE(Recording());
    EXPECT_LE(highest, 1500u);
    ASSERT_EQ(m_System->recordStop(0), kOK);
    EXPECT_FALSE(Recording());
    EXPECT_EQ(sound->release(), kOK);
}

TEST_F(AudioKitRecordTest, ReleasingTheSoundEndsItsRecordingAndDummyCaptureIsSilent)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(ListAudioKitRecordDevices(), 1);
    Sound* sound = MakeSound(400, 8000, kSoundFormatPCMFloat);
    ASSERT_NE(sound, nullptr);
    unsigned bytes = 0;
    ASSERT_EQ(sound->getLength(&bytes, kTimeUnitPCMBytes), kOK);
    void* first = nullptr;
    void* second = nullptr;
    unsigned firstLength = 0, secondLength = 0;
    ASSERT_EQ(sound->lock(0, bytes, &first, &second, &firstLength, &secondLength), kOK);
    float* frames = static_cast<float*>(first);
    std::fill(frames, frames + 400, 0.5f);
    ASSERT_EQ(m_System->recordStart(0, sound, false), kOK);
    ASSERT_TRUE(WaitFor([&] { return !Recording(); }));
    EXPECT_EQ(std::vector<float>(frames, frames + 400), std::vector<float>(400, 0.0f));
    EXPECT_EQ(sound->unlock(first, second, firstLength, secondLength), kOK);
    ASSERT_EQ(m_System->recordStart(0, sound, true), kOK);
    EXPECT_TRUE(Recording());
    EXPECT_EQ(sound->release(), kOK);
    EXPECT_FALSE(Recording());
    // The device closes with the system.
}
} // namespace
