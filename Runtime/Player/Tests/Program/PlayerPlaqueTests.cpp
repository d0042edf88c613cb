// Textures made by a script through the real program: the sample's plaque paints a 2 x 2 texture, encodes it as
// PNG and reads it back into a new texture. Batch mode's null device renders into no textures, so the plaque
// borrows no render target there. The plaque then packs its picture with three 1 x 1 textures into an atlas.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace player_plaque_tests {

class PlayerPlaqueTest : public PlayerSceneTest
{
};

TEST_F(PlayerPlaqueTest, ThePlaquePaintsEncodesAndReloadsItsTexture)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Plaque texture 2 x 2 RGBA32, PNG "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(" bytes, reloaded 2 x 2, pixel (1, 0) is (0, 255, 0, 255); render textures not "
                                 "supported\n"),
              std::string::npos)
        << result.output;
    // The 2 x 2 picture goes first; the third 1 x 1 lands below the second cut beside it.
    EXPECT_NE(result.output.find("Plaque atlas 4 x 4, last at (0.50, 0.25)\n"), std::string::npos) << result.output;
}

} // namespace player_plaque_tests
