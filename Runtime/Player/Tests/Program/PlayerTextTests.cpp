// The sample's label through the real program: its script lays the title out with the courtyard's baked font and
// shows it on the HUD canvas.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

class PlayerTextTest : public PlayerSceneTest
{
};

TEST_F(PlayerTextTest, TheSamplesLabelLaysOutItsTitleWithTheBakedFont)
{
    CopySampleData();
    const RunResult result = RunWithTimeLimit("-batchmode -nolog", kTimeLimitSeconds);
    ExpectCleanRun(result);
    // "COURTYARD" and one for the end of the text: a quad and a character record each, on one line.
    EXPECT_NE(result.output.find("Label laid out 40 vertices, 10 characters, 1 line\n"), std::string::npos)
        << result.output;
    // The quads become a mesh of two triangles each for the label's canvas renderer.
    EXPECT_NE(result.output.find("Label mesh 40 vertices, 60 indices\n"), std::string::npos) << result.output;
    // The label's renderer on the overlay canvas "HUD", dressed with the default canvas material.
    EXPECT_NE(result.output.find("Label on HUD: overlay True, root True, 1 material\n"), std::string::npos)
        << result.output;
}
