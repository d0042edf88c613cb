#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {
class PlayerDataFolderLinks : public PlayerProgramTest
{
protected:
    fs::path Data() const { return m_Folder / "orbel-player_Data"; }
    fs::path Scripts() const { return Data() / "Managed" / "SampleScripts.dll"; }

    // Moves the sample's script assembly to the place given and leaves a link to it where it was.
    void LinkScriptsTo(const fs::path& place)
    {
        fs::create_directories(place.parent_path());
        fs::rename(Scripts(), place);
        fs::create_symlink(place, Scripts());
    }
};

// The sample's script quits the game; a script assembly that is refused leaves the game running until it is
// closed, with nothing of the script run.
TEST_F(PlayerDataFolderLinks, AScriptAssemblyLinkedFromOutsideOrAPipeIsNeverLoaded)
{
    CopySampleData();
    LinkScriptsTo(m_Folder / "elsewhere" / "SampleScripts.dll");
    RunResult result = RunUntilSignal("TERM", "-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("Mover started"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Loading script assembly \"Managed/SampleScripts.dll\" failed!"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("the path leads outside its folder through a link"), std::string::npos)
        << result.output;
    // Nor may the runtime find it when it resolves an assembly's references by itself.
    EXPECT_NE(result.output.find("The runtime folder '" + (Data() / "Managed").string() +
                                 "' holds a link that leads outside the data folder"),
              std::string::npos)
        << result.output;

    // A pipe in its place would hold the start-up in its open for ever.
    fs::remove(Scripts());
    ASSERT_EQ(mkfifo(Scripts().c_str(), 0600), 0);
    result = RunUntilSignal("TERM", "-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("UnloadTime: "), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Mover started"), std::string::npos) << result.output;
}

TEST_F(PlayerDataFolderLinks, ALinkThatStaysInsideTheDataFolderIsFollowed)
{
    CopySampleData();
    LinkScriptsTo(Data() / "Shared" / "SampleScripts.dll");
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Mover quits after"), std::string::npos) << result.output;
}

// A link named like the log would have the log appended to its target, a file that is not the game's.
TEST_F(PlayerDataFolderLinks, ALinkedLogFileGetsNothingAndTheLogGoesToStandardOutput)
{
    CopySampleData();
    WriteFile(m_Folder / "victim.txt", "keep me");
    fs::remove(Data() / "output_log.txt");
    fs::create_symlink(m_Folder / "victim.txt", Data() / "output_log.txt");
    const RunResult result = RunToItsEnd("-batchmode");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(ReadFile(m_Folder / "victim.txt"), "keep me");
    EXPECT_TRUE(fs::is_symlink(Data() / "output_log.txt"));
    EXPECT_NE(result.output.find("is not a regular file; it was not deleted."), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Mover quits after"), std::string::npos) << result.output;
}
} // namespace
