// SIGTERM and SIGINT through the real program: a signal during start-up waits for the loop and quits the normal
// way; a second one while the first is pending ends a player stuck in a script at once.
#include "Runtime/Player/CloseSignals.h"
#include "Runtime/Player/Tests/Program/ChildProcess.h"
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

#include <string>

namespace {
// The sample's global managers with the signal tests' script assembly in place of the sample's.
std::string GlobalManagersWithSignalScripts()
{
    std::string text = ReadFile(fs::path(ORBEL_SAMPLE_SCENE_DESCRIPTION).parent_path() / "globalgamemanagers.json");
    const std::string sample = "\"SampleScripts.dll\"";
    const size_t at = text.find(sample);
    if (at != std::string::npos)
        text.replace(at, sample.size(), "\"PlayerSignalScripts.dll\"");
    return text;
}

// One game object with a transform and a behaviour of the class "@CLASS@" of the signal tests' scripts.
constexpr char kSceneWithScript[] = R"({
  "scriptTypes": [ { "file": 0, "localID": 3 } ],
  "objects": [
    { "pathID": 1, "class": "GameObject",
      "fields": { "m_Name": "Holder", "m_IsActive": true,
                  "m_Component": [ { "first": 4, "second": { "m_FileID": 0, "m_PathID": 2 } },
                                   { "first": 114, "second": { "m_FileID": 0, "m_PathID": 4 } } ] } },
    { "pathID": 2, "class": "Transform", "fields": { "m_GameObject": { "m_FileID": 0, "m_PathID": 1 } } },
    { "pathID": 3, "class": "MonoScript",
      "fields": { "m_Name": "@CLASS@", "m_ClassName": "@CLASS@",
                  "m_Namespace": "PlayerSignalTests", "m_AssemblyName": "PlayerSignalScripts.dll" } },
    { "pathID": 4, "class": "MonoBehaviour", "scriptType": 0,
      "fields": { "m_GameObject": { "m_FileID": 0, "m_PathID": 1 }, "m_Enabled": 1,
                  "m_Script": { "m_FileID": 0, "m_PathID": 3 }, "m_Name": "" } }
  ]
})";

std::string SceneWithScript(const std::string& className)
{
    std::string text = kSceneWithScript;
    const std::string placeholder = "@CLASS@";
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at))
        text.replace(at, placeholder.size(), className);
    return text;
}

// Shell text that waits (at most 30 s) until the output holds the line.
std::string WaitForOutput(const std::string& line)
{
    return "for i in $(seq 300); do grep -qs " + Quoted(line) + " output.txt && break; sleep 0.1; done; ";
}
} // namespace

class PlayerSignalTest : public PlayerProgramTest
{
protected:
    // The sample's data with one scene holding a behaviour of the class.
    void MakeGameWithScript(const std::string& className)
    {
        CopySampleData();
        const fs::path data = m_Folder / "orbel-player_Data";
        fs::copy_file(ORBEL_PLAYER_SIGNAL_SCRIPTS, data / "Managed" / "PlayerSignalScripts.dll");
        WriteData(GlobalManagersWithSignalScripts(), data / "globalgamemanagers");
        WriteData(SceneWithScript(className), data / "level0");
    }

    void WriteData(const std::string& description, const fs::path& output)
    {
        const fs::path path = m_Folder / "description.json";
        WriteFile(path, description);
        // The writer leaves the managed runtime's tables to the process's end.
        const std::string command = "ASAN_OPTIONS=detect_leaks=0 " + Quoted(ORBEL_DATA_WRITER) + " --data " +
                                    Quoted((m_Folder / "orbel-player_Data").string()) + " " + Quoted(path.string()) +
                                    " " + Quoted(output.string()) + " > " +
                                    Quoted((m_Folder / "datawriter.txt").string()) + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << ReadFile(m_Folder / "datawriter.txt");
    }

    // Starts the program, runs the steps (shell text that may use $p, the program's process) and waits for its
    // end; a run still going after a minute is killed. The last run's output goes first: the program's redirection
    // truncates it only once the background child runs, and a step waiting for a line could find the old one.
    RunResult RunWithSteps(const std::string& options, const std::string& steps)
    {
        return RunCommand("rm -f output.txt; ./orbel-player " + options + " > output.txt 2>&1 & p=$!; " + steps +
                          "for i in $(seq 600); do kill -0 $p 2>/dev/null || break; sleep 0.1; done; "
                          "kill -KILL $p 2>/dev/null; wait $p");
    }
};

TEST_F(PlayerSignalTest, ASignalDuringStartUpQuitsTheNormalWayOnceTheLoopRuns)
{
    // The script holds the first scene's load in its Awake for two seconds.
    MakeGameWithScript("SlowStart");
    for (const auto& [signal, options] :
         {std::pair{"TERM", "-batchmode -nolog"}, std::pair{"INT", "-batchmode -nolog"}, std::pair{"TERM", "-nolog"}}) {
        SCOPED_TRACE(std::string(signal) + " " + options);
        fs::remove(m_Folder / "signalled-in-start-up");
        const RunResult result = RunWithSteps(options, WaitForOutput("Slow start waits") + "kill -" + signal +
                                                           " $p; grep -q 'Slow start goes on' output.txt || "
                                                           "touch signalled-in-start-up; ");
        EXPECT_TRUE(fs::exists(m_Folder / "signalled-in-start-up"));
        EXPECT_EQ(result.exitCode, 0) << result.output;
        const size_t goesOn = result.output.find("Slow start goes on");
        EXPECT_NE(goesOn, std::string::npos) << result.output;
        // The quit sequence ran: its clean-up destroyed the scene's objects.
        EXPECT_NE(result.output.find("Slow start is destroyed", goesOn), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("while the quit is still pending"), std::string::npos) << result.output;
    }
}

TEST_F(PlayerSignalTest, ASecondSignalEndsAScriptStuckInUpdateAtOnce)
{
    MakeGameWithScript("EndlessUpdate");
    struct Row
    {
        const char* signal;
        int exitCode;
        const char* line;
    };
    for (const Row& row : {Row{"TERM", 143, "Second SIGTERM while the quit is still pending: exiting at once.\n"},
                           Row{"INT", 130, "Second SIGINT while the quit is still pending: exiting at once.\n"}}) {
        SCOPED_TRACE(row.signal);
        fs::remove(m_Folder / "still-running");
        // The first signal only asks for the quit, which the stuck frame never reaches.
        const std::string kill = std::string("kill -") + row.signal + " $p; ";
        const RunResult result =
            RunWithSteps("-batchmode -nolog", WaitForOutput("Endless update begins") + kill +
                                                  "sleep 0.5; kill -0 $p && touch still-running; " + kill);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.output;
        EXPECT_TRUE(fs::exists(m_Folder / "still-running"));
        EXPECT_NE(result.output.find(row.line), std::string::npos) << result.output;
    }
}

// Scripts may cancel the quit a signal asks for only up to the hold limit: then that quit runs and cannot be
// cancelled, without a second signal.
TEST_F(PlayerSignalTest, AScriptThatCancelsEveryQuitStillEndsOnOneSignalAfterTheHoldLimit)
{
    MakeGameWithScript("CancelsEveryQuit");
    for (const char* signal : {"TERM", "INT"}) {
        SCOPED_TRACE(signal);
        const RunResult result = RunWithSteps("-batchmode -nolog", WaitForOutput("Cancels every quit from now on") +
                                                                       "kill -" + signal + " $p; ");
        EXPECT_EQ(result.exitCode, 0) << result.output;
        const size_t cancelled = result.output.find("Cancels every quit: cancelled\n");
        const std::string line = "The quit SIG" + std::string(signal) + " asked for was cancelled by scripts for " +
                                 std::to_string(kSignalQuitHoldLimit.count()) + " seconds: quitting now.\n";
        const size_t forced = result.output.find(line);
        ASSERT_NE(cancelled, std::string::npos) << result.output;
        ASSERT_NE(forced, std::string::npos) << result.output;
        EXPECT_LT(cancelled, forced);
        EXPECT_EQ(CountOf(result.output, line), 1u) << result.output;
        // The forced quit still told the script, and its sequence went on to destroy the scene.
        EXPECT_NE(result.output.find("Cancels every quit: cancelled\n", forced), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Cancels every quit is destroyed", forced), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("still pending"), std::string::npos) << result.output;
    }
}

// Ctrl+C at the terminal that runs the run script (what ./run.sh runs the sample with): the player is in the
// terminal's foreground group, so the interrupt reaches it directly.
class RunScriptTerminalTest : public PlayerSignalTest
{
protected:
    // The run script on the program in the test's folder, in a terminal of its own.
    bool StartRunScript(TerminalSession& terminal, const std::string& environment, const std::string& options)
    {
        return terminal.Start("cd " + Quoted(m_Folder.string()) +
                              " && exec env -u ORBEL_RUN_SECONDS -u ORBEL_LOG_FILE " + ConfigHomeSetting() + " " +
                              environment + " " + Quoted(ORBEL_RUN_GAME_SCRIPT) + " ./orbel-player " + options);
    }
};

// One Ctrl+C during a windowed run (which goes on until closed) gives the quit sequence; the script ends with 130.
TEST_F(RunScriptTerminalTest, CtrlCQuitsTheGameAndTheScriptEndsWith130)
{
    CopySampleData();
    TerminalSession terminal;
    ASSERT_TRUE(StartRunScript(terminal, "SDL_VIDEODRIVER=offscreen", "-nolog"));
    ASSERT_TRUE(terminal.WaitFor(kRestsInWindow, 60)) << terminal.Output();
    terminal.Type("\x03");
    EXPECT_EQ(terminal.Finish(60), 130) << terminal.Output();
    const std::string& output = terminal.Output();
    EXPECT_NE(output.find("Mover heard the quit in frame "), std::string::npos) << output;
    EXPECT_NE(output.find("The player ended with exit code 0.\r\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("still pending"), std::string::npos) << output;
}

// A second Ctrl+C while a script is stuck in its frame ends the player at once.
TEST_F(RunScriptTerminalTest, ASecondCtrlCEndsAStuckGameAtOnce)
{
    MakeGameWithScript("EndlessUpdate");
    TerminalSession terminal;
    ASSERT_TRUE(StartRunScript(terminal, "", "-batchmode -nolog"));
    ASSERT_TRUE(terminal.WaitFor("Endless update begins", 60)) << terminal.Output();
    terminal.Type("\x03");
    terminal.Drain(500);
    EXPECT_TRUE(terminal.IsRunning()) << terminal.Output();
    terminal.Type("\x03");
    EXPECT_EQ(terminal.Finish(60), 130) << terminal.Output();
    const std::string& output = terminal.Output();
    EXPECT_NE(output.find("Second SIGINT while the quit is still pending: exiting at once."), std::string::npos)
        << output;
    EXPECT_NE(output.find("The player ended with exit code 130.\r\n"), std::string::npos) << output;
}

// A windowed run has a time limit only when one is set: it is closed through the quit sequence and counts as a
// failure. The limit falls after the sample's 4.5 seconds of splash, while its scene runs.
TEST_F(RunScriptTerminalTest, ASetTimeLimitClosesAWindowedRun)
{
    CopySampleData();
    TerminalSession terminal;
    ASSERT_TRUE(StartRunScript(terminal, "SDL_VIDEODRIVER=offscreen ORBEL_RUN_SECONDS=8", "-nolog"));
    EXPECT_EQ(terminal.Finish(60), 1) << terminal.Output();
    const std::string& output = terminal.Output();
    EXPECT_NE(output.find("Mover heard the quit in frame "), std::string::npos) << output;
    EXPECT_NE(output.find("The player did not quit by itself within 8 seconds and was closed.\r\n"), std::string::npos)
        << output;
}
