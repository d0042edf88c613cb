#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinTransformState.h"
#include "Runtime/GfxDevice/DisplayOutputs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDeviceD3D11/BuffersD3D11.h"
#include "Runtime/GfxDeviceD3D11/ConstantBuffersD3D11.h"
#include "Runtime/GfxDeviceD3D11/RenderStateD3D11.h"
#include "Runtime/GfxDeviceD3D11/TexturesD3D11.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

// A colour or depth surface of the back-end: the shared record, then its objects.
struct RenderSurfaceD3D11 : RenderSurface
{
    ID3D11Resource* texture;
    ID3D11ShaderResourceView* srv;
    ID3D11RenderTargetView* rtv;          // in the surface's colour space
    ID3D11RenderTargetView* rtvSecondary; // always linear: used while sRGB writing is off
    ID3D11DepthStencilView* dsv;
    ID3D11UnorderedAccessView* uav;   // random-write surfaces on feature level 11.0
    ID3D11ShaderResourceView* mipSrv; // linear view over every mip, for mip generation (more than one mip)
    // Views of the other mips and cube faces, by key mip x 16 + 8 when linear + face (rtv and rtvSecondary are
    // keys 0 and 8); owned, grown by doubling.
    struct KeyedView
    {
        int key;
        ID3D11RenderTargetView* view;
    };
    KeyedView* extraViews;
    int extraViewCount;
    int extraViewCapacity;
};
static_assert(std::is_trivial_v<RenderSurfaceD3D11>, "surfaces are allocated zero-filled by the device");

// The render-target view of a surface for a key (mip x 16 + 8 when linear + face), or null.
ID3D11RenderTargetView* FindSurfaceView(const RenderSurfaceD3D11& surface, int key);
// The key of the view that binding at a mip and cube face selects. Mips and faces come from scripts: the face is
// clamped to 0..5, and an unknown mip has no view.
int SurfaceViewKey(bool sRGB, int mip, int face);

// Picks the sample count when the quality settings leave it to the memory (-1): (render width, render height,
// colour, depth and back-buffer bytes per pixel, in the order of GetMaxAntiAliasingForMemory's sampleBytes,
// pixelBytes and extraSampleBytes) -> samples. Without one, -1 means one sample.
using AntiAliasingFitter = int (*)(int width, int height, int sampleBytes, int pixelBytes, int extraSampleBytes);
void SetD3D11AntiAliasingFitter(AntiAliasingFitter fitter);

// The Direct3D 11 back-end (renderer kind 2).
class GfxDeviceD3D11 : public GfxDevice
{
public:
    GfxDeviceD3D11();
    ~GfxDeviceD3D11() override;

    // The main window's swap chain and back-buffer surfaces. antiAliasing is in/out (-1: quality default); the
    // four outputs get the colour, depth and back-buffer bytes per pixel and 0.
    bool SetBackBufferSize(HWND window, int windowWidth, int windowHeight, int renderWidth, int renderHeight,
                           int refreshRate, bool fullscreen, bool stereo, int syncInterval, int* antiAliasing,
                           int* outputs);
    void ResizeSwapChainBuffers(int width, int height);
    void EnsureFullscreenState();
    int GetSwapChainSyncInterval() const { return m_SyncInterval; }
    int GetDisplayEyeCount() const { return m_ViewCount; }
    int GetSwapChainSamples() const { return m_SwapChainSamples; }
    bool HasIntermediateTargets() const { return m_IntermediateTargets; }
    bool HasScaledOutput() const { return m_ScaledOutput; }
    const RenderSurfaceD3D11& GetMainColorSurface(int view) const { return m_MainColor[view]; }
    const RenderSurfaceD3D11& GetWindowColorSurface(int view) const { return m_WindowColor[view]; }
    const RenderSurfaceD3D11& GetMainDepthSurface(int view) const { return m_MainDepth[view]; }

    TexturesD3D11& GetTextures() { return *m_Textures; }
    ConstantBuffersD3D11& GetConstantBuffers() { return m_ConstantBuffers; }
    void UnbindTexture(TextureID texture);
    void UnbindAllStageTextures();
    void SetTextureFromNativeView(TextureID texture, ID3D11ShaderResourceView* view);

    // Device interface.
    void InvalidateState() override;
    int GetConstantBufferIndex(const char* name, int size) override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    const DeviceBlendState* CreateBlendState(const BlendStateDesc& state) override;
    const DeviceDepthState* CreateDepthState(const DepthStateDesc& state) override;
    const DeviceStencilState* CreateStencilState(const StencilStateDesc& state) override;
    const DeviceRasterState* CreateRasterState(const RasterStateDesc& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    // Applies a changed sRGB-write request by binding the active targets again with the other views.
    void ApplySRGBWrite();
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetBackfaceFlip(bool flip) override;
    void SetCullModeOverride(int cullMode) override;
    void SetWireframe(bool wireframe) override;
    void SetDepthBiasOverride(float bias, float slopeBias) override;
    void SetFlipProjectionY(bool flip) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_Transform.GetWorldMatrix(); }
    const Matrix4x4f& GetViewMatrix() const override { return m_Transform.GetViewMatrix(); }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Transform.GetProjectionMatrix(); }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_Transform.GetDeviceProjectionMatrix(); }
    void SetInvertedWinding(bool inverted) override;
    void SetViewport(const RectInt& rect) override;
    void GetViewport(RectInt* rect) const override { *rect = m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    void GetScissorRect(RectInt* rect) const override { *rect = m_Scissor; }
    void SetTextures(int shaderStage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int depthSampling) override;
    void SetPerDrawProperties(const ShaderPropertySheet& properties) override;
    void SetShadersMainThread(const ShaderPassPrograms& programs, const GpuProgramParameters* parameters,
                              const ShaderPropertySheet* properties) override;
    bool IsShaderActive(int shaderStage) const override;
    void SetShadersPrepared(const ShaderPassPrograms& programs, const GpuProgramParameters& parameters) override;
    void DeleteGpuProgram(GpuProgram* program) override;
    void DeleteShaderSubProgram(ShaderSubProgram* subProgram) override;
    void SetRenderTargets(const RenderTargetSetup& setup) override;
    // Binds the targets unless they are what is bound already (force binds anyway); true when it bound.
    bool SetRenderTargetsD3D11(int count, RenderSurface* const* colors, RenderSurface* depth, int mip, int face,
                               bool force);
    void RebindActiveRenderTargets();
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override { return m_RandomWriteHighest != -1; }
    void ResolveColorSurface(RenderSurface* source, RenderSurface* destination) override;
    void DiscardContents(RenderSurface* surface) override;
    RenderSurface* GetActiveRenderColorSurface(int index) const override;
    RenderSurface* GetActiveRenderDepthSurface() const override { return m_ActiveDepth; }
    int GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    size_t GetRenderSurfaceSize(bool color) const override;
    bool CreateColorSurfacePlatform(RenderSurface* surface, int colorFormat) override;
    bool CreateDepthSurfacePlatform(RenderSurface* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurface* surface) override;
    void SetRenderSurfaceHints(RenderSurface* surface, int hint, int value) override;
    void RegisterNativeTexture(TextureID texture, void* nativeTexture, intptr_t backEndWord) override;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int colorSpace, int usageMode) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
                           int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    bool RendersOnOtherThread() const override { return false; }
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void FinishRendering() override;
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageBuffer& image, int x, int y, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int x, int y, int width,
                               int height) override;
    void ApplyStateBeforeDraw() override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    // elementCount is what the caller counts (vertices or indices); kept, not interpreted.
    void UpdateBuffer(GfxBuffer* buffer, int usage, int elementCount, size_t size, const void* data,
                      uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DrawBufferRanges(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                          const DrawBufferRange* ranges, int rangeCount, VertexDeclaration* declaration,
                          const ShaderChannelMap& channels) override;
    void DrawNullGeometry(int topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(int topology, ComputeBufferID buffer, uint32_t byteOffset) override;
    void PresentFrameToDisplays(int displayMask) override;
    void SetStereoTarget(int eye) override;
    int GetActiveGPUIndex() const override { return m_ActiveGPUIndex; }
    bool ActivateDisplay(int display) override;
    // The output window of an activated additional display; null for any other.
    HWND GetDisplayWindow(int display) const
    {
        return display >= 0 && size_t(display) < m_Displays.size() ? m_Displays[size_t(display)].window : nullptr;
    }
    bool SetDisplayTarget(int display) override;
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    int GetActiveGPUCount() const override { return m_ActiveGPUCount; }
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurface* surface, const char* name) override;

    // Beyond the shared operations: the worker thread may own this device.
    void AttachToThread(bool) override {}
    // Binds a pass per stage 1 to 5 with parameter buffers already written (null program: the stage has none).
    // The buffers carry their byte counts so that a short one is never read past its end.
    virtual void SetShadersThreadable(GpuProgram* const* programs, GpuProgramParamLayout* const* layouts,
                                      const uint8_t* const* buffers, const size_t* bufferSizes);
    // One stage's part of binding a pass: keeps the program and layout as bound and applies the parameter
    // buffer (null program: the stage has none). The API shaders are set with the next draw.
    void SetStageProgram(int stage, GpuProgram* program, GpuProgramParamLayout* layout, const uint8_t* buffer,
                         size_t bufferSize);
    GpuProgram* GetStageProgram(int stage) const { return m_StagePrograms[stage]; }

    // Input layouts: the signature set and the layout of a declaration for a signature (null without one).
    InputSignatureSet& GetInputSignatures() { return m_InputSignatures; }
    ID3D11InputLayout* GetInputLayout(VertexDeclarationD3D11* declaration, const InputSignature* signature,
                                      bool skinned, int bones);
    ID3D11InputLayout* CreateSkinningInputLayout(uint32_t channelMask, const uint8_t* bytecode, size_t length,
                                                 int bones);
    // The blit material of PresentFrameToDisplays (null: the engine's targets are not copied) and the seam
    // through which the shader module binds its pass before the full-screen quad.
    using PresentMaterialApplier = void (*)(void* material);
    static void SetPresentMaterialApplier(PresentMaterialApplier applier);
    void SetPresentMaterial(void* material) { m_PresentMaterial = material; }
    size_t GetFrameQueryCount() const { return m_FrameQueries.size(); }

private:
    void ReleaseBackBuffers();
    void SetRandomWriteTarget(int index, TextureID texture, ComputeBufferID buffer);
    void ReleaseSurfaceObjects(RenderSurfaceD3D11& surface);
    bool CreateBackBufferViews();
    bool CreateColorSurfaceObjects(RenderSurfaceD3D11& surface, int colorFormat);
    bool CreateDepthSurfaceObjects(RenderSurfaceD3D11& surface, int depthFormat, bool sampleOnly);
    void UpdateBackBufferSurfaceSize(int width, int height);
    RenderSurfaceD3D11* ResolveSurface(RenderSurface* surface, bool color);
    bool CreateSurfaceViews(RenderSurfaceD3D11& surface, ID3D11Resource* texture, int colorFormat, int mips);
    static bool AddSurfaceView(RenderSurfaceD3D11& surface, int key, ID3D11RenderTargetView* view);

    TexturesD3D11* m_Textures = nullptr;
    ConstantBuffersD3D11 m_ConstantBuffers;
    GpuProgram* m_StagePrograms[kD3D11ShaderTypeCount] = {};
    GpuProgramParamLayout* m_StageLayouts[kD3D11ShaderTypeCount] = {};
    // Reused by every SetPerDrawProperties.
    dynamic_array<uint8_t> m_PerDrawScratch{kMemGfxDevice};
    int m_BoundTextures[kD3D11ShaderTypeCount][kD3D11TextureSlotCount];
    int m_SamplerOwners[kD3D11ShaderTypeCount][kD3D11TextureSlotCount];

    static constexpr int kMaxViews = 2;
    RenderSurfaceD3D11 m_MainColor[kMaxViews] = {};
    RenderSurfaceD3D11 m_WindowColor[kMaxViews] = {};
    RenderSurfaceD3D11 m_MainDepth[kMaxViews] = {};
    RenderSurfaceD3D11 m_Resolve = {};
    HWND m_Window = nullptr;
    int m_SyncInterval = 0;
    bool m_Fullscreen = false;
    bool m_ScaledOutput = false;
    bool m_IntermediateTargets = false;
    int m_SwapChainSamples = 0;
    DXGI_FORMAT m_BackBufferFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
    int m_ViewCount = 1;
    int m_ActiveGPUCount = 1;

    RenderSurface* m_ActiveColor[kMaxColorRenderTargets] = {};
    RenderSurface* m_ActiveDepth = nullptr;
    int m_ActiveColorCount = 0;
    int m_ActiveMip = 0;
    int m_ActiveFace = -1;
    bool m_ActiveSRGBWrite = false;
    bool m_AppliedSRGBWrite = false;

    static constexpr int kRandomWriteSlots = 8;
    TextureID m_RandomWriteTextures[kRandomWriteSlots] = {};
    ComputeBufferID m_RandomWriteBuffers[kRandomWriteSlots] = {};
    int m_RandomWriteHighest = -1;

    // Render state (RenderStateD3D11.cpp).
    void ApplyDepthStencilState();
    void ApplyRasterState();
    void ApplyStageShaders();
    void ApplyBuiltinMatrices();
    void ReleaseStateObjects();
    bool ActiveTargetIsBackBuffer(int& height) const;

    std::map<BlendStateDesc, DeviceBlendStateD3D11, ByteLess<BlendStateDesc>> m_BlendStates;
    std::map<DepthStateDesc, DeviceDepthState, ByteLess<DepthStateDesc>> m_DepthStates;
    std::map<StencilStateDesc, DeviceStencilState, ByteLess<StencilStateDesc>> m_StencilStates;
    std::map<RasterStateDesc, DeviceRasterState, ByteLess<RasterStateDesc>> m_RasterStates;
    std::map<D3D11RasterKey, ID3D11RasterizerState*, ByteLess<D3D11RasterKey>> m_RasterizerObjects;
    std::map<D3D11DepthStencilKey, ID3D11DepthStencilState*, ByteLess<D3D11DepthStencilKey>> m_DepthStencilObjects;
    const DeviceBlendState* m_CurrentBlend = nullptr;
    const DeviceRasterState* m_CurrentRaster = nullptr;
    const DeviceDepthState* m_CurrentDepth = nullptr;
    const DeviceStencilState* m_CurrentStencil = nullptr;
    ID3D11RasterizerState* m_AppliedRaster = nullptr; // null: to be worked out at the next draw
    ID3D11RasterizerState* m_SentRaster = nullptr;
    bool m_SentRasterKnown = false;
    ID3D11DepthStencilState* m_AppliedDepthStencil = nullptr;
    int m_AppliedStencilRef = -1;
    D3D11ShaderObject* m_AppliedShaders[kD3D11ShaderTypeCount] = {};
    mutable BuiltinTransformState m_Transform;
    RectInt m_Viewport;
    RectInt m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_InvertedWinding = false;

    // Geometry (BuffersD3D11.cpp).
    VertexDeclarationCache m_VertexDeclarations{this, &CreateVertexDeclarationD3D11, &DestroyVertexDeclarationD3D11};
    InputSignatureSet m_InputSignatures;
    void SetInputLayoutAndTopology(ID3D11InputLayout* layout, int topology);
    const InputSignature* GetVertexInputSignature() const;
    // Null-geometry draws: the shared setup; false when the topology is not drawn.
    bool PrepareNullGeometry(int topology);
    ID3D11InputLayout* m_AppliedInputLayout = nullptr;
    bool m_InputLayoutKnown = false;
    int m_AppliedTopology = -1;
    bool m_ReportedBadRange = false;

    // Presentation (PresentD3D11.cpp).
    void InsertFrameQuery();
    void WaitOldestFrameQuery();
    void ReleaseDisplays();
    void ReleaseFrameQueries();
    static constexpr int kMaxDisplays = 8;
    struct DisplayD3D11
    {
        int index = -1;
        int width = 0;
        int height = 0;
        HWND window = nullptr;
        IDXGISwapChain* swapChain = nullptr;
        RenderSurfaceD3D11* color = nullptr;
        RenderSurface* depth = nullptr;
    };
    std::vector<DisplayD3D11> m_Displays;
    std::deque<ID3D11Query*> m_FrameQueries;
    int m_ActiveGPUIndex = 0;
    void* m_PresentMaterial = nullptr;
};

// How the frame-pacing wait sleeps between polls (milliseconds); null restores the real sleep.
using D3D11FrameWaitSleep = void (*)(int milliseconds);
void SetD3D11FrameWaitSleep(D3D11FrameWaitSleep sleep);

// The live Direct3D 11 device (one at a time), or null; programs reach their device through it.
GfxDeviceD3D11* GetGfxDeviceD3D11();

// Creates the interface objects, fills the capabilities and makes the device; null when Direct3D 11 is not
// available (the messages are in the log).
GfxDevice* CreateGfxDeviceD3D11();
// Installs the creator for renderer kind 2 in the device-selection table (engine start-up calls it).
void RegisterGfxDeviceD3D11Creator();
