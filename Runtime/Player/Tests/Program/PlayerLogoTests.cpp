// The sample's logo through the real program: its script measures the GUI texture on the main camera's screen and
// hit-tests its centre through the camera's GUI layer. Batch mode draws no GUI layer, so nothing is registered
// for the hit test to find.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace player_logo_tests {

class PlayerLogoTest : public PlayerSceneTest
{
};

TEST_F(PlayerLogoTest, TheLogoIsSixtyFourPixelsSquareAndNotHitWithoutADraw)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Logo 64 x 64 at ("), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("), hit at its centre False\n"), std::string::npos) << result.output;
}

} // namespace player_logo_tests
