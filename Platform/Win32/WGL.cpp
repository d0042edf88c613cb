#include "Platform/Win32/WGL.h"

#include "Platform/Win32/Window.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

struct DeviceContextRecord
{
    WindowHandle window = nullptr;
};

struct GLRenderContextRecord
{
    void* native = nullptr;
    WindowHandle window = nullptr; // where it was created
    WGLContextRequest request;
    std::thread::id currentOn; // default id: current nowhere
};

namespace {
WGLBackend* g_Backend = nullptr;
std::atomic<int> g_LiveDeviceContexts{0};
std::atomic<int> g_LiveGLContexts{0};
thread_local DeviceContextHandle t_CurrentDC = nullptr;
thread_local GLRenderContextHandle t_CurrentContext = nullptr;

// Guards the window formats and which thread each context is current on.
std::mutex& WGLLock()
{
    static std::mutex lock;
    return lock;
}
std::map<WindowHandle, int>& WindowFormats()
{
    static std::map<WindowHandle, int> formats;
    return formats;
}

int WindowFormat(WindowHandle window)
{
    std::lock_guard<std::mutex> guard(WGLLock());
    auto found = WindowFormats().find(window);
    return found == WindowFormats().end() ? 0 : found->second;
}

bool Fail(int error)
{
    SetLastError(error);
    return false;
}

bool UsableDC(DeviceContextHandle dc)
{
    return dc && IsWindow(dc->window);
}

// Every format is RGBA 8888 with 24 depth and 8 stencil bits, drawn to a window with full acceleration.
bool FormatAttribute(const WGLPixelFormat& format, int attribute, int& value)
{
    switch (attribute) {
    case WGL_DRAW_TO_WINDOW_ARB:
    case WGL_SUPPORT_OPENGL_ARB:
        value = 1;
        return true;
    case WGL_ACCELERATION_ARB:
        value = WGL_FULL_ACCELERATION_ARB;
        return true;
    case WGL_DOUBLE_BUFFER_ARB:
        value = format.doubleBuffered ? 1 : 0;
        return true;
    case WGL_STEREO_ARB:
        value = format.stereo ? 1 : 0;
        return true;
    case WGL_PIXEL_TYPE_ARB:
        value = WGL_TYPE_RGBA_ARB;
        return true;
    case WGL_COLOR_BITS_ARB:
        value = 32;
        return true;
    case WGL_RED_BITS_ARB:
    case WGL_GREEN_BITS_ARB:
    case WGL_BLUE_BITS_ARB:
    case WGL_ALPHA_BITS_ARB:
    case WGL_STENCIL_BITS_ARB:
        value = 8;
        return true;
    case WGL_DEPTH_BITS_ARB:
        value = 24;
        return true;
    case WGL_SAMPLE_BUFFERS_ARB:
        value = format.samples > 0 ? 1 : 0;
        return true;
    case WGL_SAMPLES_ARB:
        value = format.samples;
        return true;
    default:
        return false;
    }
}

// Booleans and types must match; bit counts and samples are minimums.
bool FormatMatches(const WGLPixelFormat& format, int attribute, int wanted)
{
    int value = 0;
    if (!FormatAttribute(format, attribute, value))
        return false;
    switch (attribute) {
    case WGL_COLOR_BITS_ARB:
    case WGL_RED_BITS_ARB:
    case WGL_GREEN_BITS_ARB:
    case WGL_BLUE_BITS_ARB:
    case WGL_ALPHA_BITS_ARB:
    case WGL_DEPTH_BITS_ARB:
    case WGL_STENCIL_BITS_ARB:
    case WGL_SAMPLES_ARB:
    case WGL_SAMPLE_BUFFERS_ARB:
        return value >= wanted;
    default:
        return value == wanted;
    }
}

// Null with the last error set when the list holds an attribute this stand-in does not know.
bool ReadContextAttributes(const int* attributes, WGLContextRequest& request)
{
    request.classic = false;
    for (const int* entry = attributes; entry && entry[0] != 0; entry += 2) {
        switch (entry[0]) {
        case WGL_CONTEXT_MAJOR_VERSION_ARB:
            request.major = entry[1];
            break;
        case WGL_CONTEXT_MINOR_VERSION_ARB:
            request.minor = entry[1];
            break;
        case WGL_CONTEXT_FLAGS_ARB:
            request.flags = entry[1];
            break;
        case WGL_CONTEXT_PROFILE_MASK_ARB:
            request.profileMask = entry[1];
            break;
        default:
            return Fail(EINVAL);
        }
    }
    return true;
}

GLRenderContextHandle CreateContextRecord(DeviceContextHandle dc, GLRenderContextHandle share,
                                          const WGLContextRequest& request)
{
    if (!UsableDC(dc) || WindowFormat(dc->window) == 0) {
        Fail(EBADF);
        return nullptr;
    }
    void* native = GetWGLBackend().CreateContext(dc->window, share ? share->native : nullptr,
                                                 share ? share->window : nullptr, request);
    if (!native) {
        Fail(EIO);
        return nullptr;
    }
    GLRenderContextHandle context = new GLRenderContextRecord;
    context->native = native;
    context->window = dc->window;
    context->request = request;
    ++g_LiveGLContexts;
    return context;
}

const char* GetExtensionsStringEXT()
{
    return GetWGLBackend().GetExtensionsString();
}

GLRenderContextHandle CreateContextAttribsARB(DeviceContextHandle dc, GLRenderContextHandle share,
                                              const int* attributes)
{
    WGLContextRequest request;
    if (!ReadContextAttributes(attributes, request))
        return nullptr;
    return CreateContextRecord(dc, share, request);
}

bool GetPixelFormatAttribivARB(DeviceContextHandle dc, int format, int, unsigned count, const int* attributes,
                               int* values)
{
    if (!UsableDC(dc) || !attributes || !values)
        return Fail(EINVAL);
    WGLBackend& backend = GetWGLBackend();
    const int formatCount = backend.GetPixelFormatCount();
    for (unsigned i = 0; i < count; ++i) {
        if (attributes[i] == WGL_NUMBER_PIXEL_FORMATS_ARB) {
            values[i] = formatCount;
            continue;
        }
        if (format < 1 || format > formatCount ||
            !FormatAttribute(backend.GetPixelFormatInfo(format), attributes[i], values[i]))
            return Fail(EINVAL);
    }
    return true;
}

bool GetPixelFormatAttribfvARB(DeviceContextHandle dc, int format, int layer, unsigned count, const int* attributes,
                               float* values)
{
    if (!values)
        return Fail(EINVAL);
    for (unsigned i = 0; i < count; ++i) {
        int value = 0;
        if (!GetPixelFormatAttribivARB(dc, format, layer, 1, attributes + i, &value))
            return false;
        values[i] = static_cast<float>(value);
    }
    return true;
}

bool ChoosePixelFormatARB(DeviceContextHandle dc, const int* intAttributes, const float*, unsigned maxFormats,
                          int* formats, unsigned* formatCount)
{
    if (!UsableDC(dc) || !formatCount || (maxFormats > 0 && !formats))
        return Fail(EINVAL);
    WGLBackend& backend = GetWGLBackend();
    unsigned found = 0;
    for (int format = 1; format <= backend.GetPixelFormatCount() && found < maxFormats; ++format) {
        const WGLPixelFormat info = backend.GetPixelFormatInfo(format);
        bool matches = true;
        for (const int* entry = intAttributes; matches && entry && entry[0] != 0; entry += 2)
            matches = FormatMatches(info, entry[0], entry[1]);
        if (matches)
            formats[found++] = format;
    }
    *formatCount = found;
    return true;
}

bool SwapIntervalEXT(int interval)
{
    if (!t_CurrentContext)
        return Fail(EPERM);
    return GetWGLBackend().SetSwapInterval(interval) || Fail(EIO);
}

struct EntryPoint
{
    const char* name;
    void* function;
};

const EntryPoint kEntryPoints[] = {
    {"wglGetExtensionsStringEXT", reinterpret_cast<void*>(&GetExtensionsStringEXT)},
    {"wglCreateContextAttribsARB", reinterpret_cast<void*>(&CreateContextAttribsARB)},
    {"wglGetPixelFormatAttribivARB", reinterpret_cast<void*>(&GetPixelFormatAttribivARB)},
    {"wglGetPixelFormatAttribfvARB", reinterpret_cast<void*>(&GetPixelFormatAttribfvARB)},
    {"wglChoosePixelFormatARB", reinterpret_cast<void*>(&ChoosePixelFormatARB)},
    {"wglSwapIntervalEXT", reinterpret_cast<void*>(&SwapIntervalEXT)},
};
} // namespace

WGLBackend& GetWGLBackend()
{
    return g_Backend ? *g_Backend : GetSDLWGLBackend();
}

void SetWGLBackend(WGLBackend* backend)
{
    g_Backend = backend;
}

int GetLiveDeviceContextCount()
{
    return g_LiveDeviceContexts.load();
}

int GetLiveGLContextCount()
{
    return g_LiveGLContexts.load();
}

void ForgetWindowPixelFormat(WindowHandle window)
{
    bool hadFormat = false;
    {
        std::lock_guard<std::mutex> guard(WGLLock());
        hadFormat = WindowFormats().erase(window) != 0;
    }
    if (hadFormat)
        GetWGLBackend().ForgetWindow(window);
}

void ResizeWindowDrawable(WindowHandle window)
{
    if (WindowFormat(window) != 0)
        GetWGLBackend().ResizeWindow(window);
}

void PlaceWindowDrawable(WindowHandle window)
{
    if (WindowFormat(window) != 0)
        GetWGLBackend().PlaceWindow(window);
}

void ClipWindowDrawableCursor(const int32_t* rect)
{
    GetWGLBackend().ClipCursor(rect);
}

void RetitleWindowDrawable(WindowHandle window)
{
    if (WindowFormat(window) != 0)
        GetWGLBackend().RetitleWindow(window);
}

void RaiseWindowDrawable(WindowHandle window)
{
    if (WindowFormat(window) != 0)
        GetWGLBackend().RaiseWindow(window);
}

DeviceContextHandle GetDC(WindowHandle window)
{
    if (!IsWindow(window)) {
        Fail(EBADF);
        return nullptr;
    }
    DeviceContextHandle dc = new DeviceContextRecord;
    dc->window = window;
    ++g_LiveDeviceContexts;
    return dc;
}

int ReleaseDC(WindowHandle window, DeviceContextHandle dc)
{
    if (!dc || dc->window != window) {
        Fail(EINVAL);
        return 0;
    }
    if (t_CurrentDC == dc)
        t_CurrentDC = nullptr;
    delete dc;
    --g_LiveDeviceContexts;
    return 1;
}

int ChoosePixelFormat(DeviceContextHandle dc, const PixelFormatDescriptor* descriptor)
{
    if (!UsableDC(dc) || !descriptor || !(descriptor->flags & PFD_SUPPORT_OPENGL) ||
        descriptor->pixelType != PFD_TYPE_RGBA) {
        Fail(EINVAL);
        return 0;
    }
    WGLBackend& backend = GetWGLBackend();
    const bool doubleBuffered = (descriptor->flags & PFD_DOUBLEBUFFER) != 0;
    const bool stereo = (descriptor->flags & PFD_STEREO) != 0;
    for (int format = 1; format <= backend.GetPixelFormatCount(); ++format) {
        const WGLPixelFormat info = backend.GetPixelFormatInfo(format);
        if (info.doubleBuffered == doubleBuffered && info.stereo == stereo && info.samples == 0)
            return format;
    }
    Fail(ENOENT);
    return 0;
}

bool SetPixelFormat(DeviceContextHandle dc, int format, const PixelFormatDescriptor*)
{
    if (!UsableDC(dc))
        return Fail(EBADF);
    WGLBackend& backend = GetWGLBackend();
    if (format < 1 || format > backend.GetPixelFormatCount())
        return Fail(EINVAL);
    const int current = WindowFormat(dc->window);
    if (current != 0)
        return current == format || Fail(EEXIST);
    if (!backend.SetWindowPixelFormat(dc->window, format))
        return Fail(EIO);
    std::lock_guard<std::mutex> guard(WGLLock());
    WindowFormats()[dc->window] = format;
    return true;
}

int GetPixelFormat(DeviceContextHandle dc)
{
    return UsableDC(dc) ? WindowFormat(dc->window) : 0;
}

bool SwapBuffers(DeviceContextHandle dc)
{
    if (!UsableDC(dc) || WindowFormat(dc->window) == 0)
        return Fail(EBADF);
    return GetWGLBackend().SwapBuffers(dc->window) || Fail(EIO);
}

GLRenderContextHandle wglCreateContext(DeviceContextHandle dc)
{
    return CreateContextRecord(dc, nullptr, WGLContextRequest());
}

bool wglDeleteContext(GLRenderContextHandle context)
{
    if (!context)
        return Fail(EINVAL);
    {
        std::lock_guard<std::mutex> guard(WGLLock());
        if (context->currentOn != std::thread::id() && context->currentOn != std::this_thread::get_id())
            return Fail(EBUSY);
    }
    if (t_CurrentContext == context)
        wglMakeCurrent(nullptr, nullptr);
    GetWGLBackend().DeleteContext(context->native);
    delete context;
    --g_LiveGLContexts;
    return true;
}

bool wglMakeCurrent(DeviceContextHandle dc, GLRenderContextHandle context)
{
    if (!dc || !context) {
        if (t_CurrentContext && !GetWGLBackend().MakeCurrent(nullptr, nullptr))
            return Fail(EIO);
        std::lock_guard<std::mutex> guard(WGLLock());
        if (t_CurrentContext)
            t_CurrentContext->currentOn = std::thread::id();
        t_CurrentDC = nullptr;
        t_CurrentContext = nullptr;
        return true;
    }
    if (!UsableDC(dc) || WindowFormat(dc->window) == 0)
        return Fail(EBADF);
    {
        std::lock_guard<std::mutex> guard(WGLLock());
        if (context->currentOn != std::thread::id() && context->currentOn != std::this_thread::get_id())
            return Fail(EBUSY);
    }
    if (!GetWGLBackend().MakeCurrent(dc->window, context->native))
        return Fail(EIO);
    std::lock_guard<std::mutex> guard(WGLLock());
    if (t_CurrentContext)
        t_CurrentContext->currentOn = std::thread::id();
    context->currentOn = std::this_thread::get_id();
    t_CurrentDC = dc;
    t_CurrentContext = context;
    return true;
}

DeviceContextHandle wglGetCurrentDC()
{
    return t_CurrentDC;
}

GLRenderContextHandle wglGetCurrentContext()
{
    return t_CurrentContext;
}

bool wglShareLists(GLRenderContextHandle source, GLRenderContextHandle target)
{
    if (!source || !target || source == target)
        return Fail(EINVAL);
    {
        std::lock_guard<std::mutex> guard(WGLLock());
        if (target->currentOn != std::thread::id() && target->currentOn != std::this_thread::get_id())
            return Fail(EBUSY);
    }
    WGLBackend& backend = GetWGLBackend();
    if (!backend.ShareLists(source->native, source->window, target->native, target->window, target->request))
        return Fail(EIO);
    // The back-end may have made the context anew: the thread keeps it current.
    if (t_CurrentContext == target && !backend.MakeCurrent(t_CurrentDC->window, target->native))
        return Fail(EIO);
    return true;
}

void* wglGetProcAddress(const char* name)
{
    if (!t_CurrentContext || !name) {
        Fail(EPERM);
        return nullptr;
    }
    for (const EntryPoint& entry : kEntryPoints)
        if (std::strcmp(entry.name, name) == 0 && GetWGLBackend().HasEntryPoint(name))
            return entry.function;
    Fail(ENOENT);
    return nullptr;
}

void* GetGLProcAddress(const char* name)
{
    return name ? GetWGLBackend().GetGLProcAddress(name) : nullptr;
}
