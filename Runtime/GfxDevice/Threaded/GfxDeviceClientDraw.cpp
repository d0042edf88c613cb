// The client's programs and pass binding, draws, batches, immediate mode and read-back.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/ShaderPassPrograms.h"
#include "Runtime/GfxDevice/Threaded/ClientDynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <algorithm>

namespace {
// OpenGL-family programs hold every stage in one program of this kind, bound at the vertex stage.
constexpr int kCombinedProgramStage = 6;
constexpr int kVertexStage = 1;
constexpr int kFragmentStage = 2;
// Draws take few streams; more than this go through a heap array.
constexpr int kLocalStreams = 16;
} // namespace

// Textures and programs.

void GfxDeviceClient::SetTextures(int shaderStage, int count, const GfxTextureBinding* textures)
{
    if (!Queues<kGfxCmdSetTextures>())
        return m_RealDevice->SetTextures(shaderStage, count, textures);
    const uint32_t bindings = textures ? static_cast<uint32_t>(std::max(count, 0)) : 0;
    if (!FitsInline(size_t(bindings) * sizeof(GfxTextureBinding), "SetTextures"))
        return;
    Begin<kGfxCmdSetTextures>().Int(shaderStage).Word(bindings);
    void* place = Stream().ReserveWrite(bindings * sizeof(GfxTextureBinding), 4);
    if (bindings)
        std::memcpy(place, textures, bindings * sizeof(GfxTextureBinding));
    Finish<kGfxCmdSetTextures>();
}

void GfxDeviceClient::SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel,
                                       float mipBias, bool hasMipMaps, int colorSpace, int depthSampling)
{
    if (!Queues<kGfxCmdSetTextureParams>())
        return m_RealDevice->SetTextureParams(texture, dimension, filter, wrap, anisoLevel, mipBias, hasMipMaps,
                                              colorSpace, depthSampling);
    Begin<kGfxCmdSetTextureParams>()
        .Int(texture)
        .Int(dimension)
        .Int(filter)
        .Int(wrap)
        .Int(anisoLevel)
        .Float(mipBias)
        .Byte(hasMipMaps)
        .Int(colorSpace)
        .Int(depthSampling);
    Finish<kGfxCmdSetTextureParams>();
}

void GfxDeviceClient::SetPerDrawProperties(const ShaderPropertySheet& properties)
{
    if (!Queues<kGfxCmdSetPerDrawProperties>())
        return m_RealDevice->SetPerDrawProperties(properties);
    const ShaderPropertyLookup* lookup = GetShaderPropertyLookup();
    const size_t size = lookup ? lookup->GetFlatSheetSize(properties) : 0;
    if (!FitsInline(size, "SetPerDrawProperties"))
        return;
    Begin<kGfxCmdSetPerDrawProperties>().Word(static_cast<uint32_t>(size));
    void* place = Stream().ReserveWrite(size, 4);
    if (size) {
        lookup->WriteFlatSheet(properties, place);
        std::memset(static_cast<uint8_t*>(place) + size, 0, RoundUpToWord(size) - size);
    }
    Finish<kGfxCmdSetPerDrawProperties>();
}

void GfxDeviceClient::SetPerDrawPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (!Queues<kGfxCmdSetPerDrawPropertiesCopied>())
        return m_RealDevice->SetPerDrawPropertiesCopied(properties);
    // The replaying side drops this reference once it has used the sheet.
    if (const ShaderPropertyLookup* lookup = GetShaderPropertyLookup())
        lookup->RetainSheet(properties);
    Begin<kGfxCmdSetPerDrawPropertiesCopied>().Pointer(&properties);
    Finish<kGfxCmdSetPerDrawPropertiesCopied>();
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(int programType, const void* compiledData, size_t dataSize,
                                              GpuProgramInfo& info)
{
    // Waits for the worker: an unthreaded client, recording or not, makes it here.
    if (!m_Threaded)
        return m_RealDevice->CreateGpuProgram(programType, compiledData, dataSize, info);
    if (!FitsWordField(dataSize, "CreateGpuProgram"))
        return nullptr;
    // Always the main stream, even while a display list is recorded: the caller waits for the program.
    GpuProgram* program = nullptr;
    StreamRingBuffer& stream = MainStream();
    BeginGfxCommand<kGfxCmdCreateGpuProgram>(stream)
        .Int(programType)
        .Pointer(compiledData)
        .Word(static_cast<uint32_t>(dataSize))
        .Pointer(&info)
        .Pointer(&program);
    stream.SubmitWrite();
    WaitForReply();
    return program;
}

void GfxDeviceClient::SetShadersMainThread(const ShaderPassPrograms& programs, const GpuProgramParameters* parameters,
                                           const ShaderPropertySheet* properties)
{
    const bool queue = Queues<kGfxCmdSetShadersThreadable>();
    const bool recording = queue && m_RecordingDepth > 0;
    // Where the next stage's count word lands in the recording: after the id and the header.
    size_t streamAt = recording ? Stream().GetDataSize() + 4 + kGfxCommandHeaderBytes<kGfxCmdSetShadersThreadable> : 0;
    DisplayListRecordingContext& context = *m_CurrentContext;
    uint8_t active[kShaderStageCount] = {};
    // The stages with a program, in stage order, and what each sends: this runs at every draw.
    StageParameterBytes sent[kShaderStageCount];
    int sentCount = 0;
    size_t sentBytes = 0;
    m_ParameterScratch.clear();
    for (int stage = 0; stage < kShaderStageCount; ++stage) {
        const GpuProgram* program = programs.programs[stage];
        if (!program)
            continue;
        GpuProgramParamLayout* layout = programs.layouts[stage];
        if (layout && layout->GetState() != GpuProgramParamLayout::kBuilt)
            layout->BuildLookup();
        const int programStage = program->GetStage();
        if (programStage == stage)
            active[stage] = 1;
        if (programStage == kCombinedProgramStage)
            active[kVertexStage] = active[kFragmentStage] = 1;
        if (queue) {
            sent[sentCount] = recording && layout ? RecordStageParameters(*layout, properties, streamAt)
                                                  : GatherStageParameters(stage, layout, parameters, properties);
            sentBytes += 4 + RoundUpToWord(sent[sentCount].size);
            streamAt += 4 + RoundUpToWord(sent[sentCount].size);
            ++sentCount;
        }
    }
    std::memcpy(context.stageActive, active, sizeof(active));
    context.shadersSet = true;
    if (!queue)
        return BindShadersOnRealDevice(programs, parameters, properties);
    if (!FitsInline(sentBytes, "SetShadersThreadable"))
        return;
    // The six programs and the six layouts are pointer fields in stage order: the arrays as they lie.
    static_assert(sizeof(programs.programs) == kShaderStageCount * kGfxPointerFieldBytes &&
                      sizeof(programs.layouts) == kShaderStageCount * kGfxPointerFieldBytes,
                  "pointer fields are the arrays' elements");
    Begin<kGfxCmdSetShadersThreadable>()
        .Record(programs.programs, sizeof(programs.programs))
        .Record(programs.layouts, sizeof(programs.layouts));
    // One buffer per stage with a program, in stage order, always inline.
    for (int index = 0; index < sentCount; ++index) {
        const uint8_t* bytes = sent[index].bytes ? sent[index].bytes : m_ParameterScratch.data() + sent[index].offset;
        WriteGfxCountedBytes(Stream(), bytes, static_cast<uint32_t>(sent[index].size));
    }
    Finish<kGfxCmdSetShadersThreadable>();
}

void GfxDeviceClient::SetShadersPrepared(const ShaderPassPrograms& programs, const GpuProgramParameters& parameters)
{
    SetShadersMainThread(programs, &parameters, nullptr);
}

void GfxDeviceClient::SetShadersFromSheets(const ShaderPassPrograms& programs, const GpuProgramParameters& parameters,
                                           const ShaderPropertySheet* sheet, const ShaderPropertySheet* globalSheet)
{
    m_ShaderGlobalSheet = globalSheet;
    SetShadersMainThread(programs, &parameters, sheet);
    m_ShaderGlobalSheet = nullptr;
}

GfxDeviceClient::StageParameterBytes GfxDeviceClient::RecordStageParameters(GpuProgramParamLayout& layout,
                                                                            const ShaderPropertySheet* properties,
                                                                            size_t streamAt)
{
    StageParameterBytes recorded{nullptr, 0, 0};
    recorded.offset = m_ParameterScratch.size();
    // Patch offsets count from the recording's start: the stage's bytes follow its count word at streamAt.
    const int base = static_cast<int>(int64_t(streamAt + 4) - int64_t(recorded.offset));
    if (layout.WriteParameterBuffer(properties, m_ShaderGlobalSheet, m_ParameterScratch, &m_CurrentContext->patches,
                                    base))
        m_CurrentContext->notReusable = true;
    recorded.size = m_ParameterScratch.size() - recorded.offset;
    return recorded;
}

void GfxDeviceClient::BindShadersOnRealDevice(const ShaderPassPrograms& programs,
                                              const GpuProgramParameters* parameters,
                                              const ShaderPropertySheet* properties)
{
    if (parameters)
        return m_RealDevice->SetShadersPrepared(programs, *parameters);
    GpuProgramParameters written(kMemTempAlloc);
    PrepareShaderParameterBuffers(written, programs, properties, nullptr);
    m_RealDevice->SetShadersPrepared(programs, written);
}

inline GfxDeviceClient::StageParameterBytes
GfxDeviceClient::GatherStageParameters(int stage, GpuProgramParamLayout* layout, const GpuProgramParameters* parameters,
                                       const ShaderPropertySheet* properties)
{
    StageParameterBytes gathered{nullptr, 0, 0};
    if (parameters) {
        gathered.bytes = parameters->GetBuffer(stage);
        gathered.size = gathered.bytes ? parameters->GetSize(stage) : 0;
    } else if (layout) {
        gathered.offset = m_ParameterScratch.size();
        layout->WriteParameterBuffer(properties, nullptr, m_ParameterScratch, nullptr, 0);
        gathered.size = m_ParameterScratch.size() - gathered.offset;
    }
    return gathered;
}

bool GfxDeviceClient::IsShaderActive(int shaderStage) const
{
    return shaderStage >= 0 && shaderStage < kShaderStageCount && m_CurrentContext->stageActive[shaderStage] != 0;
}

void GfxDeviceClient::DeleteShaderSubProgram(ShaderSubProgram* subProgram)
{
    if (!Queues<kGfxCmdDeleteShaderSubProgram>())
        return m_RealDevice->DeleteShaderSubProgram(subProgram);
    Begin<kGfxCmdDeleteShaderSubProgram>().Pointer(subProgram);
    Finish<kGfxCmdDeleteShaderSubProgram>();
}

void GfxDeviceClient::DeleteGpuProgram(GpuProgram* program)
{
    if (!m_Threaded || IsRealGfxDeviceThread())
        return m_RealDevice->DeleteGpuProgram(program);
    Begin<kGfxCmdDeleteGpuProgram>().Pointer(program);
    Finish<kGfxCmdDeleteGpuProgram>();
}

int GfxDeviceClient::GetConstantBufferIndex(const char* name, int size)
{
    if (!Queues<kGfxCmdGetConstantBufferIndex>())
        return m_RealDevice->GetConstantBufferIndex(name, size);
    // The index exists only where the command is replayed; the caller learns none.
    if (!FitsInlineName(name, "GetConstantBufferIndex"))
        return -1;
    Begin<kGfxCmdGetConstantBufferIndex>().Int(size);
    WriteGfxName(Stream(), name);
    Finish<kGfxCmdGetConstantBufferIndex>();
    return -1;
}

// Drawing.

void GfxDeviceClient::DrawBufferRanges(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                       const DrawBufferRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                       const ShaderChannelMap& channels)
{
    streamCount = streams ? std::max(streamCount, 0) : 0;
    rangeCount = ranges ? std::max(rangeCount, 0) : 0;
    if (!Queues<kGfxCmdDrawBufferRanges>()) {
        VertexStreamSource local[kLocalStreams];
        dynamic_array<VertexStreamSource> heap(kMemTempAlloc);
        VertexStreamSource* real = local;
        if (streamCount > kLocalStreams) {
            heap.resize_uninitialized(size_t(streamCount));
            real = heap.data();
        }
        for (int index = 0; index < streamCount; ++index)
            real[index] = VertexStreamSource{RealBuffer(streams[index].buffer), streams[index].stride};
        return m_RealDevice->DrawBufferRanges(RealBuffer(indexBuffer), real, streamCount, ranges, rangeCount,
                                              RealDeclaration(declaration), channels);
    }
    constexpr size_t kStreamRecordBytes = kGfxPointerFieldBytes + 4;
    const size_t streamBytes = size_t(streamCount) * kStreamRecordBytes;
    const size_t rangeBytes = size_t(rangeCount) * sizeof(DrawBufferRange);
    if (!FitsInline(streamBytes + rangeBytes, "DrawBufferRanges"))
        return;
    Begin<kGfxCmdDrawBufferRanges>()
        .Pointer(indexBuffer)
        .Int(streamCount)
        .Int(rangeCount)
        .Pointer(declaration)
        .Record(&channels, sizeof(channels));
    GfxCommandFields records(static_cast<uint8_t*>(Stream().ReserveWrite(streamBytes, 4)), uint32_t(streamBytes));
    for (int index = 0; index < streamCount; ++index)
        records.Pointer(streams[index].buffer).Word(streams[index].stride);
    void* place = Stream().ReserveWrite(rangeBytes, 4);
    // One range is the common draw: a copy of known size needs no call.
    if (rangeCount == 1)
        std::memcpy(place, ranges, sizeof(DrawBufferRange));
    else if (rangeBytes)
        std::memcpy(place, ranges, rangeBytes);
    Finish<kGfxCmdDrawBufferRanges>();
}

void GfxDeviceClient::AddStaticBatchStats(int triangles, int vertices, int batchedCalls)
{
    if (!Queues<kGfxCmdAddStaticBatchStats>())
        return m_RealDevice->AddStaticBatchStats(triangles, vertices, batchedCalls);
    Begin<kGfxCmdAddStaticBatchStats>().Int(triangles).Int(vertices).Int(batchedCalls);
    Finish<kGfxCmdAddStaticBatchStats>();
}

bool GfxDeviceClient::BeginBatchedDraw(const ShaderChannelMap& channels, uint32_t channelMask, uint32_t vertexStride,
                                       VertexDeclaration* declaration, int vertexCapacity, int indexCapacity,
                                       int topology)
{
    if (!Queues<kGfxCmdBeginBatchedDraw>())
        return m_RealDevice->BeginBatchedDraw(channels, channelMask, vertexStride, RealDeclaration(declaration),
                                              vertexCapacity, indexCapacity, topology);
    Begin<kGfxCmdBeginBatchedDraw>()
        .Record(&channels, sizeof(channels))
        .Word(channelMask)
        .Word(vertexStride)
        .Pointer(declaration)
        .Int(vertexCapacity)
        .Int(indexCapacity)
        .Int(topology);
    Finish<kGfxCmdBeginBatchedDraw>();
    return true;
}

void GfxDeviceClient::AppendBatchedMesh(const Matrix4x4f& transform, const VertexData* meshData, int firstVertex,
                                        int vertexCount, const uint16_t* indices, int indexCount, uint32_t flags)
{
    if (!Queues<kGfxCmdAppendBatchedMesh>())
        return m_RealDevice->AppendBatchedMesh(transform, meshData, firstVertex, vertexCount, indices, indexCount,
                                               flags);
    Begin<kGfxCmdAppendBatchedMesh>()
        .Matrix(transform.GetPtr())
        .Pointer(meshData)
        .Int(firstVertex)
        .Int(vertexCount)
        .Pointer(indices)
        .Int(indexCount)
        .Word(flags);
    Finish<kGfxCmdAppendBatchedMesh>();
}

void GfxDeviceClient::EndBatchedDraw(int transformType)
{
    if (!Queues<kGfxCmdEndBatchedDraw>())
        return m_RealDevice->EndBatchedDraw(transformType);
    Begin<kGfxCmdEndBatchedDraw>().Int(transformType);
    Finish<kGfxCmdEndBatchedDraw>();
}

void GfxDeviceClient::AddDynamicBatchStats(int triangles, int vertices, int batchedCalls)
{
    if (!Queues<kGfxCmdAddDynamicBatchStats>())
        return m_RealDevice->AddDynamicBatchStats(triangles, vertices, batchedCalls);
    Begin<kGfxCmdAddDynamicBatchStats>().Int(triangles).Int(vertices).Int(batchedCalls);
    Finish<kGfxCmdAddDynamicBatchStats>();
}

void GfxDeviceClient::CountSetPassCall()
{
    if (Queues<kGfxCmdCountSetPassCall>())
        Send<kGfxCmdCountSetPassCall>();
    else
        m_RealDevice->CountSetPassCall();
}

void GfxDeviceClient::ReleaseVertexData(SharedGfxData* data)
{
    if (!Queues<kGfxCmdReleaseVertexData>())
        return m_RealDevice->ReleaseVertexData(data);
    Begin<kGfxCmdReleaseVertexData>().Pointer(data);
    Finish<kGfxCmdReleaseVertexData>();
}

void GfxDeviceClient::ReleaseTextureData(SharedGfxData* data)
{
    if (!Queues<kGfxCmdReleaseTextureData>())
        return m_RealDevice->ReleaseTextureData(data);
    Begin<kGfxCmdReleaseTextureData>().Pointer(data);
    Finish<kGfxCmdReleaseTextureData>();
}

void GfxDeviceClient::ReleaseSharedJobData(SharedGfxData* data)
{
    if (!Queues<kGfxCmdReleaseSharedJobData>())
        return m_RealDevice->ReleaseSharedJobData(data);
    Begin<kGfxCmdReleaseSharedJobData>().Pointer(data);
    Finish<kGfxCmdReleaseSharedJobData>();
}

DynamicGeometryBuffer* GfxDeviceClient::CreateDynamicGeometryBuffer()
{
    return NewWithLabel<ClientDynamicGeometryBuffer>(kMemGfxDevice, *this);
}

void GfxDeviceClient::SubmitDynamicChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, int topology,
                                         const DynamicGeometryChunkHandle& handle, const void* vertices,
                                         const uint16_t* indices)
{
    StreamRingBuffer& stream = Stream();
    stream.WriteValue<uint32_t>(kGfxCmdDynamicChunkSubmit);
    GfxCommandFields(static_cast<uint8_t*>(stream.ReserveWrite(kGfxChunkSubmitBytes, 4)), kGfxChunkSubmitBytes)
        .Word(vertexStride)
        .Word(vertexCount)
        .Word(indexCount)
        .Int(topology)
        .Record(&handle, sizeof(handle));
    WriteGfxPiecewiseBlock(stream, vertices, size_t(vertexCount) * vertexStride);
    if (indexCount > 0)
        WriteGfxPiecewiseBlock(stream, indices, size_t(indexCount) * sizeof(uint16_t));
    stream.SubmitWrite();
}

void GfxDeviceClient::DrawDynamicChunk(const DynamicGeometryChunkHandle& handle, const ShaderChannelMap& channels,
                                       uint32_t channelMask, VertexDeclaration* declaration,
                                       const DynamicGeometryChunkRange* ranges, int rangeCount)
{
    const size_t rangeBytes = size_t(std::max(rangeCount, 0)) * sizeof(DynamicGeometryChunkRange);
    if (!FitsInline(rangeBytes, "DrawChunk"))
        return;
    StreamRingBuffer& stream = Stream();
    stream.WriteValue<uint32_t>(kGfxCmdDynamicChunkDraw);
    GfxCommandFields(static_cast<uint8_t*>(stream.ReserveWrite(kGfxChunkDrawBytes, 4)), kGfxChunkDrawBytes)
        .Record(&channels, sizeof(channels))
        .Word(channelMask)
        .Pointer(declaration)
        .Record(&handle, sizeof(handle))
        .Word(uint32_t(std::max(rangeCount, 0)));
    void* place = stream.ReserveWrite(rangeBytes, 4);
    if (rangeBytes)
        std::memcpy(place, ranges, rangeBytes);
    stream.SubmitWrite();
}

// Immediate mode.

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    if (!Queues<kGfxCmdImmediateVertex>())
        return m_RealDevice->ImmediateVertex(x, y, z);
    Begin<kGfxCmdImmediateVertex>().Float(x).Float(y).Float(z);
    Finish<kGfxCmdImmediateVertex>();
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    if (!Queues<kGfxCmdImmediateNormal>())
        return m_RealDevice->ImmediateNormal(x, y, z);
    Begin<kGfxCmdImmediateNormal>().Float(x).Float(y).Float(z);
    Finish<kGfxCmdImmediateNormal>();
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    if (!Queues<kGfxCmdImmediateColor>())
        return m_RealDevice->ImmediateColor(r, g, b, a);
    Begin<kGfxCmdImmediateColor>().Float(r).Float(g).Float(b).Float(a);
    Finish<kGfxCmdImmediateColor>();
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!Queues<kGfxCmdImmediateTexCoordAll>())
        return m_RealDevice->ImmediateTexCoordAll(x, y, z);
    Begin<kGfxCmdImmediateTexCoordAll>().Float(x).Float(y).Float(z);
    Finish<kGfxCmdImmediateTexCoordAll>();
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (!Queues<kGfxCmdImmediateTexCoord>())
        return m_RealDevice->ImmediateTexCoord(unit, x, y, z);
    Begin<kGfxCmdImmediateTexCoord>().Int(unit).Float(x).Float(y).Float(z);
    Finish<kGfxCmdImmediateTexCoord>();
}

void GfxDeviceClient::ImmediateBegin(int topology, const ShaderChannelMap* channels)
{
    if (!Queues<kGfxCmdImmediateBegin>())
        return m_RealDevice->ImmediateBegin(topology, channels);
    Begin<kGfxCmdImmediateBegin>().Int(topology).Byte(channels != nullptr);
    if (channels)
        std::memcpy(Stream().ReserveWrite(sizeof(ShaderChannelMap), 4), channels, sizeof(ShaderChannelMap));
    Finish<kGfxCmdImmediateBegin>();
}

void GfxDeviceClient::ImmediateEnd()
{
    if (Queues<kGfxCmdImmediateEnd>())
        Send<kGfxCmdImmediateEnd>();
    else
        m_RealDevice->ImmediateEnd();
}

// Read-back.

bool GfxDeviceClient::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    if (!Queues<kGfxCmdCaptureScreenshot>())
        return m_RealDevice->CaptureScreenshot(x, y, width, height, rgba32);
    uint8_t succeeded = 0;
    Begin<kGfxCmdCaptureScreenshot>().Int(x).Int(y).Int(width).Int(height).Pointer(rgba32).Pointer(&succeeded);
    Finish<kGfxCmdCaptureScreenshot>();
    return succeeded != 0;
}

bool GfxDeviceClient::ReadbackImage(ImageBuffer& image, int x, int y, int width, int height, int destX, int destY)
{
    if (!Queues<kGfxCmdReadbackImage>())
        return m_RealDevice->ReadbackImage(image, x, y, width, height, destX, destY);
    uint8_t succeeded = 0;
    Begin<kGfxCmdReadbackImage>().Pointer(&image).Int(x).Int(y).Int(width).Int(height).Int(destX).Int(destY).Pointer(
        &succeeded);
    Finish<kGfxCmdReadbackImage>();
    return succeeded != 0;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int x, int y, int width,
                                            int height)
{
    if (!Queues<kGfxCmdGrabIntoRenderTexture>())
        return m_RealDevice->GrabIntoRenderTexture(RealSurface(color), RealSurface(depth), x, y, width, height);
    Begin<kGfxCmdGrabIntoRenderTexture>().Pointer(color).Pointer(depth).Int(x).Int(y).Int(width).Int(height);
    Finish<kGfxCmdGrabIntoRenderTexture>();
}

void GfxDeviceClient::MakeContextCurrent(void* context)
{
    if (!Queues<kGfxCmdMakeContextCurrent>())
        return m_RealDevice->MakeContextCurrent(context);
    Begin<kGfxCmdMakeContextCurrent>().Pointer(context);
    Finish<kGfxCmdMakeContextCurrent>();
}
