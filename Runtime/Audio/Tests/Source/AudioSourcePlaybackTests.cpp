#include "Runtime/Audio/Tests/Support/AudioSourceFixture.h"

#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace AudioKit;

namespace {
std::string GroupName(ChannelGroup* group)
{
    if (!group)
        return "(none)";
    char name[64] = {};
    group->getName(name, sizeof(name));
    return name;
}

std::string ParentName(ChannelGroup* group)
{
    ChannelGroup* parent = nullptr;
    if (group)
        group->getParentGroup(&parent);
    return GroupName(parent);
}
} // namespace

TEST_F(AudioSourceTest, DisabledSourceOrDisabledAudioPlaysNothing)
{
    AudioClip& clip = MakeLoadedClip();
    AudioSource& source = MakeSource(&clip);
    source.SetEnabled(false);
    {
        ReportCapture capture;
        source.Play();
        const std::string text = capture.Finish();
        EXPECT_NE(text.find("Can not play a disabled audio source"), std::string::npos) << text;
    }
    {
        ReportCapture capture;
        source.PlayOneShot(&clip, 1.0f);
        EXPECT_TRUE(capture.Contains("Can not play a disabled audio source"));
    }
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_EQ(source.GetOneShotCount(), 0);
    EXPECT_FALSE(source.IsPlaying());

    // With audio switched off an enabled source stays silent and says nothing.
    source.SetEnabled(true);
    m_Manager->SetDisableAudio(true);
    ReportCapture capture;
    source.Play();
    source.PlayOneShot(&clip, 1.0f);
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_EQ(source.GetOneShotCount(), 0);
    m_Manager->SetDisableAudio(false);
}

TEST_F(AudioSourceTest, PlayWaitsPausedForTheNextUpdateThenStartsAtItsTime)
{
    struct Case
    {
        double time;
        // The expected start delay from the clock at the update (relative) or absolute.
        bool relative;
        uint64_t samples;
    };
    const Case cases[] = {
        {-0.5, true, 24000}, // half a second after the update
        {0.0, false, 0},     // at the update, without a delay
        {2.0, false, 96000}, // at DSP time 2 s
    };
    AudioClip& clip = MakeLoadedClip();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.time);
        AudioSource& source = MakeSource(&clip);
        {
            // A clip of a game file plays without a word.
            ReportCapture capture;
            source.Play(test.time);
            EXPECT_EQ(capture.Finish(), "");
        }
        const SoundChannel channel = source.GetMainChannel();
        ASSERT_TRUE(channel.IsValid());
        EXPECT_TRUE(KitPaused(channel));
        EXPECT_TRUE(source.IsPlaying());
        EXPECT_EQ(KitDelay(channel), 0u);

        MixAudioKitBlocks(3);
        const uint64_t clock = m_Manager->GetDSPClock();
        ASSERT_GT(clock, 0u);
        m_Manager->Update();
        EXPECT_FALSE(KitPaused(channel));
        EXPECT_EQ(KitDelay(channel), (test.relative ? clock : 0) + test.samples);
        EXPECT_EQ(source.HasStartDelay(), test.time != 0);
        EXPECT_TRUE(source.IsPlaying());
        source.Stop(true);
        EXPECT_FALSE(source.IsPlaying());
    }
}

TEST_F(AudioSourceTest, PlayOnAPausedSourceResumesAndOnAPlayingOneRestarts)
{
    AudioClip& clip = MakeLoadedClip();
    AudioSource& source = MakeSource(&clip);
    source.Play();
    m_Manager->Update();
    const SoundChannel first = source.GetMainChannel();
    ASSERT_TRUE(first.IsValid());
    EXPECT_FALSE(KitPaused(first));

    source.Pause();
    EXPECT_TRUE(KitPaused(first));
    EXPECT_FALSE(source.IsPlaying());
    ClearAudioKitJournal();
    source.Play();
    EXPECT_EQ(source.GetMainChannel().GetInstance(), first.GetInstance());
    EXPECT_FALSE(KitPaused(first));
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_TRUE(FindAudioKitCalls("System::playSound").empty());

    // Playing again while it plays stops the channel and starts a new one.
    source.Play();
    EXPECT_FALSE(first.IsValid());
    EXPECT_TRUE(source.GetMainChannel().IsValid());
    EXPECT_EQ(FindAudioKitCalls("Channel::stop").size(), 1u);
}

TEST_F(AudioSourceTest, RoutingFollowsTheListenerFlagsAndBypassingEffectsSkipsTheWetGroup)
{
    struct Case
    {
        bool bypassListenerEffects;
        bool ignoreListenerVolume;
        const char* target;
    };
    const Case cases[] = {
        {true, true, "NoFX_IgnoreVol"},
        {true, false, "NoFX_UseVol"},
        {false, true, "FX_IgnoreVol"},
        {false, false, "FX_UseVol"},
    };
    AudioClip& clip = MakeLoadedClip();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.target);
        AudioSource& source = MakeSource(&clip);
        source.SetBypassListenerEffects(test.bypassListenerEffects);
        source.SetIgnoreListenerVolume(test.ignoreListenerVolume);
        source.Play();
        EXPECT_EQ(GroupName(source.GetDryGroup()), "ASrcDryGroup");
        EXPECT_EQ(ParentName(source.GetDryGroup()), "ASrcWetGroup");
        EXPECT_EQ(ParentName(source.GetWetGroup()), test.target);

        source.SetBypassEffects(true);
        EXPECT_EQ(ParentName(source.GetDryGroup()), test.target);
        EXPECT_EQ(ParentName(source.GetWetGroup()), test.target);

        // Each routing field set to the value it has re-routes nothing.
        ClearAudioKitJournal();
        source.SetBypassEffects(true);
        source.SetBypassListenerEffects(test.bypassListenerEffects);
        source.SetIgnoreListenerVolume(test.ignoreListenerVolume);
        source.SetBypassReverbZones(false);
        source.SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>());
        EXPECT_TRUE(FindAudioKitCalls("ChannelGroup::addGroup").empty());
        EXPECT_TRUE(FindAudioKitCalls("ChannelGroup::getParentGroup").empty());
    }

    // Switching a flag while playing moves the groups; a set mixer group routes to the listener groups.
    AudioSource& source = MakeSource(&clip);
    source.Play();
    source.SetIgnoreListenerVolume(true);
    EXPECT_EQ(ParentName(source.GetWetGroup()), "FX_IgnoreVol");
    source.SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(12345));
    EXPECT_EQ(ParentName(source.GetWetGroup()), "FX_IgnoreVol");
    // The source's groups go when it leaves the manager.
    source.SetEnabled(false);
    EXPECT_EQ(source.GetDryGroup(), nullptr);
    EXPECT_EQ(source.GetWetGroup(), nullptr);
    EXPECT_EQ(FindAudioKitCalls("ChannelGroup::release ASrc").size(), 2u);
}

TEST_F(AudioSourceTest, PitchRefusesNonFiniteValuesAndNegativeOnesForCompressedClips)
{
    struct Case
    {
        float pitch;
        bool compressed;
        const char* warning;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {std::nanf(""), false, "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"},
        {inf, false, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
        {-inf, false, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
        {-1.0f, true,
         "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
         "supported for AudioClips which are stored in an uncompressed format or will be decompressed at "
         "load time."},
    };
    AudioClip& clip = MakeLoadedClip();
    AudioSource& source = MakeSource(&clip);
    source.Play();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.warning);
        clip.SetCompressionFormat(test.compressed ? 1 : 0);
        clip.SetLoadType(test.compressed ? AudioClip::kCompressedInMemory : AudioClip::kDecompressOnLoad);
        ClearAudioKitJournal();
        ReportCapture capture;
        source.SetPitch(test.pitch);
        EXPECT_TRUE(capture.Contains(test.warning));
        EXPECT_EQ(source.GetPitch(), 1.0f);
        EXPECT_TRUE(FindAudioKitCalls("Channel::setFrequency").empty());
    }
    // Uncompressed data plays backwards.
    clip.SetCompressionFormat(0);
    source.SetPitch(-1.0f);
    EXPECT_EQ(source.GetPitch(), -1.0f);
    EXPECT_EQ(FindAudioKitCalls("Channel::setFrequency").size(), 1u);
}

// At pitch -1 a clip decompressed at load plays backwards: a one-second 440 Hz Vorbis chime at the output rate mixes
// to its own samples in reverse order, from its last sample down to its first and then silence without a loop, and
// from its first sample on down through its end again with one.
TEST_F(AudioSourceTest, ANegativePitchPlaysTheClipBackwards)
{
    const std::string path = std::string(SoundBankFolder::kDataFolder) + "/chime.resS";
    m_Banks.AddBank(path, {{1, size_t(kRate)}}, kRate, AudioKitWriter::kBankVorbis);
    AudioClip& clip =
        m_Banks.PointClipAt(*Produce<AudioClip>(), path, AudioClip::kDecompressOnLoad, 1, kRate, 1.0f, true);
    clip.SetCompressionFormat(1);
    clip.AwakeAfterLoad(0);
    ASSERT_EQ(clip.GetLoadState(), SoundHandleShared::kLoaded);
    std::vector<float> chime(kRate);
    ASSERT_TRUE(clip.GetData(chime.data(), unsigned(chime.size()), 0));
    ASSERT_GT(*std::max_element(chime.begin(), chime.end()), 0.4f);

    struct Case
    {
        const char* name;
        bool loop;
        unsigned from;
    };
    const Case cases[] = {
        {"without a loop, from the last sample", false, kRate - 1},
        {"looping, from the first sample", true, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        AudioSource& source = MakeSource(&clip);
        source.SetLoop(test.loop);
        source.SetTimeSamples(test.from);
        {
            ReportCapture capture;
            source.SetPitch(-1.0f);
            EXPECT_EQ(capture.Finish(), "");
        }
        source.Play();
        m_Manager->Update();
        // A second and a half of the left side.
        std::vector<float> left;
        while (left.size() < size_t(kRate) * 3 / 2) {
            std::vector<float> out;
            ASSERT_TRUE(MixAudioKitBlocks(1, &out));
            for (size_t frame = 0; frame < out.size() / 2; ++frame)
                left.push_back(out[2 * frame]);
        }
        for (size_t k = 0; k < left.size(); ++k) {
            const int64_t at = int64_t(test.from) - int64_t(k);
            const float expected = test.loop ? chime[size_t((at % kRate + kRate) % kRate)]
                                   : at >= 0 ? chime[size_t(at)]
                                             : 0.0f;
            ASSERT_NEAR(left[k], expected, 1e-6f) << k;
        }
        m_Manager->Update();
        EXPECT_EQ(source.IsPlaying(), test.loop);
        source.Stop(true);
    }
}

TEST_F(AudioSourceTest, DistancesKeepMaxAtLeastMin)
{
    AudioClip& clip = MakeLoadedClip();
    AudioSource& source = MakeSource(&clip);
    source.Play();
    source.SetMinDistance(5.0f);
    source.SetMaxDistance(2.0f);
    EXPECT_EQ(source.GetMaxDistance(), 5.0f);
    const ParameterBuffer& buffer = source.GetMainChannel()->GetBuffer();
    EXPECT_EQ(buffer.minDistance, 5.0f);
    EXPECT_EQ(buffer.maxDistance, 5.0f);
    // The stored form keeps the two apart.
    source.CheckConsistency();
    EXPECT_GT(source.GetMaxDistance(), 5.0f);
    EXPECT_LT(source.GetMaxDistance(), 5.00001f);

    source.SetMinDistance(std::nanf(""));
    EXPECT_EQ(source.GetMinDistance(), 0.0f);
    source.SetMaxDistance(std::nanf(""));
    EXPECT_EQ(source.GetMaxDistance(), 0.0f);
}

TEST_F(AudioSourceTest, OneShotsStartAtOnceAndSharedChannelsStopOnce)
{
    AudioClip& clip = MakeLoadedClip();
    AudioSource& source = MakeSource(&clip);
    source.SetLoop(true);
    ClearAudioKitJournal();
    source.PlayOneShot(&clip, 0.5f);
    ASSERT_EQ(source.GetOneShotCount(), 1);
    // Not delayed to the next update, not looped, at half volume.
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_EQ(FindAudioKitCalls("Channel::setPaused").back(), "Channel::setPaused 0");
    EXPECT_EQ(FindAudioKitCalls("Channel::setVolume").back(), "Channel::setVolume 0.5");
    EXPECT_EQ(FindAudioKitCalls("Channel::setMode").back(), "Channel::setMode 0x1");

    SoundChannel shared = clip.CreateChannel(true);
    source.StartOneShot(shared, 1.0f);
    source.StartOneShot(shared, 1.0f);
    ASSERT_EQ(source.GetOneShotCount(), 3);
    ClearAudioKitJournal();
    source.Stop(true);
    EXPECT_EQ(FindAudioKitCalls("Channel::stop").size(), 2u);
    EXPECT_EQ(source.GetOneShotCount(), 0);
    EXPECT_FALSE(shared.IsValid());
    EXPECT_FALSE(source.IsPlaying());

    // A one-shot that plays to its end leaves the list by itself.
    source.PlayOneShot(&clip, 1.0f);
    for (int i = 0; i < 200 && source.GetOneShotCount() > 0; ++i) {
        MixAudioKitBlocks(4);
        m_Manager->Update();
    }
    EXPECT_EQ(source.GetOneShotCount(), 0);
}

TEST_F(AudioSourceTest, PausesShiftTheScheduledDelaysByThePausedTicks)
{
    AudioClip& clip = MakeLoadedClip();
    AudioSource& source = MakeSource(&clip);
    AudioSource& unpausable = MakeSource(&clip);
    unpausable.SetIgnoreListenerPause(true);
    source.Play(-0.5);
    unpausable.Play();
    m_Manager->Update();
    const SoundChannel channel = source.GetMainChannel();
    source.SetScheduledEndTime(3.0);
    EXPECT_TRUE(source.HasEndDelay());
    const uint64_t start = KitDelay(channel);
    EXPECT_EQ(KitDelay(channel, kDelayDSPClockEnd), 144000u);

    MixAudioKitBlocks(2);
    const uint64_t pausedAt = m_Manager->GetDSPClock();
    m_Manager->SetListenerPause(true);
    EXPECT_TRUE(KitPaused(channel));
    EXPECT_FALSE(KitPaused(unpausable.GetMainChannel()));
    EXPECT_EQ(source.GetPauseStartClock(), pausedAt);
    MixAudioKitBlocks(4);
    const uint64_t paused = m_Manager->GetDSPClock() - pausedAt;
    ASSERT_GT(paused, 0u);
    m_Manager->SetListenerPause(false);
    EXPECT_FALSE(KitPaused(channel));
    EXPECT_EQ(source.GetPauseStartClock(), 0u);
    EXPECT_EQ(KitDelay(channel), start + paused);
    EXPECT_EQ(KitDelay(channel, kDelayDSPClockEnd), 144000u + paused);

    // A scheduled time is a DSP time: paused ticks are added.
    source.SetScheduledStartTime(1.0);
    EXPECT_EQ(KitDelay(channel), paused + 48000u);
}

TEST_F(AudioSourceTest, TimeIsTheChannelPositionOrTheStartPosition)
{
    AudioClip& clip = MakeLoadedClip();
    AudioSource& source = MakeSource(&clip);
    // Times no sample index can hold are kept at its ends.
    source.SetTime(-3.0f);
    EXPECT_EQ(source.GetTimeSamples(), 0u);
    source.SetTime(1e30f);
    EXPECT_EQ(source.GetTimeSamples(), UINT32_MAX);
    source.SetTime(std::nanf(""));
    EXPECT_EQ(source.GetTimeSamples(), 0u);

    source.SetTime(0.25f);
    EXPECT_EQ(source.GetTimeSamples(), 12000u);
    EXPECT_FLOAT_EQ(source.GetTime(), 0.25f);
    source.Play();
    EXPECT_EQ(source.GetMainChannel()->GetBuffer().positionPCM, 12000u);
    source.SetTimeSamples(24000);
    EXPECT_EQ(source.GetTimeSamples(), 24000u);
    EXPECT_FLOAT_EQ(source.GetTime(), 0.5f);

    source.SetAudioClip(nullptr);
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    source.SetTime(0.5f);
    EXPECT_EQ(source.GetTimeSamples(), 0u);
    EXPECT_EQ(source.GetTime(), 0.0f);
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsWhenTheSourceIsEnabledAndTheManagerWalksOnlyPlayingSources)
{
    AudioClip& clip = MakeLoadedClip();
    GameObject& gameObject = MakePlacedGameObject("Awake", Vector3f(0, 0, 0));
    gameObject.Deactivate(kDeactivateNormal);
    auto& source = *static_cast<AudioSource*>(AddComponentByName(gameObject, "AudioSource"));
    source.SetAudioClip(&clip);
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    gameObject.Activate();
    ASSERT_TRUE(source.GetMainChannel().IsValid());
    EXPECT_TRUE(source.IsPlaying());
    m_Manager->Update();
    EXPECT_FALSE(KitPaused(source.GetMainChannel()));
    // The first update resolved the automatic velocity mode: no body moves it.
    EXPECT_EQ(source.GetVelocityUpdateMode(), kVelocityUpdateModeDynamic);

    gameObject.Deactivate(kDeactivateNormal);
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_FALSE(source.GetPlayingNode().IsLinked());
    EXPECT_FALSE(source.GetWaitingNode().IsLinked());
}

TEST_F(AudioSourceTest, OutputDataComesFromTheSourcesOwnGroup)
{
    AudioClip& clip = MakeLoadedClip();
    AudioSource& source = MakeSource(&clip);
    AudioSource& silent = MakeSource(&clip, Vector3f(0, 0, 0), "Silent");
    silent.ReleaseResources();
    std::vector<float> samples(256, 7.0f);
    // Without groups the buffer is cleared.
    silent.GetOutputData(samples.data(), int(samples.size()), 0);
    EXPECT_EQ(samples, std::vector<float>(256, 0.0f));

    source.Play();
    m_Manager->Update();
    // The kit keeps a group's output once it is asked for it.
    source.GetOutputData(samples.data(), int(samples.size()), 0);
    MixAudioKitBlocks(4);
    source.GetOutputData(samples.data(), int(samples.size()), 0);
    float peak = 0.0f;
    for (float sample : samples)
        peak = std::fmax(peak, std::fabs(sample));
    EXPECT_GT(peak, 0.0f);
    std::vector<float> spectrum(256, 0.0f);
    source.GetSpectrumData(spectrum.data(), int(spectrum.size()), 0, 0);
    EXPECT_GT(*std::max_element(spectrum.begin(), spectrum.end()), 0.0f);
    EXPECT_EQ(silent.GetDryGroup(), nullptr);
}

TEST_F(AudioSourceTest, ARebuiltSoundSystemLeavesSourcesStoppedWithoutKitObjects)
{
    AudioClip& clip = MakeLoadedClip();
    AudioSource& source = MakeSource(&clip);
    source.Play();
    source.PlayOneShot(&clip, 1.0f);
    m_Manager->Update();
    ASSERT_TRUE(source.IsPlaying());
    ChannelGroup* oldDry = source.GetDryGroup();
    ASSERT_NE(oldDry, nullptr);

    m_Manager->ReloadFMOD();
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_EQ(source.GetOneShotCount(), 0);
    EXPECT_EQ(source.GetDryGroup(), nullptr);
    EXPECT_FALSE(source.GetPlayingNode().IsLinked());
    // It plays again on the new system.
    source.Play();
    m_Manager->Update();
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_EQ(ParentName(source.GetWetGroup()), "FX_UseVol");
}

TEST_F(AudioSourceTest, SpatializeWithoutTheNamedPluginWarnsAndPlaysPlainly)
{
    m_Manager->SetSpatializerPlugin("Nowhere");
    AudioClip& clip = MakeLoadedClip();
    AudioSource& source = MakeSource(&clip);
    ReportCapture capture;
    source.SetSpatialize(true);
    EXPECT_TRUE(capture.Contains("Audio source failed to initialize audio spatializer. An audio spatializer is "
                                 "specified in the audio project settings, but the associated plugin was not found or "
                                 "initialized properly. Please make sure that the selected spatializer is compatible "
                                 "with the target."));
    EXPECT_EQ(source.GetSpatializerDSP(), nullptr);
    source.Play();
    m_Manager->Update();
    EXPECT_TRUE(source.IsPlaying());
}
