#include "Runtime/Player/PlayerLoop.h"

#include "Platform/Input/InputDevices.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Threads/MainThreadCallQueue.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/ParticlesModuleInterface.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Loading/LoadOperationQueue.h"
#include "Runtime/Loading/LoadingServices.h"
#include "Runtime/Objects/BehaviourUpdateList.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/CloseSignals.h"
#include "Runtime/Player/Cursors.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/SerializedFile/AssetFileManager.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {
PlayerLoopCallbacks g_PlayerLoopCallbacks;
int g_PauseState = kPlayerRunning;
int g_TargetFrameRate = -1;
bool g_LoopRunning = false;
bool g_PresentPending = false;
bool g_PresentRequested = true;
bool g_QuitSequenceRan = false;

constexpr float kMaximumFrameRate = 1000.0f;
constexpr int kDefaultRefreshRate = 60;

void Call(PlayerLoopCallbacks::Hook hook)
{
    if (hook)
        hook();
}

void RunDelayedCalls(int mode)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(mode);
}

// The networking managers (the network manager and the master server interface), when loaded.
GameManager* NetworkingManager(int slot)
{
    Object* manager = ManagerContext::Get().GetManager(slot);
    return manager && IsDerivedFrom(*manager, GameManager::kClassID) ? static_cast<GameManager*>(manager) : nullptr;
}

void UpdateNetworkingManagers()
{
    for (int slot : {ManagerContext::kNetworkManager, ManagerContext::kMasterServerInterface})
        if (GameManager* manager = NetworkingManager(slot))
            manager->Update();
}

void RunBehaviourList(BehaviourUpdateList* list)
{
    if (list)
        list->Update();
}

AudioModuleInterface* Audio()
{
    return GetAudioModuleInterface();
}

void UpdateAudioPause(bool paused)
{
    if (AudioModuleInterface* audio = Audio())
        audio->SetApplicationPaused(paused);
}

bool DeviceIsValid()
{
    PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice();
    return device && device->IsValidState();
}

void SendPauseMessage(bool paused)
{
    MessageData data = MessageData::ForBool(paused);
    SendMessageToAllActiveGameObjects(kOnApplicationPause, data);
}

// "OnApplicationFocus" is sent only to games built after 2.6.1f3.
bool IsFocusMessageAllowed()
{
    static const uint32_t s_Oldest = VersionToNumber("2.6.1f3");
    const BuildSettings* build = GetBuildSettings();
    return build && build->GetVersionNumber() > s_Oldest;
}

InputManager* GetQuitRequestOwner()
{
    return GetInputManager();
}

int GetVSyncCount()
{
    const QualitySetting* level = GetCurrentQualityLevel();
    return level ? level->vSyncCount : 0;
}

// Fixed steps of one frame.
void RunFixedSteps(PlayerLoopCallbacks& hooks, TimeManager* time)
{
    if (!time)
        return;
    bool first = true;
    while (time->StepFixed()) {
        Call(hooks.DirectorFixedUpdate);
        if (first)
            Call(hooks.PhysicsFirstFixedUpdate);
        first = false;
        if (AudioModuleInterface* audio = Audio())
            audio->UpdateAudioBehaviours();
        RunBehaviourList(GetFixedUpdateBehaviourManager());
        Call(hooks.DirectorAfterFixedBehaviours);
        Call(hooks.LegacyAnimationUpdate);
        Call(hooks.VRFixedUpdate);
        Call(hooks.PhysicsFixedUpdate);
        Call(hooks.Physics2DFixedUpdate);
        Call(hooks.DirectorPostFixedUpdate);
        RunDelayedCalls(kDelayedCallFixedStep);
    }
}

// The current quality level's upload budget for this frame.
void UpdateAsyncUploads()
{
    const QualitySettings* quality = GetQualitySettings();
    if (!quality)
        return;
    const QualitySettingArray& levels = quality->GetLevels();
    const int index = quality->GetCurrentIndex();
    if (index < 0 || index >= static_cast<int>(levels.size()))
        return;
    GetAsyncUploadManager().Update(levels[index].asyncUploadTimeSlice, levels[index].asyncUploadBufferSize);
}

// The frame's input goes; keys pressed to reach a text field that took the keyboard this frame do not keep
// driving the game.
void EndFrameInput(bool hadTextFieldInput)
{
    InputManager* input = GetInputManager();
    if (input)
        input->ClearFrameInput();
    if (GUIEventManager* events = GetGUIEventManagerPtr())
        events->Clear();
    if (input && input->GetTextFieldInput() && !hadTextFieldInput)
        input->ResetInputState();
}

void RunFrame(PlayerLoopCallbacks& hooks, bool batchMode, int threadingMode)
{
    PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice();
    // Deferred present of the previous frame, after the frame-rate wait.
    if (threadingMode == 0) {
        if (!batchMode && g_PresentPending)
            PresentFrame();
        if (device)
            device->ResetFrameStats();
    }

    const PlayerEngineHooks& engine = GetPlayerEngineHooks();
    GetLoadOperationQueue().Update();
    Call(engine.runBackgroundMainThreadCallbacks);
    MainThreadCallQueue::Process();
    if (!batchMode)
        UpdateCursorInsideWindow();
    Call(engine.applyPendingRendererChanges);
    Call(engine.releaseUnusedTemporaryTextures);

    Call(hooks.TextEarlyUpdate);
    Call(hooks.CanvasUpdate);
    InputManager* input = GetInputManager();
    if (input)
        input->ProcessInput();
    RunDelayedCalls(kDelayedCallBeforeFixedSteps);

    TimeManager* time = GetTimeManagerObject();
    if (time && std::fabs(time->GetTimeScale()) < 1e-6f)
        Call(hooks.PhysicsTimeStoppedUpdate);
    Call(hooks.DirectorPreFixedUpdate);
    RunFixedSteps(hooks, time);
    Call(hooks.PhysicsPostFixedUpdate);
    Call(hooks.Physics2DPostFixedUpdate);

    input = GetInputManager();
    const bool hadTextFieldInput = input && input->GetTextFieldInput();
    Call(hooks.IMGUIInputUpdate);
    Call(hooks.NavigationPreUpdate);
    Call(hooks.WindPreUpdate);
    RunBehaviourList(GetUpdateBehaviourManager());
    Call(hooks.DirectorUpdate);
    RunDelayedCalls(kDelayedCallAfterUpdate);
    Call(hooks.NavigationPostUpdate);

    Call(hooks.DirectorAnimationPreUpdate);
    Call(hooks.LegacyAnimationUpdate);
    Call(hooks.DirectorAnimationPostUpdate);
    UpdateNetworkingManagers();
    Call(hooks.TransportUpdate);

    Call(hooks.ParticlesPreLateUpdate);
    RunBehaviourList(GetLateUpdateBehaviourManager());
    Call(hooks.VRLateUpdate);
    Call(hooks.VRPostLateUpdate);
    Call(hooks.DirectorLateUpdate);
    RunDelayedCalls(kDelayedCallAfterUpdate);
    Call(hooks.CanvasUpdate);
    Call(hooks.CanvasLateUpdate);
    Call(hooks.CanvasPostLateUpdate);
    if (AudioModuleInterface* audio = Audio())
        audio->Update();
    Call(hooks.LegacyParticlesUpdate);

    if (DeviceIsValid())
        Call(hooks.PhysicsPreRender);
    Call(hooks.ParticlesPreRender);
    // Rendering reads particles: no update or geometry job may still be writing them.
    if (ParticlesModuleInterface* particles = GetParticlesModuleInterface())
        particles->SyncJobs();
    Call(engine.updateRendererScene);
    if (DeviceIsValid())
        Call(engine.prepareSkinnedMeshesForFrame);
    Call(hooks.GlobalIlluminationUpdate);
    RunBehaviourList(GetExtraUpdateBehaviourManager());
    if (DeviceIsValid()) {
        if (AudioModuleInterface* audio = Audio())
            audio->UpdateVideoTextures();
        Call(hooks.DirectorPreRender);
    }
    Call(hooks.CanvasPreRender);
    Call(hooks.CanvasPreRenderLate);

    if (!batchMode && EnsureGfxDeviceValid()) {
        device->BeginFrame();
        if (engine.renderCameras)
            engine.renderCameras(false);
        DrawSoftwareCursor();
        EndRendering(false);
    } else if (batchMode && engine.renderCameras) {
        engine.renderCameras(true);
    }
    RunDelayedCalls(kDelayedCallAfterRendering);
    Call(hooks.VREndOfFrame);
    if (!batchMode && device) {
        device->EndFrame();
        PresentFrameIfNeeded(threadingMode);
    }
    Call(engine.endRendererSceneFrame);
    // A size a script asked for applies after this frame's present; the next frame presents at once.
    ScreenManagerWin* screen = GetScreenManager();
    if (screen && screen->ApplyPendingResolution()) {
        g_PresentPending = false;
        g_PresentRequested = true;
    }
    EndFrameInput(hadTextFieldInput);

    GetMemorySystem()->FrameMaintenance(false);
    if (device) {
        device->ResetDynamicGeometryForFrame();
        if (threadingMode == 1)
            device->ResetFrameStats();
    }
}
} // namespace

PlayerLoopCallbacks& GetPlayerLoopCallbacks()
{
    return g_PlayerLoopCallbacks;
}

void PlayerLoop(bool batchMode)
{
    PlayerLoopCallbacks& hooks = g_PlayerLoopCallbacks;
    WaitForTargetFrameRate();
    UpdateAsyncUploads();
    Call(hooks.ClusterInputPoll);
    Call(hooks.ClusterInputEarlyUpdate);
    if (g_LoopRunning) {
        ORBEL_ERROR("An abnormal situation has occurred: the PlayerLoop internal function has been called "
                    "recursively. Please contact Customer Support with a sample project so that we can reproduce "
                    "the problem and troubleshoot it.");
        return;
    }
    g_LoopRunning = true;
    Call(hooks.VREarlyUpdate);
    PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice();
    const int threadingMode = device && device->RendersOnOtherThread() ? 1 : 0;
    Call(hooks.CloudServicesEarlyUpdate);
    Call(hooks.SharedScreenEarlyUpdate);
    Call(hooks.WebRequestEarlyUpdate);
    RunFrame(hooks, batchMode, threadingMode);
    g_LoopRunning = false;
}

float ComputeTargetFrameRate(int vSyncCount, int targetFrameRate, int refreshRate)
{
    float target = static_cast<float>(targetFrameRate);
    if (vSyncCount > 0) {
        const int refresh = refreshRate <= 0 ? kDefaultRefreshRate : refreshRate;
        target = static_cast<float>(refresh) / static_cast<float>(vSyncCount);
    }
    if (target <= 0.0f || target > kMaximumFrameRate)
        target = kMaximumFrameRate;
    return target;
}

void WaitForTargetFrameRate()
{
    TimeManager* time = GetTimeManagerObject();
    if (!time)
        return;
    const int vSync = GetVSyncCount();
    PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice();
    const int maxVSync = device ? device->GetMaxVSyncCount() : 0;
    ScreenManagerWin* screen = GetScreenManager();
    const int refreshRate = screen ? screen->GetCurrentResolution().refreshRate : 0;
    const float target = ComputeTargetFrameRate(vSync, g_TargetFrameRate, refreshRate);
    if (vSync == 0 || vSync > maxVSync)
        time->WaitForFrame(target);
    time->SetVSyncFrameRate(vSync > 0 ? static_cast<int>(target) : 0);
    time->Update();
}

int GetTargetFrameRate()
{
    return g_TargetFrameRate;
}

void SetTargetFrameRate(int frameRate)
{
    g_TargetFrameRate = frameRate;
}

void SleepTenMilliseconds()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool EnsureGfxDeviceValid()
{
    PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice();
    if (!device)
        return false;
    while (!device->IsValidState()) {
        if (!device->HandleInvalidState()) {
            ReportMessage("Skipped rendering frame because GfxDevice is in invalid state (device lost)", 0, "", 0,
                          kReportLog);
            return false;
        }
    }
    return true;
}

namespace {
// The frame goes to the displays, through the screen's blit pass when the device presents with it.
void PresentToDisplays(PlayerGraphicsDevice& device)
{
    ScreenManagerWin* screen = GetScreenManager();
    const ShaderChannelMap* channels =
        screen && device.PresentsThroughScreenBlit() ? screen->GetBlitMaterialPass() : nullptr;
    device.SetFlipProjectionY(false);
    device.PresentFrameToDisplays(channels);
}
} // namespace

void EndRendering(bool presentNow)
{
    PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice();
    if (!device)
        return;
    device->FinishAllBufferFillJobs();
    g_PresentPending = true;
    if (presentNow) {
        device->EndFrame();
        PresentToDisplays(*device);
        g_PresentPending = false;
    }
}

bool RectContainsPoint(const ScreenViewRect& rect, int x, int y)
{
    return rect.x <= x && x < rect.x + rect.width && rect.y <= y && y < rect.y + rect.height;
}

void UpdateCursorInsideWindow()
{
    ScreenManagerWin* screen = GetScreenManager();
    if (!screen)
        return;
    int32_t x = 0;
    int32_t y = 0;
    const WindowHandle window = screen->GetState().GetWindow();
    bool inside = window && GetCursorPos(x, y) && WindowFromPoint(x, y) == window;
    // The pointer's screen is the window's client area here, so its point needs no conversion.
    if (inside && screen->IsFullscreen())
        inside = RectContainsPoint(screen->GetState().viewport, x, y);
    else if (inside)
        inside = 0 <= x && x < screen->GetWidth() && 0 <= y && y < screen->GetHeight();
    screen->SetAllowCursorHide(inside);
}

void PresentFrame()
{
    if (PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice())
        PresentToDisplays(*device);
    g_PresentPending = false;
}

void PresentFrameIfNeeded(int threadingMode)
{
    if (threadingMode == 1 || g_PresentRequested)
        PresentFrame();
    g_PresentRequested = false;
}

int GetPlayerPause()
{
    return g_PauseState == kPlayerRunning ? kPlayerRunning : FilterPauseForVR(g_PauseState);
}

// No VR device is built yet: nothing filters.
int FilterPauseForVR(int state)
{
    return state;
}

void CheckVRQuitRequest()
{
}

void SetPlayerPause(int newState, bool notify)
{
    if (newState == g_PauseState || (g_PauseState == kPlayerPaused && newState == kPlayerPauseRequested))
        return;
    if (!GetBuildSettings() || FilterPauseForVR(newState) != newState)
        return;
    UpdateAudioPause(newState != kPlayerRunning);
    if (TimeManager* time = GetTimeManagerObject())
        time->ResetNextDelta();
    ScreenManagerWin* screen = GetScreenManager();
    if (newState == kPlayerPaused && screen) {
        screen->SetAllowCursorHide(false);
        screen->SetAllowCursorLock(false);
    }
    if (newState == kPlayerRunning)
        ResetInput();
    g_PauseState = newState;
    if (notify && newState != kPlayerPauseRequested) {
        const bool paused = newState == kPlayerPaused;
        EngineEventCallbacks::Get().pauseStateChanged.Invoke(paused);
        SendPauseMessage(paused);
    }
}

void SetPlayerFocus(bool focused)
{
    if (!GetBuildSettings())
        return;
    if (!focused)
        ResetInput();
    if (IsFocusMessageAllowed()) {
        MessageData data = MessageData::ForBool(focused);
        SendMessageToAllActiveGameObjects(kOnApplicationFocus, data);
    }
}

void SendInitialPauseAndFocus()
{
    SendPauseMessage(g_PauseState == kPlayerPaused);
    // Without a screen manager the player has the focus.
    SetPlayerFocus(true);
}

bool GetRunInBackgroundSetting()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings && settings->runInBackground;
}

bool IsRunInBackground()
{
    return GetRunInBackgroundSetting();
}

void SetRunInBackground(bool value)
{
    PlayerSettings* settings = GetPlayerSettings();
    if (!settings || settings->runInBackground == value)
        return;
    settings->runInBackground = value;
    if (!value || g_PauseState == kPlayerRunning || !GetBuildSettings() || FilterPauseForVR(0) != 0)
        return;
    UpdateAudioPause(false);
    if (TimeManager* time = GetTimeManagerObject())
        time->ResetNextDelta();
    g_PauseState = kPlayerRunning;
    EngineEventCallbacks::Get().pauseStateChanged.Invoke(false);
    SendPauseMessage(false);
}

bool SendApplicationQuit(bool force)
{
    if (!GetPlayerSettings())
        return true;
    InputManager* input = GetQuitRequestOwner();
    if (input)
        input->SetShouldQuit(true);
    MessageData data;
    SendMessageToAllActiveGameObjects(kOnApplicationQuit, data);
    if (!force && input && !input->GetShouldQuit())
        return false;
    return true;
}

bool IsPlayerQuitRequested()
{
    const InputManager* input = GetQuitRequestOwner();
    return IsCloseSignalPending() || (input && input->GetShouldQuit());
}

bool HasPlayerQuitRun()
{
    return g_QuitSequenceRan;
}

bool PlayerQuit(bool force)
{
    if (g_QuitSequenceRan)
        return true;
    g_PauseState = kPlayerPaused;
    if (!SendApplicationQuit(force)) {
        g_PauseState = kPlayerRunning;
        return false;
    }
    g_QuitSequenceRan = true;
    for (int slot : {ManagerContext::kNetworkManager, ManagerContext::kMasterServerInterface})
        if (GameManager* manager = NetworkingManager(slot))
            manager->ApplicationQuitHook();
    if (ScreenManagerWin* screen = GetScreenManager()) {
        screen->SetShowCursor(true);
        screen->SetAllowCursorHide(false);
        screen->SetLockCursor(kCursorLockNone);
        screen->SetAllowCursorLock(false);
    }
    EngineEventCallbacks::Get().quitting.Invoke();
    StopLoadOperationQueue();
    DestroyLoadOperationQueue();
    if (const auto stop = GetPlayerEngineHooks().stopBackgroundWorkers)
        stop();
    CleanupEngine();
    if (const auto cleanup = GetPlayerEngineHooks().cleanupManagedRuntime)
        cleanup();
    ShutdownInput();
    MainThreadCallQueue::Shutdown();
    DestroyAssetFileManager();
    return true;
}

void ResetPlayerLoopState()
{
    g_PauseState = kPlayerRunning;
    g_TargetFrameRate = -1;
    g_LoopRunning = false;
    g_PresentPending = false;
    g_PresentRequested = true;
    g_QuitSequenceRan = false;
}
