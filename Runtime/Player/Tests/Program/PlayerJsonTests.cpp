#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// The sample's data with the JSON fixture's scene and script assembly in place of the sample's own.
class PlayerJsonTest : public PlayerProgramTest
{
protected:
    void UseJsonScene()
    {
        CopySampleData();
        const fs::path data = m_Folder / "orbel-player_Data";
        const fs::path fixture = ORBEL_JSON_ROUND_TRIP_DATA;
        fs::copy_file(fixture / "level0", data / "level0", fs::copy_options::overwrite_existing);
        fs::copy_file(fixture / "Managed" / "SampleScripts.dll", data / "Managed" / "SampleScripts.dll",
                      fs::copy_options::overwrite_existing);
    }
};
} // namespace

// The scene's values come back through JSON; a broken text is refused with the parser's text, the record keeps
// its values and the game goes on to quit by itself.
TEST_F(PlayerJsonTest, ScriptRoundTripsItsFieldsAndSurvivesABrokenText)
{
    UseJsonScene();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string& output = result.output;
    const std::string fields = "\"count\":12,\"speed\":0.25,\"settings\":{\"title\":\"Courtyard \\\"night\\\"\","
                               "\"points\":[{\"x\":1.0,\"y\":0.0,\"z\":2.0},{\"x\":-1.5,\"y\":0.0,\"z\":4.0}]}";
    const size_t behaviour = output.find("JSON of the behaviour: {" + fields + ",\"self\":{\"m_FileID\":");
    ASSERT_NE(behaviour, std::string::npos) << output;
    const size_t record = output.find("JSON of the record: {" + fields + "}\n", behaviour);
    EXPECT_NE(record, std::string::npos) << output;
    const size_t refused =
        output.find("JSON refused: JSON parse error: Missing a comma or ']' after an array element. count 12\n", record);
    EXPECT_NE(refused, std::string::npos) << output;
    EXPECT_NE(output.find("JsonRoundTrip ran 5 frames\n", refused), std::string::npos) << output;
}
