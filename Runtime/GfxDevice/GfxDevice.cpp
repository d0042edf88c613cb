#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/PerformanceTicks.h"
#include "Runtime/Foundation/Utilities/TimeSinceStartup.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <numeric>

namespace {
// IDs 1 to 10 are never handed out; counters are process-wide because textures are made on loading threads too.
std::atomic<TextureID> g_TextureIDCounter{10};
std::atomic<ComputeBufferID> g_ComputeBufferIDCounter{0};

GfxDeviceExternals g_Externals;

const BuiltinMatrixParams kNoBuiltinMatrixParams = {};

constexpr int kSurfaceAlignment = 16;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
// +Z and +X as four unsigned normalised bytes (x in the low byte).
constexpr uint32_t kUnitZ = 0x00FF0000u;
constexpr uint32_t kUnitX = 0x000000FFu;
constexpr int kAsyncUploadWaitSliceMs = 2;

void DescribeSurface(RenderSurface& surface, TextureID texture, int width, int height, int depth, int samples,
                     int dimension, uint32_t flags)
{
    surface.textureID = texture;
    surface.width = width;
    surface.height = height;
    surface.depth = depth;
    surface.samples = samples;
    surface.flags = flags;
    surface.dimension = dimension;
    surface.backBuffer = 0;
}

uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t power = 1;
    while (power < value && power < 0x80000000u)
        power <<= 1;
    return power;
}
} // namespace

void SetGfxDeviceExternals(const GfxDeviceExternals& externals)
{
    g_Externals = externals;
}

const GfxDeviceExternals& GetGfxDeviceExternals()
{
    return g_Externals;
}

bool DrawRangeFitsBuffers(const DrawBufferRange& range, bool indexed, uint64_t indexBytes, uint64_t vertexCapacity)
{
    if (indexed) {
        if (range.firstIndexByte % sizeof(uint16_t) != 0 ||
            uint64_t(range.firstIndexByte) + uint64_t(range.indexCount) * sizeof(uint16_t) > indexBytes)
            return false;
        return uint64_t(range.baseVertex) + range.firstVertex + range.vertexCount <= vertexCapacity;
    }
    return uint64_t(range.firstVertex) + range.vertexCount <= vertexCapacity;
}

int GetPrimitiveCount(int count, int topology)
{
    switch (topology) {
    case kPrimitiveTriangles:
        return count / 3;
    case kPrimitiveTriangleStrip:
        return std::max(count - 2, 0);
    case kPrimitiveQuads:
        return count / 4 * 2;
    case kPrimitiveLines:
        return count / 2;
    case kPrimitiveLineStrip:
        return std::max(count - 1, 0);
    case kPrimitivePoints:
        return count;
    default:
        return 0;
    }
}

bool operator==(const BlendStateDesc& a, const BlendStateDesc& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}
bool operator==(const DepthStateDesc& a, const DepthStateDesc& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}
bool operator==(const StencilStateDesc& a, const StencilStateDesc& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}
bool operator==(const RasterStateDesc& a, const RasterStateDesc& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

const BuiltinMatrixParams& GfxDevice::GetNoBuiltinMatrixParams()
{
    return kNoBuiltinMatrixParams;
}

void GfxDevice::ReportSetShadersMainThreadOnThreadableDevice()
{
    ORBEL_ERROR("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

GfxDevice::GfxDevice() : m_FillJobs(kMemGfxDevice), m_FillJobHandles(kMemDynamicArray)
{
    for (const BuiltinMatrixParams*& params : m_BuiltinMatrixParams)
        params = &kNoBuiltinMatrixParams;
}

GfxDevice::~GfxDevice()
{
    DeleteWithLabel(m_Immediate, kMemGfxDevice);
    ReleaseBatchFillGroups();
    FinishAllBufferFillJobs();
    ReleaseDynamicGeometryBuffer();
    m_IndexBuffers.Clear();
    m_VertexBuffers.Clear();
    for (bool color : {true, false}) {
        RenderSurface*& surface = BackBufferSlot(color);
        FreeWithLabel(surface, kMemGfxDevice);
        surface = nullptr;
    }
}

// State objects and basic state.

void GfxDevice::InvalidateState()
{
    if (m_Immediate)
        m_Immediate->ResetVertex();
    m_UserBackfaceMode = false;
    m_CullModeOverride = kCullUnknown;
}

void GfxDevice::BeforePluginRender()
{
    InvalidateState();
}

void GfxDevice::AfterPluginRender()
{
    InvalidateState();
}

int GfxDevice::GetApiLevel() const
{
    return 0;
}

void GfxDevice::SetMaxBufferedFrames(int frames)
{
    m_MaxBufferedFrames = frames;
}

void GfxDevice::SetFlipProjectionY(bool flip)
{
    if (flip == m_FlipProjectionY)
        return;
    m_FlipProjectionY = flip;
    m_BuiltinParamValues.GetWritableVectorParam(kShaderVecProjectionParams).x = flip ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    projection[5] = -projection[5];
    projection[13] = -projection[13];
}

void GfxDevice::RenderTargetBarrier()
{
}

void GfxDevice::SetStencilRef(int stencilRef)
{
    m_StencilRef = stencilRef;
}

bool GfxDevice::IsThreadedClient() const
{
    return false;
}

void GfxDevice::SetShadersFromSheets(const ShaderPassPrograms& programs, const GpuProgramParameters& parameters,
                                     const ShaderPropertySheet*, const ShaderPropertySheet*)
{
    SetShadersPrepared(programs, parameters);
}

void GfxDevice::SetShadersPrepared(const ShaderPassPrograms&, const GpuProgramParameters&)
{
}

void GfxDevice::AttachToThread(bool)
{
}

// Transforms.

void GfxDevice::SetWorldMatrixWithFlags(const float matrix[16], int transformType)
{
    SetWorldMatrix(matrix);
    SetInvertedWinding((transformType & kOddNegativeScaleTransform) != 0);
}

void GfxDevice::AdjustProjectionMatrixForDevice(Matrix4x4f& matrix, bool keep, bool flipY)
{
    if (keep)
        return;
    if (flipY) {
        for (int column = 0; column < 4; ++column)
            matrix.Get(1, column) = -matrix.Get(1, column);
    }
    // Clip-space depth -w..w becomes 0..w: row 2 turns into the mean of rows 2 and 3.
    for (int column = 0; column < 4; ++column) {
        double mean =
            0.5 * static_cast<double>(matrix.Get(2, column)) + 0.5 * static_cast<double>(matrix.Get(3, column));
        matrix.Get(2, column) = static_cast<float>(mean);
    }
}

void GfxDevice::SetLODFade(float fade)
{
    double steps = std::floor(16.0 * static_cast<double>(fade));
    float quantized = static_cast<float>(std::min(steps, 15.0) / 16.0);
    m_BuiltinParamValues.SetVectorParam(kShaderVecLODFade, Vector4f(fade, quantized, 0.0f, 0.0f));
}

// Textures and programs.

void GfxDevice::SetPerDrawPropertiesCopied(const ShaderPropertySheet& properties)
{
    SetPerDrawProperties(properties);
}

GpuProgram* GfxDevice::CreateGpuProgram(int programType, const void* compiledData, size_t dataSize,
                                        GpuProgramInfo& info)
{
    return CreateGpuProgramForType(programType, compiledData, dataSize, info);
}

void GfxDevice::DeleteGpuProgram(GpuProgram* program)
{
    delete program;
}

int GfxDevice::GetConstantBufferIndex(const char*, int)
{
    return -1;
}

// Buffers and drawing.

GfxBuffer* GfxDevice::CreateIndexBuffer()
{
    return nullptr;
}

GfxBuffer* GfxDevice::CreateVertexBuffer()
{
    return nullptr;
}

void GfxDevice::UpdateBuffer(GfxBuffer*, int, int, size_t, const void*, uint32_t)
{
}

void* GfxDevice::BeginBufferWrite(GfxBuffer*, size_t, size_t)
{
    return nullptr;
}

void GfxDevice::EndBufferWrite(GfxBuffer*, size_t)
{
}

void GfxDevice::DeleteBuffer(GfxBuffer*)
{
}

VertexDeclaration* GfxDevice::GetVertexDeclaration(const VertexChannelsLayout&)
{
    return nullptr;
}

void GfxDevice::DrawBufferRanges(GfxBuffer*, const VertexStreamSource*, int, const DrawBufferRange*, int,
                                 VertexDeclaration*, const ShaderChannelMap&)
{
}

GfxDevice::FillJobSlot* GfxDevice::FillJobSlotFor(uint32_t handle)
{
    const size_t index = handle & VersionedHandlePool::kIndexMask;
    if (index >= m_FillJobs.size())
        m_FillJobs.resize_initialized(index + 1, FillJobSlot{});
    return &m_FillJobs[index];
}

void GfxDevice::QueueBufferFillJobs(JobFunction job, BufferFillJob* jobs, int count)
{
    if (!job || !jobs)
        return;
    for (int index = 0; index < count; ++index) {
        BufferFillJob& description = jobs[index];
        FillJobSlot& slot = *FillJobSlotFor(description.handle);
        BufferFillJobOutput empty;
        BufferFillJobOutput& output = description.output ? *description.output : empty;
        output.vertexData = nullptr;
        output.indexData = nullptr;
        if (description.vertexBuffer) {
            output.vertexData =
                BeginBufferWrite(description.vertexBuffer, description.vertexOffset, description.vertexBytes);
            if (output.vertexData) {
                slot.vertexBuffer = description.vertexBuffer;
                slot.vertexBytes = description.vertexBytes;
            }
        }
        output.vertexSize = description.vertexBytes;
        if (description.indexBuffer) {
            output.indexData = BeginBufferWrite(description.indexBuffer, description.indexOffset, description.indexBytes);
            if (output.indexData) {
                slot.indexBuffer = description.indexBuffer;
                slot.indexBytes = description.indexBytes;
            }
        }
        output.indexSize = description.indexBytes;
        // A job without an output record has nowhere to write.
        if (description.output)
            SubmitJobAfter(slot.fence, job, description.output, description.fence);
    }
}

void GfxDevice::QueueDynamicBufferFillJobs(JobFunction job, BufferFillJob* jobs, int count, int topology,
                                           DynamicGeometryChunkHandle& chunkHandle)
{
    if (!job || !jobs || count <= 0)
        return;
    uint64_t stride = 1;
    uint64_t vertexBytes = 0;
    uint64_t indexCount = 0;
    for (int index = 0; index < count; ++index) {
        if (jobs[index].vertexStride)
            stride = std::lcm(stride, uint64_t(jobs[index].vertexStride));
        if (stride > std::numeric_limits<uint32_t>::max())
            return;
        const uint64_t jobStride = jobs[index].vertexStride;
        if (jobStride)
            vertexBytes = (vertexBytes + jobStride - 1) / jobStride * jobStride;
        vertexBytes += jobStride * jobs[index].vertexCount;
        indexCount += jobs[index].indexCount;
    }
    const uint64_t vertexCount = (vertexBytes + stride - 1) / stride;
    if (vertexCount > std::numeric_limits<uint32_t>::max() || indexCount > std::numeric_limits<uint32_t>::max())
        return;
    if (vertexCount || indexCount) {
        if (DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer())
            buffer->GetChunk(static_cast<uint32_t>(stride), static_cast<uint32_t>(vertexCount),
                             static_cast<uint32_t>(indexCount), topology, chunkHandle);
        m_FillJobChunk = chunkHandle;
    }
    FillJobSlot& slot = *FillJobSlotFor(jobs[0].handle);
    const bool gotMemory = chunkHandle.vertexData || chunkHandle.indexData;
    if (gotMemory) {
        slot.vertexCount = static_cast<uint32_t>(vertexCount);
        slot.indexCount = static_cast<uint32_t>(indexCount);
    }

    dynamic_array<JobListEntry> entries(kMemTempAlloc);
    entries.reserve(static_cast<size_t>(count));
    size_t offset = 0;
    size_t indexOffset = 0;
    for (int index = 0; index < count; ++index) {
        const BufferFillJob& description = jobs[index];
        if (gotMemory && description.vertexStride)
            offset = (offset + description.vertexStride - 1) / description.vertexStride * description.vertexStride;
        if (BufferFillJobOutput* output = description.output) {
            output->vertexData = chunkHandle.vertexData && description.vertexCount
                                     ? static_cast<uint8_t*>(chunkHandle.vertexData) + offset
                                     : nullptr;
            output->indexData =
                chunkHandle.indexData && description.indexCount ? chunkHandle.indexData + indexOffset : nullptr;
            output->vertexSize = description.vertexCount;
            output->indexSize = description.indexCount;
            entries.push_back(JobListEntry{job, output});
        }
        offset += size_t(description.vertexStride) * description.vertexCount;
        indexOffset += description.indexCount;
    }
    SubmitJobListAfter(slot.fence, entries.data(), static_cast<unsigned int>(entries.size()), jobs[0].fence);
}

void GfxDevice::CompleteFillJobSlot(FillJobSlot& slot)
{
    // Waited for in every case: a job must not write after its memory was handed back.
    WaitForJobTicket(slot.fence);
    if (slot.vertexBuffer || slot.indexBuffer) {
        if (slot.vertexBuffer)
            EndBufferWrite(slot.vertexBuffer, slot.vertexBytes);
        if (slot.indexBuffer)
            EndBufferWrite(slot.indexBuffer, slot.indexBytes);
        slot.vertexBuffer = nullptr;
        slot.indexBuffer = nullptr;
    } else if (slot.vertexCount || slot.indexCount) {
        DynamicGeometryBuffer* buffer = m_DynamicGeometryBuffer;
        if (buffer && buffer->IsHandleValid(m_FillJobChunk)) {
            buffer->ReleaseChunk(m_FillJobChunk, slot.vertexCount, slot.indexCount);
            m_FillJobChunk.Reset();
        }
    }
    slot.vertexCount = 0;
    slot.indexCount = 0;
}

void GfxDevice::FinishBufferFillJob(uint32_t fillJobHandle)
{
    if (!m_FillJobHandles.IsValid(fillJobHandle))
        return;
    m_FillJobHandles.FreeHandle(fillJobHandle);
    const size_t index = fillJobHandle & VersionedHandlePool::kIndexMask;
    if (index < m_FillJobs.size())
        CompleteFillJobSlot(m_FillJobs[index]);
}

JobTicket GfxDevice::GetBufferFillJobFence(uint32_t fillJobHandle) const
{
    const size_t index = fillJobHandle & VersionedHandlePool::kIndexMask;
    if (!m_FillJobHandles.IsValid(fillJobHandle) || index >= m_FillJobs.size())
        return JobTicket();
    return m_FillJobs[index].fence;
}

void GfxDevice::FinishAllBufferFillJobs()
{
    for (FillJobSlot& slot : m_FillJobs)
        CompleteFillJobSlot(slot);
    m_FillJobHandles.FreeAll();
}

void GfxDevice::AddStaticBatchStats(int triangles, int vertices, int batchedCalls)
{
    m_Stats.AddBatch(m_Stats.staticBatching, triangles, vertices, batchedCalls);
}

void GfxDevice::AddDynamicBatchStats(int triangles, int vertices, int batchedCalls)
{
    m_Stats.AddBatch(m_Stats.dynamicBatching, triangles, vertices, batchedCalls);
}

void GfxDevice::CountSetPassCall()
{
    ++m_Stats.setPassCalls;
}

void GfxDevice::ReleaseSharedData(SharedGfxData* data, int label)
{
    if (data && data->Release())
        DeleteWithLabel(data, label);
}

void GfxDevice::ReleaseTextureData(SharedGfxData* data)
{
    ReleaseSharedData(data, kMemTexture);
}

void GfxDevice::ReleaseSharedJobData(SharedGfxData* data)
{
    ReleaseSharedData(data, kMemTempJobAlloc);
}

// Skinning and render targets.

GpuSkinningInfo* GfxDevice::CreateGpuSkinningInfo()
{
    return nullptr;
}

void GfxDevice::DeleteGpuSkinningInfo(GpuSkinningInfo*)
{
}

void GfxDevice::UpdateSkinBonePoses(GpuSkinningInfo*, const Matrix4x4f*, int)
{
}

void GfxDevice::SkinOnGpu(const VertexStreamSource&, GfxBuffer*, GpuSkinningInfo*, GfxBuffer*, int, int, uint32_t, bool)
{
}

RenderSurface* GfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                   int dimension, int colorFormat, uint32_t flags)
{
    RenderSurface* surface = AllocRenderSurface(true);
    if (!surface)
        return nullptr;
    DescribeSurface(*surface, texture, width, height, depth, samples, dimension, flags);
    if (!CreateColorSurfacePlatform(surface, colorFormat))
        surface->flags |= kSurfaceCreateNeverUsed;
    return surface;
}

RenderSurface* GfxDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension,
                                                   int depthFormat, uint32_t flags)
{
    RenderSurface* surface = AllocRenderSurface(false);
    if (!surface)
        return nullptr;
    DescribeSurface(*surface, texture, width, height, 1, samples, dimension, flags);
    if (!CreateDepthSurfacePlatform(surface, depthFormat))
        surface->flags |= kSurfaceCreateNeverUsed;
    return surface;
}

void GfxDevice::DestroyRenderSurface(RenderSurface*& surface)
{
    if (!surface || surface->backBuffer)
        return;
    DestroyRenderSurfacePlatform(surface);
    FreeRenderSurface(surface);
    surface = nullptr;
}

void GfxDevice::ResolveDepthIntoTexture(RenderSurface*, RenderSurface*)
{
}

void GfxDevice::ClearSurfaceMarks()
{
}

void GfxDevice::ClearSurfaceMark(RenderSurface*)
{
}

int GfxDevice::GetCurrentTargetWidth() const
{
    RenderSurface* surface = GetActiveRenderColorSurface(0);
    return surface ? surface->width : 0;
}

int GfxDevice::GetCurrentTargetHeight() const
{
    RenderSurface* surface = GetActiveRenderColorSurface(0);
    return surface ? surface->height : 0;
}

RenderSurface* GfxDevice::GetBackBufferColorSurface()
{
    return m_BackBufferColor;
}

RenderSurface* GfxDevice::GetBackBufferDepthSurface()
{
    return m_BackBufferDepth;
}

void GfxDevice::SetBackBufferSurfaces(const RenderSurface* color, const RenderSurface* depth)
{
    for (bool isColor : {true, false}) {
        const RenderSurface* source = isColor ? color : depth;
        if (!source)
            continue;
        RenderSurface*& slot = BackBufferSlot(isColor);
        if (!slot)
            slot = AllocRenderSurface(isColor);
        if (!slot)
            continue;
        CopyRenderSurface(slot, source);
        slot->backBuffer = 1;
    }
}

RenderSurface* GfxDevice::AllocRenderSurface(bool color)
{
    size_t size = std::max(GetRenderSurfaceSize(color), sizeof(RenderSurface));
    void* block = AllocateWithLabel(size, kMemGfxDevice, kSurfaceAlignment, __FILE__, __LINE__);
    if (!block)
        return nullptr;
    std::memset(block, 0, size);
    RenderSurface* surface = static_cast<RenderSurface*>(block);
    surface->colorSurface = color ? 1 : 0;
    surface->samples = 1;
    return surface;
}

void GfxDevice::FreeRenderSurface(RenderSurface* surface)
{
    FreeWithLabel(surface, kMemGfxDevice);
}

void GfxDevice::CopyRenderSurface(RenderSurface* destination, const RenderSurface* source)
{
    if (!destination || !source || destination == source)
        return;
    // Both records are of the source's kind and were made by this device, so they have that size.
    std::memcpy(destination, source, std::max(GetRenderSurfaceSize(source->colorSurface != 0), sizeof(RenderSurface)));
}

bool GfxDevice::IsRenderTextureSizeSupported(int width, int height, int, int) const
{
    int maximum = GetGpuCaps().maxRenderTextureSize;
    return width <= maximum && height <= maximum;
}

// Texture upload.

TextureID AllocateTextureID()
{
    return g_TextureIDCounter.fetch_add(1) + 1;
}

TextureID GfxDevice::CreateTextureID()
{
    return AllocateTextureID();
}

void GfxDevice::FreeTextureID(TextureID)
{
}

void GfxDevice::RegisterNativeTexture(TextureID texture, void* nativeTexture, intptr_t)
{
    TextureIdMap::Update(texture, nativeTexture);
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    TextureIdMap::Remove(texture);
}

void GfxDevice::CreateSparseTexture(TextureID, int, int, int, int, int, int& tileWidth, int& tileHeight)
{
    tileWidth = 1;
    tileHeight = 1;
}

void GfxDevice::UploadSparseTextureTile(TextureID, int, int, int, const uint8_t*, size_t, int)
{
}

// Frames, device state and threads.

void GfxDevice::PresentFrameToDisplays(int)
{
    PresentFrame();
}

void GfxDevice::ResetDynamicGeometryForFrame(int frame)
{
    if (DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer())
        buffer->ResetForFrame(frame);
}

bool GfxDevice::HandleInvalidState()
{
    return true;
}

void GfxDevice::ResetDynamicResources()
{
}

uint32_t GfxDevice::InsertCPUFence()
{
    return 0;
}

uint32_t GfxDevice::GetNextCPUFence()
{
    return 0;
}

void GfxDevice::WaitOnCPUFence(uint32_t)
{
}

void GfxDevice::AcquireThreadOwnership()
{
}

void GfxDevice::ReleaseThreadOwnership()
{
}

// Immediate mode, display lists, readback.

ImmediateModeBatch& GfxDevice::GetImmediateBatch()
{
    if (!m_Immediate)
        m_Immediate = NewWithLabel<ImmediateModeBatch>(kMemGfxDevice, *this);
    return *m_Immediate;
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    GetImmediateBatch().Vertex(x, y, z);
}
void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    GetImmediateBatch().Normal(x, y, z);
}
void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    GetImmediateBatch().Color(r, g, b, a);
}
void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    GetImmediateBatch().TexCoordAll(x, y, z);
}
void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    GetImmediateBatch().TexCoord(unit, x, y, z);
}
void GfxDevice::ImmediateBegin(int topology, const ShaderChannelMap* channels)
{
    GetImmediateBatch().Begin(topology, channels);
}
void GfxDevice::ImmediateEnd()
{
    GetImmediateBatch().End();
}

bool GfxDevice::BeginDisplayListRecording()
{
    return false;
}

bool GfxDevice::EndDisplayListRecording(DisplayList**, bool)
{
    return false;
}

void GfxDevice::NoOpSlot()
{
}

void GfxDevice::MakeContextCurrent(void*)
{
}

// Statistics and debug names.

void GfxDevice::ResetFrameStats()
{
    m_Stats.ResetCounters();
}

void GfxDevice::BeginFrameStats()
{
    m_Stats.recording = true;
    m_Stats.frameStartTime = GetTimeSinceStartup();
}

void GfxDevice::EndFrameStats()
{
    m_Stats.recording = false;
    m_Stats.renderTime += GetTimeSinceStartup() - m_Stats.frameStartTime;
}

void GfxDevice::SaveFrameStats()
{
    m_SavedStats = m_Stats;
}

void GfxDevice::RestoreFrameStats()
{
    m_Stats = m_SavedStats;
}

void GfxDevice::SynchronizeStats()
{
}

void GfxDevice::SetDepthBiasOverride(float bias, float slopeBias)
{
    m_DepthBiasOverride = bias;
    m_SlopeDepthBiasOverride = slopeBias;
}

void GfxDevice::SetTextureName(TextureID, const char*)
{
}
void GfxDevice::SetRenderSurfaceName(RenderSurface*, const char*)
{
}
void GfxDevice::SetBufferName(GfxBuffer*, const char*)
{
}
void GfxDevice::SetGpuProgramName(GpuProgram*, const char*)
{
}
void GfxDevice::ResetBufferBindings()
{
}
void GfxDevice::SubmitQueuedCommands()
{
}

int GfxDevice::GetDefaultRTFormat() const
{
    return kRTFormatARGB32;
}

int GfxDevice::GetDefaultHDRRTFormat() const
{
    return kRTFormatARGBHalf;
}

// Native plug-ins and compute.

void* GfxDevice::GetNativeGfxDevice()
{
    return nullptr;
}

void* GfxDevice::GetNativeTexturePointer(TextureID)
{
    return nullptr;
}

void GfxDevice::IssuePluginEvent(int eventID)
{
    if (g_Externals.issuePluginRenderEvent)
        g_Externals.issuePluginRenderEvent(eventID);
}

void GfxDevice::IssuePluginEventCallback(void (*callback)(int eventID), int eventID)
{
    if (!callback)
        return;
    BeforePluginRender();
    callback(eventID);
    AfterPluginRender();
}

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    return g_ComputeBufferIDCounter.fetch_add(1) + 1;
}

void GfxDevice::FreeComputeBufferID(ComputeBufferID)
{
}
void GfxDevice::SetComputeBufferData(ComputeBufferID, const void*, size_t)
{
}
void GfxDevice::GetComputeBufferData(ComputeBufferID, void*, size_t)
{
}
void GfxDevice::CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, uint32_t)
{
}
void GfxDevice::SetRandomWriteTargetTexture(int, TextureID)
{
}
void GfxDevice::SetRandomWriteTargetBuffer(int, ComputeBufferID)
{
}
void GfxDevice::ClearRandomWriteTargets()
{
}

bool GfxDevice::HasRandomWriteTargets() const
{
    return false;
}

void* GfxDevice::CreateComputeProgram(const uint8_t*, size_t)
{
    return nullptr;
}

void GfxDevice::DestroyComputeProgram(void*&)
{
}
void GfxDevice::ResolveComputeProgramResources(void*, ComputeShaderKernel&, std::vector<ComputeShaderCB>&,
                                               std::vector<ComputeResolvedParam>&, bool)
{
}
void GfxDevice::CreateComputeConstantBuffers(int, const uint32_t*, void**)
{
}
void GfxDevice::DestroyComputeConstantBuffers(int, void**)
{
}
void GfxDevice::CreateComputeBuffer(ComputeBufferID, size_t, size_t, uint32_t)
{
}
void GfxDevice::DestroyComputeBuffer(ComputeBufferID)
{
}
void GfxDevice::SetComputeProgramUniform(void*, const ComputeResolvedParam&, size_t, const void*)
{
}
void GfxDevice::UpdateComputeConstantBuffers(int, void**, uint32_t, size_t, const uint8_t*, const uint32_t*,
                                             const uint32_t*, const int*)
{
}
void GfxDevice::UpdateComputeResources(int, const uint32_t*, const TextureID*, int, const uint32_t*, int, const int*,
                                       const ComputeBufferID*, int, const uint32_t*, const int*)
{
}
void GfxDevice::ForgetComputeBuffer(ComputeBufferID)
{
}
void GfxDevice::DispatchComputeProgram(void*, int, int, int)
{
}
void GfxDevice::DrawNullGeometry(int, int, int)
{
}
void GfxDevice::DrawNullGeometryIndirect(int, ComputeBufferID, uint32_t)
{
}

// Stereo, VR, displays, asynchronous upload, context data.

void GfxDevice::SetStereoTarget(int)
{
}

void GfxDevice::RunVRDeviceEvent(int value)
{
    if (g_Externals.runVRDeviceEvent)
        g_Externals.runVRDeviceEvent(value);
}

void GfxDevice::RunVRFrameSubmit(int value)
{
    if (g_Externals.runVRFrameSubmit)
        g_Externals.runVRFrameSubmit(value);
}

void GfxDevice::RunVRPluginCall(int value)
{
    if (g_Externals.runVRPluginCall)
        g_Externals.runVRPluginCall(value);
}

int GfxDevice::GetActiveGPUCount() const
{
    return 1;
}

int GfxDevice::GetActiveGPUIndex() const
{
    return 0;
}

bool GfxDevice::ActivateDisplay(int)
{
    return false;
}

bool GfxDevice::SetDisplayTarget(int)
{
    return false;
}

void GfxDevice::ProcessAsyncUploads(int timeSliceMs, int bufferSizeMB)
{
    if (g_Externals.runAsyncUploads)
        g_Externals.runAsyncUploads(timeSliceMs, bufferSizeMB);
}

bool GfxDevice::WaitForAsyncUpload(uint32_t, uint32_t command0, uint32_t command1, int bufferSizeMB)
{
    // Without the upload manager nothing is queued, so there is nothing to wait for.
    if (!g_Externals.isAsyncUploadDone || !g_Externals.runAsyncUploads)
        return true;
    while (!g_Externals.isAsyncUploadDone(command0, command1))
        g_Externals.runAsyncUploads(kAsyncUploadWaitSliceMs, bufferSizeMB);
    return true;
}

void GfxDevice::CopyContextDataFrom(const GfxDevice& other)
{
    m_BuiltinParamValues = other.m_BuiltinParamValues;
}

void GfxDevice::ExecuteAfterFence(void (*callback)(void* userData), void* userData, JobTicket* fence)
{
    if (fence)
        WaitForJobTicket(*fence);
    if (callback)
        callback(userData);
}

// Shared helpers.

DynamicGeometryBuffer* GfxDevice::GetDynamicGeometryBuffer()
{
    if (!m_DynamicGeometryBuffer)
        m_DynamicGeometryBuffer = CreateDynamicGeometryBuffer();
    return m_DynamicGeometryBuffer;
}

void GfxDevice::ReleaseDynamicGeometryBuffer()
{
    DeleteWithLabel(m_DynamicGeometryBuffer, kMemGfxDevice);
    m_DynamicGeometryBuffer = nullptr;
}

GfxBuffer* GfxDevice::GetDefaultVertexStream(int kind, int vertexCount, uint32_t& stride)
{
    stride = kDefaultVertexStreamStride;
    if (kind < 0 || kind >= kDefaultStreamKindCount)
        return nullptr;
    GfxBuffer*& buffer = m_DefaultVertexStreams[kind];
    if (!buffer)
        buffer = CreateVertexBuffer();
    if (!buffer)
        return nullptr;
    uint32_t count = static_cast<uint32_t>(std::max(vertexCount, 1));
    if (buffer->GetBufferSize() < static_cast<uint64_t>(count) * kDefaultVertexStreamStride)
        FillDefaultVertexStream(kind, buffer, NextPowerOfTwo(count));
    return buffer;
}

void GfxDevice::FillDefaultVertexStream(int kind, GfxBuffer* buffer, uint32_t elementCount)
{
    uint32_t first = kOpaqueWhite;
    uint32_t second = 0;
    if (kind == kDefaultStreamNormalTangent) {
        bool bgra = GetGpuCaps().needsBGRAVertexColors;
        first = bgra ? kUnitX : kUnitZ;
        second = bgra ? kUnitZ : kUnitX;
    }
    size_t bytes = static_cast<size_t>(elementCount) * kDefaultVertexStreamStride;
    uint32_t* words = static_cast<uint32_t*>(AllocateWithLabel(bytes, kMemTempAlloc, 16, __FILE__, __LINE__));
    if (!words)
        return;
    for (uint32_t element = 0; element < elementCount; ++element) {
        words[element * 2] = first;
        words[element * 2 + 1] = second;
    }
    UpdateBuffer(buffer, kGfxBufferUsageStatic, 1, bytes, words, 0);
    FreeWithLabel(words, kMemTempAlloc);
}

void GfxDevice::AddBufferToList(GfxBuffer& buffer)
{
    (buffer.GetKind() == kGfxBufferIndex ? m_IndexBuffers : m_VertexBuffers).Add(buffer);
}

void GfxDevice::RemoveBufferFromList(GfxBuffer& buffer)
{
    (buffer.GetKind() == kGfxBufferIndex ? m_IndexBuffers : m_VertexBuffers).Remove(buffer);
}

void GfxDevice::ReleaseDynamicBuffers()
{
    auto releaseDynamic = [](GfxBuffer& buffer) {
        if (buffer.GetUsage() == kGfxBufferUsageDynamic || buffer.GetUsage() == kGfxBufferUsageStream)
            buffer.Release();
    };
    m_IndexBuffers.ForEach(releaseDynamic);
    m_VertexBuffers.ForEach(releaseDynamic);
}

void GfxDevice::ReleaseAllBuffers()
{
    auto release = [](GfxBuffer& buffer) { buffer.Release(); };
    m_IndexBuffers.ForEach(release);
    m_VertexBuffers.ForEach(release);
}

void GfxDevice::ReleaseCommonResources()
{
    // Chunks and their buffers go back while the back-end's own operations still answer.
    if (m_Immediate) {
        m_Immediate->End();
        DeleteWithLabel(m_Immediate, kMemGfxDevice);
        m_Immediate = nullptr;
    }
    ReleaseBatchFillGroups();
    FinishAllBufferFillJobs();
    ReleaseDynamicGeometryBuffer();
    for (GfxBuffer*& stream : m_DefaultVertexStreams) {
        if (stream)
            DeleteBuffer(stream);
        stream = nullptr;
    }
}

RectInt FlipRectForBackBuffer(const RectInt& rect, int targetHeight)
{
    // Order the two edges first, so that a negative height flips as well.
    int64_t top = static_cast<int64_t>(targetHeight) - rect.y - rect.height;
    int64_t bottom = static_cast<int64_t>(targetHeight) - rect.y;
    if (top > bottom)
        std::swap(top, bottom);
    RectInt flipped = rect;
    int64_t y = std::max<int64_t>(top, 0);
    flipped.y = static_cast<int32_t>(y);
    flipped.height = static_cast<int32_t>(std::max<int64_t>(bottom - y, 0));
    return flipped;
}

void ReloadGfxResources(uint32_t flags)
{
    const GfxDeviceExternals& externals = GetGfxDeviceExternals();
    if ((flags & kReloadTextures) && externals.reloadAllTextures)
        externals.reloadAllTextures(true, true);
    if (flags & kReloadShaders)
        ORBEL_ERROR("Cannot reload shaders on this platform");
    if ((flags & kReleaseRenderTextures) && externals.releaseAllRenderTextures)
        externals.releaseAllRenderTextures();
}
