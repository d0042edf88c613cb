#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using PlayerScriptFaultTest = PlayerProgramTest;
} // namespace

// A script's own thread that throws: the exception is logged, the game goes on and quits by itself.
TEST_F(PlayerScriptFaultTest, ScriptThreadExceptionIsLoggedAndTheGameGoesOn)
{
    CopySampleDataWithFixtureScene(ORBEL_SCRIPT_FAULT_DATA);
    // A safety limit only: the script's quit must end the run well before it.
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string& output = result.output;
    const size_t logged = output.find("An unhandled exception ended a script thread: ");
    ASSERT_NE(logged, std::string::npos) << output;
    EXPECT_NE(output.find("fault on the script's thread", logged), std::string::npos) << output;
    EXPECT_NE(output.find("ThreadFault ran 10 frames after its thread ended\n", logged), std::string::npos) << output;
}
