#include "Platform/Win32/Tests/Support/GLProbe.h"
#include "Platform/Win32/Tests/Support/ScriptedWGL.h"
#include "Platform/Win32/WGL.h"
#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace {
intptr_t PlainProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// A registered class and a window of it; nothing may be left when a test ends.
class WGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(RegisterWindowClass(u"WGLTestWindow", &PlainProc, 0), 0);
        window = NewWindow();
    }
    void TearDown() override
    {
        for (WindowHandle w : m_Windows)
            DestroyWindow(w);
        UnregisterWindowClass(u"WGLTestWindow");
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        EXPECT_EQ(GetLiveWindowCount(), 0);
        EXPECT_EQ(GetLiveDeviceContextCount(), 0);
        EXPECT_EQ(GetLiveGLContextCount(), 0);
        EXPECT_EQ(GetLiveSDLWindowCount(), 0);
    }
    WindowHandle NewWindow()
    {
        WindowHandle w = CreateWindowExW(0, u"WGLTestWindow", u"gl", 0, 0, 0, 32, 32, nullptr, nullptr);
        m_Windows.push_back(w);
        return w;
    }

    WindowHandle window = nullptr;

private:
    std::vector<WindowHandle> m_Windows;
};

class ScriptedWGLTest : public WGLTest
{
protected:
    ScriptedWGLBackend backend;
};

PixelFormatDescriptor Classic(uint32_t extraFlags)
{
    PixelFormatDescriptor descriptor;
    descriptor.size = sizeof(descriptor);
    descriptor.version = 1;
    descriptor.flags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | extraFlags;
    descriptor.colorBits = 32;
    return descriptor;
}

TEST_F(ScriptedWGLTest, DeviceContextsBelongToTheirWindow)
{
    DeviceContextHandle dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetLiveDeviceContextCount(), 1);
    WindowHandle other = NewWindow();
    EXPECT_EQ(ReleaseDC(other, dc), 0);
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    EXPECT_EQ(GetLiveDeviceContextCount(), 0);
    DestroyWindow(other);
    EXPECT_EQ(GetDC(other), nullptr);
    EXPECT_EQ(GetLastError(), EBADF);
}

TEST_F(ScriptedWGLTest, PixelFormatIsSetOnceAndForgottenWithTheWindow)
{
    backend.formats = {{true, false, 4}, {false, false, 0}, {true, true, 0}, {true, false, 0}};
    DeviceContextHandle dc = GetDC(window);
    PixelFormatDescriptor doubleBuffered = Classic(PFD_DOUBLEBUFFER);
    EXPECT_EQ(ChoosePixelFormat(dc, &doubleBuffered), 4); // the first without samples or stereo
    PixelFormatDescriptor single = Classic(0);
    EXPECT_EQ(ChoosePixelFormat(dc, &single), 2);
    PixelFormatDescriptor stereo = Classic(PFD_DOUBLEBUFFER | PFD_STEREO);
    EXPECT_EQ(ChoosePixelFormat(dc, &stereo), 3);
    PixelFormatDescriptor noGL = Classic(0);
    noGL.flags = PFD_DRAW_TO_WINDOW;
    EXPECT_EQ(ChoosePixelFormat(dc, &noGL), 0);

    EXPECT_EQ(GetPixelFormat(dc), 0);
    EXPECT_FALSE(SetPixelFormat(dc, 5, &doubleBuffered));
    EXPECT_TRUE(SetPixelFormat(dc, 4, &doubleBuffered));
    EXPECT_TRUE(SetPixelFormat(dc, 4, &doubleBuffered));
    EXPECT_FALSE(SetPixelFormat(dc, 2, &single));
    EXPECT_EQ(GetLastError(), EEXIST);
    EXPECT_EQ(GetPixelFormat(dc), 4);
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    // Another window at the same record gets no format from the first.
    DestroyWindow(window);
    window = NewWindow();
    dc = GetDC(window);
    EXPECT_EQ(GetPixelFormat(dc), 0);
    ReleaseDC(window, dc);
}

template <typename Function> Function Load(const char* name)
{
    return reinterpret_cast<Function>(wglGetProcAddress(name));
}

TEST_F(ScriptedWGLTest, ExtensionEntryPointsNeedACurrentContextAndTheBackEnd)
{
    backend.formats = {{true, false, 0}, {true, false, 2}, {true, false, 8}, {false, false, 4}};
    backend.missingEntryPoints = {"wglSwapIntervalEXT"};
    EXPECT_EQ(wglGetProcAddress("wglChoosePixelFormatARB"), nullptr);
    DeviceContextHandle dc = GetDC(window);
    ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
    GLRenderContextHandle context = wglCreateContext(dc);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    EXPECT_EQ(wglGetCurrentDC(), dc);
    EXPECT_EQ(wglGetCurrentContext(), context);
    EXPECT_EQ(wglGetProcAddress("wglSwapIntervalEXT"), nullptr);
    EXPECT_EQ(wglGetProcAddress("wglUnknownEXT"), nullptr);

    auto getString = Load<PFNWGLGETEXTENSIONSSTRINGEXTPROC>("wglGetExtensionsStringEXT");
    ASSERT_NE(getString, nullptr);
    EXPECT_STREQ(getString(), backend.extensions.c_str());

    auto attributes = Load<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>("wglGetPixelFormatAttribivARB");
    auto attributesF = Load<PFNWGLGETPIXELFORMATATTRIBFVARBPROC>("wglGetPixelFormatAttribfvARB");
    auto choose = Load<PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
    ASSERT_TRUE(attributes && attributesF && choose);
    const int query[] = {WGL_NUMBER_PIXEL_FORMATS_ARB, WGL_SAMPLES_ARB, WGL_DOUBLE_BUFFER_ARB, WGL_DEPTH_BITS_ARB};
    int values[4] = {};
    ASSERT_TRUE(attributes(dc, 3, 0, 4, query, values));
    EXPECT_EQ(values[0], 4);
    EXPECT_EQ(values[1], 8);
    EXPECT_EQ(values[2], 1);
    EXPECT_EQ(values[3], 24);
    float samples = 0;
    ASSERT_TRUE(attributesF(dc, 2, 0, 1, query + 1, &samples));
    EXPECT_EQ(samples, 2.0f);
    const int unknown = 0x2099;
    EXPECT_FALSE(attributes(dc, 1, 0, 1, &unknown, values));
    EXPECT_FALSE(attributes(dc, 5, 0, 1, query + 1, values));

    // Booleans match exactly, sizes and samples as minimums; the list is cut at the maximum.
    const int wanted[] = {WGL_DOUBLE_BUFFER_ARB, 1, WGL_DEPTH_BITS_ARB, 24, WGL_SAMPLES_ARB, 1, 0};
    int formats[4] = {};
    unsigned found = 0;
    ASSERT_TRUE(choose(dc, wanted, nullptr, 4, formats, &found));
    ASSERT_EQ(found, 2u);
    EXPECT_EQ(formats[0], 2);
    EXPECT_EQ(formats[1], 3);
    ASSERT_TRUE(choose(dc, wanted, nullptr, 1, formats, &found));
    EXPECT_EQ(found, 1u);
    const int impossible[] = {WGL_DEPTH_BITS_ARB, 32, 0};
    ASSERT_TRUE(choose(dc, impossible, nullptr, 4, formats, &found));
    EXPECT_EQ(found, 0u);

    EXPECT_TRUE(wglDeleteContext(context)); // current here: deleting it leaves none current
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    ReleaseDC(window, dc);
}

TEST_F(ScriptedWGLTest, AttributeContextsRecordTheirRequestAndRefuseUnknownAttributes)
{
    DeviceContextHandle dc = GetDC(window);
    EXPECT_EQ(wglCreateContext(dc), nullptr); // no pixel format yet
    ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
    GLRenderContextHandle classic = wglCreateContext(dc);
    ASSERT_TRUE(wglMakeCurrent(dc, classic));
    auto create = Load<PFNWGLCREATECONTEXTATTRIBSARBPROC>("wglCreateContextAttribsARB");
    ASSERT_NE(create, nullptr);
    const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                              4,
                              WGL_CONTEXT_MINOR_VERSION_ARB,
                              3,
                              WGL_CONTEXT_FLAGS_ARB,
                              WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
                              WGL_CONTEXT_PROFILE_MASK_ARB,
                              WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                              0};
    GLRenderContextHandle context = create(dc, classic, attributes);
    ASSERT_NE(context, nullptr);
    const auto attempt = backend.AttributeAttempts().back();
    EXPECT_EQ(attempt.request.major, 4);
    EXPECT_EQ(attempt.request.minor, 3);
    EXPECT_EQ(attempt.request.flags, WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB);
    EXPECT_EQ(attempt.request.profileMask, WGL_CONTEXT_CORE_PROFILE_BIT_ARB);
    EXPECT_TRUE(attempt.shared);
    // Made by creation, but not current.
    EXPECT_EQ(wglGetCurrentContext(), classic);

    const int layer[] = {0x2093, 0, 0};
    EXPECT_EQ(create(dc, nullptr, layer), nullptr);
    EXPECT_EQ(GetLastError(), EINVAL);

    EXPECT_TRUE(wglShareLists(classic, context));
    EXPECT_FALSE(wglShareLists(context, context));
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(context));
    EXPECT_TRUE(wglDeleteContext(classic));
    ReleaseDC(window, dc);
}

TEST_F(ScriptedWGLTest, ContextIsCurrentOnOneThreadAtATime)
{
    DeviceContextHandle dc = GetDC(window);
    ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
    GLRenderContextHandle context = wglCreateContext(dc);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    std::thread([&] {
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        EXPECT_FALSE(wglMakeCurrent(dc, context));
        EXPECT_EQ(GetLastError(), EBUSY);
        EXPECT_FALSE(wglDeleteContext(context));
        EXPECT_FALSE(wglShareLists(context, context));
    }).join();
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    std::thread([&] {
        EXPECT_TRUE(wglMakeCurrent(dc, context));
        EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    }).join();
    EXPECT_TRUE(wglDeleteContext(context));
    ReleaseDC(window, dc);
}

// The SDL2 back-end on Mesa through the offscreen driver.
using SDLWGLTest = WGLTest;

TEST_F(SDLWGLTest, ContextsOfEveryProfileAndAHiddenWindowPerFormattedWindow)
{
    DeviceContextHandle dc = GetDC(window);
    PixelFormatDescriptor descriptor = Classic(PFD_DOUBLEBUFFER);
    const int format = ChoosePixelFormat(dc, &descriptor);
    ASSERT_TRUE(SetPixelFormat(dc, format, &descriptor));
    EXPECT_EQ(GetLiveSDLWindowCount(), 1);
    GLRenderContextHandle classic = wglCreateContext(dc);
    ASSERT_NE(classic, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, classic));
    EXPECT_NE(GLProbe::Version().find("Compatibility Profile"), std::string::npos) << GLProbe::Version();

    auto create = Load<PFNWGLCREATECONTEXTATTRIBSARBPROC>("wglCreateContextAttribsARB");
    auto swapInterval = Load<PFNWGLSWAPINTERVALEXTPROC>("wglSwapIntervalEXT");
    auto getString = Load<PFNWGLGETEXTENSIONSSTRINGEXTPROC>("wglGetExtensionsStringEXT");
    ASSERT_TRUE(create && swapInterval && getString);
    EXPECT_NE(std::strstr(getString(), "WGL_ARB_create_context_profile"), nullptr);
    EXPECT_NE(std::strstr(getString(), "WGL_EXT_create_context_es_profile"), nullptr);
    EXPECT_TRUE(swapInterval(0));
    struct Case
    {
        int major, minor, flags, mask;
        const char* versionHas; // null: creation fails
    };
    const Case cases[] = {
        {4, 5, WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, "4.5 (Core Profile)"},
        {3, 2, WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, "(Core Profile)"},
        {4, 5, 0, WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, "4.5 (Compatibility Profile)"},
        {3, 0, 0, WGL_CONTEXT_ES2_PROFILE_BIT_EXT, "OpenGL ES 3"},
        {2, 0, 0, WGL_CONTEXT_ES2_PROFILE_BIT_EXT, "OpenGL ES"},
        {4, 6, WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + "/" + std::to_string(c.mask));
        const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                                  c.major,
                                  WGL_CONTEXT_MINOR_VERSION_ARB,
                                  c.minor,
                                  WGL_CONTEXT_FLAGS_ARB,
                                  c.flags,
                                  WGL_CONTEXT_PROFILE_MASK_ARB,
                                  c.mask,
                                  0};
        GLRenderContextHandle context = create(dc, classic, attributes);
        EXPECT_EQ(wglGetCurrentContext(), classic);
        if (!c.versionHas) {
            EXPECT_EQ(context, nullptr);
            continue;
        }
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(wglMakeCurrent(dc, context));
        EXPECT_NE(GLProbe::Version().find(c.versionHas), std::string::npos) << GLProbe::Version();
        EXPECT_TRUE(SwapBuffers(dc));
        ASSERT_TRUE(wglMakeCurrent(dc, classic));
        EXPECT_TRUE(wglDeleteContext(context));
    }
    EXPECT_TRUE(wglDeleteContext(classic));
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    DestroyWindow(window);
    EXPECT_EQ(GetLiveSDLWindowCount(), 0);
}

// The SDL2 window that draws for a stand-in window (searched by ID), null when none does.
SDL_Window* DrawableOf(WindowHandle window)
{
    for (Uint32 id = 1; id < 0x10000; ++id)
        if (SDL_Window* sdlWindow = SDL_GetWindowFromID(id); sdlWindow && FindWindowOfSDLWindow(id) == window)
            return sdlWindow;
    return nullptr;
}

// The title bar the user sees is the drawable's: it takes the window's title when it is made, every later change,
// and keeps it when a resize makes it again.
TEST_F(SDLWGLTest, TheDrawableShowsTheWindowsTitle)
{
    ASSERT_TRUE(SetWindowTextW(window, u"Court\u00e9"));
    DeviceContextHandle dc = GetDC(window);
    ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
    SDL_Window* drawable = DrawableOf(window);
    ASSERT_NE(drawable, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(drawable), "Court\xc3\xa9");

    ASSERT_TRUE(SetWindowTextW(window, u"Courtyard"));
    EXPECT_STREQ(SDL_GetWindowTitle(drawable), "Courtyard");
    char16_t title[6];
    EXPECT_EQ(GetWindowTextW(window, title, 6), 5);
    EXPECT_EQ(std::u16string(title), u"Court");

    ASSERT_TRUE(MoveWindow(window, 0, 0, 64, 48, false));
    drawable = DrawableOf(window);
    ASSERT_NE(drawable, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(drawable), "Courtyard");
    ReleaseDC(window, dc);
}

// A cursor clip reaches the drawable in its client coordinates: a point (the locked cursor) holds the cursor on
// one pixel there, since SDL2 takes an empty rectangle as none; freeing the clip leaves none.
TEST_F(SDLWGLTest, TheDrawableConfinesTheMouseToTheClipAndAPointClipToOnePixel)
{
    ASSERT_TRUE(SetWindowPos(window, nullptr, 100, 50, 640, 480, SWP_NOZORDER));
    DeviceContextHandle dc = GetDC(window);
    ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
    SDL_Window* drawable = DrawableOf(window);
    ASSERT_NE(drawable, nullptr);
    struct Case
    {
        WindowRect clip;
        SDL_Rect expected;
    };
    const Case cases[] = {
        {{420, 290, 420, 290}, {320, 240, 1, 1}},
        {{100, 50, 740, 530}, {0, 0, 640, 480}},
        {{110, 60, 110, 300}, {10, 10, 1, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clip.left) + "," + std::to_string(c.clip.top) + " to " +
                     std::to_string(c.clip.right) + "," + std::to_string(c.clip.bottom));
        ASSERT_TRUE(ClipCursor(&c.clip));
        const SDL_Rect* held = SDL_GetWindowMouseRect(drawable);
        if (!held) {
            ADD_FAILURE() << "the cursor is not held";
            continue;
        }
        EXPECT_EQ(held->x, c.expected.x);
        EXPECT_EQ(held->y, c.expected.y);
        EXPECT_EQ(held->w, c.expected.w);
        EXPECT_EQ(held->h, c.expected.h);
    }
    ASSERT_TRUE(ClipCursor(nullptr));
    EXPECT_EQ(SDL_GetWindowMouseRect(drawable), nullptr);
    ReleaseDC(window, dc);
}

TEST_F(SDLWGLTest, MultisampledFormatsAndLateSharing)
{
    DeviceContextHandle dc = GetDC(window);
    ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
    GLRenderContextHandle master = wglCreateContext(dc);
    ASSERT_TRUE(wglMakeCurrent(dc, master));
    const unsigned buffer = GLProbe::MakeBuffer();

    auto attributes = Load<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>("wglGetPixelFormatAttribivARB");
    WindowHandle second = NewWindow();
    DeviceContextHandle secondDC = GetDC(second);
    const int samplesAttribute = WGL_SAMPLES_ARB;
    int samples = 0;
    ASSERT_TRUE(attributes(secondDC, 3, 0, 1, &samplesAttribute, &samples));
    EXPECT_EQ(samples, 4);
    ASSERT_TRUE(SetPixelFormat(secondDC, 3, nullptr));
    EXPECT_EQ(GetLiveSDLWindowCount(), 2);
    GLRenderContextHandle context = wglCreateContext(secondDC);
    ASSERT_TRUE(wglMakeCurrent(secondDC, context));
    EXPECT_FALSE(GLProbe::IsBuffer(buffer));
    // Shared after being made current (as the legacy level does): the master's buffer shows.
    ASSERT_TRUE(wglShareLists(master, context));
    EXPECT_EQ(wglGetCurrentContext(), context);
    EXPECT_TRUE(GLProbe::IsBuffer(buffer));
    EXPECT_TRUE(SwapBuffers(secondDC));

    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(context));
    EXPECT_TRUE(wglDeleteContext(master));
    ReleaseDC(second, secondDC);
    ReleaseDC(window, dc);
}
} // namespace
