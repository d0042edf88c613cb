#include "Runtime/Audio/Tests/Support/AudioManagerFixture.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Tools/DataWriter/JsonDocument.h"
#include "Tools/DataWriter/MixerDescription.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The mixer asset's own operations over mixers the data writer builds: group paths and their tree order, the mute
// and solo rule, circular routing, snapshot lookups, writing a mixer without a constant, exposed parameters,
// transitions, release and the manager's per-frame update.
namespace {
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class AudioMixerAssets : public AudioManagerTest
{
protected:
    // A mixer of groups Master, Music (its child) and SFX (Music's child), with their objects, snapshots Day and
    // Night (Music at -20 dB) and Music's volume exposed as "MusicVolume"; musicFlags and sfxFlags are members added to
    // those two groups.
    AudioMixer* MakeMixer(const char* name, const char* musicFlags = "", const char* sfxFlags = "")
    {
        auto* mixer = Produce<AudioMixer>();
        mixer->SetName(name);
        std::vector<Object*> objects = {Produce<AudioMixerGroup>(), Produce<AudioMixerGroup>(),
                                        Produce<AudioMixerGroup>(), Produce<AudioMixerSnapshot>(),
                                        Produce<AudioMixerSnapshot>()};
        const std::string description = std::string(R"({ "groups": [
            { "name": "Master", "object": { "m_PathID": 0 } },
            { "name": "Music", "parent": "Master", "object": { "m_PathID": 1 })") +
                                        musicFlags + R"( },
            { "name": "SFX", "parent": "Music", "object": { "m_PathID": 2 })" +
                                        sfxFlags + R"( } ],
            "snapshots": [ { "name": "Day", "object": { "m_PathID": 3 } },
                           { "name": "Night", "object": { "m_PathID": 4 }, "values": { "Music.volume": -20 } } ],
            "exposed": [ { "name": "MusicVolume", "parameter": "Music.volume" } ] })";
        rapidjson::Document document;
        std::string error;
        EXPECT_TRUE(ParseDescriptionJson(description, document, error)) << error;
        const auto objectAt = [&](int64_t pathID) -> Object* {
            return pathID >= 0 && size_t(pathID) < objects.size() ? objects[size_t(pathID)] : nullptr;
        };
        EXPECT_TRUE(DescribeMixer(document, *mixer, objectAt, "", error)) << error;
        return mixer;
    }

    static std::vector<std::string> Names(const dynamic_array<int>& instanceIDs)
    {
        std::vector<std::string> names;
        for (int instanceID : instanceIDs)
            names.push_back(PPtr<AudioMixerGroup>(instanceID)->GetName());
        return names;
    }

    static std::vector<int> Mutes(const AudioMixer& mixer)
    {
        std::vector<uint8_t> muted(mixer.GetConstant()->numGroups, 7);
        ComputeAudioMixerGroupMutes(*mixer.GetConstant(), muted.data());
        return std::vector<int>(muted.begin(), muted.end());
    }
};

TEST_F(AudioMixerAssets, SubPathsFindGroupsInTreeOrder)
{
    AudioMixer* mixer = MakeMixer("Paths");
    struct Case
    {
        const char* subPath;
        std::vector<std::string> groups;
    };
    const Case cases[] = {
        {"Master/", {"Music", "SFX"}},
        {"", {"Master", "Music", "SFX"}},
        {"/Master", {"Master", "Music", "SFX"}},
        {"SFX", {"SFX"}},
        {"Music/SFX", {"SFX"}},
        {"master", {}},
    };
    dynamic_array<int> found;
    for (const Case& c : cases) {
        mixer->FindMatchingGroups(c.subPath, found);
        EXPECT_EQ(Names(found), c.groups) << '"' << c.subPath << '"';
    }
}

TEST_F(AudioMixerAssets, ASoloMutesEveryGroupOutsideItsBranchAndAMuteItsBranch)
{
    // Solo on Music: Master is muted (sources playing into it go silent), Music and SFX below it are not.
    EXPECT_EQ(Mutes(*MakeMixer("Solo", R"(, "solo": true)")), (std::vector<int>{1, 0, 0}));
    // Solo on SFX overrides Music's mute.
    EXPECT_EQ(Mutes(*MakeMixer("Both", R"(, "mute": true)", R"(, "solo": true)")), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(Mutes(*MakeMixer("Mute", R"(, "mute": true)")), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(Mutes(*MakeMixer("Plain")), (std::vector<int>{0, 0, 0}));
}

TEST_F(AudioMixerAssets, RoutingThatLeadsBackIsCircular)
{
    AudioMixer* a = MakeMixer("A");
    AudioMixer* b = MakeMixer("B");
    AudioMixerGroup* groupOfA = a->m_MasterGroup.Resolve();
    AudioMixerGroup* groupOfB = b->m_MasterGroup.Resolve();
    ASSERT_TRUE(groupOfA && groupOfB);
    EXPECT_TRUE(a->RoutesIntoItself(groupOfA));
    EXPECT_FALSE(a->RoutesIntoItself(groupOfB));
    a->m_OutputGroup = groupOfB;
    EXPECT_TRUE(b->RoutesIntoItself(groupOfA));
    // C and D feed each other without reaching A: the walk stops at its visit limit and refuses.
    AudioMixer* c = MakeMixer("C");
    AudioMixer* d = MakeMixer("D");
    c->m_OutputGroup = d->m_MasterGroup;
    d->m_OutputGroup = c->m_MasterGroup;
    EXPECT_TRUE(a->RoutesIntoItself(c->m_MasterGroup.Resolve()));
    // A group of no mixer ends the walk.
    EXPECT_FALSE(a->RoutesIntoItself(Produce<AudioMixerGroup>()));
}

TEST_F(AudioMixerAssets, RoutingTwoMixersIntoEachOtherIsRefusedOnTheSecondCall)
{
    LoadManager();
    AudioMixer* a = MakeMixer("A");
    AudioMixer* b = MakeMixer("B");
    AudioMixer* c = MakeMixer("C");
    b->SetOutputAudioMixerGroup(c->m_MasterGroup);
    {
        ReportCapture reports;
        a->SetOutputAudioMixerGroup(b->m_MasterGroup);
        EXPECT_EQ(reports.Finish(), "");
    }
    EXPECT_EQ(a->m_OutputGroup, b->m_MasterGroup);
    {
        ReportCapture reports;
        b->SetOutputAudioMixerGroup(a->m_MasterGroup);
        EXPECT_TRUE(reports.Contains("Cannot set Output Mixer for AudioMixer: B, creates curcular routing."));
    }
    EXPECT_EQ(b->m_OutputGroup, c->m_MasterGroup);
}

TEST_F(AudioMixerAssets, SnapshotsAreFoundByNameAndAnotherMixersIsReported)
{
    AudioMixer* mixer = MakeMixer("Own");
    AudioMixer* other = MakeMixer("Other");
    AudioMixerSnapshot* night = mixer->FindSnapshot("Night");
    ASSERT_NE(night, nullptr);
    EXPECT_EQ(mixer->FindSnapshot("night"), nullptr);
    EXPECT_EQ(mixer->GetSnapshotIndex(night), 1);
    other->FindSnapshot("Day")->SetName("Dusk");
    {
        ReportCapture reports;
        EXPECT_EQ(mixer->GetSnapshotIndex(other->FindSnapshot("Dusk")), 0);
        EXPECT_TRUE(reports.Contains("Snapshot name does not exist: Dusk"));
    }
    EXPECT_EQ(mixer->GetSnapshotIndex(nullptr), 0);
    // The start snapshot is the described one; a mixer that lost it takes its first.
    EXPECT_EQ(mixer->GetStartSnapshotIndex(), 0);
    mixer->m_StartSnapshot = PPtr<AudioMixerSnapshot>();
    mixer->m_Snapshots.erase(mixer->m_Snapshots.begin());
    mixer->CheckConsistency();
    EXPECT_EQ(mixer->m_StartSnapshot.Resolve(), night);
}

TEST_F(AudioMixerAssets, AMixerWithoutAConstantWritesTheEmptyOneAndSaysSo)
{
    auto* mixer = Produce<AudioMixer>();
    mixer->SetName("Bare");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        ReportCapture reports;
        ASSERT_TRUE(WriteObjectToBuffer(*mixer, bytes));
        EXPECT_TRUE(reports.Contains("Unable to generate valid runtime data for serialization of AudioMixer: Bare."));
    }
    // The constant closes the data: thirteen zero counts.
    ASSERT_GE(bytes.size(), 52u);
    for (size_t at = bytes.size() - 52; at < bytes.size(); ++at)
        EXPECT_EQ(bytes[at], 0) << at;
    ASSERT_NE(mixer->GetConstant(), nullptr);
    EXPECT_EQ(mixer->GetConstant()->numGroups, 0u);
}
TEST_F(AudioMixerAssets, ExposedParametersTakeOverridesAndFallBackToTheSnapshot)
{
    LoadManager();
    AudioMixer* mixer = MakeMixer("Exposed");
    float value = 1.0f;
    {
        ReportCapture reports;
        EXPECT_FALSE(mixer->SetFloat("nope", 3.0f));
        EXPECT_FALSE(mixer->GetFloat("nope", &value));
        EXPECT_FALSE(mixer->ClearFloat("nope"));
        EXPECT_TRUE(reports.Contains("Exposed name does not exist: nope"));
    }
    EXPECT_EQ(value, 1.0f);
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, 0.0f);
    EXPECT_TRUE(mixer->SetFloat("MusicVolume", -6.0f));
    mixer->Update(0.016f);
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, -6.0f);
    // Cleared, the parameter follows its snapshot again: the start snapshot's, then Night's.
    EXPECT_TRUE(mixer->ClearFloat("MusicVolume"));
    mixer->Update(0.016f);
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, 0.0f);
    mixer->TransitionToSnapshot(mixer->FindSnapshot("Night"), 0.0f);
    mixer->Update(0.016f);
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, -20.0f);
    mixer->SetFloat("MusicVolume", 2.0f);
    mixer->ResetToStartSnapshot();
    mixer->Update(0.016f);
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, 0.0f);
    EXPECT_FALSE(mixer->GetFloat("MusicVolume", nullptr));
}

TEST_F(AudioMixerAssets, UnknownSnapshotsGoToTheFirstAloneAndCancelAWeightedTransition)
{
    LoadManager();
    AudioMixer* mixer = MakeMixer("Own");
    AudioMixer* other = MakeMixer("Other");
    AudioMixerSnapshot* night = mixer->FindSnapshot("Night");
    AudioMixerSnapshot* foreign = other->FindSnapshot("Day");
    foreign->SetName("Dusk");
    mixer->TransitionToSnapshot(night, 1.0f);
    ASSERT_NE(mixer->GetRuntime(), nullptr);
    EXPECT_EQ(mixer->GetRuntime()->snapshotIndex, 1);
    {
        ReportCapture reports;
        mixer->TransitionToSnapshot(foreign, 1.0f);
        EXPECT_TRUE(reports.Contains("Snapshot name does not exist: Dusk"));
    }
    EXPECT_EQ(mixer->GetRuntime()->snapshotIndex, 0);
    mixer->Update(0.5f);
    const AudioMixerSnapshot* pair[] = {night, foreign};
    const float weights[] = {1.0f, 1.0f};
    {
        ReportCapture reports;
        mixer->TransitionToSnapshots(pair, weights, 2, 1.0f);
        EXPECT_TRUE(reports.Contains("Snapshot name does not exist: Dusk"));
    }
    EXPECT_FALSE(mixer->GetRuntime()->weighted);
    EXPECT_EQ(mixer->GetRuntime()->progress, 0.5f);
    // A missing snapshot moves nothing either.
    mixer->TransitionToSnapshot(nullptr, 0.0f);
    EXPECT_EQ(mixer->GetRuntime()->duration, 1.0f);
    const AudioMixerSnapshot* both[] = {mixer->FindSnapshot("Day"), night};
    mixer->TransitionToSnapshots(both, weights, 2, 0.0f);
    mixer->Update(0.0f);
    float value = 0.0f;
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, -10.0f);
}

TEST_F(AudioMixerAssets, AReleasedMixerIsNotInitializedAndTakesTheMixersRoutedIntoIt)
{
    LoadManager();
    AudioMixer* target = MakeMixer("Target");
    AudioMixer* routed = MakeMixer("Routed");
    AudioMixer* apart = MakeMixer("Apart");
    routed->m_OutputGroup = target->m_MasterGroup;
    for (AudioMixer* mixer : {target, routed, apart}) {
        mixer->AwakeAfterLoad(0);
        ASSERT_TRUE(mixer->EnsureRuntime());
    }
    EXPECT_EQ(m_Manager->GetMixers().size(), 3u);
    target->ReleaseRuntimeData();
    EXPECT_EQ(target->GetConstant(), nullptr);
    EXPECT_EQ(routed->GetConstant(), nullptr);
    EXPECT_NE(apart->GetConstant(), nullptr);
    {
        ReportCapture reports;
        EXPECT_FALSE(target->SetFloat("MusicVolume", 1.0f));
        EXPECT_TRUE(reports.Contains("Mixer is not initialized"));
    }
    {
        // Frame after frame it is told once.
        ReportCapture reports;
        for (int frame = 0; frame < 3; ++frame)
            m_Manager->Update();
        EXPECT_EQ(Occurrences(reports.Finish(), "Mixer is not initialized"), 2u); // target and routed
    }
    // Deleted, a mixer leaves the manager's list.
    DeleteObject(apart);
    EXPECT_EQ(m_Manager->GetMixers().size(), 2u);
}

TEST_F(AudioMixerAssets, TheManagersUpdateAdvancesItsMixersAndNothingRunsWithoutASoundSystem)
{
    AudioMixer* mixer = MakeMixer("Frames");
    {
        // No audio manager: every operation gives its failure value and says nothing.
        ReportCapture reports;
        EXPECT_FALSE(mixer->SetFloat("MusicVolume", 1.0f));
        EXPECT_FALSE(mixer->EnsureRuntime());
        mixer->Update(0.1f);
        EXPECT_EQ(reports.Finish(), "");
    }
    LoadManager();
    mixer->AwakeAfterLoad(0);
    mixer->TransitionToSnapshot(mixer->FindSnapshot("Night"), 0.0f);
    m_Manager->Update();
    float value = 0.0f;
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, -20.0f);
}
} // namespace
