// The device client without a worker (threading mode 2): it forwards every operation on the calling thread, so
// the back-end hears what it would hear alone; and how the client is made and refused.
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ProcessorCount.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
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

Matrix4x4f Scaled(float scale)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    for (int axis = 0; axis < 3; ++axis)
        matrix.Get(axis, axis) = scale;
    return matrix;
}

// A frame's worth of device calls touching every family the client forwards with translated objects: state
// objects, buffers and their writes, declarations, draws, surfaces and targets, textures, immediate mode,
// read-back, skinning and frames.
void RunScript(GfxDevice& device)
{
    const float colour[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    device.BeginFrame();
    device.SetViewport(RectInt{0, 0, 320, 200});
    device.SetScissorRect(RectInt{1, 2, 30, 40});
    device.DisableScissor();
    device.SetWorldMatrix(Scaled(2.0f).GetPtr());
    device.SetViewMatrix(Scaled(3.0f).GetPtr());
    device.SetProjectionMatrix(Scaled(0.5f));
    device.SetSRGBWrite(true);
    device.SetWireframe(true);
    device.SetBackfaceFlip(true);
    device.SetCullModeOverride(kCullFront);
    device.SetInvertedWinding(true);

    BlendStateDesc additive;
    additive.dstBlend = kBlendOne;
    device.SetBlendState(device.CreateBlendState(additive));
    StencilStateDesc stencil;
    stencil.stencilEnable = 1;
    device.SetStencilState(device.CreateStencilState(stencil), 3);
    RasterStateDesc biased;
    biased.depthBias = 2;
    device.SetRasterState(device.CreateRasterState(biased));

    RenderSurface* color = device.CreateRenderColorSurface(11, 64, 64, 1, 1, kTexDim2D, 0, 0);
    RenderSurface* depth = device.CreateRenderDepthSurface(12, 64, 64, 1, kTexDim2D, 2, 0);
    RenderTargetSetup setup = {};
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    device.Clear(7, colour, 1.0f, 0);

    GfxBuffer* vertices = device.CreateVertexBuffer();
    GfxBuffer* indices = device.CreateIndexBuffer();
    const std::vector<uint8_t> bytes(96, 3);
    device.UpdateBuffer(vertices, kGfxBufferUsageStatic, 0, bytes.size(), bytes.data(), 0);
    device.UpdateBuffer(indices, kGfxBufferUsageDynamic, 0, 12, nullptr, 0);
    if (void* written = device.BeginBufferWrite(indices, 0, 12))
        std::memset(written, 0, 12);
    device.EndBufferWrite(indices, 12);
    VertexChannelsLayout layout = {};
    layout.channels[0].dimension = 3;
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    const VertexStreamSource streams[1] = {{vertices, 12}};
    const DrawBufferRange range = {kPrimitiveTriangles, 0, 6, 0, 0, 8, 0};
    device.DrawBufferRanges(indices, streams, 1, &range, 1, declaration, ShaderChannelMap());

    const GfxTextureBinding binding = {0, 0, 11};
    device.SetTextures(2, 1, &binding);
    device.UploadTexture2D(13, kTexDim2D, bytes.data(), bytes.size(), 4, 4, 4, 1, 0, 0, 0);
    device.SetTextureParams(13, kTexDim2D, 1, 0, 1, 0.0f, false, 0, 0);
    device.DeleteTexture(13);

    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateVertex(1, 0, 0);
    device.ImmediateVertex(0, 1, 0);
    device.ImmediateEnd();

    uint8_t pixels[16] = {};
    device.CaptureScreenshot(0, 0, 2, 2, pixels);
    if (GpuSkinningInfo* skinning = device.CreateGpuSkinningInfo())
        device.DeleteGpuSkinningInfo(skinning);

    device.DeleteBuffer(vertices);
    device.DeleteBuffer(indices);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    device.EndFrame();
    device.PresentFrame();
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

// A threaded request sets direct rendering itself, whatever the mode was; a direct one leaves it as it is.
TEST_F(UnthreadedClientTest, AThreadedOrDirectRequestMakesTheBackEndItself)
{
    const struct
    {
        int flags;
        GfxThreadingMode before;
    } cases[] = {{kGfxCreateThreaded, kGfxThreadingClientWithoutWorker}, {kGfxCreateDirect, kGfxThreadingDirect}};
    for (const auto& [flags, before] : cases) {
        SCOPED_TRACE(flags);
        SetGfxThreadingMode(before);
        ReportCapture log;
        GfxDevice* device = CreateGfxDeviceClient(kKind, flags);
        ASSERT_NE(device, nullptr);
        EXPECT_FALSE(device->IsThreadedClient());
        EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingDirect);
        EXPECT_FALSE(log.Contains("creating device client")) << log.Finish();
        DeleteWithLabel(device, kMemGfxDevice);
    }
}

TEST_F(UnthreadedClientTest, AFailingBackEndResetsTheModeAndGivesNull)
{
    g_FailCreation = true;
    ReportCapture log;
    EXPECT_EQ(CreateGfxDeviceClient(kKind, 0), nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingDirect);
    EXPECT_FALSE(HasGfxDevice());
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
        RunScript(alone);
        direct = alone.TakeCalls();
    }
    GfxDevice* client = CreateGfxDeviceClient(kKind, 0);
    ASSERT_NE(client, nullptr);
    SetGfxDevice(client);
    auto& real = *static_cast<RecordingGfxDevice*>(GetRealGfxDevice());
    // The client made its table of common state objects on the real device when it was made.
    EXPECT_EQ(real.CountCalls("CreateBlendState"), 16);
    real.ClearCalls();
    RunScript(*client);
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
