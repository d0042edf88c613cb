#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Threads/StreamRingBuffer.h"
#include "Runtime/GfxDevice/BuiltinTransformState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstring>
#include <map>

class GfxDeviceWorker;
class GfxDisplayList;
class GpuProgramParamLayout;

// The client's proxies: what the engine holds while the real object is made by whoever owns the real device.
// Each carries the real object, written when the client forwards or by the replaying side.

class ClientGfxBuffer : public GfxBuffer
{
public:
    using GfxBuffer::GfxBuffer;
    // Device loss only marks the record; the next update makes the buffer again.
    bool NeedsRecreation() const override { return released; }
    void Release() override { released = true; }

    GfxBuffer* real = nullptr;
    // The open BeginBufferWrite while queueing: the bytes the caller writes, and where they go.
    uint8_t* staging = nullptr;
    size_t stagingOffset = 0;
    size_t stagingSize = 0;
    bool released = false;
};

struct ClientRenderSurface : RenderSurface
{
    RenderSurface* real;
    // 0 cleared, 1 cleared this frame, 2 drawn to, 3 left while it held something (statistics only).
    uint32_t mark;
};
static_assert(std::is_trivial_v<ClientRenderSurface>, "surface records are allocated zero-filled");

struct ClientVertexDeclaration
{
    VertexDeclaration* real = nullptr;
    bool created = false;
};

struct ClientBlendState : DeviceBlendState
{
    const DeviceBlendState* real = nullptr;
};
struct ClientDepthState : DeviceDepthState
{
    const DeviceDepthState* real = nullptr;
};
struct ClientStencilState : DeviceStencilState
{
    const DeviceStencilState* real = nullptr;
};
struct ClientRasterState : DeviceRasterState
{
    const DeviceRasterState* real = nullptr;
};

// Stands for a GpuSkinningInfo of the real device (the engine only passes the pointer back).
class ClientGpuSkinningInfo
{
public:
    virtual int GetBoneCount() const { return boneCount; }
    virtual ~ClientGpuSkinningInfo() = default;

    GpuSkinningInfo* real = nullptr;
    int boneCount = 0;
};

struct ComputeProgramHandle
{
    void* real = nullptr;
};

struct ComputeConstantBufferHandle
{
    void* real = nullptr;
    uint32_t size = 0;
};

// One stream the client writes to with the state that belongs to it: context 0 for the work of a frame,
// context 1 for a display list being recorded.
struct DisplayListRecordingContext
{
    StreamRingBuffer stream;
    DisplayListPatches patches;
    bool notReusable = false;
    bool shadersSet = false;
    uint8_t stageActive[kShaderStageCount] = {};
    int stencilRef = 0;
};

// The GfxDevice the engine talks to when rendering may run on another thread. It wraps the real back-end and,
// per operation, either calls it (forwarding) or writes the command into the stream (queueing); what the
// engine reads back is answered from the client's own copies, and device objects are proxies. Made unthreaded
// (mode 2) it forwards every operation on the calling thread.
//
// Fill jobs, batched draws of the client's own geometry and the dynamic geometry buffer go through the client's
// own tables: the buffer is a DeviceDynamicGeometryBuffer over the client, so its chunks are client buffers,
// mapped (staged while queueing) and drawn through the client's operations, and fill jobs map and finish their
// buffers through the client too. The fill-job, dynamic-chunk and display-list commands are therefore never
// written (their rows say so).
class GfxDeviceClient : public GfxDevice
{
public:
    // Flags of GfxDeviceCreationFlags; kGfxCreateThreaded makes the 8 MiB ring and queues.
    explicit GfxDeviceClient(int flags);
    ~GfxDeviceClient() override;

    // Makes the real device through the worker and links the client to it; false when the back-end fails. A
    // threaded client starts the worker's thread unless told not to (a test then plays the replaying side).
    bool Start(GfxRendererKind kind, bool startWorkerThread = true);

    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    GfxDeviceWorker& GetWorker() { return *m_Worker; }
    StreamRingBuffer& GetCommandStream() { return m_Contexts[0].stream; }
    bool IsThreaded() const { return m_Threaded; }
    bool IsQueueing() const { return m_Queueing; }
    static constexpr size_t kThreadedRingBytes = 8 * 1024 * 1024;

    // What the replaying side frees once it has destroyed the real object of a delete command (the client
    // frees them itself when it forwards).
    static void FreeBufferRecord(GfxBuffer* buffer);
    static void FreeSurfaceRecord(RenderSurface* surface);
    static void FreeSkinningRecord(GpuSkinningInfo* info);
    static void FreeComputeProgramHandle(void* handle);
    static void FreeComputeConstantBufferHandle(void* handle);
    static VertexDeclaration* RealDeclaration(VertexDeclaration* declaration)
    {
        return declaration ? reinterpret_cast<ClientVertexDeclaration*>(declaration)->real : nullptr;
    }

    // The commands of the client's dynamic geometry buffer: a released chunk's bytes (always in pieces), and a
    // draw of it (no ranges: count 0, the worker's buffer draws the whole chunk).
    void SubmitDynamicChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, int topology,
                            const DynamicGeometryChunkHandle& handle, const void* vertices, const uint16_t* indices);
    void DrawDynamicChunk(const DynamicGeometryChunkHandle& handle, const ShaderChannelMap& channels,
                          uint32_t channelMask, VertexDeclaration* declaration, const DynamicGeometryChunkRange* ranges,
                          int rangeCount);

    // State objects and basic state.
    void InvalidateState() override;
    void BeforePluginRender() override {}
    void AfterPluginRender() override {}
    int GetApiLevel() const override;
    void SetMaxBufferedFrames(int frames) override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetFlipProjectionY(bool flip) override;
    void RenderTargetBarrier() override;
    const DeviceBlendState* CreateBlendState(const BlendStateDesc& state) override;
    const DeviceDepthState* CreateDepthState(const DepthStateDesc& state) override;
    const DeviceStencilState* CreateStencilState(const StencilStateDesc& state) override;
    const DeviceRasterState* CreateRasterState(const RasterStateDesc& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetStencilRef(int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetBackfaceFlip(bool flip) override;
    void SetCullModeOverride(int cullMode) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() const override { return m_Wireframe; }

    // Transforms, viewport and scissor.
    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_Transform.GetWorldMatrix(); }
    const Matrix4x4f& GetViewMatrix() const override { return m_Transform.GetViewMatrix(); }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Transform.GetProjectionMatrix(); }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_Transform.GetDeviceProjectionMatrix(); }
    void AdjustProjectionMatrixForDevice(Matrix4x4f& matrix, bool keep, bool flipY) override;
    void SetLODFade(float fade) override;
    void SetInvertedWinding(bool inverted) override;
    void SetViewport(const RectInt& rect) override;
    void GetViewport(RectInt* rect) const override { *rect = m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    void GetScissorRect(RectInt* rect) const override { *rect = m_Scissor; }

    // Textures and GPU programs.
    void SetTextures(int shaderStage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int depthSampling) override;
    void SetPerDrawProperties(const ShaderPropertySheet& properties) override;
    void SetPerDrawPropertiesCopied(const ShaderPropertySheet& properties) override;
    GpuProgram* CreateGpuProgram(int programType, const void* compiledData, size_t dataSize,
                                 GpuProgramInfo& info) override;
    // Binding a pass: the parameters are the buffers GraphicsHelper::SetShaders prepared (written here from the
    // material sheet alone when none are given).
    void SetShadersMainThread(const ShaderPassPrograms& programs, const GpuProgramParameters* parameters,
                              const ShaderPropertySheet* properties) override;
    bool IsShaderActive(int shaderStage) const override;
    void DeleteShaderSubProgram(ShaderSubProgram* subProgram) override;
    void DeleteGpuProgram(GpuProgram* program) override;
    int GetConstantBufferIndex(const char* name, int size) override;

    // Buffers and drawing.
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, size_t size, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DrawBufferRanges(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                          const DrawBufferRange* ranges, int rangeCount, VertexDeclaration* declaration,
                          const ShaderChannelMap& channels) override;
    void AddStaticBatchStats(int triangles, int vertices, int batchedCalls) override;
    bool BeginBatchedDraw(const ShaderChannelMap& channels, uint32_t channelMask, uint32_t vertexStride,
                          VertexDeclaration* declaration, int vertexCapacity, int indexCapacity, int topology) override;
    void AppendBatchedMesh(const Matrix4x4f& transform, const VertexData* meshData, int firstVertex, int vertexCount,
                           const uint16_t* indices, int indexCount, uint32_t flags) override;
    void EndBatchedDraw(int transformType) override;
    void AddDynamicBatchStats(int triangles, int vertices, int batchedCalls) override;
    void CountSetPassCall() override;
    void ReleaseVertexData(SharedGfxData* data) override;
    void ReleaseTextureData(SharedGfxData* data) override;
    void ReleaseSharedJobData(SharedGfxData* data) override;

    // Skinning and render targets.
    GpuSkinningInfo* CreateGpuSkinningInfo() override;
    void DeleteGpuSkinningInfo(GpuSkinningInfo* info) override;
    void UpdateSkinBonePoses(GpuSkinningInfo* info, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGpu(const VertexStreamSource& source, GfxBuffer* skinBuffer, GpuSkinningInfo* info,
                   GfxBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask,
                   bool last) override;
    void SetRenderTargets(const RenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurface* source, RenderSurface* destination) override;
    void ResolveDepthIntoTexture(RenderSurface* color, RenderSurface* depth) override;
    void DiscardContents(RenderSurface* surface) override;
    void ClearSurfaceMarks() override;
    void ClearSurfaceMark(RenderSurface* surface) override;
    RenderSurface* GetActiveRenderColorSurface(int index) const override;
    RenderSurface* GetActiveRenderDepthSurface() const override { return m_ActiveDepth; }
    int GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    int GetCurrentTargetWidth() const override;
    int GetCurrentTargetHeight() const override;
    // The records of the window's surfaces, brought up to date from the real device while it answers on this
    // thread (its back buffer follows the window).
    RenderSurface* GetBackBufferColorSurface() override;
    RenderSurface* GetBackBufferDepthSurface() override;
    void SetBackBufferSurfaces(const RenderSurface* color, const RenderSurface* depth) override;
    size_t GetRenderSurfaceSize(bool color) const override;
    RenderSurface* AllocRenderSurface(bool color) override;
    void FreeRenderSurface(RenderSurface* surface) override;
    bool CreateColorSurfacePlatform(RenderSurface* surface, int colorFormat) override;
    bool CreateDepthSurfacePlatform(RenderSurface* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurface* surface) override;
    void CopyRenderSurface(RenderSurface* destination, const RenderSurface* source) override;
    bool IsRenderTextureSizeSupported(int width, int height, int format, int samples) const override;
    void SetRenderSurfaceHints(RenderSurface* surface, int hint, int value) override;

    // Texture upload.
    void RegisterNativeTexture(TextureID texture, void* nativeTexture, intptr_t backEndWord) override;
    void UnregisterNativeTexture(TextureID texture) override;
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

    // Frames, device state and threads.
    bool RendersOnOtherThread() const override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrameToDisplays(int displayMask) override;
    void PresentFrame() override;
    void ResetDynamicGeometryForFrame(int frame) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ResetDynamicResources() override;
    void FinishRendering() override;
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    // Immediate mode, display lists, readback.
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(int topology, const ShaderChannelMap* channels) override;
    void ImmediateEnd() override;
    // One recording at a time; a material pass applied in between becomes a list replayed with fresh values.
    bool BeginDisplayListRecording() override;
    bool EndDisplayListRecording(DisplayList** displayList, bool flag) override;
    // A list's replay: queued with its patch values, or run here by the worker when not queueing.
    void CallDisplayList(GfxDisplayList& list, const ShaderPropertySheet* sheet);
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageBuffer& image, int x, int y, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int x, int y, int width,
                               int height) override;
    void ApplyStateBeforeDraw() override;
    void MakeContextCurrent(void* context) override;

    // Statistics and debug names.
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveFrameStats() override;
    void RestoreFrameStats() override;
    void SynchronizeStats() override;
    void SetDepthBiasOverride(float bias, float slopeBias) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurface* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void ResetBufferBindings() override {}
    void SubmitQueuedCommands() override;
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;

    // Native plug-ins and compute.
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void IssuePluginEvent(int eventID) override;
    void IssuePluginEventCallback(void (*callback)(int eventID), int eventID) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t byteOffset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override;
    void* CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(void*& program) override;
    void ResolveComputeProgramResources(void* program, ComputeShaderKernel& kernel,
                                        std::vector<ComputeShaderCB>& constantBuffers,
                                        std::vector<ComputeResolvedParam>& params, bool resourcesResolved) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** buffers) override;
    void DestroyComputeConstantBuffers(int count, void** buffers) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void SetComputeProgramUniform(void* program, const ComputeResolvedParam& param, size_t size,
                                  const void* data) override;
    void UpdateComputeConstantBuffers(int count, void** buffers, uint32_t dirtyMask, size_t dataSize,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* bindPoints) override;
    void UpdateComputeResources(int textureCount, const uint32_t* textureBindings, const TextureID* textures,
                                int samplerCount, const uint32_t* samplers, int bufferCount, const int* bufferBindings,
                                const ComputeBufferID* buffers, int targetCount, const uint32_t* targetBindings,
                                const int* targets) override;
    void ForgetComputeBuffer(ComputeBufferID buffer) override;
    void DispatchComputeProgram(void* program, int threadGroupsX, int threadGroupsY, int threadGroupsZ) override;
    void DrawNullGeometry(int topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(int topology, ComputeBufferID buffer, uint32_t byteOffset) override;

    // Stereo, VR, displays, asynchronous upload, context data.
    void SetStereoTarget(int eye) override;
    void RunVRDeviceEvent(int value) override;
    void RunVRFrameSubmit(int value) override;
    void RunVRPluginCall(int value) override;
    int GetActiveGPUCount() const override;
    int GetActiveGPUIndex() const override { return m_ActiveGPUIndex; }
    // Opens the output on the real device with its thread held; the client then answers for the display's target.
    bool ActivateDisplay(int display) override;
    bool SetDisplayTarget(int display) override;
    void ProcessAsyncUploads(int timeSliceMs, int bufferSizeMB) override;
    bool WaitForAsyncUpload(uint32_t unused, uint32_t command0, uint32_t command1, int bufferSizeMB) override;
    void CopyContextDataFrom(const GfxDevice& other) override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;

    bool IsThreadedClient() const override { return true; }
    void SetShadersPrepared(const ShaderPassPrograms& programs, const GpuProgramParameters& parameters) override;
    void SetShadersFromSheets(const ShaderPassPrograms& programs, const GpuProgramParameters& parameters,
                              const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet) override;

private:
    // Descriptions order as their bytes, the way they compare.
    struct DescriptionLess
    {
        template <typename Desc> bool operator()(const Desc& a, const Desc& b) const
        {
            return std::memcmp(&a, &b, sizeof(Desc)) < 0;
        }
    };
    template <typename Client, typename Desc> using StateMap = std::map<Desc, Client*, DescriptionLess>;

    // Whether a command of the gate goes into the stream.
    bool Queues(GfxCommandGate gate) const
    {
        switch (gate) {
        case kGfxGateQueueing:
            return m_Queueing;
        case kGfxGateThreaded:
            // A recording keeps every command it meets in order, threaded or not.
            return m_Threaded || m_RecordingDepth > 0;
        case kGfxGateUnforwarded:
            return m_Threaded || m_Queueing;
        case kGfxGateAlways:
            return true;
        }
        return true;
    }
    // Commands the client waits for, and fences, go to the main stream even while a display list is recorded:
    // the worker answers them now, not when the list is replayed. An unthreaded client calls the device instead.
    template <uint32_t Id>
    static constexpr bool
        kToMainStream = (FindGfxCommandInfo(Id)->sync & kGfxSyncWait) != 0 || Id == kGfxCmdInsertCPUFence;
    template <uint32_t Id> bool Queues() const
    {
        constexpr GfxCommandGate gate = FindGfxCommandInfo(Id)->gate;
        if constexpr (kToMainStream<Id>)
            return m_Threaded && Queues(gate);
        return Queues(gate);
    }
    template <uint32_t Id> StreamRingBuffer& StreamFor()
    {
        if constexpr (kToMainStream<Id>)
            return MainStream();
        return *m_CurrentStream;
    }
    StreamRingBuffer& Stream() { return *m_CurrentStream; }
    template <uint32_t Id> GfxCommandFields Begin()
    {
        if constexpr (FindGfxCommandInfo(Id)->notReusable)
            m_CurrentContext->notReusable = true;
        return BeginGfxCommand<Id>(StreamFor<Id>());
    }
    // After a command: publish where its row says so, then wait for the reply where it says so.
    template <uint32_t Id> void Finish()
    {
        constexpr const GfxCommandInfo* info = FindGfxCommandInfo(Id);
        if constexpr ((info->sync & kGfxSyncPublish) != 0)
            StreamFor<Id>().SubmitWrite();
        if constexpr ((info->sync & kGfxSyncWait) != 0)
            WaitForReply();
    }
    // A command without fields.
    template <uint32_t Id> void Send()
    {
        Begin<Id>();
        Finish<Id>();
    }
    void WaitForReply();
    // After a wait: once the worker has stopped, commands go into memory that is dropped.
    void NoticeStoppedWorker();
    // Context 0's stream, or the dropped memory once the worker has stopped.
    StreamRingBuffer& MainStream();
    // A data block whose size a header field carries: refused (false, reported) when that word cannot hold it.
    static bool FitsWordField(size_t bytes, const char* operation);
    // The variable part of a command that always goes inline: refused (false, reported) past half the ring, as a
    // data block would go piecewise there; the reader holds the command until it is replayed, so a larger one
    // could wait for room for ever.
    bool FitsInline(size_t bytes, const char* operation);
    bool FitsInlineName(const char* name, const char* operation);

    void AttachRealDevice();
    void BuildStateTables();
    void DestroyStateObjects();
    void WaitForPresent();

    // The real object behind a proxy (null for null).
    static GfxBuffer* RealBuffer(GfxBuffer* buffer)
    {
        return buffer ? static_cast<ClientGfxBuffer*>(buffer)->real : nullptr;
    }
    RenderSurface* RealSurface(const RenderSurface* surface);
    RenderSurface* RealBackBuffer(bool color) const;
    static GpuSkinningInfo* RealSkinning(GpuSkinningInfo* info)
    {
        return info ? reinterpret_cast<ClientGpuSkinningInfo*>(info)->real : nullptr;
    }
    ClientRenderSurface* NewSurfaceRecord(bool color);
    void RefreshBackBufferRecord(bool color);
    void MarkActiveSurfaces(uint32_t mark, bool color, bool depth);
    void MarkSurfacesLeft(const RenderTargetSetup& setup);
    void ClearBackBufferMarks();
    void ClearActiveTargets();
    GfxBuffer* CreateBuffer(GfxBufferKind kind);
    void FreeStaging(ClientGfxBuffer& buffer);
    // One stage's parameter buffer: the prepared one, or written here into the scratch array from the material
    // sheet alone. Gathered for every stage before the command is written, so that its size is known.
    // No initialisers: an array of six is made at every draw and only the filled entries are read.
    struct StageParameterBytes
    {
        const uint8_t* bytes; // null: at offset in the scratch array
        size_t offset;
        size_t size;
    };
    StageParameterBytes GatherStageParameters(int stage, GpuProgramParamLayout* layout,
                                              const GpuProgramParameters* parameters,
                                              const ShaderPropertySheet* properties);
    // While recording: written here with patches, for bytes that land at `streamAt` in the recording.
    StageParameterBytes RecordStageParameters(GpuProgramParamLayout& layout, const ShaderPropertySheet* properties,
                                              size_t streamAt);
    void BindShadersOnRealDevice(const ShaderPassPrograms& programs, const GpuProgramParameters* parameters,
                                 const ShaderPropertySheet* properties);
    void PresentOrSend(bool toDisplays, int displayMask);
    static void CopyStatsCounters(GfxDeviceStats& destination, const GfxDeviceStats& source);
    static VertexDeclaration* CreateDeclarationEntry(void* owner, const VertexChannelsLayout& layout);
    static void DestroyDeclarationEntry(void* owner, VertexDeclaration* declaration);

    GfxDevice* m_RealDevice = nullptr;
    GfxDeviceWorker* m_Worker = nullptr;
    int m_CreationFlags;
    bool m_Threaded;
    bool m_Queueing;
    DisplayListRecordingContext m_Contexts[2];
    DisplayListRecordingContext* m_CurrentContext = &m_Contexts[0];
    StreamRingBuffer* m_CurrentStream = &m_Contexts[0].stream;
    StreamRingBuffer m_DiscardStream;

    static constexpr int kBlendTableSize = 16;
    static constexpr int kDepthTableSize = 18;
    static constexpr int kRasterTableSize = 3;
    ClientBlendState* m_BlendTable[kBlendTableSize] = {};
    ClientDepthState* m_DepthTable[kDepthTableSize] = {};
    ClientRasterState* m_RasterTable[kRasterTableSize] = {};
    StateMap<ClientBlendState, BlendStateDesc> m_BlendStates;
    StateMap<ClientDepthState, DepthStateDesc> m_DepthStates;
    StateMap<ClientStencilState, StencilStateDesc> m_StencilStates;
    StateMap<ClientRasterState, RasterStateDesc> m_RasterStates;
    VertexDeclarationCache m_VertexDeclarations;

    mutable BuiltinTransformState m_Transform;
    RectInt m_Viewport;
    RectInt m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    ClientRenderSurface* m_ActiveColor[kMaxColorRenderTargets] = {};
    ClientRenderSurface* m_ActiveDepth = nullptr;
    int m_ActiveColorCount = 0;
    int m_ActiveCubeFace = -1;
    bool m_RandomWriteTargets = false;
    int m_OwnershipCount = 0;
    uint32_t m_OpenedDisplays = 0; // bit d: display d's output was opened
    uint32_t m_FenceCounter = 0;
    uint32_t m_PresentCounter = 0;
    bool m_PresentPending = false;
    int m_ActiveGPUIndex = 0;
    double m_WriterStallAtFrameStart = 0.0;
    dynamic_array<uint8_t> m_ParameterScratch{kMemGfxThread};
    int m_RecordingDepth = 0;
    // The lists the recording calls (each with the reference its call took).
    dynamic_array<GfxDisplayList*> m_RecordingInnerLists{kMemGfxDevice};
    // The global sheet of the pass being bound (SetShadersFromSheets), for a recording's patches.
    const ShaderPropertySheet* m_ShaderGlobalSheet = nullptr;
};

// Installs the client as the device layer's client creator (SetGfxClientDeviceCreator). A request with flag 1
// still makes the back-end directly (threading mode 0) until the worker thread exists; one without flags 1 and 4
// gets an unthreaded client (mode 2).
void RegisterGfxDeviceClient();
// At least 32-byte aligned; its ring's positions, each on a cache line of its own, make it more.
static_assert(alignof(GfxDeviceClient) >= 32);
GfxDevice* CreateGfxDeviceClient(GfxRendererKind kind, int flags);
