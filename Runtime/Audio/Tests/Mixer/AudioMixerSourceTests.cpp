// Sources playing into mixer groups: a source's target is its group's channel group, "MuteGroup" for a muted
// group, and starting a playback wakes a suspended mixer; a group's fader sets what the mixed output holds of it.
#include "Runtime/Audio/Tests/Support/AudioSourceFixture.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Tools/DataWriter/JsonDocument.h"
#include "Tools/DataWriter/MixerDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace AudioKit;

namespace {
class MixerSources : public AudioSourceTest
{
protected:
    // Master with the children Water (muted) and Dry.
    AudioMixer& MakeMixer()
    {
        return MakeMixer(R"({ "groups": [
            { "name": "Master", "object": { "m_PathID": 0 } },
            { "name": "Water", "parent": "Master", "mute": true, "object": { "m_PathID": 1 } },
            { "name": "Dry", "parent": "Master", "object": { "m_PathID": 2 } } ],
            "snapshots": [ { "name": "Day", "object": { "m_PathID": 3 } } ] })",
                         {Produce<AudioMixerGroup>(), Produce<AudioMixerGroup>(), Produce<AudioMixerGroup>(),
                          Produce<AudioMixerSnapshot>()});
    }
    // The mixer of the description, whose path IDs index objects.
    AudioMixer& MakeMixer(const char* description, std::vector<Object*> objects)
    {
        auto* mixer = Produce<AudioMixer>();
        mixer->SetName("Sources");
        m_Objects = std::move(objects);
        rapidjson::Document document;
        std::string error;
        EXPECT_TRUE(ParseDescriptionJson(description, document, error)) << error;
        const auto objectAt = [&](int64_t pathID) -> Object* {
            return pathID >= 0 && size_t(pathID) < m_Objects.size() ? m_Objects[size_t(pathID)] : nullptr;
        };
        EXPECT_TRUE(DescribeMixer(document, *mixer, objectAt, "", error)) << error;
        mixer->AwakeAfterLoad(0);
        return *mixer;
    }
    AudioMixerGroup* Group(size_t at) { return static_cast<AudioMixerGroup*>(m_Objects[at]); }
    AudioMixerSnapshot* Snapshot(size_t at) { return static_cast<AudioMixerSnapshot*>(m_Objects[at]); }
    // One audio update, then the loudest output sample of the next blocks.
    float LoudestAfterUpdate(int blocks)
    {
        m_Manager->Update();
        float loudest = 0.0f;
        for (int block = 0; block < blocks; ++block) {
            std::vector<float> out;
            EXPECT_TRUE(MixAudioKitBlocks(1, &out));
            for (float sample : out)
                loudest = std::max(loudest, std::fabs(sample));
        }
        return loudest;
    }
    static ChannelGroup* Parent(ChannelGroup* group)
    {
        ChannelGroup* parent = nullptr;
        EXPECT_EQ(group->getParentGroup(&parent), kOK);
        return parent;
    }
    static bool HeadActive(const AudioMixer& mixer)
    {
        DSP* head = nullptr;
        EXPECT_EQ(mixer.GetRuntime()->groupChannelGroups[0]->getDSPHead(&head), kOK);
        bool active = false;
        head->getActive(&active);
        return active;
    }

    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(MixerSources, SourcesOfMutedGroupsPlayIntoMuteGroupAndPlayingWakesTheMixer)
{
    AudioMixer& mixer = MakeMixer();
    AudioClip& clip = MakeLoadedClip();
    AudioSource& water = MakeSource(&clip, Vector3f(0, 0, 0), "Water");
    AudioSource& dry = MakeSource(&clip, Vector3f(0, 0, 0), "Dry");
    water.SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(Group(1)));
    dry.SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(Group(2)));
    ASSERT_NE(mixer.GetRuntime(), nullptr);
    // Nothing plays yet: the mixer suspended itself, and its master hangs under the manager's group.
    EXPECT_FALSE(HeadActive(mixer));
    EXPECT_EQ(Parent(mixer.GetRuntime()->groupChannelGroups[0]), GetAudioManager().GetChannelGroupFXUseVolume());

    water.Play(0.0);
    EXPECT_TRUE(HeadActive(mixer));
    EXPECT_EQ(Parent(water.GetWetGroup()), mixer.GetRuntime()->muteGroup);
    // The woken mixer keeps its countdown at -1 until it is woken or updated while active with something playing.
    EXPECT_EQ(mixer.GetRuntime()->groupFaders[0].suspendCountdown.load(), -1);
    dry.Play(0.0);
    EXPECT_EQ(Parent(dry.GetWetGroup()), mixer.GetRuntime()->groupChannelGroups[2]);
    EXPECT_EQ(mixer.GetRuntime()->groupFaders[0].suspendCountdown.load(), kRate);
}

TEST_F(MixerSources, AGroupsFaderSetsWhatTheMixedOutputHoldsOfItsSources)
{
    // Cases: the source dry, and with a reverb zone around it that hears its send.
    for (const bool zone : {false, true}) {
        SCOPED_TRACE(zone ? "in a reverb zone" : "dry");
        AudioMixer& mixer = MakeMixer(R"({ "groups": [
            { "name": "Master", "object": { "m_PathID": 0 } },
            { "name": "Water", "parent": "Master", "object": { "m_PathID": 1 } } ],
            "snapshots": [ { "name": "Day", "object": { "m_PathID": 2 } },
                           { "name": "Night", "object": { "m_PathID": 3 }, "values": { "Water.volume": -20 } } ] })",
                                      {Produce<AudioMixerGroup>(), Produce<AudioMixerGroup>(),
                                       Produce<AudioMixerSnapshot>(), Produce<AudioMixerSnapshot>()});
        if (zone)
            AddComponentByName(MakePlacedGameObject("Zone", Vector3f(0, 0, 0)), "AudioReverbZone");
        AudioClip& clip = MakeLoadedClip(zone ? "zoned" : "dry");
        AudioSource& water = MakeSource(&clip, Vector3f(0, 0, 0), "Water");
        water.SetLoop(true);
        water.SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(Group(1)));
        water.Play(0.0);
        LoudestAfterUpdate(20); // the fader ramps to its first gain and a reverb fills
        const float day = LoudestAfterUpdate(20);
        ASSERT_GT(day, 0.01f);

        mixer.TransitionToSnapshot(Snapshot(3), 0.0f);
        LoudestAfterUpdate(400); // the day's reverb tail dies away
        const float night = LoudestAfterUpdate(20);
        // -20 dB is a tenth, of the reverb's share too.
        EXPECT_LT(night, day * 0.15f) << "day " << day << " night " << night;
        EXPECT_GT(night, day * 0.05f) << "day " << day << " night " << night;
        water.Stop(true);
    }
}
