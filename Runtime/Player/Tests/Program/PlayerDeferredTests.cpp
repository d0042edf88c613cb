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

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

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
