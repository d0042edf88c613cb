#include "Runtime/GfxDevice/OpenGL/GLContext.h"

#include "Platform/Win32/FatalError.h"
#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Utilities/SystemErrorText.h"
#include "Runtime/GfxDevice/AntiAliasing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace {
struct WGLExtensions
{
    PFNWGLGETEXTENSIONSSTRINGEXTPROC getExtensionsString = nullptr;
    PFNWGLCREATECONTEXTATTRIBSARBPROC createContextAttribs = nullptr;
    PFNWGLGETPIXELFORMATATTRIBFVARBPROC getPixelFormatAttribfv = nullptr;
    PFNWGLGETPIXELFORMATATTRIBIVARBPROC getPixelFormatAttribiv = nullptr;
    PFNWGLCHOOSEPIXELFORMATARBPROC choosePixelFormat = nullptr;
    PFNWGLSWAPINTERVALEXTPROC swapInterval = nullptr;
    bool hasProfile = false;
    bool hasES = false;
};

struct ContextVersion
{
    int major;
    int minor;
    int profileMask;
};

GraphicsContextHandle g_Master;
GraphicsContextHandle g_Current;
int g_Level = 0;
WGLExtensions g_Extensions;
const GLCoreDeviceHooks* g_CoreDeviceHooks = nullptr;
// 0 until the first version lookup fixes the profile of the desktop levels.
int g_DesktopProfileMask = 0;

// The devices set this name before they make a master; it is also the default, so a master made without a
// device (tests, tools) still gets a class.
std::u16string& ClassName()
{
    static std::u16string name = u"WindowGLClassName";
    return name;
}

std::set<WindowHandle>& PixelFormatWindows()
{
    static std::set<WindowHandle> windows;
    return windows;
}

const char* LastErrorText()
{
    static thread_local EngineString text;
    text = FormatWindowsError(GetLastError());
    return text.c_str();
}

uintptr_t Hex(const void* value)
{
    return reinterpret_cast<uintptr_t>(value);
}

intptr_t HiddenWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

bool HasDevice()
{
    return HasGfxDevice() && GetGfxDevice() != nullptr;
}

bool RealDeviceIsGLCoreOrES()
{
    return HasDevice() && GetRealGfxDevice() && IsGLCoreOrESDeviceType(GetRealGfxDevice()->GetRenderer());
}

bool IsOpenGLDeviceKind(int kind)
{
    return kind == kGfxRendererOpenGL || IsGLCoreOrESDeviceType(kind);
}

template <typename Function> Function LoadEntryPoint(const char* name)
{
    return reinterpret_cast<Function>(wglGetProcAddress(name));
}

void LoadWGLExtensions()
{
    WGLExtensions& ext = g_Extensions;
    ext.getExtensionsString = LoadEntryPoint<PFNWGLGETEXTENSIONSSTRINGEXTPROC>("wglGetExtensionsStringEXT");
    ext.createContextAttribs = LoadEntryPoint<PFNWGLCREATECONTEXTATTRIBSARBPROC>("wglCreateContextAttribsARB");
    ext.getPixelFormatAttribfv = LoadEntryPoint<PFNWGLGETPIXELFORMATATTRIBFVARBPROC>("wglGetPixelFormatAttribfvARB");
    ext.getPixelFormatAttribiv = LoadEntryPoint<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>("wglGetPixelFormatAttribivARB");
    ext.choosePixelFormat = LoadEntryPoint<PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
    ext.swapInterval = LoadEntryPoint<PFNWGLSWAPINTERVALEXTPROC>("wglSwapIntervalEXT");
    // Without the string call no extension is known to be there.
    const char* extensions = ext.getExtensionsString ? ext.getExtensionsString() : nullptr;
    ext.hasProfile = extensions && std::strstr(extensions, "WGL_ARB_create_context_profile") != nullptr;
    ext.hasES = extensions && std::strstr(extensions, "WGL_EXT_create_context_es_profile") != nullptr;
}

bool IsESLevel(int level)
{
    return level >= kGfxLevelES2 && level <= kGfxLevelES31AEP;
}

ContextVersion GetContextVersionForLevel(int level)
{
    static const ContextVersion kVersions[] = {
        {2, 0, 4}, {3, 0, 4}, {3, 1, 4}, {3, 1, 4}, {2, 1, 2}, {3, 2, 0}, {3, 3, 0},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {4, 5, 0},
    };
    const bool forced = HasCommandLineArgument("force-desktop-glcontext") || (IsESLevel(level) && !g_Extensions.hasES);
    if (g_DesktopProfileMask == 0)
        g_DesktopProfileMask = forced ? WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB : WGL_CONTEXT_CORE_PROFILE_BIT_ARB;
    ContextVersion version = kVersions[(forced ? kGfxLevelCore45 : level) - 1];
    if (version.profileMask == 0)
        version.profileMask = g_DesktopProfileMask;
    return version;
}

bool IsStereoRequested()
{
    if (const PlayerSettings* settings = GetPlayerSettings())
        return settings->m_Stereoscopic3D;
    return HasCommandLineArgument("enable-stereoscopic3d");
}

// The sample count of the format nearest to wanted among those matching the list; 0 when none is chosen.
int ChooseMultisampleFormat(DeviceContextHandle dc, const int* attributes, int width, int height, int antiAliasing,
                            int* outSamples)
{
    const WGLExtensions& ext = g_Extensions;
    if (!ext.getPixelFormatAttribiv || !ext.choosePixelFormat)
        return 0;
    const int numberAttribute = WGL_NUMBER_PIXEL_FORMATS_ARB;
    int formatCount = 0;
    if (!ext.getPixelFormatAttribiv(dc, 0, 0, 1, &numberAttribute, &formatCount) || formatCount <= 0)
        return 0;
    std::vector<int> formats(static_cast<size_t>(formatCount));
    unsigned found = 0;
    if (!ext.choosePixelFormat(dc, attributes, nullptr, static_cast<unsigned>(formatCount), formats.data(), &found))
        return 0;
    int wanted = GetMaxAntiAliasingForMemory(width, height, 4, 4, 4, antiAliasing);
    if (wanted < 1)
        wanted = 1;
    int chosen = 0;
    int bestDistance = 65535;
    const int samplesAttribute = WGL_SAMPLES_ARB;
    for (unsigned i = 0; i < found && i < formats.size(); ++i) {
        int samples = 0;
        if (!ext.getPixelFormatAttribiv(dc, formats[i], 0, 1, &samplesAttribute, &samples))
            continue;
        const int distance = std::abs(samples - wanted);
        if (distance < bestDistance) {
            bestDistance = distance;
            chosen = formats[i];
            *outSamples = samples;
        }
    }
    return chosen;
}

bool SetupPixelFormat(int width, int height, WindowHandle window, DeviceContextHandle dc, bool doubleBuffered,
                      bool classicOnly, int antiAliasing, int* outSamples)
{
    if (PixelFormatWindows().count(window) != 0) {
        if (GetPixelFormat(dc) != 0)
            return true;
        // A window destroyed since; its handle value came back for a new one.
        PixelFormatWindows().erase(window);
    }
    const bool stereo = IsStereoRequested();
    PixelFormatDescriptor descriptor;
    descriptor.size = sizeof(PixelFormatDescriptor);
    descriptor.version = 1;
    descriptor.flags =
        PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (doubleBuffered ? PFD_DOUBLEBUFFER : 0u) | (stereo ? PFD_STEREO : 0u);
    descriptor.pixelType = PFD_TYPE_RGBA;
    descriptor.colorBits = 32;
    descriptor.depthBits = 24;
    descriptor.stencilBits = 8;
    const int attributes[] = {WGL_DRAW_TO_WINDOW_ARB,
                              1,
                              WGL_ACCELERATION_ARB,
                              WGL_FULL_ACCELERATION_ARB,
                              WGL_DOUBLE_BUFFER_ARB,
                              doubleBuffered ? 1 : 0,
                              WGL_RED_BITS_ARB,
                              8,
                              WGL_GREEN_BITS_ARB,
                              8,
                              WGL_BLUE_BITS_ARB,
                              8,
                              WGL_ALPHA_BITS_ARB,
                              8,
                              WGL_DEPTH_BITS_ARB,
                              24,
                              WGL_STENCIL_BITS_ARB,
                              8,
                              WGL_STEREO_ARB,
                              stereo ? 1 : 0,
                              0};
    int samples = 0;
    int format = classicOnly ? 0 : ChooseMultisampleFormat(dc, attributes, width, height, antiAliasing, &samples);
    if (outSamples)
        *outSamples = format != 0 ? samples : 0;
    if (format == 0) {
        format = ChoosePixelFormat(dc, &descriptor);
        if (format == 0) {
            AddErrorDetails("OPENGL ERROR: failed to choose pixel format for dc %" PRIxPTR, Hex(dc));
            return false;
        }
    }
    if (!SetPixelFormat(dc, format, &descriptor)) {
        AddErrorDetails("OPENGL ERROR: failed to set pixel format %i for dc %" PRIxPTR, format, Hex(dc));
        return false;
    }
    PixelFormatWindows().insert(window);
    return true;
}

void SetSwapIntervalFromQuality()
{
    if (!g_Extensions.swapInterval)
        return;
    int vSyncCount = 0;
    if (const QualitySettings* quality = GetQualitySettings()) {
        const QualitySettingArray& levels = quality->GetLevels();
        const int index = quality->GetCurrentIndex();
        if (index >= 0 && static_cast<size_t>(index) < levels.size())
            vSyncCount = levels[static_cast<size_t>(index)].vSyncCount;
    }
    g_Extensions.swapInterval(vSyncCount);
}

// Tries the attribute contexts from level down; the classic context stays when none is made.
GLRenderContextHandle CreateAttributeContext(DeviceContextHandle dc, GLRenderContextHandle shareWith, int level,
                                             GLRenderContextHandle classic, int* levelReached)
{
    const int lowest = IsESLevel(level) ? kGfxLevelES2 : kGfxLevelCore32;
    for (int tried = level; tried >= lowest && g_Extensions.createContextAttribs; --tried) {
        const ContextVersion version = GetContextVersionForLevel(tried);
        const int flags =
            version.profileMask == WGL_CONTEXT_CORE_PROFILE_BIT_ARB ? WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB : 0;
        const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                                  version.major,
                                  WGL_CONTEXT_MINOR_VERSION_ARB,
                                  version.minor,
                                  WGL_CONTEXT_FLAGS_ARB,
                                  flags,
                                  WGL_CONTEXT_PROFILE_MASK_ARB,
                                  version.profileMask,
                                  0};
        GLRenderContextHandle context = g_Extensions.createContextAttribs(dc, shareWith, attributes);
        if (!context)
            continue;
        *levelReached = tried;
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(classic);
        if (!wglMakeCurrent(dc, context)) {
            wglDeleteContext(context);
            *levelReached = 0;
            return nullptr;
        }
        return context;
    }
    return classic;
}

GLRenderContextHandle CreateContextForLevel(DeviceContextHandle dc, GLRenderContextHandle shareWith, int level,
                                            int* levelReached)
{
    GLRenderContextHandle classic = wglCreateContext(dc);
    if (!classic)
        return nullptr;
    if (!wglMakeCurrent(dc, classic)) {
        wglDeleteContext(classic);
        return nullptr;
    }
    if (!shareWith)
        LoadWGLExtensions();
    if (IsESLevel(level) && !g_Extensions.hasES)
        level = kGfxLevelCore45;
    if (level >= kGfxLevelCore32 && level <= kGfxLevelCore45 && !g_Extensions.hasProfile) {
        *levelReached = 0;
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(classic);
        return nullptr;
    }
    *levelReached = level;
    GLRenderContextHandle context = classic;
    if (level == kGfxLevelLegacy) {
        if (shareWith && !wglShareLists(shareWith, classic))
            AddErrorDetails("OPENGL ERROR: failed to share context %" PRIxPTR ": %s", Hex(classic), LastErrorText());
    } else {
        context = CreateAttributeContext(dc, shareWith, level, classic, levelReached);
        if (!context)
            return nullptr;
    }
    SetSwapIntervalFromQuality();
    return context;
}

GraphicsContextData* NewRecord(DeviceContextHandle dc, GLRenderContextHandle context, WindowHandle window)
{
    GraphicsContextData* data = new GraphicsContextData;
    data->deviceContext = dc;
    data->renderContext = context;
    data->window = window;
    return data;
}

void DestroyMasterNow()
{
    if (!g_Master.IsValid())
        return;
    GraphicsThreadOwnershipScope ownership;
    GraphicsContextData* master = g_Master.data;
    GetGLContexts().erase(g_Master);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(master->renderContext);
    ReleaseDC(master->window, master->deviceContext);
    PixelFormatWindows().erase(master->window);
    DestroyWindow(master->window);
    UnregisterClassW(ClassName().c_str());
    delete master;
    // The record would name freed memory; nothing is current until a new master exists.
    if (g_Current == g_Master)
        g_Current = GraphicsContextHandle();
    g_Master = GraphicsContextHandle();
}

void PresentCurrentContext()
{
    PresentGraphicsContext(g_Current);
}

void MakeNoContextCurrent()
{
    wglMakeCurrent(nullptr, nullptr);
}

const GLContextHooks kWindowLayerHooks = {&PresentCurrentContext, &MakeNoContextCurrent, &HasMasterGraphicsContext,
                                          &DestroyMasterNow};

void FinishGPUWork()
{
    if (RealDeviceIsGLCoreOrES()) {
        if (g_CoreDeviceHooks && g_CoreDeviceHooks->finish)
            g_CoreDeviceHooks->finish();
        return;
    }
    using FinishFunction = void (*)();
    if (FinishFunction finish = reinterpret_cast<FinishFunction>(GetGLProcAddress("glFinish")))
        finish();
}
} // namespace

bool IsGfxLevelES(int level, int atLeast)
{
    return atLeast <= level && level <= 4;
}

bool IsGfxLevelCore(int level, int atLeast)
{
    return atLeast <= level && level <= 13;
}

GraphicsContextHandle GetMasterGraphicsContext()
{
    return g_Master;
}

void SetMasterGraphicsContext(GraphicsContextHandle handle)
{
    g_Master = handle;
}

bool HasMasterGraphicsContext()
{
    return g_Master.IsValid();
}

GraphicsContextHandle GetCurrentGraphicsContext()
{
    return g_Current;
}

void SetCurrentGraphicsContext(GraphicsContextHandle handle)
{
    g_Current = handle;
}

GfxDeviceLevelGL GetGLContextLevel()
{
    return static_cast<GfxDeviceLevelGL>(g_Level);
}

void SetGLContextLevel(int level)
{
    g_Level = level;
}

std::set<GraphicsContextHandle>& GetGLContexts()
{
    static std::set<GraphicsContextHandle> contexts;
    return contexts;
}

void SetGLWindowClassName(const std::u16string& name)
{
    ClassName() = name;
}

const std::u16string& GetGLWindowClassName()
{
    return ClassName();
}

void SetGLCoreDeviceHooks(const GLCoreDeviceHooks* hooks)
{
    g_CoreDeviceHooks = hooks;
}

void ResetGLContextVersionTable()
{
    g_DesktopProfileMask = 0;
}

GfxDeviceLevelGL CreateMasterGraphicsContext(int level)
{
    wglMakeCurrent(nullptr, nullptr);
    if (RegisterWindowClass(ClassName().c_str(), &HiddenWindowProc, CS_VREDRAW | CS_HREDRAW | CS_OWNDC) == 0) {
        AddErrorDetails("GLContext: failed to register master context class: %s", LastErrorText());
        return kGfxLevelNone;
    }
    WindowHandle window =
        CreateWindowExW(0, ClassName().c_str(), u"OrbelHiddenWindow",
                        WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW, 0, 0, 32, 32, nullptr, nullptr);
    if (!window)
        AddErrorDetails("GLContext: failed to create offscreen window: %s", LastErrorText());
    DeviceContextHandle dc = GetDC(window);
    if (!SetupPixelFormat(32, 32, window, dc, false, true, 0, nullptr))
        AddErrorDetails("GLContext warn: failed to setup offscreen pixel format: %s", LastErrorText());
    int levelReached = 0;
    // Only the desktop and ES levels make contexts; anything else would come back as a context of level 0.
    GLRenderContextHandle context = level >= kGfxLevelES2 && level <= kGfxLevelCore45
                                        ? CreateContextForLevel(dc, nullptr, level, &levelReached)
                                        : nullptr;
    if (!context) {
        AddErrorDetails("GLContext: failed to create context: %s", LastErrorText());
        if (dc)
            ReleaseDC(window, dc);
        if (window) {
            PixelFormatWindows().erase(window);
            DestroyWindow(window);
        }
        // A later attempt registers the class again.
        UnregisterClassW(ClassName().c_str());
        return kGfxLevelNone;
    }
    g_Master.data = NewRecord(dc, context, window);
    GetGLContexts().insert(g_Master);
    g_Level = levelReached;
    SetGLContextHooks(&kWindowLayerHooks);
    return static_cast<GfxDeviceLevelGL>(levelReached);
}

GraphicsContextHandle CreateGraphicsContext(WindowHandle window, int width, int height, int antiAliasing,
                                            int* outSamples)
{
    GraphicsThreadOwnershipScope ownership;
    DeviceContextHandle dc = GetDC(window);
    if (!dc) {
        AddErrorDetails("GLContext: failed to get DC for %" PRIxPTR ": %s", Hex(window), LastErrorText());
        return GraphicsContextHandle();
    }
    if (!SetupPixelFormat(width, height, window, dc, true, false, antiAliasing, outSamples)) {
        AddErrorDetails("GLContext: failed to setup pixel format for window %" PRIxPTR ": %s", Hex(window),
                        LastErrorText());
        ReleaseDC(window, dc);
        return GraphicsContextHandle();
    }
    int levelReached = 0;
    GLRenderContextHandle share = g_Master.IsValid() ? g_Master.data->renderContext : nullptr;
    if (!CreateContextForLevel(dc, share, g_Level, &levelReached)) {
        AddErrorDetails("GLContext: failed to create context for %" PRIxPTR ": %s", Hex(window), LastErrorText());
        ReleaseDC(window, dc);
        return GraphicsContextHandle();
    }
    GraphicsContextHandle handle;
    handle.data = NewRecord(wglGetCurrentDC(), wglGetCurrentContext(), window);
    if (GetGLContexts().count(handle) != 0)
        ORBEL_ERROR("GetGLContexts().count(*ctx)");
    GetGLContexts().insert(handle);
    return handle;
}

GraphicsContextHandle CreateAndActivateGraphicsContext(WindowHandle window, int width, int height, int antiAliasing,
                                                       int* outSamples)
{
    GraphicsContextHandle handle = CreateGraphicsContext(window, width, height, antiAliasing, outSamples);
    if (handle.IsValid()) {
        const bool device = HasDevice();
        if (device)
            GetGfxDevice()->AcquireThreadOwnership();
        MakeGraphicsContextCurrent(handle, false, kGLContextKeepBufferBindings);
        SetCurrentGraphicsContext(handle);
        if (device)
            GetGfxDevice()->ReleaseThreadOwnership();
    }
    return handle;
}

bool ActivateGraphicsContext(GraphicsContextHandle handle, int keepFlags)
{
    if (!handle.IsValid())
        return false;
    const bool activated = wglMakeCurrent(handle.data->deviceContext, handle.data->renderContext);
    if (!activated)
        PrintToLog("GLContext: failed to activate %" PRIxPTR ": %s\n", Hex(handle.data->renderContext),
                   LastErrorText());
    if (HasDevice() && !RealDeviceIsGLCoreOrES()) {
        GfxDevice* device = GetRealGfxDevice();
        if (!(keepFlags & kGLContextKeepState))
            device->InvalidateState();
        if (!(keepFlags & kGLContextKeepBufferBindings))
            device->ResetBufferBindings();
    }
    return activated;
}

bool MakeGraphicsContextCurrent(GraphicsContextHandle handle, bool skipDeviceNotify, int keepFlags)
{
    const bool ownership = IsMainThread() && HasDevice();
    if (ownership)
        GetGfxDevice()->AcquireThreadOwnership();
    const bool activated = ActivateGraphicsContext(handle, keepFlags);
    if (ownership)
        GetGfxDevice()->ReleaseThreadOwnership();
    if (!skipDeviceNotify && HasDevice()) {
        GfxDevice* device = IsMainThread() ? GetGfxDevice() : GetRealGfxDevice();
        if (device && IsOpenGLDeviceKind(device->GetRenderer()))
            device->MakeContextCurrent(handle.data);
    }
    return activated;
}

void ActivateMasterGraphicsContext()
{
    if (!g_Master.IsValid()) {
        ORBEL_ERROR("!ctx.IsValid()");
        return;
    }
    MakeGraphicsContextCurrent(g_Master, false, 0);
}

void ReturnToMasterGraphicsContext()
{
    GraphicsThreadOwnershipScope ownership;
    if (g_Current == g_Master)
        return;
    if (g_Current.IsValid()) {
        FinishGPUWork();
        MakeGraphicsContextCurrent(g_Master, false, kGLContextKeepBufferBindings);
        GraphicsContextHandle current = g_Current;
        DestroyGraphicsContext(current);
    }
    g_Current = g_Master;
}

void DestroyGraphicsContext(GraphicsContextHandle& handle)
{
    GraphicsThreadOwnershipScope ownership;
    if (handle.IsValid() && handle == g_Master) {
        // The master goes only with DestroyMasterGraphicsContext.
        ORBEL_ERROR("GetMasterGraphicsContext () == contextHandle");
        return;
    }
    if (!handle.IsValid() || !handle.data->window)
        return;
    if (handle == g_Current)
        g_Current = g_Master;
    GetGLContexts().erase(handle);
    wglDeleteContext(handle.data->renderContext);
    ReleaseDC(handle.data->window, handle.data->deviceContext);
    delete handle.data;
    handle = GraphicsContextHandle();
}

namespace {
void (*g_BeforePresentHook)() = nullptr;
} // namespace

void SetGLBeforePresentHook(void (*hook)())
{
    g_BeforePresentHook = hook;
}

void PresentGraphicsContext(GraphicsContextHandle handle)
{
    GraphicsThreadOwnershipScope ownership;
    if (!handle.IsValid())
        return;
    if (RealDeviceIsGLCoreOrES() && g_BeforePresentHook)
        g_BeforePresentHook();
    SwapBuffers(handle.data->deviceContext);
    if (RealDeviceIsGLCoreOrES() && g_CoreDeviceHooks && g_CoreDeviceHooks->afterPresent)
        g_CoreDeviceHooks->afterPresent();
}

GraphicsContextData GetThreadCurrentGraphicsContext()
{
    GraphicsContextData data;
    data.deviceContext = wglGetCurrentDC();
    data.renderContext = wglGetCurrentContext();
    return data;
}

bool GLContext::MakeCurrent()
{
    if (GetGfxThreadingMode() == kGfxThreadingDirect)
        return true;
    return g_Current.IsValid() && wglMakeCurrent(g_Current.data->deviceContext, g_Current.data->renderContext);
}

GraphicsThreadOwnershipScope::GraphicsThreadOwnershipScope()
{
    if (!IsRealGfxDeviceThread() && HasDevice()) {
        GetGfxDevice()->AcquireThreadOwnership();
        m_Acquired = true;
    }
}

GraphicsThreadOwnershipScope::~GraphicsThreadOwnershipScope()
{
    if (m_Acquired && HasDevice())
        GetGfxDevice()->ReleaseThreadOwnership();
}
