#include "Runtime/Player/ScreenManager.h"

#include "Platform/D3D11/D3D11StandIn.h"
#include "Platform/Registry/PlayerPrefs.h"
#include "Platform/Win32/FatalError.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/EngineServices.h"
#include "Runtime/Player/Input/PlatformInput.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"

#include <algorithm>
#include <new>

namespace {
// The one instance lives in static storage: shell code and tests that hand it a window before the engine starts
// find it there, and nothing of it outlives DestroyScreenManager but the storage.
alignas(ScreenManagerWin) unsigned char g_ScreenManagerStorage[sizeof(ScreenManagerWin)];
ScreenManagerWin* g_ScreenManager = nullptr;

PlayerGraphicsDevice* ScreenDevice()
{
    return GetExistingPlayerGraphicsDevice();
}

int AntiAliasingOfQualityLevel()
{
    const QualitySetting* level = GetCurrentQualityLevel();
    return level ? level->antiAliasing : 0;
}

// The fatal end of a failed switch: the details, then the dialog and exit code 1.
[[noreturn]] void FailSwitch(const char* detailsFormat, int width, int height, bool fullscreen, int refreshRate,
                             const char* message)
{
    AddErrorDetails(detailsFormat, width, height, fullscreen ? 1 : 0, refreshRate);
    ExitWithFatalError(message);
}
} // namespace

void ScreenManager::RequestResolution(int width, int height, bool fullscreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullscreen = fullscreen ? 1 : 0;
    m_RequestedRefreshRate = refreshRate;
    ++m_ResolutionRequestCount;
}

void ScreenManager::ClearRequest()
{
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullscreen = m_RequestedRefreshRate = -1;
}

bool ScreenManager::ApplyPendingResolution()
{
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullscreen == -1 &&
        m_RequestedRefreshRate == -1)
        return false;
    const int refreshRate = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    const bool fullscreen = m_RequestedFullscreen != -1 ? m_RequestedFullscreen != 0 : IsFullscreen();
    const int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    SetResolutionImmediate(width, height, fullscreen, refreshRate);
    ClearRequest();
    return true;
}

bool ScreenManager::SetResolutionImmediate(int, int, bool, int)
{
    return false;
}

Resolution ScreenManager::GetCurrentResolution()
{
    return Resolution{GetWidth(), GetHeight(), 0};
}

void ScreenManager::SetAllowCursorHide(bool inside)
{
    m_CursorInsideWindow = inside;
    SetShowCursor(GetShowCursor() && GetLockCursor() != kCursorLocked);
}

void ScreenManager::RequestCurrentResolution()
{
    const Resolution current = GetCurrentResolution();
    RequestResolution(m_RequestedWidth != -1 ? m_RequestedWidth : current.width,
                      m_RequestedHeight != -1 ? m_RequestedHeight : current.height,
                      m_RequestedFullscreen != -1 ? m_RequestedFullscreen != 0 : IsFullscreen(),
                      m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : current.refreshRate);
}

void ScreenManager::SetAllowedAutorotation(int bit, bool allowed)
{
    if (allowed)
        m_AllowedAutorotations |= bit;
    else
        m_AllowedAutorotations &= ~bit;
}

void ScreenManager::SetIsFullscreen(bool fullscreen)
{
    if (fullscreen != IsFullscreen())
        SetResolutionImmediate(GetWidth(), GetHeight(), fullscreen, GetCurrentResolution().refreshRate);
}

void ScreenManager::SetAllowCursorLock(bool allowed)
{
    m_AllowCursorLock = allowed;
    if (!allowed)
        SetLockCursor(kCursorLockNone);
}

void ScreenManager::RequestSetFullscreen(bool fullscreen)
{
    const bool effective = m_RequestedFullscreen != -1 ? m_RequestedFullscreen != 0 : IsFullscreen();
    if (fullscreen != effective)
        m_RequestedFullscreen = fullscreen ? 1 : 0;
}

const ShaderChannelMap* ScreenManager::GetBlitMaterialPass()
{
    PlayerGraphicsDevice* device = GetExistingPlayerGraphicsDevice();
    if (!device)
        return nullptr;
    Object* texture = FindObjectInInstanceIDMap(m_BlitTextureID);
    if (!texture) {
        texture = device->CreateScreenBlitTexture();
        m_BlitTextureID = texture ? texture->GetInstanceID() : 0;
        if (!texture)
            return nullptr;
    }
    // The texel size divides by the size: below 1 it is 1.
    device->SetScreenBlitTextureSize(*texture, std::max(GetWidth(), 1), std::max(GetHeight(), 1));
    Object* material = FindObjectInInstanceIDMap(m_BlitMaterialID);
    if (!material) {
        material = device->CreateScreenBlitMaterial(*texture);
        m_BlitMaterialID = material ? material->GetInstanceID() : 0;
        if (!material)
            return nullptr;
    }
    return device->ApplyScreenBlitPass(*material);
}

void ScreenManager::ReleaseBlitMaterial()
{
    // The material goes first: it refers to the texture.
    for (int32_t* id : {&m_BlitMaterialID, &m_BlitTextureID}) {
        if (*id != 0)
            DeleteObject(FindObjectInInstanceIDMap(*id));
        *id = 0;
    }
}

ScreenManagerWin::~ScreenManagerWin()
{
    PlayerGraphicsDevice* device = ScreenDevice();
    if (device && IsOpenGLFamilyRenderer(device->GetRendererKind()))
        device->FinishRendering();
}

bool ScreenManagerWin::ApplyPendingResolution()
{
    bool applied = false;
    if (m_RequestedWidth != -1 && m_RequestedHeight != -1) {
        const int width = m_RequestedWidth;
        const int height = m_RequestedHeight;
        const bool fullscreen = m_RequestedFullscreen == 1;
        const int refreshRate = m_RequestedRefreshRate;
        ClearRequest();
        SetResolutionImmediate(width, height, fullscreen, refreshRate);
        applied = true;
    }
    if (m_RequestedFullscreen != -1) {
        const bool fullscreen = m_RequestedFullscreen != 0;
        m_RequestedFullscreen = -1;
        SetIsFullscreen(fullscreen);
        applied = true;
    }
    return applied;
}

bool ScreenManagerWin::WantsStereo() const
{
    const PlayerGraphicsDevice* device = ScreenDevice();
    const PlayerSettings* settings = GetPlayerSettings();
    if (!device || !device->SupportsStereo() || !settings || !settings->m_Stereoscopic3D)
        return false;
    return PlayerPrefs::GetInt(kStereo3DPreference, 1) != 0;
}

bool ScreenManagerWin::SwitchWithDevice(int renderer, int width, int height, bool fullscreen, int refreshRate,
                                        int* surfaceValues)
{
    PlayerGraphicsDevice& device = *ScreenDevice();
    const PlayerSettings* settings = GetPlayerSettings();
    ResolutionRequest request;
    request.renderer = renderer;
    request.width = width;
    request.height = height;
    request.fullscreen = fullscreen;
    request.stereo = WantsStereo();
    request.refreshRate = refreshRate;
    if (renderer == kScreenRendererD3D11) {
        request.exclusive = fullscreen && settings && settings->d3d11FullscreenMode == 0;
        device.AcquireThreadOwnership();
        const bool switched = m_State.SwitchResolution(request);
        device.ReleaseThreadOwnership();
        if (!switched)
            FailSwitch("Screen: DX11 could not switch resolution (%ix%i fs=%i hz=%i)", width, height, fullscreen,
                       refreshRate, "Couldn't switch to requested monitor resolution");
    } else {
        device.AcquireThreadOwnership();
        const bool switched = m_State.SwitchResolution(request);
        device.ReleaseThreadOwnership();
        if (!switched)
            FailSwitch("Screen: could not switch resolution (%ix%i fs=%i hz=%i)", width, height, fullscreen,
                       refreshRate, "Couldn't switch to requested monitor resolution");
        // An image scaled up to the window is drawn with one sample; the window's own size with the level's.
        const bool scaled =
            m_State.currentWidth < m_State.backBufferWidth || m_State.currentHeight < m_State.backBufferHeight;
        if (!device.SetupScreenContext(scaled ? 1 : AntiAliasingOfQualityLevel())) {
            AddErrorDetails("Screen: could not setup GL for resolution (%ix%i fs=%i hz=%i window=%i)", width, height,
                            fullscreen ? 1 : 0, refreshRate,
                            static_cast<int>(reinterpret_cast<intptr_t>(m_State.GetWindow())));
            ExitWithFatalError("Couldn't setup OpenGL for the requested monitor resolution");
        }
        m_State.UpdateDownscaleTarget();
    }
    std::copy(request.surfaceValues, request.surfaceValues + 4, surfaceValues);
    return true;
}

bool ScreenManagerWin::SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate)
{
    m_SwitchInProgress = true;
    const bool wasFullscreen = IsFullscreen();
    int surfaceValues[4] = {4, 4, 4, 0};
    PlayerGraphicsDevice* device = ScreenDevice();
    const int renderer = device ? device->GetRendererKind() : kScreenRendererNull;
    if (renderer == kScreenRendererD3D11 || IsOpenGLFamilyRenderer(renderer))
        SwitchWithDevice(renderer, width, height, fullscreen, refreshRate, surfaceValues);
    else if (renderer == kScreenRendererD3D9 || renderer == kScreenRendererD3D12)
        FailSwitch("Screen: could not switch resolution (%ix%i fs=%i hz=%i)", width, height, fullscreen, refreshRate,
                   "Couldn't switch to requested monitor resolution");
    else if (renderer != kScreenRendererNull)
        ORBEL_ERROR("Unknown graphics device?");
    if (device)
        device->ClearScreen();
    OnResolutionChanged(GetWidth(), GetHeight(), IsFullscreen(), surfaceValues);
    // Input follows the window into and out of fullscreen.
    if (IsFullscreen() != wasFullscreen)
        SetInputWindowActive(m_State.GetWindow(), IsFullscreen());
    SetShowCursor(m_CursorVisible);
    m_SwitchInProgress = false;
    return true;
}

void ScreenManagerWin::GetResolutions(ResolutionList& resolutions)
{
    ModeSizeList sizes;
    m_State.GetModeSizes(sizes);
    resolutions.clear();
    for (size_t i = 0; i < sizes.size(); ++i)
        resolutions.push_back({sizes[i].width, sizes[i].height, m_State.GetRefreshRateForMode(static_cast<int>(i), 0)});
}

Resolution ScreenManagerWin::GetCurrentResolution()
{
    if (m_State.isFullscreen)
        return Resolution{m_State.currentWidth, m_State.currentHeight, m_State.desktopRefreshRate};
    return Resolution{m_State.desktopWidth, m_State.desktopHeight, m_State.desktopRefreshRate};
}

void ScreenManagerWin::OnWindowActivated()
{
    PlayerGraphicsDevice* device = ScreenDevice();
    if (device && device->GetRendererKind() == kScreenRendererD3D11)
        device->RestoreExclusiveFullscreen();
}

void ScreenManagerWin::SetShowCursor(bool visible)
{
    m_CursorVisible = visible;
    bool show = visible || !m_CursorHidingEnabled;
    if (!IsFullscreen() && !GetAllowCursorHide())
        show = true;
    if (show != m_CursorShownBySystem) {
        ShowCursor(show);
        m_CursorShownBySystem = show;
    }
}

void ScreenManagerWin::SetLockCursor(int mode)
{
    if (!m_AllowCursorLock)
        mode = kCursorLockNone;
    m_CursorLock = mode;
    WindowRect window;
    const WindowHandle handle = m_State.GetWindow();
    switch (mode) {
    case kCursorLockNone:
        ClipCursor(nullptr);
        break;
    case kCursorLocked:
        if (handle && GetWindowRect(handle, window)) {
            const int x = (window.left + window.right) / 2;
            const int y = (window.top + window.bottom) / 2;
            SetCursorPos(x, y);
            const WindowRect point{x, y, x, y};
            ClipCursor(&point);
        }
        break;
    case kCursorConfined:
        if (handle && GetWindowRect(handle, window)) {
            if (IsFullscreen()) {
                const ScreenViewRect& view = m_State.viewport;
                window = WindowRect{window.left + view.x, window.top + view.y, window.left + view.x + view.width,
                                    window.top + view.y + view.height};
            }
            ClipCursor(&window);
        }
        break;
    default:
        break;
    }
}

void ScreenManagerWin::SetSleepTimeout(int timeout)
{
    m_SleepTimeout = timeout == kSleepTimeoutNever ? kSleepTimeoutNever : kSleepTimeoutSystem;
    SetScreenSaverAllowed(m_SleepTimeout == kSleepTimeoutSystem);
}

float ScreenManagerWin::GetDPI() const
{
    return static_cast<float>(GetScreenDeviceCaps(LOGPIXELSX));
}

bool ScreenManagerWin::SetWindow(WindowHandle window)
{
    PlayerGraphicsDevice* device = ScreenDevice();
    if (device && IsOpenGLFamilyRenderer(device->GetRendererKind()))
        device->FinishRendering();
    m_State.AttachWindow(window);
    return true;
}

bool ScreenManagerWin::OnWindowResized(int width, int height)
{
    if (m_SwitchInProgress || IsFullscreen())
        return false;
    PlayerGraphicsDevice* device = ScreenDevice();
    const int renderer = device ? device->GetRendererKind() : kScreenRendererNull;
    const int unchanged[4] = {-1, -1, -1, -1};
    if (renderer == kScreenRendererD3D11 || IsOpenGLFamilyRenderer(renderer)) {
        m_State.SetWindowedSize(width, height);
        device->AcquireThreadOwnership();
        device->ResizeScreen(width, height);
        device->ReleaseThreadOwnership();
        OnResolutionChanged(width, height, false, unchanged);
    } else if (renderer == kScreenRendererNull) {
        // Nothing to switch: the window's size is the screen's.
        m_State.SetWindowedSize(width, height);
        OnResolutionChanged(width, height, false, unchanged);
    } else {
        SetResolutionImmediate(width, height, false, GetCurrentResolution().refreshRate);
    }
    return true;
}

void ScreenManagerWin::OnResolutionChanged(int width, int height, bool fullscreen, const int* surfaceValues)
{
    if (PlayerGraphicsDevice* device = ScreenDevice())
        device->OnScreenResolutionChanged(width, height, surfaceValues);
    PlayerPrefs::SetInt(kScreenWidthPreference, width);
    PlayerPrefs::SetInt(kScreenHeightPreference, height);
    PlayerPrefs::SetInt(kFullscreenPreference, fullscreen ? 1 : 0);
}

bool ScreenManagerWin::EnsureMultiDisplayMode()
{
    if (!m_State.multiDisplayPopup) {
        m_State.multiDisplayPopup = true;
        const MonitorRecord* display = GetMonitorRecord(0);
        m_State.multiDisplayPopup = SetResolutionImmediate(display ? display->width : GetWidth(),
                                                           display ? display->height : GetHeight(), false, 0);
    }
    return m_State.multiDisplayPopup;
}

void ScreenManagerWin::PresentScaledImage()
{
    m_State.BlitDownscaleTarget();
}

ScreenManagerWin* GetScreenManager()
{
    return g_ScreenManager;
}

void CreateScreenManager()
{
    if (g_ScreenManager)
        return;
    // The graphics outputs list the displays the screen sees.
    GetD3D11StandInConfig().outputSource = &DescribeDisplayOutput;
    SetDxgiAdapterMemoryQuery(&GetDxgiAdapterMemory);
    g_ScreenManager = new (g_ScreenManagerStorage) ScreenManagerWin();
}

void DestroyScreenManager()
{
    if (!g_ScreenManager)
        return;
    g_ScreenManager->~ScreenManagerWin();
    g_ScreenManager = nullptr;
    if (GetD3D11StandInConfig().outputSource == &DescribeDisplayOutput)
        GetD3D11StandInConfig().outputSource = nullptr;
    SetDxgiAdapterMemoryQuery(nullptr);
}
