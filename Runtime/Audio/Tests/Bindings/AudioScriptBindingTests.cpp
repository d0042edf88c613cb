// The audio bindings driven from managed scripts: the main table's names and order, destroyed objects, the
// settings without a sound system, argument errors, source playback and its checks, curves, filters, zones and the
// microphone (recording on SDL2's disk driver once the user allowed it).
#include "Platform/AudioKit/AudioKitStandIn.h"
#include "Platform/AudioKit/Tests/Support/DiskCaptureFile.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Scripting/AudioScriptBindings.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Mono/Tests/Support/FreshRuntime.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/UserAuthorization.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace audio_script_binding_tests {
class AudioScriptBindingTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override { RegisterAudioClassCallbacks(); }

    // The runtime with the binding scripts and an audio manager; `awake` false leaves it without a sound system.
    bool StartAudio(bool awake = true, bool disabled = false)
    {
        AddInternalCallRegistration(&RegisterAudioScriptBindings);
        Start(ORBEL_AUDIO_BINDING_SCRIPTS, "AudioBindingScripts.dll");
        if (HasFatalFailure())
            return false;
        ResetAudioKitStandIn();
        SetAudioKitManualMixing(true);
        m_Audio = Produce<AudioManager>();
        ManagerContext::Get().SetManager(ManagerContext::kAudioManager, m_Audio);
        m_Audio->SetDisableAudio(disabled);
        if (awake)
            m_Audio->AwakeAfterLoad(0);
        return true;
    }

    void TearDown() override
    {
        for (GameObject* gameObject : m_Scene)
            DestroyGameObjectHierarchy(*gameObject);
        m_Scene.clear();
        if (m_Audio) {
            DeleteObject(m_Audio);
            ManagerContext::Get().SetManager(ManagerContext::kAudioManager, nullptr);
            m_Audio = nullptr;
        }
        ResetAudioKitStandIn();
        ScriptBehaviourTest::TearDown();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    template <typename T> T* Make(const char* component)
    {
        GameObject& gameObject = *MakeGameObject(component);
        m_Scene.push_back(&gameObject);
        // Filters sit beside a source.
        if (std::string(component).find("Filter") != std::string::npos)
            AddComponentByName(gameObject, "AudioSource");
        EngineString error;
        Component* added = AddComponentByName(gameObject, component, &error);
        EXPECT_NE(added, nullptr) << component << ": " << error;
        return static_cast<T*>(added);
    }

    // A source playing nothing yet, with a script-made clip.
    AudioSource* MakeSource()
    {
        auto* source = Make<AudioSource>("AudioSource");
        auto* clip =
            static_cast<AudioClip*>(ProduceObject(AudioClip::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        EXPECT_TRUE(clip->CreateUserSound("Tone", 8000, 1, 8000, false));
        source->SetAudioClip(clip);
        return source;
    }

    std::string Run(const char* what, MonoObject* target)
    {
        ManagedCall call(GetScriptingMethod("AudioBindingScripts.dll", "AudioBindingTests", "Calls", "Run"));
        EXPECT_TRUE(call.HasMethod());
        call.AddString(what);
        call.AddObject(target);
        MonoObject* result = call.Invoke(nullptr);
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }
    std::string Run(const char* what, Object* target = nullptr)
    {
        return Run(what, target ? ScriptingWrapperFor(target) : nullptr);
    }
    // The wrapper of an object destroyed afterwards.
    static MonoObject* DestroyedWrapper(Object* object)
    {
        MonoObject* wrapper = ScriptingWrapperFor(object);
        DestroyObjectWithChecks(object);
        return wrapper;
    }

    static void AllowMicrophone()
    {
        AsyncOperation* request = GetUserAuthorization().Request(kUserAuthorizationMicrophone);
        GetUserAuthorization().Reply(true, false);
        if (request)
            request->Release();
    }

    AudioManager* m_Audio = nullptr;
    std::vector<GameObject*> m_Scene;
};

TEST(AudioScriptBindingTable, ListsTheMainTablesNamesOnceEachInTableOrder)
{
    size_t count = 0;
    const char* const* names = GetAudioScriptBindingNames(count);
    ASSERT_EQ(count, 214u);
    EXPECT_EQ(names[count], nullptr);
    std::set<std::string> unique(names, names + count);
    EXPECT_EQ(unique.size(), count);
    struct Case
    {
        size_t index;
        const char* name;
    };
    for (const Case& c :
         {Case{0, "OrbelEngine.AudioSettings::get_driverCapabilities"},
          Case{9, "OrbelEngine.AudioSettings::INTERNAL_CALL_Reset"},
          Case{10, "OrbelEngine.AudioClip::Construct_Internal"}, Case{24, "OrbelEngine.AudioClip::SetData"},
          Case{25, "OrbelEngine.AudioListener::get_volume"}, Case{33, "OrbelEngine.AudioSource::get_volume"},
          Case{45, "OrbelEngine.AudioSource::Play"}, Case{105, "OrbelEngine.AudioSource::set_rolloffFactor"},
          Case{106, "OrbelEngine.AudioReverbZone::get_minDistance"},
          Case{140, "OrbelEngine.AudioLowPassFilter::get_cutoffFrequency"},
          Case{153, "OrbelEngine.AudioEchoFilter::set_delay"},
          Case{176, "OrbelEngine.AudioReverbFilter::get_reverbPreset"},
          Case{207, "OrbelEngine.AudioReverbFilter::set_lfReference"}, Case{208, "OrbelEngine.Microphone::Start"},
          Case{213, "OrbelEngine.Microphone::get_devices"}})
        EXPECT_STREQ(names[c.index], c.name) << c.index;
}

TEST_F(AudioScriptBindingTest, DestroyedObjectsRaiseNullReferenceExceptWhereACallNeverLooksAtThem)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartAudio());
    AudioSource* source = MakeSource();
    EXPECT_EQ(Run("set volume", source), "0.25");
    MonoObject* gone = DestroyedWrapper(source);
    EXPECT_EQ(Run("volume", gone), "NullReferenceException:");
    {
        // A missing clip is ignored before the source is looked at.
        ReportCapture capture;
        EXPECT_EQ(Run("one shot null", gone), "ignored");
        EXPECT_EQ(Run("minVolume", gone), "0.00");
        EXPECT_TRUE(capture.Contains("minVolume is not supported anymore. Use min-, maxDistance and rolloffMode "
                                     "instead."));
    }
    auto* chorus = Make<AudioChorusFilter>("AudioChorusFilter");
    EXPECT_EQ(Run("chorus feedback", DestroyedWrapper(chorus)), "0.00");
}

TEST_F(AudioScriptBindingTest, OutputSampleRateIsZeroWithoutASystemAndReportsOnlyWhenAudioIsDisabled)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartAudio(false));
    const char* disabled = "Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please "
                           "check the audio project settings.";
    {
        ReportCapture capture;
        EXPECT_EQ(Run("sampleRate"), "0");
        EXPECT_FALSE(capture.Contains(disabled));
    }
    m_Audio->SetDisableAudio(true);
    {
        ReportCapture capture;
        EXPECT_EQ(Run("sampleRate"), "0");
        EXPECT_TRUE(capture.Contains(disabled));
    }
    m_Audio->SetDisableAudio(false);
    m_Audio->AwakeAfterLoad(0);
    ASSERT_NE(m_Audio->GetFMODSystem(), nullptr);
    EXPECT_EQ(Run("sampleRate"), std::to_string(m_Audio->GetOutputSampleRate()));
    EXPECT_NE(Run("sampleRate"), "0");
}

TEST_F(AudioScriptBindingTest, ArgumentErrorsRaiseTheirExceptionsAndScriptClipsReadBackWhatWasWritten)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartAudio());
    EXPECT_EQ(Run("output -1"), "ArgumentException:AudioListener.GetOutputDataHelper failed; invalid channel");
    EXPECT_EQ(Run("output 0"), "no exception");
    // The reader fills the clip through the 4096-float buffer, shown at each chunk's length.
    EXPECT_EQ(Run("reader"), "4096,904 0.0000 0.4096 0.4999");
    EXPECT_EQ(Run("clip"), "Made 100 1 8000 True True 0.50 -0.25 | AudioClip.SetData failed; invalid offsetSamples | "
                           "AudioClip.SetData failed; invalid data");
}

TEST_F(AudioScriptBindingTest, PlayDelaysWarnAndPitchCurvesAndSpreadKeepTheirRules)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartAudio());
    AudioSource* source = MakeSource();
    const char* deprecated = "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed "
                             "instead!";
    struct PlayCase
    {
        const char* call;
        double startTime;
        bool warns;
    };
    for (const PlayCase& c :
         {PlayCase{"play 44100", -1.0, true}, PlayCase{"play", 0.0, false}, PlayCase{"playDelayed -2", 0.0, false}}) {
        source->Stop(true);
        ReportCapture capture;
        const std::string answer = Run(c.call, source);
        const bool warned = capture.Contains(deprecated);
        EXPECT_EQ(answer, "played");
        EXPECT_EQ(source->GetScheduledStartTime(), c.startTime) << c.call;
        EXPECT_EQ(warned, c.warns) << c.call;
    }
    {
        ReportCapture capture;
        const std::string answer = Run("pitch", source);
        capture.Finish();
        EXPECT_EQ(answer, "1.50 1.50");
        EXPECT_TRUE(capture.Contains("Attempt to set pitch to infinite value from script ignored!"));
        EXPECT_TRUE(capture.Contains("Attempt to set pitch to NaN value from script ignored!"));
    }
    EXPECT_EQ(Run("spread", source), "90.00");
    EXPECT_FLOAT_EQ(source->GetCurve(kAudioSourceCurveSpread).GetKey(0).value, 0.25f);
    const char* unknown = "Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.";
    const char* empty = "AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.";
    // The empty-curve refusal comes first and alone.
    struct CurveCase
    {
        const char* call;
        const char* reported;
        const char* notReported;
    };
    for (const CurveCase& c :
         {CurveCase{"curve type 4", unknown, empty}, CurveCase{"empty curve type 4", empty, unknown}}) {
        ReportCapture capture;
        const std::string answer = Run(c.call, source);
        capture.Finish();
        EXPECT_EQ(answer, "set") << c.call;
        EXPECT_TRUE(capture.Contains(c.reported)) << c.call;
        EXPECT_FALSE(capture.Contains(c.notReported)) << c.call;
    }
    {
        ReportCapture capture;
        const std::string answer = Run("curve", source);
        capture.Finish();
        EXPECT_EQ(answer, "0.75 2 0.75 True");
        EXPECT_TRUE(capture.Contains("Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve."));
    }
    EXPECT_EQ(Run("flags", source), "True True 7 -0.50 True Linear False");
}

TEST_F(AudioScriptBindingTest, FiltersAndZonesStoreWhatTheirRulesSay)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartAudio());
    // The echo keeps whole milliseconds; a negative delay stores 0.
    EXPECT_EQ(Run("echo", Make<AudioEchoFilter>("AudioEchoFilter")), "10.00 0.00");
    auto* zone = Make<AudioReverbZone>("AudioReverbZone");
    EXPECT_EQ(Run("zone", zone), "-500 2.50");
    EXPECT_EQ(zone->GetRoom(), -500);
    ReportCapture capture;
    EXPECT_EQ(Run("lowpass", Make<AudioLowPassFilter>("AudioLowPassFilter")), "1200.00 1");
    EXPECT_TRUE(capture.Contains(
        "AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element."));
}

TEST_F(AudioScriptBindingTest, WithoutAnyRecordDeviceTheMicrophoneStartsNothing)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartAudio());
    AllowMicrophone();
    SetAudioKitRecordDrivers({});
    EXPECT_EQ(Run("devices"), "");
    EXPECT_EQ(Run("start"), "null");
    EXPECT_TRUE(FindAudioKitCalls("System::recordStart").empty());
}

TEST_F(AudioScriptBindingTest, WithoutAuthorizationTheMicrophoneListsNothing)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartAudio());
    AudioKitRecordDriver mic;
    mic.name = "Mic";
    SetAudioKitRecordDrivers({mic, mic});
    EXPECT_EQ(Run("devices"), "");
    EXPECT_EQ(Run("start"), "null");
    AllowMicrophone();
    EXPECT_EQ(Run("devices"), "Mic,Mic 1");
    EXPECT_EQ(Run("start"), "Microphone 8000 True");
}

TEST_F(AudioScriptBindingTest, AScriptRecordsTheDiskDriversRampAndReadsItBack)
{
    REQUIRE_FRESH_RUNTIME();
    ASSERT_TRUE(StartAudio());
    std::vector<int16_t> ramp(6);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(1000 * int(i) - 2500);
    DiskCaptureFile capture(ramp);
    ASSERT_TRUE(capture.Ready());
    AllowMicrophone();
    ManagedCall call(GetScriptingMethod("AudioBindingScripts.dll", "AudioBindingTests", "Calls", "Record"));
    call.AddInt(8);
    MonoObject* result = call.Invoke(nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str(),
                 "8000 8000-48000 False: -2500 -1500 -500 500 1500 2500 0 0");
}
} // namespace audio_script_binding_tests
