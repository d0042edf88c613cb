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

// A zero code unit is part of the text: escaped it is a character of the value; anywhere else the text gets the
// error a control character there deserves, after the root value too.
TEST_F(PlayerJsonTest, TextsWithZerosAreReadWhole)
{
    CopySampleDataWithFixtureScene(ORBEL_JSON_ROUND_TRIP_DATA);
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string refused = " refused: JSON parse error: ";
    const std::string afterRoot = refused + "The document root must not follow by other values.";
    const std::string lines[] = {
        "JSON zero 0: i 1, s a\\0b (3 chars)",
        // The parser's text for any raw control character inside a string.
        "JSON zero 1" + refused + "Invalid escape character in string.",
        "JSON zero 2" + refused + "Missing a comma or '}' after an object member.",
        "JSON zero 3" + refused + "Missing a name for object member.",
        "JSON zero 4" + refused + "Invalid value.",
        "JSON zero 5" + afterRoot,
        "JSON zero 6" + afterRoot,
        "JSON zero 7" + afterRoot,
    };
    size_t previous = 0;
    for (const std::string& line : lines) {
        const size_t at = result.output.find(line + "\n", previous);
        EXPECT_NE(at, std::string::npos) << line << "\n" << result.output;
        previous = at == std::string::npos ? previous : at;
    }
}
