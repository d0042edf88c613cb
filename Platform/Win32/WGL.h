#pragma once

#include "Platform/Win32/WindowMessage.h"

#include <cstdint>

// Device contexts, pixel formats and OpenGL rendering contexts of the window stand-in, in the shape of the
// system's calls. The work is done by a back-end: SDL2 by default (a window that gets a pixel format is backed
// by a hidden SDL2 window), or a scripted one in tests. Failures set the last error (GetLastError).

struct DeviceContextRecord;
struct GLRenderContextRecord;
typedef DeviceContextRecord* DeviceContextHandle;     // a window's device context
typedef GLRenderContextRecord* GLRenderContextHandle; // a GL rendering context

// The classic pixel format request: 40 bytes, in the system's layout.
struct PixelFormatDescriptor
{
    uint16_t size = 0;
    uint16_t version = 0;
    uint32_t flags = 0;
    uint8_t pixelType = 0;
    uint8_t colorBits = 0;
    uint8_t redBits = 0, redShift = 0, greenBits = 0, greenShift = 0, blueBits = 0, blueShift = 0;
    uint8_t alphaBits = 0, alphaShift = 0;
    uint8_t accumBits = 0, accumRedBits = 0, accumGreenBits = 0, accumBlueBits = 0, accumAlphaBits = 0;
    uint8_t depthBits = 0;
    uint8_t stencilBits = 0;
    uint8_t auxBuffers = 0;
    uint8_t layerType = 0;
    uint8_t reserved = 0;
    uint32_t layerMask = 0;
    uint32_t visibleMask = 0;
    uint32_t damageMask = 0;
};
static_assert(sizeof(PixelFormatDescriptor) == 40, "the descriptor has the system's size");

constexpr uint32_t PFD_DOUBLEBUFFER = 0x00000001;
constexpr uint32_t PFD_STEREO = 0x00000002;
constexpr uint32_t PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr uint32_t PFD_SUPPORT_OPENGL = 0x00000020;
constexpr uint8_t PFD_TYPE_RGBA = 0;

constexpr int WGL_NUMBER_PIXEL_FORMATS_ARB = 0x2000;
constexpr int WGL_DRAW_TO_WINDOW_ARB = 0x2001;
constexpr int WGL_ACCELERATION_ARB = 0x2003;
constexpr int WGL_SUPPORT_OPENGL_ARB = 0x2010;
constexpr int WGL_DOUBLE_BUFFER_ARB = 0x2011;
constexpr int WGL_STEREO_ARB = 0x2012;
constexpr int WGL_PIXEL_TYPE_ARB = 0x2013;
constexpr int WGL_COLOR_BITS_ARB = 0x2014;
constexpr int WGL_RED_BITS_ARB = 0x2015;
constexpr int WGL_GREEN_BITS_ARB = 0x2017;
constexpr int WGL_BLUE_BITS_ARB = 0x2019;
constexpr int WGL_ALPHA_BITS_ARB = 0x201B;
constexpr int WGL_DEPTH_BITS_ARB = 0x2022;
constexpr int WGL_STENCIL_BITS_ARB = 0x2023;
constexpr int WGL_FULL_ACCELERATION_ARB = 0x2027;
constexpr int WGL_TYPE_RGBA_ARB = 0x202B;
constexpr int WGL_SAMPLE_BUFFERS_ARB = 0x2041;
constexpr int WGL_SAMPLES_ARB = 0x2042;

constexpr int WGL_CONTEXT_MAJOR_VERSION_ARB = 0x2091;
constexpr int WGL_CONTEXT_MINOR_VERSION_ARB = 0x2092;
constexpr int WGL_CONTEXT_FLAGS_ARB = 0x2094;
constexpr int WGL_CONTEXT_PROFILE_MASK_ARB = 0x9126;
constexpr int WGL_CONTEXT_DEBUG_BIT_ARB = 0x0001;
constexpr int WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB = 0x0002;
constexpr int WGL_CONTEXT_CORE_PROFILE_BIT_ARB = 0x0001;
constexpr int WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB = 0x0002;
constexpr int WGL_CONTEXT_ES2_PROFILE_BIT_EXT = 0x0004;

DeviceContextHandle GetDC(WindowHandle window);
// 1 when the device context was the window's and is released, else 0.
int ReleaseDC(WindowHandle window, DeviceContextHandle dc);
// The first format that fits the descriptor, 0 when none does.
int ChoosePixelFormat(DeviceContextHandle dc, const PixelFormatDescriptor* descriptor);
// A window's pixel format is set once; setting another one fails.
bool SetPixelFormat(DeviceContextHandle dc, int format, const PixelFormatDescriptor* descriptor);
// The window's format, 0 before it is set.
int GetPixelFormat(DeviceContextHandle dc);
bool SwapBuffers(DeviceContextHandle dc);

GLRenderContextHandle wglCreateContext(DeviceContextHandle dc);
// Fails for a context current on another thread; a context current on the calling thread stops being current.
bool wglDeleteContext(GLRenderContextHandle context);
// Per thread. A null context (or device context) makes none current; a context current on another thread fails.
bool wglMakeCurrent(DeviceContextHandle dc, GLRenderContextHandle context);
DeviceContextHandle wglGetCurrentDC();
GLRenderContextHandle wglGetCurrentContext();
// Makes target share the objects of source; target must not hold objects of its own yet.
bool wglShareLists(GLRenderContextHandle source, GLRenderContextHandle target);
// The extension entry points below by name; null without a current context or for an entry point the
// back-end does not supply.
void* wglGetProcAddress(const char* name);

// A GL entry point of the current context's driver by name (the core 1.1 ones included); null when missing.
void* GetGLProcAddress(const char* name);

typedef const char* (*PFNWGLGETEXTENSIONSSTRINGEXTPROC)();
typedef GLRenderContextHandle (*PFNWGLCREATECONTEXTATTRIBSARBPROC)(DeviceContextHandle dc, GLRenderContextHandle share,
                                                                   const int* attributes);
typedef bool (*PFNWGLGETPIXELFORMATATTRIBIVARBPROC)(DeviceContextHandle dc, int format, int layer, unsigned count,
                                                    const int* attributes, int* values);
typedef bool (*PFNWGLGETPIXELFORMATATTRIBFVARBPROC)(DeviceContextHandle dc, int format, int layer, unsigned count,
                                                    const int* attributes, float* values);
typedef bool (*PFNWGLCHOOSEPIXELFORMATARBPROC)(DeviceContextHandle dc, const int* intAttributes,
                                               const float* floatAttributes, unsigned maxFormats, int* formats,
                                               unsigned* formatCount);
typedef bool (*PFNWGLSWAPINTERVALEXTPROC)(int interval);

// What a back-end offers as one pixel format (every format is RGBA 8888 with 24 depth and 8 stencil bits).
struct WGLPixelFormat
{
    bool doubleBuffered = true;
    bool stereo = false;
    int samples = 0;
};

// What a context is asked for; classic contexts ask for nothing in particular.
struct WGLContextRequest
{
    bool classic = true;
    int major = 1;
    int minor = 0;
    int flags = 0;
    int profileMask = 0;
};

// The native side. Windows and contexts reach it by their stand-in handles; `native` of a context belongs to
// the back-end. Calls never change what is current on the thread unless they are MakeCurrent.
class WGLBackend
{
public:
    virtual ~WGLBackend() = default;
    virtual int GetPixelFormatCount() = 0;
    // format counts from 1.
    virtual WGLPixelFormat GetPixelFormatInfo(int format) = 0;
    virtual bool SetWindowPixelFormat(WindowHandle window, int format) = 0;
    // The window goes away: drop what backs it.
    virtual void ForgetWindow(WindowHandle window) = 0;
    // The window's client area has a new size: the drawable follows it, as a real window's does.
    virtual void ResizeWindow(WindowHandle window) { (void)window; }
    // The window has a new position, style or visibility: a drawable that shows on screen follows them (frame,
    // sizing border, place on the desktop).
    virtual void PlaceWindow(WindowHandle window) { (void)window; }
    // The cursor is confined to a screen rectangle (left, top, right, bottom), or freed for null.
    virtual void ClipCursor(const int32_t* rect) { (void)rect; }
    // The window has a new title: a drawable that shows on screen shows it.
    virtual void RetitleWindow(WindowHandle window) { (void)window; }
    // Brings the window on screen in front of the others.
    virtual void RaiseWindow(WindowHandle window) { (void)window; }
    // Null on failure. share, when given, is another context's native value, made on shareWindow.
    virtual void* CreateContext(WindowHandle window, void* share, WindowHandle shareWindow,
                                const WGLContextRequest& request) = 0;
    virtual void DeleteContext(void* native) = 0;
    // A null native makes none current.
    virtual bool MakeCurrent(WindowHandle window, void* native) = 0;
    // May replace the target's native value.
    virtual bool ShareLists(void* source, WindowHandle sourceWindow, void*& target, WindowHandle targetWindow,
                            const WGLContextRequest& targetRequest) = 0;
    virtual bool SwapBuffers(WindowHandle window) = 0;
    virtual bool SetSwapInterval(int interval) = 0;
    virtual const char* GetExtensionsString() = 0;
    // Whether one of the six extension entry points is supplied.
    virtual bool HasEntryPoint(const char* name) = 0;
    virtual void* GetGLProcAddress(const char* name) = 0;
};

// The SDL2 back-end, used unless another is installed.
WGLBackend& GetSDLWGLBackend();
// Null restores the SDL2 back-end. Only while no device context or GL context is alive.
void SetWGLBackend(WGLBackend* backend);
WGLBackend& GetWGLBackend();

// Checks for tests: device contexts not released, GL contexts not deleted, and SDL2 windows alive.
int GetLiveDeviceContextCount();
int GetLiveGLContextCount();
int GetLiveSDLWindowCount();
// The stand-in window an SDL2 window (by its ID) draws for; null when it draws for none.
WindowHandle FindWindowOfSDLWindow(uint32_t sdlWindowID);

// Called by DestroyWindow.
void ForgetWindowPixelFormat(WindowHandle window);
// The window's drawable takes its new client size (nothing for a window without a pixel format).
void ResizeWindowDrawable(WindowHandle window);
// The window's drawable takes its new place, frame and visibility (nothing for a window without a pixel format).
void PlaceWindowDrawable(WindowHandle window);
// The cursor clip reaches the windows on screen: left, top, right, bottom, or null for none.
void ClipWindowDrawableCursor(const int32_t* rect);
// The window's drawable takes its new title (nothing for a window without a pixel format).
void RetitleWindowDrawable(WindowHandle window);
// The window's drawable goes in front of the other windows (nothing for a window without a pixel format).
void RaiseWindowDrawable(WindowHandle window);
