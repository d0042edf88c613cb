#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using PlayerJsonTest = PlayerProgramTest;
} // namespace

// The scene's values come back through JSON; a broken text is refused with the parser's text, the record keeps
// its values and the game goes on to quit by itself.
TEST_F(PlayerJsonTest, ScriptRoundTripsItsFieldsAndSurvivesABrokenText)
{
    CopySampleDataWithFixtureScene(ORBEL_JSON_ROUND_TRIP_DATA);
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
