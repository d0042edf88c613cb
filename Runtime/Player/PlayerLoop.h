#pragma once

// One frame of the game and the player's pause, focus and quit state. Main thread only.

enum PlayerPauseState : int
{
    kPlayerRunning = 0,
    kPlayerPauseRequested = 1,
    kPlayerPaused = 2,
};

// One frame. In batch mode no display is rendered or presented.
void PlayerLoop(bool batchMode);

int GetPlayerPause();
void SetPlayerPause(int newState, bool notify);
void SetPlayerFocus(bool focused);
void SendInitialPauseAndFocus();

bool IsRunInBackground();
bool GetRunInBackgroundSetting();
void SetRunInBackground(bool value);

// The quit sequence; false when a script cancelled (only without force). It runs to its end once: later calls
// answer true and do nothing.
bool PlayerQuit(bool force);
bool HasPlayerQuitRun();
// A close signal is pending or a script asked to quit: the frame loop's waits end early.
bool IsPlayerQuitRequested();
bool SendApplicationQuit(bool force);
int FilterPauseForVR(int state);
void CheckVRQuitRequest();

// The frame limiter: waits until the next frame is due, then computes the frame's time.
void WaitForTargetFrameRate();
// Frames per second the limiter aims at: refresh rate / vSyncCount when vSyncCount > 0 (a refresh rate of 0 or
// less counts as 60), else the target frame rate; 1000 when that is 0 or less or above 1000.
float ComputeTargetFrameRate(int vSyncCount, int targetFrameRate, int refreshRate);

int GetTargetFrameRate();
void SetTargetFrameRate(int frameRate);
void SleepTenMilliseconds();

// Whether the pointer is over the game's area (the letterbox in fullscreen), for the screen's cursor hiding.
void UpdateCursorInsideWindow();
struct ScreenViewRect;
bool RectContainsPoint(const ScreenViewRect& rect, int x, int y);

void EndRendering(bool presentNow);
void PresentFrame();
void PresentFrameIfNeeded(int threadingMode);
bool EnsureGfxDeviceValid();

// Back to the start-up values (tests).
void ResetPlayerLoopState();
