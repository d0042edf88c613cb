// The player in a window as a person meets it: on an X server of the test's own the sample's window carries the
// product name, runs until it is closed and plays its chime on the default sound device; without a display, or
// without an OpenGL driver, the player says so and what it does instead.
#include "Runtime/Player/Tests/Program/ChildProcess.h"
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"
// Before the X headers, whose macros (Bool) would rename the JSON library's members.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"
#include "Runtime/Player/Tests/Program/VirtualDisplay.h"

#include "Runtime/Player/SplashScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr char kWindowOptions[] = "-screen-fullscreen 0 -screen-width 640 -screen-height 400";

// The dominant frequency of the left channel of interleaved stereo float samples, from its zero crossings over
// the part that sounds; 0 when nothing does.
double DominantFrequency(const std::vector<float>& samples, int rate)
{
    size_t first = samples.size();
    size_t last = 0;
    for (size_t i = 0; i < samples.size(); i += 2)
        if (std::fabs(samples[i]) > 1e-3f) {
            first = std::min(first, i);
            last = i;
        }
    if (first >= last)
        return 0.0;
    size_t crossings = 0;
    for (size_t i = first + 2; i <= last; i += 2)
        crossings += (samples[i - 2] < 0.0f) != (samples[i] < 0.0f);
    return crossings / 2.0 / (double(last - first) / 2.0 / rate);
}
} // namespace

class PlayerWindowTest : public PlayerSceneTest
{
protected:
    void SetUp() override
    {
        PlayerSceneTest::SetUp();
        ASSERT_TRUE(m_Display.Start()) << "Xvfb did not start";
        CopySampleData();
    }

    // The command, run in the test's folder on the test's display: SDL2 takes its X11 driver, no time limit is set
    // and the player's preferences stay in the folder.
    std::string OnDisplay(const std::string& command) const
    {
        return "cd " + Quoted(m_Folder.string()) +
               " && exec env -u SDL_VIDEODRIVER -u ORBEL_RUN_SECONDS -u ORBEL_LOG_FILE DISPLAY=" + m_Display.Name() +
               " " + ConfigHomeSetting() + " " + command;
    }

    // Without "-nolog" or "-logfile" a windowed run logs into its data folder.
    std::string Log() const { return ReadFile(m_Folder / "orbel-player_Data" / "output_log.txt"); }
    std::string Printed() const { return ReadFile(m_Folder / "run.txt"); }

    // Whether what the run printed holds the text within the seconds.
    bool WaitForPrinted(const std::string& text, int seconds) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (Printed().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // Seconds from the start until the log holds the text; negative when it does not within a minute.
    double SecondsUntilLogged(std::chrono::steady_clock::time_point start, const std::string& text) const
    {
        for (int i = 0; i < 600; ++i) {
            if (Log().find(text) != std::string::npos)
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1.0;
    }

    VirtualDisplay m_Display;
};

namespace {
// The splash's background, (34, 44, 55).
constexpr unsigned long kSplashBackgroundPixel = 0x222C37;
// The sample's first script line, in its first frame.
constexpr const char* kKeeperFirstLine = "Keeper found ";
} // namespace

// The README's windowed command through the run script: a window titled with the product name, still running 20
// seconds on, and a close request (the close button) ends it through the quit sequence with exit code 0.
TEST_F(PlayerWindowTest, TheWindowedSampleRunsUnderItsProductNameUntilItsWindowIsClosed)
{
    ChildProcess run;
    ASSERT_TRUE(
        run.Start(OnDisplay(Quoted(ORBEL_RUN_GAME_SCRIPT) + " ./orbel-player " + kWindowOptions + " > run.txt 2>&1")));
    const Window window = m_Display.WaitForShownWindow("Courtyard", 60);
    ASSERT_NE(window, 0u) << Printed() << Log();
    int width = 0;
    int height = 0;

    std::this_thread::sleep_for(std::chrono::seconds(20));
    ASSERT_TRUE(run.IsRunning()) << Printed() << Log();
    const std::string rests = "Mover rests after 90 frames; close the window to quit\n";
    EXPECT_NE(Log().find(rests), std::string::npos) << Log();
    // The window opened at the options' 640 x 400 and the keeper's script switched it to 800 x 600 in its first
    // frame: the drawable is made again at the new size, so the window to close is the one shown now.
    const Window switched = m_Display.WaitForShownWindow("Courtyard", 60);
    ASSERT_NE(switched, 0u) << Printed() << Log();
    ASSERT_TRUE(m_Display.Size(switched, width, height));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);

    ASSERT_TRUE(m_Display.RequestClose(switched));
    EXPECT_EQ(run.Wait(60), 0) << Printed() << Log();
    const std::string log = Log();
    // The quit sequence told the script; nothing in the sample asked for the quit itself.
    EXPECT_NE(log.find("Mover heard the quit in frame ", log.find(rests)), std::string::npos) << log;
    EXPECT_EQ(log.find("Mover quits after"), std::string::npos) << log;
    EXPECT_NE(Printed().find("The player ended with exit code 0.\n"), std::string::npos) << Printed();
}

// The README's OpenGL core command through the run script: the workbench reads back and doubles on the device, and
// a close of the window ends the run through the quit sequence with exit code 0, as the run script reports.
TEST_F(PlayerWindowTest, TheOpenGLCoreWindowDoublesOnTheDeviceAndEndsWithZeroWhenClosed)
{
    ChildProcess run;
    ASSERT_TRUE(
        run.Start(OnDisplay(Quoted(ORBEL_RUN_GAME_SCRIPT) + " ./orbel-player -nolog -force-glcore > run.txt 2>&1")));
    // The keeper's switch to 800 x 600 in the first frame makes the window's drawable again: the window to close
    // is the one shown once the bench rests.
    ASSERT_TRUE(WaitForPrinted(kRestsInWindow, 60)) << Printed();
    const Window window = m_Display.WaitForShownWindow("Courtyard", 60);
    ASSERT_NE(window, 0u) << Printed();
    ASSERT_TRUE(m_Display.RequestClose(window));
    EXPECT_EQ(run.Wait(60), 0) << Printed();

    const std::string printed = Printed();
    for (const char* line : {"OPENGL LOG: Creating OpenGL 4.5 graphics device\n",
                             "ComputeBuffer 16 x 4: read back 16 of 16\n", "Compute doubled 16 values, last 30\n",
                             "Mover heard the quit in frame ", "The player ended with exit code 0.\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
    EXPECT_EQ(printed.find("Unable to link compute shader"), std::string::npos) << printed;
}

// SDL2's disk driver writes what the default device plays to a file: the fountain's chime, at 440 Hz.
TEST_F(PlayerWindowTest, TheChimeSoundsAt440HzOnTheDefaultDevice)
{
    ChildProcess run;
    ASSERT_TRUE(run.Start(OnDisplay("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=audio.raw ./orbel-player " +
                                    std::string(kWindowOptions) + " -fmoddebuglevel 1 > run.txt 2>&1")));
    const Window window = m_Display.WaitForShownWindow("Courtyard", 60);
    ASSERT_NE(window, 0u) << Printed() << Log();
    for (int i = 0; i < 600 && Log().find("Mover rests after") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The chime loops from the scene's start; two seconds more of it. The keeper's switch to 800 x 600 made the
    // window's drawable again: the one shown now is closed.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(m_Display.RequestClose(m_Display.WaitForShownWindow("Courtyard", 60)));
    EXPECT_EQ(run.Wait(60), 0) << Printed() << Log();

    const std::string log = Log();
    EXPECT_TRUE(std::regex_search(
        log, std::regex("AudioKit: output default device( \"[^\"]*\")? on SDL's disk driver, 48000 Hz, 2 channels\n")))
        << log;
    const std::string bytes = ReadFile(m_Folder / "audio.raw");
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    // At least a second of sound.
    ASSERT_GT(samples.size(), 2u * 48000u) << log;
    EXPECT_NEAR(DominantFrequency(samples, 48000), 440.0, 2.0) << log;
}

// A fatal error on a display shows its box (the details dialog, titled "Error") and the player ends with exit code
// 1 once the box is closed; with "-no-dialogs" nothing is shown.
TEST_F(PlayerWindowTest, AFatalErrorShowsItsBoxUntilClosedButNotWithNoDialogs)
{
    fs::remove_all(m_Folder / "orbel-player_Data");
    ChildProcess shown;
    ASSERT_TRUE(shown.Start(OnDisplay("./orbel-player > run.txt 2>&1")));
    const Window box = m_Display.WaitForShownWindow("Error", 60);
    ASSERT_NE(box, 0u) << Printed();
    EXPECT_TRUE(shown.IsRunning());
    ASSERT_TRUE(m_Display.RequestClose(box));
    EXPECT_EQ(shown.Wait(60), 1) << Printed();
    EXPECT_NE(Printed().find("Fatal error: Data folder not found\nThere should be 'orbel-player_Data'\r\nfolder next "
                             "to the executable\n"),
              std::string::npos)
        << Printed();

    ChildProcess quiet;
    ASSERT_TRUE(quiet.Start(OnDisplay("./orbel-player -no-dialogs > run.txt 2>&1")));
    EXPECT_EQ(quiet.Wait(60), 1) << Printed();
    EXPECT_NE(Printed().find("Fatal error: Data folder not found\n"), std::string::npos) << Printed();
    EXPECT_EQ(m_Display.WaitForShownWindow("Error", 0), 0u);
}

// A game asking for the web camera gets the player's own dialog; a click on its "Deny" button answers the request,
// refused.
TEST_F(PlayerWindowTest, TheAuthorizationDialogAnswersARequestWithDenyWhenClicked)
{
    fs::remove_all(m_Folder / "orbel-player_Data");
    CopySampleDataWithFixtureScene(ORBEL_AUTHORIZATION_DATA);
    ChildProcess run;
    ASSERT_TRUE(run.Start(OnDisplay("./orbel-player " + std::string(kWindowOptions) + " > run.txt 2>&1")));
    const Window window = m_Display.WaitForShownWindow("Courtyard", 60);
    ASSERT_NE(window, 0u) << Printed() << Log();
    for (int i = 0; i < 600 && Log().find("Asker waits for the web camera") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(Log().find("Asker waits for the web camera: done False\n"), std::string::npos) << Log();

    // The dialog appears in the GUI pass after the request: a click before it answers nothing, so click until the
    // game hears the answer. "Deny" spans x 310-390, y 145-165 from the window's top-left corner.
    for (int i = 0; i < 100 && Log().find("Asker was answered") == std::string::npos; ++i) {
        ASSERT_TRUE(m_Display.Click(window, 350, 155));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string log = Log();
    EXPECT_NE(log.find("Asker was answered: web camera denied\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Can't add component"), std::string::npos) << log;

    ASSERT_TRUE(m_Display.RequestClose(window));
    EXPECT_EQ(run.Wait(60), 0) << Printed() << Log();
}

// A window asked for where no display opens ends the start with the reason and what to do; a batch run needs no
// display.
TEST_F(PlayerProgramTest, AWindowWithoutADisplayEndsTheStartWithTheReason)
{
    CopySampleData();
    ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X4242")) << "display :4242 is taken";
    struct Row
    {
        const char* environment;
        const char* reason;
    };
    for (const Row& row : {Row{"-u DISPLAY -u WAYLAND_DISPLAY", "neither DISPLAY nor WAYLAND_DISPLAY is set"},
                           Row{"-u WAYLAND_DISPLAY DISPLAY=:4242", "no display opened at DISPLAY \":4242\""}}) {
        SCOPED_TRACE(row.environment);
        const std::string environment = std::string("-u SDL_VIDEODRIVER ") + row.environment;
        const RunResult windowed = Run({"-nolog"}, environment);
        EXPECT_EQ(windowed.exitCode, 1) << windowed.output;
        EXPECT_NE(windowed.output.find(std::string("No display to show the game window on (") + row.reason +
                                       "): the player ends with exit code 1. Run it with -batchmode to play "
                                       "without a window.\n"),
                  std::string::npos)
            << windowed.output;
        EXPECT_NE(windowed.output.find("Fatal error: Failed to create window\n"), std::string::npos) << windowed.output;
        EXPECT_EQ(windowed.output.find("UnloadTime"), std::string::npos) << windowed.output;

        const RunResult batch = Run({"-batchmode", "-nolog"}, environment);
        EXPECT_EQ(batch.exitCode, 0) << batch.output;
        EXPECT_NE(batch.output.find("Mover quits after"), std::string::npos) << batch.output;
        EXPECT_EQ(batch.output.find("No display"), std::string::npos) << batch.output;
    }
}

// Without an EGL library SDL2's offscreen driver makes no GL window: the OpenGL core device fails, the log says
// why and which device the player takes instead, and the game still runs.
TEST_F(PlayerProgramTest, AFailedOpenGLDeviceIsLoggedWithItsReasonAndTheDeviceTaken)
{
    CopySampleData();
    const RunResult result = RunUntilLine("-nolog", kRestsInWindow, "TERM", "0",
                                          "SDL_VIDEODRIVER=offscreen SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const size_t failed =
        result.output.find("GfxDevice: OpenGL Core could not be created: SDL: failed to create a GL window: ");
    EXPECT_NE(failed, std::string::npos) << result.output;
    const size_t taken = result.output.find("GfxDevice: OpenGL Core could not be created; using Direct3D 11 instead\n");
    EXPECT_NE(taken, std::string::npos) << result.output;
    EXPECT_LT(failed, taken);
    EXPECT_NE(result.output.find("Direct3D 11 renders into an in-memory stand-in here: nothing is drawn on screen.\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(kRestsInWindow), std::string::npos) << result.output;
}

// The sample keeps the splash the player setting has by default: its window shows the splash's background at once,
// the first scene's scripts start no sooner than 4.5 seconds on, and then the game's own frame is shown.
TEST_F(PlayerWindowTest, TheWindowedSampleOpensWithTheSplashThenItsScene)
{
    ChildProcess run;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.Start(OnDisplay("./orbel-player " + std::string(kWindowOptions) + " > run.txt 2>&1")));
    const Window window = m_Display.WaitForShownWindow("Courtyard", 60);
    ASSERT_NE(window, 0u) << Printed() << Log();
    const auto shown = std::chrono::steady_clock::now();
    bool background = false;
    while (!background && std::chrono::steady_clock::now() - shown < std::chrono::milliseconds(500)) {
        const std::vector<unsigned long> corner = m_Display.Grab(window, 4, 4, 1, 1);
        background = corner.size() == 1 && corner[0] == kSplashBackgroundPixel;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(background) << Log();
    const double keeper = SecondsUntilLogged(start, kKeeperFirstLine);
    EXPECT_GE(keeper, kSplashDuration) << Log();
    ASSERT_GT(SecondsUntilLogged(start, kRestsInWindow), 0.0) << Log();
    const Window scene = m_Display.WaitForShownWindow("Courtyard", 60);
    ASSERT_NE(scene, 0u);
    const std::vector<unsigned long> corner = m_Display.Grab(scene, 4, 4, 1, 1);
    ASSERT_EQ(corner.size(), 1u);
    EXPECT_NE(corner[0], kSplashBackgroundPixel);
    ASSERT_TRUE(m_Display.RequestClose(scene));
    EXPECT_EQ(run.Wait(60), 0) << Printed() << Log();
}

// The splash's built-in assets are outside data: a logo cut short is reported and left out, a missing text image
// shows no splash; either way the scene starts once the splash's time is over and the run ends cleanly.
TEST_F(PlayerWindowTest, ADamagedSplashLogoOrAMissingTextImageStillOpensTheScene)
{
    constexpr int64_t kSplashText = 10404;
    constexpr int64_t kSplashLogo = 23370;
    for (const bool cutLogo : {true, false}) {
        SCOPED_TRACE(cutLogo ? "cut logo" : "no text image");
        rapidjson::Document resources = ReadSampleDescription("Resources/orbel default resources");
        if (cutLogo) {
            SetField(resources, kSplashLogo, "m_Script", rapidjson::Value("twelve bytes"));
        } else {
            rapidjson::Value& objects = resources["objects"];
            for (auto object = objects.Begin(); object != objects.End(); ++object)
                if ((*object)["pathID"].GetInt64() == kSplashText) {
                    objects.Erase(object);
                    break;
                }
        }
        WriteDataFile("Resources/orbel default resources", resources);
        // The first run's log would answer for the second.
        fs::remove(m_Folder / "orbel-player_Data" / "output_log.txt");
        ChildProcess run;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(run.Start(OnDisplay("./orbel-player " + std::string(kWindowOptions) + " > run.txt 2>&1")));
        // Without the text image no splash frame is drawn; a damaged logo leaves the background and the text.
        const Window window = m_Display.WaitForShownWindow("Courtyard", 60);
        ASSERT_NE(window, 0u) << Printed() << Log();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const std::vector<unsigned long> corner = m_Display.Grab(window, 4, 4, 1, 1);
        ASSERT_EQ(corner.size(), 1u);
        EXPECT_EQ(corner[0] == kSplashBackgroundPixel, cutLogo) << std::hex << corner[0];
        EXPECT_GE(SecondsUntilLogged(start, kKeeperFirstLine), kSplashDuration) << Log();
        const std::string refused = "The splash shows no logo: the splash logo holds 12 bytes instead of 102984";
        EXPECT_EQ(Log().find(refused) != std::string::npos, cutLogo) << Log();
        ASSERT_GT(SecondsUntilLogged(start, kRestsInWindow), 0.0) << Log();
        ASSERT_TRUE(m_Display.RequestClose(m_Display.WaitForShownWindow("Courtyard", 60)));
        EXPECT_EQ(run.Wait(60), 0) << Printed() << Log();
    }
}
