#pragma once

#include "Runtime/Foundation/Containers/VersionedHandlePool.h"
#include "Runtime/Foundation/Jobs/JobTypes.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class GpuProgram;
class GpuProgramInfo;
class GpuProgramParameters;
class GpuSkinningInfo;
class ImageBuffer;
class ShaderPropertySheet;
class ShaderSubProgram;
class SharedGfxData;
class VertexData; // the mesh layer's vertex record, opaque here
class VertexDeclaration;
class ImmediateModeBatch;
struct ComputeProgramHandle;
struct ComputeResolvedParam;
struct ComputeShaderCB;
struct ComputeShaderKernel;
struct DisplayList;
struct JobTicket;
struct ShaderPassPrograms;
struct VertexChannelsLayout;

// One vertex stream of a draw: a buffer and its stride.
struct VertexStreamSource
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

// What the device layer calls in modules above it. Each entry is filled by its module at start-up and stays
// null while the module is absent; the device then does nothing for that call.
struct GfxDeviceExternals
{
    // Render-event entry point of every loaded native plug-in.
    void (*issuePluginRenderEvent)(int eventID) = nullptr;
    // Render-thread operations of the active VR device.
    void (*runVRDeviceEvent)(int value) = nullptr;
    void (*runVRFrameSubmit)(int value) = nullptr;
    void (*runVRPluginCall)(int value) = nullptr;
    // The asynchronous upload manager: one time slice, and whether a command is done.
    void (*runAsyncUploads)(int timeSliceMs, int bufferSizeMB) = nullptr;
    bool (*isAsyncUploadDone)(uint32_t command0, uint32_t command1) = nullptr;
    // Texture objects: unload and/or upload every device copy; release every render texture's surfaces after
    // making the back buffer active.
    void (*reloadAllTextures)(bool unload, bool upload) = nullptr;
    void (*releaseAllRenderTextures)() = nullptr;
    // The render-texture ID map, made and destroyed with the device, and making the back buffer the active
    // render target once the device is installed.
    void (*initializeRenderTextureIdMap)() = nullptr;
    void (*destroyRenderTextureIdMap)() = nullptr;
    void (*setBackBufferActive)() = nullptr;
};

void SetGfxDeviceExternals(const GfxDeviceExternals& externals);

// A new texture ID from the process-wide counter (what the base CreateTextureID hands out); textures made
// before any device exists take theirs here.
TextureID AllocateTextureID();
const GfxDeviceExternals& GetGfxDeviceExternals();

// The vertex side of batched draws. The mesh layer, above the device, reads its vertex records and installs these
// (InstallBatchVertexFunctions); until it does, no batch opens. meshData is the mesh's VertexData.
struct BatchVertexFunctions
{
    // Bytes one batched vertex of the range takes for the batch channels and flags; 0 when it cannot be appended.
    uint32_t (*getVertexSize)(const VertexData* meshData, int firstVertex, int vertexCount, uint32_t channelMask,
                              uint32_t flags) = nullptr;
    // Writes the range's batched vertices; returns how many (0 when it cannot be appended).
    int (*appendVertices)(void* destination, const Matrix4x4f& transform, const VertexData* meshData, int firstVertex,
                          int vertexCount, uint32_t channelMask, uint32_t flags) = nullptr;
    // Copies indices moved by (batchVertexCount - firstVertex), joining strips; returns the indices written.
    int (*rebaseIndices)(uint16_t* destination, const uint16_t* source, int count, int firstVertex,
                         int batchVertexCount, bool strip) = nullptr;
};
void SetBatchVertexFunctions(const BatchVertexFunctions& functions);
const BatchVertexFunctions& GetBatchVertexFunctions();

// Kinds of default vertex stream: kind 1 stands in for a missing normal or tangent, kind 0 for the others.
enum DefaultVertexStreamKind
{
    kDefaultStreamWhiteColor = 0,
    kDefaultStreamNormalTangent = 1,
    kDefaultStreamKindCount = 2,
};
constexpr uint32_t kDefaultVertexStreamStride = 8;

// Bits of ReloadGfxResources.
enum GfxReloadFlags
{
    kReleaseRenderTextures = 1,
    kReloadShaders = 2,
    kReloadTextures = 4,
};

// The interface through which everything that draws, uploads or reads back reaches the GPU. Two hundred virtual
// operations in a fixed slot order (the threaded client and every back-end fill the same table); the base holds
// the state every back-end shares. After the two hundred come AttachToThread (in the base, so that the threaded
// client can call it on whichever back-end it wraps) and, on back-ends that run on a worker thread,
// SetShadersThreadable.
class GfxDevice
{
public:
    GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // State objects and basic state.
    virtual ~GfxDevice();
    virtual void InvalidateState();
    virtual void BeforePluginRender();
    virtual void AfterPluginRender();
    virtual int GetApiLevel() const;
    virtual void SetMaxBufferedFrames(int frames);
    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) = 0;
    virtual void SetFlipProjectionY(bool flip);
    virtual void RenderTargetBarrier();
    virtual const DeviceBlendState* CreateBlendState(const BlendStateDesc& state) = 0;
    virtual const DeviceDepthState* CreateDepthState(const DepthStateDesc& state) = 0;
    virtual const DeviceStencilState* CreateStencilState(const StencilStateDesc& state) = 0;
    virtual const DeviceRasterState* CreateRasterState(const RasterStateDesc& state) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetStencilRef(int stencilRef);
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetBackfaceFlip(bool flip) = 0;
    virtual void SetCullModeOverride(int cullMode) = 0;
    virtual void SetWireframe(bool wireframe) = 0;
    virtual bool GetWireframe() const = 0;

    // Transforms, viewport and scissor.
    virtual void SetWorldMatrixWithFlags(const float matrix[16], int transformType);
    virtual void SetWorldMatrix(const float matrix[16]) = 0;
    virtual void SetViewMatrix(const float matrix[16]) = 0;
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;
    virtual const Matrix4x4f& GetWorldViewMatrix() const = 0;
    virtual const Matrix4x4f& GetWorldMatrix() const = 0;
    virtual const Matrix4x4f& GetViewMatrix() const = 0;
    virtual const Matrix4x4f& GetProjectionMatrix() const = 0;
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const = 0;
    virtual void AdjustProjectionMatrixForDevice(Matrix4x4f& matrix, bool keep, bool flipY);
    virtual void SetLODFade(float fade);
    virtual void SetInvertedWinding(bool inverted) = 0;
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual void GetViewport(RectInt* rect) const = 0;
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual void GetScissorRect(RectInt* rect) const = 0;

    // Textures and GPU programs.
    virtual void SetTextures(int shaderStage, int count, const GfxTextureBinding* textures) = 0;
    virtual void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                                  bool hasMipMaps, int colorSpace, int depthSampling) = 0;
    virtual void SetPerDrawProperties(const ShaderPropertySheet& properties) = 0;
    virtual void SetPerDrawPropertiesCopied(const ShaderPropertySheet& properties);
    virtual GpuProgram* CreateGpuProgram(int programType, const void* compiledData, size_t dataSize,
                                         GpuProgramInfo& info);
    virtual void SetShadersMainThread(const ShaderPassPrograms& programs, const GpuProgramParameters* parameters,
                                      const ShaderPropertySheet* properties) = 0;
    virtual bool IsShaderActive(int shaderStage) const = 0;
    virtual void DeleteShaderSubProgram(ShaderSubProgram* subProgram) = 0;
    virtual void DeleteGpuProgram(GpuProgram* program);
    virtual int GetConstantBufferIndex(const char* name, int size);

    // Buffers and drawing.
    virtual GfxBuffer* CreateIndexBuffer();
    virtual GfxBuffer* CreateVertexBuffer();
    virtual void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, size_t size, const void* data, uint32_t flags);
    virtual void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size);
    virtual void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten);
    virtual void DeleteBuffer(GfxBuffer* buffer);
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout);
    virtual void DrawBufferRanges(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                  const DrawBufferRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                  const ShaderChannelMap& channels);
    // Fill jobs get the description's output record as user data.
    virtual void QueueBufferFillJobs(JobFunction job, BufferFillJob* jobs, int count);
    virtual void QueueDynamicBufferFillJobs(JobFunction job, BufferFillJob* jobs, int count, int topology,
                                            DynamicGeometryChunkHandle& chunkHandle);
    virtual void FinishBufferFillJob(uint32_t fillJobHandle);
    // The ticket of a queued fill job, for readers of what the job reads; empty once it was finished.
    JobTicket GetBufferFillJobFence(uint32_t fillJobHandle) const;
    virtual void FinishAllBufferFillJobs();
    virtual void AddStaticBatchStats(int triangles, int vertices, int batchedCalls);
    virtual bool BeginBatchedDraw(const ShaderChannelMap& channels, uint32_t channelMask, uint32_t vertexStride,
                                  VertexDeclaration* declaration, int vertexCapacity, int indexCapacity, int topology);
    virtual void AppendBatchedMesh(const Matrix4x4f& transform, const VertexData* meshData, int firstVertex,
                                   int vertexCount, const uint16_t* indices, int indexCount, uint32_t flags);
    virtual void EndBatchedDraw(int transformType);
    virtual void AddDynamicBatchStats(int triangles, int vertices, int batchedCalls);
    virtual void CountSetPassCall();
    virtual void ReleaseVertexData(SharedGfxData* data);
    virtual void ReleaseTextureData(SharedGfxData* data);
    virtual void ReleaseSharedJobData(SharedGfxData* data);

    // Skinning and render targets.
    virtual GpuSkinningInfo* CreateGpuSkinningInfo();
    virtual void DeleteGpuSkinningInfo(GpuSkinningInfo* info);
    virtual void UpdateSkinBonePoses(GpuSkinningInfo* info, const Matrix4x4f* bones, int boneCount);
    virtual void SkinOnGpu(const VertexStreamSource& source, GfxBuffer* skinBuffer, GpuSkinningInfo* info,
                           GfxBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                           bool last);
    virtual void SetRenderTargets(const RenderTargetSetup& setup) = 0;
    virtual RenderSurface* CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                    int dimension, int colorFormat, uint32_t flags);
    virtual RenderSurface* CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                    int dimension, int depthFormat, uint32_t flags);
    virtual void DestroyRenderSurface(RenderSurface*& surface);
    virtual void ResolveColorSurface(RenderSurface* source, RenderSurface* destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurface* color, RenderSurface* depth);
    virtual void DiscardContents(RenderSurface* surface) = 0;
    virtual void ClearSurfaceMarks();
    virtual void ClearSurfaceMark(RenderSurface* surface);
    virtual RenderSurface* GetActiveRenderColorSurface(int index) const = 0;
    virtual RenderSurface* GetActiveRenderDepthSurface() const = 0;
    virtual int GetActiveRenderTargetCount() const = 0;
    virtual int GetCurrentTargetWidth() const;
    virtual int GetCurrentTargetHeight() const;
    virtual RenderSurface* GetBackBufferColorSurface();
    virtual RenderSurface* GetBackBufferDepthSurface();
    virtual void SetBackBufferSurfaces(const RenderSurface* color, const RenderSurface* depth);
    virtual size_t GetRenderSurfaceSize(bool color) const = 0;
    virtual RenderSurface* AllocRenderSurface(bool color);
    virtual void FreeRenderSurface(RenderSurface* surface);
    virtual bool CreateColorSurfacePlatform(RenderSurface* surface, int colorFormat) = 0;
    virtual bool CreateDepthSurfacePlatform(RenderSurface* surface, int depthFormat) = 0;
    virtual void DestroyRenderSurfacePlatform(RenderSurface* surface) = 0;
    virtual void CopyRenderSurface(RenderSurface* destination, const RenderSurface* source);
    virtual bool IsRenderTextureSizeSupported(int width, int height, int format, int samples) const;
    virtual void SetRenderSurfaceHints(RenderSurface* surface, int hint, int value) = 0;

    // Texture upload.
    virtual TextureID CreateTextureID();
    virtual void FreeTextureID(TextureID texture);
    virtual void RegisterNativeTexture(TextureID texture, void* nativeTexture, intptr_t backEndWord);
    virtual void UnregisterNativeTexture(TextureID texture);
    virtual void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
                                 int height, int format, int mipCount, uint32_t uploadFlags, int colorSpace,
                                 int usageMode) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x,
                                        int y, int width, int height, int format, int colorSpace) = 0;
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                   int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                 int depth, int format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    virtual void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int colorSpace,
                                     int& tileWidth, int& tileHeight);
    virtual void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                         size_t dataSize, int rowPitch);

    // Frames, device state and threads.
    virtual bool RendersOnOtherThread() const = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentFrameToDisplays(int displayMask);
    virtual void PresentFrame() = 0;
    virtual void ResetDynamicGeometryForFrame(int frame);
    virtual bool IsValidState() = 0;
    virtual bool HandleInvalidState();
    virtual void ResetDynamicResources();
    virtual void FinishRendering() = 0;
    virtual uint32_t InsertCPUFence();
    virtual uint32_t GetNextCPUFence();
    virtual void WaitOnCPUFence(uint32_t fence);
    virtual void AcquireThreadOwnership();
    virtual void ReleaseThreadOwnership();

    // Immediate mode, display lists, readback.
    virtual void DrawImmediateShape(float x, float y, float z, float size, int shape);
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    virtual void ImmediateBegin(int topology, const ShaderChannelMap* channels);
    virtual void ImmediateEnd();
    virtual bool BeginDisplayListRecording();
    virtual bool EndDisplayListRecording(DisplayList** displayList, bool flag);
    virtual bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) = 0;
    virtual bool ReadbackImage(ImageBuffer& image, int x, int y, int width, int height, int destX, int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int x, int y, int width,
                                       int height) = 0;
    virtual void ApplyStateBeforeDraw() = 0;
    virtual void NoOpSlot();
    virtual void MakeContextCurrent(void* context);

    // Statistics and debug names.
    virtual void ResetFrameStats();
    virtual void BeginFrameStats();
    virtual void EndFrameStats();
    virtual void SaveFrameStats();
    virtual void RestoreFrameStats();
    virtual void SynchronizeStats();
    virtual void SetDepthBiasOverride(float bias, float slopeBias);
    virtual void SetTextureName(TextureID texture, const char* name);
    virtual void SetRenderSurfaceName(RenderSurface* surface, const char* name);
    virtual void SetBufferName(GfxBuffer* buffer, const char* name);
    virtual void SetGpuProgramName(GpuProgram* program, const char* name);
    virtual void ResetBufferBindings();
    virtual void SubmitQueuedCommands();
    virtual int GetDefaultRTFormat() const;
    virtual int GetDefaultHDRRTFormat() const;

    // Native plug-ins and compute.
    virtual void* GetNativeGfxDevice();
    virtual void* GetNativeTexturePointer(TextureID texture);
    virtual void IssuePluginEvent(int eventID);
    virtual void IssuePluginEventCallback(void (*callback)(int eventID), int eventID);
    virtual ComputeBufferID CreateComputeBufferID();
    virtual void FreeComputeBufferID(ComputeBufferID buffer);
    virtual void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size);
    virtual void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size);
    virtual void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t byteOffset);
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture);
    virtual void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer);
    virtual void ClearRandomWriteTargets();
    virtual bool HasRandomWriteTargets() const;
    virtual void* CreateComputeProgram(const uint8_t* code, size_t codeSize);
    virtual void DestroyComputeProgram(void*& program);
    // Fills or rebinds the kernel's lists from the program (resourcesResolved: the stored bind points are final
    // and are updated in place), appends constant buffers the shader lacks and the value parameters set per program.
    virtual void ResolveComputeProgramResources(void* program, ComputeShaderKernel& kernel,
                                                std::vector<ComputeShaderCB>& constantBuffers,
                                                std::vector<ComputeResolvedParam>& params, bool resourcesResolved);
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** buffers);
    virtual void DestroyComputeConstantBuffers(int count, void** buffers);
    virtual void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags);
    virtual void DestroyComputeBuffer(ComputeBufferID buffer);
    virtual void SetComputeProgramUniform(void* program, const ComputeResolvedParam& param, size_t size,
                                          const void* data);
    virtual void UpdateComputeConstantBuffers(int count, void** buffers, uint32_t dirtyMask, size_t dataSize,
                                              const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                              const int* bindPoints);
    virtual void UpdateComputeResources(int textureCount, const uint32_t* textureBindings, const TextureID* textures,
                                        int samplerCount, const uint32_t* samplers, int bufferCount,
                                        const int* bufferBindings, const ComputeBufferID* buffers, int targetCount,
                                        const uint32_t* targetBindings, const int* targets);
    virtual void ForgetComputeBuffer(ComputeBufferID buffer);
    virtual void DispatchComputeProgram(void* program, int threadGroupsX, int threadGroupsY, int threadGroupsZ);
    virtual void DrawNullGeometry(int topology, int vertexCount, int instanceCount);
    virtual void DrawNullGeometryIndirect(int topology, ComputeBufferID buffer, uint32_t byteOffset);

    // Stereo, VR, displays, asynchronous upload, context data.
    virtual void SetStereoTarget(int eye);
    virtual void RunVRDeviceEvent(int value);
    virtual void RunVRFrameSubmit(int value);
    virtual void RunVRPluginCall(int value);
    virtual int GetActiveGPUCount() const;
    virtual int GetActiveGPUIndex() const;
    virtual bool ActivateDisplay(int display);
    virtual bool SetDisplayTarget(int display);
    virtual void ProcessAsyncUploads(int timeSliceMs, int bufferSizeMB);
    virtual bool WaitForAsyncUpload(uint32_t unused, uint32_t command0, uint32_t command1, int bufferSizeMB);
    virtual void CopyContextDataFrom(const GfxDevice& other);
    virtual void ExecuteAfterFence(void (*callback)(void* userData), void* userData, JobTicket* fence);
    virtual DynamicGeometryBuffer* CreateDynamicGeometryBuffer() = 0;

    // Binding a pass, after the shared slots. The threaded client answers true and takes SetShadersMainThread;
    // every other device gets the chosen programs with their parameter buffers already written. The base binds
    // nothing.
    virtual bool IsThreadedClient() const;
    virtual void SetShadersPrepared(const ShaderPassPrograms& programs, const GpuProgramParameters& parameters);
    // The threaded client's binding: the prepared buffers with both sheets, so that a display list being recorded
    // notes where each global value lies. Every other device binds the prepared buffers.
    virtual void SetShadersFromSheets(const ShaderPassPrograms& programs, const GpuProgramParameters& parameters,
                                      const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet);
    // The device now runs on a worker thread (true) or on the thread that made it (false); called there. The base
    // and the Direct3D back-ends have nothing to do.
    virtual void AttachToThread(bool workerThread);

    // Shared helpers of every back-end.
    DynamicGeometryBuffer* GetDynamicGeometryBuffer();
    void ReleaseDynamicGeometryBuffer();
    // A vertex buffer of 8-byte elements for at least max(vertexCount, 1) vertices, standing in for a mesh
    // channel that a program reads and the mesh lacks; null when the device makes no buffers.
    GfxBuffer* GetDefaultVertexStream(int kind, int vertexCount, uint32_t& stride);
    void AddBufferToList(GfxBuffer& buffer);
    void RemoveBufferFromList(GfxBuffer& buffer);
    void ReleaseDynamicBuffers();
    void ReleaseAllBuffers();
    // Called first by the destructors of back-ends that made default streams or an immediate batch.
    void ReleaseCommonResources();
    // The immediate-mode batch, made on first use (it takes its dynamic-geometry choice from GpuCaps then).
    ImmediateModeBatch& GetImmediateBatch();
    // Fill-job handles: one per job, put in the job's description and finished by handle.
    VersionedHandlePool& GetBufferFillJobHandles() { return m_FillJobHandles; }
    // Vertices a batched draw gathers before a worker writes them (0: all on the device's thread).
    void SetBatchFillJobVertices(int vertices) { m_BatchFillJobVertices = vertices; }

    GfxRendererKind GetRenderer() const { return m_Renderer; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    int GetStencilRef() const { return m_StencilRef; }
    bool GetFlipProjectionY() const { return m_FlipProjectionY; }
    bool GetUserBackfaceMode() const { return m_UserBackfaceMode; }
    int GetCullModeOverride() const { return m_CullModeOverride; }
    float GetDepthBiasOverride() const { return m_DepthBiasOverride; }
    float GetSlopeDepthBiasOverride() const { return m_SlopeDepthBiasOverride; }
    // Bytes of the render textures whose surfaces exist (the render textures keep the count).
    int64_t GetRenderTextureBytes() const { return m_RenderTextureBytes; }
    void AddRenderTextureBytes(int64_t delta) { m_RenderTextureBytes += delta; }
    // Depth buffer of the back buffer: 0 none, 1 16-bit, 2 24-bit with stencil.
    int GetBackBufferDepthFormat() const { return m_BackBufferDepthFormat; }
    void SetBackBufferDepthFormat(int format) { m_BackBufferDepthFormat = format; }

    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    const GfxDeviceStats& GetSavedFrameStats() const { return m_SavedStats; }
    const BuiltinMatrixParams* GetBuiltinMatrixParams(int stage) const { return m_BuiltinMatrixParams[stage]; }
    static const BuiltinMatrixParams& GetNoBuiltinMatrixParams();

protected:
    // SetShadersMainThread of every back-end that can run on a worker thread: binding goes through the
    // threaded client's path instead, so a direct call is a mistake of the caller.
    static void ReportSetShadersMainThreadOnThreadableDevice();

    GfxRendererKind m_Renderer = kGfxRendererNull;
    int m_MaxBufferedFrames = -1;
    bool m_InsideFrame = false;
    int m_StencilRef = 0;
    bool m_FlipProjectionY = false;
    bool m_UserBackfaceMode = false;
    int m_CullModeOverride = kCullUnknown;
    float m_DepthBiasOverride = 0.0f;
    float m_SlopeDepthBiasOverride = 0.0f;
    RenderSurface* m_BackBufferColor = nullptr;
    RenderSurface* m_BackBufferDepth = nullptr;
    int64_t m_RenderTextureBytes = 0;
    int m_BackBufferDepthFormat = 0;
    const BuiltinMatrixParams* m_BuiltinMatrixParams[kShaderStageCount];
    GfxBuffer* m_DefaultVertexStreams[kDefaultStreamKindCount] = {};
    DynamicGeometryBuffer* m_DynamicGeometryBuffer = nullptr;
    GfxBufferList m_IndexBuffers;
    GfxBufferList m_VertexBuffers;
    BuiltinShaderParamValues m_BuiltinParamValues;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;

private:
    struct FillJobSlot
    {
        GfxBuffer* vertexBuffer;
        GfxBuffer* indexBuffer;
        uint32_t vertexBytes;
        uint32_t indexBytes;
        JobTicket fence;
        uint32_t vertexCount;
        uint32_t indexCount;
    };
    struct BatchedDraw
    {
        bool open = false;
        uint64_t startTicks = 0;
        ShaderChannelMap channels;
        uint32_t channelMask = 0;
        uint32_t defaultedChannels = 0;
        uint32_t vertexStride = 0;
        VertexDeclaration* declaration = nullptr;
        int vertexCapacity = 0;
        int indexCapacity = 0;
        int topology = 0;
        int verticesWritten = 0;
        int indicesWritten = 0;
        int meshesAppended = 0;
        DynamicGeometryChunkHandle chunk;
        // The last mesh range found to fit the batch's vertex layout.
        struct CheckedMesh
        {
            const VertexData* meshData = nullptr;
            int firstVertex = 0;
            int vertexCount = 0;
            uint32_t flags = 0;
            bool operator==(const CheckedMesh&) const = default;
        } lastChecked;
    };
    // Appended meshes whose vertices are still to be written: a group is handed to a worker once it holds
    // enough vertices; the rest are written on the device's thread when the batch ends.
    struct BatchAppend
    {
        Matrix4x4f transform;
        const VertexData* meshData;
        uint8_t* destination;
        int firstVertex;
        int vertexCount;
        uint32_t flags;
    };
    static constexpr int kBatchGroupMeshes = 64;
    static constexpr int kDefaultBatchFillJobVertices = 1024;
    struct BatchFillGroup
    {
        JobTicket ticket;
        uint32_t channelMask = 0;
        int count = 0;
        int vertices = 0;
        BatchAppend appends[kBatchGroupMeshes];
    };
    FillJobSlot* FillJobSlotFor(uint32_t handle);
    // The quads' indices as two triangles each, in m_BatchQuadIndices; indexCount becomes the new count.
    const uint16_t* BatchQuadsAsTriangles(const uint16_t* indices, int& indexCount);
    BatchFillGroup& CurrentBatchGroup();
    static void FillBatchGroup(void* group);
    // Writes what is pending, waits for the workers, then releases the geometry held for them.
    void FinishBatchFills();
    void ReleaseBatchFillGroups();
    void CompleteFillJobSlot(FillJobSlot& slot);

    dynamic_array<FillJobSlot> m_FillJobs;
    DynamicGeometryChunkHandle m_FillJobChunk;
    VersionedHandlePool m_FillJobHandles;
    BatchedDraw m_Batch;
    ImmediateModeBatch* m_Immediate = nullptr;
    dynamic_array<uint16_t> m_BatchQuadIndices;
    // Groups are reused from batch to batch; m_BatchGroupsUsed of them belong to the open batch, the last one
    // still filling unless it was handed out.
    dynamic_array<BatchFillGroup*> m_BatchGroups;
    int m_BatchGroupsUsed = 0;
    int m_BatchFillJobVertices = kDefaultBatchFillJobVertices;
    bool m_BatchGroupOpen = false;

    void ReleaseSharedData(SharedGfxData* data, int label);
    void FillDefaultVertexStream(int kind, GfxBuffer* buffer, uint32_t elementCount);
    RenderSurface*& BackBufferSlot(bool color) { return color ? m_BackBufferColor : m_BackBufferDepth; }
};

// y' = max(H - y - height, 0), height' = max((H - y) - y', 0) for a rectangle that addresses a back buffer of
// height H whose origin is at the top; x and width stay.
RectInt FlipRectForBackBuffer(const RectInt& rect, int targetHeight);

// Reloads graphics resources after device loss (GfxReloadFlags bits).
void ReloadGfxResources(uint32_t flags);
