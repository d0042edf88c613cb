// Recording through the audio manager: device names made unique, a name's driver (listed, preferred GUID, else
// 0), the recording sound's size and format, its errors, the user's microphone authorization, and a clip that
// reads back what SDL2's disk driver captured.
#include "Platform/AudioKit/Tests/Support/DiskCaptureFile.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/Tests/Support/AudioManagerFixture.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/UserAuthorization.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace audio_manager_record_tests {
AudioKitRecordDriver RecordDriver(const char* name, const char* guidName, unsigned caps = AudioKit::kRecordCapsPCM16)
{
    AudioKitRecordDriver driver;
    driver.name = name;
    driver.guid = AudioKitGuidFromName(guidName);
    driver.caps = caps;
    return driver;
}

// Authorization is process-wide and never taken back: only this suite runs without it.
class MicrophoneWithoutAuthorizationTest : public AudioManagerTest
{
};

TEST_F(MicrophoneWithoutAuthorizationTest, ListsNothingAndStartsNothingSilently)
{
    ASSERT_FALSE(GetUserAuthorization().HasAuthorization(kUserAuthorizationMicrophone));
    SetAudioKitRecordDrivers({RecordDriver("Mic", "a")});
    AudioManager& manager = LoadManager();
    ReportCapture reports;
    EXPECT_TRUE(manager.GetRecordDevices().empty());
    EXPECT_EQ(manager.GetMicrophoneDeviceIDFromName("Mic"), -1);
    EXPECT_TRUE(manager.StartRecord(0, true, 0, 0).GetInstanceID() == 0);
    EXPECT_EQ(reports.Finish(), "");
    EXPECT_TRUE(FindAudioKitCalls("System::recordStart").empty());
}

class MicrophoneRecordTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        if (!GetUserAuthorization().HasAuthorization(kUserAuthorizationMicrophone)) {
            AsyncOperation* request = GetUserAuthorization().Request(kUserAuthorizationMicrophone);
            GetUserAuthorization().Reply(true, false);
            if (request)
                request->Release();
        }
    }
    void TearDown() override
    {
        AudioManagerTest::TearDown();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    static unsigned SoundBytes(AudioClip& clip)
    {
        SoundHandle::Instance* instance = clip.GetSoundHandle().GetInstance();
        unsigned bytes = 0;
        if (instance && instance->GetSound())
            instance->GetSound()->getLength(&bytes, AudioKit::kTimeUnitPCMBytes);
        return bytes;
    }
};

TEST_F(MicrophoneRecordTest, DevicesOfOneNameGetNumberedAndNamesMapToTheirDrivers)
{
    SetAudioKitRecordDrivers(
        {RecordDriver("Mic", "a"), RecordDriver("Line", "b"), RecordDriver("Mic", "c"), RecordDriver("Mic", "d")});
    AudioManager& manager = LoadManager();
    EXPECT_EQ(manager.GetRecordDevices(), (std::vector<EngineString>{"Mic", "Line", "Mic 1", "Mic 2"}));
    struct Case
    {
        const char* name;
        int driver;
    };
    for (const Case& c : {Case{"Mic", 0}, Case{"Mic 1", 2}, Case{"Mic 2", 3}, Case{"Line", 1}, Case{"Nobody", 0}})
        EXPECT_EQ(manager.GetMicrophoneDeviceIDFromName(c.name), c.driver) << c.name;
    // A name no device has picks the preferred record driver.
    const AudioKit::Guid preferred = AudioKitGuidFromName("c");
    manager.SetPreferredRecordDriverGUID(&preferred);
    EXPECT_EQ(manager.GetMicrophoneDeviceIDFromName("Nobody"), 2);
    EXPECT_EQ(manager.GetMicrophoneDeviceIDFromName("Line"), 1);
}

TEST_F(MicrophoneRecordTest, NoDeviceGivesMinusOneAndNoSystemGivesNeutralAnswers)
{
    SetAudioKitRecordDrivers({});
    EXPECT_TRUE(LoadManager().GetRecordDevices().empty());
    EXPECT_EQ(m_Manager->GetMicrophoneDeviceIDFromName(""), -1);
    UnloadManager();
    // A manager whose settings were never applied has no sound system.
    SetAudioKitRecordDrivers({RecordDriver("Mic", "a")});
    AudioManager& manager = MakeManager();
    EXPECT_TRUE(manager.GetRecordDevices().empty());
    EXPECT_FALSE(manager.EndRecord(0));
    EXPECT_FALSE(manager.IsRecording(0));
    EXPECT_EQ(manager.GetRecordPosition(0), 0u);
    int minimum = -7;
    manager.GetRecordDriverCaps(0, &minimum, nullptr);
    EXPECT_EQ(minimum, -7);
    EXPECT_TRUE(manager.StartRecord(0, true, 1, 8000).GetInstanceID() == 0);
}

TEST_F(MicrophoneRecordTest, TenSecondsAt44100From16BitMakeA882000ByteLoopingClipNamedMicrophone)
{
    SetAudioKitRecordDrivers({RecordDriver("Mic", "a"), RecordDriver("Floats", "b", AudioKit::kRecordCapsPCMFloat)});
    AudioManager& manager = LoadManager();
    AudioClip* clip = manager.StartRecord(0, true, 10, 44100).Resolve();
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetName(), "Microphone");
    EXPECT_EQ(SoundBytes(*clip), 882000u);
    EXPECT_EQ(clip->GetFrequency(), 44100);
    EXPECT_EQ(clip->GetChannelCount(), 1);
    EXPECT_TRUE(manager.IsRecording(0));
    EXPECT_EQ(FindAudioKitCalls("System::recordStart"), std::vector<std::string>{"System::recordStart 0 1"});
    EXPECT_TRUE(manager.EndRecord(0));
    EXPECT_FALSE(manager.IsRecording(0));
    // A float device records four bytes a sample.
    AudioClip* floats = manager.StartRecord(1, false, 2, 8000).Resolve();
    ASSERT_NE(floats, nullptr);
    EXPECT_EQ(SoundBytes(*floats), 64000u);
    int minimum = 0, maximum = 0;
    manager.GetRecordDriverCaps(1, &minimum, &maximum);
    EXPECT_EQ(minimum, 8000);
    EXPECT_EQ(maximum, 48000);
    manager.EndRecord(1);
    DeleteObject(clip);
    DeleteObject(floats);
}

TEST_F(MicrophoneRecordTest, BadArgumentsAndKitFailuresReportAndLeaveNoClip)
{
    SetAudioKitRecordDrivers({RecordDriver("Mic", "a")});
    AudioManager& manager = LoadManager();
    struct Case
    {
        int length;
        int frequency;
        const char* failure; // kit method made to fail, or null
        const char* message;
    };
    const Case cases[] = {
        {0, 44100, nullptr, "Length of the recording must be greater than zero (0)"},
        {-3, 44100, nullptr, "Length of the recording must be greater than zero (-3)"},
        {1, 0, nullptr, "Frequency must be greater than zero (0)"},
        {1, 8000, "System::getRecordDriverCaps",
         "Failed to get record driver caps. result=37 (An invalid parameter was passed to this function.)"},
        {1, 8000, "System::recordStart", "Starting Microphone failed. result=60 (Error initializing output device.)"},
        // Past the kit's hour of audio, counted in 64 bits.
        {3600 * 24, 48000, nullptr,
         "Failed to create sound clip for recording. result=37 (An invalid parameter was passed to this function.)"},
    };
    const size_t objectsBefore = InstanceIDMap::GetObjectCount();
    for (const Case& c : cases) {
        if (c.failure)
            FailAudioKitCall(c.failure, std::string(c.failure) == "System::recordStart" ? 60 : 37);
        ReportCapture reports;
        EXPECT_TRUE(manager.StartRecord(0, false, c.length, c.frequency).GetInstanceID() == 0) << c.message;
        EXPECT_TRUE(reports.Contains(c.message)) << reports.Finish();
        EXPECT_EQ(InstanceIDMap::GetObjectCount(), objectsBefore) << c.message;
        EXPECT_FALSE(manager.IsRecording(0));
    }
    manager.GetSoundManager()->Update();
}

TEST_F(MicrophoneRecordTest, AClipRecordedOnTheDiskDriverReadsBackTheFilesRamp)
{
    std::vector<int16_t> ramp(4000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(int(i) * 8 - 16000);
    DiskCaptureFile capture(ramp);
    ASSERT_TRUE(capture.Ready());
    AudioManager& manager = LoadManager();
    ASSERT_EQ(manager.GetRecordDevices().size(), 1u);
    AudioClip* clip = manager.StartRecord(manager.GetMicrophoneDeviceIDFromName(""), false, 1, 8000).Resolve();
    ASSERT_NE(clip, nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (manager.IsRecording(0) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(manager.GetRecordPosition(0), 8000u);
    std::vector<float> samples(8000, 9.0f);
    ASSERT_TRUE(clip->GetData(samples.data(), 8000, 0));
    for (size_t i = 0; i < samples.size(); ++i) {
        const float expected = i < ramp.size() ? float(ramp[i]) / 32768.0f : 0.0f;
        ASSERT_EQ(samples[i], expected) << i;
    }
    manager.EndRecord(0);
    DeleteObject(clip);
}
} // namespace audio_manager_record_tests
