// The device client without a worker (threading mode 2): it forwards every operation on the calling thread, so
// the back-end hears what it would hear alone; and how the client is made and refused.
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ProcessorCount.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/DeviceScript.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr GfxRendererKind kKind = kGfxRendererOpenGLCore;
bool g_FailCreation = false;

GfxDevice* MakeRecordingDevice(GfxRendererKind kind, bool)
{
    if (g_FailCreation)
        return nullptr;
    RecordingGfxDevice* device = NewWithLabel<RecordingGfxDevice>(kMemGfxDevice);
    device->SetRendererKind(kind);
    return device;
}

class UnthreadedClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_FailCreation = false;
        SetGfxThreadingMode(kGfxThreadingDirect);
        RegisterGfxDeviceCreator(kKind, &MakeRecordingDevice);
    }
    void TearDown() override
    {
        DestroyGfxDevice();
        RegisterGfxDeviceCreator(kKind, nullptr);
        SetGfxClientDeviceCreator(nullptr);
        SetGfxThreadingMode(kGfxThreadingDirect);
        ResetGfxDeviceCommandLineValues();
        SetupCommandLine(0, nullptr);
    }
};
} // namespace

TEST_F(UnthreadedClientTest, CreationLogsTheClientAndSetsModeTwo)
{
    ReportCapture log;
    GfxDevice* device = CreateGfxDeviceClient(kKind, 0);
    ASSERT_NE(device, nullptr);
    SetGfxDevice(device);
    EXPECT_TRUE(log.Contains("GfxDevice: creating device client; threaded=0\n")) << log.Finish();
    EXPECT_TRUE(device->IsThreadedClient());
    EXPECT_FALSE(device->RendersOnOtherThread());
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingClientWithoutWorker);
    EXPECT_NE(GetRealGfxDevice(), device);
    EXPECT_EQ(GetRealGfxDevice()->GetRenderer(), kKind);
}

// A direct request makes the back-end itself and leaves the mode as it is.
TEST_F(UnthreadedClientTest, ADirectRequestMakesTheBackEndItself)
{
    ReportCapture log;
    GfxDevice* device = CreateGfxDeviceClient(kKind, kGfxCreateDirect);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->IsThreadedClient());
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingDirect);
    EXPECT_FALSE(log.Contains("creating device client")) << log.Finish();
    DeleteWithLabel(device, kMemGfxDevice);
}

// Threaded or not: no worker thread ever started, so taking the client down waits for none.
TEST_F(UnthreadedClientTest, AFailingBackEndResetsTheModeAndGivesNull)
{
    g_FailCreation = true;
    for (int flags : {0, int(kGfxCreateThreaded)}) {
        SCOPED_TRACE(flags);
        ReportCapture log;
        EXPECT_EQ(CreateGfxDeviceClient(kKind, flags), nullptr);
        EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingDirect);
        EXPECT_FALSE(HasGfxDevice());
    }
}

// "-force-gfx-st" asks for a client without a worker; device selection then installs it.
TEST_F(UnthreadedClientTest, TheSingleThreadedOptionInstallsTheClient)
{
    RegisterGfxDeviceClient();
    const char* arguments[] = {"player", "-force-gfx-st", "-force-glcore"};
    SetupCommandLine(3, arguments);
    ReadGfxDeviceCommandLine();
    ReportCapture log;
    GfxDevice* device = InitializeGfxDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsThreadedClient());
    EXPECT_EQ(device->GetRenderer(), kKind);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingClientWithoutWorker);
    EXPECT_TRUE(log.Contains("GfxDevice: creating device client; threaded=0\n")) << log.Finish();
}

TEST_F(UnthreadedClientTest, FencesAreZeroAndWaitingReturns)
{
    GfxDevice* device = CreateGfxDeviceClient(kKind, 0);
    ASSERT_NE(device, nullptr);
    SetGfxDevice(device);
    ReportCapture log;
    EXPECT_EQ(device->InsertCPUFence(), 0u);
    EXPECT_EQ(device->GetNextCPUFence(), 0u);
    device->WaitOnCPUFence(5);
    EXPECT_FALSE(log.Contains("CPU fence")) << log.Finish();
}

TEST_F(UnthreadedClientTest, AScriptThroughTheClientReachesTheBackEndAsItWouldAlone)
{
    std::vector<std::string> direct;
    {
        RecordingGfxDevice alone;
        alone.SetRendererKind(kKind);
        RunDeviceScript(alone);
        direct = alone.TakeCalls();
    }
    GfxDevice* client = CreateGfxDeviceClient(kKind, 0);
    ASSERT_NE(client, nullptr);
    SetGfxDevice(client);
    auto& real = *static_cast<RecordingGfxDevice*>(GetRealGfxDevice());
    // The client made its table of common state objects on the real device when it was made.
    EXPECT_EQ(real.CountCalls("CreateBlendState"), 16);
    real.ClearCalls();
    RunDeviceScript(*client);
    EXPECT_EQ(real.TakeCalls(), direct);
    EXPECT_GT(direct.size(), 40u);
    // What the engine reads back comes from the client's own copies, which agree with the back-end's.
    using Getter = const Matrix4x4f& (GfxDevice::*)() const;
    for (Getter getter : {&GfxDevice::GetWorldMatrix, &GfxDevice::GetViewMatrix, &GfxDevice::GetProjectionMatrix,
                          &GfxDevice::GetDeviceProjectionMatrix, &GfxDevice::GetWorldViewMatrix})
        EXPECT_EQ(std::memcmp((client->*getter)().GetPtr(), (real.*getter)().GetPtr(), sizeof(Matrix4x4f)), 0);
    EXPECT_EQ(client->GetViewMatrix().Get(0, 0), 3.0f);
    EXPECT_TRUE(client->GetSRGBWrite());
    EXPECT_TRUE(client->GetWireframe());
    RectInt viewport;
    client->GetViewport(&viewport);
    EXPECT_EQ(viewport.width, 320);
    EXPECT_FALSE(client->IsScissorEnabled());
}

// What the caller leaves past the colour count is not the client's to read; the back-end gets null there and the
// window's surfaces for what is missing.
TEST_F(UnthreadedClientTest, ForwardedTargetsReadNothingPastTheColourCount)
{
    GfxDevice* client = CreateGfxDeviceClient(kKind, 0);
    ASSERT_NE(client, nullptr);
    SetGfxDevice(client);
    auto& real = *static_cast<RecordingGfxDevice*>(GetRealGfxDevice());
    RenderSurface* color = client->CreateRenderColorSurface(11, 8, 8, 1, 1, kTexDim2D, 0, 0);
    RenderTargetSetup setup = {};
    setup.colorCount = 1;
    setup.color[0] = color;
    setup.color[1] = reinterpret_cast<RenderSurface*>(uintptr_t(0x10));
    client->SetRenderTargets(setup);
    EXPECT_NE(real.GetActiveRenderColorSurface(0), nullptr);
    EXPECT_NE(real.GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(real.GetActiveRenderColorSurface(1), nullptr);
    EXPECT_EQ(client->GetActiveRenderColorSurface(1), nullptr);
    client->DestroyRenderSurface(color);
}

// Depth states all come from the table; a compare function past the last (shader data) takes the last.
TEST_F(UnthreadedClientTest, DepthStatesComeFromTheTable)
{
    GfxDevice* client = CreateGfxDeviceClient(kKind, 0);
    ASSERT_NE(client, nullptr);
    SetGfxDevice(client);
    DepthStateDesc always;
    always.depthFunc = kFuncAlways;
    DepthStateDesc beyond;
    beyond.depthFunc = 200;
    DepthStateDesc noWrite;
    noWrite.depthWrite = 0;
    EXPECT_EQ(client->CreateDepthState(beyond), client->CreateDepthState(always));
    EXPECT_EQ(client->CreateDepthState(always)->sourceState, always);
    EXPECT_EQ(client->CreateDepthState(noWrite)->sourceState, noWrite);
    EXPECT_NE(client->CreateDepthState(noWrite), client->CreateDepthState(DepthStateDesc()));
}
