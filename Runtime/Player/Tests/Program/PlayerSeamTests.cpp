// What the player program installs below it, seen by a script of the seam game (Seams/SeamScripts.cs): delayed
// destruction, the persistent data folder, the active colour space and the main display.
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {
class PlayerSeamTest : public PlayerUserDataTest
{
protected:
    // Runs the seam game whose player settings ask for the colour space ("Linear" or "Gamma") to its own end.
    RunResult RunSeamGame(const char* variant, const std::string& options)
    {
        const fs::path data = m_Folder / "orbel-player_Data";
        fs::remove_all(data);
        fs::copy(fs::path(ORBEL_SEAM_GAME_DATA) / variant, data, fs::copy_options::recursive);
        return RunToItsEnd(options);
    }

    // The value after the prefix on its own log line, or "(none)".
    static std::string LineValue(const std::string& output, const std::string& prefix)
    {
        const size_t at = output.find(prefix);
        if (at == std::string::npos)
            return "(none)";
        const size_t start = at + prefix.size();
        return output.substr(start, output.find('\n', start) - start);
    }
};

TEST_F(PlayerSeamTest, ADelayedDestroyHappensAfterItsDelay)
{
    const RunResult result = RunSeamGame("Linear", "-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    int frames = 0;
    long milliseconds = 0;
    ASSERT_EQ(std::sscanf(LineValue(result.output, "Doomed gone after ").c_str(), "%d frames and %ld ms", &frames,
                          &milliseconds),
              2)
        << result.output;
    // Loose bounds: the delay is half a second of game time, which never runs ahead of the wall clock by more than
    // the first frames' fixed step.
    EXPECT_GE(frames, 2) << result.output;
    EXPECT_GE(milliseconds, 400) << result.output;
}

// The stored start-up methods: the engine list, then the game list (a removed class skipped), all before the first
// scene's Awake; the after list once the scene is awake.
TEST_F(PlayerSeamTest, StartUpMethodsRunAroundTheFirstScenesAwake)
{
    const RunResult result = RunSeamGame("Linear", "-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    size_t at = 0;
    for (const char* line : {"Startup EngineSide\n", "Startup First\n", "Startup Second\n", "SeamReport awake\n",
                             "Startup AfterScene\n"}) {
        SCOPED_TRACE(line);
        const size_t found = result.output.find(line, at);
        ASSERT_NE(found, std::string::npos) << result.output;
        at = found;
    }
    // Once per process.
    EXPECT_EQ(result.output.find("Startup First\n", result.output.find("Startup First\n") + 1), std::string::npos);
}

// Display 0 is the main window: its client size on the offscreen GL window, nothing in batch mode, which shows none.
TEST_F(PlayerSeamTest, TheMainDisplayIsTheWindow)
{
    struct Case
    {
        const char* options;
        const char* line;
    };
    const Case cases[] = {
        {"-nolog -force-glcore -screen-fullscreen 0 -screen-width 640 -screen-height 480",
         "640 x 480, system 640 x 480, of 1"},
        {"-batchmode -nolog", "0 x 0, system 0 x 0, of 1"},
    };
    for (const Case& c : cases) {
        const RunResult result = RunSeamGame("Gamma", c.options);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(LineValue(result.output, "Main display: "), c.line) << c.options << "\n" << result.output;
    }
}

// A script's caught exception logged with its behaviour as context: the player's log prints the exception with the
// thrower's stack trace, and the log callbacks see an exception entry.
TEST_F(PlayerSeamTest, ALoggedExceptionReachesTheLogWithItsStackTrace)
{
    const RunResult result = RunSeamGame("Linear", "-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const size_t logged = result.output.find("InvalidOperationException: seam fault");
    ASSERT_NE(logged, std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Seams.SeamReport", logged), std::string::npos) << result.output;
    EXPECT_EQ(LineValue(result.output, "Logged exception reached the callbacks as "), "Exception, its trace naming the thrower")
        << result.output;
}

// The settings objects through their script members in the running player: the level switch clamps and writes
// its preference, setters keep their ranges, and refused changes leave the settings as they were.
TEST_F(PlayerSeamTest, ScriptsChangeTheSettingsWithinTheirRules)
{
    const RunResult result = RunSeamGame("Linear", "-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(LineValue(result.output, "Settings: "),
              "level 5 of 6, remembered 5; cascades 2 1 4; queued frames 10; bounces 5")
        << result.output;
    EXPECT_EQ(LineValue(result.output, "Lightmap settings: "),
              "mode ArgumentException Invalid value for lightmaps mode; element NullReferenceException Element 1 is "
              "null; 1 lightmaps as before 1")
        << result.output;
    EXPECT_EQ(LineValue(result.output, "Ambient probe: "), "a change of 1e-6 ignored, of 0.5 taken") << result.output;
    EXPECT_EQ(LineValue(result.output, "Custom reflection kept "), "True, light probes after null none")
        << result.output;
}

// Immediate-mode and target misuse: refusals raised before anything changes, errors logged once per cause.
TEST_F(PlayerSeamTest, ScriptsMisusingGraphicsAndGLAreRefusedOrToldOnce)
{
    const RunResult result = RunSeamGame("Linear", "-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(LineValue(result.output, "GL begin: "), "4 accepted; 2 OrbelException Invalid mode for GL.Begin")
        << result.output;
    EXPECT_EQ(LineValue(result.output, "GL stacks: "), "1, 1") << result.output;
    EXPECT_EQ(LineValue(result.output, "Draw mesh now without a pass: "), "1 live, 1 destroyed") << result.output;
    EXPECT_EQ(LineValue(result.output, "Blits: "),
              "ArgumentException material is null; ArgumentException material is null; ArgumentException offsets is "
              "null")
        << result.output;
    EXPECT_EQ(LineValue(result.output, "Render targets: "),
              "ArgumentException Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.; "
              "ArgumentException Graphics.SetRenderTarget called with bad depth RenderBuffer.; ArgumentException "
              "Graphics.SetRenderTarget called with bad color RenderBuffer.; target unchanged; nine with a bad ninth "
              "accepted")
        << result.output;
    EXPECT_EQ(LineValue(result.output, "Texture target without surfaces: "),
              "ArgumentException Graphics.SetRenderTarget called with bad depth RenderBuffer.; target unchanged")
        << result.output;
    EXPECT_EQ(LineValue(result.output, "Indirect draws without a buffer: "),
              "2 errors; random-write target accepted live, NullReferenceException GetRef")
        << result.output;
    EXPECT_EQ(LineValue(result.output, "Plugin event without a callback: "), "1 error") << result.output;
}

// Render textures exist on the GL core device: a script mixing screen and texture buffers is refused with each text
// before the target changes, and what it clears, runs and draws into a texture reads back. Batch mode makes none.
TEST_F(PlayerSeamTest, ScriptsDrawIntoRenderTexturesOnTheGLDevice)
{
    const RunResult batch = RunSeamGame("Gamma", "-batchmode -nolog");
    EXPECT_EQ(batch.exitCode, 0) << batch.output;
    EXPECT_EQ(LineValue(batch.output, "Texture targets: "), "none on this device") << batch.output;

    const RunResult result =
        RunSeamGame("Gamma", "-nolog -force-glcore -screen-fullscreen 0 -screen-width 640 -screen-height 480");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(LineValue(result.output, "Mixed targets: "),
              "ArgumentException Graphics.SetRenderTarget called with the color RenderBuffer array having both "
              "from-RT and from-Screen RenderBuffers.; ArgumentException Graphics.SetRenderTarget called with color "
              "RenderBuffer from screen and depth RenderBuffer from RenderTexture; ArgumentException "
              "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from "
              "RenderTexture; target unchanged")
        << result.output;
    // The background is red and the clear before blue; the seam's plain material draws white.
    EXPECT_EQ(LineValue(result.output, "Clear with sky box: "),
              "no camera (0, 0, 255), no sky (255, 0, 0), a white sky (255, 255, 255)")
        << result.output;
    EXPECT_EQ(LineValue(result.output, "Executed buffer: "), "(0, 255, 0); released NullReferenceException GetRef")
        << result.output;
    // The GUI's default half grey doubled: the white texture as it is, over the left half only.
    EXPECT_EQ(LineValue(result.output, "Drawn texture: "),
              "left (255, 255, 255), right (0, 0, 0); without a texture 1 error")
        << result.output;
    // The block as it was when the mesh was queued (green; blue came after), and the material's own white without.
    EXPECT_EQ(LineValue(result.output, "Queued mesh: "), "with a block (0, 255, 0), without (255, 255, 255)")
        << result.output;
    // Recorded green, the block blue afterwards: the buffer draws what it recorded over the red background.
    EXPECT_EQ(LineValue(result.output, "Command buffer mesh: "), "with a block (0, 255, 0)") << result.output;
}

// A script's own camera: the colour count of its target buffers is checked before the camera (told, never
// raised), a destroyed camera then raises; the batch device has no HDR targets and no deferred path; the shader
// warm-up is bound and draws nothing there. The seam game's quality level (the highest) anti-aliases.
TEST_F(PlayerSeamTest, ScriptsGiveCamerasTargetBuffersAndReadTheirHDRWarnings)
{
    const RunResult result = RunSeamGame("Linear", "-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(LineValue(result.output, "Camera target buffers: "),
              "nine accepted 1; one accepted 0; two accepted 0; destroyed with null accepted 1; destroyed with one "
              "NullReferenceException 0")
        << result.output;
    EXPECT_EQ(LineValue(result.output, "Camera HDR: "),
              "2 warning(s) on the Forward path, hdr False: HDR and MultisampleAntiAliasing (in Forward Rendering "
              "Path) is not supported. This camera will render without HDR buffers. Disable Antialiasing in the "
              "Quality settings if you want to use HDR. / HDR RenderTexture format is not supported on this platform. "
              "This camera will render without HDR buffers.")
        << result.output;
    EXPECT_EQ(LineValue(result.output, "Shader warmup on the batch device: "), "accepted") << result.output;
    EXPECT_EQ(result.output.find("Shader warmup: "), std::string::npos) << result.output;
}

TEST_F(PlayerSeamTest, ThePersistentDataPathNamesTheCompanyAndProduct)
{
    struct Case
    {
        const char* variant;
        fs::path folder;
    };
    // "Escape" names the company ".." and the product "../outside": from game data, they are cleaned into names of
    // folders below the user's data folder.
    const Case cases[] = {
        {"Linear", fs::path("Orbel Tests") / "Seam Checks"},
        {"Escape", fs::path("__") / "___outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        const RunResult result = RunSeamGame(c.variant, "-batchmode -nolog");
        EXPECT_EQ(result.exitCode, 0) << result.output;
        const fs::path expected = m_DataHome / c.folder;
        EXPECT_EQ(LineValue(result.output, "Persistent data path: "), expected.string()) << result.output;
        EXPECT_TRUE(fs::is_directory(expected));
    }
    EXPECT_FALSE(fs::exists(m_Folder / "outside"));
    EXPECT_FALSE(fs::exists(m_DataHome / "outside"));
}

TEST_F(PlayerSeamTest, TheColourSpaceFollowsThePlayerSettings)
{
    struct Case
    {
        const char* variant;
        const char* options;
        const char* colorSpace;
    };
    // The Direct3D 11 stand-in writes sRGB; the null device of batch mode does not, so linear falls back to gamma.
    const Case cases[] = {
        {"Linear", "-force-d3d11 -nolog", "1"},
        {"Gamma", "-force-d3d11 -nolog", "0"},
        {"Linear", "-batchmode -nolog", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " " + c.options);
        const RunResult result = RunSeamGame(c.variant, c.options);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(LineValue(result.output, "Active colour space: "), c.colorSpace) << result.output;
    }
}
} // namespace

namespace {
TEST_F(PlayerSeamTest, TheBuiltinTexturesExistAfterGraphicsStartUp)
{
    // The null device of batch mode and the Direct3D 11 stand-in.
    for (const char* options : {"-batchmode -nolog", "-force-d3d11 -nolog"}) {
        SCOPED_TRACE(options);
        const RunResult result = RunSeamGame("Linear", options);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        for (const char* name : {"OrbelWhite", "OrbelBlack", "OrbelBlackCube", "OrbelAttenuation"})
            EXPECT_NE(result.output.find(std::string("Built-in object: ") + name + "\n"), std::string::npos)
                << name << "\n"
                << result.output;
    }
}
} // namespace

namespace {
// The seam game's build settings list no graphics API: outside batch mode it lands on the Direct3D 11 stand-in.
TEST_F(PlayerSeamTest, DataWithoutAGraphicsAPIListLandsOnTheDirect3D11StandIn)
{
    const RunResult result = RunSeamGame("Linear", "-nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Direct3D:\n    Version:  Direct3D 11.0 [level 11.0]\n"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("OPENGL LOG: Creating"), std::string::npos) << result.output;
}
} // namespace
