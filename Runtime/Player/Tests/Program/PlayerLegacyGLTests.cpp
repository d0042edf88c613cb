// The sample on the legacy OpenGL device through the real program, headless: "-force-opengl" takes the device of
// kind 0 on a compatibility context, the sample's shaders build their "opengl" programs, and a close request ends
// the run with 0. A shader whose "opengl" text does not compile is warned about with the driver's log and the run
// goes on without it.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {
constexpr int64_t kUnlitColourShader = 18900;

class PlayerLegacyGLTest : public PlayerSceneTest
{
protected:
    RunResult RunOnLegacyGL() { return RunUntilLine("-nolog -force-opengl", kRestsInWindow); }
};

TEST_F(PlayerLegacyGLTest, TheSampleRunsOnTheLegacyDeviceUntilItIsClosed)
{
    CopySampleData();
    const RunResult result = RunOnLegacyGL();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("OpenGL:\n    Version:  OpenGL "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("(Compatibility Profile)"), std::string::npos) << result.output;
    // The video memory of the graphics interface's adapter that shows the primary monitor (the stand-in's 1 GB).
    EXPECT_NE(result.output.find("    VRAM:     1024 MB (via DXGI)\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(kRestsInWindow), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("GLSL shader load error"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("GLSL program load error"), std::string::npos) << result.output;
}

TEST_F(PlayerLegacyGLTest, ALegacyTextThatDoesNotCompileIsWarnedAboutAndTheRunGoesOn)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    rapidjson::Value& script = FieldsOf(scene, kUnlitColourShader)["m_Script"];
    std::string source = script.GetString();
    const size_t legacy = source.find("SubProgram \"opengl\"");
    ASSERT_NE(legacy, std::string::npos);
    const std::string colour = "gl_FragColor = vec4(_Color.rgb, 1.0);";
    const size_t at = source.find(colour, legacy);
    ASSERT_NE(at, std::string::npos);
    source.replace(at, colour.size(), "gl_FragColor = undeclaredColour;");
    script.SetString(source.c_str(), rapidjson::SizeType(source.size()), scene.GetAllocator());
    WriteDataFile("level0", scene);
    if (HasFatalFailure())
        return;

    const RunResult result = RunOnLegacyGL();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const size_t warning = result.output.find("GLSL shader load error (stage 2 shader ");
    ASSERT_NE(warning, std::string::npos) << result.output;
    EXPECT_NE(result.output.find("undeclaredColour", warning), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("GLSL shader load error (stage 1"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(kRestsInWindow), std::string::npos) << result.output;
}
} // namespace
