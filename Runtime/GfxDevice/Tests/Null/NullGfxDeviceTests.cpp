#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/EngineVersion.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
struct DeviceDeleter
{
    void operator()(GfxDevice* device) const { DeleteWithLabel(device, kMemGfxDevice); }
};
using DevicePtr = std::unique_ptr<GfxDevice, DeviceDeleter>;

class NullDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGpuCaps();
        GetGpuCaps().Initialize();
        // Left by an earlier device: the null device states what it has.
        GetGpuCaps().hasIndependentMRTBitDepths = true;
        ReportCapture capture;
        m_Device.reset(CreateNullGfxDevice());
        m_Log = capture.Finish();
        ASSERT_NE(m_Device, nullptr);
    }
    void TearDown() override
    {
        m_Device.reset();
        GetGpuCaps() = m_SavedCaps;
    }

    GfxDevice& Device() { return *m_Device; }

    GpuCaps m_SavedCaps;
    DevicePtr m_Device;
    std::string m_Log;
};

TEST_F(NullDeviceTest, PrintsItsTextsAndReportsNeutralCapabilities)
{
    const std::string expected = std::string("NullGfxDevice:\n    Version:  NULL 1.0 [1.0]\n"
                                             "    Renderer: Null Device\n    Vendor:   ") +
                                 kEngineMakerName + "\n";
    EXPECT_NE(m_Log.find(expected), std::string::npos) << m_Log;

    const GpuCaps& caps = GetGpuCaps();
    EXPECT_STREQ(caps.vendorString.c_str(), kEngineMakerName);
    EXPECT_STREQ(caps.driverVersionString.c_str(), "1.0");
    EXPECT_STREQ(caps.driverLibraryString.c_str(), "(null)");
    EXPECT_EQ(caps.videoMemoryMB, 128.0f);
    EXPECT_EQ(caps.maxTextureSize, 4096);
    EXPECT_EQ(caps.maxTexUnits, 4);
    EXPECT_FALSE(caps.hasRenderToTexture);
    EXPECT_FALSE(caps.hasIndependentMRTBitDepths);
    EXPECT_FALSE(caps.SupportsRenderTextureFormat(kRTFormatARGB32));
    EXPECT_TRUE(caps.CheckMinimumSpec(kGfxRendererNull).empty());
    EXPECT_EQ(Device().GetRenderer(), kGfxRendererNull);
    EXPECT_EQ(Device().GetMaxBufferedFrames(), -1);

    // The largest render-texture size is 0, so nothing above 0 is supported.
    for (int size : {1, 2, 64, 4096})
        EXPECT_FALSE(Device().IsRenderTextureSizeSupported(size, size, kRTFormatARGB32, 1)) << size;
}

TEST_F(NullDeviceTest, HandsOutOneStateObjectPerKind)
{
    BlendStateDesc additive;
    additive.dstBlend = kBlendOne;
    EXPECT_EQ(Device().CreateBlendState(BlendStateDesc()), Device().CreateBlendState(additive));
    DepthStateDesc noWrite;
    noWrite.depthWrite = 0;
    EXPECT_EQ(Device().CreateDepthState(DepthStateDesc()), Device().CreateDepthState(noWrite));
    StencilStateDesc enabled;
    enabled.stencilEnable = 1;
    EXPECT_EQ(Device().CreateStencilState(StencilStateDesc()), Device().CreateStencilState(enabled));
    RasterStateDesc front;
    front.cullMode = kCullFront;
    EXPECT_EQ(Device().CreateRasterState(RasterStateDesc()), Device().CreateRasterState(front));
}

TEST_F(NullDeviceTest, QueriesIgnoreWhatWasSet)
{
    Device().SetViewport(RectInt{10, 20, 300, 400});
    Device().SetScissorRect(RectInt{5, 5, 50, 50});
    RectInt viewport, scissor;
    Device().GetViewport(&viewport);
    Device().GetScissorRect(&scissor);
    for (const RectInt& rect : {viewport, scissor}) {
        EXPECT_EQ(rect.x, 0);
        EXPECT_EQ(rect.y, 0);
        EXPECT_EQ(rect.width, 1);
        EXPECT_EQ(rect.height, 1);
    }
    EXPECT_FALSE(Device().IsScissorEnabled());

    Matrix4x4f moved;
    moved.SetIdentity();
    moved.Get(0, 3) = 5.0f;
    Device().SetWorldMatrix(moved.GetPtr());
    Device().SetViewMatrix(moved.GetPtr());
    Device().SetProjectionMatrix(moved);
    for (const Matrix4x4f* matrix : {&Device().GetWorldMatrix(), &Device().GetViewMatrix(),
                                     &Device().GetProjectionMatrix(), &Device().GetWorldViewMatrix(),
                                     &Device().GetDeviceProjectionMatrix()})
        EXPECT_TRUE(matrix->IsIdentity(0.0f));

    Device().SetWireframe(true);
    Device().SetSRGBWrite(true);
    EXPECT_FALSE(Device().GetWireframe());
    EXPECT_FALSE(Device().GetSRGBWrite());
    Device().SetBackfaceFlip(true);
    EXPECT_TRUE(Device().GetUserBackfaceMode());

    Device().BeginFrame();
    EXPECT_TRUE(Device().IsInsideFrame());
    Device().EndFrame();
    EXPECT_FALSE(Device().IsInsideFrame());
}

TEST_F(NullDeviceTest, EmptyRenderTargetEntriesReadAsTheBackBuffer)
{
    RenderSurface* color = Device().GetActiveRenderColorSurface(0);
    RenderSurface* depth = Device().GetActiveRenderDepthSurface();
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(color, Device().GetBackBufferColorSurface());
    EXPECT_EQ(depth, Device().GetBackBufferDepthSurface());
    EXPECT_TRUE(color->backBuffer && color->colorSurface);
    EXPECT_TRUE(depth->backBuffer && !depth->colorSurface);
    EXPECT_EQ(color->samples, 1);
    EXPECT_EQ(color->dimension, 2);
    EXPECT_EQ(Device().GetActiveRenderTargetCount(), 1);

    RenderSurface first = {}, second = {}, target = {};
    RenderTargetSetup setup = {};
    setup.color[0] = &first;
    setup.color[1] = &second;
    setup.depth = &target;
    setup.colorCount = 2;
    Device().SetRenderTargets(setup);
    EXPECT_EQ(Device().GetActiveRenderColorSurface(1), &second);
    EXPECT_EQ(Device().GetActiveRenderDepthSurface(), &target);

    setup.colorCount = 1;
    setup.depth = nullptr;
    Device().SetRenderTargets(setup);
    EXPECT_EQ(Device().GetActiveRenderColorSurface(0), &first);
    EXPECT_EQ(Device().GetActiveRenderColorSurface(1), color);
    EXPECT_EQ(Device().GetActiveRenderDepthSurface(), depth);
    EXPECT_EQ(Device().GetActiveRenderTargetCount(), 1);
}

TEST_F(NullDeviceTest, ResourcesCanBeMadeAndDestroyedButDrawNothing)
{
    GfxBuffer* vertices = Device().CreateVertexBuffer();
    GfxBuffer* indices = Device().CreateIndexBuffer();
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(vertices->GetKind(), kGfxBufferVertex);
    EXPECT_EQ(indices->GetKind(), kGfxBufferIndex);
    EXPECT_FALSE(vertices->IsInList());
    EXPECT_FALSE(vertices->NeedsRecreation());
    Device().DeleteBuffer(vertices);
    Device().DeleteBuffer(indices);
    Device().DeleteBuffer(nullptr);

    GpuProgramInfo info;
    GpuProgram* program = Device().CreateGpuProgram(kGpuProgramD3D11Vertex50, nullptr, 0, info);
    ASSERT_NE(program, nullptr);
    Device().DeleteGpuProgram(program);
    Device().DeleteGpuProgram(nullptr);

    uint8_t pixel[4] = {1, 2, 3, 4};
    EXPECT_TRUE(Device().CaptureScreenshot(0, 0, 1, 1, pixel));
    EXPECT_EQ(pixel[0], 1);

    // The null device's buffers hold no memory, so no chunk can be had.
    DynamicGeometryBuffer* dynamic = Device().GetDynamicGeometryBuffer();
    ASSERT_NE(dynamic, nullptr);
    DynamicGeometryChunkHandle handle;
    EXPECT_FALSE(dynamic->GetChunk(12, 4, 6, kPrimitiveTriangles, handle));
    EXPECT_EQ(handle.vertexData, nullptr);
    EXPECT_EQ(handle.indexData, nullptr);
}

TEST(NullDeviceSelection, BatchModeStartUpInstallsTheNullDevice)
{
    GpuCaps saved = GetGpuCaps();
    ReportCapture capture;
    GfxDevice* device = InitializeBatchModeGfxDevice();
    const std::string& log = capture.Finish();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(GetGfxDevice(), device);
    EXPECT_EQ(GetRealGfxDevice(), device);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererNull);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingDirect);
    EXPECT_LT(log.find("Forcing GfxDevice: Null\n"), log.find("NullGfxDevice:\n")) << log;
    EXPECT_TRUE(GetGpuCaps().CheckMinimumSpec(device->GetRenderer()).empty());

    DestroyGfxDevice();
    EXPECT_FALSE(HasGfxDevice());
    RegisterGfxDeviceCreator(kGfxRendererNull, nullptr);
    ResetGfxDeviceCommandLineValues();
    GetGpuCaps() = saved;
}
} // namespace
