#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"

class GpuProgramParamLayout;

// The device of renderer kind 4: accepts every operation and draws nothing, so the engine runs without a
// graphics API (batch mode, servers, tests). Resources are real objects that can be bound and destroyed;
// queries give fixed neutral answers and the capabilities switch rendering features off. Always created
// directly, never behind the threaded client.
class alignas(32) NullGfxDevice : public GfxDevice
{
public:
    NullGfxDevice();
    ~NullGfxDevice() override;

    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetFlipProjectionY(bool flip) override;
    const DeviceBlendState* CreateBlendState(const BlendStateDesc& state) override;
    const DeviceDepthState* CreateDepthState(const DepthStateDesc& state) override;
    const DeviceStencilState* CreateStencilState(const StencilStateDesc& state) override;
    const DeviceRasterState* CreateRasterState(const RasterStateDesc& state) override;
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return false; }
    void SetBackfaceFlip(bool flip) override { m_UserBackfaceMode = flip; }
    void SetCullModeOverride(int) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }

    void SetWorldMatrix(const float[16]) override {}
    void SetViewMatrix(const float[16]) override {}
    void SetProjectionMatrix(const Matrix4x4f&) override {}
    const Matrix4x4f& GetWorldViewMatrix() const override { return m_WorldView; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return GetProjectionMatrix(); }
    void SetInvertedWinding(bool) override {}
    void SetViewport(const RectInt&) override {}
    void GetViewport(RectInt* rect) const override;
    void SetScissorRect(const RectInt&) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return false; }
    void GetScissorRect(RectInt* rect) const override;

    void SetTextures(int, int, const GfxTextureBinding*) override {}
    void SetTextureParams(TextureID, int, int, int, int, float, bool, int, int) override {}
    void SetPerDrawProperties(const ShaderPropertySheet&) override {}
    GpuProgram* CreateGpuProgram(int programType, const void* compiledData, size_t dataSize,
                                 GpuProgramInfo& info) override;
    void SetShadersMainThread(const ShaderPassPrograms&, const GpuProgramParameters*,
                              const ShaderPropertySheet*) override
    {
    }
    bool IsShaderActive(int) const override { return false; }
    void DeleteShaderSubProgram(ShaderSubProgram* subProgram) override;
    void DeleteGpuProgram(GpuProgram* program) override;

    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void DeleteBuffer(GfxBuffer* buffer) override;

    void SetRenderTargets(const RenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurface*, RenderSurface*) override {}
    void DiscardContents(RenderSurface*) override {}
    RenderSurface* GetActiveRenderColorSurface(int index) const override;
    RenderSurface* GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    size_t GetRenderSurfaceSize(bool) const override { return sizeof(RenderSurface); }
    bool CreateColorSurfacePlatform(RenderSurface*, int) override { return true; }
    bool CreateDepthSurfacePlatform(RenderSurface*, int) override { return true; }
    void DestroyRenderSurfacePlatform(RenderSurface*) override {}
    void SetRenderSurfaceHints(RenderSurface*, int, int) override {}

    void UploadTexture2D(TextureID, int, const uint8_t*, size_t, int, int, int, int, uint32_t, int, int) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, size_t, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, size_t, size_t, int, int, int, uint32_t, int) override {}
    void UploadTexture3D(TextureID, const uint8_t*, size_t, int, int, int, int, int, uint32_t) override {}
    void DeleteTexture(TextureID) override {}

    bool RendersOnOtherThread() const override { return false; }
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentFrame() override {}
    bool IsValidState() override { return true; }
    void FinishRendering() override {}

    // Dropped here; a drawing device built on this one keeps the device layer's batch (blits, quad clears, sky
    // boxes, GUI), drawn through its own buffers.
    void ImmediateVertex(float x, float y, float z) override
    {
        if (m_DrawsImmediateMode)
            GfxDevice::ImmediateVertex(x, y, z);
    }
    void ImmediateNormal(float x, float y, float z) override
    {
        if (m_DrawsImmediateMode)
            GfxDevice::ImmediateNormal(x, y, z);
    }
    void ImmediateColor(float r, float g, float b, float a) override
    {
        if (m_DrawsImmediateMode)
            GfxDevice::ImmediateColor(r, g, b, a);
    }
    void ImmediateTexCoordAll(float x, float y, float z) override
    {
        if (m_DrawsImmediateMode)
            GfxDevice::ImmediateTexCoordAll(x, y, z);
    }
    void ImmediateTexCoord(int unit, float x, float y, float z) override
    {
        if (m_DrawsImmediateMode)
            GfxDevice::ImmediateTexCoord(unit, x, y, z);
    }
    void ImmediateBegin(int topology, const ShaderChannelMap* channels) override
    {
        if (m_DrawsImmediateMode)
            GfxDevice::ImmediateBegin(topology, channels);
    }
    void ImmediateEnd() override
    {
        if (m_DrawsImmediateMode)
            GfxDevice::ImmediateEnd();
    }
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return true; }
    bool ReadbackImage(ImageBuffer&, int, int, int, int, int, int) override { return true; }
    void GrabIntoRenderTexture(RenderSurface*, RenderSurface*, int, int, int, int) override {}
    void ApplyStateBeforeDraw() override {}
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;

    // The operations threadable back-ends add after the shared ones; nothing to do here.
    void AttachToThread(bool) override {}
    virtual void SetShadersThreadable(GpuProgram* const*, const GpuProgramParamLayout* const*, const uint8_t* const*)
    {
    }

protected:
    bool m_DrawsImmediateMode = false;

private:
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
    Matrix4x4f m_WorldView;
    RenderSurface* m_ActiveColor[kMaxColorRenderTargets] = {};
    RenderSurface* m_ActiveDepth = nullptr;
    int m_ActiveColorCount = 1;
};

// Fills GpuCaps for the null device, prints its log lines and makes it (NewWithLabel(kMemGfxDevice)); null
// only when the allocation fails.
NullGfxDevice* CreateNullGfxDevice();

// Installs CreateNullGfxDevice as the creator of renderer kind 4.
void RegisterNullGfxDevice();

// Batch-mode device start-up for engine initialisation: registers the null device, forces renderer 4 (what
// the shell does for "-batchmode") and runs device selection. Returns the installed device, or null.
// Shut down with DestroyGfxDevice.
GfxDevice* InitializeBatchModeGfxDevice();
