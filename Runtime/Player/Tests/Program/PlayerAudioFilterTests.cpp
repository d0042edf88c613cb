// Audio filters and reverb zones through the real program: the sample's fountain plays through a low-pass between
// two listening scripts, whose "after" ear tells how much of the tone passes, and the camera's reverb zone turns
// active; filters and zones with bad stored values run clean.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace {
constexpr int64_t kFilteredFountain = 7;
constexpr const char* kFilterOptions = "-batchmode -nolog -fmoddebuglevel 1";
constexpr const char* kLowPassLine = "Fountain low-pass passes 0.06 of the tone\n";
constexpr const char* kZoneLine =
    "AudioKit: 3D reverb 0 active at (0.00, 4.00, -10.00), 10.00 to 15.00 m, room -1000 mB, decay 0.17 s\n";
constexpr double kFilterNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kFilterInfinity = std::numeric_limits<double>::infinity();
} // namespace

class PlayerAudioFilterTest : public PlayerSceneTest
{
protected:
    RunResult RunWithScene(const std::function<void(rapidjson::Document&)>& change)
    {
        rapidjson::Document scene = ReadSampleDescription("level0");
        EXPECT_FALSE(scene.HasParseError());
        change(scene);
        WriteDataFile("level0", scene);
        return HasFatalFailure() ? RunResult{} : RunWithTimeLimit(kFilterOptions, kTimeLimitSeconds);
    }

    // One more filter of the class on the fountain, with these fields.
    static void AddFountainFilter(rapidjson::Document& scene, int64_t pathID, int classID, const char* className,
                                  std::initializer_list<std::pair<const char*, double>> values)
    {
        auto& allocator = scene.GetAllocator();
        rapidjson::Value component(rapidjson::kObjectType);
        component.AddMember("first", classID, allocator);
        component.AddMember("second", Reference(scene, pathID), allocator);
        FieldsOf(scene, kFilteredFountain)["m_Component"].PushBack(component, allocator);
        rapidjson::Value fields(rapidjson::kObjectType);
        fields.AddMember("m_GameObject", Reference(scene, kFilteredFountain), allocator);
        fields.AddMember("m_Enabled", 1, allocator);
        for (const auto& [name, value] : values) {
            // Whole values go as integers: some fields are.
            const bool whole = std::fabs(value) < 9e15 && value == std::trunc(value);
            rapidjson::Value number = whole ? rapidjson::Value(int64_t(value)) : rapidjson::Value(value);
            fields.AddMember(rapidjson::Value(name, allocator), number, allocator);
        }
        AddEntry(scene, pathID, className, std::move(fields));
    }
};

TEST_F(PlayerAudioFilterTest, TheFountainsLowPassPassesALittleOfTheToneAndTheCamerasZoneTurnsActive)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit(kFilterOptions, kTimeLimitSeconds);
    ExpectCleanRun(result);
    EXPECT_NE(result.output.find(kLowPassLine), std::string::npos) << result.output;
    const size_t zone = result.output.find(kZoneLine);
    EXPECT_NE(zone, std::string::npos) << result.output;
    // Told once, after the kit started.
    EXPECT_LT(result.output.find("AudioKit: output null"), zone);
    EXPECT_EQ(result.output.find("3D reverb", zone + std::strlen(kZoneLine)), std::string::npos) << result.output;
    for (const char* complaint :
         {"Error", "NullReferenceException", "such blocks pass on unfiltered", "may only be called"})
        EXPECT_EQ(result.output.find(complaint), std::string::npos) << complaint << "\n" << result.output;
}

TEST_F(PlayerAudioFilterTest, FiltersAndZonesWithBadStoredValuesRunClean)
{
    struct Case
    {
        const char* name;
        std::function<void(rapidjson::Document&)> spoil;
        bool zoneTold; // the camera's zone still turns active as the sample's does
    };
    const Case cases[] = {
        {"low-pass: no key, NaN resonance",
         [](rapidjson::Document& scene) {
             SetField(scene, kFountainLowPass, "lowpassLevelCustomCurve", KeysCurve(scene, 0, 0));
             SetField(scene, kFountainLowPass, "m_LowpassResonanceQ", rapidjson::Value(kFilterNaN));
         },
         true},
        {"low-pass: many keys of NaN, huge resonance",
         [](rapidjson::Document& scene) {
             SetField(scene, kFountainLowPass, "lowpassLevelCustomCurve", KeysCurve(scene, 100000, kFilterNaN));
             SetField(scene, kFountainLowPass, "m_LowpassResonanceQ", rapidjson::Value(3e38));
         },
         true},
        {"zone: negative preset, NaN and infinite distances",
         [](rapidjson::Document& scene) {
             SetField(scene, kCameraReverbZone, "m_ReverbPreset", rapidjson::Value(-5));
             SetField(scene, kCameraReverbZone, "m_MinDistance", rapidjson::Value(kFilterNaN));
             SetField(scene, kCameraReverbZone, "m_MaxDistance", rapidjson::Value(-kFilterInfinity));
             SetField(scene, kCameraReverbZone, "m_DecayTime", rapidjson::Value(kFilterInfinity));
             SetField(scene, kCameraReverbZone, "m_Room", rapidjson::Value(2147483647));
         },
         false},
        {"zone: a preset past the table",
         [](rapidjson::Document& scene) {
             SetField(scene, kCameraReverbZone, "m_ReverbPreset", rapidjson::Value(99999));
         },
         false},
        {"more filters with values out of every range",
         [](rapidjson::Document& scene) {
             AddFountainFilter(scene, 7860, 168, "AudioEchoFilter",
                               {{"m_Delay", 4294967295.0}, {"m_DecayRatio", -3}, {"m_WetMix", 1e30}});
             AddFountainFilter(scene, 7861, 166, "AudioChorusFilter",
                               {{"m_Delay", -1}, {"m_Rate", 1e30}, {"m_Depth", 7}});
             AddFountainFilter(scene, 7862, 170, "AudioDistortionFilter", {{"m_DistortionLevel", 55}});
             AddFountainFilter(scene, 7863, 165, "AudioHighPassFilter", {{"m_CutoffFrequency", -1e30}});
             AddFountainFilter(scene, 7864, 164, "AudioReverbFilter",
                               {{"m_ReverbPreset", -2147483648.0}, {"m_DecayTime", 0}, {"m_Room", 5e9}});
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_Folder / "orbel-player_Data");
        CopySampleData();
        const RunResult result = RunWithScene(c.spoil);
        if (HasFatalFailure())
            return;
        ExpectCleanRun(result);
        EXPECT_NE(result.output.find("AudioKit: dominant frequency"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Fountain low-pass passes"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find(kZoneLine) != std::string::npos, c.zoneTold) << result.output;
        EXPECT_NE(result.output.find("AudioKit: 3D reverb 0 active"), std::string::npos) << result.output;
    }
}
