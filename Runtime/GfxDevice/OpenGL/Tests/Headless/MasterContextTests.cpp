#include "Platform/Win32/Tests/Support/GLProbe.h"
#include "Platform/Win32/WGL.h"
#include "Platform/Win32/Window.h"
#include "Platform/Win32/WindowClass.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/Tests/Support/NothingLeft.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class HeadlessGLContext : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetGLContextVersionTable(); // the class name stays the default
    }
    void TearDown() override
    {
        DestroyMasterGraphicsContext();
        ExpectNoGLContextLeft();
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
        EXPECT_NE(FindWindowClass(u"WindowGLClassName"), nullptr);
        const GraphicsContextData current = GetThreadCurrentGraphicsContext();
        EXPECT_EQ(current.renderContext, GetMasterGraphicsContext().data->renderContext);
        EXPECT_EQ(current.deviceContext, GetMasterGraphicsContext().data->deviceContext);
        EXPECT_EQ(current.window, nullptr);
        EXPECT_NE(GLProbe::Version().find(c.versionHas), std::string::npos) << GLProbe::Version();
        EXPECT_NE(GLProbe::Renderer().find("llvmpipe"), std::string::npos);
        DestroyMasterGraphicsContext();
        ExpectNoGLContextLeft();
    }
}

intptr_t PlainProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

void CheckWindowContext(int level)
{
    ASSERT_EQ(CreateMasterGraphicsContext(level), level);
    ASSERT_NE(RegisterWindowClass(u"HeadlessMainWindow", &PlainProc, 0), 0);
    WindowHandle window = CreateWindowExW(0, u"HeadlessMainWindow", u"main", 0, 0, 0, 64, 48, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    // A buffer made on the master is visible to the window's context.
    const unsigned buffer = GLProbe::MakeBuffer();

    // A multisampled window shares with the single-sampled master.
    const GpuCaps savedCaps = GetGpuCaps();
    GetGpuCaps().hasMultiSampleMemoryBudget = true;
    GetGpuCaps().videoMemoryMB = 1024.0f;
    int samples = -1;
    GraphicsContextHandle handle = CreateAndActivateGraphicsContext(window, 64, 48, 4, &samples);
    GetGpuCaps() = savedCaps;
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(samples, 4);
    EXPECT_EQ(GetCurrentGraphicsContext(), handle);
    EXPECT_EQ(wglGetCurrentContext(), handle.data->renderContext);
    EXPECT_EQ(GetGLContexts().size(), 2u);
    EXPECT_TRUE(GLProbe::IsBuffer(buffer));
    EXPECT_NE(GLProbe::Version().find(level == kGfxLevelLegacy ? "Compatibility" : "Core"), std::string::npos);
    PresentGraphicsContext(handle);

    ReturnToMasterGraphicsContext();
    EXPECT_EQ(GetCurrentGraphicsContext(), GetMasterGraphicsContext());
    EXPECT_EQ(wglGetCurrentContext(), GetMasterGraphicsContext().data->renderContext);
    EXPECT_EQ(GetGLContexts().size(), 1u);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterWindowClass(u"HeadlessMainWindow"));
}

TEST_F(HeadlessGLContext, WindowContextSharesWithTheMasterAndGoesBackToIt)
{
    // The legacy level shares after creation, the others at creation.
    for (int level : {kGfxLevelCore45, kGfxLevelLegacy}) {
        SCOPED_TRACE(level);
        CheckWindowContext(level);
        DestroyMasterGraphicsContext();
        ExpectNoGLContextLeft();
    }
}
} // namespace
