#include "Runtime/Player/Tests/Engine/EngineFixture.h"

#include "Platform/Input/SDLInput.h"
#include "Platform/Win32/BatchModeWindow.h"
#include "Platform/Win32/WGL.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/ParticlesModuleInterface.h"
#include "Runtime/Loading/LoadingServices.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/Settings/QualitySettings.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <unistd.h>

namespace {
void CountQuitting()
{
    LogEvent("quitting");
}
void MarkBeforeCleanup()
{
    LogEvent("before clean-up");
}
void MarkAfterCleanup()
{
    LogEvent("after clean-up");
}

// Stands in for the audio module while it lives and logs the calls the player makes; the module the engine
// started comes back when it goes.
class RecordingAudioModule : public AudioModuleInterface
{
public:
    RecordingAudioModule() : m_Started(GetAudioModuleInterface()) { SetAudioModuleInterface(this); }
    ~RecordingAudioModule() override { Restore(); }
    void Restore()
    {
        if (GetAudioModuleInterface() == this)
            SetAudioModuleInterface(m_Started);
    }

    void SetApplicationPaused(bool paused) override { LogEvent(paused ? "audio paused" : "audio resumed"); }
    void UpdateAudioBehaviours() override { LogEvent("audio behaviours"); }
    void Update() override { LogEvent("audio update"); }
    void StopVideoTextures() override { LogEvent("audio stop video textures"); }
    void UpdateVideoTextures() override { LogEvent("audio video textures"); }
    int GetOutputDriverCount() override { return 0; }

private:
    AudioModuleInterface* m_Started;
};

// Stands in for the particles module while it lives and logs its one call.
class RecordingParticlesModule : public ParticlesModuleInterface
{
public:
    RecordingParticlesModule() : m_Started(GetParticlesModuleInterface()) { SetParticlesModuleInterface(this); }
    ~RecordingParticlesModule() override
    {
        if (GetParticlesModuleInterface() == this)
            SetParticlesModuleInterface(m_Started);
    }
    void SyncJobs() override { LogEvent("particles sync"); }

private:
    ParticlesModuleInterface* m_Started;
};
} // namespace

TEST_F(PlayerEngineTest, StartsOnTheSampleAndInitialisesGraphicsOnce)
{
    ReportCapture capture;
    ASSERT_TRUE(StartEngine());
    EXPECT_NE(GetPlayerSettings(), nullptr);
    EXPECT_EQ(GetPlayerSettings()->productName, "Courtyard");
    // Relative data paths resolve in the data folder.
    EXPECT_EQ(std::string(GetFileSystem()->GetCurrentDirectory()), m_Folder.string());

    EXPECT_TRUE(InitializeEngineGraphics());
    const std::string& output = capture.Finish();
    EXPECT_EQ(output.find("Initialize engine version: 5.0.0.a1\n"), output.rfind("Initialize engine version: "));
    EXPECT_NE(output.find("Initialize engine version: 5.0.0.a1\n"), std::string::npos) << output;
    EXPECT_EQ(CountEvents("device create batch"), 1);
}

TEST_F(PlayerEngineTest, StartUpGivesTheDebuggerPromptThatTheScriptingRuntimeThenSkips)
{
    if (isatty(STDIN_FILENO))
        GTEST_SKIP() << "an interactive run waits for Enter";
    setenv("ORBEL_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "", 1);
    ReportCapture capture;
    const bool started = StartEngine();
    // The scripting runtime's start-up asks again; the prompt is once per process.
    GiveChanceToAttachDebugger();
    const std::string output = capture.Finish();
    unsetenv("ORBEL_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
    ASSERT_TRUE(started) << output;
    // A second run of this test in the same process (the only one here that sets the variable) sees no prompt.
    static bool s_Shown = false;
    const std::string prompt = "You can attach a debugger now if you want";
    const size_t at = output.find(prompt);
    if (s_Shown) {
        EXPECT_EQ(at, std::string::npos) << output;
        return;
    }
    s_Shown = true;
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find(prompt, at + 1), std::string::npos) << output;
}

TEST_F(PlayerEngineTest, StartUpFailuresGiveTheirTexts)
{
    struct Case
    {
        const char* name;
        std::function<void(RecordingShellDevice&, const std::filesystem::path&)> breakIt;
        const char* logged;
    };
    const Case cases[] = {
        {"no device", [](RecordingShellDevice& device, const std::filesystem::path&) { device.failCreation = true; },
         "PlayerInitEngineGraphics: InitializeEngineGraphics failed\n"},
        {"GPU below the minimum",
         [](RecordingShellDevice& device, const std::filesystem::path&) { device.gpuShortfall = "Too old"; },
         "PlayerInitEngineGraphics: GPU not supported; Too old\n"},
        // Last: the file stays removed.
        {"no global managers",
         [](RecordingShellDevice&, const std::filesystem::path& folder) {
             std::filesystem::remove(folder / "globalgamemanagers");
         },
         "No GlobalGameManagers file was found, quitting player!\n"},
    };
    // One start-up per process: each case runs in a child.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const pid_t child = fork();
        if (child == 0) {
            test.breakIt(m_Device, m_Folder);
            std::_Exit(StartEngine() ? 0 : 3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << output;
        EXPECT_NE(output.find(test.logged), std::string::npos) << output;
    }
}

TEST_F(PlayerEngineTest, HooksRunInTheirOrderAndARecursiveLoopIsRefused)
{
    ASSERT_TRUE(StartEngine());
    RecordingAudioModule audio;
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
#define ORBEL_RECORDING_HOOK(Name) hooks.Name = [] { LogEvent(#Name); };
    ORBEL_RECORDING_HOOK(ClusterInputPoll)
    ORBEL_RECORDING_HOOK(WebRequestEarlyUpdate)
    ORBEL_RECORDING_HOOK(CanvasUpdate)
    ORBEL_RECORDING_HOOK(DirectorPreFixedUpdate)
    ORBEL_RECORDING_HOOK(DirectorFixedUpdate)
    ORBEL_RECORDING_HOOK(PhysicsFirstFixedUpdate)
    ORBEL_RECORDING_HOOK(PhysicsFixedUpdate)
    ORBEL_RECORDING_HOOK(PhysicsPostFixedUpdate)
    ORBEL_RECORDING_HOOK(DirectorUpdate)
    ORBEL_RECORDING_HOOK(TransportUpdate)
    ORBEL_RECORDING_HOOK(CanvasLateUpdate)
    ORBEL_RECORDING_HOOK(CanvasPostLateUpdate)
    ORBEL_RECORDING_HOOK(PhysicsPreRender)
    ORBEL_RECORDING_HOOK(DirectorPreRender)
    ORBEL_RECORDING_HOOK(CanvasPreRenderLate)
#undef ORBEL_RECORDING_HOOK
    // The first frames of a run take a fixed step each at least once the clock has moved.
    for (int frame = 0; frame < 3 && CountEvents("DirectorFixedUpdate") == 0; ++frame) {
        g_EngineLog.clear();
        SleepTenMilliseconds();
        SleepTenMilliseconds();
        SleepTenMilliseconds();
        PlayerLoop(true);
    }
    const int fixedSteps = CountEvents("DirectorFixedUpdate");
    ASSERT_GT(fixedSteps, 0);
    std::vector<std::string> expected = {"ClusterInputPoll", "WebRequestEarlyUpdate", "device reset frame stats",
                                         "CanvasUpdate", "DirectorPreFixedUpdate"};
    for (int step = 0; step < fixedSteps; ++step) {
        expected.push_back("DirectorFixedUpdate");
        if (step == 0)
            expected.push_back("PhysicsFirstFixedUpdate");
        expected.push_back("audio behaviours");
        expected.push_back("PhysicsFixedUpdate");
    }
    for (const char* name :
         {"PhysicsPostFixedUpdate", "DirectorUpdate", "TransportUpdate", "CanvasUpdate", "CanvasLateUpdate",
          "CanvasPostLateUpdate", "audio update", "PhysicsPreRender", "audio video textures", "DirectorPreRender",
          "CanvasPreRenderLate", "device reset dynamic geometry"})
        expected.push_back(name);
    EXPECT_EQ(g_EngineLog, expected);

    // A hook that runs the loop again is told off and the nested call returns at once.
    hooks.TransportUpdate = [] {
        LogEvent("nested");
        PlayerLoop(true);
    };
    g_EngineLog.clear();
    ReportCapture capture;
    PlayerLoop(true);
    EXPECT_TRUE(capture.Contains("An abnormal situation has occurred: the PlayerLoop internal function has been "
                                 "called recursively. Please contact Customer Support with a sample project so that "
                                 "we can reproduce the problem and troubleshoot it."));
    EXPECT_EQ(CountEvents("nested"), 1);
    EXPECT_EQ(CountEvents("ClusterInputPoll"), 2);
    EXPECT_EQ(CountEvents("WebRequestEarlyUpdate"), 1);
    // The outer frame still ends, and the next frame runs normally.
    PlayerLoop(true);
    EXPECT_EQ(CountEvents("nested"), 2);
    hooks = PlayerLoopCallbacks();
}

TEST_F(PlayerEngineTest, EachFrameHandsOnTheUploadBudgetAndReleasesTemporaryTextures)
{
    PlayerEngineHooks engineHooks = GetPlayerEngineHooks();
    engineHooks.releaseUnusedTemporaryTextures = [] { LogEvent("release temporary textures"); };
    SetPlayerEngineHooks(engineHooks);
    GetAsyncUploadManager().SetDeviceUploadSlice([](int timeSliceMs, int bufferSizeMB) {
        LogEvent("upload slice " + std::to_string(timeSliceMs) + " " + std::to_string(bufferSizeMB));
    });
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    hooks.ClusterInputPoll = [] { LogEvent("ClusterInputPoll"); };
    hooks.CanvasUpdate = [] { LogEvent("CanvasUpdate"); };
    ASSERT_TRUE(StartEngine());
    const QualitySettings* quality = GetQualitySettings();
    ASSERT_NE(quality, nullptr);
    const QualitySetting& level = quality->GetLevels()[quality->GetCurrentIndex()];
    const std::string slice = "upload slice " + std::to_string(level.asyncUploadTimeSlice) + " " +
                              std::to_string(level.asyncUploadBufferSize);
    for (int frame = 0; frame < 2; ++frame) {
        g_EngineLog.clear();
        PlayerLoop(true);
        const std::vector<std::string> start(g_EngineLog.begin(), g_EngineLog.begin() + 5);
        EXPECT_EQ(start, (std::vector<std::string>{slice, "ClusterInputPoll", "device reset frame stats",
                                                   "release temporary textures", "CanvasUpdate"}));
        EXPECT_EQ(CountEvents("release temporary textures"), 1);
    }
    GetAsyncUploadManager().SetDeviceUploadSlice(nullptr);
    hooks = PlayerLoopCallbacks();
}

TEST_F(PlayerEngineTest, RendererSceneAndCameraHooksRunInTheirSlotsOfTheFrame)
{
    PlayerEngineHooks engineHooks = GetPlayerEngineHooks();
    engineHooks.applyPendingRendererChanges = [] { LogEvent("apply renderer changes"); };
    engineHooks.releaseUnusedTemporaryTextures = [] { LogEvent("release temporary textures"); };
    engineHooks.updateRendererScene = [] { LogEvent("update renderer scene"); };
    engineHooks.renderCameras = [](bool batchMode) { LogEvent(batchMode ? "render off-screen" : "render displays"); };
    engineHooks.endRendererSceneFrame = [] { LogEvent("end renderer scene frame"); };
    SetPlayerEngineHooks(engineHooks);
    PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
    hooks.ParticlesPreRender = [] { LogEvent("ParticlesPreRender"); };
    hooks.GlobalIlluminationUpdate = [] { LogEvent("GlobalIlluminationUpdate"); };
    hooks.VREndOfFrame = [] { LogEvent("VREndOfFrame"); };
    ASSERT_TRUE(StartEngine());
    RecordingParticlesModule particles;
    const auto frameEvents = [] {
        std::vector<std::string> events;
        for (const std::string& entry : g_EngineLog)
            if (entry.rfind("upload slice", 0) != 0 && entry != "device reset frame stats")
                events.push_back(entry);
        return events;
    };

    g_EngineLog.clear();
    PlayerLoop(true);
    EXPECT_EQ(frameEvents(),
              (std::vector<std::string>{"apply renderer changes", "release temporary textures", "ParticlesPreRender",
                                        "particles sync", "update renderer scene", "GlobalIlluminationUpdate", "render off-screen",
                                        "VREndOfFrame", "end renderer scene frame", "device reset dynamic geometry"}));

    // With a screen the cameras render inside the device's frame, and the scene's frame ends after the present.
    g_EngineLog.clear();
    PlayerLoop(false);
    const std::vector<std::string> events = frameEvents();
    const auto render = std::find(events.begin(), events.end(), "GlobalIlluminationUpdate");
    ASSERT_NE(render, events.end());
    EXPECT_EQ(
        std::vector<std::string>(render + 1, events.end()),
        (std::vector<std::string>{"device begin frame", "render displays", "VREndOfFrame", "device end frame",
                                  "device present", "end renderer scene frame", "device reset dynamic geometry"}));
    hooks = PlayerLoopCallbacks();
}

TEST_F(PlayerEngineTest, FramePacingAndBatchFrames)
{
    struct Case
    {
        int vSyncCount;
        int targetFrameRate;
        int refreshRate;
        float expected;
    };
    const Case cases[] = {
        {0, -1, 60, 1000.0f}, {0, 0, 60, 1000.0f}, {0, 5000, 60, 1000.0f}, {0, 30, 60, 30.0f},
        {2, -1, 60, 30.0f},   {1, 30, 75, 75.0f},  {2, -1, 0, 30.0f},      {1, -1, -5, 60.0f},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ComputeTargetFrameRate(test.vSyncCount, test.targetFrameRate, test.refreshRate), test.expected)
            << test.vSyncCount << " " << test.targetFrameRate << " " << test.refreshRate;

    ASSERT_TRUE(StartEngine());
    // Batch frames present nothing and reset the statistics at their start.
    for (int frame = 0; frame < 2; ++frame) {
        g_EngineLog.clear();
        PlayerLoop(true);
        EXPECT_EQ(g_EngineLog.front(), "device reset frame stats");
        EXPECT_EQ(CountEvents("device present") + CountEvents("device begin frame") + CountEvents("device end frame"),
                  0);
    }
    // A windowed frame draws and presents.
    g_EngineLog.clear();
    PlayerLoop(false);
    EXPECT_EQ(CountEvents("device begin frame"), 1);
    EXPECT_EQ(CountEvents("device present"), 1);
}

TEST_F(PlayerEngineTest, ActivationChangesPauseAndAScriptCanCancelTheQuit)
{
    ASSERT_TRUE(StartEngine());
    MakeListeningGameObject("Listener");
    GetPlayerSettings()->runInBackground = false;
    ASSERT_NE(RegisterWindowClass(u"OrbelWndClass", &PlayerWindowProc, 0x2B), 0);
    WindowHandle window = CreateWindowExW(0, u"OrbelWndClass", u"", 0, 0, 0, 320, 240, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    SetScreenManagerWindow(window);
    GetPlayerShellState().mainWindow = window;
    GetPlayerShellState().isRunning = true;

    // Deactivated and activated again before a loop pass: the requested pause never became a pause.
    g_EngineLog.clear();
    SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(GetPlayerPause(), kPlayerPauseRequested);
    SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(CountEvents("OnApplicationPause true"), 0);
    EXPECT_EQ(CountEvents("OnApplicationPause false"), 1);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);

    MinMaxInfo sizes;
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&sizes));
    EXPECT_EQ(sizes.minTrackWidth, 128);
    EXPECT_EQ(sizes.minTrackHeight, 128);
    EXPECT_EQ(SendMessageW(window, WM_ERASEBKGND, 0, 0), 1);

    // A listener that clears the quit request in "OnApplicationQuit" keeps the player running.
    ApplicationListener::s_CancelQuit = true;
    EngineEventCallbacks::Get().quitting.Register(&CountQuitting);
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_TRUE(GetPlayerShellState().isRunning);
    EXPECT_FALSE(GetPlayerShellState().quitRequested);
    EXPECT_EQ(CountEvents("quitting"), 0);

    // Without the cancel the close quits once and takes the window.
    ApplicationListener::s_CancelQuit = false;
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetPlayerShellState().mainWindow, nullptr);
    EXPECT_TRUE(GetPlayerShellState().quitRequested);
    EXPECT_EQ(CountEvents("quitting"), 1);
    EngineEventCallbacks::Get().quitting.Unregister(&CountQuitting);
    ResetMessageQueue();
}

TEST_F(PlayerEngineTest, AudioFollowsPauseChangesAndStopsVideoTexturesFirstAtCleanUp)
{
    ASSERT_TRUE(StartEngine());
    RecordingAudioModule audio;
    g_EngineLog.clear();
    SetPlayerPause(kPlayerPauseRequested, true);
    SetPlayerPause(kPlayerPaused, true);
    SetPlayerPause(kPlayerPaused, true);
    SetPlayerPause(kPlayerRunning, true);
    // Turning on running in the background resumes a paused player, audio included.
    GetPlayerSettings()->runInBackground = false;
    SetPlayerPause(kPlayerPaused, false);
    SetRunInBackground(true);
    std::vector<std::string> seen;
    for (const std::string& entry : g_EngineLog)
        if (entry.rfind("audio", 0) == 0)
            seen.push_back(entry);
    EXPECT_EQ(seen, (std::vector<std::string>{"audio paused", "audio paused", "audio resumed", "audio paused",
                                              "audio resumed"}));
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);

    // The engine's own module goes back in before the module clean-up frees it.
    static RecordingAudioModule* s_Audio = &audio;
    const auto restore = [] {
        LogEvent("before clean-up");
        s_Audio->Restore();
    };
    EngineEventCallbacks::Get().beforeCleanupObjects.Register(restore);
    g_EngineLog.clear();
    ASSERT_TRUE(PlayerQuit(true));
    EngineEventCallbacks::Get().beforeCleanupObjects.Unregister(restore);
    const size_t stop = std::find(g_EngineLog.begin(), g_EngineLog.end(), "audio stop video textures") -
                        g_EngineLog.begin();
    const size_t objects = std::find(g_EngineLog.begin(), g_EngineLog.end(), "before clean-up") - g_EngineLog.begin();
    EXPECT_LT(stop, objects);
    EXPECT_LT(objects, g_EngineLog.size());
    EXPECT_EQ(GetAudioModuleInterface(), nullptr);
}

TEST_F(PlayerEngineTest, ClosingTheBatchWindowQuitsOnceAndEndsTheLoop)
{
    ASSERT_TRUE(StartEngine());
    SetBatchModeQuitHandler(&QuitFromBatchModeWindow);
    BatchModeWindow* window = CreateBatchModeWindow(u"Courtyard");
    ASSERT_NE(window, nullptr);
    EngineEventCallbacks::Get().quitting.Register(&CountQuitting);
    GetPlayerShellState().isRunning = true;

    g_EngineLog.clear();
    PostMessageW(window->window, WM_CLOSE, 0, 0);
    EXPECT_EQ(RunMessageLoop(), 0u);
    EXPECT_EQ(window->window, nullptr);
    EXPECT_EQ(CountEvents("quitting"), 1);
    EXPECT_TRUE(PlayerRequestQuit(true));
    EXPECT_EQ(CountEvents("quitting"), 1);
    PlayerShutdown();
    PlayerShutdown();
    EXPECT_EQ(CountEvents("device destroy"), 1);

    DestroyBatchModeWindow(window);
    EXPECT_EQ(GetBatchModeWindowClassUsers(), 0);
    EngineEventCallbacks::Get().quitting.Unregister(&CountQuitting);
    SetBatchModeQuitHandler(nullptr);
    ResetMessageQueue();
}

TEST_F(PlayerEngineTest, CleanUpKeepsHiddenObjectsAndPlayerSettingsLongest)
{
    ASSERT_TRUE(StartEngine());
    // Destruction on this thread, so the order below is the order of the passes.
    StopBatchDeleteWorker();
    static int s_PlainAlive = 0;
    GameObject* first = MakeListeningGameObject("Plain first");
    GameObject* kept = MakeListeningGameObject("Kept");
    GameObject* last = MakeListeningGameObject("Plain last");
    kept->SetHideFlags(4);
    for (GameObject* plain : {first, last})
        static_cast<ApplicationListener*>(plain->FindComponentExactClass(ApplicationListener::kClassID))->onDestroy =
            [] { --s_PlainAlive; };
    s_PlainAlive = 2;
    static_cast<ApplicationListener*>(kept->FindComponentExactClass(ApplicationListener::kClassID))->onDestroy = [] {
        LogEvent(s_PlainAlive == 0 ? "kept game object after the plain ones" : "kept game object too early");
    };
    auto* keptAsset = static_cast<RecordingAsset*>(
        ProduceObject(RecordingAsset::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    keptAsset->SetName("kept asset");
    keptAsset->SetHideFlags(4);
    auto* plainAsset = static_cast<RecordingAsset*>(
        ProduceObject(RecordingAsset::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    plainAsset->SetName("plain asset");
    EngineEventCallbacks::Get().beforeCleanupObjects.Register(&MarkBeforeCleanup);
    EngineEventCallbacks::Get().afterCleanupObjects.Register(&MarkAfterCleanup);

    g_EngineLog.clear();
    CleanupAllObjects();
    const std::vector<std::string> expected = {"before clean-up", "kept game object after the plain ones",
                                               "destroy plain asset", "after clean-up", "destroy kept asset"};
    EXPECT_EQ(g_EngineLog, expected);
    EXPECT_FALSE(HasObjectOfClass(Object::kClassID));
    EngineEventCallbacks::Get().beforeCleanupObjects.Unregister(&MarkBeforeCleanup);
    EngineEventCallbacks::Get().afterCleanupObjects.Unregister(&MarkAfterCleanup);
}

namespace {
std::atomic<bool> g_HoldWorkerBatch{false};
std::atomic<bool> g_ListenerDestroyed{false};
void HoldFirstWorkerBatch(void*, Object* const*, int)
{
    if (IsBatchDeleteThread())
        while (g_HoldWorkerBatch.load())
            std::this_thread::yield();
}
} // namespace

// Game objects go to the deletion worker; the clean-up returns only once their destructors have run, so no class
// cleans up under a destructor still running there.
TEST_F(PlayerEngineTest, CleanUpWaitsForTheGameObjectsTheDeletionWorkerDestroys)
{
    ASSERT_TRUE(StartEngine());
    ASSERT_TRUE(IsBatchDeleteWorkerRunning());
    GameObject* plain = MakeListeningGameObject("Plain");
    g_ListenerDestroyed = false;
    static_cast<ApplicationListener*>(plain->FindComponentExactClass(ApplicationListener::kClassID))->onDestroy = [] {
        g_ListenerDestroyed = true;
    };
    g_HoldWorkerBatch = true;
    SetDeleteBatchObserver(&HoldFirstWorkerBatch, nullptr);
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        g_HoldWorkerBatch = false;
    });
    CleanupAllObjects();
    EXPECT_TRUE(g_ListenerDestroyed.load());
    release.join();
    SetDeleteBatchObserver(nullptr, nullptr);
}

TEST_F(PlayerEngineTest, ManagersGoLastToFirstWithPlayerSettingsKept)
{
    ASSERT_TRUE(StartEngine());
    ManagerContext& context = ManagerContext::Get();
    ASSERT_TRUE(context.HasManager(ManagerContext::kPlayerSettings));
    ASSERT_TRUE(context.HasManager(ManagerContext::kTimeManager));
    DestroyManagersExceptPlayerSettings();
    EXPECT_TRUE(context.HasManager(ManagerContext::kPlayerSettings));
    for (int slot = 1; slot < ManagerContext::kManagerCount; ++slot)
        EXPECT_FALSE(context.HasManager(slot)) << slot;
}

namespace {
WindowHandle g_FrameCloses = nullptr;
void CloseAfterFrame()
{
    LogEvent("frame");
    PostMessageW(g_FrameCloses, WM_CLOSE, 0, 0);
}
} // namespace

TEST_F(PlayerEngineTest, APendingPauseBecomesAPauseOnTheNextPass)
{
    ASSERT_TRUE(StartEngine());
    MakeListeningGameObject("Listener");
    GetPlayerSettings()->runInBackground = false;
    ASSERT_NE(RegisterWindowClass(u"OrbelWndClass", &PlayerWindowProc, 0x2B), 0);
    g_FrameCloses = CreateWindowExW(0, u"OrbelWndClass", u"", 0, 0, 0, 320, 240, nullptr, nullptr);
    SetScreenManagerWindow(g_FrameCloses);
    GetPlayerShellState().mainWindow = g_FrameCloses;
    GetPlayerShellState().isRunning = true;
    GetPlayerLoopCallbacks().VREndOfFrame = &CloseAfterFrame;

    SendMessageW(g_FrameCloses, WM_ACTIVATE, WA_INACTIVE, 0);
    g_EngineLog.clear();
    RunMessageLoop();
    // The pass turned the request into a pause (and told the listener), ran its frame, then waited for the close.
    const std::vector<std::string> expected = {"OnApplicationPause true", "frame", "OnApplicationQuit"};
    std::vector<std::string> seen;
    for (const std::string& entry : g_EngineLog)
        if (entry == "frame" || entry.rfind("OnApplication", 0) == 0)
            seen.push_back(entry);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(HasPlayerQuitRun());
    GetPlayerLoopCallbacks() = PlayerLoopCallbacks();
    ResetMessageQueue();
}

TEST_F(PlayerEngineTest, AWindowDestroyedFromOutsideStillQuitsBeforeTheDeviceGoes)
{
    ASSERT_TRUE(StartEngine());
    ASSERT_NE(RegisterWindowClass(u"OrbelWndClass", &PlayerWindowProc, 0x2B), 0);
    WindowHandle window = CreateWindowExW(0, u"OrbelWndClass", u"", 0, 0, 0, 320, 240, nullptr, nullptr);
    GetPlayerShellState().isRunning = true;
    EngineEventCallbacks::Get().quitting.Register(&CountQuitting);

    DestroyWindow(window);
    EXPECT_TRUE(GetPlayerShellState().quitRequested);
    EXPECT_FALSE(HasPlayerQuitRun());
    g_EngineLog.clear();
    PlayerShutdown();
    EXPECT_EQ(g_EngineLog.front(), "quitting");
    EXPECT_EQ(g_EngineLog.back(), "device destroy");
    EXPECT_EQ(CountEvents("quitting"), 1);
    EXPECT_TRUE(GetPlayerShellState().isShutDown);
    EngineEventCallbacks::Get().quitting.Unregister(&CountQuitting);
    ResetMessageQueue();
}

// The main window with an SDL2 window drawing for it, SDL2 input pumped into it by the loop.
class SDLCloseTest : public PlayerEngineTest
{
protected:
    void SetUp() override
    {
        PlayerEngineTest::SetUp();
        ASSERT_TRUE(StartEngine());
        ASSERT_NE(RegisterWindowClass(u"OrbelWndClass", &PlayerWindowProc, 0x2B), 0);
        m_Window = CreateWindowExW(0, u"OrbelWndClass", u"", 0, 0, 0, 320, 240, nullptr, nullptr);
        m_Other = CreateWindowExW(0, u"OrbelWndClass", u"", 0, 0, 0, 32, 32, nullptr, nullptr);
        ASSERT_TRUE(GetSDLWGLBackend().SetWindowPixelFormat(m_Window, 1));
        ASSERT_TRUE(GetSDLWGLBackend().SetWindowPixelFormat(m_Other, 1));
        GetPlayerShellState().mainWindow = m_Window;
        GetPlayerShellState().isRunning = true;
        InitializeInput(m_Window);
        ASSERT_TRUE(StartSDLInput());
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        EngineEventCallbacks::Get().quitting.Register(&CountQuitting);
        g_EngineLog.clear();
    }

    void TearDown() override
    {
        EngineEventCallbacks::Get().quitting.Unregister(&CountQuitting);
        ResetPlatformInputForTests();
        if (IsWindow(m_Window))
            DestroyWindow(m_Window);
        DestroyWindow(m_Other);
        UnregisterWindowClass(u"OrbelWndClass");
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        ResetMessageQueue();
        PlayerEngineTest::TearDown();
    }

    static void PushClose(WindowHandle window)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        event.window.windowID = SDL_GetWindowID(FindSDLWindow(window));
        ASSERT_NE(event.window.windowID, 0u);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    static SDL_Window* FindSDLWindow(WindowHandle window)
    {
        for (Uint32 id = 1; id < 0x10000; ++id)
            if (SDL_Window* sdlWindow = SDL_GetWindowFromID(id); sdlWindow && FindWindowOfSDLWindow(id) == window)
                return sdlWindow;
        return nullptr;
    }

    void ExpectTheLoopQuitOnce()
    {
        EXPECT_EQ(RunMessageLoop(), 0u);
        EXPECT_FALSE(IsWindow(m_Window));
        EXPECT_EQ(GetPlayerShellState().mainWindow, nullptr);
        EXPECT_TRUE(GetPlayerShellState().quitRequested);
        EXPECT_EQ(CountEvents("quitting"), 1);
    }

    WindowHandle m_Window = nullptr;
    WindowHandle m_Other = nullptr;
};

TEST_F(SDLCloseTest, ClosingTheMainWindowsSDLWindowEndsTheLoop)
{
    // A close of another SDL2 window is not the main window's: nothing is posted and the event stays queued.
    PushClose(m_Other);
    PumpPlatformInput();
    WindowMessage message;
    EXPECT_FALSE(PeekMessageA(message, nullptr, 0, 0, PM_NOREMOVE))
        << "message " << message.message << " (" << message.wParam << ", " << message.lParam << ") for "
        << (message.window == m_Window ? "the main window" : "another window");
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT), 1);

    PushClose(m_Window);
    ExpectTheLoopQuitOnce();
}

TEST_F(SDLCloseTest, AQuitRequestOfSDLEndsTheLoop)
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    ExpectTheLoopQuitOnce();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 0);
}

namespace {
void MarkLevelLoaded()
{
    LogEvent("level loaded");
}
} // namespace

TEST_F(PlayerEngineTest, CompletingALevelLoadTellsModulesAndForgetsOnceMessages)
{
    ASSERT_TRUE(StartEngine());
    EngineEventCallbacks::Get().levelLoaded.Register(&MarkLevelLoaded);
    // The quality level's texture settings are pushed again for the new scenes' textures.
    SetQualityTextureHooks({[](int mode) { LogEvent("anisotropic " + std::to_string(mode)); },
                            [](int limit, bool) { LogEvent("texture limit " + std::to_string(limit)); }});
    ReportCapture capture;
    ReportMessageOnce(EngineString("Reported once per load"), kReportWarning);
    ReportMessageOnce(EngineString("Reported once per load"), kReportWarning);
    g_EngineLog.clear();
    CompleteLevelLoad();
    ReportMessageOnce(EngineString("Reported once per load"), kReportWarning);
    const std::string& output = capture.Finish();
    int reports = 0;
    for (size_t at = output.find("Reported once per load"); at != std::string::npos;
         at = output.find("Reported once per load", at + 1))
        ++reports;
    EXPECT_EQ(reports, 2) << output;
    const QualitySetting& level = GetQualitySettings()->GetCurrent();
    EXPECT_EQ(g_EngineLog, (std::vector<std::string>{"level loaded", "device invalidate state",
                                                     "anisotropic " + std::to_string(level.anisotropicTextures),
                                                     "texture limit " + std::to_string(level.textureQuality)}));
    SetQualityTextureHooks(QualityTextureHooks());
    EngineEventCallbacks::Get().levelLoaded.Unregister(&MarkLevelLoaded);
}
