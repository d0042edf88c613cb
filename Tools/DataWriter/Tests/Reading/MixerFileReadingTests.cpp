#include "Runtime/Animation/Evaluation/Tests/Support/BlobStreams.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Tests/Support/MixerConstantFixture.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileFixture.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/ObjectModelScope.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Mixers built from their "mixer" member and read back by the mixer's own reader, in both byte orders, with and
// without trees: the constant holds the described tree, effects, values and names, and the group and snapshot
// objects are linked to it; a description the player's check would refuse is refused by the writer.
namespace {
std::string MixerObjects(const std::string& mixer, const std::string& extraFields = "")
{
    return R"({ "pathID": 10, "class": "AudioMixer", "fields": { "m_Name": "Fixture")" + extraFields +
           R"( }, "mixer": )" + mixer + R"( },
        { "pathID": 11, "class": "AudioMixerGroup" }, { "pathID": 12, "class": "AudioMixerGroup" },
        { "pathID": 13, "class": "AudioMixerGroup" },
        { "pathID": 14, "class": "AudioMixerSnapshot" }, { "pathID": 15, "class": "AudioMixerSnapshot" })";
}

const char* const kMixer = R"({
    "groups": [ { "name": "Master", "object": { "m_PathID": 11 } },
                { "name": "Music", "parent": "Master", "object": { "m_PathID": 12 }, "volume": -3, "mute": true },
                { "name": "SFX", "parent": "Music", "object": { "m_PathID": 13 }, "pitch": 1.5, "solo": true } ],
    "effects": [ { "name": "Duck", "group": "Master", "type": "Duck Volume", "bypass": true,
                   "parameters": [ { "name": "Threshold", "value": -10 }, { "name": "Ratio", "value": 2 } ] },
                 { "name": "ToDuck", "group": "SFX", "type": "Send", "target": "Duck", "wetMix": -6 },
                 { "name": "Echo", "group": "Master", "type": 4, "wetMix": 0 },
                 { "name": "Gain", "group": "SFX", "plugin": "Demo Gain" },
                 { "name": "Chorus", "group": "SFX", "plugin": "Demo Chorus" } ],
    "snapshots": [ { "name": "Day", "object": { "m_PathID": 14 } },
                   { "name": "Night", "object": { "m_PathID": 15 }, "values": { "Music.volume": -20 },
                     "transitions": [ { "parameter": "Music.volume", "curve": 2 } ] } ],
    "start": "Night",
    "exposed": [ { "name": "MusicVolume", "parameter": "Music.volume" },
                 { "name": "DuckRatio", "parameter": "Duck.Ratio" } ] })";

std::string Description(const std::string& objects, bool bigEndian = false, bool typeTrees = true)
{
    return std::string("{ \"bigEndian\": ") + (bigEndian ? "true" : "false") +
           ", \"typeTrees\": " + (typeTrees ? "true" : "false") + ", \"objects\": [ " + objects + " ] }";
}

class MixerFileReading : public AssetFileTest
{
protected:
    void SetUp() override
    {
        AssetFileTest::SetUp();
        RegisterAudioClassCallbacks();
        RegisterAllClasses();
    }

    bool Write(const std::string& description, std::string& error)
    {
        AssetFileTest::TearDown();
        bool written = false;
        {
            ObjectModelScope writerModel;
            written = WriteSerializedFileFromJson(description, m_Written, error);
        }
        SetUp();
        return written;
    }

    std::vector<uint8_t> m_Written;
};

TEST_F(MixerFileReading, BuiltMixersReadBackAsDescribed)
{
    for (bool bigEndian : {false, true}) {
        for (bool typeTrees : {true, false}) {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + (typeTrees ? " trees" : ""));
            std::string error;
            ASSERT_TRUE(Write(Description(MixerObjects(kMixer), bigEndian, typeTrees), error)) << error;
            ASSERT_EQ(Open(m_Written), kAssetFileOpened);

            AudioMixer* mixer = Read<AudioMixer>(10);
            const AudioMixerConstant* constant = mixer->GetConstant();
            ASSERT_NE(constant, nullptr);
            ASSERT_EQ(constant->numGroups, 3u);
            EXPECT_STREQ(GetGroupName(*constant, 2), "SFX");
            EXPECT_EQ(constant->groups[2].parentConstantIndex, 1);
            EXPECT_TRUE(constant->groups[1].mute);
            EXPECT_TRUE(constant->groups[2].solo);
            // Parameters: three groups' volume and pitch, then Duck's two, ToDuck's and Echo's wet mix.
            ASSERT_EQ(constant->numSnapshots, 2u);
            const SnapshotConstant& night = constant->snapshots[1];
            ASSERT_EQ(night.numValues, 10u);
            EXPECT_EQ(night.values[constant->groups[1].volumeIndex], -20.0f);
            EXPECT_EQ(constant->snapshots[0].values[constant->groups[1].volumeIndex], -3.0f);
            EXPECT_EQ(night.values[constant->groups[2].pitchIndex], 1.5f);
            ASSERT_EQ(night.numTransitions, 1u);
            EXPECT_EQ(night.transitionTypes[0], 2u);
            EXPECT_EQ(night.transitionIndices[0], constant->groups[1].volumeIndex);

            ASSERT_EQ(constant->numEffects, 5u);
            const EffectConstant& duck = constant->effects[0];
            EXPECT_EQ(duck.type, kAudioMixerDuckVolume);
            EXPECT_TRUE(duck.bypass);
            ASSERT_EQ(duck.numParameters, 2u);
            EXPECT_EQ(night.values[duck.parameterIndices[1]], 2.0f);
            const EffectConstant& send = constant->effects[1];
            EXPECT_EQ(send.sendTargetEffectIndex, 0u);
            EXPECT_EQ(night.values[send.wetMixLevelIndex], -6.0f);
            EXPECT_EQ(send.prevEffectIndex, kAudioMixerNoIndex);
            EXPECT_EQ(constant->effects[2].type, 4);
            EXPECT_EQ(constant->effects[2].prevEffectIndex, 0u);
            EXPECT_EQ(constant->effects[3].prevEffectIndex, 1u);
            EXPECT_STREQ(GetPluginEffectName(*constant, constant->effects[4].type), "Demo Chorus");
            EXPECT_EQ(constant->numSideChainBuffers, 1u);
            const int ratio = FindExposedParameterByName(*constant, "DuckRatio");
            ASSERT_EQ(ratio, 1);
            EXPECT_EQ(constant->exposedParameterIndices[uint32_t(ratio)], duck.parameterIndices[1]);

            // The objects: named, each with its ID in the constant; the mixer lists both snapshots.
            AudioMixerGroup* music = Read<AudioMixerGroup>(12);
            EXPECT_STREQ(music->GetName(), "Music");
            EXPECT_EQ(FindGroupByGUID(*constant, music->m_GroupID), 1);
            ASSERT_EQ(music->m_Children.size(), 1u);
            EXPECT_EQ(Read<AudioMixerGroup>(11)->m_Children.size(), 1u);
            EXPECT_TRUE(Read<AudioMixerGroup>(13)->m_Children.empty());
            AudioMixerSnapshot* nightObject = Read<AudioMixerSnapshot>(15);
            EXPECT_STREQ(nightObject->GetName(), "Night");
            EXPECT_EQ(FindSnapshotByName(*constant, nightObject->GetName()), 1);
            EXPECT_EQ(std::memcmp(nightObject->m_SnapshotID.data, constant->snapshotGUIDs[1].data, 16), 0);
            EXPECT_EQ(mixer->m_Snapshots.size(), 2u);
            CloseFile();
        }
    }
}

TEST_F(MixerFileReading, RefusesMixersThePlayerCouldNotPlay)
{
    struct Case
    {
        const char* mixer;
        const char* error;
    };
    const Case cases[] = {
        {R"({ "groups": [], "snapshots": [ { "name": "A" } ] })", "mixer.groups: expected a list of 1 to 256 entries"},
        {R"({ "groups": [ { "name": "M" }, { "name": "C", "parent": "Nope" } ], "snapshots": [ { "name": "A" } ] })",
         "mixer.groups[1].parent: expected the name of an earlier group"},
        {R"({ "groups": [ { "name": "M" } ], "snapshots": [] })",
         "mixer.snapshots: expected a list of 1 to 64 entries"},
        {R"({ "groups": [ { "name": "M" } ], "effects": [ { "name": "S", "group": "M", "type": "Send" } ],
              "snapshots": [ { "name": "A" } ] })",
         "mixer.effects[0].target: a Send, and only a Send, names the effect it feeds"},
        {R"({ "groups": [ { "name": "M" } ], "effects": [ { "name": "S", "group": "M", "type": 1000 } ],
              "snapshots": [ { "name": "A" } ] })",
         "mixer.effects[0].type: expected \"Fader\", \"Send\", \"Receive\", \"Duck Volume\" or a kit unit type 1 to "
         "999"},
        {R"({ "groups": [ { "name": "M" } ], "snapshots": [ { "name": "A", "values": { "M.gain": 1 } } ] })",
         "mixer.snapshots[0].values.M.gain: names no parameter"},
        {R"({ "groups": [ { "name": "M" } ], "snapshots": [ { "name": "A" } ],
              "exposed": [ { "name": "V", "parameter": "M.volume" }, { "name": "V", "parameter": "M.pitch" } ] })",
         "mixer.exposed[1].name: \"V\" is exposed twice"},
        {R"({ "groups": [ { "name": "M", "object": { "m_PathID": 14 } } ], "snapshots": [ { "name": "A" } ] })",
         "mixer.groups[0].object: expected a reference to an \"AudioMixerGroup\" of this file"},
        {R"({ "groups": [ { "name": "M" } ], "snapshots": [ { "name": "A" } ], "start": "B" })",
         "mixer.start: expected the name of a snapshot"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.mixer);
        std::string error;
        EXPECT_FALSE(Write(Description(MixerObjects(entry.mixer)), error));
        EXPECT_EQ(error, std::string("objects[0].") + entry.error);
    }
    std::string error;
    EXPECT_FALSE(Write(Description(R"({ "pathID": 1, "class": "AudioMixerGroup", "mixer": {} })"), error));
    EXPECT_EQ(error, "objects[0].mixer: only an \"AudioMixer\" has one");
}

// "fields" laid over the built constant are stored as encoded, so that the player's check meets the damage: a
// group whose parent lies past the groups leaves the mixer with the empty constant.
TEST_F(MixerFileReading, DamagedFieldsReachThePlayersCheck)
{
    std::string error;
    ASSERT_TRUE(Write(Description(MixerObjects(
                          R"({ "groups": [ { "name": "M" }, { "name": "C", "parent": "M" } ],
                               "snapshots": [ { "name": "A" } ] })",
                          R"(, "m_MixerConstant": { "groups": [ { "parentConstantIndex": -1 },
                                { "parentConstantIndex": 7, "volumeIndex": 2, "pitchIndex": 3 } ] })")),
                      error))
        << error;
    ASSERT_EQ(Open(m_Written), kAssetFileOpened);
    ReportCapture reports;
    AudioMixer* mixer = Read<AudioMixer>(10);
    ASSERT_NE(mixer->GetConstant(), nullptr);
    EXPECT_EQ(mixer->GetConstant()->numGroups, 0u);
    EXPECT_TRUE(
        reports.Contains("AudioMixer 'Fixture' has damaged runtime data (parentConstantIndex) and will not play."));
    CloseFile();
}

// The constant fuzz program starts from what the writer builds, in both byte orders.
TEST_F(MixerFileReading, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    std::string error;
    ASSERT_TRUE(Write(Description(MixerObjects(kMixer)), error)) << error;
    ASSERT_EQ(Open(m_Written), kAssetFileOpened);
    AudioMixer* mixer = Read<AudioMixer>(10);
    mixerfixture::StoredMixer stored{const_cast<AudioMixerConstant*>(mixer->GetConstant()), &mixer->GetBlobAllocator(),
                                     "Fixture"};
    for (bool swapped : {false, true})
        WriteFuzzSeed(folder, swapped ? "datawriter-mixer-swapped" : "datawriter-mixer-native",
                      WriteBlobRecord(stored, nullptr, swapped));
    stored.constant = nullptr;
    CloseFile();
}
} // namespace
