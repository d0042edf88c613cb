#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
GpuCaps CapsWith(bool dynamicGeometry)
{
    GpuCaps caps;
    caps.Initialize();
    caps.useDynamicGeometryForImmediateMode = dynamicGeometry;
    caps.hasNativeQuad = false;
    return caps;
}

class ImmediateModeTest : public testing::Test
{
protected:
    void SetUp() override { BeginDynamicGeometryFrame(); }

    // Position x of vertex `index` of a recorded draw (one stream of 88-byte vertices).
    float DrawnX(const RecordingGfxDevice::DrawRecord& draw, uint32_t index)
    {
        const auto& bytes = static_cast<RecordingGfxBuffer*>(draw.streams[0].buffer)->bytes;
        const size_t at = (size_t(draw.ranges[0].firstVertex) + index) * sizeof(ImmediateVertexData);
        float x = -1.0f;
        if (at + sizeof(float) <= bytes.size())
            std::memcpy(&x, bytes.data() + at, sizeof(x));
        return x;
    }

    void Emit(RecordingGfxDevice& device, int topology, int count)
    {
        device.ImmediateBegin(topology, nullptr);
        for (int index = 0; index < count; ++index)
            device.ImmediateVertex(static_cast<float>(index + 1), 0.0f, 0.0f);
        device.ImmediateEnd();
    }
};

TEST_F(ImmediateModeTest, StripsContinueAcrossFullBatches)
{
    const GpuCaps caps = CapsWith(true);
    RecordingGfxDevice device(&caps);
    Emit(device, kPrimitiveTriangleStrip, 769);

    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].ranges[0].vertexCount, 768u);
    EXPECT_EQ(device.draws[0].ranges[0].topology, static_cast<uint32_t>(kPrimitiveTriangleStrip));
    const RecordingGfxDevice::DrawRecord& second = device.draws[1];
    ASSERT_EQ(second.ranges[0].vertexCount, 3u);
    EXPECT_EQ(DrawnX(second, 0), 767.0f);
    EXPECT_EQ(DrawnX(second, 1), 768.0f);
    EXPECT_EQ(DrawnX(second, 2), 769.0f);
}

TEST_F(ImmediateModeTest, TrianglesSplitAtFullBatchesInBothPaths)
{
    for (bool dynamicGeometry : {true, false}) {
        SCOPED_TRACE(dynamicGeometry ? "dynamic geometry" : "own buffer");
        const GpuCaps caps = CapsWith(dynamicGeometry);
        RecordingGfxDevice device(&caps);
        Emit(device, kPrimitiveTriangles, 1000);
        ASSERT_EQ(device.draws.size(), 2u);
        EXPECT_EQ(GetPrimitiveCount(static_cast<int>(device.draws[0].ranges[0].vertexCount), kPrimitiveTriangles),
                  256);
        EXPECT_EQ(device.draws[1].ranges[0].vertexCount, 232u);
        EXPECT_EQ(GetPrimitiveCount(static_cast<int>(device.draws[1].ranges[0].vertexCount), kPrimitiveTriangles),
                  77);
        EXPECT_EQ(DrawnX(device.draws[1], 0), 769.0f);
        EXPECT_EQ(device.draws[1].streams[0].stride, sizeof(ImmediateVertexData));
    }
}

TEST_F(ImmediateModeTest, QuadsUseTheSharedQuadIndexBufferWithoutDynamicGeometry)
{
    const GpuCaps caps = CapsWith(false);
    RecordingGfxDevice device(&caps);
    Emit(device, kPrimitiveQuads, 8);
    EXPECT_EQ(device.CountCalls("UpdateBuffer 1,1,67584,"), 1);
    EXPECT_EQ(device.CountCalls("UpdateBuffer 0,1,2304,"), 1);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].ranges[0].topology, static_cast<uint32_t>(kPrimitiveTriangles));
    EXPECT_EQ(device.DrawnIndices(device.draws[0]), (std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}));

    // The index buffer is made once.
    Emit(device, kPrimitiveQuads, 4);
    EXPECT_EQ(device.CountCalls("UpdateBuffer 0,1,2304,"), 1);
    EXPECT_EQ(device.draws.size(), 2u);
}

TEST_F(ImmediateModeTest, CallsOutsideABatchAndBadUnitsChangeNothing)
{
    const GpuCaps caps = CapsWith(true);
    RecordingGfxDevice device(&caps);
    device.ImmediateVertex(1.0f, 2.0f, 3.0f);
    device.ImmediateEnd();
    EXPECT_TRUE(device.draws.empty());

    device.ImmediateBegin(kPrimitiveLines, nullptr);
    const ImmediateVertexData before = device.GetImmediateBatch().GetCurrentVertex();
    for (int unit : {4, -1, 1000, -2147483647 - 1})
        device.ImmediateTexCoord(unit, 9.0f, 9.0f, 9.0f);
    EXPECT_EQ(std::memcmp(&before, &device.GetImmediateBatch().GetCurrentVertex(), sizeof(before)), 0);
    device.ImmediateTexCoord(3, 9.0f, 8.0f, 7.0f);
    EXPECT_EQ(device.GetImmediateBatch().GetCurrentVertex().texCoords[3][1], 8.0f);

    // A second Begin while mapped is ignored: the batch keeps its lines.
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    device.ImmediateVertex(0.0f, 0.0f, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.0f);
    device.ImmediateEnd();
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].ranges[0].topology, static_cast<uint32_t>(kPrimitiveLines));
}

TEST_F(ImmediateModeTest, ShapesDrawTheirVerticesAndUnknownShapesReport)
{
    struct ShapeCase
    {
        int shape;
        uint32_t vertices; // 0: reported, nothing drawn
        int topology;
    };
    const ShapeCase cases[] = {
        {kImmediateShapeCube, 24, kPrimitiveTriangles}, // quads drawn as triangles on this device
        {kImmediateShapeSphere, 108, kPrimitiveTriangles},
        {2, 0, 0},
        {-1, 0, 0},
    };
    const GpuCaps caps = CapsWith(true);
    for (const ShapeCase& test : cases) {
        SCOPED_TRACE(test.shape);
        RecordingGfxDevice device(&caps);
        ReportCapture capture;
        device.DrawImmediateShape(1.0f, 2.0f, 3.0f, 0.5f, test.shape);
        EXPECT_EQ(capture.Contains("Unknown ImmediateShape"), test.vertices == 0);
        if (test.vertices == 0) {
            EXPECT_TRUE(device.draws.empty());
            continue;
        }
        ASSERT_EQ(device.draws.size(), 1u);
        EXPECT_EQ(device.draws[0].ranges[0].vertexCount, test.vertices);
        EXPECT_EQ(device.draws[0].ranges[0].topology, static_cast<uint32_t>(test.topology));
    }
}

TEST_F(ImmediateModeTest, FullScreenQuadFlipsItsTextureCoordinates)
{
    const GpuCaps caps = CapsWith(true);
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        RecordingGfxDevice device(&caps);
        DrawFullScreenQuad(device, nullptr, flip, 0.5f, 0.25f);
        ASSERT_EQ(device.draws.size(), 1u);
        const RecordingGfxDevice::DrawRecord& draw = device.draws[0];
        const auto& bytes = static_cast<RecordingGfxBuffer*>(draw.streams[0].buffer)->bytes;
        ASSERT_GE(bytes.size(), 4 * sizeof(ImmediateVertexData));
        ImmediateVertexData vertices[4];
        std::memcpy(vertices, bytes.data(), sizeof(vertices));
        const float s = flip ? 0.25f : 0.0f, t = flip ? 0.0f : 0.25f;
        const float expected[4][2] = {{0.0f, s}, {0.0f, t}, {0.5f, t}, {0.5f, s}};
        for (int index = 0; index < 4; ++index) {
            EXPECT_EQ(vertices[index].texCoords[0][0], expected[index][0]) << index;
            EXPECT_EQ(vertices[index].texCoords[3][1], expected[index][1]) << index;
            EXPECT_EQ(vertices[index].position[2], 0.1f);
            EXPECT_EQ(vertices[index].color[3], 1.0f);
        }
    }
}

TEST(MatrixStackTest, DepthIsLimitedBothWays)
{
    MatrixStack stack;
    Matrix4x4f marked;
    marked.SetIdentity();
    for (int push = 1; push <= 15; ++push) {
        marked.Get(0, 3) = static_cast<float>(push);
        stack.Push(marked);
    }
    EXPECT_EQ(stack.GetDepth(), 16);
    {
        ReportCapture capture;
        marked.Get(0, 3) = 99.0f;
        stack.Push(marked);
        EXPECT_TRUE(capture.Contains("Matrix stack full depth reached"));
    }
    EXPECT_EQ(stack.GetDepth(), 16);
    stack.Pop();
    EXPECT_EQ(stack.Top().Get(0, 3), 15.0f);

    while (stack.GetDepth() > 1)
        stack.Pop();
    // Each push saved into the slot below the new top: depth 1 now reads the first matrix pushed.
    EXPECT_EQ(stack.Top().Get(0, 3), 1.0f);
    ReportCapture capture;
    stack.Pop();
    EXPECT_TRUE(capture.Contains("Matrix stack empty"));
    EXPECT_EQ(stack.GetDepth(), 1);
}

class CurrentDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Caps.Initialize();
        m_Device = std::make_unique<RecordingGfxDevice>(&m_Caps);
        SetGfxDevice(m_Device.get());
        m_Device->GetFrameStats().recording = true;
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        GraphicsHelper::SetClearShaderPassApplier(nullptr);
        m_Device.reset();
    }

    GpuCaps m_Caps;
    std::unique_ptr<RecordingGfxDevice> m_Device;
};

TEST_F(CurrentDeviceTest, DeviceMatricesComeBackAfterPushAndPop)
{
    Matrix4x4f view, world;
    view.SetIdentity();
    view.Get(1, 3) = 4.0f;
    world.SetIdentity();
    world.Get(0, 3) = 2.0f;
    m_Device->SetViewMatrix(view.GetPtr());
    m_Device->SetWorldMatrix(world.GetPtr());
    PushDeviceMatrices();
    Matrix4x4f other;
    other.SetIdentity();
    m_Device->SetViewMatrix(other.GetPtr());
    m_Device->SetWorldMatrix(other.GetPtr());
    PopDeviceMatrices();
    EXPECT_EQ(m_Device->GetViewMatrix().Get(1, 3), 4.0f);
    EXPECT_EQ(m_Device->GetWorldMatrix().Get(0, 3), 2.0f);
    EXPECT_EQ(GetWorldMatrixStack().GetDepth(), 1);
}

int g_ClearPass = -1;
bool ApplyClearPass(int pass, const ShaderPropertySheet*)
{
    g_ClearPass = pass;
    return true;
}

TEST_F(CurrentDeviceTest, ClearFallsBackToAQuadOutsideTheWholeTarget)
{
    struct ClearCase
    {
        const char* name;
        RectInt viewport;
        bool limitedToViewport;
        bool alwaysQuad;
        bool expectQuad;
    };
    const ClearCase cases[] = {
        {"whole target", {0, 0, 100, 50}, false, false, false},
        {"half target", {0, 0, 50, 50}, false, false, true},
        {"half target, clear limited to viewport", {0, 0, 50, 50}, true, false, false},
        {"offset viewport", {10, 0, 90, 50}, false, false, true},
        {"always with a quad", {0, 0, 100, 50}, true, true, true},
    };
    RenderSurface target = {};
    target.width = 100;
    target.height = 50;
    RenderSurface* colors[1] = {&target};
    GraphicsHelper::SetRenderTargets(*m_Device, 1, colors, nullptr, 0, 0, 0);
    GraphicsHelper::SetClearShaderPassApplier(ApplyClearPass);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (const ClearCase& test : cases) {
        SCOPED_TRACE(test.name);
        GetGpuCaps().hasClearLimitedToViewport = test.limitedToViewport;
        GetGpuCaps().alwaysClearWithQuad = test.alwaysQuad;
        m_Device->SetViewport(test.viewport);
        m_Device->ClearCalls();
        m_Device->draws.clear();
        g_ClearPass = -1;
        GraphicsHelper::Clear(3, color, 1.0f, 0, nullptr);
        EXPECT_EQ(m_Device->CountCalls("Clear"), test.expectQuad ? 0 : 1);
        EXPECT_EQ(m_Device->draws.size(), test.expectQuad ? 1u : 0u);
        EXPECT_EQ(g_ClearPass, test.expectQuad ? 3 : -1);
    }
    // The quad leaves the device's matrices and wireframe as they were.
    EXPECT_TRUE(m_Device->GetProjectionMatrix().IsIdentity(0.0f));
    EXPECT_FALSE(m_Device->GetWireframe());

    // Without the clear shader the quad path draws nothing.
    GraphicsHelper::SetClearShaderPassApplier(nullptr);
    m_Device->draws.clear();
    GraphicsHelper::ClearWithQuad(1, color, 1.0f, 0, nullptr);
    EXPECT_TRUE(m_Device->draws.empty());
}

TEST_F(CurrentDeviceTest, ProceduralDrawsCheckTheCapabilities)
{
    {
        ReportCapture capture;
        DrawProceduralNow(kPrimitiveTriangles, 6, 2);
        EXPECT_TRUE(capture.Contains("Can't do instanced Graphics.DrawProcedural"));
        EXPECT_EQ(m_Device->GetFrameStats().draws.calls, 0);
    }
    DrawProceduralNow(kPrimitiveTriangles, 6, 1);
    GetGpuCaps().hasInstancing = true;
    DrawProceduralNow(kPrimitiveTriangles, 6, 3);
    EXPECT_EQ(m_Device->GetFrameStats().draws.calls, 2);
    EXPECT_EQ(m_Device->GetFrameStats().draws.vertices, 24);

    struct IndirectCase
    {
        bool compute;
        ComputeBufferID buffer;
        const char* message; // null: drawn
    };
    const IndirectCase cases[] = {
        {false, 5, "Can't do indirect Graphics.DrawProcedural"},
        {true, 0, "Graphics.DrawProcedural with invalid buffer"},
        {true, 5, nullptr},
    };
    for (const IndirectCase& test : cases) {
        GetGpuCaps().hasComputeShader = test.compute;
        const int callsBefore = m_Device->GetFrameStats().draws.calls;
        ReportCapture capture;
        DrawProceduralIndirectNow(kPrimitiveTriangles, test.buffer, 0);
        if (test.message) {
            EXPECT_TRUE(capture.Contains(test.message)) << test.message;
        }
        EXPECT_EQ(m_Device->GetFrameStats().draws.calls, callsBefore + (test.message ? 0 : 1));
    }
}
} // namespace

namespace {
std::vector<std::string> g_MeshDraws;

int FakeSubMeshCount(const Mesh&)
{
    return 3;
}

void RecordSubMeshDraw(GfxDevice& device, const ShaderChannelMap&, const Mesh&, int subMesh, int)
{
    g_MeshDraws.push_back(std::to_string(subMesh) + " view " +
                          std::to_string(static_cast<int>(device.GetViewMatrix().Get(1, 3))) + " world " +
                          std::to_string(static_cast<int>(device.GetWorldMatrix().Get(0, 3))));
}

bool g_HasCamera = false;
bool CameraView(Matrix4x4f& view)
{
    view.SetIdentity();
    view.Get(1, 3) = 7.0f;
    return g_HasCamera;
}

TEST_F(CurrentDeviceTest, DrawMeshNowUsesTheCameraAndPutsTheMatricesBack)
{
    MeshDrawFunctions functions;
    functions.getSubMeshCount = FakeSubMeshCount;
    functions.drawSubMesh = RecordSubMeshDraw;
    SetMeshDrawFunctions(functions);
    SetCurrentCameraViewQuery(CameraView);
    const Mesh& mesh = *reinterpret_cast<const Mesh*>(&functions); // never looked into by the helper
    Matrix4x4f world;
    world.SetIdentity();
    world.Get(0, 3) = 3.0f;

    struct MeshCase
    {
        bool camera;
        int subMesh;
        std::vector<std::string> expected;
    };
    const MeshCase cases[] = {
        {false, -1, {"0 view 0 world 3", "1 view 0 world 3", "2 view 0 world 3"}},
        {true, 1, {"1 view 7 world 3"}},
        {true, 9, {"2 view 7 world 3"}},
        {false, -5, {"0 view 0 world 3"}},
    };
    for (const MeshCase& test : cases) {
        SCOPED_TRACE(test.subMesh);
        g_HasCamera = test.camera;
        g_MeshDraws.clear();
        DrawMeshNow(ShaderChannelMap(), mesh, world, 0, test.subMesh);
        EXPECT_EQ(g_MeshDraws, test.expected);
        EXPECT_TRUE(m_Device->GetViewMatrix().IsIdentity(0.0f));
        EXPECT_TRUE(m_Device->GetWorldMatrix().IsIdentity(0.0f));
    }
    SetMeshDrawFunctions(MeshDrawFunctions());
    SetCurrentCameraViewQuery(nullptr);
}
} // namespace

TEST_F(CurrentDeviceTest, FrustumPlanesFollowTheDevicesProjectionAndView)
{
    Matrix4x4f projection, view;
    projection.SetOrtho(-1.0f, 1.0f, -2.0f, 2.0f, 0.5f, 10.0f);
    view.SetIdentity();
    view.Get(0, 3) = -5.0f; // the view is centred on x = 5
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewMatrix(view.GetPtr());
    UpdateDeviceFrustumPlanes(*m_Device);
    auto distances = [&](const Vector3f& p) {
        std::vector<float> out;
        for (int i = 0; i < 6; ++i) {
            int index = -1;
            FindBuiltinVectorParam(("orbel_CameraWorldClipPlanes" + std::to_string(i)).c_str(), index);
            const Vector4f plane = m_Device->GetBuiltinParamValues().GetVectorParam(index);
            out.push_back(plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w);
        }
        return out;
    };
    for (float d : distances(Vector3f(5.0f, 0.0f, -3.0f)))
        EXPECT_GT(d, 0.0f);
    // Left, right, bottom, top, near, far: 0.5 beyond the right edge, 1 beyond the top, 1 beyond the far plane.
    const std::vector<float> right = distances(Vector3f(6.5f, 0.0f, -3.0f));
    EXPECT_NEAR(right[1], -0.5f, 1e-5f);
    EXPECT_NEAR(distances(Vector3f(5.0f, 3.0f, -3.0f))[3], -1.0f, 1e-5f);
    EXPECT_NEAR(distances(Vector3f(5.0f, 0.0f, -11.0f))[5], -1.0f, 1e-5f);
}
