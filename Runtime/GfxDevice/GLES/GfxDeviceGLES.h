#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinTransformState.h"
#include "Runtime/GfxDevice/GLES/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/GLES/ContextStateGLES.h"
#include "Runtime/GfxDevice/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/MemoryBarriersGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <array>
#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

// What one GL context keeps apart from the others: objects are not shared between contexts, so each keeps its own
// default vertex array and framebuffer state.
struct ContextRecordGLES
{
    GLDefaultObjects defaults;
    std::unique_ptr<ContextStateGLES> state;
};

// One record per GL context the device made current, keyed by the context's native GL context. The first one ever
// registered is the master entry; key 1 selects it.
class ContextRegistryGLES
{
public:
    using Key = const void*;
    static constexpr uintptr_t kMasterKey = 1;

    // Makes the context of the key the current entry (creating its record on first sight) and brings the
    // wrapper's cache back to that context's objects.
    ContextRecordGLES& Activate(GLApi& api, Key key);
    // Deletes the objects of the current entry's context (which must be current) and forgets the entry; the next
    // Activate picks the current one again.
    void ForgetCurrent(GLApi& api);
    // The device new framebuffer states belong to, and what they ask of it.
    void SetDevice(GfxDevice* device, ContextStateDeviceHooks hooks);
    // Deletes every context's objects through the wrapper (each context's own objects need it current: the
    // device calls this while the master is current, and contexts of other windows are gone by then).
    void Clear(GLApi& api);

    ContextRecordGLES* GetCurrent() const { return m_Current; }
    ContextRecordGLES* GetMaster() const { return m_Master; }
    size_t GetCount() const { return m_Records.size(); }

private:
    std::map<Key, std::unique_ptr<ContextRecordGLES>> m_Records;
    Key m_CurrentKey = nullptr;
    ContextRecordGLES* m_Current = nullptr;
    ContextRecordGLES* m_Master = nullptr;
    GfxDevice* m_Device = nullptr;
    ContextStateDeviceHooks m_Hooks;
};

// The create and destroy functions of the device's vertex declaration cache: a declaration is a copy of the
// layout's channel descriptions.
VertexDeclaration* CreateVertexDeclarationGLES(void* owner, const VertexChannelsLayout& layout);
void DestroyVertexDeclarationGLES(void* owner, VertexDeclaration* declaration);

// The device of renderer kinds 8, 11 and 17 on an OpenGL ES or core context. Creation, contexts, clearing and the
// frame live here; the operations not taken over yet answer as the null device does.
class GfxDeviceGLES : public NullGfxDevice
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // With the requested feature level; false when no master context could be made (the device is then only
    // fit for destruction).
    bool Init(int level);

    void InvalidateState() override;
    int GetApiLevel() const override;
    bool RendersOnOtherThread() const override { return false; }
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void BeforePluginRender() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void FinishRendering() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    // The context is the GraphicsContextData of a context handle; null selects no handle.
    void MakeContextCurrent(void* context) override;
    int GetDefaultHDRRTFormat() const override;
    void SetStereoTarget(int eye) override;
    // Additional displays (DisplaysGLES.cpp): each opened one is a borderless window over its monitor at its
    // rendering size, with a context that shares the master's objects; binding a display's target makes its
    // context current, display 0 going back to the context the frame began in. The present swaps them all.
    bool ActivateDisplay(int display) override;
    bool SetDisplayTarget(int display) override;
    // The window of an opened display, null otherwise.
    WindowHandle GetDisplayWindow(int display) const;
    void RenderTargetBarrier() override;
    void SetShadersMainThread(const ShaderPassPrograms& programs, const GpuProgramParameters* parameters,
                              const ShaderPropertySheet* properties) override;
    void AttachToThread(bool) override;

    // Render state, viewport, scissor and clear.
    const DeviceBlendState* CreateBlendState(const BlendStateDesc& state) override;
    const DeviceDepthState* CreateDepthState(const DepthStateDesc& state) override;
    const DeviceStencilState* CreateStencilState(const StencilStateDesc& state) override;
    const DeviceRasterState* CreateRasterState(const RasterStateDesc& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetBackfaceFlip(bool flip) override;
    void SetInvertedWinding(bool inverted) override;
    void SetCullModeOverride(int cullMode) override;
    void SetDepthBiasOverride(float bias, float slopeBias) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetViewport(const RectInt& rect) override;
    void GetViewport(RectInt* rect) const override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    void GetScissorRect(RectInt* rect) const override;
    // The GL clear once the framebuffer state has bound the target (flags 1 colour, 2 depth, 4 stencil): the
    // write masks are opened for what is cleared, and those variants stay current.
    void ClearBoundTarget(int clearFlags, const float color[4], float depth, int stencil);
    DeviceStateGLES& GetDeviceState() { return m_State; }

    // The window's context becomes current on this thread (a render thread starting).
    void ActivateWindowContext();
    void SetLineSmoothing(bool enabled);

    // Programs: GLSL text through the factory this device installs (not the null device's stand-in).
    GpuProgram* CreateGpuProgram(int programType, const void* compiledData, size_t dataSize,
                                 GpuProgramInfo& info) override;

    GLApi& GetApi() { return m_Api; }
    ContextRegistryGLES& GetContextRegistry() { return *m_Contexts; }

    // The framebuffer state of the current context; null before the first context is registered.
    ContextStateGLES* GetCurrentContextState() const;

    // Textures.
    void SetTextures(int shaderStage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int depthSampling) override;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int colorSpace, int usageMode) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
                           int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int colorSpace,
                             int& tileWidth, int& tileHeight) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, size_t dataSize,
                                 int rowPitch) override;
    // The native texture is a GL texture name; the word is its dimension (2D when not 2 to 4).
    void RegisterNativeTexture(TextureID texture, void* nativeTexture, intptr_t backEndWord) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurface* surface, const char* name) override;
    TextureGLES* FindGLTexture(TextureID texture) const;
    // The record of the ID, made with a GL texture of the dimension when it has none.
    TextureGLES* GetOrCreateGLTexture(TextureID texture, int dimension);
    // Draw path, vertex input and buffers.
    void ApplyStateBeforeDraw() override;
    void DrawBufferRanges(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                          const DrawBufferRange* ranges, int rangeCount, VertexDeclaration* declaration,
                          const ShaderChannelMap& channels) override;
    void DrawNullGeometry(int topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(int topology, ComputeBufferID buffer, uint32_t byteOffset) override;

    // Compute (ComputeGLES.cpp): GLSL compute programs, compute buffers and their constant buffers, dispatch.
    void* CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(void*& program) override;
    void ResolveComputeProgramResources(void* program, ComputeShaderKernel& kernel,
                                        std::vector<ComputeShaderCB>& constantBuffers,
                                        std::vector<ComputeResolvedParam>& params, bool resourcesResolved) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** buffers) override;
    void DestroyComputeConstantBuffers(int count, void** buffers) override;
    void UpdateComputeConstantBuffers(int count, void** buffers, uint32_t dirtyMask, size_t dataSize,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* bindPoints) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t byteOffset) override;
    void SetComputeProgramUniform(void* program, const ComputeResolvedParam& param, size_t size,
                                  const void* data) override;
    void UpdateComputeResources(int textureCount, const uint32_t* textureBindings, const TextureID* textures,
                                int samplerCount, const uint32_t* samplers, int bufferCount, const int* bufferBindings,
                                const ComputeBufferID* buffers, int targetCount, const uint32_t* targetBindings,
                                const int* targets) override;
    void DispatchComputeProgram(void* program, int threadGroupsX, int threadGroupsY, int threadGroupsZ) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override { return m_RandomWriteHighest != -1; }
    int GetRandomWriteHighestIndex() const { return m_RandomWriteHighest; }
    // The largest compute buffer this device makes, in bytes.
    uint64_t GetMaxComputeBufferSize();
    // The shared counter buffer's slots and the buffer whose counter each holds (0 when free).
    static constexpr int kCounterSlotCount = 256;
    static constexpr int kRandomWriteTargetCount = 8;
    ComputeBufferID GetCounterSlotOwner(int slot) const
    {
        return slot >= 0 && slot < kCounterSlotCount ? m_CounterOwners[size_t(slot)] : 0;
    }
    // The slot the buffer's counter occupies, -1 when none.
    int GetCounterSlot(ComputeBufferID buffer) const;
    // The counter value held in the slot (a read-back, for tests and benchmarks); 0 without the shared buffer.
    uint32_t ReadCounterSlot(int slot);

    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, size_t size, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    // One built-in matrix of a program: a uniform location (or the offset inside the uniform block that the
    // constant-buffer key names: size in the high 16 bits, name in the low), -1 when the program has none.
    struct BuiltinMatrixRecordGLES
    {
        int location = -1;
        int arraySize = 0;
        uint32_t constantBufferKey = 0;
    };
    // What the draw path needs of the bound program: its six built-in matrices (model-view-projection,
    // model-view, object-to-world, world-to-object, transposed and inverse-transposed model-view) and the input
    // topology of its geometry stage (-1 without one).
    struct DrawProgramInfoGLES
    {
        std::array<BuiltinMatrixRecordGLES, 6> matrices;
        int geometryInputTopology = -1;
    };
    // Set by the code that binds programs; null when none is bound. The record must outlive its binding.
    void SetDrawProgramInfo(const DrawProgramInfoGLES* info) { m_DrawProgram = info; }
    MemoryBarriersGLES& GetMemoryBarriers() { return m_Barriers; }
    GLConstantBufferList& GetConstantBuffers() { return m_ConstantBuffers; }
    // The GL buffers of compute buffers by ID, for indirect draws (the compute operations fill it).
    std::map<ComputeBufferID, DataBufferGLES*>& GetComputeBufferMap() { return m_ComputeBuffers; }
    // GPU programs, parameters and transforms.
    // A pass binds through GraphicsHelper::SetShaders: its GLSL program stands in the vertex-stage slot.
    void SetShadersPrepared(const ShaderPassPrograms& programs, const GpuProgramParameters& parameters) override;
    using NullGfxDevice::SetShadersThreadable;
    virtual void SetShadersThreadable(GpuProgram* const* programs, GpuProgramParamLayout* const* layouts,
                                      const uint8_t* const* buffers, const size_t* bufferSizes);
    void SetPerDrawProperties(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(int shaderStage) const override;
    void DeleteGpuProgram(GpuProgram* program) override;
    int GetConstantBufferIndex(const char* name, int size) override;
    // The same by property-name ID: the entry index of (name, size) in the constant-buffer list, -1 when the
    // key cannot be entered.
    int AddConstantBufferByID(int name, int size);
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_Transform.GetWorldMatrix(); }
    const Matrix4x4f& GetViewMatrix() const override { return m_Transform.GetViewMatrix(); }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Transform.GetProjectionMatrix(); }
    GlslGpuProgramGLES* GetCurrentProgram() const { return m_CurrentProgram; }
    GpuProgramParamLayout* GetCurrentProgramLayout() const { return m_CurrentLayout; }

    // Render targets, resolves, read-back and grabs.
    void SetRenderTargets(const RenderTargetSetup& setup) override;
    size_t GetRenderSurfaceSize(bool color) const override;
    bool CreateColorSurfacePlatform(RenderSurface* surface, int colorFormat) override;
    bool CreateDepthSurfacePlatform(RenderSurface* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurface* surface) override;
    void SetBackBufferSurfaces(const RenderSurface* color, const RenderSurface* depth) override;
    void DiscardContents(RenderSurface* surface) override;
    RenderSurface* GetActiveRenderColorSurface(int index) const override;
    RenderSurface* GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    void ResolveColorSurface(RenderSurface* source, RenderSurface* destination) override;
    void ResolveDepthIntoTexture(RenderSurface* color, RenderSurface* depth) override;
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageBuffer& image, int x, int y, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int x, int y, int width,
                               int height) override;
    // The GL storage of a surface for a format row (colour or depth).
    void CreateSurfaceStorage(RenderSurfaceGLES& surface, int row, bool depth);
    // Render textures with automatic mips, regenerated once their pass is left.
    void QueueMipGeneration(RenderSurfaceGLES& surface);
    // The barrier of the type at once when a shader wrote the texture after the last one.
    void TextureBarrierNow(int barrierType, TextureID texture);
    void GenerateQueuedMips();
    void ForgetQueuedMips(const RenderSurfaceGLES& surface);
    size_t GetPendingMipCount() const { return m_PendingMips.size(); }

private:
    void ResetStateForCurrentContext();

    // Additional displays.
    struct DisplayGLES
    {
        WindowHandle window = nullptr;
        GraphicsContextHandle context;
        int width = 0;
        int height = 0;
    };
    static constexpr int kMaxDisplays = 8;
    // The opened display whose context is the handle's, null when none is.
    const DisplayGLES* FindDisplayOfContext(GraphicsContextHandle context) const;
    void SwitchToContext(GraphicsContextHandle context);
    void PresentDisplays();
    void ReleaseDisplays();
    std::vector<DisplayGLES> m_Displays;
    // Display 0's context, kept while another display's is current.
    GraphicsContextHandle m_MainDisplayContext;

    // Textures.
    // Every level of every face from the data (faceDataSize apart); levels short of bytes end the upload.
    void UploadTextureLevels(TextureGLES& record, int dimension, const uint8_t* data, size_t dataSize,
                             size_t faceDataSize, int format, int width, int height, int depth, int mipCount,
                             int colorSpace);
    // A new empty record, entered in the texture-ID map.
    TextureGLES* AddTextureRecord(TextureID texture);
    // Deletes the GL textures the device made (the master context current) and empties the records.
    void ReleaseTextures();
    std::map<TextureID, std::unique_ptr<TextureGLES>> m_TextureRecords;
    std::map<TextureID, SparseTextureGLES> m_SparseTextures;

    // Render targets, resolves, read-back and grabs.
    std::vector<RenderSurfaceGLES*> m_PendingMips;

    std::unique_ptr<ContextRegistryGLES> m_Contexts;
    GLApi m_Api;
    mutable uint32_t m_MatrixDirtyBits = 0; // model-view is recomputed on read
    bool m_FirstFramePending = false;
    bool m_Initialized = false;

    // Draw path, vertex input and buffers.
    // Binds the mesh channels of the channel map to vertex attributes, streams advanced by baseVertex; default
    // streams stand in for missing channels when vertexCount is not 0.
    void BindVertexAttributes(const ShaderChannelMap& channels, const VertexChannelsLayout& layout,
                              const VertexStreamSource* streams, int streamCount, int baseVertex, int vertexCount);
    void UploadBuiltinMatrices(uint32_t dirtyBits);
    VertexDeclarationCache m_VertexDeclarations{this, &CreateVertexDeclarationGLES, &DestroyVertexDeclarationGLES};
    GLConstantBufferList m_ConstantBuffers;
    MemoryBarriersGLES m_Barriers;
    std::map<ComputeBufferID, DataBufferGLES*> m_ComputeBuffers;
    // One per compute buffer the device made storage for (its data buffer is also in m_ComputeBuffers).
    struct ComputeBufferGLES
    {
        DataBufferGLES* data = nullptr;
        DataBufferGLES* counter = nullptr;
        uint64_t size = 0;
        uint32_t flags = 0;
        uint64_t lastShaderWrite = 0;
        // The counter while it is not in the shared counter buffer; its binding, offset and slot there.
        int counterBinding = -1;
        int counterOffset = -1;
        int counterSlot = -1;
        uint64_t lastCounterWrite = 0;
    };
    std::map<ComputeBufferID, ComputeBufferGLES> m_ComputeRecords;
    std::map<ComputeBufferID, DataBufferGLES*> m_ComputeConstantBuffers;
    uint64_t m_MaxComputeBufferSize = 0;
    int m_MaxImageUnits = -1;
    // How a compute buffer is bound: its storage binding (INT_MAX none) and its counter's binding and offset
    // (negative: no counter).
    struct ComputeBufferBindGLES
    {
        int storageBinding = INT_MAX;
        int counterBinding = -1;
        int counterOffset = -1;
        bool resetCounter = false;
        bool recordUse = false;
        bool recordWrite = false;
    };
    void BindComputeBuffer(ComputeBufferID buffer, const ComputeBufferBindGLES& bind);
    // Moves the buffer's counter into the shared counter buffer's slot of the offset; false when the offset is
    // past the shared buffer.
    bool BindComputeBufferCounter(ComputeBufferID id, ComputeBufferGLES& record, const ComputeBufferBindGLES& bind);
    void FreeCounterSlot(ComputeBufferID id, ComputeBufferGLES& record);
    // A render texture as an image of the unit, for shader writes.
    void BindImageTexture(TextureID texture, int unit);
    // The random-write targets of a draw, bound before it; one index holds a texture or a buffer.
    void BindRandomWriteTargets();
    void SetRandomWriteTarget(int index, TextureID texture, ComputeBufferID buffer);
    // 256 counters of 4 bytes, with the buffer whose counter lives in each slot (0 free).
    DataBufferGLES* m_CounterSlots = nullptr;
    std::array<ComputeBufferID, kCounterSlotCount> m_CounterOwners{};
    // Buffers the last compute resource update bound, whose counters the dispatch binds from its program.
    std::vector<std::pair<ComputeBufferID, ComputeBufferBindGLES>> m_DispatchCounterBinds;
    int m_RandomWriteHighest = -1;
    std::array<TextureID, kRandomWriteTargetCount> m_RandomWriteTextures{};
    std::array<ComputeBufferID, kRandomWriteTargetCount> m_RandomWriteBuffers{};
    void ReleaseComputeObjects();
    const DrawProgramInfoGLES* m_DrawProgram = nullptr;
    mutable Matrix4x4f m_ModelView;
    bool m_ReportedBadRange = false;
    // Render state, viewport, scissor and clear.
    // GL was just brought back to its defaults (invalidation, context switch).
    void ResetAppliedRenderState();
    void ApplyRasterVariant(const RasterStateGLES& requested);
    void UpdateSRGBWrite();
    void SendFrontFace();
    DeviceStateGLES m_State;
    RenderStateCachesGLES m_StateObjects;
    // What SetRasterState was last given: the overrides are applied to it, never to a variant already derived.
    const RasterStateGLES* m_RequestedRaster = nullptr;
    RectInt m_Viewport;
    bool m_ScissorEnabled = false;
    bool m_SRGBWriteRequested = false;
    bool m_SRGBWriteApplied = false;
    // GPU programs, parameters and transforms.
    void BindProgram(GpuProgram* program, GpuProgramParamLayout* layout, const uint8_t* buffer, size_t bufferSize);
    GlslGpuProgramGLES* m_CurrentProgram = nullptr;
    GpuProgramParamLayout* m_CurrentLayout = nullptr;
    DrawProgramInfoGLES m_CurrentProgramInfo;
    dynamic_array<uint8_t> m_PerDrawParams{kMemGfxDevice};
    // Storage only: the draw path reads the dirty bits of m_MatrixDirtyBits.
    BuiltinTransformState m_Transform;
};

// The device of the program binding (the one created last); null while none exists.
GfxDeviceGLES* GetGfxDeviceGLES();
void SetGfxDeviceGLES(GfxDeviceGLES* device);

// The feature level asked of the context for a renderer kind: 1 for 8, 4 for 11, 13 for 17, 0 otherwise; a forced
// level (non-zero) replaces it.
int GetRequestedLevelGLES(int rendererKind, int forcedLevel);
// The renderer kind a reached level stands for: 8 for level 1, 11 for 2 to 4, 17 for 6 to 13; others keep kind.
int GetRendererKindForLevelGLES(int level, int rendererKind);
// The platform names of named sub-programs at a level ("glcore", "gles", "gles3").
std::vector<std::string> GetDevicePlatformNamesGLES(int level);

// The device for kind 8, 11 or 17 at the requested (or forced) level; null when no context could be made.
GfxDevice* CreateGfxDeviceGLES(GfxRendererKind kind, bool referenceRasterizer);
// Registers the creator for kinds 8, 11 and 17. The sink receives the platform names at creation (the shader
// layer, which sits above the device, hands its setter in).
using DevicePlatformNamesSink = void (*)(std::vector<std::string> names);
void RegisterGfxDeviceGLESCreators(DevicePlatformNamesSink sink);
