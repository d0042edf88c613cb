#include "Platform/Win32/WGL.h"
#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
constexpr unsigned kGLVersion = 0x1F02;
constexpr unsigned kGLRenderer = 0x1F01;

std::string GLString(unsigned name)
{
    using GetString = const unsigned char* (*)(unsigned);
    GetString getString = reinterpret_cast<GetString>(GetGLProcAddress("glGetString"));
    const unsigned char* text = getString ? getString(name) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "";
}

void ExpectNothingLeft()
{
    EXPECT_FALSE(HasMasterGraphicsContext());
    EXPECT_TRUE(GetGLContexts().empty());
    EXPECT_EQ(FindWindowClass(u"WindowGLClassName"), nullptr);
    EXPECT_EQ(GetLiveWindowCount(), 0);
    EXPECT_EQ(GetLiveDeviceContextCount(), 0);
    EXPECT_EQ(GetLiveGLContextCount(), 0);
    EXPECT_EQ(GetLiveSDLWindowCount(), 0);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

class HeadlessGLContext : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetGLContextVersionTable();
        SetGLWindowClassName(u"WindowGLClassName");
    }
    void TearDown() override
    {
        DestroyMasterGraphicsContext();
        ExpectNothingLeft();
    }
};

TEST_F(HeadlessGLContext, MasterReachesEveryLevelOnMesa)
{
    struct Case
    {
        int level;
        const char* versionHas;
    };
    const Case cases[] = {
        {kGfxLevelLegacy, "Compatibility Profile"},
        {kGfxLevelCore45, "Core Profile"},
        {kGfxLevelCore32, "Core Profile"},
        {kGfxLevelES3, "OpenGL ES"},
        {kGfxLevelES2, "OpenGL ES"},
        {kGfxLevelES31AEP, "OpenGL ES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ResetGLContextVersionTable();
        ASSERT_EQ(CreateMasterGraphicsContext(c.level), c.level);
        EXPECT_EQ(GetGLContextLevel(), c.level);
        EXPECT_EQ(GetGLContexts().size(), 1u);
        const GraphicsContextData current = GetThreadCurrentGraphicsContext();
        EXPECT_EQ(current.renderContext, GetMasterGraphicsContext().data->renderContext);
        EXPECT_EQ(current.deviceContext, GetMasterGraphicsContext().data->deviceContext);
        EXPECT_EQ(current.window, nullptr);
        EXPECT_NE(GLString(kGLVersion).find(c.versionHas), std::string::npos) << GLString(kGLVersion);
        EXPECT_NE(GLString(kGLRenderer).find("llvmpipe"), std::string::npos);
        DestroyMasterGraphicsContext();
        ExpectNothingLeft();
    }
}

intptr_t PlainProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(HeadlessGLContext, WindowContextSharesWithTheMasterAndGoesBackToIt)
{
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
    ASSERT_NE(RegisterWindowClass(u"HeadlessMainWindow", &PlainProc, 0), 0);
    WindowHandle window = CreateWindowExW(0, u"HeadlessMainWindow", u"main", 0, 0, 0, 64, 48, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    // A buffer made on the master is visible to the window's context.
    using GenBuffers = void (*)(int, unsigned*);
    using BindBuffer = void (*)(unsigned, unsigned);
    using IsBuffer = unsigned char (*)(unsigned);
    unsigned buffer = 0;
    reinterpret_cast<GenBuffers>(GetGLProcAddress("glGenBuffers"))(1, &buffer);
    reinterpret_cast<BindBuffer>(GetGLProcAddress("glBindBuffer"))(0x8892, buffer);

    int samples = -1;
    GraphicsContextHandle handle = CreateAndActivateGraphicsContext(window, 64, 48, 4, &samples);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(samples, 0); // no anti-aliasing budget without a device
    EXPECT_EQ(GetCurrentGraphicsContext(), handle);
    EXPECT_EQ(wglGetCurrentContext(), handle.data->renderContext);
    EXPECT_EQ(GetGLContexts().size(), 2u);
    EXPECT_NE(reinterpret_cast<IsBuffer>(GetGLProcAddress("glIsBuffer"))(buffer), 0);
    EXPECT_NE(GLString(kGLVersion).find("Core Profile"), std::string::npos);
    PresentGraphicsContext(handle);

    ReturnToMasterGraphicsContext();
    EXPECT_EQ(GetCurrentGraphicsContext(), GetMasterGraphicsContext());
    EXPECT_EQ(wglGetCurrentContext(), GetMasterGraphicsContext().data->renderContext);
    EXPECT_EQ(GetGLContexts().size(), 1u);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterWindowClass(u"HeadlessMainWindow"));
}
} // namespace
