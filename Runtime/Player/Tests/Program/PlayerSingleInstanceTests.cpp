// Copies of the sample with its single-instance setting on, windowed on SDL2's offscreen driver: a second copy
// stops and raises the running one's window; a copy started while the first has no window yet starts as well.
#include "Platform/Win32/SingleInstance.h"
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {
class PlayerSingleInstanceTest : public PlayerSceneTest
{
protected:
    static constexpr int64_t kPlayerSettings = 1;
    static constexpr const char* kAlreadyRunning = "Player is already running";
    static constexpr const char* kRaised =
        "Another instance of the game asked for this window: it is brought to the front\n";

    void SetUp() override
    {
        PlayerSceneTest::SetUp();
        // The lock and the identity socket go to a private folder of the test's own, never the user's session.
        const fs::path runtime = m_Folder / "runtime";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_OldRuntime = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

        CopySampleData();
        rapidjson::Document managers = ReadSampleDescription("globalgamemanagers");
        ASSERT_FALSE(managers.HasParseError());
        SetField(managers, kPlayerSettings, "forceSingleInstance", rapidjson::Value(true));
        WriteDataFile("globalgamemanagers", managers);
    }
    void TearDown() override
    {
        if (m_OldRuntime)
            setenv("XDG_RUNTIME_DIR", m_OldRuntime->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        PlayerSceneTest::TearDown();
    }

    std::optional<std::string> m_OldRuntime;
};

// The first copy runs until its scene is in; the second runs to its end meanwhile; the first is closed once its
// log tells of the raise (or after ten seconds).
TEST_F(PlayerSingleInstanceTest, ASecondCopyEndsWithOneAndTheFirstsWindowIsRaised)
{
    const std::string waitFirst = "for i in $(seq 600); do grep -qsF 'UnloadTime: ' first.txt && break; "
                                  "kill -0 $p 2>/dev/null || break; sleep 0.1; done; ";
    const std::string waitRaise = "for i in $(seq 100); do grep -qsF 'it is brought to the front' first.txt && "
                                  "break; sleep 0.1; done; ";
    const RunResult first =
        RunCommand("rm -f first.txt second.txt; ./orbel-player -nolog > first.txt 2>&1 & p=$!; " + waitFirst +
                   "timeout -s KILL 60 ./orbel-player -nolog > second.txt 2>&1; echo $? > second-exit.txt; " +
                   waitRaise + "kill -TERM $p 2>/dev/null; wait $p");
    const std::string firstOutput = ReadFile(m_Folder / "first.txt");
    const std::string secondOutput = ReadFile(m_Folder / "second.txt");
    EXPECT_EQ(first.exitCode, 0) << firstOutput;
    EXPECT_EQ(ReadFile(m_Folder / "second-exit.txt"), "1\n") << secondOutput;
    EXPECT_NE(secondOutput.find(kAlreadyRunning), std::string::npos) << secondOutput;
    // It stopped after the settings, before a window or a device.
    EXPECT_EQ(secondOutput.find("OPENGL LOG: Creating"), std::string::npos) << secondOutput;
    EXPECT_EQ(secondOutput.find("UnloadTime: "), std::string::npos) << secondOutput;

    EXPECT_EQ(CountOf(firstOutput, kRaised), 1u) << firstOutput;
    EXPECT_EQ(firstOutput.find(kAlreadyRunning), std::string::npos) << firstOutput;
    EXPECT_NE(firstOutput.find("UnloadTime: "), std::string::npos) << firstOutput;
}

// A first copy that holds the lock but has no window yet (this test's own guard stands for it) answers nobody: a
// copy started then goes on to its scene.
TEST_F(PlayerSingleInstanceTest, ACopyStartedBeforeTheFirstHasItsWindowStarts)
{
    SingleInstance starting(MakeSingleInstanceName((m_Folder / "orbel-player").c_str()).c_str());
    ASSERT_FALSE(starting.IsAnotherInstanceRunning());
    const RunResult result = RunUntilLine("-nolog", kRestsInWindow);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(kRestsInWindow), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(kAlreadyRunning), std::string::npos) << result.output;
}
} // namespace
