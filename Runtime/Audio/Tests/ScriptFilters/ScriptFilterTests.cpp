// Script audio filters with the real managed runtime, mixed by hand: a source without a clip plays its first script
// filter, later filters hear what earlier ones wrote, a disabled behaviour or a script that throws leaves the block
// as it came, a built-in filter cannot be played, and a filter stays with whichever of a listener and a source
// claimed it first.
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/ScriptFilterRegistry.h"
#include "Runtime/Audio/Tests/Support/ScriptFilterFixture.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Tests/Support/TextOccurrences.h"

#include <gtest/gtest.h>

#include <vector>

using namespace AudioKit;

namespace {
// Every sample of the next block of the mix.
std::vector<float> MixBlock()
{
    std::vector<float> out;
    EXPECT_TRUE(MixAudioKitBlocks(1, &out));
    return out;
}

void ExpectEvery(const std::vector<float>& samples, float value)
{
    ASSERT_FALSE(samples.empty());
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_FLOAT_EQ(samples[i], value) << "sample " << i;
}
} // namespace

// Starts the source of the object and mixes past its start (the first audio update turns the scheduled start
// into a playing channel).
class ScriptFilterPlayTest : public ScriptFilterTest
{
protected:
    AudioSource& PlaySource(GameObject& gameObject)
    {
        AudioSource& source = SourceOf(gameObject);
        source.Play();
        m_Audio->Update();
        return source;
    }
};

TEST_F(ScriptFilterPlayTest, AClipLessSourcePlaysItsFirstScriptFilterAndLaterOnesHearItsOutput)
{
    REQUIRE_FRESH_RUNTIME();
    StartAudio();
    struct Case
    {
        const char* name;
        std::initializer_list<const char*> components;
        float heard;
    };
    const Case cases[] = {
        {"writer alone", {"AudioSource", "Writer"}, 0.25f},
        {"writer, then doubler", {"AudioSource", "Writer", "Doubler"}, 0.5f},
        {"writer, adder, doubler", {"AudioSource", "Writer", "Adder", "Doubler"}, 0.75f},
        {"writer, doubler, adder", {"AudioSource", "Writer", "Doubler", "Adder"}, 0.625f},
        {"the source after its filters", {"Writer", "Adder", "AudioSource"}, 0.375f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& gameObject = MakeObject(c.name, c.components);
        AudioSource& source = PlaySource(gameObject);
        ASSERT_NE(source.GetPlayingDSP(), nullptr);
        EXPECT_EQ(AudioCustomFilter::FromDSP(source.GetPlayingDSP())->GetPlayingSource(), &source);
        EXPECT_TRUE(source.IsPlaying());
        ExpectEvery(MixBlock(), c.heard);
        // Stopped, the filter is free again and nothing plays.
        AudioCustomFilter* played = AudioCustomFilter::FromDSP(source.GetPlayingDSP());
        source.Stop(true);
        EXPECT_EQ(source.GetPlayingDSP(), nullptr);
        EXPECT_EQ(played->GetPlayingSource(), nullptr);
        ExpectEvery(MixBlock(), 0.0f);
        DestroyGameObjectHierarchy(gameObject);
        m_Scene.clear();
    }
}

TEST_F(ScriptFilterPlayTest, ADisabledBehaviourLeavesTheBlockAsItCame)
{
    REQUIRE_FRESH_RUNTIME();
    StartAudio();
    GameObject& gameObject = MakeObject("Filters", {"AudioSource", "Writer", "Adder"});
    PlaySource(gameObject);
    ExpectEvery(MixBlock(), 0.375f);
    MonoBehaviour& adder = Behaviour(gameObject, 1);
    DSP* dsp = adder.GetAudioFilterDSP();
    ASSERT_NE(dsp, nullptr);
    adder.SetEnabled(false);
    bool bypass = false;
    ASSERT_EQ(dsp->getBypass(&bypass), kOK);
    EXPECT_TRUE(bypass);
    ExpectEvery(MixBlock(), 0.25f);
    // Run anyway, its callback sees the behaviour disabled and passes the block on.
    ASSERT_EQ(dsp->setBypass(false), kOK);
    ExpectEvery(MixBlock(), 0.25f);
    adder.SetEnabled(true);
    ExpectEvery(MixBlock(), 0.375f);
}

TEST_F(ScriptFilterPlayTest, AnExceptionIsLoggedOnEveryBlockAndWhatTheScriptWroteIsNotHeard)
{
    REQUIRE_FRESH_RUNTIME();
    StartAudio();
    GameObject& gameObject = MakeObject("Failing", {"AudioSource", "Writer", "Thrower"});
    PlaySource(gameObject);
    ReportCapture capture;
    for (int block = 0; block < 3; ++block)
        ExpectEvery(MixBlock(), 0.25f);
    EXPECT_EQ(CountOccurrences(capture.Finish(), "InvalidOperationException: the filter failed"), 3u)
        << capture.Finish();
}

TEST_F(ScriptFilterPlayTest, ABuiltInFilterFirstCannotBePlayed)
{
    REQUIRE_FRESH_RUNTIME();
    StartAudio();
    GameObject& gameObject = MakeObject("Lowpassed", {"AudioSource", "AudioLowPassFilter", "Writer"});
    ReportCapture capture;
    AudioSource& source = PlaySource(gameObject);
    EXPECT_TRUE(capture.Contains("Only custom filters can be played. Please add a custom filter or an audioclip to "
                                 "the audiosource (Lowpassed)."))
        << capture.Finish();
    EXPECT_EQ(source.GetPlayingDSP(), nullptr);
    EXPECT_FALSE(source.IsPlaying());
    ExpectEvery(MixBlock(), 0.0f);
    // A game object without any filter plays nothing and says nothing.
    GameObject& bare = MakeObject("Bare", {"AudioSource", "Plain"});
    ReportCapture quiet;
    EXPECT_FALSE(PlaySource(bare).IsPlaying());
    EXPECT_EQ(quiet.Finish(), "");
}

TEST_F(ScriptFilterPlayTest, AFilterClaimedByAListenerStaysWithIt)
{
    REQUIRE_FRESH_RUNTIME();
    StartAudio();
    // The listener claims the writer as it is enabled, before the source is there.
    GameObject& both = MakeObject("Both", {"Writer", "AudioListener", "AudioSource"});
    MonoBehaviour& writer = Behaviour(both, 0);
    AudioCustomFilter* filter = writer.GetAudioFilter();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->GetListener(),
              static_cast<AudioListener*>(both.FindComponentDerivedFrom(AudioListener::kClassID)));
    EXPECT_EQ(GetAudioKitGroupDSPs(m_Audio->GetChannelGroupFXIgnoreVolume()),
              std::vector<std::string>{"OnAudioFilterRead"});
    {
        ReportCapture capture;
        AudioSource& source = PlaySource(both);
        EXPECT_TRUE(capture.Contains("it was attached to the AudioListener first, so it remains connected to this."));
        EXPECT_EQ(source.GetPlayingDSP(), nullptr);
    }
    EXPECT_EQ(filter->GetPlayingSource(), nullptr);
    EXPECT_EQ(GetAudioKitGroupDSPs(m_Audio->GetChannelGroupFXIgnoreVolume()),
              std::vector<std::string>{"OnAudioFilterRead"});

    // A source that plays it first keeps it when a listener joins the game object.
    GameObject& played = MakeObject("Played", {"AudioSource", "Writer"});
    AudioSource& source = PlaySource(played);
    ASSERT_NE(source.GetPlayingDSP(), nullptr);
    ReportCapture capture;
    AddComponentByName(played, "AudioListener");
    EXPECT_TRUE(capture.Contains("it was attached to the AudioListener first")) << capture.Finish();
    EXPECT_EQ(AudioCustomFilter::FromDSP(source.GetPlayingDSP())->GetListener(), nullptr);
    EXPECT_TRUE(source.IsPlaying());
}

TEST_F(ScriptFilterPlayTest, TheArrayIsShownAtEachBlocksLengthAndABlockTooLargePassesOnReportedOnce)
{
    REQUIRE_FRESH_RUNTIME();
    StartAudio();
    GameObject& gameObject = MakeObject("Counted", {"AudioSource", "Writer", "Counter"});
    PlaySource(gameObject);
    MixBlock();
    // The kit's 1024-frame blocks of 2 channels, in an array made for 1024 x 8.
    EXPECT_EQ(StaticInt("Counter", "LastLength"), 2048);
    EXPECT_EQ(StaticInt("Counter", "LastChannels"), 2);
    ScriptFilterRegistry& registry = m_Audio->GetScriptFilterRegistry();
    EXPECT_EQ(registry.GetFilterCapacity(), 8192u);
    EXPECT_NE(registry.GetFilterBuffer(8192), nullptr);
    EXPECT_EQ(registry.GetFilterBuffer(8193), nullptr);

    // A block the array cannot hold passes untouched, and is reported the first time only.
    MonoBehaviour& counter = Behaviour(gameObject, 1);
    DSPState state;
    state.plugindata = counter.GetAudioFilter();
    const int before = StaticInt("Counter", "Blocks");
    std::vector<float> in(5000 * 2, 0.5f), out(5000 * 2, 0.0f);
    ReportCapture capture;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(AudioCustomFilter::ReadCallback(&state, in.data(), out.data(), 5000, 2, 2), kOK);
    EXPECT_EQ(CountOccurrences(capture.Finish(), "such blocks pass on unfiltered"), 1u) << capture.Finish();
    EXPECT_EQ(out, in);
    EXPECT_EQ(StaticInt("Counter", "Blocks"), before);
}

TEST_F(ScriptFilterPlayTest, ARebuildOfTheSoundSystemGivesAFilterItsBypassBack)
{
    REQUIRE_FRESH_RUNTIME();
    StartAudio();
    GameObject& ear = MakeObject("Ear", {"AudioListener", "Adder", "Doubler"});
    MonoBehaviour& doubler = Behaviour(ear, 1);
    doubler.SetEnabled(false);
    AudioConfiguration configuration = m_Audio->GetConfiguration();
    configuration.dspBufferSize = 512;
    ASSERT_TRUE(m_Audio->SetConfiguration(configuration));
    // Made again for the listener: the enabled one runs, the disabled one stays bypassed.
    for (int n : {0, 1}) {
        DSP* dsp = Behaviour(ear, n).GetAudioFilterDSP();
        ASSERT_NE(dsp, nullptr);
        bool bypass = false;
        ASSERT_EQ(dsp->getBypass(&bypass), kOK);
        EXPECT_EQ(bypass, n == 1) << n;
    }
    // The array follows the new block size.
    EXPECT_EQ(m_Audio->GetScriptFilterRegistry().GetFilterCapacity(), 512u * 8u);
}
