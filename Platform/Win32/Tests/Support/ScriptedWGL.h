#pragma once

#include "Platform/Win32/WGL.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

// A back-end of the WGL-shaped calls that does what the test says: its format list, which calls fail, which
// extensions and entry points exist. It records every context attempt. Installed for its lifetime.
class ScriptedWGLBackend final : public WGLBackend
{
public:
    struct ContextAttempt
    {
        WGLContextRequest request;
        bool shared = false;
        bool succeeded = false;
    };

    ScriptedWGLBackend();
    ~ScriptedWGLBackend() override;
    ScriptedWGLBackend(const ScriptedWGLBackend&) = delete;
    ScriptedWGLBackend& operator=(const ScriptedWGLBackend&) = delete;

    // The attribute contexts answered so far (classic ones are left out).
    std::vector<ContextAttempt> AttributeAttempts() const;

    std::vector<WGLPixelFormat> formats{{true, false, 0}, {false, false, 0}};
    std::string extensions = "WGL_EXT_extensions_string WGL_ARB_pixel_format WGL_ARB_create_context "
                             "WGL_ARB_create_context_profile WGL_EXT_create_context_es_profile WGL_EXT_swap_control";
    std::set<std::string> missingEntryPoints;
    // Decides whether an attribute context is made; every one is by default.
    std::function<bool(const WGLContextRequest&)> acceptContext;
    bool failClassicContext = false;
    bool failSetPixelFormat = false;
    bool failShareLists = false;
    bool failMakeCurrent = false;

    std::vector<ContextAttempt> attempts;
    std::vector<int> pixelFormatsSet;
    std::vector<int> swapIntervals;
    int swaps = 0;
    int shares = 0;
    int liveContexts = 0;

    int GetPixelFormatCount() override;
    WGLPixelFormat GetPixelFormatInfo(int format) override;
    bool SetWindowPixelFormat(WindowHandle window, int format) override;
    void ForgetWindow(WindowHandle window) override;
    void* CreateContext(WindowHandle window, void* share, WindowHandle shareWindow,
                        const WGLContextRequest& request) override;
    void DeleteContext(void* native) override;
    bool MakeCurrent(WindowHandle window, void* native) override;
    bool ShareLists(void* source, WindowHandle sourceWindow, void*& target, WindowHandle targetWindow,
                    const WGLContextRequest& targetRequest) override;
    bool SwapBuffers(WindowHandle window) override;
    bool SetSwapInterval(int interval) override;
    const char* GetExtensionsString() override;
    bool HasEntryPoint(const char* name) override;
    void* GetGLProcAddress(const char* name) override;

private:
    uintptr_t m_NextContext = 0x1000;
};
