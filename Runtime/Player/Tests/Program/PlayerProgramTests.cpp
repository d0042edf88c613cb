#include "Platform/Win32/SingleInstance.h"
#include "Runtime/Foundation/Utilities/ProcessorCount.h"
#include "Runtime/Player/Tests/Program/PlayerProgramFixture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

TEST_F(PlayerProgramTest, WithoutADataFolderItExplainsAndExitsWithOne)
{
    const RunResult result = Run({});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("Data folder not found"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("There should be 'orbel-player_Data'\r\nfolder next to the executable"),
              std::string::npos)
        << result.output;

    // A folder of the right name without either file does not count; nor does a folder named like the file.
    fs::create_directories(m_Folder / "orbel-player_Data" / "globalgamemanagers");
    fs::create_directories(m_Folder / "Data");
    EXPECT_EQ(Run({"-no-dialogs"}).exitCode, 1);
}

TEST_F(PlayerProgramTest, DataFolderCandidatesInOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> folders; // (folder, file that makes it count or "")
        const char* chosen;
    };
    const Case cases[] = {
        {"own folder before Data",
         {{"orbel-player_Data", "globalgamemanagers"}, {"Data", "globalgamemanagers"}},
         "orbel-player_Data"},
        {"the archive alone counts",
         {{"orbel-player_Data", "data.orbel3d"}, {"Data", "globalgamemanagers"}},
         "orbel-player_Data"},
        {"an own folder without data is skipped", {{"orbel-player_Data", ""}, {"Data", "data.orbel3d"}}, "Data"},
        {"DataSource before Data",
         {{"Data", "globalgamemanagers"}, {"DataSource", "globalgamemanagers"}},
         "DataSource"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (const char* folder : {"orbel-player_Data", "DataSource", "Data"})
            fs::remove_all(m_Folder / folder);
        for (const auto& [folder, marker] : test.folders) {
            if (*marker)
                MakeDataFolder(folder, marker);
            else
                WriteFile(m_Folder / folder / "output_log.txt", "old log");
        }
        ExpectEngineStartRefused(Run({}));
        // The chosen folder's old log is deleted at start-up; the others stay.
        for (const auto& [folder, marker] : test.folders)
            EXPECT_EQ(OldLogRemains(folder), std::string(folder) != test.chosen) << folder;
    }
}

TEST_F(PlayerProgramTest, LogFileOptions)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        std::string environment;
        std::vector<std::string> deleted;
        std::vector<std::string> kept;
    };
    const std::string dataLog = "orbel-player_Data/output_log.txt";
    const Case cases[] = {
        {"default", {}, "", {dataLog}, {"custom.txt", "env.txt"}},
        {"nolog", {"-nolog"}, "", {}, {dataLog, "custom.txt", "env.txt"}},
        {"logfile", {"-logfile", "custom.txt"}, "", {"custom.txt"}, {dataLog, "env.txt"}},
        {"environment over logfile",
         {"-logfile", "custom.txt"},
         "ORBEL_LOG_FILE=env.txt",
         {"env.txt"},
         {dataLog, "custom.txt"}},
        {"environment over default", {}, "ORBEL_LOG_FILE=env.txt", {"env.txt"}, {dataLog, "custom.txt"}},
        {"nolog wins over environment", {"-nolog"}, "ORBEL_LOG_FILE=env.txt", {}, {dataLog, "env.txt"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MakeDataFolder("orbel-player_Data");
        for (const char* file : {"custom.txt", "env.txt"})
            WriteFile(m_Folder / file, "old log");
        ExpectEngineStartRefused(Run(test.arguments, test.environment));
        for (const std::string& file : test.deleted)
            EXPECT_FALSE(fs::exists(m_Folder / file)) << file;
        for (const std::string& file : test.kept)
            EXPECT_TRUE(fs::exists(m_Folder / file)) << file;
    }
}

TEST_F(PlayerProgramTest, LogPathsThatAreNotRegularFilesAreLeftAlone)
{
    MakeDataFolder("orbel-player_Data");
    WriteFile(m_Folder / "victim.txt", "keep me");
    fs::remove(m_Folder / "orbel-player_Data" / "output_log.txt");
    fs::create_symlink(m_Folder / "victim.txt", m_Folder / "orbel-player_Data" / "output_log.txt");
    fs::create_directories(m_Folder / "folder.txt");

    ExpectEngineStartRefused(Run({}));
    EXPECT_TRUE(fs::is_symlink(m_Folder / "orbel-player_Data" / "output_log.txt"));
    EXPECT_EQ(ReadFile(m_Folder / "victim.txt"), "keep me");

    // The cleaned log opens a new or regular file only: never through a link, never a folder.
    fs::create_symlink(m_Folder / "victim.txt", m_Folder / "cleaned-link.txt");
    ExpectEngineStartRefused(Run({"-nolog", "-cleanedLogFile", "cleaned-link.txt"}));
    EXPECT_EQ(ReadFile(m_Folder / "victim.txt"), "keep me");
    ExpectEngineStartRefused(Run({"-nolog", "-cleanedLogFile", "folder.txt"}));
    EXPECT_TRUE(fs::is_directory(m_Folder / "folder.txt"));

    WriteFile(m_Folder / "cleaned.txt", "stale text");
    ExpectEngineStartRefused(Run({"-nolog", "-cleanedLogFile", "cleaned.txt"}));
    EXPECT_EQ(ReadFile(m_Folder / "cleaned.txt").find("stale text"), std::string::npos);
    ExpectEngineStartRefused(Run({"-nolog", "-cleanedLogFile", "new.txt"}));
    EXPECT_TRUE(fs::is_regular_file(m_Folder / "new.txt"));
}

TEST_F(PlayerProgramTest, ASecondInstanceWithSingleInstanceEndsQuietly)
{
    MakeDataFolder("orbel-player_Data");
    const std::string runtimeFolder = "XDG_RUNTIME_DIR=" + m_Folder.string();
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = previous ? previous : "";
    setenv("XDG_RUNTIME_DIR", m_Folder.c_str(), 1);
    {
        SingleInstance running(MakeSingleInstanceName((m_Folder / "orbel-player").c_str()).c_str());
        ASSERT_FALSE(running.IsAnotherInstanceRunning());
        // A holder without a window yet does not stop the start.
        ExpectEngineStartRefused(Run({"-single-instance"}, runtimeFolder));
        WriteFile(m_Folder / "orbel-player_Data" / "output_log.txt", "old log");
        ASSERT_TRUE(running.StartListening());
        const RunResult second = Run({"-single-instance"}, runtimeFolder);
        EXPECT_EQ(second.exitCode, 0) << second.output;
        // It stopped before the data folder and the log, and asked the running one for its window.
        EXPECT_TRUE(OldLogRemains("orbel-player_Data"));
        EXPECT_TRUE(running.HandleIdentityMessages());
    }
    ExpectEngineStartRefused(Run({"-single-instance"}, runtimeFolder));
    EXPECT_FALSE(OldLogRemains("orbel-player_Data"));
    if (previous)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(PlayerProgramTest, TheManagedRuntimeStartsFromTheDataFolder)
{
    MakeDataFolder("orbel-player_Data");
    const std::string data = (m_Folder / "orbel-player_Data").string();
    RunResult result = Run({"-nolog"});
    ExpectEngineStartRefused(result);
    for (const std::string& line : {"Mono path[0] = '" + data + "/Managed'\n", "Mono path[1] = '" + data + "/Mono'\n",
                                    "Mono config path = '" + data + "/Mono/etc'\n"})
        EXPECT_NE(result.output.find(line), std::string::npos) << line << result.output;

    // A runtime library shipped in the data folder is the one loaded; one that cannot be loaded ends the start-up.
    WriteFile(m_Folder / "orbel-player_Data" / "Mono" / "mono.dll", "not a library");
    result = Run({"-nolog"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("Failed to load mono"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Unable to load mono library from \"" + data +
                                 "/Mono/mono.dll\" (error = " + std::to_string(ENOEXEC) + ")."),
              std::string::npos)
        << result.output;
}

namespace {
// The lines every sample run prints on its way up. Batch mode keeps the null device; otherwise the sample's API
// list (OpenGL core) selects the OpenGL core device, on Mesa headless.
void ExpectSampleStartUp(const std::string& output, const std::string& options)
{
    const bool batch = options.find("-batchmode") != std::string::npos;
    for (const char* line : {"Initialize engine version: 5.0.0.a1\n", "UnloadTime: "})
        EXPECT_NE(output.find(line), std::string::npos) << line << output;
    const std::vector<const char*> device =
        batch ? std::vector<const char*>{"NullGfxDevice:\n", "    Version:  NULL 1.0 [1.0]\n",
                                         "    Renderer: Null Device\n", "    Vendor:   Orbel\n"}
              : std::vector<const char*>{"OPENGL LOG: Creating OpenGL 4.5 graphics device\n", "Version:  OpenGL 4.5"};
    for (const char* line : device)
        EXPECT_NE(output.find(line), std::string::npos) << line << output;
    EXPECT_EQ(output.find(batch ? "OPENGL LOG: Creating" : "NullGfxDevice:\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Direct3D:\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Failed"), std::string::npos) << output;
    // Input starts with the main window (SDL2's events with it); a batch run has none.
    EXPECT_EQ(output.find("<RI> Input initialized.\r\n") != std::string::npos, !batch) << output;
    EXPECT_EQ(output.find("failed to start input"), std::string::npos) << output;
}

// The mover's own fields as its scene description gives them.
struct MoverFields
{
    float speed = 0.0f;
    int frameCount = 0;
};

MoverFields ReadMoverFieldsFromScene()
{
    rapidjson::Document scene;
    scene.Parse(ReadFile(ORBEL_SAMPLE_SCENE_DESCRIPTION).c_str());
    MoverFields fields;
    if (scene.HasParseError() || !scene.IsObject() || !scene.HasMember("objects"))
        return fields;
    for (const auto& object : scene["objects"].GetArray()) {
        if (!object.HasMember("fields") || !object["fields"].HasMember("speed"))
            continue;
        fields.speed = object["fields"]["speed"].GetFloat();
        fields.frameCount = object["fields"]["frameCount"].GetInt();
    }
    return fields;
}

// The x of each "Mover frame <n> at (x, y, z)" line, in order.
std::vector<double> LoggedMoverX(const std::string& output)
{
    std::vector<double> positions;
    const std::string line = "Mover frame ";
    for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1)) {
        const size_t open = output.find(" at (", at);
        if (open == std::string::npos)
            break;
        positions.push_back(std::strtod(output.c_str() + open + 5, nullptr));
    }
    return positions;
}
} // namespace

// A batch run quits by itself after the scene's frame count; in a window the mover rests after it and the game
// goes on until the window is closed (here by SIGTERM, which closes it the same way), when the quit sequence tells
// the script.
TEST_F(PlayerProgramTest, TheSampleScriptMovesItsObjectThenQuitsInBatchModeOrRestsInAWindow)
{
    CopySampleData();
    const MoverFields fields = ReadMoverFieldsFromScene();
    ASSERT_GT(fields.frameCount, 0);
    ASSERT_NE(fields.speed, 0.0f);
    // Logged every 30 frames; the fields must give at least two such lines.
    ASSERT_GE(fields.frameCount, 60);
    for (const char* options : {"-batchmode -nolog", "-nolog"}) {
        SCOPED_TRACE(options);
        const bool batch = std::string(options).find("-batchmode") != std::string::npos;
        const std::string frames = std::to_string(fields.frameCount) + " frames";
        // A safety limit only: the script's quit must end the run well before it.
        const RunResult result = batch ? RunToItsEnd(options) : RunUntilLine(options, kRestsInWindow, "TERM", "0.3");
        EXPECT_EQ(result.exitCode, 0) << result.output;
        const std::string& output = result.output;
        ExpectSampleStartUp(output, options);
        EXPECT_NE(output.find("Mover started on (3.0, 0.0, -1.0) with speed " +
                              std::to_string(static_cast<int>(fields.speed * 100)) + "/100 for " +
                              std::to_string(fields.frameCount) + " frames\n"),
                  std::string::npos)
            << output;
        // The device the script sees: a batch run's null device, shader model 2.0, no worker thread; a window's is
        // another kind.
        if (batch)
            EXPECT_NE(output.find("System: device type 4, shader level 20, multi-threaded False\n"), std::string::npos)
                << output;
        else
            EXPECT_EQ(output.find("System: device type 4,"), std::string::npos) << output;
        EXPECT_NE(output.find("System: device type "), std::string::npos) << output;
        // Seeded draws of Random.Range(0, 1000) worked from seed 42, and the active scene of the build.
        uint32_t words[4] = {42u, 0, 0, 0};
        for (int i = 1; i < 4; ++i)
            words[i] = words[i - 1] * 1812433253u + 1u;
        uint32_t draws[2];
        for (uint32_t& draw : draws) {
            const uint32_t t = words[0] ^ (words[0] << 11);
            words[0] = words[1];
            words[1] = words[2];
            words[2] = words[3];
            words[3] = words[3] ^ (words[3] >> 19) ^ t ^ (t >> 8);
            draw = words[3] % 1000u;
        }
        EXPECT_NE(output.find("Mover drew " + std::to_string(draws[0]) + " and " + std::to_string(draws[1]) +
                              " in scene Courtyard (build index 0 of 1)\n"),
                  std::string::npos)
            << output;
        const std::vector<double> positions = LoggedMoverX(output);
        ASSERT_EQ(positions.size(), static_cast<size_t>(fields.frameCount / 30)) << output;
        for (size_t index = 1; index < positions.size(); ++index)
            EXPECT_NEAR(positions[index] - positions[index - 1], 30.0 * fields.speed, 0.11) << output;
        const size_t quit = output.find(batch ? "Mover quits after " + frames + "\n"
                                              : "Mover rests after " + frames + "; close the window to quit\n");
        EXPECT_NE(quit, std::string::npos) << output;
        // Only a window's close tells the script of the quit; a batch run's script said why it ends.
        EXPECT_EQ(output.find("Mover heard the quit in frame ", quit) != std::string::npos, !batch) << output;
        EXPECT_EQ(output.find(batch ? "Mover rests after" : "Mover quits after"), std::string::npos) << output;
        // Start is a coroutine: Start precedes the first Update and a null yield resumes after the next frame's.
        const size_t resumed = output.find("Mover resumed after frame 2\n");
        const size_t waited = output.find("Mover waited\n");
        EXPECT_NE(resumed, std::string::npos) << output;
        EXPECT_LT(resumed, waited) << output;
        EXPECT_LT(waited, quit) << output;
        // The camera's render calls the script's OnRenderObject. A batch run renders no on-screen camera: its only
        // render is the one the lookout asks of the main camera in its third frame, none in the first two.
        const std::string drawnLine = "Mover drawn by a camera after frame ";
        const size_t drawn = output.find(drawnLine);
        ASSERT_NE(drawn, std::string::npos) << output;
        EXPECT_LT(drawn, quit) << output;
        if (batch) {
            EXPECT_GE(std::atoi(output.c_str() + drawn + drawnLine.size()), 2) << output;
        }
        EXPECT_EQ(output.find("Mover frame", quit), std::string::npos) << output;
    }
}

// libcurl and SDL are loaded at their first call: a batch run of a game that quits in its first frame, which opens
// no window, audio device, controller or download, loads neither of them nor what they need. (The sample's own run
// loads both: its script downloads and sets a cursor.)
TEST_F(PlayerProgramTest, ABatchRunLoadsNeitherTheDownloadNorTheWindowLibraries)
{
    CopySampleDataWithFixtureScene(ORBEL_CACHE_QUIT_DATA);
    const RunResult result = Run({"-batchmode", "-nolog"}, "LD_DEBUG=files LD_DEBUG_OUTPUT=loader");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("QuitEarly cache ready "), std::string::npos) << result.output;
    std::string loaded;
    for (const auto& entry : fs::directory_iterator(m_Folder))
        if (entry.path().filename().string().rfind("loader.", 0) == 0)
            loaded += ReadFile(entry.path());
    ASSERT_NE(loaded.find("libmonosgen-2.0.so"), std::string::npos) << "no loader record: " << loaded.size();
    for (const char* library : {"libcurl.so", "libSDL2", "libpulse.so", "libldap"})
        EXPECT_EQ(loaded.find(std::string("file=") + library), std::string::npos) << library << " was loaded";
}

namespace {
std::string FormatVector(const rapidjson::Value& vector)
{
    char text[96];
    std::snprintf(text, sizeof(text), "(%.1f, %.1f, %.1f)", vector["x"].GetDouble(), vector["y"].GetDouble(),
                  vector["z"].GetDouble());
    return text;
}

// The line the mover logs on waking, made from its list, reference and nested fields as the scene gives them.
std::string ExpectedMoverContainersLine()
{
    rapidjson::Document scene;
    scene.Parse(ReadFile(ORBEL_SAMPLE_SCENE_DESCRIPTION).c_str());
    if (scene.HasParseError() || !scene.IsObject() || !scene.HasMember("objects"))
        return "<no scene>";
    const rapidjson::Value* mover = nullptr;
    for (const auto& object : scene["objects"].GetArray())
        if (object.HasMember("fields") && object["fields"].HasMember("waypoints"))
            mover = &object["fields"];
    if (!mover)
        return "<no mover>";
    const auto& waypoints = (*mover)["waypoints"];
    const int64_t lampPathID = (*mover)["lamp"]["m_PathID"].GetInt64();
    std::string lamp = "<no lamp>";
    for (const auto& object : scene["objects"].GetArray())
        if (object["pathID"].GetInt64() == lampPathID)
            lamp = FormatVector(object["fields"]["m_LocalPosition"]);
    return "Mover has " + std::to_string(waypoints.Size()) + " waypoints from " + FormatVector(waypoints[0]) +
           " to " + FormatVector(waypoints[waypoints.Size() - 1]) + ", lamp at " + lamp + ", note \"" +
           (*mover)["note"]["text"].GetString() + "\" x" + std::to_string((*mover)["note"]["count"].GetInt()) + "\n";
}
} // namespace

TEST_F(PlayerProgramTest, TheSampleScriptReadsItsListReferenceAndNestedFields)
{
    CopySampleData();
    const std::string expected = ExpectedMoverContainersLine();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(expected), std::string::npos) << expected << "\n" << result.output;
    // Batch mode renders no display, so the HUD's GUI overlay never repaints.
    EXPECT_EQ(result.output.find("Overlay GUI"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Overlay window"), std::string::npos) << result.output;
}

// The lamp post's keeper script uses the game object, transform, behaviour, camera, time, bundle, file and light
// members; a layer out of range from the script is reported and changes nothing.
TEST_F(PlayerProgramTest, TheSampleKeeperFindsMovesInvokesAndWatchesTheClock)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string& output = result.output;
    size_t previous = 0;
    for (const char* line : {
             "Keeper found Bench and tagged Lamp Post\n",
             "A game object can only be in one layer. The layer needs to be in the range [0...31]",
             "Keeper layer 3\n",
             "Keeper hung Lantern at (2.0, 2.0, 1.0) facing (0.3, -0.7, -0.7), found again: True\n",
             "Keeper put out the lantern: False\n",
             "Keeper's view comes from the main camera at (0.0, 4.0, -10.0)\n",
             // A batch run has the main window's display only.
             "Keeper displays 1\n",
             // A batch run starts no SDL2: no joysticks.
             "Keeper joysticks 0\n",
             // The identifier's length only; nothing answers the advertising identifier here.
             "Keeper device id has 40 digits, advertising id pending\n",
             // Nor an input layer: no mouse, no touches.
             "Keeper mouse present False, touches 0\n",
             // An HTML colour text parsed by the engine; this player keeps no crash reports.
             "Keeper parsed #FFA500: True (255, 165, 0, 255), crash reports 0\n",
             // The StreamingAssets bundle, LZMA-streamed: converted into memory, read, and unloaded again.
             "Keeper bundle courtyard.bundle: 1 asset, greeting Hello from the bundle\n",
             // A plain file under StreamingAssets, read by the script through the base library.
             "Keeper notes: The keeper lights the lamp at dusk and rings the bell at nine.\n",
             "Keeper rang 0 frame later and lit the lantern: True\n",
             // A light made by the script, its values kept in range; the scene's lamp is the other point light.
             "Keeper lit the lantern: Point, intensity 8 (asked 10), spot angle 179 (asked 200), 2 point lights on "
             "layer 0\n",
             "Keeper watched 2 frames; time moved True, scale 1, fixed step 20 ms\n",
             // Disabled for three frames: no Update runs until the frame after it is enabled again.
             "Keeper rests: enabled False, active and enabled False\n",
             "Keeper back on its rounds 4 frames after it rested: enabled True, active and enabled True\n",
         }) {
        const size_t at = output.find(line, previous);
        EXPECT_NE(at, std::string::npos) << line << "\n" << output;
        if (at != std::string::npos)
            previous = at;
    }
    // The same bundle loaded again by the background loader once the first load gave it back.
    const size_t first = output.find("Keeper bundle courtyard.bundle: 1 asset");
    const size_t again = output.find("Bundle extras: greeting says Hello from the bundle\n");
    EXPECT_NE(again, std::string::npos) << output;
    EXPECT_LT(first, again) << output;
    EXPECT_EQ(output.find("Bundle extras missing"), std::string::npos) << output;
}

// The lifting clip's bar height: keys 0 at 0 s and 2 at 1 s with flat tangents, held after its end.
static float GateLiftHeight(float time)
{
    const float t = std::clamp(time, 0.0f, 1.0f);
    return 2.0f * t * t * (3.0f - 2.0f * t);
}

// The gate's keeper reads the clip its field names in the shared assets: the length and rate the data writer
// baked into it; and the clips of the controller the writer compiled, in the order its states use them. The
// gate's Animator has bound an override of that controller by the keeper's Start, and the parameter the keeper sets
// in its tenth frame takes the state machine to "Up", which plays the override's lifting clip; the bar climbs to the
// top (the run waits for it), and half-way up the clip's event calls the keeper's method with its float. The banner
// skinned to the gate and the bar has stretched with it: the top of its bounds, which follow its bones every frame, is
// the bar's height.
static void ExpectTheGateRaised(const RunResult& result)
{
    EXPECT_EQ(result.exitCode, 0) << result.output;
    size_t previous = 0;
    for (const char* line :
         {"Gate clip GateRaise lasts 1.00 s at 60 fps\n", "Gate controller plays GateDown, GateRaise\n",
          "Gate built an avatar: valid True, human False\n",
          "HumanTrait 92 muscles, 54 bones, 15 required; parent of Left Thumb Proximal is LeftHand\n",
          "AvatarBuilder 'Gate': Required human bone 'Hips' not found\n",
          "Gate animator enabled True, initialized True, watched by Main Camera\n", "Gate state Up plays GateLift\n",
          "Gate raise starts at ", "Gate bar at height ", "Gate event BarHalfway at 0.50, float 1.00\n",
          "Gate bar reached 2.00\n", "Gate recorder from 0.00 to ", "Banner reaches 2.00\n"}) {
        const size_t at = result.output.find(line, previous);
        EXPECT_NE(at, std::string::npos) << line << "\n" << result.output;
        if (at != std::string::npos)
            previous = at;
    }
    // Every height logged on the way lies above the one before.
    float last = 0.0f;
    int heights = 0;
    for (size_t at = 0; (at = result.output.find("Gate bar at height ", at)) != std::string::npos; ++heights) {
        at += std::strlen("Gate bar at height ");
        const float height = std::stof(result.output.substr(at, 8));
        EXPECT_GT(height, last) << result.output;
        last = height;
    }
    EXPECT_GE(heights, 2) << result.output;
    // The raise starts some frames into the recording, which then runs to the top: to at least the height 1.995,
    // which the lifting clip reaches 0.971 s in, and less than half a second past the raise's second. Played back
    // at 0.5 s, the bar stands where the clip put it 0.5 - start s in (at the bottom if the raise started later, as on
    // a slow machine, where the first ten frames take longer). Both figures are hundredths: the bound allows
    // their rounding over the clip's steepest slope (3 a second), under half the bar's rise there in 1/60 s.
    const char raise[] = "Gate raise starts at ";
    const size_t raiseLine = result.output.find(raise);
    float start = -1.0f;
    if (raiseLine != std::string::npos) {
        EXPECT_EQ(std::sscanf(result.output.c_str() + raiseLine + std::strlen(raise), "%f s of the recording", &start),
                  1)
            << result.output;
    }
    const char recorder[] = "Gate recorder from 0.00 to ";
    const size_t line = result.output.find(recorder);
    float stop = -1.0f;
    float bar = -1.0f;
    if (line != std::string::npos) {
        EXPECT_EQ(std::sscanf(result.output.c_str() + line + std::strlen(recorder), "%f s; at 0.50 s the bar is at %f",
                              &stop, &bar),
                  2)
            << result.output;
    }
    EXPECT_GT(start, 0.0f) << result.output;
    EXPECT_EQ(result.output.find(raise, raiseLine + 1), std::string::npos) << "told once\n" << result.output;
    EXPECT_GE(stop - start, 0.96f) << result.output;
    EXPECT_LT(stop - start, 1.5f) << result.output;
    EXPECT_NEAR(bar, GateLiftHeight(0.5f - start), 3.0f * 0.005f + 0.005f + 0.002f) << result.output;
    // Once: the clip plays to its end without looping.
    const size_t event = result.output.find("Gate event ");
    EXPECT_EQ(result.output.find("Gate event ", event + 1), std::string::npos) << result.output;
    for (const char* fault : {"does not exist", "muscle clip", "damaged", "Mismatched serialization", "out of memory",
                              "Failed to call AnimationEvent"})
        EXPECT_EQ(result.output.find(fault), std::string::npos) << fault << "\n" << result.output;
}

// Before the gate plays, its keeper samples the raising clip half-way onto it: the bar stands at half the top,
// then the Animator poses it from its own state again, so the raise starts from the bottom.
static void ExpectTheGateSampledBeforeItPlays(const RunResult& result)
{
    const char sampled[] = "Gate sampled GateRaise at 0.50 s: bar at 1.00\n";
    const size_t line = result.output.find(sampled);
    ASSERT_NE(line, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(sampled, line + 1), std::string::npos) << result.output;
    EXPECT_LT(line, result.output.find("Gate animator enabled")) << result.output;
    const size_t height = result.output.find("Gate bar at height ", line);
    ASSERT_NE(height, std::string::npos) << result.output;
    EXPECT_LT(std::stof(result.output.substr(height + std::strlen("Gate bar at height "), 8)), 1.0f) << result.output;
}

TEST_F(PlayerProgramTest, TheSampleGateKeeperReadsItsClipAndControllerAndRaisesTheGate)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    ExpectTheGateRaised(result);
    ExpectTheGateSampledBeforeItPlays(result);
}

// Under a limit on its address space (about 1.9 GiB, less than the player maps without one) the animation data
// still loads and plays: its memory is mapped as it is used, not set aside at once.
TEST_F(PlayerProgramTest, TheSampleGateRisesUnderAnAddressSpaceLimit)
{
#if defined(ORBEL_ADDRESS_SANITIZER) || defined(ORBEL_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizer's shadow memory takes terabytes of address space: no such limit can apply";
#endif
    CopySampleData();
    ExpectTheGateRaised(RunCommand(
        "sh -c 'ulimit -v 2000000 && exec timeout -s KILL 60 ./orbel-player -batchmode -nolog' > output.txt 2>&1"));
}

TEST_F(PlayerProgramTest, ForcingOpenGLSelectsTheLegacyDevice)
{
    CopySampleData();
    // Renderer kind 0 is created on a compatibility context; the core device is not asked.
    const RunResult result = RunUntilLine("-nolog -force-opengl", kRestsInWindow);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const size_t forced = result.output.find("Forcing GfxDevice: OpenGL\n");
    EXPECT_NE(forced, std::string::npos) << result.output;
    EXPECT_NE(result.output.find("OpenGL:\n    Version:  OpenGL ", forced), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("OPENGL LOG: Creating OpenGL 4.5 graphics device\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(kRestsInWindow), std::string::npos) << result.output;
}

// A forced core level, headless: created on Mesa, the script runs through its frames, the window's close quits
// and the process ends cleanly after the device and the memory system are gone (the driver's libraries still run
// their exit handlers).
TEST_F(PlayerProgramTest, TheSampleRunsOnTheOpenGLCoreDeviceUntilItsWindowCloses)
{
    CopySampleData();
    const RunResult result = RunUntilLine("-nolog -force-glcore", kRestsInWindow);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const size_t created = result.output.find("OPENGL LOG: Creating OpenGL 4.5 graphics device\n");
    EXPECT_NE(created, std::string::npos) << result.output;
    // A windowed run on more than one processor draws on the worker thread.
    if (GetProcessorCount() > 1) {
        EXPECT_NE(result.output.find("GfxDevice: creating device client; threaded=1\n"), std::string::npos)
            << result.output;
        EXPECT_NE(result.output.find(", multi-threaded True\n"), std::string::npos) << result.output;
    }
    EXPECT_NE(result.output.find("Mover heard the quit", result.output.find(kRestsInWindow, created)),
              std::string::npos)
        << result.output;
    // The HUD's OnGUI gets its layout and repaint after the cameras, with the same control ID in both, said once.
    const std::string overlay = "Overlay GUI Layout then Repaint, control ID stable: True";
    const size_t said = result.output.find(overlay);
    EXPECT_NE(said, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(overlay, said + 1), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("control ID stable: False"), std::string::npos) << result.output;
    // The overlay's padded style measures its text through the built-in font, once: both sides above the padding.
    const std::string box = "Overlay box measures ";
    const size_t measured = result.output.find(box);
    ASSERT_NE(measured, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(box, measured + 1), std::string::npos) << result.output;
    float width = 0.0f, height = 0.0f;
    ASSERT_EQ(std::sscanf(result.output.c_str() + measured + box.size(), "%f x %f", &width, &height), 2)
        << result.output;
    EXPECT_GT(width, 12.0f) << result.output;
    EXPECT_GT(height, 12.0f) << result.output;
    // Its window's function runs on every pass and says where it drew on its first repaint, once.
    const std::string window = "Overlay window 7 drawn at (4, 116), 80 x 56";
    const size_t drawn = result.output.find(window);
    EXPECT_NE(drawn, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(window, drawn + 1), std::string::npos) << result.output;
    // Its button takes the game skin of the built-in resources, whose button style it names on its first repaint.
    const std::string skin = "Overlay skin GameSkin, button style button\n";
    const size_t skinned = result.output.find(skin);
    EXPECT_NE(skinned, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(skin, skinned + 1), std::string::npos) << result.output;
}

// "-force-gfx-st": the device client without a worker forwards to the OpenGL core device on the main thread; the
// same run ends the same way.
TEST_F(PlayerProgramTest, TheSampleRunsThroughTheDeviceClientWithoutAWorker)
{
    CopySampleData();
    const std::string line = "GfxDevice: creating device client; threaded=0\n";
    const RunResult result = RunUntilLine("-nolog -force-glcore -force-gfx-st", kRestsInWindow);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const size_t made = result.output.find(line);
    EXPECT_NE(made, std::string::npos) << result.output;
    EXPECT_NE(result.output.find("OPENGL LOG: Creating OpenGL 4.5 graphics device\n", made), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Mover heard the quit", result.output.find(kRestsInWindow)), std::string::npos)
        << result.output;
}

TEST_F(PlayerProgramTest, TheSampleRunsUntilClosed)
{
    CopySampleData();
    // Without its script assembly the sample's behaviour has no script, so nothing quits and the run goes on
    // until it is closed.
    fs::remove(m_Folder / "orbel-player_Data" / "Managed" / "SampleScripts.dll");
    // Without "-batchmode" the main window (a stand-in record) takes the close the same way.
    for (const auto& [signal, options] :
         {std::pair{"TERM", "-batchmode -nolog"}, std::pair{"INT", "-batchmode -nolog"}, std::pair{"TERM", "-nolog"}}) {
        SCOPED_TRACE(std::string(signal) + " " + options);
        const RunResult result = RunUntilSignal(signal, options);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        ExpectSampleStartUp(result.output, options);
        EXPECT_EQ(result.output.find("Mover started"), std::string::npos) << result.output;
    }
}

TEST_F(PlayerProgramTest, BrokenSampleDataEndsTheStartUpWithOne)
{
    CopySampleData();
    const fs::path managers = m_Folder / "orbel-player_Data" / "globalgamemanagers";
    const std::string bytes = ReadFile(managers);

    // Cut short in its object data.
    WriteFile(managers, bytes.substr(0, bytes.size() / 2));
    RunResult result = Run({"-batchmode", "-nolog"});
    ExpectEngineStartRefused(result);

    // Missing, with the archive making the folder count.
    fs::remove(managers);
    WriteFile(m_Folder / "orbel-player_Data" / "data.orbel3d", "");
    result = Run({"-batchmode", "-nolog"});
    ExpectEngineStartRefused(result);
    EXPECT_NE(result.output.find("No GlobalGameManagers file was found, quitting player!\n"), std::string::npos)
        << result.output;
}
