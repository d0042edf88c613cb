#pragma once

#include "Runtime/GfxDevice/BuiltinTransformState.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Image.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A vertex or index buffer that keeps its bytes in memory.
class RecordingGfxBuffer : public GfxBuffer
{
public:
    using GfxBuffer::GfxBuffer;
    std::vector<uint8_t> bytes;
    int releaseCount = 0;
    void Release() override { ++releaseCount; }
};

// The back-end part of a surface record.
struct RecordingRenderSurface : RenderSurface
{
    int platformFormat;
    uint8_t platformCreated;
};

class RecordingDynamicGeometryBuffer : public DeviceDynamicGeometryBuffer
{
public:
    RecordingDynamicGeometryBuffer(GfxDevice& device, int mode, uint32_t minVertexBytes, uint32_t minIndexBytes)
        : DeviceDynamicGeometryBuffer(device, mode, minVertexBytes, minIndexBytes)
    {
    }
    int lastResetFrame = -1;
    void ResetForFrame(int frame) override
    {
        lastResetFrame = frame;
        DeviceDynamicGeometryBuffer::ResetForFrame(frame);
    }
};

// Test device for every area above the device layer: logs the calls it gets in order (name and the arguments
// that matter, as text), interns state objects by description, makes in-memory buffers and surfaces, and
// installs the capabilities it is given for its lifetime (the previous record comes back on destruction).
// Failures can be injected where callers must cope with them.
class RecordingGfxDevice : public GfxDevice
{
public:
    explicit RecordingGfxDevice(const GpuCaps* caps = nullptr);
    ~RecordingGfxDevice() override;

    // The call log; Take returns it and starts a new one.
    const std::vector<std::string>& GetCalls() const { return m_Calls; }
    std::vector<std::string> TakeCalls();
    int CountCalls(const std::string& prefix) const;
    void ClearCalls() { m_Calls.clear(); }
    // Off: nothing is logged (benchmarks measure the callers, not the log).
    bool logCalls = true;
    // Appends a marker of the test's own to the log, so that draws of test objects show among the calls.
    void Note(std::string text) { Log(std::move(text)); }

    // Stands in for a back-end of another kind (renderer kind checks, device selection).
    void SetRendererKind(GfxRendererKind kind) { m_Renderer = kind; }

    // The pixels of the active target that read-back copies from (none: read-back fails).
    ImageBuffer readbackSource;

    // Injected failures.
    bool failSurfacePlatform = false;
    bool failBufferCreation = false;

    // The dynamic geometry buffer this device makes (mode and minimum sizes), set before its first use.
    int dynamicBufferMode = kDynamicBufferOnePerChunk;
    uint32_t dynamicMinVertexBytes = 0;
    uint32_t dynamicMinIndexBytes = 0;

    // What the last DrawBufferRanges got.
    struct DrawRecord
    {
        GfxBuffer* indexBuffer = nullptr;
        std::vector<VertexStreamSource> streams;
        std::vector<DrawBufferRange> ranges;
        ShaderChannelMap channels;
    };
    std::vector<DrawRecord> draws;
    // The 16-bit indices a recorded draw reads from its index buffer (range 0).
    std::vector<uint16_t> DrawnIndices(const DrawRecord& draw) const;

    int GetStateObjectCount() const;

    // The operations every device implements.
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    const DeviceBlendState* CreateBlendState(const BlendStateDesc& state) override;
    const DeviceDepthState* CreateDepthState(const DepthStateDesc& state) override;
    const DeviceStencilState* CreateStencilState(const StencilStateDesc& state) override;
    const DeviceRasterState* CreateRasterState(const RasterStateDesc& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetBackfaceFlip(bool flip) override;
    void SetCullModeOverride(int cullMode) override;
    void SetWireframe(bool wireframe) override;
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
    // Called with each per-draw sheet after the call is logged (tests above the shaders read its values).
    std::function<void(const ShaderPropertySheet&)> onPerDrawProperties;
    void SetShadersMainThread(const ShaderPassPrograms& programs, const GpuProgramParameters* parameters,
                              const ShaderPropertySheet* properties) override;
    bool IsShaderActive(int shaderStage) const override;
    void DeleteShaderSubProgram(ShaderSubProgram* subProgram) override;
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, size_t size, const void* data, uint32_t flags) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    // A skinning object (an address of the device's, never dereferenced) while the caps offer GPU skinning.
    GpuSkinningInfo* CreateGpuSkinningInfo() override;
    void DeleteGpuSkinningInfo(GpuSkinningInfo* info) override;
    void UpdateSkinBonePoses(GpuSkinningInfo* info, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGpu(const VertexStreamSource& source, GfxBuffer* skinBuffer, GpuSkinningInfo* info,
                   GfxBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                   bool last) override;
    void DrawBufferRanges(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                          const DrawBufferRange* ranges, int rangeCount, VertexDeclaration* declaration,
                          const ShaderChannelMap& channels) override;
    void SetRenderTargets(const RenderTargetSetup& setup) override;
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
    // The bytes of the last texture or tile upload.
    std::vector<uint8_t> lastTextureUpload;
    // The tile size CreateSparseTexture answers.
    int sparseTileWidth = 4;
    int sparseTileHeight = 4;
    bool RendersOnOtherThread() const override { return false; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override { return validState; }
    // Off: the device is lost (IsValidState answers false).
    bool validState = true;
    void FinishRendering() override;
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;
    // A display opens when it is listed here; only an opened one can be bound.
    std::vector<int> openableDisplays;
    bool ActivateDisplay(int display) override;
    bool SetDisplayTarget(int display) override;
    bool ReadbackImage(ImageBuffer& image, int x, int y, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int x, int y, int width,
                               int height) override;
    void ApplyStateBeforeDraw() override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    // Fences count up from 1; both calls are logged with the fence number.
    uint32_t InsertCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    void SetStencilRef(int stencilRef) override;
    bool IsThreadedClient() const override { return threadedClient; }
    void SetShadersPrepared(const ShaderPassPrograms& programs, const GpuProgramParameters& parameters) override;
    // The threaded client's binding, with both sheets: logged, nothing bound.
    void SetShadersFromSheets(const ShaderPassPrograms&, const GpuProgramParameters&, const ShaderPropertySheet*,
                              const ShaderPropertySheet*) override
    {
        Log("SetShadersFromSheets");
    }

    // Answers as the threaded client when set (binding then goes through SetShadersMainThread).
    bool threadedClient = false;
    // What the last SetShadersPrepared got: per stage the program and its parameter bytes.
    GpuProgram* boundPrograms[kShaderStageCount] = {};
    std::vector<uint8_t> boundParameters[kShaderStageCount];

    // Compute: buffers keep their bytes by ID (count x stride, made zeroed); programs are addresses of the
    // device's, made for any code but "fail" (and no code); constant buffers are addresses too. Every call is logged.
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t byteOffset) override;
    void* CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(void*& program) override;
    void ResolveComputeProgramResources(void* program, ComputeShaderKernel& kernel,
                                        std::vector<ComputeShaderCB>& constantBuffers,
                                        std::vector<ComputeResolvedParam>& params, bool resourcesResolved) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** buffers) override;
    void DestroyComputeConstantBuffers(int count, void** buffers) override;
    void SetComputeProgramUniform(void* program, const ComputeResolvedParam& param, size_t size,
                                  const void* data) override;
    void UpdateComputeConstantBuffers(int count, void** buffers, uint32_t dirtyMask, size_t dataSize,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* bindPoints) override;
    void UpdateComputeResources(int textureCount, const uint32_t* textureBindings, const TextureID* textures,
                                int samplerCount, const uint32_t* samplers, int bufferCount, const int* bufferBindings,
                                const ComputeBufferID* buffers, int targetCount, const uint32_t* targetBindings,
                                const int* targets) override;
    void DispatchComputeProgram(void* program, int threadGroupsX, int threadGroupsY, int threadGroupsZ) override;
    std::map<ComputeBufferID, std::vector<uint8_t>> computeBuffers;
    // The resolved parameters a resolve appends to every kernel (stands in for a device's reflection).
    std::vector<ComputeResolvedParam> resolvedParams;
    // The bytes of every constant buffer upload, by bind point.
    std::map<int, std::vector<uint8_t>> constantUploads;

private:
    uint32_t m_LastFence = 0;
    std::vector<std::unique_ptr<int>> m_ComputeObjects;
    void ForgetComputeObject(const void* object);
    template <typename Device, typename Desc>
    const Device* Intern(std::vector<std::unique_ptr<Device>>& objects, const Desc& desc, const char* name);
    void Log(std::string call);
    GfxBuffer* MakeBuffer(GfxBufferKind kind, const char* call);
    bool MakeSurfacePlatform(RenderSurface* surface, int format, const char* call);

    std::vector<std::string> m_Calls;
    std::vector<int> m_OpenedDisplays;
    std::vector<std::unique_ptr<DeviceBlendState>> m_BlendStates;
    std::vector<std::unique_ptr<DeviceDepthState>> m_DepthStates;
    std::vector<std::unique_ptr<DeviceStencilState>> m_StencilStates;
    std::vector<std::unique_ptr<DeviceRasterState>> m_RasterStates;
    GpuCaps m_PreviousCaps;
    mutable BuiltinTransformState m_Transform;
    RectInt m_Viewport;
    RectInt m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    RenderSurface* m_ActiveColor[kMaxColorRenderTargets] = {};
    RenderSurface* m_ActiveDepth = nullptr;
    int m_ActiveColorCount = 0;
};
