#include "Runtime/GfxDevice/Tests/Support/DeviceScript.h"

#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Image.h"
#include "Runtime/GfxDevice/ShaderPassPrograms.h"
#include "Runtime/GfxDevice/TextureFormats.h"

#include <cstring>
#include <vector>

namespace {
Matrix4x4f Scaled(float scale)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    for (int axis = 0; axis < 3; ++axis)
        matrix.Get(axis, axis) = scale;
    return matrix;
}

class ScriptVertexProgram : public GpuProgram
{
public:
    ScriptVertexProgram() { m_Stage = 1; }
    void ApplyGpuProgram(const GpuProgramParamLayout&, const uint8_t*, size_t) override {}
};
} // namespace

void RunDeviceScript(GfxDevice& device)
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

    // A pass binding, per-frame geometry and read-back.
    static ScriptVertexProgram program;
    ShaderPassPrograms programs;
    programs.programs[1] = &program;
    GpuProgramParameters parameters;
    parameters.BeginStage(1);
    parameters.GetData().resize_initialized(24, 5);
    parameters.EndStage(1);
    device.SetShadersPrepared(programs, parameters);
    if (DynamicGeometryBuffer* geometry = device.GetDynamicGeometryBuffer()) {
        DynamicGeometryChunkHandle chunk;
        if (geometry->GetChunk(12, 3, 3, kPrimitiveTriangles, chunk)) {
            std::memset(chunk.vertexData, 1, 36);
            const uint16_t triangle[3] = {0, 1, 2};
            std::memcpy(chunk.indexData, triangle, sizeof(triangle));
        }
        geometry->ReleaseChunk(chunk, 3, 3);
        geometry->DrawChunk(chunk, ShaderChannelMap(), 1, declaration, nullptr, 0);
    }
    uint8_t pixels[16] = {};
    device.CaptureScreenshot(0, 0, 2, 2, pixels);
    uint8_t readBack[16] = {};
    ImageBuffer image(2, 2, 8, kTexFormatRGBA32, readBack);
    device.ReadbackImage(image, 0, 0, 2, 2, 0, 0);
    if (GpuSkinningInfo* skinning = device.CreateGpuSkinningInfo())
        device.DeleteGpuSkinningInfo(skinning);

    device.DeleteBuffer(vertices);
    device.DeleteBuffer(indices);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    device.EndFrame();
    device.PresentFrame();
}
