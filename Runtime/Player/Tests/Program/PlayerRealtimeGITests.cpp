// Real-time GI through the real program: the sample's scene lists one GI system and one probe set in its GI folder;
// the run sets up the workers, solves every frame (the surveyor turns synchronous mode on) and the surveyor logs
// the probe at the mural on frame 5, which equals a run with the test's own plain Jacobi steps baked into the
// probes instead. A radiosity core cut short is reported twice and the run goes on. A skybox sky, which batch mode's
// null device cannot render, leaves the kit without a sky.
#include "Runtime/GI/Enlighten/EnlightenThreadGroup.h"
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"
#include "Runtime/Player/Tests/Program/SampleGIReference.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

namespace realtime_gi_program {
namespace fs = std::filesystem;
// Frames 1 to 4 each solve one step before the surveyor's update of frame 5 reads the probes.
constexpr int kStepsBeforeFrameFive = 4;

class PlayerRealtimeGITest : public PlayerSceneTest
{
protected:
    // The one file of the sample's GI folder with that tag.
    fs::path FindGIFile(const std::string& tag)
    {
        const fs::path folder = m_Folder / "orbel-player_Data" / "Assets" / "Scenes" / "GI" / "Courtyard";
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.path().filename().string().size() > 33 && entry.path().filename().string().substr(33) == tag)
                return entry.path();
        ADD_FAILURE() << "no " << tag << " file in " << folder;
        return {};
    }

    // The three numbers of the mural line, or none.
    static std::vector<float> MuralProbe(const std::string& output)
    {
        const std::string line = "GI at the mural: probe (";
        const size_t at = output.find(line);
        float rgb[3];
        if (at == std::string::npos ||
            std::sscanf(output.c_str() + at + line.size(), "%f, %f, %f)", &rgb[0], &rgb[1], &rgb[2]) != 3)
            return {};
        return {rgb[0], rgb[1], rgb[2]};
    }
};

// The probe line is the engine's blend of baked plus real-time coefficients at the mural. A second run drops the
// probe set from the light probes (nothing real-time reaches them) and adds the plain terms to the baked ones: the
// same blend must print the same line, within one printed hundredth.
TEST_F(PlayerRealtimeGITest, TheMuralProbeEqualsThePlainJacobiStepsOverTheSampleFiles)
{
    CopySampleData();
    const RunResult solved = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(solved);
    const std::vector<float> engine = MuralProbe(solved.output);
    ASSERT_EQ(engine.size(), 3u) << solved.output;

    const std::vector<std::array<float, 3>> terms = SamplePlainProbeTerms(m_Folder, kStepsBeforeFrameFive);
    for (const auto& term : terms)
        for (const float value : term)
            ASSERT_GT(value, 0.05f) << "a real-time part the printed hundredths can see";
    rapidjson::Document shared = ReadSampleDescription("sharedassets0.assets");
    ASSERT_FALSE(shared.HasParseError());
    rapidjson::Value& probes = FieldsOf(shared, kCourtyardProbes);
    ASSERT_EQ(probes["m_BakedCoefficients"].Size(), terms.size());
    const char* const l0[3] = {"sh[ 0]", "sh[ 9]", "sh[18]"};
    for (size_t probe = 0; probe < terms.size(); ++probe)
        for (int c = 0; c < 3; ++c) {
            rapidjson::Value& term = probes["m_BakedCoefficients"][rapidjson::SizeType(probe)][l0[c]];
            term.SetDouble(term.GetDouble() + double(terms[probe][c]));
        }
    probes["m_Data"]["m_ProbeSets"].Clear();
    WriteDataFile("sharedassets0.assets", shared);
    if (HasFatalFailure())
        return;
    const RunResult baked = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(baked);
    const std::vector<float> reference = MuralProbe(baked.output);
    ASSERT_EQ(reference.size(), 3u) << baked.output;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(engine[size_t(c)], reference[size_t(c)], 0.0101f) << "channel " << c;
}

TEST_F(PlayerRealtimeGITest, TheSampleSetsUpItsWorkersAndLogsTheMuralProbe)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    const int workers = ComputeEnlightenWorkerCount(int(std::thread::hardware_concurrency()), 25);
    EXPECT_NE(result.output.find("Setting up " + std::to_string(workers) + " worker threads for Enlighten.\n"),
              std::string::npos)
        << result.output;
    const std::regex worker("  Thread -> id: [0-9a-f]+ -> priority: 1 \n");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(result.output.begin(), result.output.end(), worker), std::sregex_iterator()),
        workers)
        << result.output;
    EXPECT_TRUE(std::regex_search(result.output, std::regex("GI at the mural: probe \\(-?[0-9]+\\.[0-9]{2}, "
                                                            "-?[0-9]+\\.[0-9]{2}, -?[0-9]+\\.[0-9]{2}\\)")))
        << result.output;
    EXPECT_EQ(result.output.find("Enlighten system"), std::string::npos) << "every system added\n" << result.output;
}

TEST_F(PlayerRealtimeGITest, ACoreCutShortIsReportedTwiceAndTheRunGoesOn)
{
    CopySampleData();
    const fs::path core = FindGIFile("rsc.sse");
    ASSERT_FALSE(core.empty());
    fs::resize_file(core, 40);
    const std::string digits = core.filename().string().substr(0, 32);
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    const size_t load = result.output.find("Failed loading Enlighten system data for hash: 0x" + digits);
    const size_t add =
        result.output.find("Error adding Enlighten system data: " + digits + ". RadiosityData is missing.");
    EXPECT_NE(load, std::string::npos) << result.output;
    EXPECT_NE(add, std::string::npos) << result.output;
    EXPECT_LT(load, add);
    EXPECT_NE(result.output.find("GI at the mural: probe ("), std::string::npos) << result.output;
}
// The sky reaches the kit and, through it, the mural probe. In batch mode the device (the null device) cannot render
// a skybox: a scene whose ambient light comes from a skybox material lights the kit with no sky at all, just as a
// black flat sky does, while a white flat sky lights the probe more.
TEST_F(PlayerRealtimeGITest, ASkyboxThatTheNullDeviceCannotRenderLeavesTheKitWithoutASky)
{
    constexpr int64_t kSettings = 23360;
    constexpr int64_t kStoneMaterial = 5101;
    CopySampleData();
    const auto runWithSky = [&](int mode, float sky) {
        rapidjson::Document scene = ReadSampleDescription("level0");
        EXPECT_FALSE(scene.HasParseError());
        auto& allocator = scene.GetAllocator();
        rapidjson::Value fields(rapidjson::kObjectType);
        fields.AddMember("m_AmbientMode", mode, allocator);
        rapidjson::Value colour(rapidjson::kObjectType);
        for (const char* channel : {"r", "g", "b"})
            colour.AddMember(rapidjson::StringRef(channel), sky, allocator);
        colour.AddMember("a", 1.0, allocator);
        fields.AddMember("m_AmbientSkyColor", colour, allocator);
        if (mode == 0)
            fields.AddMember("m_SkyboxMaterial", Reference(scene, kStoneMaterial), allocator);
        AddEntry(scene, kSettings, "RenderSettings", std::move(fields));
        WriteDataFile("level0", scene);
        if (HasFatalFailure())
            return std::vector<float>();
        const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
        ExpectCleanRun(result);
        const std::vector<float> probe = MuralProbe(result.output);
        EXPECT_EQ(probe.size(), 3u) << result.output;
        return probe;
    };
    const std::vector<float> skybox = runWithSky(0, 1.0f);
    const std::vector<float> black = runWithSky(3, 0.0f);
    const std::vector<float> white = runWithSky(3, 1.0f);
    ASSERT_EQ(skybox.size(), 3u);
    ASSERT_EQ(black.size(), 3u);
    ASSERT_EQ(white.size(), 3u);
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(skybox[c], black[c]) << "channel " << c;
        EXPECT_GT(white[c], black[c] + 0.015f) << "channel " << c;
    }
}
} // namespace realtime_gi_program
