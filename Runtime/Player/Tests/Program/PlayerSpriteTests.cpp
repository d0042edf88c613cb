// The sample's painted sign through the real program: its sprite, cut by the data writer from the sign's picture,
// is read by the sign's script through its renderer; with the renderer's sprite reference gone the script says so.
// The sign then traces its picture into a tight mesh of its own and reads its texture coordinates; the stored
// sprite's mesh may not be replaced. Spoilt stored sprites are among the bad-data rows.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {
constexpr int64_t kSignRenderer = 18102;

struct SignCase
{
    const char* name;
    bool dropTheSprite;
    const char* line;
};

class PlayerSpriteTest : public PlayerSceneTest, public testing::WithParamInterface<SignCase>
{
};

TEST_P(PlayerSpriteTest, TheSignReadsItsSprite)
{
    const SignCase& test = GetParam();
    CopySampleData();
    if (test.dropTheSprite) {
        rapidjson::Document scene = ReadSampleDescription("level0");
        SetField(scene, kSignRenderer, "m_Sprite", Reference(scene, 0));
        WriteDataFile("level0", scene);
    }
    if (HasFatalFailure())
        return;
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(std::string(test.line) + "\n"), std::string::npos) << result.output;
    for (const char* refusal : {"Sprite '", "sprite mesh", "Invalid triangle", "outline generation failed"})
        EXPECT_EQ(result.output.find(refusal), std::string::npos) << result.output;
    // With its sprite the sign traces the same pixels into a mesh that follows them.
    const std::regex traced("Sign traced a tight mesh: ([0-9]+) vertices, ([0-9]+) triangles\n");
    std::smatch match;
    ASSERT_EQ(std::regex_search(result.output, match, traced), !test.dropTheSprite) << result.output;
    if (!test.dropTheSprite) {
        EXPECT_GT(std::stoi(match[1]), 4) << match[0];
        EXPECT_GE(std::stoi(match[2]), std::stoi(match[1]) - 2) << match[0];
        // One texture coordinate per traced vertex; the traced sprite is not packed and has no border. The stored
        // sprite may not have its mesh replaced: refused, reported, kept.
        const std::string after = result.output.substr(size_t(match.position(0)));
        size_t previous = 0;
        for (const std::string& line : {"Sign uv " + std::string(match[1]) + ", packed False, min size (0.00, 0.00)\n",
                                        std::string("Not allowed to override geometry on sprite 'Sign'\n"),
                                        std::string("Sign kept its stored mesh: 4 vertices\n")}) {
            const size_t at = after.find(line, previous);
            EXPECT_NE(at, std::string::npos) << line << result.output;
            previous = at == std::string::npos ? previous : at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PlayerSpriteTest,
    testing::Values(SignCase{"AsWritten", false,
                             "Sign sprite 64 x 32 px at 100 px/unit: 4 vertices, 2 triangles, bounds 0.64 x 0.32"},
                    SignCase{"WithoutItsSprite", true, "Sign has no sprite"}),
    [](const testing::TestParamInfo<SignCase>& info) { return info.param.name; });
} // namespace
