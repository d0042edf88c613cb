// Audio sources through the real program: the sample's fountain plays the shared assets' chime in a loop, in 3D,
// within reach of the camera's listener, so the null output mixes it. Sources with bad stored settings, curves or
// clip references, and a record of the oldest stored version, run clean.
#include "Runtime/Foundation/Tests/Support/TextOccurrences.h"
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <regex>
#include <string>

namespace {
constexpr int64_t kFountainSource = 13;
constexpr int64_t kSampleShader = 5100;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kOptions = "-batchmode -nolog -fmoddebuglevel 1";
constexpr const char* kOutputLine = "AudioKit: output null, 48000 Hz, 2 channels\n";

// What the kit printed about the run's sound.
struct KitReport
{
    bool outputStarted = false;
    bool played = false;      // channel 0 started
    std::string loopingSound; // the sound of channel 0 when it started in loop mode
    int looped = -1;          // its loop count at close (-1: not reported)
    double seconds = -1.0;    // how long it played, as it ended or at close (-1: not reported)
    double peak = -1.0;
};

KitReport ReadKitReport(const std::string& output)
{
    KitReport report;
    report.outputStarted = output.find(kOutputLine) != std::string::npos;
    report.played = output.find("AudioKit: channel 0 plays \"") != std::string::npos;
    std::smatch match;
    if (std::regex_search(output, match, std::regex("AudioKit: channel 0 plays \"([^\"]+)\" \\(loop\\)\n")))
        report.loopingSound = match[1].str();
    if (std::regex_search(output, match, std::regex("AudioKit: channel 0 \"[^\"]*\" looped ([0-9]+) times\n")))
        report.looped = std::stoi(match[1].str());
    if (std::regex_search(output, match, std::regex("AudioKit: channel 0 \"[^\"]*\" played ([0-9.]+) s\n")))
        report.seconds = std::stod(match[1].str());
    if (std::regex_search(output, match, std::regex("AudioKit: [0-9]+ blocks mixed, peak ([0-9.]+)\n")))
        report.peak = std::stod(match[1].str());
    return report;
}

// The stored tree of the class whose root type is `rootType` says `version` instead of the one written. The tree
// is the first with that root type in the file's tree blobs: a node count and a string-buffer size, 24-byte node
// records, then the strings, which begin with the root's type.
bool StampStoredVersion(std::string& file, const char* rootType, int16_t version)
{
    constexpr size_t kNodeRecord = 24;
    const std::string strings = std::string(rootType) + '\0';
    for (size_t at = file.find(strings); at != std::string::npos; at = file.find(strings, at + 1)) {
        for (size_t count = 1; count * kNodeRecord + 8 <= at && count < 4096; ++count) {
            const size_t root = at - count * kNodeRecord;
            int32_t storedCount = 0;
            uint32_t typeOffset = 1;
            std::memcpy(&storedCount, file.data() + root - 8, sizeof(storedCount));
            std::memcpy(&typeOffset, file.data() + root + 4, sizeof(typeOffset));
            if (storedCount != static_cast<int32_t>(count) || typeOffset != 0 || file[root + 2] != 0)
                continue;
            std::memcpy(file.data() + root, &version, sizeof(version));
            return true;
        }
    }
    return false;
}

class PlayerAudioSourceTest : public PlayerSceneTest
{
protected:
    fs::path Data() const { return m_Folder / "orbel-player_Data"; }

    RunResult Run() { return RunWithTimeLimit(kOptions, kTimeLimitSeconds); }

    // Runs the sample with its scene changed; nothing runs when the scene could not be written.
    RunResult RunWithScene(const std::function<void(rapidjson::Document&)>& change)
    {
        rapidjson::Document scene = ReadSampleDescription("level0");
        EXPECT_FALSE(scene.HasParseError());
        change(scene);
        WriteDataFile("level0", scene);
        return HasFatalFailure() ? RunResult{} : Run();
    }

    static rapidjson::Value Number(double value) { return rapidjson::Value(value); }

    // The shared assets with the chime (clip 2) made from this sound description instead of the sample's.
    void WriteChimeSound(const char* sound)
    {
        rapidjson::Document shared = ReadSampleDescription("sharedassets0.assets");
        ASSERT_FALSE(shared.HasParseError());
        rapidjson::Document audio(&shared.GetAllocator());
        audio.Parse(sound);
        ASSERT_FALSE(audio.HasParseError()) << sound;
        bool found = false;
        for (rapidjson::Value& object : shared["objects"].GetArray())
            if (object["pathID"].GetInt64() == 2) {
                object["audio"] = rapidjson::Value(audio, shared.GetAllocator());
                found = true;
            }
        ASSERT_TRUE(found) << "the sample has no clip 2";
        WriteDataFile("sharedassets0.assets", shared);
    }
};

TEST_F(PlayerAudioSourceTest, TheFountainLoopsItsChimeAudiblyNearTheListener)
{
    CopySampleData();
    const RunResult result = Run();
    ExpectCleanRun(result);
    const KitReport report = ReadKitReport(result.output);
    EXPECT_TRUE(report.outputStarted) << result.output;
    EXPECT_FALSE(report.loopingSound.empty()) << result.output;
    EXPECT_GE(report.looped, 1) << result.output;
    EXPECT_GT(report.peak, 0.0) << result.output;
    for (const char* complaint : {"Error", "FMOD failed", "AudioSource", "non-legacy", "may only be called from main thread"})
        EXPECT_EQ(result.output.find(complaint), std::string::npos) << complaint << "\n" << result.output;
}

// The fountain's clip made a half-second 1 kHz tone at 22,050 Hz that plays once: the 48 kHz null output plays it
// for half a second at 1 kHz, as the kit's lines tell (the playback's duration as it ends, the mix's dominant
// frequency at close). The fountain's low-pass and the camera's reverb zone are disabled: the zero crossings that
// measure the pitch would count the reverb's tail too.
TEST_F(PlayerAudioSourceTest, AClipAtAnotherRatePlaysForItsLengthAtItsPitch)
{
    CopySampleData();
    WriteChimeSound(R"({ "loadType": 0, "channels": 1, "rate": 22050, "length": 0.5, "encoding": "pcm16",
                         "tone": { "frequency": 1000, "volume": 0.5 } })");
    const RunResult result = RunWithScene([](rapidjson::Document& scene) {
        SetField(scene, kFountainSource, "Loop", rapidjson::Value(false));
        SetField(scene, kFountainLowPass, "m_Enabled", rapidjson::Value(0));
        SetField(scene, kCameraReverbZone, "m_Enabled", rapidjson::Value(0));
    });
    if (HasFatalFailure())
        return;
    ExpectCleanRun(result);
    EXPECT_NEAR(ReadKitReport(result.output).seconds, 0.5, 0.011) << result.output;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(result.output, match, std::regex("AudioKit: dominant frequency ([0-9]+) Hz\n")))
        << result.output;
    EXPECT_NEAR(std::stod(match[1].str()), 1000, 10) << result.output;
}

// At pitch -1 the fountain plays its chime backwards where the clip allows it. Decompressed at load, the looping
// chime sounds at 440 Hz, and from its first sample it wraps to its last at once, so its loop count runs ahead of
// the seconds it played (forwards it lags behind them); without the loop it ends at once at its start. A Vorbis
// chime kept compressed in memory refuses the negative pitch with a warning and plays forwards; a streamed one
// takes the pitch but cannot be read backwards, so it holds silent.
TEST_F(PlayerAudioSourceTest, AtANegativePitchTheChimePlaysBackwardsWhereItsClipAllows)
{
    constexpr const char* kRefused = "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored!";
    enum Heard
    {
        kBackwards,
        kForwards,
        kEndsAtOnce,
        kHeld,
    };
    struct Case
    {
        const char* name;
        const char* sound; // null: the sample's chime
        bool loop;
        bool refused;
        Heard heard;
    };
    const Case cases[] = {
        {"decompressed at load, looping", nullptr, true, false, kBackwards},
        {"decompressed at load, once", nullptr, false, false, kEndsAtOnce},
        {"compressed in memory",
         R"({ "loadType": 1, "channels": 1, "rate": 44100, "length": 1.0, "encoding": "vorbis",
              "tone": { "frequency": 440, "volume": 0.2 } })",
         true, true, kForwards},
        {"streamed",
         R"({ "loadType": 2, "channels": 1, "rate": 44100, "length": 1.0, "encoding": "pcm16",
              "tone": { "frequency": 440, "volume": 0.2 } })",
         true, false, kHeld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Data());
        CopySampleData();
        if (c.sound)
            WriteChimeSound(c.sound);
        const RunResult result = RunWithScene([&c](rapidjson::Document& scene) {
            SetField(scene, kFountainSource, "m_Pitch", Number(-1));
            SetField(scene, kFountainSource, "Loop", rapidjson::Value(c.loop));
        });
        if (HasFatalFailure())
            return;
        ExpectCleanRun(result);
        const KitReport report = ReadKitReport(result.output);
        EXPECT_TRUE(report.played) << result.output;
        EXPECT_EQ(result.output.find(kRefused) != std::string::npos, c.refused) << result.output;
        std::smatch match;
        ASSERT_TRUE(std::regex_search(result.output, match, std::regex("AudioKit: dominant frequency ([0-9]+) Hz\n")))
            << result.output;
        const double dominant = std::stod(match[1].str());
        // Seconds are printed to a hundredth.
        constexpr double kRounding = 0.01;
        switch (c.heard) {
        case kBackwards:
        case kForwards:
            EXPECT_NEAR(dominant, 440, 2) << result.output;
            EXPECT_GT(report.peak, 0.0) << result.output;
            EXPECT_GE(report.seconds, 1.0) << result.output;
            if (c.heard == kBackwards) {
                EXPECT_GT(report.looped, report.seconds - kRounding) << result.output;
            } else {
                EXPECT_LE(report.looped, report.seconds + kRounding) << result.output;
            }
            break;
        case kEndsAtOnce:
            EXPECT_EQ(report.seconds, 0.0) << result.output;
            break;
        case kHeld:
            EXPECT_EQ(report.peak, 0.0) << result.output;
            EXPECT_EQ(dominant, 0.0) << result.output;
            // It stood at its first sample all along: it never wrapped.
            EXPECT_EQ(report.looped, -1) << result.output;
            break;
        }
    }
}

TEST_F(PlayerAudioSourceTest, BadStoredSourcesRunClean)
{
    struct Case
    {
        const char* name;
        std::function<void(rapidjson::Document&)> spoil;
        bool plays;              // the chime still starts
        const char* message;     // printed by the run, or null
    };
    const Case cases[] = {
        {"max distance below min",
         [](rapidjson::Document& scene) {
             SetField(scene, kFountainSource, "MinDistance", Number(20));
             SetField(scene, kFountainSource, "MaxDistance", Number(2));
         },
         true, nullptr},
        {"NaN volume and pitch",
         [](rapidjson::Document& scene) {
             SetField(scene, kFountainSource, "m_Volume", Number(kNaN));
             SetField(scene, kFountainSource, "m_Pitch", Number(kNaN));
         },
         true, nullptr},
        {"huge volume and pitch",
         [](rapidjson::Document& scene) {
             SetField(scene, kFountainSource, "m_Volume", Number(3e38));
             SetField(scene, kFountainSource, "m_Pitch", Number(-3e38));
         },
         true, nullptr},
        {"infinite distances",
         [](rapidjson::Document& scene) {
             SetField(scene, kFountainSource, "MinDistance", Number(std::numeric_limits<double>::infinity()));
             SetField(scene, kFountainSource, "MaxDistance", Number(kNaN));
         },
         true, nullptr},
        {"unknown rolloff mode",
         [](rapidjson::Document& scene) { SetField(scene, kFountainSource, "rolloffMode", rapidjson::Value(77)); },
         true, nullptr},
        {"curves with NaN keys",
         [](rapidjson::Document& scene) {
             for (const char* field : {"rolloffCustomCurve", "panLevelCustomCurve", "spreadCustomCurve",
                                       "reverbZoneMixCustomCurve"})
                 SetField(scene, kFountainSource, field, KeysCurve(scene, 3, kNaN));
             SetField(scene, kFountainSource, "rolloffMode", rapidjson::Value(2));
         },
         true, nullptr},
        {"curves with many keys",
         [](rapidjson::Document& scene) {
             SetField(scene, kFountainSource, "rolloffCustomCurve", KeysCurve(scene, 100000, 0.5));
             SetField(scene, kFountainSource, "panLevelCustomCurve", KeysCurve(scene, 100000, 1.0));
             SetField(scene, kFountainSource, "rolloffMode", rapidjson::Value(2));
         },
         true, nullptr},
        {"clip reference to a shader",
         [](rapidjson::Document& scene) {
             SetField(scene, kFountainSource, "m_audioClip", Reference(scene, kSampleShader));
         },
         false, nullptr},
        {"clip reference to a missing object",
         [](rapidjson::Document& scene) { SetField(scene, kFountainSource, "m_audioClip", Reference(scene, 4242, 1)); },
         false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Data());
        CopySampleData();
        const RunResult result = RunWithScene(c.spoil);
        if (HasFatalFailure())
            return;
        ExpectCleanRun(result);
        const KitReport report = ReadKitReport(result.output);
        EXPECT_TRUE(report.outputStarted) << result.output;
        EXPECT_EQ(report.played, c.plays) << result.output;
        EXPECT_GE(report.peak, 0.0) << result.output;
        if (c.message) {
            EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        }
    }
}

TEST_F(PlayerAudioSourceTest, AnOldestVersionRecordConvertsAndPlays)
{
    CopySampleData();
    std::string level = ReadFile(Data() / "level0");
    ASSERT_TRUE(StampStoredVersion(level, "AudioSource", 1));
    WriteFile(Data() / "level0", level);
    const RunResult result = Run();
    ExpectCleanRun(result);
    const KitReport report = ReadKitReport(result.output);
    EXPECT_TRUE(report.played) << result.output;
    EXPECT_GE(report.peak, 0.0) << result.output;
}
} // namespace
