#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using PlayerReferenceTest = PlayerProgramTest;
} // namespace

// A script's object fields name objects written before and after its behaviour in "level0", objects of a second
// file and targets no file holds: each reads as its object once the scene is in, the missing ones as null.
TEST_F(PlayerReferenceTest, ScriptFieldsResolveObjectsWrittenBeforeAndAfterTheirBehaviour)
{
    CopySampleDataWithFixtureScene(ORBEL_OBJECT_REFERENCES_DATA, {"elsewhere.assets"});
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("ReferenceReport before Early, after Late, after object Late, elsewhere Elsewhere, "
                                 "missing null, missing elsewhere null, both 2 Late Early\n"),
              std::string::npos)
        << result.output;
    for (const char* complaint : {"Recursive Serialization", "ERROR: AddressSanitizer", "runtime error:"})
        EXPECT_EQ(result.output.find(complaint), std::string::npos) << result.output;
}
