#include "Runtime/Player/WindowsScreenState.h"

#include "Platform/D3D11/D3D11StandIn.h"
#include "Platform/Registry/PlayerPrefs.h"
#include "Platform/Win32/FatalError.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/PlayerMain.h"
#include "Runtime/Player/ScreenAntiAliasing.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {
bool g_WindowResizedByUser = false;

constexpr int kNoMonitor = -1;
constexpr int kWindowedOverDesktopPenalty = 0x100000;
constexpr uint32_t kPopupVisibleStyle = WS_POPUP | WS_VISIBLE;
constexpr uint32_t kFixedWindowFrameStyle = 0x00CA0000;

bool IsLandscape(const DisplayMode& mode)
{
    return mode.width >= mode.height;
}

// Landscape and square modes before portrait ones; then by width, then by height.
bool ModeComesBefore(const DisplayMode& a, const DisplayMode& b)
{
    if (IsLandscape(a) != IsLandscape(b))
        return IsLandscape(a);
    return a.width < b.width || (a.width == b.width && a.height < b.height);
}

// x + 0.5 truncated toward zero.
int RoundHalfUp(float value)
{
    return static_cast<int>(value + 0.5f);
}

int SelectedMonitorIndex()
{
    const int option = GetPlayerShellState().screenOptions.monitorIndex;
    if (option >= 0)
        return option;
    const int preference = PlayerPrefs::GetInt(kSelectMonitorPreference, kNoMonitor);
    return preference < 0 ? GetPrimaryMonitorIndex() : preference;
}

ScreenAntiAliasingFitter g_AntiAliasingFitter = nullptr;

PlayerGraphicsDevice* ModeListDevice()
{
    return GetExistingPlayerGraphicsDevice();
}

// The anti-aliasing of the current quality level, at least 1 sample.
int SamplesForQuality()
{
    const QualitySetting* level = GetCurrentQualityLevel();
    return std::max(level ? level->antiAliasing : 0, 1);
}

int VSyncForQuality()
{
    const QualitySetting* level = GetCurrentQualityLevel();
    return level ? level->vSyncCount : 0;
}

// More modes than any display lists: a longer answer is not believed.
constexpr UINT kMaxOutputModes = 4096;
using CreateFactoryFunction = HRESULT (*)(REFIID, void**);

template <typename T> void ReleaseInterface(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}
} // namespace

void SetScreenAntiAliasingFitter(ScreenAntiAliasingFitter fitter)
{
    g_AntiAliasingFitter = fitter;
}

bool DescribeDisplayOutput(int index, D3D11OutputConfig& output)
{
    DisplayMonitorInfo monitors[kMaxDisplayMonitors];
    const int count = EnumDisplayMonitors(monitors, kMaxDisplayMonitors);
    if (index < 0 || index >= count)
        return false;
    const DisplayMonitorInfo& monitor = monitors[index];
    output.deviceName.clear();
    for (const char* c = monitor.deviceName; *c && c < monitor.deviceName + sizeof(monitor.deviceName); ++c)
        output.deviceName.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    // The window layer has a handle for its primary monitor only.
    output.monitor = index == 0 ? GetPrimaryMonitor() : nullptr;
    output.left = monitor.left;
    output.top = monitor.top;
    output.width = monitor.width;
    output.height = monitor.height;
    output.modes.clear();
    DEVMODEA mode{};
    for (uint32_t number = 0; EnumDisplaySettingsA(monitor.deviceName, number, mode); ++number)
        if (mode.dmBitsPerPel == 32)
            output.modes.push_back(
                {mode.dmPelsWidth, mode.dmPelsHeight, {mode.dmDisplayFrequency, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0});
    return true;
}

bool IsOpenGLFamilyRenderer(int renderer)
{
    return renderer == kScreenRendererOpenGL || renderer == kScreenRendererOpenGLES2 ||
           renderer == kScreenRendererOpenGLES3 || renderer == kScreenRendererOpenGLCore;
}

bool SetWindowResizedByUser(bool resizing)
{
    const bool previous = g_WindowResizedByUser;
    g_WindowResizedByUser = resizing;
    return previous;
}

bool IsWindowResizedByUser()
{
    return g_WindowResizedByUser;
}

int GetDevModeRefreshRate(const DEVMODEA& settings)
{
    if ((settings.dmFields & DM_DISPLAYFREQUENCY) == 0 || settings.dmDisplayFrequency == 1)
        return 0;
    return static_cast<int>(settings.dmDisplayFrequency);
}

uint32_t GetWindowFrameStyle()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings && settings->resizableWindow ? WS_OVERLAPPEDWINDOW : kFixedWindowFrameStyle;
}

Letterbox ComputeLetterbox(int width, int height, int monitorWidth, int monitorHeight)
{
    // Safe form: the ratios below divide by every size.
    width = std::max(width, 1);
    height = std::max(height, 1);
    monitorWidth = std::max(monitorWidth, 1);
    monitorHeight = std::max(monitorHeight, 1);
    Letterbox box;
    box.viewport = ScreenViewRect{0, 0, monitorWidth, monitorHeight};
    const float t = (static_cast<float>(monitorWidth) / static_cast<float>(monitorHeight)) /
                    (static_cast<float>(width) / static_cast<float>(height));
    if (t < 1.0f) {
        const int k = (monitorHeight - RoundHalfUp(static_cast<float>(monitorHeight) * t)) / 2;
        box.viewport.y = k;
        box.viewport.height = monitorHeight - 2 * k;
    } else if (t > 1.0f) {
        const int k = (monitorWidth - RoundHalfUp(static_cast<float>(monitorWidth) / t)) / 2;
        box.viewport.x = k;
        box.viewport.width = monitorWidth - 2 * k;
    }
    box.viewport.width = std::max(box.viewport.width, 1);
    box.viewport.height = std::max(box.viewport.height, 1);
    box.scaleX = static_cast<float>(width) / static_cast<float>(box.viewport.width);
    box.scaleY = static_cast<float>(height) / static_cast<float>(box.viewport.height);
    return box;
}

WindowsScreenState::WindowsScreenState()
{
    virtualLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
    virtualTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
    virtualWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    virtualHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    ReadCurrentSettings(nullptr);
}

WindowsScreenState::~WindowsScreenState()
{
    Shutdown();
}

void WindowsScreenState::Shutdown()
{
    PlayerGraphicsDevice* device = ModeListDevice();
    if (device && device->GetRendererKind() == kScreenRendererOpenGLCore)
        ReleaseDownscaleTarget(true);
    DisplayModeList().swap(m_Modes);
    m_ModesValid = false;
}

void WindowsScreenState::AttachWindow(WindowHandle window)
{
    m_Window = window;
    ClientRect rect;
    if (!window || !GetClientRect(window, rect))
        rect = ClientRect();
    currentWidth = windowedWidth = backBufferWidth = rect.right - rect.left;
    currentHeight = windowedHeight = backBufferHeight = rect.bottom - rect.top;
    viewport = ScreenViewRect{0, 0, currentWidth, currentHeight};
}

void WindowsScreenState::SetWindowedSize(int width, int height)
{
    currentWidth = windowedWidth = width;
    currentHeight = windowedHeight = height;
    if (!isFullscreen) {
        backBufferWidth = width;
        backBufferHeight = height;
        viewport = ScreenViewRect{0, 0, width, height};
        scaleX = scaleY = 1.0f;
    }
}

void WindowsScreenState::ApplyWindowStyle(bool fullscreen)
{
    if (!m_Window || GetParent(m_Window))
        return;
    const uint32_t frame = GetWindowFrameStyle();
    uint32_t style = static_cast<uint32_t>(GetWindowLongA(m_Window, GWL_STYLE)) & ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    if (!fullscreen && !GetPlayerShellState().popupWindow)
        style = (style & ~WS_POPUP) | frame;
    else
        style = (style & ~frame) | WS_POPUP;
    if (multiDisplayPopup)
        style = kPopupVisibleStyle;
    SetWindowLongA(m_Window, GWL_STYLE, static_cast<int32_t>(style));
}

void WindowsScreenState::ReadCurrentSettings(const char* deviceName)
{
    DEVMODEA settings{};
    if (!EnumDisplaySettingsA(deviceName, ENUM_CURRENT_SETTINGS, settings))
        return;
    m_DesktopSettings = settings;
    desktopWidth = static_cast<int32_t>(settings.dmPelsWidth);
    desktopHeight = static_cast<int32_t>(settings.dmPelsHeight);
    desktopRefreshRate = GetDevModeRefreshRate(settings);
}

void WindowsScreenState::ListModesOfDisplay(const char* deviceName)
{
    DEVMODEA mode{};
    for (uint32_t number = 0; EnumDisplaySettingsA(deviceName, number, mode); ++number) {
        const int width = static_cast<int>(mode.dmPelsWidth);
        const int height = static_cast<int>(mode.dmPelsHeight);
        const int bits = static_cast<int>(mode.dmBitsPerPel);
        if (width < 512 || height < 384 || bits < 15)
            continue;
        if (ChangeDisplaySettingsExA(deviceName, &mode, CDS_TEST) != DISP_CHANGE_SUCCESSFUL)
            continue;
        AddModeFormat(width, height, {GetDevModeRefreshRate(mode), bits});
    }
}

void WindowsScreenState::AddModeFormat(int width, int height, ModeFormat format)
{
    const int index = FindOrAddMode(width, height);
    if (index >= 0)
        m_Modes[static_cast<size_t>(index)].formats.push_back(format);
}

bool WindowsScreenState::ListModesOfOutput(IDXGIOutput& output)
{
    UINT count = 0;
    if (FAILED(output.GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, nullptr)) || count > kMaxOutputModes)
        return false;
    std::vector<DXGI_MODE_DESC> modes(count);
    if (count > 0 && FAILED(output.GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, modes.data())))
        return false;
    for (UINT i = 0; i < count && i < modes.size(); ++i) {
        const DXGI_MODE_DESC& mode = modes[i];
        // Safe form: a mode without a denominator reports no rate; sizes beyond int are no modes.
        const DXGI_RATIONAL rate = mode.RefreshRate;
        if (mode.Width > INT32_MAX || mode.Height > INT32_MAX)
            continue;
        AddModeFormat(static_cast<int>(mode.Width), static_cast<int>(mode.Height),
                      {rate.Denominator ? static_cast<int32_t>(rate.Numerator / rate.Denominator) : 0, 32});
    }
    return true;
}

bool GetDxgiAdapterMemory(MonitorHandle monitor, size_t& dedicatedVideo, size_t& dedicatedSystem, size_t& sharedSystem)
{
    dedicatedVideo = dedicatedSystem = sharedSystem = 0;
    HMODULE dxgi = LoadSystemLibrary("dxgi.dll");
    auto create = dxgi ? reinterpret_cast<CreateFactoryFunction>(GetLibraryEntry(dxgi, "CreateDXGIFactory")) : nullptr;
    void* created = nullptr;
    if (!monitor || !create || FAILED(create(IID_IDXGIFactory, &created)))
        return false;
    IDXGIFactory* factory = static_cast<IDXGIFactory*>(created);
    bool found = false;
    for (UINT a = 0; !found; ++a) {
        IDXGIAdapter* adapter = nullptr;
        if (FAILED(factory->EnumAdapters(a, &adapter)))
            break;
        for (UINT o = 0; !found; ++o) {
            IDXGIOutput* output = nullptr;
            if (FAILED(adapter->EnumOutputs(o, &output)))
                break;
            DXGI_OUTPUT_DESC desc{};
            found = SUCCEEDED(output->GetDesc(&desc)) && desc.Monitor == monitor;
            ReleaseInterface(output);
        }
        DXGI_ADAPTER_DESC adapterDesc{};
        if (found && SUCCEEDED(adapter->GetDesc(&adapterDesc))) {
            dedicatedVideo = adapterDesc.DedicatedVideoMemory;
            dedicatedSystem = adapterDesc.DedicatedSystemMemory;
            sharedSystem = adapterDesc.SharedSystemMemory;
        }
        ReleaseInterface(adapter);
    }
    ReleaseInterface(factory);
    return found;
}

void WindowsScreenState::ListModesOfOutputs(int left, int top)
{
    HMODULE dxgi = LoadSystemLibrary("dxgi.dll");
    auto create = dxgi ? reinterpret_cast<CreateFactoryFunction>(GetLibraryEntry(dxgi, "CreateDXGIFactory")) : nullptr;
    void* created = nullptr;
    if (!create || FAILED(create(IID_IDXGIFactory, &created)))
        return;
    IDXGIFactory* factory = static_cast<IDXGIFactory*>(created);
    // Any failing call ends the walk; what was listed so far stays.
    bool walking = true;
    for (UINT a = 0; walking; ++a) {
        IDXGIAdapter* adapter = nullptr;
        if (FAILED(factory->EnumAdapters(a, &adapter)))
            break;
        for (UINT o = 0; walking; ++o) {
            IDXGIOutput* output = nullptr;
            if (FAILED(adapter->EnumOutputs(o, &output)))
                break;
            DXGI_OUTPUT_DESC desc{};
            walking = SUCCEEDED(output->GetDesc(&desc));
            if (walking && desc.DesktopCoordinates.left == left && desc.DesktopCoordinates.top == top)
                walking = ListModesOfOutput(*output);
            ReleaseInterface(output);
        }
        ReleaseInterface(adapter);
    }
    ReleaseInterface(factory);
}

void WindowsScreenState::RefreshDisplayModes()
{
    const int monitor = PlayerPrefs::GetInt(kSelectMonitorPreference, kNoMonitor);
    if (m_ModesValid && m_ModesMonitor == monitor)
        return;
    DisplayModeList().swap(m_Modes);
    m_ModesValid = false;
    m_ModesMonitor = monitor;
    PlayerGraphicsDevice* device = ModeListDevice();
    if (!device)
        return;
    EnumerateMonitors();
    const MonitorRecord* record = monitor >= 0 ? GetMonitorRecord(monitor) : nullptr;
    const char* deviceName = record ? record->deviceName : nullptr;
    const int renderer = device->GetRendererKind();
    // Direct3D 11 and 12 list the modes of the graphics outputs; the rest (the OpenGL family) takes the modes the
    // display accepts.
    if (renderer == kScreenRendererD3D11 || renderer == kScreenRendererD3D12)
        ListModesOfOutputs(record ? record->left : 0, record ? record->top : 0);
    else
        ListModesOfDisplay(deviceName);
    if (m_Modes.empty()) {
        DisplayMode desktop{GetScreenDeviceCaps(HORZRES), GetScreenDeviceCaps(VERTRES), ModeFormatList()};
        desktop.formats.push_back({0, GetScreenDeviceCaps(PLANES) * GetScreenDeviceCaps(BITSPIXEL)});
        m_Modes.push_back(desktop);
    }
    ReadCurrentSettings(deviceName);
    virtualLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
    virtualTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
    virtualWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    virtualHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    std::sort(m_Modes.begin(), m_Modes.end(), &ModeComesBefore);
    PrintToLog("desktop: %ix%i %iHz; virtual: %ix%i at %i,%i\n", desktopWidth, desktopHeight, desktopRefreshRate,
               virtualWidth, virtualHeight, virtualLeft, virtualTop);
    m_ModesValid = true;
}

int WindowsScreenState::FindOrAddMode(int width, int height)
{
    for (size_t i = 0; i < m_Modes.size(); ++i)
        if (m_Modes[i].width == width && m_Modes[i].height == height)
            return static_cast<int>(i);
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings && !settings->IsAspectRatioSupported(width, height))
        return -1;
    m_Modes.push_back(DisplayMode{width, height, ModeFormatList()});
    return static_cast<int>(m_Modes.size() - 1);
}

int WindowsScreenState::FindBestModeIndex(int width, int height, bool fullscreen) const
{
    // Sound form: scores are 64-bit and no score is too high, so a request far from every mode (a stored
    // preference of any value) still gets the nearest one instead of none.
    int best = -1;
    int64_t bestScore = INT64_MAX;
    for (size_t i = 0; i < m_Modes.size(); ++i) {
        const DisplayMode& mode = m_Modes[i];
        int64_t score =
            std::abs(static_cast<int64_t>(width) - mode.width) + std::abs(static_cast<int64_t>(height) - mode.height);
        if (fullscreen) {
            if (mode.width > desktopWidth || mode.height > desktopHeight)
                score *= 8;
        } else if (!(mode.width < desktopWidth && mode.height < desktopHeight)) {
            score += kWindowedOverDesktopPenalty;
        }
        if (mode.height > mode.width)
            score *= 16;
        if (score < bestScore) {
            bestScore = score;
            best = static_cast<int>(i);
        }
    }
    return best;
}

int WindowsScreenState::GetRefreshRateForMode(int index, int requestedRate) const
{
    if (index < 0 || index >= static_cast<int>(m_Modes.size()))
        return 0;
    const ModeFormatList& formats = m_Modes[static_cast<size_t>(index)].formats;
    std::set<int> allDepths;
    for (const ModeFormat& format : formats)
        allDepths.insert(format.bitsPerPixel);
    std::set<int> rates;
    for (const ModeFormat& format : formats)
        rates.insert(format.refreshRate);
    const int requested = requestedRate == 0 ? desktopRefreshRate : requestedRate;
    int best = 0;
    int64_t bestDistance = -1;
    for (int rate : rates) {
        std::set<int> depths;
        for (const ModeFormat& format : formats)
            if (format.refreshRate == rate)
                depths.insert(format.bitsPerPixel);
        if (depths.size() < allDepths.size())
            continue;
        const int64_t distance = std::abs(static_cast<int64_t>(requested) - rate);
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = rate;
        }
    }
    return best;
}

void WindowsScreenState::GetModeSizes(ModeSizeList& sizes)
{
    RefreshDisplayModes();
    sizes.clear();
    for (const DisplayMode& mode : m_Modes)
        sizes.push_back({mode.width, mode.height});
}

ScreenViewRect WindowsScreenState::GetSelectedMonitorRect() const
{
    EnumerateMonitors();
    const int count = GetMonitorCount();
    if (count <= 0)
        return ScreenViewRect{0, 0, desktopWidth, desktopHeight};
    const int index = std::clamp(SelectedMonitorIndex(), 0, count - 1);
    const MonitorRecord* record = GetMonitorRecord(index);
    return ScreenViewRect{record->left, record->top, record->currentWidth, record->currentHeight};
}

int WindowsScreenState::FindMonitorOfWindow() const
{
    WindowRect window;
    if (!m_Window || !GetWindowRect(m_Window, window))
        return 0;
    EnumerateMonitors();
    int best = 0;
    int bestScore = 0;
    for (int i = 0; i < GetMonitorCount(); ++i) {
        const MonitorRecord* monitor = GetMonitorRecord(i);
        const int right = std::min(window.right, monitor->left + monitor->width);
        const int left = std::max(window.left, monitor->left);
        const int bottom = std::min(window.bottom, monitor->top + monitor->height);
        const int top = std::max(window.top, monitor->top);
        if (right < left || bottom < top)
            continue;
        const int score = (right - left) + (bottom - top);
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

bool WindowsScreenState::TryMode(ResolutionRequest& request, int index, int width, int height)
{
    if (IsOpenGLFamilyRenderer(request.renderer)) {
        // Safe form: an empty list has no mode to test.
        if (index < 0 || index >= static_cast<int>(m_Modes.size()))
            return false;
        const DisplayMode& mode = m_Modes[static_cast<size_t>(index)];
        DEVMODEA settings{};
        settings.dmSize = sizeof(settings);
        settings.dmBitsPerPel = 32;
        settings.dmPelsWidth = static_cast<uint32_t>(mode.width);
        settings.dmPelsHeight = static_cast<uint32_t>(mode.height);
        settings.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        if (const int rate = GetRefreshRateForMode(index, request.refreshRate)) {
            settings.dmDisplayFrequency = static_cast<uint32_t>(rate);
            settings.dmFields |= DM_DISPLAYFREQUENCY;
        }
        const MonitorRecord* record = GetMonitorRecord(SelectedMonitorIndex());
        return ChangeDisplaySettingsExA(record ? record->deviceName : nullptr, &settings, CDS_TEST) ==
               DISP_CHANGE_SUCCESSFUL;
    }
    if (request.renderer == kScreenRendererD3D11) {
        PlayerGraphicsDevice* device = ModeListDevice();
        return device && device->SetBackBufferSize(backBufferWidth, backBufferHeight, width, height,
                                                   request.refreshRate, request.exclusive, request.stereo,
                                                   VSyncForQuality(), SamplesForQuality(), request.surfaceValues);
    }
    // Direct3D 9 and 12 have no back-end here; any other renderer cannot switch.
    return false;
}

bool WindowsScreenState::SwitchResolution(ResolutionRequest& request)
{
    if (!isFullscreen && request.fullscreen)
        PlayerPrefs::SetInt(kSelectMonitorPreference, FindMonitorOfWindow());
    RefreshDisplayModes();
    const ScreenViewRect monitor = GetSelectedMonitorRect();
    const bool previousFullscreen = isFullscreen;
    const bool startFromBestMode = request.exclusive || IsOpenGLFamilyRenderer(request.renderer);
    const int restartIndex =
        startFromBestMode ? FindBestModeIndex(request.width, request.height, request.fullscreen) : 0;
    int index = restartIndex;
    int width = request.width;
    int height = request.height;
    const int flags = kModeSwitchPlaceWindow | kModeSwitchFullscreenPlacement | kModeSwitchApplyStyle |
                      (multiDisplayPopup ? kModeSwitchForce : 0);
    for (;;) {
        int refreshRate = 0;
        const bool listed = index >= 0 && index < static_cast<int>(m_Modes.size());
        if (request.exclusive && listed) {
            width = m_Modes[static_cast<size_t>(index)].width;
            height = m_Modes[static_cast<size_t>(index)].height;
            refreshRate = GetRefreshRateForMode(index, request.refreshRate);
        } else if (!request.exclusive) {
            width = std::min(width, request.fullscreen ? monitor.width : virtualWidth);
            height = std::min(height, request.fullscreen ? monitor.height : virtualHeight);
        }
        width = std::max(width, 1);
        height = std::max(height, 1);
        backBufferWidth = width;
        backBufferHeight = height;
        viewport = ScreenViewRect{0, 0, width, height};
        scaleX = scaleY = 1.0f;
        if (request.fullscreen && !request.exclusive) {
            backBufferWidth = std::max(monitor.width, 1);
            backBufferHeight = std::max(monitor.height, 1);
            const Letterbox box = ComputeLetterbox(width, height, backBufferWidth, backBufferHeight);
            viewport = box.viewport;
            scaleX = box.scaleX;
            scaleY = box.scaleY;
        }
        ApplyWindowForMode(previousFullscreen, request.fullscreen, request.exclusive, backBufferWidth, backBufferHeight,
                           flags);
        currentWidth = width;
        currentHeight = height;
        if (!request.fullscreen) {
            windowedWidth = width;
            windowedHeight = height;
        }
        isFullscreen = request.fullscreen;
        isStereo = request.stereo;
        ResolutionRequest attempt = request;
        attempt.refreshRate = request.exclusive ? refreshRate : request.refreshRate;
        attempt.surfaceValues[3] =
            g_AntiAliasingFitter ? g_AntiAliasingFitter(backBufferWidth, backBufferHeight, 4, 4, 1) : 0;
        if (TryMode(attempt, index, width, height)) {
            std::copy(attempt.surfaceValues, attempt.surfaceValues + 4, request.surfaceValues);
            return true;
        }
        AddErrorDetails("Switching to resolution %dx%d failed, trying lower one", width, height);
        // Safe form: an empty list (index -1) has no lower mode either.
        const int tried = index--;
        if (tried > 0 && request.fullscreen)
            continue;
        if (request.stereo) {
            request.stereo = false;
        } else if (request.fullscreen) {
            request.fullscreen = false;
        } else {
            AddErrorDetails("All resolution switches have failed");
            return false;
        }
        index = restartIndex;
    }
}

void WindowsScreenState::ApplyWindowForMode(bool previousFullscreen, bool fullscreen, bool exclusive, int width,
                                            int height, int flags)
{
    if (fullscreen == previousFullscreen && width == currentWidth && height == currentHeight &&
        (flags & kModeSwitchForce) == 0)
        return;
    if (!fullscreen) {
        width = std::min(width, virtualWidth);
        height = std::min(height, virtualHeight);
    }
    if (flags & kModeSwitchApplyStyle)
        ApplyWindowStyle(fullscreen);
    if (flags & kModeSwitchPlaceWindow) {
        if (fullscreen && (flags & kModeSwitchFullscreenPlacement)) {
            PlaceWindow(width, height, fullscreen, exclusive);
        } else if (!fullscreen && !IsWindowResizedByUser()) {
            PlaceWindow(width, height, fullscreen, exclusive);
        }
    }
    if (m_Window && !(HasCommandLineArgument("nscreenid") && !HasCommandLineArgument("hideWindow")))
        SetForegroundWindow(m_Window);
}

void WindowsScreenState::PlaceWindow(int width, int height, bool fullscreen, bool exclusive)
{
    if (!m_Window)
        return;
    const ScreenViewRect area =
        exclusive ? ScreenViewRect{0, 0, desktopWidth, desktopHeight} : GetSelectedMonitorRect();
    WindowRect outer{0, 0, width, height};
    if (fullscreen && !exclusive)
        outer = WindowRect{0, 0, area.width, area.height};
    AdjustWindowRectEx(outer, static_cast<uint32_t>(GetWindowLongA(m_Window, GWL_STYLE)), false, 0);
    const int outerWidth = outer.right - outer.left;
    const int outerHeight = outer.bottom - outer.top;
    int x = area.x + (area.width - outerWidth) / 2;
    int y = area.y + (area.height - outerHeight) / 2;
    if (!fullscreen) {
        if (outerWidth > area.width)
            x = 0;
        if (outerHeight > area.height)
            y = 0;
    }
    WindowHandle zOrder = HWND_NOTOPMOST;
    if (fullscreen) {
        const PlayerSettings* settings = GetPlayerSettings();
        zOrder = settings && settings->visibleInBackground ? HWND_TOP : HWND_TOPMOST;
    }
    const bool hidden = HasCommandLineArgument("nscreenid") || HasCommandLineArgument("hideWindow");
    const uint32_t flags = SWP_NOCOPYBITS | SWP_NOACTIVATE | (hidden ? SWP_HIDEWINDOW : SWP_SHOWWINDOW);
    if (fullscreen && GetWindowShowState(m_Window) != SW_SHOWNORMAL)
        ShowWindow(m_Window, SW_SHOWNORMAL);
    SetWindowPos(m_Window, zOrder, x, y, outerWidth, outerHeight, flags);
}

void WindowsScreenState::UpdateDownscaleTarget()
{
    if (isFullscreen && (currentWidth < backBufferWidth || currentHeight < backBufferHeight)) {
        if (!isStereo) {
            CreateDownscaleTarget(currentWidth, currentHeight);
            return;
        }
        AddErrorDetails("OpenGL quad buffer rendering only support native full screen resolution. Disabling "
                        "downscaling.");
    }
    UnbindDownscaleTarget();
}

void WindowsScreenState::CreateDownscaleTarget(int width, int height)
{
    ReleaseDownscaleTarget(true);
    PlayerGraphicsDevice* device = ModeListDevice();
    if (!device)
        return;
    const int samples = SamplesForQuality();
    downscaleMultisampled = samples > 1;
    device->AcquireThreadOwnership();
    m_HasDownscaleSurfaces = device->CreateDownscaleSurfaces(width, height, samples);
    device->ReleaseThreadOwnership();
    downscaleActive = m_HasDownscaleSurfaces;
}

void WindowsScreenState::ReleaseDownscaleTarget(bool keepCurrentTarget)
{
    if (!m_HasDownscaleSurfaces)
        return;
    // The device asks for the back buffer's size while it puts the window's surfaces back: the window's now.
    m_HasDownscaleSurfaces = false;
    downscaleActive = false;
    downscaleMultisampled = false;
    if (PlayerGraphicsDevice* device = ModeListDevice()) {
        device->AcquireThreadOwnership();
        device->ReleaseDownscaleSurfaces(keepCurrentTarget);
        device->ReleaseThreadOwnership();
    }
}

void WindowsScreenState::UnbindDownscaleTarget()
{
    if (!downscaleActive)
        return;
    ReleaseDownscaleTarget(false);
}

void WindowsScreenState::BlitDownscaleTarget()
{
    PlayerGraphicsDevice* device = ModeListDevice();
    if (!m_HasDownscaleSurfaces || !device)
        return;
    device->BlitDownscaleSurfaces(currentWidth, currentHeight, viewport.x, viewport.y, viewport.width, viewport.height);
}
