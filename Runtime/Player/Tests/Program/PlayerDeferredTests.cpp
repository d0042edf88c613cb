// The deferred path's settings through the real program: the sample's marker reports the path its camera takes
// and the graphics settings' built-in shader records; bad records are reported, not fatal.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using PlayerDeferredTest = PlayerSceneTest;

constexpr int64_t kPlayerSettings = 1;
constexpr int64_t kGraphicsSettings = 7;
constexpr int64_t kMissingShader = 99;
constexpr const char* kTooFewPasses = "This custom render path shader needs to have at least 2 passes.";

// The deferred shading record with mode 9 naming a shader that is not there, and the player settings asking for
// the deferred path on a real device: the run goes on, the camera still takes the deferred path, the stored mode
// reads back as it is, and the missing shader is reported once however many frames ask for it.
TEST_F(PlayerDeferredTest, ADeferredRecordNamingAMissingShaderIsReportedOnceAndTheRunGoesOn)
{
    CopySampleData();
    rapidjson::Document managers = ReadSampleDescription("globalgamemanagers");
    ASSERT_FALSE(managers.HasParseError());
    rapidjson::Value record(rapidjson::kObjectType);
    record.AddMember("m_Mode", 9, managers.GetAllocator());
    record.AddMember("m_Shader", Reference(managers, kMissingShader), managers.GetAllocator());
    SetField(managers, kGraphicsSettings, "m_Deferred", std::move(record));
    SetField(managers, kPlayerSettings, "m_RenderingPath", rapidjson::Value(3));
    WriteDataFile("globalgamemanagers", managers);
    ASSERT_FALSE(HasFatalFailure());

    const RunResult result = RunUntilLine("-nolog -force-glcore", kRestsInWindow);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Main Camera renders DeferredShading, deferred shader mode 9, reflections mode 1, "
                                 "light pre-pass mode 1\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(CountOf(result.output, kTooFewPasses), 1u) << result.output;
    EXPECT_NE(result.output.find(kRestsInWindow), std::string::npos) << result.output;
    for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "LeakSanitizer"})
        EXPECT_EQ(result.output.find(report), std::string::npos) << result.output;
}
} // namespace

namespace {
// The deferred copy of the sample, as the build writes it: its player settings store path 3 and its graphics
// settings name our deferred shader. On OpenGL core the main camera renders deferred without a word about the
// shader; in batch mode (the null device) it renders forward.
TEST_F(PlayerDeferredTest, TheDeferredSampleRendersDeferredOnGLCoreAndForwardInBatchMode)
{
    fs::copy(ORBEL_DEFERRED_SAMPLE_DATA, m_Folder / "orbel-player_Data", fs::copy_options::recursive);
    const struct
    {
        const char* options;
        const char* path;
        const char* until; // a windowed run goes on until it is closed; a batch run quits by itself
    } runs[] = {{"-nolog -force-glcore", "DeferredShading", kRestsInWindow},
                {"-batchmode -nolog", "Forward", "Mover quits after 90 frames"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.options);
        const RunResult result =
            run.path == std::string("Forward") ? RunToItsEnd(run.options) : RunUntilLine(run.options, run.until);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find(std::string("Main Camera renders ") + run.path +
                                     ", deferred shader mode 1, reflections mode 1, light pre-pass mode 1\n"),
                  std::string::npos)
            << result.output;
        EXPECT_EQ(result.output.find("This custom render path shader"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(run.until), std::string::npos) << result.output;
    }
}
} // namespace

namespace {
// On OpenGL core both deferred paths collect the sun's shadows into a screen-space texture with the built-in
// collector: nothing reports it missing, however many frames the run draws.
TEST_F(PlayerDeferredTest, BothDeferredPathsCollectTheSunsShadowsWithoutAWordAboutTheCollector)
{
    CopySampleData();
    const struct
    {
        int path;
        const char* name;
    } runs[] = {{2, "DeferredLighting"}, {3, "DeferredShading"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        rapidjson::Document managers = ReadSampleDescription("globalgamemanagers");
        ASSERT_FALSE(managers.HasParseError());
        SetField(managers, kPlayerSettings, "m_RenderingPath", rapidjson::Value(run.path));
        WriteDataFile("globalgamemanagers", managers);
        ASSERT_FALSE(HasFatalFailure());
        const RunResult result = RunUntilLine("-nolog -force-glcore", kRestsInWindow);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find(std::string("Main Camera renders ") + run.name + ", deferred shader mode 1"),
                  std::string::npos)
            << result.output;
        EXPECT_EQ(result.output.find("Hidden/ScreenSpaceShadows"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(kRestsInWindow), std::string::npos) << result.output;
    }
}
} // namespace
