// The audio manager over the kit stand-in, mixing by hand on the test's thread: the start-up calls, speaker modes,
// fall-backs, clamps, the DSP clock across pauses, rebuilds and their notification, and device changes.
#include "Runtime/Audio/AudioKitBridges.h"
#include "Runtime/Audio/Tests/Support/AudioManagerFixture.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"

using namespace AudioKit;

TEST_F(AudioManagerTest, DefaultSettingsBuildTheGroupTreeWithTheMasterDSP)
{
    UseStereoDriver();
    AudioManager& manager = LoadManager();
    ASSERT_NE(manager.GetFMODSystem(), nullptr);
    const std::vector<std::string> journal = GetAudioKitJournal();
    const std::vector<std::string> ordered = {
        "System::setSoftwareChannels 32",       "System::init 512 0",
        "System::setStreamBufferSize 64000 8",  "ChannelGroup::addDSP master MasterDSP",
        "System::createChannelGroup FX_IgnoreVol", "System::createChannelGroup FX_UseVol",
        "System::createChannelGroup NoFX_IgnoreVol", "System::createChannelGroup NoFX_UseVol",
    };
    size_t previous = 0;
    for (const std::string& line : ordered) {
        const size_t at = IndexOf(journal, line);
        ASSERT_LT(at, journal.size()) << line;
        EXPECT_GE(at, previous) << line;
        previous = at;
    }
    EXPECT_EQ(DescribeAudioKitGroupTree(), "master(FX_IgnoreVol(FX_UseVol) NoFX_IgnoreVol(NoFX_UseVol))");
    EXPECT_EQ(GetAudioKitGroupDSPs(manager.GetChannelGroupMaster()), std::vector<std::string>{"MasterDSP"});
    // The settings' volume reaches only the two groups that use it.
    EXPECT_EQ(FindAudioKitCalls("ChannelGroup::setVolume"),
              (std::vector<std::string>{"ChannelGroup::setVolume FX_UseVol 1", "ChannelGroup::setVolume NoFX_UseVol 1"}));
    EXPECT_EQ(manager.GetNumOutputDrivers(), 1);

    // The master DSP counts each mixed block into the host's tick and passes the mix through.
    const uint64_t before = GetAudioPluginHostState().dspTick.load();
    ASSERT_TRUE(MixAudioKitBlocks(3));
    unsigned length = 0;
    manager.GetFMODSystem()->getDSPBufferSize(&length, nullptr);
    EXPECT_EQ(GetAudioPluginHostState().dspTick.load() - before, 3u * length);
    const float frames[8] = {0.5f, -0.25f, 0.5f, -0.25f, 0.5f, -0.25f, 0.5f, -0.25f};
    Sound* sound = nullptr;
    Channel* channel = nullptr;
    ASSERT_EQ(manager.GetFMODSystem()->createSound(frames, 4, 2, 48000, true, &sound), kOK);
    ASSERT_EQ(manager.GetFMODSystem()->playSound(sound, manager.GetChannelGroupFXUseVolume(), false, &channel), kOK);
    manager.SetVolume(0.5f);
    std::vector<float> out;
    ASSERT_TRUE(MixAudioKitBlocks(1, &out));
    ASSERT_GE(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], -0.125f);

    UnloadManager();
    sound->release();
}

TEST_F(AudioManagerTest, SpeakerModesAndTheirFallBack)
{
    struct Case
    {
        int configured;
        bool refuseFirst;
        int expected;
    };
    const Case cases[] = {{6, false, 2}, {7, false, 7}, {5, true, 2}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.configured);
        ResetAudioKitStandIn();
        SetAudioKitManualMixing(true);
        UseStereoDriver();
        if (test.refuseFirst)
            FailAudioKitCall("System::setSpeakerMode", kErrInvalidParam);
        AudioManager& manager = MakeManager();
        manager.SetSpeakerModeSetting(test.configured);
        ReportCapture capture;
        manager.AwakeAfterLoad(0);
        const std::string text = capture.Finish();
        const std::vector<std::string> calls = FindAudioKitCalls("System::setSpeakerMode");
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "System::setSpeakerMode " + std::to_string(test.expected));
        EXPECT_EQ(text.find("FMOD could not set speaker mode to the one specified in the project settings. Falling back "
                            "to stereo.") != std::string::npos,
                  test.refuseFirst);
        EXPECT_NE(manager.GetFMODSystem(), nullptr);
        UnloadManager();
    }
}

TEST_F(AudioManagerTest, NoDriverAndFailingInitialisation)
{
    // No driver: the no-sound output, and no drivers to list.
    {
        AudioManager& manager = LoadManager();
        ASSERT_NE(manager.GetFMODSystem(), nullptr);
        EXPECT_FALSE(FindAudioKitCalls("System::setOutput 2").empty());
        EXPECT_EQ(manager.GetNumOutputDrivers(), 0);
        UnloadManager();
    }
    // One failure: reported, then the null output is tried and works.
    {
        UseStereoDriver();
        ClearAudioKitJournal();
        FailAudioKitCall("System::init", kErrOutputInit, 1);
        ReportCapture capture;
        AudioManager& manager = LoadManager();
        EXPECT_TRUE(capture.Contains(
            "FMOD failed to initialize the output device, attempting to initialize the null output."));
        EXPECT_NE(manager.GetFMODSystem(), nullptr);
        EXPECT_EQ(FindAudioKitCalls("System::init").size(), 2u);
        EXPECT_FALSE(FindAudioKitCalls("System::setOutput 2").empty());
        UnloadManager();
    }
    // Two failures: audio is off, and later awakes make nothing.
    {
        ClearAudioKitJournal();
        FailAudioKitCall("System::init", kErrOutputInit, 2);
        ReportCapture capture;
        AudioManager& manager = LoadManager();
        EXPECT_TRUE(capture.Contains("FMOD failed to initialize ... "));
        EXPECT_EQ(manager.GetFMODSystem(), nullptr);
        EXPECT_TRUE(manager.IsAudioDisabled());
        EXPECT_EQ(ReportLiveAudioKitObjects(), std::vector<std::string>());
        ClearAudioKitJournal();
        manager.AwakeAfterLoad(0);
        EXPECT_TRUE(FindAudioKitCalls("System_Create").empty());
        EXPECT_EQ(manager.GetDSPTime(), 0.0);
    }
}

TEST_F(AudioManagerTest, CheckConsistencyClampsTheSettings)
{
    struct Case
    {
        AudioConfiguration given;
        AudioConfiguration kept;
    };
    // speaker mode, DSP buffer, sample rate, real voices, virtual voices
    const Case cases[] = {
        {{0, 0, 0, 32, 5000}, {1, 0, 0, 32, 4095}},
        {{9, 9000, 100000, 256, 0}, {7, 8192, 96000, 255, 1}},
        {{-3, -1, -5, -1, -1}, {1, 0, 0, 1, 1}},
        {{2, 256, 44100, 12, 100}, {2, 256, 44100, 12, 100}},
    };
    AudioManager& manager = MakeManager();
    for (const Case& test : cases) {
        manager.SetSettings(test.given);
        EXPECT_EQ(manager.GetSpeakerMode(), test.kept.speakerMode);
        EXPECT_EQ(manager.GetDSPBufferSizeSetting(), test.kept.dspBufferSize);
        EXPECT_EQ(manager.GetSampleRate(), test.kept.sampleRate);
        EXPECT_EQ(manager.GetRealVoiceCount(), test.kept.numRealVoices);
        EXPECT_EQ(manager.GetVirtualVoiceCount(), test.kept.numVirtualVoices);
    }
}

TEST_F(AudioManagerTest, DSPTimeStandsStillWhilePaused)
{
    AudioManager& manager = MakeManager();
    manager.SetSettings({2, 200, 1000, 32, 512});
    manager.AwakeAfterLoad(0);
    ASSERT_NE(manager.GetFMODSystem(), nullptr);
    EXPECT_EQ(manager.GetConfiguration().sampleRate, 1000);
    ASSERT_TRUE(MixAudioKitBlocks(5));
    EXPECT_EQ(manager.GetDSPClock(), 1000u);
    manager.SetApplicationPause(true);
    ASSERT_TRUE(MixAudioKitBlocks(3));
    EXPECT_DOUBLE_EQ(manager.GetDSPTime(), 1.0);
    manager.SetListenerPause(true);
    manager.SetApplicationPause(false);
    EXPECT_DOUBLE_EQ(manager.GetDSPTime(), 1.0);
    manager.SetListenerPause(false);
    ASSERT_TRUE(MixAudioKitBlocks(2));
    EXPECT_DOUBLE_EQ(manager.GetDSPTime(), 1.4);
}

TEST_F(AudioManagerTest, OnlyChangedSystemSettingsRebuild)
{
    UseStereoDriver();
    AudioManager& manager = LoadManager();
    ClearAudioKitJournal();
    manager.SetVirtualizeEffects(false);
    manager.AwakeAfterLoad(0);
    EXPECT_TRUE(FindAudioKitCalls("System::close").empty());

    // A rebuild runs the notification once, without a device change.
    static int notified;
    notified = 0;
    auto count = [] { ++notified; };
    EngineEventCallbacks::Get().audioConfigurationChanged.Register(count);
    EXPECT_TRUE(manager.SetConfiguration({2, 512, 44100, 16, 256}));
    EngineEventCallbacks::Get().audioConfigurationChanged.Unregister(count);
    EXPECT_EQ(FindAudioKitCalls("System::close").size(), 1u);
    EXPECT_EQ(notified, 1);
    const AudioConfiguration now = manager.GetConfiguration();
    EXPECT_EQ(now.sampleRate, 44100);
    EXPECT_EQ(now.dspBufferSize, 512);
    EXPECT_EQ(now.numRealVoices, 16);
    EXPECT_EQ(now.numVirtualVoices, 256);
    EXPECT_EQ(DescribeAudioKitGroupTree(), "master(FX_IgnoreVol(FX_UseVol) NoFX_IgnoreVol(NoFX_UseVol))");
}

TEST_F(AudioManagerTest, NestedSetConfigurationFromTheNotificationStopsAfterTwo)
{
    AudioManager& manager = LoadManager();
    static int calls;
    calls = 0;
    auto reconfigure = [] {
        // Bounded, so that a missing guard fails the test instead of hanging it.
        if (++calls < 10)
            GetAudioManager().SetConfiguration({2, 0, 0, 32, 512});
    };
    EngineEventCallbacks::Get().audioConfigurationChanged.Register(reconfigure);
    ReportCapture capture;
    manager.SetConfiguration({2, 0, 0, 32, 512});
    const std::string text = capture.Finish();
    EngineEventCallbacks::Get().audioConfigurationChanged.Unregister(reconfigure);
    EXPECT_EQ(calls, 2);
    EXPECT_NE(text.find("It appears that OnAudioConfigurationChanged is being called recursively and therefore the "
                        "calls have been aborted after two recursions."),
              std::string::npos)
        << text;
}

TEST_F(AudioManagerTest, DeviceChanges)
{
    AudioKitDriver first, second;
    first.name = "Speakers";
    first.guid = AudioKitGuidFromName(first.name);
    second.name = "Headphones";
    second.guid = AudioKitGuidFromName(second.name);
    SetAudioKitDrivers({first, second});
    AudioManager& manager = LoadManager();

    // A driver refusing to start puts the previous one back.
    FailAudioKitCall("System::setDriver", kErrOutputInit, 1);
    ClearAudioKitJournal();
    EXPECT_FALSE(manager.SelectOutputDriverByGUID(&second.guid));
    EXPECT_EQ(FindAudioKitCalls("System::setDriver"),
              (std::vector<std::string>{"System::setDriver 1", "System::setDriver 0"}));
    EXPECT_TRUE(manager.SelectOutputDriverByGUID(&second.guid));
    manager.Update(); // the switch's notification

    // The preferred driver leaves: warned, and the next Update rebuilds.
    SetAudioKitDrivers({first});
    ClearAudioKitJournal();
    {
        ReportCapture capture;
        EXPECT_EQ(SendAudioKitSystemCallback(kSystemCallbackDeviceListChanged, nullptr, nullptr), kOK);
        EXPECT_TRUE(capture.Contains("Default audio device was changed, but the audio system failed to initialize it ("));
        EXPECT_TRUE(capture.Contains("). Attempting to reset sound system."));
    }
    EXPECT_TRUE(FindAudioKitCalls("System::close").empty());
    manager.Update();
    EXPECT_EQ(FindAudioKitCalls("System::close").size(), 1u);
    EXPECT_EQ(FindAudioKitCalls("System::init").size(), 1u);
    EXPECT_EQ(SendAudioKitSystemCallback(kSystemCallbackBadDSPConnection, nullptr, &manager), kErrInvalidParam);
}
