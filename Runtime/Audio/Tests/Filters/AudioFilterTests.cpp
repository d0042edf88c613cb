// The built-in filters on a source's game object: their DSPs in the wet group in component order, bypassed while
// disabled, their parameters as the kit hears them, the low-pass's cutoff curve, the reverb filter's presets, and
// no kit call at all with audio disabled.
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/Tests/Support/AudioSourceFixture.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/DestroyObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace AudioKit;

namespace {
float FilterParameter(DSP* dsp, int index)
{
    float value = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(dsp->getParameter(index, &value, nullptr, 0), kOK);
    return value;
}

AnimationCurve<float> FilterCurve(std::initializer_list<Keyframe<float>> keys)
{
    AnimationCurve<float> curve;
    curve.AssignKeys(keys.begin(), keys.end());
    return curve;
}

Keyframe<float> FilterKey(float time, float value, float inSlope = 0, float outSlope = 0)
{
    Keyframe<float> key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}
} // namespace

class AudioFilterTest : public AudioSourceTest
{
protected:
    template <typename T> T& AddFilter(GameObject& gameObject, const char* name)
    {
        return *static_cast<T*>(AddComponentByName(gameObject, name));
    }
};

TEST_F(AudioFilterTest, FiltersJoinTheWetGroupInComponentOrderAndTheLowPassFollowsTheDistance)
{
    MakePlacedGameObject("Ear", Vector3f(0, 0, 0), "AudioListener");
    AudioSource& source = MakeSource(&MakeLoadedClip(), Vector3f(50, 0, 0));
    source.SetMaxDistance(100.0f);
    GameObject& gameObject = source.GetGameObject();
    auto& lowPass = AddFilter<AudioLowPassFilter>(gameObject, "AudioLowPassFilter");
    AddFilter<AudioEchoFilter>(gameObject, "AudioEchoFilter");
    AddFilter<AudioDistortionFilter>(gameObject, "AudioDistortionFilter");
    // The default: one key of 0.22727273, so 5007.7 Hz at every distance.
    EXPECT_NEAR(lowPass.GetCutoffFrequency(), 5007.7f, 0.05f);
    source.Play();
    m_Manager->Update();
    ASSERT_NE(lowPass.GetDSPIfCreated(), nullptr);
    // The head runs last: the first component hears the channels first.
    EXPECT_EQ(GetAudioKitGroupDSPs(source.GetWetGroup()),
              (std::vector<std::string>{"FMOD Distortion", "FMOD Echo", "FMOD Lowpass"}));
    EXPECT_NEAR(FilterParameter(lowPass.GetDSPIfCreated(), 0), 5007.7f, 0.05f);

    // A curve over distance 0..50 becomes one over 0..1; at half the max distance it gives half the range.
    lowPass.SetCustomCutoffCurve(FilterCurve({FilterKey(0, 0, 0, 0.02f), FilterKey(50, 1, 0.02f, 0)}));
    const AnimationCurve<float> stored = lowPass.GetCustomCutoffCurve();
    ASSERT_EQ(stored.GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(stored.GetKey(1).time, 1.0f);
    EXPECT_FLOAT_EQ(stored.GetKey(1).inSlope, 1.0f);
    source.UpdateAllChannels3D();
    EXPECT_NEAR(FilterParameter(lowPass.GetDSPIfCreated(), 0), 10 + 21990 * 0.5f, 1.0f);
    // The cutoff setter makes one key of the fraction of the range, held within it.
    lowPass.SetCutoffFrequency(110.05f);
    EXPECT_EQ(lowPass.GetCustomCutoffCurve().GetKeyCount(), 1);
    EXPECT_NEAR(lowPass.GetCustomCutoffCurve().GetKey(0).value, 0.00455f, 1e-6f);
    EXPECT_NEAR(lowPass.GetCutoffFrequency(), 110.05f, 0.01f);
    lowPass.SetCutoffFrequency(50000.0f);
    EXPECT_FLOAT_EQ(lowPass.GetCutoffFrequency(), 22000.0f);
    lowPass.SetCutoffFrequency(-3.0f);
    EXPECT_FLOAT_EQ(lowPass.GetCutoffFrequency(), 10.0f);
}

TEST_F(AudioFilterTest, AListenersLowPassTakesItsOwnCutoffAndItsFiltersActOnTheListenerGroup)
{
    GameObject& ear = MakePlacedGameObject("Ear", Vector3f(0, 0, 0), "AudioListener");
    auto& lowPass = AddFilter<AudioLowPassFilter>(ear, "AudioLowPassFilter");
    auto& chorus = AddFilter<AudioChorusFilter>(ear, "AudioChorusFilter");
    lowPass.SetCutoffFrequency(1000.0f);
    m_Manager->Update();
    EXPECT_EQ(GetAudioKitGroupDSPs(m_Manager->GetChannelGroupFXIgnoreVolume()),
              (std::vector<std::string>{"FMOD Chorus", "FMOD Lowpass"}));
    EXPECT_NEAR(FilterParameter(lowPass.GetDSPIfCreated(), 0), 1000.0f, 0.01f);
    EXPECT_FLOAT_EQ(FilterParameter(chorus.GetDSPIfCreated(), 6), 0.03f);
}

TEST_F(AudioFilterTest, DisablingBypassesAndKeepsTheDSPAndEnablingReappliesEveryParameter)
{
    AudioSource& source = MakeSource(&MakeLoadedClip());
    auto& echo = AddFilter<AudioEchoFilter>(source.GetGameObject(), "AudioEchoFilter");
    source.Play();
    DSP* dsp = echo.GetDSPIfCreated();
    ASSERT_NE(dsp, nullptr);
    bool bypass = true;
    ASSERT_EQ(dsp->getBypass(&bypass), kOK);
    EXPECT_FALSE(bypass);

    ClearAudioKitJournal();
    echo.SetEnabled(false);
    EXPECT_EQ(GetAudioKitJournal(), std::vector<std::string>{"DSP::setBypass FMOD Echo 1"});
    EXPECT_EQ(echo.GetDSPIfCreated(), dsp);
    EXPECT_EQ(GetAudioKitGroupDSPs(source.GetWetGroup()), std::vector<std::string>{"FMOD Echo"});

    ClearAudioKitJournal();
    echo.SetEnabled(true);
    EXPECT_EQ(GetAudioKitJournal(),
              (std::vector<std::string>{"DSP::setParameter FMOD Echo 0 500", "DSP::setParameter FMOD Echo 1 0.5",
                                        "DSP::setParameter FMOD Echo 3 1", "DSP::setParameter FMOD Echo 4 1",
                                        "DSP::setBypass FMOD Echo 0"}));
    // Released before deletion: the chain closes over it.
    DestroyObjectWithChecks(&echo);
    EXPECT_EQ(GetAudioKitGroupDSPs(source.GetWetGroup()), std::vector<std::string>());
}

TEST_F(AudioFilterTest, WithAudioDisabledAFilterHasNoDSPAndMakesNoKitCall)
{
    m_Manager->SetDisableAudio(true);
    GameObject& gameObject = MakeSource(nullptr, Vector3f(0, 0, 0), "Quiet").GetGameObject();
    ClearAudioKitJournal();
    auto& reverb = AddFilter<AudioReverbFilter>(gameObject, "AudioReverbFilter");
    auto& highPass = AddFilter<AudioHighPassFilter>(gameObject, "AudioHighPassFilter");
    reverb.SetReverbPreset(3);
    highPass.SetCutoffFrequency(300.0f);
    highPass.SetEnabled(false);
    highPass.SetEnabled(true);
    EXPECT_EQ(reverb.GetDSP(), nullptr);
    EXPECT_EQ(highPass.GetDSP(), nullptr);
    EXPECT_EQ(GetAudioKitJournal(), std::vector<std::string>());
}

TEST_F(AudioFilterTest, AScriptEchoDelayIsTruncatedAndSentWithoutTheStoredRange)
{
    // Filters need a source or a listener on their game object.
    GameObject& gameObject = MakeSource(nullptr, Vector3f(0, 0, 0), "Echoes").GetGameObject();
    auto& echo = AddFilter<AudioEchoFilter>(gameObject, "AudioEchoFilter");
    ASSERT_NE(echo.GetDSPIfCreated(), nullptr);
    struct Case
    {
        float set;
        uint32_t stored;
        const char* sent; // what the kit is told
    };
    const Case cases[] = {
        {10.7f, 10, "DSP::setParameter FMOD Echo 0 10"},
        {3.9f, 3, "DSP::setParameter FMOD Echo 0 3"},
        {-5.0f, 0, "DSP::setParameter FMOD Echo 0 0"},
        {std::numeric_limits<float>::quiet_NaN(), 0, "DSP::setParameter FMOD Echo 0 0"},
        {1e20f, UINT32_MAX, "DSP::setParameter FMOD Echo 0 4.29497e+09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        ClearAudioKitJournal();
        echo.SetDelay(c.set);
        EXPECT_EQ(echo.GetDelay(), c.stored);
        EXPECT_EQ(FindAudioKitCalls("DSP::setParameter FMOD Echo 0"), std::vector<std::string>{c.sent});
    }
    // The kit holds its own range; stored data is held within the component's.
    echo.SetDelay(3.0f);
    EXPECT_FLOAT_EQ(FilterParameter(echo.GetDSPIfCreated(), 0), 3.0f);
    echo.CheckConsistency();
    EXPECT_EQ(echo.GetDelay(), 10u);
}

TEST_F(AudioFilterTest, AnEmptyCutoffCurveIsRefusedAndAConstantOneIsKept)
{
    // Filters need a source or a listener on their game object.
    GameObject& gameObject = MakeSource(nullptr, Vector3f(0, 0, 0), "Low").GetGameObject();
    auto& lowPass = AddFilter<AudioLowPassFilter>(gameObject, "AudioLowPassFilter");
    lowPass.SetCutoffFrequency(2000.0f);
    {
        ReportCapture capture;
        lowPass.SetCustomCutoffCurve(AnimationCurve<float>());
        EXPECT_TRUE(capture.Contains(
            "AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element."));
    }
    EXPECT_NEAR(lowPass.GetCutoffFrequency(), 2000.0f, 0.01f);
    // One key at time 0 cannot be rescaled; it is a constant and is kept as it is.
    lowPass.SetCustomCutoffCurve(FilterCurve({FilterKey(0, 0.5f)}));
    EXPECT_NEAR(lowPass.GetCutoffFrequency(), 11005.0f, 0.01f);
    // Stored data with no key gets the default one.
    lowPass.GetCutoffCurve() = AnimationCurve<float>();
    lowPass.CheckConsistency();
    EXPECT_NEAR(lowPass.GetCutoffFrequency(), 5007.7f, 0.05f);
}

TEST_F(AudioFilterTest, AVersionTwoCutoffCurveIsRescaledByTheSourcesMaxDistance)
{
    AudioLowPassFilter& original = *Produce<AudioLowPassFilter>();
    original.GetCutoffCurve() = FilterCurve({FilterKey(0, 1, 0, -0.05f), FilterKey(20, 0, -0.05f, 0)});
    original.SetLowpassResonanceQ(3.0f);
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(WriteObjectToBuffer(original, bytes));
        TypeTree tree;
        GenerateTypeTree(original, tree);
        tree.Nodes()[0].m_Version = int16_t(version);
        // Read as a load reads it, then put on a game object whose source has that max distance.
        AudioLowPassFilter& read = *Produce<AudioLowPassFilter>();
        ASSERT_TRUE(ReadObjectWithTypeTree(read, tree, bytes));
        EXPECT_EQ(read.WasReadWithDistanceTimes(), version == 2);
        AudioSource& source = MakeSource(nullptr);
        source.SetMaxDistance(40.0f);
        source.GetGameObject().AddComponentInternal(&read);
        read.AwakeAfterLoad(0);
        EXPECT_FALSE(read.WasReadWithDistanceTimes());
        EXPECT_FLOAT_EQ(read.GetLowpassResonanceQ(), 3.0f);
        const AnimationCurve<float>& curve = read.GetCutoffCurve();
        ASSERT_EQ(curve.GetKeyCount(), 2);
        EXPECT_FLOAT_EQ(curve.GetKey(1).time, version == 2 ? 0.5f : 20.0f);
        EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope, version == 2 ? -2.0f : -0.05f);
        // A second awake does not scale again.
        read.AwakeAfterLoad(0);
        EXPECT_FLOAT_EQ(read.GetCutoffCurve().GetKey(1).time, version == 2 ? 0.5f : 20.0f);
    }
}

TEST_F(AudioFilterTest, AReverbFilterPresetOverwritesItsFieldsAtEachUpdate)
{
    // Filters need a source or a listener on their game object.
    GameObject& gameObject = MakeSource(nullptr, Vector3f(0, 0, 0), "Hall").GetGameObject();
    auto& reverb = AddFilter<AudioReverbFilter>(gameObject, "AudioReverbFilter");
    DSP* dsp = reverb.GetDSPIfCreated();
    ASSERT_NE(dsp, nullptr);
    // The default is the user preset: its own fields.
    EXPECT_EQ(reverb.GetReverbPreset(), 27);
    EXPECT_FLOAT_EQ(FilterParameter(dsp, 1), 0.0f);

    reverb.SetReverbPreset(0);
    EXPECT_FLOAT_EQ(reverb.GetRoom(), -10000.0f);
    EXPECT_FLOAT_EQ(FilterParameter(dsp, 1), -10000.0f);
    // While the preset holds, a field a script writes is put back by the next update.
    reverb.SetRoom(-500.0f);
    EXPECT_FLOAT_EQ(reverb.GetRoom(), -10000.0f);
    EXPECT_FLOAT_EQ(FilterParameter(dsp, 1), -10000.0f);
    // Preset 2 ("Room"): its levels and times, in the kit's parameter order; the dry level and reflections delay
    // are the filter's own.
    reverb.SetDryLevel(-300.0f);
    reverb.SetReverbPreset(2);
    const float expected[14] = {-300, -1000, -6000, 0.17f, 0.1f, -1204, 0, 207, 0.002f, 100, 100, 5000, 0, 250};
    for (int i = 0; i < 14; ++i)
        EXPECT_FLOAT_EQ(FilterParameter(dsp, i), expected[i]) << "parameter " << i;
    // Any other number, a negative one too, means the fields.
    for (int user : {27, 40, -1}) {
        reverb.SetReverbPreset(user);
        reverb.SetRoom(-500.0f);
        EXPECT_FLOAT_EQ(FilterParameter(dsp, 1), -500.0f) << user;
    }
}

namespace {
// A seed of fuzz/corpus/AudioFiltersFuzz: the class choice (0 low-pass, 1 high-pass, 2 echo, 3 distortion, 4
// chorus, 5 reverb filter, 6 reverb zone) and a script value as two words each, then the stored object.
void WriteFiltersSeed(const char* folder, const char* name, uint16_t kind, float scriptValue, Object& object)
{
    dynamic_array<uint8_t> stored;
    ASSERT_TRUE(WriteObjectToBuffer(object, stored)) << name;
    uint32_t bits = 0;
    std::memcpy(&bits, &scriptValue, sizeof(bits));
    std::vector<uint8_t> bytes = {uint8_t(kind >> 8),  uint8_t(kind),      uint8_t(bits >> 24),
                                  uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    WriteFuzzSeed(folder, name, bytes);
}
} // namespace

// The seeds of fuzz/corpus/AudioFiltersFuzz: every filter at its defaults, the sample's 110 Hz low-pass with its
// resonance, a low-pass curve over distance, the echo with a script delay of 10.7, a reverb filter on preset 2 and
// the sample's reverb zone (preset 2) and a user zone.
TEST_F(AudioFilterTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS is not set";
    struct Default
    {
        const char* name;
        uint16_t kind;
        int classID;
    };
    const Default defaults[] = {
        {"low-pass", 0, AudioLowPassFilter::kClassID}, {"high-pass", 1, AudioHighPassFilter::kClassID},
        {"echo", 2, AudioEchoFilter::kClassID},        {"distortion", 3, AudioDistortionFilter::kClassID},
        {"chorus", 4, AudioChorusFilter::kClassID},    {"reverb-filter", 5, AudioReverbFilter::kClassID},
        {"zone", 6, AudioReverbZone::kClassID}};
    for (const Default& d : defaults) {
        Object* object = ProduceObject(d.classID, 0, kMemBaseObject, ObjectCreationMode::Default);
        ASSERT_NE(object, nullptr) << d.name;
        object->Reset();
        WriteFiltersSeed(folder, d.name, d.kind, 1.0f, *object);
    }
    auto& lowPass = *Produce<AudioLowPassFilter>();
    lowPass.SetCutoffFrequency(110.05f);
    WriteFiltersSeed(folder, "sample-low-pass", 0, 110.0f, lowPass);
    lowPass.GetCutoffCurve() = FilterCurve({FilterKey(0, 1, 0, -0.05f), FilterKey(20, 0, -0.05f, 0)});
    lowPass.SetLowpassResonanceQ(4.0f);
    WriteFiltersSeed(folder, "low-pass-over-distance", 0, 5000.0f, lowPass);
    WriteFiltersSeed(folder, "echo-script-delay", 2, 10.7f, *Produce<AudioEchoFilter>());
    auto& reverb = *Produce<AudioReverbFilter>();
    reverb.SetReverbPreset(2);
    WriteFiltersSeed(folder, "reverb-filter-room", 5, 26.0f, reverb);
    auto& zone = *Produce<AudioReverbZone>();
    zone.SetReverbPreset(2);
    WriteFiltersSeed(folder, "sample-zone", 6, 4.0f, zone);
    zone.SetReverbPreset(27);
    zone.SetMinDistance(20.0f);
    zone.SetRoom(-500);
    WriteFiltersSeed(folder, "user-zone", 6, -3.0f, zone);
}
