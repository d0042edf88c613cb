// The graphics members a script reads through the real program: the sample's marker reports the screen, the
// quality level and the cube it draws with. The frame test shows the swatch it draws in immediate mode.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace player_graphics_tests {

class PlayerGraphicsTest : public PlayerSceneTest
{
};

TEST_F(PlayerGraphicsTest, TheMarkerReportsScreenQualityAndItsCube)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Batch mode's screen manager keeps the default 640 x 480 window size (the screen tests hold it); the sample's
    // six levels start at the last.
    EXPECT_NE(result.output.find(
                  "Graphics: screen 640 x 480, quality 5 Fantastic of 6, Cube mesh 24 vertices 12 triangles\n"),
              std::string::npos)
        << result.output;
}

} // namespace player_graphics_tests
