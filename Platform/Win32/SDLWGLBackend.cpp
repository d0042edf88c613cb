#include "Platform/Win32/WGL.h"

#include "Platform/Win32/DialogHost.h"
#include "Platform/Win32/FatalError.h"
#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"

#include <SDL.h>

#if defined(ORBEL_ADDRESS_SANITIZER)
#include <dlfcn.h>
#include <link.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {
#if defined(ORBEL_ADDRESS_SANITIZER)
// The GL driver unloads its libraries at exit, before the leak check runs, which then cannot name them and so
// cannot apply the suppressions for the driver's own leaks. Every library loaded once a GL window or context
// exists stays; each such creation pins again, as it may have loaded more.
int PinLibrary(dl_phdr_info* info, size_t, void*)
{
    if (info->dlpi_name && info->dlpi_name[0] != 0)
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

void PinDriverLibraries()
{
    dl_iterate_phdr(&PinLibrary, nullptr);
}
#else
void PinDriverLibraries()
{
}
#endif

// Video stays initialised for the process: starting the driver again costs more than it saves. It stops
// at exit, so the driver's display goes before the leak check runs.
bool InitVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        static const bool s_QuitAtExit = std::atexit([] { SDL_QuitSubSystem(SDL_INIT_VIDEO); }) == 0;
        (void)s_QuitAtExit;
        return true;
    }
    AddErrorDetails("SDL: failed to start video: %s", SDL_GetError());
    return false;
}

// SDL2 falls back to these when no display opens; they show nothing.
bool IsHeadlessVideoDriver(const char* driver)
{
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Why SDL2 found no display, from the variables that name one.
std::string DescribeMissingDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasX11 = x11 && x11[0] != '\0';
    const bool hasWayland = wayland && wayland[0] != '\0';
    if (!hasX11 && !hasWayland)
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    std::string reason = "no display opened at";
    if (hasX11)
        reason += std::string(" DISPLAY \"") + x11 + "\"";
    if (hasWayland)
        reason += std::string(hasX11 ? " or" : "") + " WAYLAND_DISPLAY \"" + wayland + "\"";
    return reason;
}

// What the offscreen driver on Mesa gives: 8 samples and more find no configuration.
const WGLPixelFormat kSDLPixelFormats[] = {
    {true, false, 0}, {true, false, 2}, {true, false, 4}, {false, false, 0}, {false, false, 2}, {false, false, 4},
};
constexpr int kSDLPixelFormatCount = static_cast<int>(sizeof(kSDLPixelFormats) / sizeof(kSDLPixelFormats[0]));

// Every context kind named here was created on Mesa through SDL2: compatibility and core up to 4.5, ES 2.0 to 3.2.
const char kSDLExtensions[] = "WGL_ARB_extensions_string WGL_EXT_extensions_string WGL_ARB_pixel_format "
                              "WGL_ARB_multisample WGL_ARB_create_context WGL_ARB_create_context_profile "
                              "WGL_EXT_create_context_es2_profile WGL_EXT_create_context_es_profile "
                              "WGL_EXT_swap_control";

// Failures explain themselves in the fatal-error details (which also print them): a device that cannot be made
// says why, whether start-up then ends or falls back to another device.
class SDLWGLBackend final : public WGLBackend
{
public:
    int GetPixelFormatCount() override { return kSDLPixelFormatCount; }

    WGLPixelFormat GetPixelFormatInfo(int format) override
    {
        return format >= 1 && format <= kSDLPixelFormatCount ? kSDLPixelFormats[format - 1] : WGLPixelFormat();
    }

    bool SetWindowPixelFormat(WindowHandle window, int format) override
    {
        if (!InitVideo())
            return false;
        SDL_Window* sdlWindow = CreateDrawable(window, format);
        if (!sdlWindow)
            return false;
        PinDriverLibraries();
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Windows[window] = sdlWindow;
        m_Formats[window] = format;
        return true;
    }

    // SDL_SetWindowSize does not resize every driver's surface (the offscreen one keeps its first), so the
    // drawable is made again at the new size; a context current on the old one is current on the new one.
    void ResizeWindow(WindowHandle window) override
    {
        SDL_Window* old = nullptr;
        int format = 0;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            auto found = m_Windows.find(window);
            if (found == m_Windows.end())
                return;
            old = found->second;
            format = m_Formats[window];
        }
        int oldWidth = 0;
        int oldHeight = 0;
        SDL_GetWindowSize(old, &oldWidth, &oldHeight);
        int width = 0;
        int height = 0;
        ClientSize(window, width, height);
        if (width == oldWidth && height == oldHeight)
            return;
        SDL_Window* fresh = CreateDrawable(window, format);
        if (!fresh)
            return;
        SDL_GLContext current = SDL_GL_GetCurrentContext();
        const bool wasCurrent = current && SDL_GL_GetCurrentWindow() == old;
        if (wasCurrent && SDL_GL_MakeCurrent(fresh, current) != 0) {
            PrintToLog("SDL: failed to move a GL context to its resized window: %s\n", SDL_GetError());
            SDL_DestroyWindow(fresh);
            return;
        }
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Windows[window] = fresh;
        }
        SDL_DestroyWindow(old);
    }

    void PlaceWindow(WindowHandle window) override
    {
        if (SDL_Window* sdlWindow = Find(window))
            ApplyPlacement(window, sdlWindow);
    }

    // SDL2 confines the mouse per window, in the window's client coordinates. A clip of no width or height holds
    // the cursor on its point (the locked cursor), where SDL2 would take the empty rectangle as no confinement at
    // all: the point is one pixel.
    void ClipCursor(const int32_t* rect) override
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        for (const auto& [window, sdlWindow] : m_Windows) {
            if (!rect) {
                SDL_SetWindowMouseRect(sdlWindow, nullptr);
                continue;
            }
            int x = 0;
            int y = 0;
            ClientOrigin(window, x, y);
            const SDL_Rect area{rect[0] - x, rect[1] - y, std::max(rect[2] - rect[0], 1),
                                std::max(rect[3] - rect[1], 1)};
            SDL_SetWindowMouseRect(sdlWindow, &area);
        }
    }

    void RetitleWindow(WindowHandle window) override
    {
        if (SDL_Window* sdlWindow = Find(window))
            SDL_SetWindowTitle(sdlWindow, TitleOf(window).c_str());
    }

    void RaiseWindow(WindowHandle window) override
    {
        if (SDL_Window* sdlWindow = Find(window))
            SDL_RaiseWindow(sdlWindow);
    }

    void ForgetWindow(WindowHandle window) override
    {
        SDL_Window* sdlWindow = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            auto found = m_Windows.find(window);
            if (found == m_Windows.end())
                return;
            sdlWindow = found->second;
            m_Windows.erase(found);
            m_Formats.erase(window);
        }
        if (SDL_GL_GetCurrentWindow() == sdlWindow)
            SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_DestroyWindow(sdlWindow);
    }

    void* CreateContext(WindowHandle window, void* share, WindowHandle shareWindow,
                        const WGLContextRequest& request) override
    {
        SDL_Window* sdlWindow = Find(window);
        SDL_Window* sdlShareWindow = share ? Find(shareWindow) : nullptr;
        if (!sdlWindow || (share && !sdlShareWindow))
            return nullptr;
        SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
        SDL_GLContext previous = SDL_GL_GetCurrentContext();
        // SDL2 shares with the context that is current while it creates; on its own window, whose format it fits.
        if (share && SDL_GL_MakeCurrent(sdlShareWindow, share) != 0) {
            AddErrorDetails("SDL: failed to make the shared context current: %s", SDL_GetError());
            return nullptr;
        }
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share ? 1 : 0);
        // A classic context is the highest compatibility one the driver has.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, request.classic ? 2 : request.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, request.classic ? 1 : request.minor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, request.flags);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, request.classic ? 0 : request.profileMask);
        SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
        if (context)
            PinDriverLibraries();
        else
            AddErrorDetails("SDL: failed to create a GL context: %s", SDL_GetError());
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        // Creating made the new context current; the caller's stays.
        SDL_GL_MakeCurrent(previous ? previousWindow : nullptr, previous);
        return context;
    }

    void DeleteContext(void* native) override
    {
        if (native)
            SDL_GL_DeleteContext(native);
    }

    bool MakeCurrent(WindowHandle window, void* native) override
    {
        if (!native) {
            const bool released = SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
            // SDL records a thread's current context in storage that only threads it started free when they end:
            // a thread letting go of its context (the device worker, before it ends) frees it now. SDL makes it
            // again when the thread next needs it.
            SDL_TLSCleanup();
            return released;
        }
        SDL_Window* sdlWindow = Find(window);
        return sdlWindow && SDL_GL_MakeCurrent(sdlWindow, native) == 0;
    }

    bool ShareLists(void* source, WindowHandle sourceWindow, void*& target, WindowHandle targetWindow,
                    const WGLContextRequest& targetRequest) override
    {
        // SDL2 only shares at creation: the target, still without objects, is made again sharing with source.
        void* shared = CreateContext(targetWindow, source, sourceWindow, targetRequest);
        if (!shared)
            return false;
        SDL_GL_DeleteContext(target);
        target = shared;
        return true;
    }

    bool SwapBuffers(WindowHandle window) override
    {
        SDL_Window* sdlWindow = Find(window);
        if (!sdlWindow)
            return false;
        // The GL window shows once the window it draws for is shown (the player's main window, not the hidden
        // master window of the device).
        if (IsWindowVisible(window) && (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_HIDDEN))
            SDL_ShowWindow(sdlWindow);
        SDL_GL_SwapWindow(sdlWindow);
        return true;
    }

    bool SetSwapInterval(int interval) override { return SDL_GL_SetSwapInterval(interval) == 0; }

    const char* GetExtensionsString() override { return kSDLExtensions; }

    bool HasEntryPoint(const char*) override { return true; }

    void* GetGLProcAddress(const char* name) override { return InitVideo() ? SDL_GL_GetProcAddress(name) : nullptr; }

    int CountWindows()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return static_cast<int>(m_Windows.size());
    }

    WindowHandle FindBySDLWindowID(uint32_t sdlWindowID)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        for (const auto& [window, sdlWindow] : m_Windows)
            if (SDL_GetWindowID(sdlWindow) == sdlWindowID)
                return window;
        return nullptr;
    }

private:
    static void ClientSize(WindowHandle window, int& width, int& height)
    {
        ClientRect rect;
        GetClientRect(window, rect);
        width = rect.right - rect.left > 0 ? rect.right - rect.left : 32;
        height = rect.bottom - rect.top > 0 ? rect.bottom - rect.top : 32;
    }

    // Where the client area sits on the desktop: inside the frame of the window's outer rectangle.
    static void ClientOrigin(WindowHandle window, int& x, int& y)
    {
        WindowRect outer;
        GetWindowRect(window, outer);
        WindowRect frame;
        AdjustWindowRectEx(frame, GetWindowStyle(window), false, 0);
        x = outer.left - frame.left;
        y = outer.top - frame.top;
    }

    // Position, frame and sizing border of the window; a window without a caption is borderless (fullscreen
    // covers its monitor that way).
    static void ApplyPlacement(WindowHandle window, SDL_Window* sdlWindow)
    {
        if (GetWindowShowState(window) == SW_MINIMIZE) {
            SDL_MinimizeWindow(sdlWindow);
            return;
        }
        if (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_MINIMIZED)
            SDL_RestoreWindow(sdlWindow);
        const uint32_t style = GetWindowStyle(window);
        const bool framed = (style & WS_CAPTION) == WS_CAPTION && (style & WS_CHILD) == 0;
        SDL_SetWindowBordered(sdlWindow, framed ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowResizable(sdlWindow, framed && (style & WS_THICKFRAME) != 0 ? SDL_TRUE : SDL_FALSE);
        int x = 0;
        int y = 0;
        ClientOrigin(window, x, y);
        SDL_SetWindowPosition(sdlWindow, x, y);
        if (!IsWindowVisible(window) && (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_HIDDEN) == 0)
            SDL_HideWindow(sdlWindow);
    }

    // The window's title in UTF-8, as SDL2 takes it.
    static std::string TitleOf(WindowHandle window)
    {
        std::u16string title(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
        title.resize(static_cast<size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
        EngineString utf8;
        ConvertUTF16toUTF8(title, utf8);
        return std::string(utf8.c_str());
    }

    // A hidden GL window of the format's attributes and the window's client size and title.
    SDL_Window* CreateDrawable(WindowHandle window, int format)
    {
        const WGLPixelFormat info = GetPixelFormatInfo(format);
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, info.doubleBuffered ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_STEREO, info.stereo ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, info.samples > 0 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, info.samples);
        int width = 0;
        int height = 0;
        ClientSize(window, width, height);
        SDL_Window* sdlWindow =
            SDL_CreateWindow(TitleOf(window).c_str(), 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!sdlWindow)
            AddErrorDetails("SDL: failed to create a GL window: %s", SDL_GetError());
        else
            ApplyPlacement(window, sdlWindow);
        return sdlWindow;
    }

    SDL_Window* Find(WindowHandle window)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        auto found = m_Windows.find(window);
        return found == m_Windows.end() ? nullptr : found->second;
    }

    std::mutex m_Lock;
    std::map<WindowHandle, SDL_Window*> m_Windows;
    std::map<WindowHandle, int> m_Formats;
};

SDLWGLBackend& Backend()
{
    static SDLWGLBackend backend;
    return backend;
}
} // namespace

bool OpenWindowDisplay(std::string& reason)
{
    if (!InitVideo()) {
        reason = std::string("SDL could not start video: ") + SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!IsHeadlessVideoDriver(driver))
        return true;
    // Asked for by name, a driver that shows nothing is what the user wants (tests and headless rendering).
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && SDL_strcasecmp(asked, driver) == 0)
        return true;
    reason = DescribeMissingDisplay();
    return false;
}

WGLBackend& GetSDLWGLBackend()
{
    return Backend();
}

int GetLiveSDLWindowCount()
{
    return Backend().CountWindows();
}

WindowHandle FindWindowOfSDLWindow(uint32_t sdlWindowID)
{
    return Backend().FindBySDLWindowID(sdlWindowID);
}

bool CanShowSystemDialogs()
{
    return InitVideo() && !IsHeadlessVideoDriver(SDL_GetCurrentVideoDriver());
}
