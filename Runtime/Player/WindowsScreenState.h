#pragma once

#include "Platform/Win32/Display.h"
#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Player/DisplayManager.h"

#include <cstdint>
#include <vector>

class IDXGIOutput;
struct D3D11OutputConfig;

// What the screen manager keeps of the displays: the monitor the game uses, that monitor's modes, the window's
// sizes and the letterbox of a fullscreen image smaller than its monitor. Main thread only.

struct ModeFormat
{
    int32_t refreshRate; // hertz, 0 when not reported
    int32_t bitsPerPixel;
};
using ModeFormatList = std::vector<ModeFormat, stl_allocator<ModeFormat, kMemManager>>;

// One distinct width and height with every format it was listed in (a format listed twice is kept twice).
struct DisplayMode
{
    int32_t width;
    int32_t height;
    ModeFormatList formats;
};
using DisplayModeList = std::vector<DisplayMode, stl_allocator<DisplayMode, kMemManager>>;

struct ModeSize
{
    int32_t width;
    int32_t height;
};
using ModeSizeList = std::vector<ModeSize, stl_allocator<ModeSize, kMemManager>>;

// The renderer numbers the switch tells apart.
enum
{
    kScreenRendererOpenGL = 0,
    kScreenRendererD3D9 = 1,
    kScreenRendererD3D11 = 2,
    kScreenRendererNull = 4,
    kScreenRendererOpenGLES2 = 8,
    kScreenRendererOpenGLES3 = 11,
    kScreenRendererOpenGLCore = 17,
    kScreenRendererD3D12 = 18,
};
bool IsOpenGLFamilyRenderer(int renderer);

// Flags of ApplyWindowForMode.
enum
{
    kModeSwitchPlaceWindow = 1,
    kModeSwitchFullscreenPlacement = 2,
    kModeSwitchApplyStyle = 4,
    kModeSwitchForce = 8,
};

// Set by the window procedure around a resize the user makes; the previous value.
bool SetWindowResizedByUser(bool resizing);
bool IsWindowResizedByUser();

struct ResolutionRequest
{
    int renderer = kScreenRendererNull;
    int width = 0;
    int height = 0;
    bool fullscreen = false;
    bool exclusive = false;
    bool stereo = false;
    int refreshRate = 0;
    // Handed to the Direct3D back-end, which may change them: front, colour and depth bytes per pixel, samples.
    int surfaceValues[4] = {4, 4, 4, 0};
};

struct ScreenViewRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The letterbox of a width x height image centred in a monitorWidth x monitorHeight back buffer, and the scales
// from the letterbox to the image. Sizes below 1 count as 1.
struct Letterbox
{
    ScreenViewRect viewport;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};
Letterbox ComputeLetterbox(int width, int height, int monitorWidth, int monitorHeight);

class WindowsScreenState
{
public:
    WindowsScreenState();
    ~WindowsScreenState();
    WindowsScreenState(const WindowsScreenState&) = delete;
    WindowsScreenState& operator=(const WindowsScreenState&) = delete;

    void Shutdown();
    void AttachWindow(WindowHandle window);
    void SetWindowedSize(int width, int height);
    void ApplyWindowStyle(bool fullscreen);

    // Modes and monitors.
    void RefreshDisplayModes();
    int FindOrAddMode(int width, int height);
    // -1 for an empty list: the caller must not index it.
    int FindBestModeIndex(int width, int height, bool fullscreen) const;
    int GetRefreshRateForMode(int index, int requestedRate) const;
    void GetModeSizes(ModeSizeList& sizes);
    ScreenViewRect GetSelectedMonitorRect() const;
    int FindMonitorOfWindow() const;

    // The switch.
    bool SwitchResolution(ResolutionRequest& request);
    void ApplyWindowForMode(bool previousFullscreen, bool fullscreen, bool exclusive, int width, int height, int flags);
    void PlaceWindow(int width, int height, bool fullscreen, bool exclusive);

    // The OpenGL downscale target.
    void UpdateDownscaleTarget();
    void CreateDownscaleTarget(int width, int height);
    void ReleaseDownscaleTarget(bool keepCurrentTarget);
    void UnbindDownscaleTarget();
    void BlitDownscaleTarget();

    const DisplayModeList& GetModes() const { return m_Modes; }
    bool AreModesValid() const { return m_ModesValid; }
    WindowHandle GetWindow() const { return m_Window; }

    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
    int32_t desktopRefreshRate = 0;
    int32_t virtualLeft = 0;
    int32_t virtualTop = 0;
    int32_t virtualWidth = 0;
    int32_t virtualHeight = 0;
    int32_t currentWidth = 0;
    int32_t currentHeight = 0;
    int32_t backBufferWidth = 0;
    int32_t backBufferHeight = 0;
    int32_t windowedWidth = 0;
    int32_t windowedHeight = 0;
    bool isFullscreen = false;
    bool isStereo = false;
    bool multiDisplayPopup = false;
    ScreenViewRect viewport;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    bool downscaleActive = false;
    bool downscaleMultisampled = false;

private:
    void ReadCurrentSettings(const char* deviceName);
    // The modes the display accepts (the OpenGL family).
    void ListModesOfDisplay(const char* deviceName);
    // The modes of the graphics outputs whose desktop corner is left, top (Direct3D 11 and 12).
    void ListModesOfOutputs(int left, int top);
    bool ListModesOfOutput(IDXGIOutput& output);
    void AddModeFormat(int width, int height, ModeFormat format);
    bool TryMode(ResolutionRequest& request, int index, int width, int height);

    DisplayModeList m_Modes;
    WindowHandle m_Window = nullptr;
    bool m_ModesValid = false;
    int32_t m_ModesMonitor = -1;
    DEVMODEA m_DesktopSettings{};
    bool m_HasDownscaleSurfaces = false;
};

// The outputs of the Direct3D 11 stand-in are the window layer's displays: output index is display index, with the
// display's 32-bit modes.
bool DescribeDisplayOutput(int index, D3D11OutputConfig& output);
// The memory figures of the first adapter with an output that shows the monitor; false when none does.
bool GetDxgiAdapterMemory(MonitorHandle monitor, size_t& dedicatedVideo, size_t& dedicatedSystem, size_t& sharedSystem);

// The refresh rate of a settings record: 0 when absent or when the hardware default (1) is stored.
int GetDevModeRefreshRate(const DEVMODEA& settings);
// The frame style of a windowed player window: sizing border and maximise box when the settings allow resizing.
uint32_t GetWindowFrameStyle();
