#include "Runtime/GfxDevice/OpenGL/Tests/Context/ContextFixture.h"

#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <thread>

namespace {
using Calls = std::vector<std::string>;

// Installs a device of a kind as the current and the real device for the fixture's lifetime.
class ScriptedActivation : public ScriptedContextTest
{
protected:
    void TearDown() override
    {
        UseDevice(nullptr);
        SetGfxThreadingMode(kGfxThreadingDirect);
        ScriptedContextTest::TearDown();
    }
    void UseDevice(ContextRecordingDevice* device)
    {
        SetGfxDevice(device);
        SetRealGfxDevice(device);
    }
};

TEST_F(ScriptedActivation, DestroyingTheCurrentWindowContextMakesTheMasterCurrent)
{
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
    GraphicsContextHandle handle = CreateAndActivateGraphicsContext(NewWindow(), 64, 64, 0, nullptr);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(GetCurrentGraphicsContext(), handle);
    DestroyGraphicsContext(handle);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(GetCurrentGraphicsContext(), GetMasterGraphicsContext());
    EXPECT_EQ(GetGLContexts().size(), 1u);
}

TEST_F(ScriptedActivation, TheMasterIsNeitherDestroyedAsAWindowContextNorActivatedWhenMissing)
{
    {
        ReportCapture capture;
        ActivateMasterGraphicsContext();
        EXPECT_TRUE(capture.Contains("!ctx.IsValid()"));
    }
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
    GraphicsContextHandle master = GetMasterGraphicsContext();
    {
        ReportCapture capture;
        DestroyGraphicsContext(master);
        EXPECT_TRUE(capture.Contains("GetMasterGraphicsContext () == contextHandle"));
    }
    EXPECT_EQ(master, GetMasterGraphicsContext());
    EXPECT_EQ(GetGLContexts().count(master), 1u);
}

TEST_F(ScriptedActivation, DeviceIsNotifiedByKindAndKeepFlags)
{
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelLegacy), kGfxLevelLegacy);
    GraphicsContextHandle master = GetMasterGraphicsContext();
    struct Case
    {
        GfxRendererKind kind;
        int keepFlags;
        Calls calls;
    };
    const Case cases[] = {
        {kGfxRendererOpenGL, 0, {"Acquire", "InvalidateState", "ResetBufferBindings", "Release", "MakeContextCurrent"}},
        {kGfxRendererOpenGL, kGLContextKeepState, {"Acquire", "ResetBufferBindings", "Release", "MakeContextCurrent"}},
        {kGfxRendererOpenGL, kGLContextKeepAll, {"Acquire", "Release", "MakeContextCurrent"}},
        {kGfxRendererOpenGLCore, 0, {"Acquire", "Release", "MakeContextCurrent"}},
        {kGfxRendererNull, kGLContextKeepAll, {"Acquire", "Release"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.keepFlags);
        ContextRecordingDevice device(c.kind);
        UseDevice(&device);
        EXPECT_TRUE(MakeGraphicsContextCurrent(master, false, c.keepFlags));
        EXPECT_EQ(device.TakeCalls(), c.calls);
        EXPECT_EQ(device.lastContext, c.calls.back() == "MakeContextCurrent" ? master.data : nullptr);
        EXPECT_TRUE(MakeGraphicsContextCurrent(master, true, kGLContextKeepAll));
        EXPECT_EQ(device.TakeCalls(), (Calls{"Acquire", "Release"}));
        UseDevice(nullptr);
    }
}

TEST_F(ScriptedActivation, FailedActivationIsLoggedAndStillResetsTheDevice)
{
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelLegacy), kGfxLevelLegacy);
    ContextRecordingDevice device(kGfxRendererOpenGL);
    UseDevice(&device);
    backend.failMakeCurrent = true;
    ReportCapture capture;
    EXPECT_FALSE(ActivateGraphicsContext(GetMasterGraphicsContext(), 0));
    EXPECT_TRUE(capture.Contains("GLContext: failed to activate "));
    EXPECT_EQ(device.TakeCalls(), (Calls{"InvalidateState", "ResetBufferBindings"}));
    backend.failMakeCurrent = false;
}

TEST_F(ScriptedActivation, ReturningToTheMasterDropsTheWindowContext)
{
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
    ReturnToMasterGraphicsContext(); // nothing current yet: the master becomes it
    EXPECT_EQ(GetCurrentGraphicsContext(), GetMasterGraphicsContext());
    GraphicsContextHandle handle = CreateAndActivateGraphicsContext(NewWindow(), 64, 64, 0, nullptr);
    ASSERT_TRUE(handle.IsValid());
    ReturnToMasterGraphicsContext();
    EXPECT_EQ(GetCurrentGraphicsContext(), GetMasterGraphicsContext());
    EXPECT_EQ(wglGetCurrentContext(), GetMasterGraphicsContext().data->renderContext);
    EXPECT_EQ(GetGLContexts().size(), 1u);
}

TEST_F(ScriptedActivation, WindowLayerSeamPresentsAndDestroysThroughTheModule)
{
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
    EXPECT_TRUE(HasMasterGLContext());
    GraphicsContextHandle handle = CreateAndActivateGraphicsContext(NewWindow(), 64, 64, 0, nullptr);
    ASSERT_TRUE(handle.IsValid());
    PresentGraphicsContext();
    EXPECT_EQ(backend.swaps, 1);
    PresentGraphicsContext(GraphicsContextHandle());
    EXPECT_EQ(backend.swaps, 1);

    // Releasing for a thread only happens with a threaded device.
    ReleaseGLContextForThread();
    EXPECT_NE(wglGetCurrentContext(), nullptr);
    SetGfxThreadingMode(kGfxThreadingClientWithWorker);
    ReleaseGLContextForThread();
    EXPECT_EQ(wglGetCurrentContext(), nullptr);

    // Another thread picks up the current context only in threaded mode.
    std::thread([&] {
        EXPECT_TRUE(GLContext::MakeCurrent());
        EXPECT_EQ(wglGetCurrentContext(), handle.data->renderContext);
        wglMakeCurrent(nullptr, nullptr);
        SetGfxThreadingMode(kGfxThreadingDirect);
        EXPECT_TRUE(GLContext::MakeCurrent());
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
    }).join();

    ReturnToMasterGraphicsContext();
    DestroyMasterGraphicsContext();
    EXPECT_FALSE(HasMasterGLContext());
    EXPECT_FALSE(GetCurrentGraphicsContext().IsValid());
}

TEST_F(ScriptedActivation, OwnershipScopeAcquiresOnlyOffTheDeviceThread)
{
    ContextRecordingDevice device(kGfxRendererOpenGL);
    UseDevice(&device);
    {
        GraphicsThreadOwnershipScope scope;
    }
    EXPECT_TRUE(device.TakeCalls().empty());
    std::thread([] { GraphicsThreadOwnershipScope scope; }).join();
    EXPECT_EQ(device.TakeCalls(), (Calls{"Acquire", "Release"}));
}
} // namespace
