#include "Runtime/Foundation/Utilities/EngineVersion.h"
#include "Runtime/Player/PlayerOptions.h"
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {
// What a person at a terminal without a display gets: no display variable names one, SDL is left to choose.
constexpr char kNoDisplay[] = "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER";

struct TerminalRun
{
    int exitCode = -1;
    std::string output; // standard output
    std::string errors; // standard error
};

class PlayerTerminalTest : public PlayerProgramTest
{
protected:
    TerminalRun RunAtTerminal(const std::string& options, const std::string& environment = kNoDisplay)
    {
        const RunResult result =
            RunCommand("rm -f errors.txt; env " + environment + " timeout -s KILL 60 ./orbel-player " + options +
                       " > output.txt 2> errors.txt");
        return TerminalRun{result.exitCode, result.output, ReadFile(m_Folder / "errors.txt")};
    }
};

std::vector<std::string> OptionSpellings()
{
    size_t count = 0;
    const PlayerOption* options = GetPlayerOptions(count);
    std::vector<std::string> spellings;
    for (size_t index = 0; index < count; ++index) {
        std::string names = options[index].names;
        for (size_t start = 0; start < names.size();) {
            const size_t end = std::min(names.find(' ', start), names.size());
            spellings.push_back(names.substr(start, end - start));
            start = end + 1;
        }
    }
    return spellings;
}
} // namespace

// "--help" and "-help" (any case, anywhere among the options) print the usage and end with 0; "--version" the
// version line. Neither starts the engine: without a display no window is tried, and the old log stays.
TEST_F(PlayerTerminalTest, HelpAndVersionAnswerWithoutStartingTheEngine)
{
    MakeDataFolder("orbel-player_Data");
    const std::vector<std::string> spellings = OptionSpellings();
    ASSERT_GT(spellings.size(), 40u);
    for (const char* options : {"--help", "-help", "-HELP", "-screen-width 640 --help -batchmode"}) {
        SCOPED_TRACE(options);
        const TerminalRun run = RunAtTerminal(options);
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_EQ(run.output.rfind("Usage: orbel-player [options]\n", 0), 0u) << run.output;
        for (const std::string& spelling : spellings) {
            const bool listed = run.output.find(spelling + "\n") != std::string::npos ||
                                run.output.find(spelling + ",") != std::string::npos ||
                                run.output.find(spelling + " <") != std::string::npos;
            EXPECT_TRUE(listed) << spelling;
        }
        EXPECT_NE(run.output.find("      The window's width, at least 300; kept for the next start. Default: "),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.errors, "");
        EXPECT_TRUE(OldLogRemains("orbel-player_Data"));
    }
    const TerminalRun version = RunAtTerminal("--version");
    EXPECT_EQ(version.exitCode, 0) << version.errors;
    EXPECT_EQ(version.output, std::string("Orbel player, engine version ") + kEngineVersionText + "\n");
    EXPECT_TRUE(OldLogRemains("orbel-player_Data"));

    // Without either the game starts as before: here it reaches the engine, which the empty data refuses.
    const TerminalRun start = RunAtTerminal("-batchmode -nolog -helpful");
    EXPECT_EQ(start.exitCode, 1);
    EXPECT_NE(start.output.find("Failed to initialize player"), std::string::npos) << start.output;
}

// A fatal start-up error reaches the terminal's standard error with the text the log gets, whether the log goes
// into the data folder's file, another file or standard output.
TEST_F(PlayerTerminalTest, FatalStartErrorsReachStandardErrorWhateverTheLog)
{
    CopySampleData();
    const std::string noDisplay = "Failed to create window\nNo display to show the game window on (neither DISPLAY nor "
                                  "WAYLAND_DISPLAY is set): the player ends with exit code 1. Run it with -batchmode "
                                  "to play without a window.";
    const fs::path dataLog = m_Folder / "orbel-player_Data" / "output_log.txt";
    struct Case
    {
        const char* options;
        fs::path log; // empty: the log is standard output
    };
    for (const Case& test :
         {Case{"", dataLog}, Case{"-logfile custom.txt", m_Folder / "custom.txt"}, Case{"-nolog", {}}}) {
        SCOPED_TRACE(test.options);
        const TerminalRun run = RunAtTerminal(test.options);
        EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
        EXPECT_NE(run.errors.find("Fatal error: " + noDisplay + "\n"), std::string::npos) << run.errors;
        const std::string log = test.log.empty() ? run.output : ReadFile(test.log);
        EXPECT_NE(log.find(noDisplay), std::string::npos) << log;
        if (!test.log.empty()) {
            EXPECT_EQ(run.output.find("No display"), std::string::npos) << run.output;
        }
    }

    // The managed runtime that cannot be loaded: the log file is not open yet, the log goes to standard output.
    const fs::path data = m_Folder / "orbel-player_Data";
    WriteFile(data / "Mono" / "mono.dll", "not a library");
    const TerminalRun noRuntime = RunAtTerminal("-batchmode");
    EXPECT_EQ(noRuntime.exitCode, 1) << noRuntime.errors;
    const std::string runtimeText = "Failed to load mono\nUnable to load mono library from \"" + data.string() +
                                    "/Mono/mono.dll\" (error = " + std::to_string(ENOEXEC) + ").";
    EXPECT_NE(noRuntime.errors.find("Fatal error: " + runtimeText), std::string::npos) << noRuntime.errors;
    EXPECT_NE(noRuntime.output.find(runtimeText), std::string::npos) << noRuntime.output;

    // No data folder: before any log file.
    fs::remove_all(data);
    const TerminalRun noData = RunAtTerminal("-batchmode");
    EXPECT_EQ(noData.exitCode, 1) << noData.errors;
    EXPECT_NE(noData.errors.find("Fatal error: Data folder not found\nThere should be 'orbel-player_Data'\r\nfolder "
                                 "next to the executable\n"),
              std::string::npos)
        << noData.errors;
}

// No usable graphics device: the OpenGL core device is made, but on a context of a version below the 3.2 it needs
// (Mesa capped at 3.1, on SDL's headless driver), so the device is refused. The text reaches standard error with
// the log in the data folder's file, and the run ends with 1 before any scene.
TEST_F(PlayerTerminalTest, NoUsableGraphicsDeviceIsAFatalStartError)
{
    CopySampleData();
    const std::string environment = std::string(kNoDisplay) + " SDL_VIDEODRIVER=offscreen MESA_GL_VERSION_OVERRIDE=3.1";
    const TerminalRun run = RunAtTerminal("-force-glcore -screen-fullscreen 0", environment);
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    const std::string required = "OpenGL 3.2 is required. Your GPU (";
    const std::string supported = ") or OpenGL drivers only supports OpenGL 3.1";
    // The details list the refused context versions first, then the device's shortfall.
    const size_t fatal = run.errors.find("Fatal error: Failed to initialize player\n");
    ASSERT_NE(fatal, std::string::npos) << run.errors;
    const size_t shortfall = run.errors.find(required, fatal);
    ASSERT_NE(shortfall, std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(supported + "\n", shortfall), std::string::npos) << run.errors;
    const std::string log = ReadFile(m_Folder / "orbel-player_Data" / "output_log.txt");
    const size_t logged = log.find("Failed to initialize player\n");
    ASSERT_NE(logged, std::string::npos) << log;
    EXPECT_NE(log.find(required, logged), std::string::npos) << log;
    EXPECT_EQ(log.find("Sample."), std::string::npos) << "no scene was loaded:\n" << log;
}
