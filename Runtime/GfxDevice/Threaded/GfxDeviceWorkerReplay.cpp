// The worker's replay of each command on the real device: the client's proxies give way to the real objects
// they hold, blocks are passed where they lie, and the read position goes back where the table says R.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/ComputeKernelTypes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <algorithm>

namespace {
constexpr int kReplayComputeBuffers = 16;
constexpr uint32_t kSurfacePlatformFailed = 0x40;

// The header fields of one decoded command, by field index.
class Fields
{
public:
    explicit Fields(const GfxDecodedCommand& command) : m_Command(command) {}
    uint32_t Word(int field) const { return ReadGfxWordAt(m_Command.header, Offset(field)); }
    int Int(int field) const { return static_cast<int32_t>(Word(field)); }
    bool Flag(int field) const { return (Word(field) & 0xFFu) != 0; }
    float Float(int field) const
    {
        float value;
        std::memcpy(&value, m_Command.header + Offset(field), sizeof(value));
        return value;
    }
    void* Pointer(int field) const { return ReadGfxPointerAt(m_Command.header, Offset(field)); }
    template <typename T> T* Record(int field) const { return static_cast<T*>(Pointer(field)); }
    // A plain record copied out of the header (the header holds it 4-aligned only).
    template <typename T> T Copy(int field) const
    {
        T value;
        std::memcpy(&value, m_Command.header + Offset(field), sizeof(T));
        return value;
    }
    Matrix4x4f Matrix(int field) const { return Copy<Matrix4x4f>(field); }

private:
    uint32_t Offset(int field) const { return m_Command.info->fieldOffsets[size_t(field)]; }
    const GfxDecodedCommand& m_Command;
};

GfxBuffer* RealBuffer(void* record)
{
    return record ? static_cast<ClientGfxBuffer*>(record)->real : nullptr;
}

VertexDeclaration* RealDeclaration(void* entry)
{
    return entry ? static_cast<ClientVertexDeclaration*>(entry)->real : nullptr;
}

GpuSkinningInfo* RealSkinning(void* record)
{
    return record ? static_cast<ClientGpuSkinningInfo*>(record)->real : nullptr;
}

void* HandleProgram(void* handle)
{
    return handle ? static_cast<ComputeProgramHandle*>(handle)->real : nullptr;
}

template <typename Client, typename Real> const Real* RealState(void* record)
{
    return record ? static_cast<const Client*>(record)->real : nullptr;
}
} // namespace

RenderSurface* GfxDeviceWorker::RealSurface(const RenderSurface* surface) const
{
    if (!surface)
        return nullptr;
    // The window's surfaces follow the window: always the real device's current records.
    if (surface->backBuffer)
        return surface->colorSurface ? m_RealDevice->GetBackBufferColorSurface()
                                     : m_RealDevice->GetBackBufferDepthSurface();
    return static_cast<const ClientRenderSurface*>(surface)->real;
}

void GfxDeviceWorker::Replay(const GfxDecodedCommand& command, StreamRingBuffer& stream)
{
    const Fields f(command);
    GfxDevice& real = *m_RealDevice;
    switch (command.id) {
    case kGfxCmdInvalidateState:
        real.InvalidateState();
        break;
    case kGfxCmdSetMaxBufferedFrames:
        real.SetMaxBufferedFrames(f.Int(0));
        break;
    case kGfxCmdClear: {
        const float color[4] = {f.Float(1), f.Float(2), f.Float(3), f.Float(4)};
        real.Clear(f.Word(0), color, f.Float(5), f.Int(6));
        break;
    }
    case kGfxCmdSetBackfaceFlip:
        real.SetBackfaceFlip(f.Flag(0));
        break;
    case kGfxCmdSetCullModeOverride:
        real.SetCullModeOverride(f.Int(0));
        break;
    case kGfxCmdSetFlipProjectionY:
        real.SetFlipProjectionY(f.Flag(0));
        break;
    case kGfxCmdRenderTargetBarrier:
        real.RenderTargetBarrier();
        break;
    case kGfxCmdCreateBlendState: {
        auto* record = f.Record<ClientBlendState>(0);
        record->real = real.CreateBlendState(record->sourceState);
        break;
    }
    case kGfxCmdCreateStencilState: {
        auto* record = f.Record<ClientStencilState>(0);
        record->real = real.CreateStencilState(record->sourceState);
        break;
    }
    case kGfxCmdCreateRasterState: {
        auto* record = f.Record<ClientRasterState>(0);
        record->real = real.CreateRasterState(record->sourceState);
        break;
    }
    case kGfxCmdSetBlendState:
        real.SetBlendState(RealState<ClientBlendState, DeviceBlendState>(f.Pointer(0)));
        break;
    case kGfxCmdSetDepthState:
        real.SetDepthState(RealState<ClientDepthState, DeviceDepthState>(f.Pointer(0)));
        break;
    case kGfxCmdSetStencilState:
        real.SetStencilState(RealState<ClientStencilState, DeviceStencilState>(f.Pointer(0)), f.Int(1));
        break;
    case kGfxCmdSetRasterState:
        real.SetRasterState(RealState<ClientRasterState, DeviceRasterState>(f.Pointer(0)));
        break;
    case kGfxCmdSetSRGBWrite:
        real.SetSRGBWrite(f.Flag(0));
        break;
    case kGfxCmdSetWorldMatrix:
        real.SetWorldMatrix(f.Matrix(0).GetPtr());
        break;
    case kGfxCmdSetViewMatrix:
        real.SetViewMatrix(f.Matrix(0).GetPtr());
        break;
    case kGfxCmdSetProjectionMatrix:
        real.SetProjectionMatrix(f.Matrix(0));
        break;
    case kGfxCmdSetLODFade:
        real.SetLODFade(f.Float(0));
        break;
    case kGfxCmdSetInvertedWinding:
        real.SetInvertedWinding(f.Flag(0));
        break;
    case kGfxCmdSetViewport:
        real.SetViewport(RectInt{f.Int(0), f.Int(1), f.Int(2), f.Int(3)});
        break;
    case kGfxCmdSetScissorRect:
        real.SetScissorRect(RectInt{f.Int(0), f.Int(1), f.Int(2), f.Int(3)});
        break;
    case kGfxCmdDisableScissor:
        real.DisableScissor();
        break;
    case kGfxCmdSetTextures:
        real.SetTextures(f.Int(0), f.Int(1), static_cast<const GfxTextureBinding*>(command.parts[0]));
        break;
    case kGfxCmdSetTextureParams:
        real.SetTextureParams(f.Int(0), f.Int(1), f.Int(2), f.Int(3), f.Int(4), f.Float(5), f.Flag(6), f.Int(7),
                              f.Int(8));
        break;
    case kGfxCmdSetPerDrawProperties:
        if (const ShaderPropertyLookup* lookup = GetShaderPropertyLookup())
            lookup->PassFlatSheet(real, const_cast<void*>(command.parts[0]), command.partBytes[0]);
        break;
    case kGfxCmdSetPerDrawPropertiesCopied: {
        const auto* sheet = f.Record<const ShaderPropertySheet>(0);
        real.SetPerDrawPropertiesCopied(*sheet);
        if (const ShaderPropertyLookup* lookup = GetShaderPropertyLookup())
            lookup->ReleaseSheet(*sheet);
        break;
    }
    case kGfxCmdCreateGpuProgram: {
        // The caller's bytes are copied: it waits, but the back-end may keep the source.
        const size_t size = f.Word(2);
        m_ProgramSource.resize_uninitialized(size);
        if (size)
            std::memcpy(m_ProgramSource.data(), f.Pointer(1), size);
        GpuProgram* program =
            real.CreateGpuProgram(f.Int(0), m_ProgramSource.data(), size, *f.Record<GpuProgramInfo>(3));
        *f.Record<GpuProgram*>(4) = program;
        break;
    }
    case kGfxCmdSetShadersThreadable:
        ReplayShaders(command);
        break;
    case kGfxCmdDeleteShaderSubProgram:
        real.DeleteShaderSubProgram(f.Record<ShaderSubProgram>(0));
        break;
    case kGfxCmdGetConstantBufferIndex:
        real.GetConstantBufferIndex(static_cast<const char*>(command.parts[0]), f.Int(0));
        break;
    case kGfxCmdInsertCPUFence:
        stream.ReleaseRead();
        SignalFencePassed();
        break;
    case kGfxCmdPresentFrame:
        if ((f.Word(0) >> 8) & 0xFFu)
            real.PresentFrameToDisplays(static_cast<int32_t>(command.tailWord));
        else
            real.PresentFrame();
        if (f.Word(0) & 1u)
            SignalPresentDone();
        break;
    case kGfxCmdBeginFrame:
        real.BeginFrame();
        break;
    case kGfxCmdEndFrame:
        real.EndFrame();
        break;
    case kGfxCmdFinishRendering:
        real.FinishRendering();
        break;
    case kGfxCmdResetFrameStats:
        real.ResetFrameStats();
        break;
    case kGfxCmdBeginFrameStats:
        real.BeginFrameStats();
        m_ReaderStallAtFrameStart = stream.GetReaderStallTime();
        break;
    case kGfxCmdEndFrameStats:
        real.EndFrameStats();
        // Time spent waiting for commands is not time the device worked.
        real.GetFrameStats().renderTime -= stream.GetReaderStallTime() - m_ReaderStallAtFrameStart;
        break;
    case kGfxCmdSaveFrameStats:
        real.SaveFrameStats();
        break;
    case kGfxCmdRestoreFrameStats:
        real.RestoreFrameStats();
        break;
    case kGfxCmdSynchronizeStats:
        PublishStats(real.GetFrameStats());
        break;
    case kGfxCmdSetDepthBiasOverride:
        real.SetDepthBiasOverride(f.Float(0), f.Float(1));
        break;
    case kGfxCmdSetWireframe:
        real.SetWireframe(f.Flag(0));
        break;
    case kGfxCmdQuitWorker:
        m_Quit = true;
        break;
    case kGfxCmdReleaseThreadOwnership:
        real.AcquireThreadOwnership();
        SetRealGfxDeviceThread();
        break;
    case kGfxCmdAcquireThreadOwnership:
        real.ReleaseThreadOwnership();
        break;
    case kGfxCmdMakeContextCurrent:
        real.MakeContextCurrent(f.Pointer(0));
        break;
    case kGfxCmdCaptureScreenshot:
        *f.Record<uint8_t>(5) = real.CaptureScreenshot(f.Int(0), f.Int(1), f.Int(2), f.Int(3), f.Record<uint8_t>(4));
        break;
    case kGfxCmdReadbackImage:
        *f.Record<uint8_t>(7) =
            real.ReadbackImage(*f.Record<ImageBuffer>(0), f.Int(1), f.Int(2), f.Int(3), f.Int(4), f.Int(5), f.Int(6));
        break;
    case kGfxCmdGrabIntoRenderTexture:
        real.GrabIntoRenderTexture(RealSurface(f.Record<RenderSurface>(0)), RealSurface(f.Record<RenderSurface>(1)),
                                   f.Int(2), f.Int(3), f.Int(4), f.Int(5));
        break;
    case kGfxCmdIssuePluginEvent:
        real.IssuePluginEvent(f.Int(0));
        break;
    case kGfxCmdIssuePluginEventCallback:
        real.IssuePluginEventCallback(reinterpret_cast<void (*)(int)>(f.Pointer(0)), f.Int(1));
        break;
    case kGfxCmdSetStereoTarget:
        real.SetStereoTarget(f.Int(0));
        break;
    case kGfxCmdRunVRDeviceEvent:
        real.RunVRDeviceEvent(f.Int(0));
        break;
    case kGfxCmdRunVRFrameSubmit:
        real.RunVRFrameSubmit(f.Int(0));
        break;
    case kGfxCmdRunVRPluginCall:
        real.RunVRPluginCall(f.Int(0));
        break;
    case kGfxCmdSetDisplayTarget:
        real.SetDisplayTarget(f.Int(0));
        break;
    case kGfxCmdProcessAsyncUploads:
        real.ProcessAsyncUploads(f.Int(0), f.Int(1));
        break;
    case kGfxCmdWaitForAsyncUpload:
        real.WaitForAsyncUpload(f.Word(0), f.Word(1), f.Word(2), f.Int(3));
        break;
    case kGfxCmdDeleteGpuProgram:
        real.DeleteGpuProgram(f.Record<GpuProgram>(0));
        break;
    case kGfxCmdSetTextureName:
        real.SetTextureName(f.Int(0), static_cast<const char*>(command.parts[0]));
        break;
    case kGfxCmdSetRenderSurfaceName:
        real.SetRenderSurfaceName(RealSurface(f.Record<RenderSurface>(0)), static_cast<const char*>(command.parts[0]));
        break;
    case kGfxCmdSetBufferName:
        real.SetBufferName(RealBuffer(f.Pointer(0)), static_cast<const char*>(command.parts[0]));
        break;
    case kGfxCmdSetGpuProgramName:
        real.SetGpuProgramName(f.Record<GpuProgram>(0), static_cast<const char*>(command.parts[0]));
        break;
    default:
        if (command.id >= kGfxCmdSetComputeBufferData && command.id <= kGfxCmdSetComputeProgramUniform)
            ReplayCompute(command);
        else
            ReplayDraw(command);
        break;
    }
    if (command.info->Releases() && command.id != kGfxCmdInsertCPUFence)
        stream.ReleaseRead();
    if (command.info->Waits())
        SignalReply();
}

void GfxDeviceWorker::ReplayShaders(const GfxDecodedCommand& command)
{
    const Fields f(command);
    ShaderPassPrograms programs;
    m_Parameters.Clear();
    for (int stage = 0; stage < kShaderStageCount; ++stage) {
        programs.programs[stage] = f.Record<GpuProgram>(stage);
        programs.layouts[stage] = f.Record<GpuProgramParamLayout>(kShaderStageCount + stage);
        if (!programs.programs[stage])
            continue;
        m_Parameters.BeginStage(stage);
        const auto* bytes = static_cast<const uint8_t*>(command.parts[stage]);
        m_Parameters.GetData().insert(m_Parameters.GetData().end(), bytes, bytes + command.partBytes[stage]);
        m_Parameters.EndStage(stage);
    }
    m_RealDevice->SetShadersPrepared(programs, m_Parameters);
}

void GfxDeviceWorker::ReplayDraw(const GfxDecodedCommand& command)
{
    const Fields f(command);
    GfxDevice& real = *m_RealDevice;
    switch (command.id) {
    case kGfxCmdBeginBatchedDraw:
        real.BeginBatchedDraw(f.Copy<ShaderChannelMap>(0), f.Word(1), f.Word(2), RealDeclaration(f.Pointer(3)),
                              f.Int(4), f.Int(5), f.Int(6));
        break;
    case kGfxCmdAddStaticBatchStats:
        real.AddStaticBatchStats(f.Int(0), f.Int(1), f.Int(2));
        break;
    case kGfxCmdAppendBatchedMesh:
        real.AppendBatchedMesh(f.Matrix(0), f.Record<const VertexData>(1), f.Int(2), f.Int(3),
                               f.Record<const uint16_t>(4), f.Int(5), f.Word(6));
        break;
    case kGfxCmdEndBatchedDraw:
        real.EndBatchedDraw(f.Int(0));
        break;
    case kGfxCmdAddDynamicBatchStats:
        real.AddDynamicBatchStats(f.Int(0), f.Int(1), f.Int(2));
        break;
    case kGfxCmdCountSetPassCall:
        real.CountSetPassCall();
        break;
    case kGfxCmdReleaseVertexData:
        real.ReleaseVertexData(f.Record<SharedGfxData>(0));
        break;
    case kGfxCmdReleaseTextureData:
        real.ReleaseTextureData(f.Record<SharedGfxData>(0));
        break;
    case kGfxCmdReleaseSharedJobData:
        real.ReleaseSharedJobData(f.Record<SharedGfxData>(0));
        break;
    case kGfxCmdImmediateVertex:
        real.ImmediateVertex(f.Float(0), f.Float(1), f.Float(2));
        break;
    case kGfxCmdImmediateNormal:
        real.ImmediateNormal(f.Float(0), f.Float(1), f.Float(2));
        break;
    case kGfxCmdImmediateColor:
        real.ImmediateColor(f.Float(0), f.Float(1), f.Float(2), f.Float(3));
        break;
    case kGfxCmdImmediateTexCoordAll:
        real.ImmediateTexCoordAll(f.Float(0), f.Float(1), f.Float(2));
        break;
    case kGfxCmdImmediateTexCoord:
        real.ImmediateTexCoord(f.Int(0), f.Float(1), f.Float(2), f.Float(3));
        break;
    case kGfxCmdImmediateBegin: {
        ShaderChannelMap channels;
        if (command.parts[0])
            std::memcpy(&channels, command.parts[0], sizeof(channels));
        real.ImmediateBegin(f.Int(0), command.parts[0] ? &channels : nullptr);
        break;
    }
    case kGfxCmdImmediateEnd:
        real.ImmediateEnd();
        break;
    case kGfxCmdGetVertexDeclaration: {
        auto* entry = f.Record<ClientVertexDeclaration>(0);
        entry->real = real.GetVertexDeclaration(f.Copy<VertexChannelsLayout>(1));
        break;
    }
    case kGfxCmdDrawBufferRanges: {
        const int streamCount = f.Int(1);
        const int rangeCount = f.Int(2);
        // Draws take few streams and ranges: on the stack, a heap array past that.
        constexpr int kLocal = 16;
        VertexStreamSource localStreams[kLocal];
        DrawBufferRange localRanges[kLocal];
        dynamic_array<VertexStreamSource> heapStreams(kMemTempAlloc);
        dynamic_array<DrawBufferRange> heapRanges(kMemTempAlloc);
        VertexStreamSource* streams = localStreams;
        DrawBufferRange* ranges = localRanges;
        if (streamCount > kLocal) {
            heapStreams.resize_uninitialized(size_t(streamCount));
            streams = heapStreams.data();
        }
        if (rangeCount > kLocal) {
            heapRanges.resize_uninitialized(size_t(rangeCount));
            ranges = heapRanges.data();
        }
        const auto* records = static_cast<const uint8_t*>(command.parts[0]);
        for (int index = 0; index < streamCount; ++index) {
            const uint8_t* record = records + size_t(index) * (kGfxPointerFieldBytes + 4);
            streams[index] = VertexStreamSource{RealBuffer(ReadGfxPointerAt(record, 0)),
                                                ReadGfxWordAt(record, kGfxPointerFieldBytes)};
        }
        // Ranges lie 4-aligned in the stream: copied out for the device.
        if (rangeCount)
            std::memcpy(ranges, command.parts[1], command.partBytes[1]);
        real.DrawBufferRanges(RealBuffer(f.Pointer(0)), streams, streamCount, ranges, rangeCount,
                              RealDeclaration(f.Pointer(3)), f.Copy<ShaderChannelMap>(4));
        break;
    }
    case kGfxCmdResetDynamicGeometryForFrame:
        m_Chunks.clear();
        real.ResetDynamicGeometryForFrame(f.Int(0));
        break;
    default:
        ReplayResource(command);
        break;
    }
}

void GfxDeviceWorker::ReplayEndBufferWrite(const GfxDecodedCommand& command)
{
    const Fields f(command);
    GfxBuffer* buffer = RealBuffer(f.Pointer(0));
    const size_t offset = f.Word(1);
    const size_t count = f.Word(2);
    const size_t size = buffer ? buffer->GetBufferSize() : 0;
    if (!buffer || size < offset || size < count || size < offset + count) {
        ORBEL_ERROR("Illegal offset/size in BeginBufferWrite()");
        return;
    }
    void* mapped = m_RealDevice->BeginBufferWrite(buffer, offset, count);
    if (!mapped)
        return;
    std::memcpy(mapped, command.parts[0], count);
    m_RealDevice->EndBufferWrite(buffer, count);
}

void GfxDeviceWorker::ReplayResource(const GfxDecodedCommand& command)
{
    const Fields f(command);
    GfxDevice& real = *m_RealDevice;
    const auto* data = static_cast<const uint8_t*>(command.parts[0]);
    switch (command.id) {
    case kGfxCmdCreateIndexBuffer:
        f.Record<ClientGfxBuffer>(0)->real = real.CreateIndexBuffer();
        break;
    case kGfxCmdCreateVertexBuffer:
        f.Record<ClientGfxBuffer>(0)->real = real.CreateVertexBuffer();
        break;
    case kGfxCmdDeleteBuffer:
        real.DeleteBuffer(RealBuffer(f.Pointer(0)));
        GfxDeviceClient::FreeBufferRecord(f.Record<GfxBuffer>(0));
        break;
    case kGfxCmdUpdateBuffer:
        real.UpdateBuffer(RealBuffer(f.Pointer(0)), f.Int(1), f.Int(2), f.Word(3), data, f.Word(4));
        break;
    case kGfxCmdEndBufferWrite:
        ReplayEndBufferWrite(command);
        break;
    case kGfxCmdAllocRenderSurface:
        f.Record<ClientRenderSurface>(0)->real = real.AllocRenderSurface(f.Flag(1));
        break;
    case kGfxCmdCopyRenderSurface:
        real.CopyRenderSurface(RealSurface(f.Record<RenderSurface>(0)), RealSurface(f.Record<RenderSurface>(1)));
        break;
    case kGfxCmdFreeRenderSurface: {
        auto* record = f.Record<ClientRenderSurface>(0);
        if (record->real && !record->backBuffer)
            real.FreeRenderSurface(record->real);
        GfxDeviceClient::FreeSurfaceRecord(record);
        break;
    }
    case kGfxCmdSetBackBufferSurfaces:
        real.SetBackBufferSurfaces(RealSurface(f.Record<RenderSurface>(0)), RealSurface(f.Record<RenderSurface>(1)));
        break;
    case kGfxCmdCreateGpuSkinningInfo:
        f.Record<ClientGpuSkinningInfo>(0)->real = real.CreateGpuSkinningInfo();
        break;
    case kGfxCmdDeleteGpuSkinningInfo:
        if (GpuSkinningInfo* skinning = RealSkinning(f.Pointer(0)))
            real.DeleteGpuSkinningInfo(skinning);
        GfxDeviceClient::FreeSkinningRecord(f.Record<GpuSkinningInfo>(0));
        break;
    case kGfxCmdUpdateSkinBonePoses: {
        dynamic_array<Matrix4x4f> bones(kMemTempAlloc);
        bones.resize_uninitialized(f.Word(1));
        if (!bones.empty())
            std::memcpy(bones.data(), data, bones.size() * sizeof(Matrix4x4f));
        real.UpdateSkinBonePoses(RealSkinning(f.Pointer(0)), bones.data(), int(bones.size()));
        break;
    }
    case kGfxCmdSkinOnGpu:
        real.SkinOnGpu(VertexStreamSource{RealBuffer(f.Pointer(0)), f.Word(1)}, RealBuffer(f.Pointer(2)),
                       RealSkinning(f.Pointer(3)), RealBuffer(f.Pointer(4)), f.Int(5), f.Int(6), f.Word(7), f.Flag(8));
        break;
    case kGfxCmdCreateColorSurfacePlatform:
    case kGfxCmdCreateDepthSurfacePlatform: {
        auto* record = f.Record<ClientRenderSurface>(0);
        RenderSurface* surface = record->real;
        if (!surface)
            break;
        std::memcpy(surface, static_cast<RenderSurface*>(record), sizeof(RenderSurface));
        const bool made = command.id == kGfxCmdCreateColorSurfacePlatform
                              ? real.CreateColorSurfacePlatform(surface, f.Int(1))
                              : real.CreateDepthSurfacePlatform(surface, f.Int(1));
        if (!made) {
            surface->flags |= kSurfacePlatformFailed;
            record->flags |= kSurfacePlatformFailed;
        }
        break;
    }
    case kGfxCmdDestroyRenderSurfacePlatform:
        real.DestroyRenderSurfacePlatform(RealSurface(f.Record<RenderSurface>(0)));
        break;
    case kGfxCmdDiscardContents:
        real.DiscardContents(RealSurface(f.Record<RenderSurface>(0)));
        break;
    case kGfxCmdSetRenderTargets: {
        RenderTargetSetup setup = f.Copy<RenderTargetSetup>(0);
        const int count = std::clamp<int>(setup.colorCount, 0, kMaxColorRenderTargets);
        // A missing surface, or one without a real surface, is the window's; entries past the count are not read.
        for (int index = 0; index < kMaxColorRenderTargets; ++index) {
            RenderSurface* surface = index < count ? RealSurface(setup.color[index]) : nullptr;
            setup.color[index] = surface || index >= count ? surface : real.GetBackBufferColorSurface();
        }
        RenderSurface* depth = RealSurface(setup.depth);
        setup.depth = depth ? depth : real.GetBackBufferDepthSurface();
        real.SetRenderTargets(setup);
        break;
    }
    case kGfxCmdResolveColorSurface:
        real.ResolveColorSurface(RealSurface(f.Record<RenderSurface>(0)), RealSurface(f.Record<RenderSurface>(1)));
        break;
    case kGfxCmdResolveDepthIntoTexture:
        real.ResolveDepthIntoTexture(RealSurface(f.Record<RenderSurface>(0)), RealSurface(f.Record<RenderSurface>(1)));
        break;
    case kGfxCmdSetRenderSurfaceHints:
        real.SetRenderSurfaceHints(RealSurface(f.Record<RenderSurface>(0)), f.Int(1), f.Int(2));
        break;
    case kGfxCmdRegisterNativeTexture: {
        const intptr_t backEndWord = reinterpret_cast<intptr_t>(f.Pointer(2));
        real.RegisterNativeTexture(f.Int(0), f.Pointer(1), backEndWord);
        break;
    }
    case kGfxCmdUnregisterNativeTexture:
        real.UnregisterNativeTexture(f.Int(0));
        break;
    case kGfxCmdUploadTexture2D:
        real.UploadTexture2D(f.Int(0), f.Int(1), data, f.Word(2), f.Int(3), f.Int(4), f.Int(5), f.Int(6), f.Word(7),
                             f.Int(8), f.Int(9));
        break;
    case kGfxCmdUploadTextureSubData2D:
        real.UploadTextureSubData2D(f.Int(0), data, f.Word(1), f.Int(2), f.Int(3), f.Int(4), f.Int(5), f.Int(6),
                                    f.Int(7), f.Int(8));
        break;
    case kGfxCmdUploadTextureCube:
        real.UploadTextureCube(f.Int(0), data, f.Word(1), f.Word(2), f.Int(3), f.Int(4), f.Int(5), f.Word(6), f.Int(7));
        break;
    case kGfxCmdUploadTexture3D:
        real.UploadTexture3D(f.Int(0), data, f.Word(1), f.Int(2), f.Int(3), f.Int(4), f.Int(5), f.Int(6), f.Word(7));
        break;
    case kGfxCmdDeleteTexture:
        real.DeleteTexture(f.Int(0));
        break;
    case kGfxCmdCreateSparseTexture: {
        int tileWidth = 0;
        int tileHeight = 0;
        real.CreateSparseTexture(f.Int(0), f.Int(1), f.Int(2), f.Int(3), f.Int(4), f.Int(5), tileWidth, tileHeight);
        auto* tile = f.Record<int32_t>(6);
        tile[0] = tileWidth;
        tile[1] = tileHeight;
        break;
    }
    case kGfxCmdUploadSparseTextureTile:
        real.UploadSparseTextureTile(f.Int(0), f.Int(1), f.Int(2), f.Int(3), data, f.Word(4), f.Int(5));
        break;
    default:
        break;
    }
}

void GfxDeviceWorker::ReplayCompute(const GfxDecodedCommand& command)
{
    const Fields f(command);
    GfxDevice& real = *m_RealDevice;
    switch (command.id) {
    case kGfxCmdSetComputeBufferData:
        real.SetComputeBufferData(f.Int(0), command.parts[0], f.Word(1));
        break;
    case kGfxCmdGetComputeBufferData:
        real.GetComputeBufferData(f.Int(0), f.Pointer(2), f.Word(1));
        break;
    case kGfxCmdCopyComputeBufferCount:
        real.CopyComputeBufferCount(f.Int(0), f.Int(1), f.Word(2));
        break;
    case kGfxCmdSetRandomWriteTargetTexture:
        real.SetRandomWriteTargetTexture(f.Int(0), f.Int(1));
        break;
    case kGfxCmdSetRandomWriteTargetBuffer:
        real.SetRandomWriteTargetBuffer(f.Int(0), f.Int(1));
        break;
    case kGfxCmdClearRandomWriteTargets:
        real.ClearRandomWriteTargets();
        break;
    case kGfxCmdCreateComputeProgram:
        f.Record<ComputeProgramHandle>(0)->real =
            real.CreateComputeProgram(static_cast<const uint8_t*>(command.parts[0]), f.Word(1));
        break;
    case kGfxCmdDestroyComputeProgram: {
        void* program = HandleProgram(f.Pointer(0));
        real.DestroyComputeProgram(program);
        GfxDeviceClient::FreeComputeProgramHandle(f.Pointer(0));
        break;
    }
    case kGfxCmdResolveComputeProgramResources:
        real.ResolveComputeProgramResources(HandleProgram(f.Pointer(0)),
                                            *static_cast<ComputeShaderKernel*>(f.Pointer(1)),
                                            *static_cast<std::vector<ComputeShaderCB>*>(f.Pointer(2)),
                                            *static_cast<std::vector<ComputeResolvedParam>*>(f.Pointer(3)), f.Flag(4));
        break;
    case kGfxCmdSetComputeProgramUniform:
        real.SetComputeProgramUniform(HandleProgram(f.Pointer(0)),
                                      *static_cast<const ComputeResolvedParam*>(f.Pointer(1)), f.Word(2), f.Pointer(3));
        break;
    case kGfxCmdCreateComputeConstantBuffers:
    case kGfxCmdDestroyComputeConstantBuffers: {
        const int count = std::min(f.Int(0), kReplayComputeBuffers);
        ComputeConstantBufferHandle* handles[kReplayComputeBuffers] = {};
        uint32_t sizes[kReplayComputeBuffers] = {};
        void* buffers[kReplayComputeBuffers] = {};
        for (int index = 0; index < count; ++index) {
            handles[index] = static_cast<ComputeConstantBufferHandle*>(
                ReadGfxPointerAt(command.pointers, uint32_t(index) * uint32_t(kGfxPointerFieldBytes)));
            sizes[index] = handles[index] ? handles[index]->size : 0;
            buffers[index] = handles[index] ? handles[index]->real : nullptr;
        }
        if (command.id == kGfxCmdCreateComputeConstantBuffers) {
            real.CreateComputeConstantBuffers(count, sizes, buffers);
            for (int index = 0; index < count; ++index)
                if (handles[index])
                    handles[index]->real = buffers[index];
        } else {
            for (int index = 0; index < count; ++index)
                GfxDeviceClient::FreeComputeConstantBufferHandle(handles[index]);
            real.DestroyComputeConstantBuffers(count, buffers);
        }
        break;
    }
    case kGfxCmdCreateComputeBuffer:
        real.CreateComputeBuffer(f.Int(0), f.Word(1), f.Word(2), f.Word(3));
        break;
    case kGfxCmdDestroyComputeBuffer:
        real.DestroyComputeBuffer(f.Int(0));
        break;
    case kGfxCmdUpdateComputeConstantBuffers: {
        const int count = int(command.partBytes[0]);
        void* buffers[kReplayComputeBuffers] = {};
        uint32_t sizes[kReplayComputeBuffers] = {};
        uint32_t offsets[kReplayComputeBuffers] = {};
        int bindPoints[kReplayComputeBuffers] = {};
        for (int index = 0; index < count; ++index) {
            const uint8_t* record = command.records + size_t(index) * (kGfxPointerFieldBytes + 12);
            void* handle = ReadGfxPointerAt(record, 0);
            buffers[index] = handle ? static_cast<ComputeConstantBufferHandle*>(handle)->real : nullptr;
            sizes[index] = ReadGfxWordAt(record, kGfxPointerFieldBytes);
            offsets[index] = ReadGfxWordAt(record, kGfxPointerFieldBytes + 4);
            bindPoints[index] = static_cast<int32_t>(ReadGfxWordAt(record, kGfxPointerFieldBytes + 8));
        }
        real.UpdateComputeConstantBuffers(count, buffers, f.Word(1), command.partBytes[1],
                                          static_cast<const uint8_t*>(command.parts[1]), sizes, offsets, bindPoints);
        break;
    }
    case kGfxCmdForgetComputeBuffer:
        real.ForgetComputeBuffer(f.Int(0));
        break;
    case kGfxCmdUpdateComputeResources: {
        // Each list's items hold one entry of each per-item array: taken apart again.
        dynamic_array<uint32_t> columns[7] = {
            dynamic_array<uint32_t>(kMemTempAlloc), dynamic_array<uint32_t>(kMemTempAlloc),
            dynamic_array<uint32_t>(kMemTempAlloc), dynamic_array<uint32_t>(kMemTempAlloc),
            dynamic_array<uint32_t>(kMemTempAlloc), dynamic_array<uint32_t>(kMemTempAlloc),
            dynamic_array<uint32_t>(kMemTempAlloc)};
        const int firstColumn[4] = {0, 2, 3, 5};
        const int widths[4] = {2, 1, 2, 2};
        for (int list = 0; list < 4; ++list) {
            const size_t items = command.partBytes[list];
            const auto* bytes = static_cast<const uint8_t*>(command.parts[list]);
            for (int column = 0; column < widths[list]; ++column) {
                dynamic_array<uint32_t>& values = columns[firstColumn[list] + column];
                values.resize_uninitialized(items);
                for (size_t item = 0; item < items; ++item)
                    values[item] = ReadGfxWordAt(bytes, uint32_t((item * size_t(widths[list]) + size_t(column)) * 4));
            }
        }
        real.UpdateComputeResources(
            int(command.partBytes[0]), columns[0].data(), reinterpret_cast<const TextureID*>(columns[1].data()),
            int(command.partBytes[1]), columns[2].data(), int(command.partBytes[2]),
            reinterpret_cast<const int*>(columns[3].data()),
            reinterpret_cast<const ComputeBufferID*>(columns[4].data()), int(command.partBytes[3]), columns[5].data(),
            reinterpret_cast<const int*>(columns[6].data()));
        break;
    }
    case kGfxCmdDispatchComputeProgram:
        real.DispatchComputeProgram(HandleProgram(f.Pointer(0)), f.Int(1), f.Int(2), f.Int(3));
        break;
    case kGfxCmdDrawNullGeometry:
        real.DrawNullGeometry(f.Int(0), f.Int(1), f.Int(2));
        break;
    case kGfxCmdDrawNullGeometryIndirect:
        real.DrawNullGeometryIndirect(f.Int(0), f.Int(1), f.Word(2));
        break;
    default:
        break;
    }
}
