#pragma once

#include "Runtime/Player/WindowsScreenState.h"

#include <cstdint>
#include <vector>

class Object;
struct ShaderChannelMap;

// The game's screen: the size it renders at, fullscreen, the monitor's resolutions, the cursor's visibility and
// lock, the sleep timeout and the DPI. Scripts reach it through Screen and Cursor. One instance, main thread only.

struct Resolution
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0; // hertz, 0 when the system reports none
};
using ResolutionList = std::vector<Resolution, stl_allocator<Resolution, kMemManager>>;

enum CursorLockMode
{
    kCursorLockNone = 0,
    kCursorLocked = 1,
    kCursorConfined = 2,
};

constexpr int kSleepTimeoutNever = -1;
constexpr int kSleepTimeoutSystem = -2;

class ScreenManager
{
public:
    virtual ~ScreenManager() { ReleaseBlitMaterial(); }

    virtual void RequestResolution(int width, int height, bool fullscreen, int refreshRate);
    // Once per frame after rendering; true when a request was applied.
    virtual bool ApplyPendingResolution();
    virtual bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate);
    virtual void SetCurrentDisplay(int display) { (void)display; }
    virtual void GetResolutions(ResolutionList& resolutions) { resolutions.clear(); }
    virtual Resolution GetCurrentResolution();
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool visible) { (void)visible; }
    virtual int GetLockCursor() const { return kCursorLockNone; }
    virtual void SetLockCursor(int mode) { (void)mode; }
    virtual int GetSleepTimeout() const { return kSleepTimeoutNever; }
    virtual void SetSleepTimeout(int timeout) { (void)timeout; }
    virtual bool HasFocus() const { return true; }
    bool GetAllowCursorHide() const { return m_CursorInsideWindow; }
    // Whether the cursor is over the game's area; the cursor is shown or hidden again accordingly.
    void SetAllowCursorHide(bool inside);
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    void RequestCurrentResolution();
    virtual float GetDPI() const { return 0.0f; }
    virtual bool IsFullscreen() const { return m_Fullscreen; }
    virtual bool IsStereoscopic() const { return false; }
    virtual bool IsMultiDisplayActive() const { return false; }
    void SetRequestedOrientation(int orientation) { m_RequestedOrientation = orientation; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    int GetScreenOrientation() const { return m_ScreenOrientation; }
    void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    // Bits 1 portrait, 2 portrait upside down, 4 landscape left, 8 landscape right.
    void SetAllowedAutorotation(int bit, bool allowed);
    int GetAllowedAutorotations() const { return m_AllowedAutorotations; }
    virtual void OnWindowActivated() {}

    void SetIsFullscreen(bool fullscreen);
    void SetAllowCursorLock(bool allowed);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    // Records a fullscreen request when it differs from the pending one, else from the current state.
    void RequestSetFullscreen(bool fullscreen);
    // The material that copies the engine's targets into the windows at present: its texture and material are
    // made on first use, the texture takes the screen's size every time; the first pass is applied and its vertex
    // channel map returned (null without a device or the built-in shader).
    const ShaderChannelMap* GetBlitMaterialPass();
    // Destroys the blit material and texture (engine clean-up, before the objects go).
    void ReleaseBlitMaterial();
    // The pending request, -1 for each value not asked for (tests).
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    int GetRequestedFullscreen() const { return m_RequestedFullscreen; }
    int GetRequestedRefreshRate() const { return m_RequestedRefreshRate; }
    // How many requests were made since the screen manager was created (tests: a pending request cannot tell).
    int GetResolutionRequestCount() const { return m_ResolutionRequestCount; }

protected:
    void ClearRequest();

    int32_t m_RequestedWidth = -1;
    int32_t m_RequestedHeight = -1;
    int32_t m_RequestedFullscreen = -1;
    int32_t m_RequestedRefreshRate = -1;
    int32_t m_ResolutionRequestCount = 0;
    bool m_CursorHidingEnabled = true;
    bool m_AllowCursorLock = true;
    bool m_CursorInsideWindow = false;
    bool m_Fullscreen = false;
    int32_t m_AllowedAutorotations = 0;
    int32_t m_ScreenOrientation = 1;
    int32_t m_RequestedOrientation = 0;
    // Instance IDs: clean-up may destroy the objects before the screen manager goes.
    int32_t m_BlitTextureID = 0;
    int32_t m_BlitMaterialID = 0;
};

class ScreenManagerWin : public ScreenManager
{
public:
    ScreenManagerWin() = default;
    ~ScreenManagerWin() override;

    bool ApplyPendingResolution() override;
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override;
    void GetResolutions(ResolutionList& resolutions) override;
    Resolution GetCurrentResolution() override;
    bool GetShowCursor() const override { return m_CursorVisible; }
    void SetShowCursor(bool visible) override;
    int GetLockCursor() const override { return m_CursorLock; }
    void SetLockCursor(int mode) override;
    int GetSleepTimeout() const override { return m_SleepTimeout; }
    void SetSleepTimeout(int timeout) override;
    int GetWidth() const override { return m_State.currentWidth; }
    int GetHeight() const override { return m_State.currentHeight; }
    float GetDPI() const override;
    bool IsFullscreen() const override { return m_State.isFullscreen; }
    bool IsStereoscopic() const override { return m_State.isStereo; }
    bool IsMultiDisplayActive() const override { return m_State.multiDisplayPopup; }
    void OnWindowActivated() override;

    bool SetWindow(WindowHandle window);
    bool OnWindowResized(int width, int height);
    void OnResolutionChanged(int width, int height, bool fullscreen, const int* surfaceValues);
    bool EnsureMultiDisplayMode();
    // Before the OpenGL device swaps: the downscaled image goes into the window's letterbox.
    void PresentScaledImage();

    WindowsScreenState& GetState() { return m_State; }
    const WindowsScreenState& GetState() const { return m_State; }
    bool IsSwitchingResolution() const { return m_SwitchInProgress; }

private:
    bool SwitchWithDevice(int renderer, int width, int height, bool fullscreen, int refreshRate, int* surfaceValues);
    bool WantsStereo() const;

    WindowsScreenState m_State;
    bool m_SwitchInProgress = false;
    bool m_CursorVisible = true;
    bool m_CursorShownBySystem = true;
    int32_t m_CursorLock = kCursorLockNone;
    int32_t m_SleepTimeout = kSleepTimeoutNever;
};

// Null before CreateScreenManager and after DestroyScreenManager.
ScreenManagerWin* GetScreenManager();
void CreateScreenManager();
void DestroyScreenManager();
