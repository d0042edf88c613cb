#pragma once

// Runs the built player program from a copy in a fresh folder, beside fixture data folders.


#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

// A windowed run of the sample got through all its frames (the mover's last line); the sample then goes on until
// its window is closed.
constexpr const char* kRestsInWindow = "Mover rests after";

struct RunResult
{
    int exitCode = -1;
    std::string output;
};

inline std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

inline void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// How often the part occurs in the text, occurrences not overlapping.
inline size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Overwrites one stored int32 of a texture in a written data file, counted from its width. The texture is found by
// its stored name (an int32 length, the letters, padding to four bytes) followed by that width, which must occur
// once. The writer refuses to store such damage itself.
// A stored 2D texture's image byte count, counted from its width: past the size, format, level, image and sampling
// figures.
constexpr size_t kStoredImageSizeFromWidth = 52;

inline void PokeStoredTexture(const fs::path& file, const std::string& name, int32_t width, size_t offsetFromWidth,
                              int32_t value)
{
    std::string bytes = ReadFile(file);
    std::string pattern(sizeof(int32_t), '\0');
    const int32_t length = static_cast<int32_t>(name.size());
    std::memcpy(pattern.data(), &length, sizeof(length));
    pattern += name;
    pattern.resize((pattern.size() + 3) & ~size_t(3), '\0');
    const size_t widthAt = pattern.size();
    pattern.append(reinterpret_cast<const char*>(&width), sizeof(width));
    const size_t at = bytes.find(pattern);
    ASSERT_NE(at, std::string::npos) << "no texture '" << name << "' " << width << " wide in " << file;
    ASSERT_EQ(bytes.find(pattern, at + 1), std::string::npos) << "texture '" << name << "' is not unique in " << file;
    ASSERT_LE(at + widthAt + offsetFromWidth + sizeof(value), bytes.size());
    std::memcpy(bytes.data() + at + widthAt + offsetFromWidth, &value, sizeof(value));
    WriteFile(file, bytes);
}

// A copy of the program in a fresh folder, so the folders beside it are the test's own.
class PlayerProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orbel-player-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        fs::copy_file(ORBEL_PLAYER_PROGRAM, m_Folder / "orbel-player");
        // The runs' persistent data (the sample's cloud service keeps its folders there) stays in the test's
        // folder unless the test's environment names another; never the real home's.
        if (!std::getenv("XDG_DATA_HOME")) {
            setenv("XDG_DATA_HOME", (m_Folder / "data home").c_str(), 1);
            m_OwnDataHome = true;
        }
    }
    void TearDown() override
    {
        if (m_OwnDataHome)
            unsetenv("XDG_DATA_HOME");
        fs::remove_all(m_Folder);
    }
    bool m_OwnDataHome = false;

    // A data folder holding the file that makes it count, and an old log to show whether it was chosen.
    void MakeDataFolder(const char* name, const char* marker = "globalgamemanagers")
    {
        WriteFile(m_Folder / name / marker, "");
        WriteFile(m_Folder / name / "output_log.txt", "old log");
    }
    bool OldLogRemains(const char* folder) const { return fs::exists(m_Folder / folder / "output_log.txt"); }

    RunResult Run(const std::vector<std::string>& arguments, const std::string& environment = "")
    {
        // env takes its "-u" options before any setting: the caller's environment goes first.
        std::string command = "cd " + Quoted(m_Folder.string()) + " && env -u ORBEL_LOG_FILE " + environment + " " +
                              ConfigHomeSetting() + " ./orbel-player";
        for (const std::string& argument : arguments)
            command += " " + Quoted(argument);
        command += " > output.txt 2>&1";
        RunResult result;
        const int status = std::system(command.c_str());
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.output = ReadFile(m_Folder / "output.txt");
        return result;
    }

    // The data folders above hold empty files: every run that gets past the data folder and the log is refused at
    // engine start-up, with exit code 1.
    static void ExpectEngineStartRefused(const RunResult& result)
    {
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(result.output.find("Failed to initialize player"), std::string::npos) << result.output;
    }

    // The sample game's data as this program's data folder.
    void CopySampleData() { fs::copy(ORBEL_SAMPLE_DATA, m_Folder / "orbel-player_Data", fs::copy_options::recursive); }
    // The sample's data with a fixture's "level0", the other files named and its script assembly in place of the
    // sample's own.
    void CopySampleDataWithFixtureScene(const fs::path& fixture, std::initializer_list<const char*> moreFiles = {})
    {
        CopySampleData();
        const fs::path data = m_Folder / "orbel-player_Data";
        fs::copy_file(fixture / "level0", data / "level0", fs::copy_options::overwrite_existing);
        for (const char* file : moreFiles)
            fs::copy_file(fixture / file, data / file, fs::copy_options::overwrite_existing);
        fs::copy_file(fixture / "Managed" / "SampleScripts.dll", data / "Managed" / "SampleScripts.dll",
                      fs::copy_options::overwrite_existing);
    }

    // Runs the program with the options and sends it the signal once the first scene is in (at most 30 s) and a
    // few frames have run, as a user closing it would.
    RunResult RunUntilSignal(const char* signal, const std::string& options)
    {
        return RunUntilLine(options, "UnloadTime: ", signal, "0.5");
    }

    // Runs the program until its output holds the line (at most a minute, or until it ends by itself), waits the
    // settling time (seconds, as sleep takes them), then sends it the signal and waits for its end. A windowed run
    // of the sample goes on until it is closed: SIGTERM closes it as a person closing the window would, through the
    // quit sequence. The last run's output goes first: the redirection truncates it only once the background child
    // runs, and the wait could otherwise find the old run's line.
    // environment: settings for env ("NAME=value", "-u NAME") that the program runs with.
    RunResult RunUntilLine(const std::string& options, const std::string& line, const char* signal = "TERM",
                           const char* settle = "0", const std::string& environment = "")
    {
        return RunCommand("rm -f output.txt; env " + environment + " ./orbel-player " + options +
                          " > output.txt 2>&1 & p=$!; for i in $(seq 600); do grep -qsF -- " + Quoted(line) +
                          " output.txt && break; kill -0 $p 2>/dev/null || break; sleep 0.1; done; sleep " + settle +
                          "; kill -" + signal + " $p 2>/dev/null; wait $p");
    }

    // Runs the program to its own end; a run still going after a minute is killed (no exit code).
    RunResult RunToItsEnd(const std::string& options)
    {
        return RunCommand("timeout -s KILL 60 ./orbel-player " + options + " > output.txt 2>&1");
    }

    // Runs the program to its own end or until the time limit kills it (exit code 137 then).
    RunResult RunWithTimeLimit(const std::string& options, int seconds)
    {
        return RunCommand("timeout -s KILL " + std::to_string(seconds) + " ./orbel-player " + options +
                          " > output.txt 2>&1");
    }

    fs::path m_Folder;

    // The preferences of the test's runs ($XDG_CONFIG_HOME/Orbel/Registry): the test's own, so that no other
    // program running the sample meanwhile (another test, a person) changes what a run starts with; the sample's
    // keeper stores a quality level for a moment, and a run started then draws the scene on that level. A test
    // may still name another folder in its environment.
    fs::path ConfigHome() const { return m_Folder / "config"; }
    std::string ConfigHomeSetting() const { return "XDG_CONFIG_HOME=" + Quoted(ConfigHome().string()); }

    // Runs a shell command in the test's folder. The change of folder is a command of its own: joined to a
    // command that ends in "&" it would happen only in the background job. The settings are exported, so they
    // reach every command of a list, not only its first.
    RunResult RunCommand(const std::string& command)
    {
        const std::string shell = "cd " + Quoted(m_Folder.string()) + " || exit 1; unset ORBEL_LOG_FILE; export " +
                                  ConfigHomeSetting() + "; " + command;
        RunResult result;
        const int status = std::system(shell.c_str());
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.output = ReadFile(m_Folder / "output.txt");
        return result;
    }
};

// The program's user data folder ($XDG_DATA_HOME) is the test's own: "user data" beside the program.
class PlayerUserDataTest : public PlayerProgramTest
{
protected:
    void SetUp() override
    {
        PlayerProgramTest::SetUp();
        const char* old = std::getenv("XDG_DATA_HOME");
        m_OldDataHome = old ? std::optional<std::string>(old) : std::nullopt;
        m_DataHome = m_Folder / "user data";
        fs::create_directories(m_DataHome);
        setenv("XDG_DATA_HOME", m_DataHome.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_OldDataHome)
            setenv("XDG_DATA_HOME", m_OldDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        PlayerProgramTest::TearDown();
    }

    fs::path m_DataHome;
    std::optional<std::string> m_OldDataHome;
};
