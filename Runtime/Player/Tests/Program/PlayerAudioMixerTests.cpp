// Mixer assets through the real program: the sample's fountain moves its mixer to the Night snapshot, hears the
// water volume follow and its water fade in the mixed output; a mixer the data writer built, with its groups and
// snapshots, loads with the scene and the game runs through; one whose stored constant is damaged is reported by
// name and the game still runs through.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {
constexpr const char* kMixerOptions = "-batchmode -nolog";
// With the audio kit's own lines: at its close, the peak of the run and of its last whole second.
constexpr const char* kMixerHeardOptions = "-batchmode -nolog -fmoddebuglevel 1";

struct MixLevels
{
    double peak = -1.0;
    double lastSecondPeak = -1.0;
    int lastSecond = -1; // where the last whole second began
};

MixLevels ReadMixLevels(const std::string& output)
{
    MixLevels levels;
    std::smatch match;
    if (std::regex_search(output, match, std::regex("AudioKit: [0-9]+ blocks mixed, peak ([0-9.]+)\n")))
        levels.peak = std::stod(match[1].str());
    if (std::regex_search(output, match, std::regex("AudioKit: peak ([0-9.]+) from ([0-9]+) s to [0-9]+ s\n"))) {
        levels.lastSecondPeak = std::stod(match[1].str());
        levels.lastSecond = std::stoi(match[2].str());
    }
    return levels;
}

// A mixer (22700) with Master and Water (22701, 22702) and the snapshots Day and Night (22703, 22704); extraFields
// are laid over the built mixer, mixerExtra and waterExtra join its description and its Water group's.
std::string MixerObjects(const char* name, const char* extraFields, const char* mixerExtra = "",
                         const char* waterExtra = "")
{
    return std::string(R"([ { "pathID": 22700, "class": "AudioMixer", "fields": { "m_Name": ")") + name + "\"" +
           extraFields + R"( }, "mixer": {
          "groups": [ { "name": "Master", "object": { "m_PathID": 22701 } },
                      { "name": "Water", "parent": "Master", "object": { "m_PathID": 22702 })" +
           waterExtra + R"( } ],
          "effects": [ { "name": "Duck", "group": "Master", "type": "Duck Volume" },
                       { "name": "ToDuck", "group": "Water", "type": "Send", "target": "Duck", "wetMix": -6 } ],
          "snapshots": [ { "name": "Day", "object": { "m_PathID": 22703 } },
                         { "name": "Night", "object": { "m_PathID": 22704 }, "values": { "Water.volume": -20 } } ],
          "exposed": [ { "name": "WaterVolume", "parameter": "Water.volume" } ])" +
           mixerExtra + R"( } },
        { "pathID": 22701, "class": "AudioMixerGroup" }, { "pathID": 22702, "class": "AudioMixerGroup" },
        { "pathID": 22703, "class": "AudioMixerSnapshot" }, { "pathID": 22704, "class": "AudioMixerSnapshot" } ])";
}
} // namespace

class PlayerAudioMixerTest : public PlayerSceneTest
{
protected:
    // The sample with the written mixer; routed, the fountain's source plays into its Water group instead of the
    // sample's mixer.
    RunResult RunWithMixer(const char* name, const char* extraFields, bool routed = false, const char* mixerExtra = "",
                           const char* waterExtra = "")
    {
        rapidjson::Document scene = ReadSampleDescription("level0");
        EXPECT_FALSE(scene.HasParseError());
        rapidjson::Document objects;
        objects.Parse(MixerObjects(name, extraFields, mixerExtra, waterExtra).c_str());
        EXPECT_FALSE(objects.HasParseError());
        auto& allocator = scene.GetAllocator();
        for (rapidjson::Value& object : objects.GetArray())
            scene["objects"].PushBack(rapidjson::Value(object, allocator), allocator);
        for (rapidjson::Value& object : scene["objects"].GetArray())
            if (routed && object["pathID"].GetInt64() == kFountainSourcePathID) {
                rapidjson::Value& group = object["fields"]["OutputAudioMixerGroup"];
                group["m_FileID"] = 0;
                group["m_PathID"] = 22702;
            }
        WriteDataFile("level0", scene);
        return HasFatalFailure() ? RunResult{}
                                 : RunWithTimeLimit(routed ? kMixerHeardOptions : kMixerOptions, kTimeLimitSeconds);
    }
    static constexpr int64_t kFountainSourcePathID = 13;
};

TEST_F(PlayerAudioMixerTest, TheSamplesNightfallMovesTheWaterVolumeToTheNightSnapshot)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit(kMixerHeardOptions, kTimeLimitSeconds);
    ExpectCleanRun(result);
    const size_t start = result.output.find("Mixer WaterVolume 0.00 dB\n");
    const size_t night = result.output.find("Mixer WaterVolume -20.00 dB after Night\n");
    EXPECT_NE(start, std::string::npos) << result.output;
    EXPECT_NE(night, std::string::npos) << result.output;
    EXPECT_LT(start, night);
    for (const char* complaint : {"Exposed name does not exist", "Mixer is not initialized", "Snapshot name"})
        EXPECT_EQ(result.output.find(complaint), std::string::npos) << complaint << "\n" << result.output;
    // The water fades in what was mixed: the run's loudest moment is the day, its last whole second, long after
    // the half-second transition, is night at -20 dB (reverb included).
    const MixLevels levels = ReadMixLevels(result.output);
    ASSERT_GE(levels.lastSecond, 2) << result.output;
    EXPECT_GT(levels.peak, 0.02) << result.output;
    EXPECT_LT(levels.lastSecondPeak, levels.peak * 0.2) << result.output;
    EXPECT_GT(levels.lastSecondPeak, levels.peak * 0.05) << result.output;
}

TEST_F(PlayerAudioMixerTest, WrittenMixersLoadAndDamagedOnesAreToldByName)
{
    struct Case
    {
        const char* name;
        const char* extraFields;
        const char* told; // null: nothing is said of the mixer
    };
    const Case cases[] = {
        {"Courtyard Test Mixer", "", nullptr},
        {"Loop Mixer",
         R"(, "m_MixerConstant": { "groups": [ { "parentConstantIndex": 1 },
                                               { "parentConstantIndex": 0, "volumeIndex": 2, "pitchIndex": 3 } ] })",
         "AudioMixer 'Loop Mixer' has damaged runtime data (parentConstantIndex) and will not play."},
        {"Far Send Mixer",
         R"(, "m_MixerConstant": { "effects": [ { "type": -5, "groupConstantIndex": 0 },
              { "type": -3, "groupConstantIndex": 1, "sendTargetEffectIndex": 9, "wetMixLevelIndex": 4 } ] })",
         "AudioMixer 'Far Send Mixer' has damaged runtime data (sendTargetEffectIndex) and will not play."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_Folder / "orbel-player_Data");
        CopySampleData();
        const RunResult result = RunWithMixer(c.name, c.extraFields);
        if (HasFatalFailure())
            return;
        ExpectCleanRun(result);
        if (c.told) {
            EXPECT_NE(result.output.find(c.told), std::string::npos) << result.output;
            // The damaged mixer cannot run: told once, not every frame.
            EXPECT_EQ(CountOf(result.output, "Mixer is not initialized"), 1u) << result.output;
        } else {
            EXPECT_EQ(result.output.find("AudioMixer"), std::string::npos) << result.output;
        }
    }
}

TEST_F(PlayerAudioMixerTest, ASourceInAWrittenMixersGroupIsHeardAsTheGroupSetsIt)
{
    struct Case
    {
        const char* what;
        const char* extraFields;
        const char* mixerExtra;
        const char* waterExtra;
        double low, high; // the last whole second's peak against the open group's
        const char* told; // null: nothing is said of the mixer
    };
    const Case cases[] = {
        {"the Water group open", "", "", "", 1.0, 1.0, nullptr},
        {"starting at Night, Water at -20 dB", "", R"(, "start": "Night")", "", 0.05, 0.2, nullptr},
        {"the Water group muted", "", "", R"(, "mute": true)", 0.0, 0.0, nullptr},
        // The damaged mixer cannot play: the source is heard through the listener's group as if routed nowhere.
        {"a damaged mixer", R"(, "m_MixerConstant": { "groups": [ { "parentConstantIndex": 1 },
                                               { "parentConstantIndex": 0, "volumeIndex": 2, "pitchIndex": 3 } ] })",
         "", "", 0.5, 2.0,
         "AudioMixer 'Routed Mixer' has damaged runtime data (parentConstantIndex) and will not play."},
    };
    double open = -1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_Folder / "orbel-player_Data");
        CopySampleData();
        const RunResult result = RunWithMixer("Routed Mixer", c.extraFields, true, c.mixerExtra, c.waterExtra);
        if (HasFatalFailure())
            return;
        ExpectCleanRun(result);
        // The rest of the game goes on: the sample's own mixer still answers its script.
        EXPECT_NE(result.output.find("Mixer WaterVolume -20.00 dB after Night\n"), std::string::npos) << result.output;
        if (c.told)
            EXPECT_NE(result.output.find(c.told), std::string::npos) << result.output;
        else
            EXPECT_EQ(result.output.find("AudioMixer"), std::string::npos) << result.output;
        const MixLevels levels = ReadMixLevels(result.output);
        ASSERT_GE(levels.lastSecond, 1) << result.output;
        if (open < 0.0) {
            open = levels.lastSecondPeak;
            ASSERT_GT(open, 0.01) << result.output;
            continue;
        }
        EXPECT_GE(levels.lastSecondPeak, open * c.low) << result.output;
        EXPECT_LE(levels.lastSecondPeak, open * c.high) << result.output;
    }
}
