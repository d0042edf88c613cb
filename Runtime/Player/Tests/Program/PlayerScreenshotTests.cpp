// The sample's photographer through the program on the OpenGL core device without a window: its shot of frame 75
// is the frame the in-process frame test renders, and a shot that cannot be written is reported while the game
// goes on and ends as usual.
#include "Runtime/Player/Tests/Glue/SampleFrameSupport.h"
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

namespace {

class PlayerScreenshotTest : public PlayerProgramTest
{
protected:
    // The run is closed a moment after the photographer asked: the saver writes meanwhile, and the clean-up waits
    // for it in any case.
    RunResult RunThePhotographer(const std::string& shot)
    {
        return RunUntilLine("-nolog -force-glcore -courtyard-shot " + shot, "Photographer asked for", "TERM", "0.5");
    }
};

TEST_F(PlayerScreenshotTest, TheShotOfFrame75IsTheFrameTestsFrame)
{
    CopySampleData();
    const RunResult result = RunThePhotographer("shot.png");
    EXPECT_NE(result.output.find("Photographer asked for shot.png in frame 75"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Failed to"), std::string::npos) << result.output;
    // A relative name is taken against the engine's current folder, the data folder.
    sample_frame::Picture shot;
    ASSERT_TRUE(sample_frame::ReadPng(m_Folder / "orbel-player_Data" / "shot.png", shot)) << result.output;
    sample_frame::Picture reference;
    ASSERT_TRUE(sample_frame::ReadPng(ORBEL_SAMPLE_FRAME_REFERENCE, reference));
    sample_frame::ExpectTheReference(shot, reference);
}

TEST_F(PlayerScreenshotTest, AShotIntoAMissingFolderIsReportedAndTheGameGoesOn)
{
    CopySampleData();
    const RunResult result = RunThePhotographer("missing/shot.png");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Failed to store screen shot"), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(m_Folder / "orbel-player_Data" / "missing")) << result.output;
    // A shot outside the folders a script may write is refused when it is asked for.
    const RunResult outside = RunThePhotographer("/proc/shot.png");
    EXPECT_NE(outside.output.find("Screenshot file '/proc/shot.png' is refused"), std::string::npos) << outside.output;
    EXPECT_EQ(outside.output.find("Failed to store screen shot"), std::string::npos) << outside.output;
}
} // namespace
