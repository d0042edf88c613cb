#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <algorithm>
#include <limits>

namespace {
bool IsDefaultBlend(const BlendStateDesc& desc)
{
    BlendStateDesc plain;
    plain.renderTargetWriteMask = desc.renderTargetWriteMask;
    return desc == plain && desc.renderTargetWriteMask < 16;
}

template <typename Client, typename Desc> Client* NewStateRecord(const Desc& desc, int label)
{
    Client* state = NewWithLabel<Client>(label);
    if (state)
        state->sourceState = desc;
    return state;
}

template <typename Map> void DeleteStateRecords(Map& map)
{
    for (auto& entry : map)
        DeleteWithLabel(entry.second, kMemGfxDevice);
    map.clear();
}
} // namespace

GfxDeviceClient::GfxDeviceClient(int flags)
    : m_CreationFlags(flags), m_Threaded((flags & kGfxCreateThreaded) != 0), m_Queueing(m_Threaded),
      m_VertexDeclarations(this, &CreateDeclarationEntry, &DestroyDeclarationEntry)
{
    if (m_Threaded)
        m_Contexts[0].stream.Create(StreamRingBuffer::kModeThreaded, kThreadedRingBytes, kMemGfxThread);
    m_Contexts[1].stream.Create(StreamRingBuffer::kModeGrowable, 0, kMemGfxThread);
    m_DiscardStream.Create(StreamRingBuffer::kModeGrowable, 0, kMemGfxThread);
    m_Worker = NewWithLabel<GfxDeviceWorker>(kMemGfxThread, &m_Contexts[0].stream);
    m_BackBufferColor = NewSurfaceRecord(true);
    m_BackBufferDepth = NewSurfaceRecord(false);
    for (RenderSurface* surface : {m_BackBufferColor, m_BackBufferDepth})
        if (surface)
            surface->backBuffer = 1;
}

GfxDeviceClient::~GfxDeviceClient()
{
    ReleaseCommonResources();
    // Without a real device no thread (nor a test's reader) ever read the ring.
    if (m_Threaded && m_RealDevice) {
        Send<kGfxCmdQuitWorker>();
        // From here the real device belongs to this thread: what its destruction asks of the client (plug-in
        // events ask for the native device) is forwarded.
        m_Threaded = false;
        m_Queueing = false;
        m_OwnershipCount = 0;
    }
    m_VertexDeclarations.Clear();
    for (DisplayListRecordingContext& context : m_Contexts)
        context.stream.Destroy();
    m_DiscardStream.Destroy();
    DeleteWithLabel(m_Worker, kMemGfxThread);
    m_Worker = nullptr;
    m_RealDevice = nullptr;
    DestroyStateObjects();
}

bool GfxDeviceClient::Start(GfxRendererKind kind, bool startWorkerThread)
{
    m_RealDevice = m_Worker->StartThread(kind, m_Threaded && startWorkerThread,
                                         (m_CreationFlags & kGfxCreateReferenceRasterizer) != 0);
    if (!m_RealDevice)
        return false;
    AttachRealDevice();
    // This thread is not the worker: the back-end makes its context current here.
    AcquireThreadOwnership();
    m_RealDevice->AttachToThread(false);
    ReleaseThreadOwnership();
    return true;
}

void GfxDeviceClient::AttachRealDevice()
{
    m_Renderer = m_RealDevice->GetRenderer();
    m_MaxBufferedFrames = m_RealDevice->GetMaxBufferedFrames();
    m_ActiveGPUIndex = m_RealDevice->GetActiveGPUIndex();
    m_BackBufferDepthFormat = m_RealDevice->GetBackBufferDepthFormat();
    RefreshBackBufferRecord(true);
    RefreshBackBufferRecord(false);
    AcquireThreadOwnership();
    BuildStateTables();
    ReleaseThreadOwnership();
}

void GfxDeviceClient::BuildStateTables()
{
    for (int cull = 0; cull < kRasterTableSize; ++cull) {
        RasterStateDesc desc;
        desc.cullMode = cull;
        m_RasterTable[cull] = NewStateRecord<ClientRasterState>(desc, kMemGfxThread);
        if (m_RasterTable[cull])
            m_RasterTable[cull]->real = m_RealDevice->CreateRasterState(desc);
    }
    for (int index = 0; index < kDepthTableSize; ++index) {
        DepthStateDesc desc;
        desc.depthWrite = uint8_t(index / 9);
        desc.depthFunc = uint8_t(index % 9);
        m_DepthTable[index] = NewStateRecord<ClientDepthState>(desc, kMemGfxThread);
        if (m_DepthTable[index])
            m_DepthTable[index]->real = m_RealDevice->CreateDepthState(desc);
    }
    for (uint32_t mask = 0; mask < kBlendTableSize; ++mask) {
        BlendStateDesc desc;
        desc.renderTargetWriteMask = mask;
        m_BlendTable[mask] = NewStateRecord<ClientBlendState>(desc, kMemGfxThread);
        if (m_BlendTable[mask])
            m_BlendTable[mask]->real = m_RealDevice->CreateBlendState(desc);
    }
}

void GfxDeviceClient::DestroyStateObjects()
{
    for (ClientBlendState*& state : m_BlendTable) {
        DeleteWithLabel(state, kMemGfxThread);
        state = nullptr;
    }
    for (ClientDepthState*& state : m_DepthTable) {
        DeleteWithLabel(state, kMemGfxThread);
        state = nullptr;
    }
    for (ClientRasterState*& state : m_RasterTable) {
        DeleteWithLabel(state, kMemGfxThread);
        state = nullptr;
    }
    DeleteStateRecords(m_BlendStates);
    DeleteStateRecords(m_DepthStates);
    DeleteStateRecords(m_StencilStates);
    DeleteStateRecords(m_RasterStates);
}

void GfxDeviceClient::WaitForReply()
{
    m_Worker->WaitForReply();
    NoticeStoppedWorker();
}

void GfxDeviceClient::NoticeStoppedWorker()
{
    if (!m_Worker->IsStopped())
        return;
    // Nobody reads the ring any more: what is written from now on goes into memory that is dropped at every
    // wait, so that the writer never waits for room the worker would have made.
    if (m_CurrentStream == &m_Contexts[0].stream)
        m_CurrentStream = &m_DiscardStream;
    if (m_CurrentStream == &m_DiscardStream)
        m_DiscardStream.ResetPositions();
}

StreamRingBuffer& GfxDeviceClient::MainStream()
{
    return m_Worker->IsStopped() ? m_DiscardStream : m_Contexts[0].stream;
}

namespace {
bool RefuseTooLarge(size_t bytes, const char* operation)
{
    PrintToLog("GfxDevice: %s with %zu bytes is more than the device client can send\n", operation, bytes);
    return false;
}
} // namespace

bool GfxDeviceClient::FitsWordField(size_t bytes, const char* operation)
{
    return bytes <= std::numeric_limits<uint32_t>::max() || RefuseTooLarge(bytes, operation);
}

bool GfxDeviceClient::FitsInline(size_t bytes, const char* operation)
{
    return (bytes <= std::numeric_limits<uint32_t>::max() && IsInlineGfxBlock(Stream(), bytes)) ||
           RefuseTooLarge(bytes, operation);
}

bool GfxDeviceClient::FitsInlineName(const char* name, const char* operation)
{
    return FitsInline((name ? std::strlen(name) : 0) + 1, operation);
}

// State objects and basic state.

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_Transform.Invalidate();
    if (Queues<kGfxCmdInvalidateState>())
        Send<kGfxCmdInvalidateState>();
    else
        m_RealDevice->InvalidateState();
}

int GfxDeviceClient::GetApiLevel() const
{
    return m_RealDevice->GetApiLevel();
}

void GfxDeviceClient::SetMaxBufferedFrames(int frames)
{
    GfxDevice::SetMaxBufferedFrames(frames);
    if (!Queues<kGfxCmdSetMaxBufferedFrames>())
        return m_RealDevice->SetMaxBufferedFrames(frames);
    Begin<kGfxCmdSetMaxBufferedFrames>().Int(frames);
    Finish<kGfxCmdSetMaxBufferedFrames>();
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    constexpr uint32_t kColorBit = 1, kDepthBit = 2, kStencilBit = 4;
    if (m_Stats.recording)
        MarkActiveSurfaces(1, (clearFlags & kColorBit) != 0, (clearFlags & (kDepthBit | kStencilBit)) != 0);
    if (!Queues<kGfxCmdClear>())
        return m_RealDevice->Clear(clearFlags, color, depth, stencil);
    Begin<kGfxCmdClear>()
        .Word(clearFlags)
        .Float(color[0])
        .Float(color[1])
        .Float(color[2])
        .Float(color[3])
        .Float(depth)
        .Int(stencil);
    Finish<kGfxCmdClear>();
}

void GfxDeviceClient::SetFlipProjectionY(bool flip)
{
    if (flip == m_FlipProjectionY)
        return;
    GfxDevice::SetFlipProjectionY(flip);
    if (!Queues<kGfxCmdSetFlipProjectionY>())
        return m_RealDevice->SetFlipProjectionY(flip);
    Begin<kGfxCmdSetFlipProjectionY>().Byte(flip);
    Finish<kGfxCmdSetFlipProjectionY>();
}

void GfxDeviceClient::RenderTargetBarrier()
{
    if (Queues<kGfxCmdRenderTargetBarrier>())
        Send<kGfxCmdRenderTargetBarrier>();
    else
        m_RealDevice->RenderTargetBarrier();
}

const DeviceBlendState* GfxDeviceClient::CreateBlendState(const BlendStateDesc& state)
{
    if (IsDefaultBlend(state))
        return m_BlendTable[state.renderTargetWriteMask];
    if (auto found = m_BlendStates.find(state); found != m_BlendStates.end())
        return found->second;
    ClientBlendState* record = NewStateRecord<ClientBlendState>(state, kMemGfxDevice);
    m_BlendStates.emplace(state, record);
    if (Queues<kGfxCmdCreateBlendState>()) {
        Begin<kGfxCmdCreateBlendState>().Pointer(record);
        Finish<kGfxCmdCreateBlendState>();
    } else {
        record->real = m_RealDevice->CreateBlendState(state);
    }
    return record;
}

const DeviceDepthState* GfxDeviceClient::CreateDepthState(const DepthStateDesc& state)
{
    // Every depth state is one of the table's; a compare function past the last one (from shader data) takes the
    // last, as the back-ends' own tables do not reach further.
    const int function = std::min<int>(state.depthFunc, kFuncAlways);
    return m_DepthTable[(state.depthWrite ? 9 : 0) + function];
}

const DeviceStencilState* GfxDeviceClient::CreateStencilState(const StencilStateDesc& state)
{
    if (auto found = m_StencilStates.find(state); found != m_StencilStates.end())
        return found->second;
    ClientStencilState* record = NewStateRecord<ClientStencilState>(state, kMemGfxDevice);
    m_StencilStates.emplace(state, record);
    if (Queues<kGfxCmdCreateStencilState>()) {
        Begin<kGfxCmdCreateStencilState>().Pointer(record);
        Finish<kGfxCmdCreateStencilState>();
    } else {
        record->real = m_RealDevice->CreateStencilState(state);
    }
    return record;
}

const DeviceRasterState* GfxDeviceClient::CreateRasterState(const RasterStateDesc& state)
{
    if (state.depthBias == 0 && state.slopeScaledDepthBias == 0.0f && state.cullMode >= 0 &&
        state.cullMode < kRasterTableSize)
        return m_RasterTable[state.cullMode];
    if (auto found = m_RasterStates.find(state); found != m_RasterStates.end())
        return found->second;
    ClientRasterState* record = NewStateRecord<ClientRasterState>(state, kMemGfxDevice);
    m_RasterStates.emplace(state, record);
    if (Queues<kGfxCmdCreateRasterState>()) {
        Begin<kGfxCmdCreateRasterState>().Pointer(record);
        Finish<kGfxCmdCreateRasterState>();
    } else {
        record->real = m_RealDevice->CreateRasterState(state);
    }
    return record;
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    if (!Queues<kGfxCmdSetBlendState>())
        return m_RealDevice->SetBlendState(state ? static_cast<const ClientBlendState*>(state)->real : nullptr);
    Begin<kGfxCmdSetBlendState>().Pointer(state);
    Finish<kGfxCmdSetBlendState>();
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    if (!Queues<kGfxCmdSetRasterState>())
        return m_RealDevice->SetRasterState(state ? static_cast<const ClientRasterState*>(state)->real : nullptr);
    Begin<kGfxCmdSetRasterState>().Pointer(state);
    Finish<kGfxCmdSetRasterState>();
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    if (!Queues<kGfxCmdSetDepthState>())
        return m_RealDevice->SetDepthState(state ? static_cast<const ClientDepthState*>(state)->real : nullptr);
    Begin<kGfxCmdSetDepthState>().Pointer(state);
    Finish<kGfxCmdSetDepthState>();
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (!Queues<kGfxCmdSetStencilState>())
        return m_RealDevice->SetStencilState(state ? static_cast<const ClientStencilState*>(state)->real : nullptr,
                                             stencilRef);
    Begin<kGfxCmdSetStencilState>().Pointer(state).Int(stencilRef);
    Finish<kGfxCmdSetStencilState>();
}

void GfxDeviceClient::SetStencilRef(int stencilRef)
{
    GfxDevice::SetStencilRef(stencilRef);
    m_CurrentContext->stencilRef = stencilRef;
    // There is no command for it; a device on this thread still hears of it, as it would without the client.
    if (!m_Queueing)
        m_RealDevice->SetStencilRef(stencilRef);
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    if (!Queues<kGfxCmdSetSRGBWrite>())
        return m_RealDevice->SetSRGBWrite(enable);
    Begin<kGfxCmdSetSRGBWrite>().Byte(enable);
    Finish<kGfxCmdSetSRGBWrite>();
}

void GfxDeviceClient::SetBackfaceFlip(bool flip)
{
    m_UserBackfaceMode = flip;
    if (!Queues<kGfxCmdSetBackfaceFlip>())
        return m_RealDevice->SetBackfaceFlip(flip);
    Begin<kGfxCmdSetBackfaceFlip>().Byte(flip);
    Finish<kGfxCmdSetBackfaceFlip>();
}

void GfxDeviceClient::SetCullModeOverride(int cullMode)
{
    m_CullModeOverride = cullMode;
    if (!Queues<kGfxCmdSetCullModeOverride>())
        return m_RealDevice->SetCullModeOverride(cullMode);
    Begin<kGfxCmdSetCullModeOverride>().Int(cullMode);
    Finish<kGfxCmdSetCullModeOverride>();
}

void GfxDeviceClient::SetWireframe(bool wireframe)
{
    m_Wireframe = wireframe;
    if (!Queues<kGfxCmdSetWireframe>())
        return m_RealDevice->SetWireframe(wireframe);
    Begin<kGfxCmdSetWireframe>().Byte(wireframe);
    Finish<kGfxCmdSetWireframe>();
}

// Transforms, viewport and scissor.

void GfxDeviceClient::SetWorldMatrix(const float matrix[16])
{
    m_Transform.SetWorldMatrix(matrix);
    if (!Queues<kGfxCmdSetWorldMatrix>())
        return m_RealDevice->SetWorldMatrix(matrix);
    Begin<kGfxCmdSetWorldMatrix>().Matrix(matrix);
    Finish<kGfxCmdSetWorldMatrix>();
}

void GfxDeviceClient::SetViewMatrix(const float matrix[16])
{
    m_Transform.SetViewMatrix(matrix, m_BuiltinParamValues);
    if (!Queues<kGfxCmdSetViewMatrix>())
        return m_RealDevice->SetViewMatrix(matrix);
    Begin<kGfxCmdSetViewMatrix>().Matrix(matrix);
    Finish<kGfxCmdSetViewMatrix>();
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Matrix4x4f deviceProjection = matrix;
    m_RealDevice->AdjustProjectionMatrixForDevice(deviceProjection, GetGpuCaps().usesOpenGLTextureCoords,
                                                  m_FlipProjectionY);
    m_Transform.SetProjectionMatrix(matrix, deviceProjection);
    if (!Queues<kGfxCmdSetProjectionMatrix>())
        return m_RealDevice->SetProjectionMatrix(matrix);
    Begin<kGfxCmdSetProjectionMatrix>().Matrix(matrix.GetPtr());
    Finish<kGfxCmdSetProjectionMatrix>();
}

const Matrix4x4f& GfxDeviceClient::GetWorldViewMatrix() const
{
    m_Transform.UpdateWorldView();
    return m_Transform.GetWorldViewMatrix();
}

void GfxDeviceClient::AdjustProjectionMatrixForDevice(Matrix4x4f& matrix, bool keep, bool flipY)
{
    m_RealDevice->AdjustProjectionMatrixForDevice(matrix, keep, flipY);
}

void GfxDeviceClient::SetLODFade(float fade)
{
    GfxDevice::SetLODFade(fade);
    if (!Queues<kGfxCmdSetLODFade>())
        return m_RealDevice->SetLODFade(fade);
    Begin<kGfxCmdSetLODFade>().Float(fade);
    Finish<kGfxCmdSetLODFade>();
}

void GfxDeviceClient::SetInvertedWinding(bool inverted)
{
    if (!Queues<kGfxCmdSetInvertedWinding>())
        return m_RealDevice->SetInvertedWinding(inverted);
    Begin<kGfxCmdSetInvertedWinding>().Byte(inverted);
    Finish<kGfxCmdSetInvertedWinding>();
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (!Queues<kGfxCmdSetViewport>())
        return m_RealDevice->SetViewport(rect);
    Begin<kGfxCmdSetViewport>().Int(rect.x).Int(rect.y).Int(rect.width).Int(rect.height);
    Finish<kGfxCmdSetViewport>();
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    m_ScissorEnabled = true;
    if (!Queues<kGfxCmdSetScissorRect>())
        return m_RealDevice->SetScissorRect(rect);
    Begin<kGfxCmdSetScissorRect>().Int(rect.x).Int(rect.y).Int(rect.width).Int(rect.height);
    Finish<kGfxCmdSetScissorRect>();
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorEnabled = false;
    if (Queues<kGfxCmdDisableScissor>())
        Send<kGfxCmdDisableScissor>();
    else
        m_RealDevice->DisableScissor();
}

// Frames, device state and threads.

bool GfxDeviceClient::RendersOnOtherThread() const
{
    return m_Threaded || m_RealDevice->RendersOnOtherThread();
}

void GfxDeviceClient::WaitForPresent()
{
    if (!m_PresentPending)
        return;
    m_Worker->WaitForPresent();
    m_PresentPending = false;
    NoticeStoppedWorker();
}

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    if (m_Queueing) {
        // No VR device paces frames here, so the main thread always waits for the previous present.
        WaitForPresent();
        Send<kGfxCmdBeginFrame>();
    } else {
        m_RealDevice->BeginFrame();
    }
    m_ActiveGPUIndex = m_RealDevice->GetActiveGPUIndex();
}

void GfxDeviceClient::EndFrame()
{
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    if (Queues<kGfxCmdEndFrame>())
        Send<kGfxCmdEndFrame>();
    else
        m_RealDevice->EndFrame();
}

void GfxDeviceClient::PresentOrSend(bool toDisplays, int displayMask)
{
    ClearBackBufferMarks();
    if (!Queues<kGfxCmdPresentFrame>()) {
        if (toDisplays)
            m_RealDevice->PresentFrameToDisplays(displayMask);
        else
            m_RealDevice->PresentFrame();
        return;
    }
    // Only a present after the last confirmed one asks for confirmation: the main thread stays at most one
    // frame ahead of the replaying side.
    const bool confirm = !m_PresentPending;
    ++m_PresentCounter;
    m_PresentPending = true;
    const uint32_t flags = (confirm ? 1u : 0u) | (toDisplays ? 1u << 8 : 0u);
    Begin<kGfxCmdPresentFrame>().Word(flags).Word(m_PresentCounter);
    if (toDisplays)
        Stream().WriteValue<int32_t>(displayMask);
    Finish<kGfxCmdPresentFrame>();
}

void GfxDeviceClient::PresentFrameToDisplays(int displayMask)
{
    PresentOrSend(true, displayMask);
}

void GfxDeviceClient::PresentFrame()
{
    PresentOrSend(false, 0);
}

void GfxDeviceClient::ResetDynamicGeometryForFrame(int frame)
{
    // The client's own chunks, then the real device's (its batched draws use them).
    if (m_DynamicGeometryBuffer)
        m_DynamicGeometryBuffer->ResetForFrame(frame);
    if (!Queues<kGfxCmdResetDynamicGeometryForFrame>())
        return m_RealDevice->ResetDynamicGeometryForFrame(frame);
    Begin<kGfxCmdResetDynamicGeometryForFrame>().Int(frame);
    Finish<kGfxCmdResetDynamicGeometryForFrame>();
}

bool GfxDeviceClient::IsValidState()
{
    // A worker that met a command it could not follow replays nothing more: no frame can be drawn.
    return !m_Worker->IsStopped() && m_RealDevice->IsValidState();
}

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    if (m_Worker->IsStopped())
        return false;
    FinishAllBufferFillJobs();
    if (IsGLCoreOrESDeviceType(m_Renderer))
        ReleaseAllBuffers();
    else
        ReleaseDynamicBuffers();
    ReloadGfxResources(kReleaseRenderTextures);
    const bool wasInsideFrame = m_InsideFrame;
    if (wasInsideFrame)
        EndFrame();
    AcquireThreadOwnership();
    const bool usable = m_RealDevice->HandleInvalidState();
    ReleaseThreadOwnership();
    if (usable && wasInsideFrame)
        BeginFrame();
    return usable;
}

void GfxDeviceClient::ResetDynamicResources()
{
    ReleaseDynamicBuffers();
    m_RealDevice->ResetDynamicResources();
}

void GfxDeviceClient::FinishRendering()
{
    if (Queues<kGfxCmdFinishRendering>())
        Send<kGfxCmdFinishRendering>();
    else
        m_RealDevice->FinishRendering();
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    Send<kGfxCmdInsertCPUFence>();
    return ++m_FenceCounter;
}

uint32_t GfxDeviceClient::GetNextCPUFence()
{
    return m_Threaded ? m_FenceCounter + 1 : 0;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded)
        return;
    // Fences wrap around: only the signed distance says which is later.
    if (static_cast<int32_t>(fence - m_FenceCounter) > 0) {
        ORBEL_ERROR("CPU fence is invalid or very old!");
        return;
    }
    m_Worker->WaitForFence(fence);
    NoticeStoppedWorker();
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (++m_OwnershipCount != 1)
        return;
    Send<kGfxCmdAcquireThreadOwnership>();
    m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread();
    m_Queueing = false;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded || m_OwnershipCount <= 0)
        return;
    if (--m_OwnershipCount != 0)
        return;
    m_RealDevice->ReleaseThreadOwnership();
    m_Queueing = true;
    Send<kGfxCmdReleaseThreadOwnership>();
}

// Statistics.

void GfxDeviceClient::ResetFrameStats()
{
    GfxDevice::ResetFrameStats();
    if (Queues<kGfxCmdResetFrameStats>())
        Send<kGfxCmdResetFrameStats>();
    else
        m_RealDevice->ResetFrameStats();
}

void GfxDeviceClient::BeginFrameStats()
{
    GfxDevice::BeginFrameStats();
    ClearBackBufferMarks();
    if (!Queues<kGfxCmdBeginFrameStats>())
        return m_RealDevice->BeginFrameStats();
    m_WriterStallAtFrameStart = Stream().GetWriterStallTime();
    Send<kGfxCmdBeginFrameStats>();
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    if (!Queues<kGfxCmdEndFrameStats>())
        return m_RealDevice->EndFrameStats();
    // Time spent waiting for room in the ring is not time the main thread worked.
    m_Stats.renderTime -= Stream().GetWriterStallTime() - m_WriterStallAtFrameStart;
    Send<kGfxCmdEndFrameStats>();
}

void GfxDeviceClient::SaveFrameStats()
{
    GfxDevice::SaveFrameStats();
    if (Queues<kGfxCmdSaveFrameStats>())
        Send<kGfxCmdSaveFrameStats>();
    else
        m_RealDevice->SaveFrameStats();
}

void GfxDeviceClient::RestoreFrameStats()
{
    GfxDevice::RestoreFrameStats();
    if (Queues<kGfxCmdRestoreFrameStats>())
        Send<kGfxCmdRestoreFrameStats>();
    else
        m_RealDevice->RestoreFrameStats();
}

void GfxDeviceClient::CopyStatsCounters(GfxDeviceStats& destination, const GfxDeviceStats& source)
{
    destination.draws = source.draws;
    destination.dynamicBatching = source.dynamicBatching;
    destination.dynamicBatchTicks = source.dynamicBatchTicks;
    destination.staticBatching = source.staticBatching;
    destination.setPassCalls = source.setPassCalls;
    destination.renderTargetChanges = source.renderTargetChanges;
    destination.uploads = source.uploads;
}

void GfxDeviceClient::SynchronizeStats()
{
    if (!m_Threaded) {
        CopyStatsCounters(m_Stats, m_RealDevice->GetFrameStats());
        return;
    }
    // The snapshot of the previous request: the counters seen here are those of the frame before.
    m_Worker->GetLastStats(m_Stats);
    Send<kGfxCmdSynchronizeStats>();
}

void GfxDeviceClient::SetDepthBiasOverride(float bias, float slopeBias)
{
    GfxDevice::SetDepthBiasOverride(bias, slopeBias);
    if (!Queues<kGfxCmdSetDepthBiasOverride>())
        return m_RealDevice->SetDepthBiasOverride(bias, slopeBias);
    Begin<kGfxCmdSetDepthBiasOverride>().Float(bias).Float(slopeBias);
    Finish<kGfxCmdSetDepthBiasOverride>();
}

void GfxDeviceClient::SubmitQueuedCommands()
{
    // Only wakes a sleeping reader: what was written becomes visible at the next publish.
    if (m_Threaded)
        Stream().WakeReader();
}

int GfxDeviceClient::GetDefaultRTFormat() const
{
    return m_RealDevice->GetDefaultRTFormat();
}

int GfxDeviceClient::GetDefaultHDRRTFormat() const
{
    return m_RealDevice->GetDefaultHDRRTFormat();
}

// Native plug-ins.

void* GfxDeviceClient::GetNativeGfxDevice()
{
    AcquireThreadOwnership();
    void* device = m_RealDevice->GetNativeGfxDevice();
    ReleaseThreadOwnership();
    return device;
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    AcquireThreadOwnership();
    void* pointer = m_RealDevice->GetNativeTexturePointer(texture);
    ReleaseThreadOwnership();
    return pointer;
}

void GfxDeviceClient::IssuePluginEvent(int eventID)
{
    if (!Queues<kGfxCmdIssuePluginEvent>())
        return m_RealDevice->IssuePluginEvent(eventID);
    Begin<kGfxCmdIssuePluginEvent>().Int(eventID);
    Finish<kGfxCmdIssuePluginEvent>();
}

void GfxDeviceClient::IssuePluginEventCallback(void (*callback)(int eventID), int eventID)
{
    if (!Queues<kGfxCmdIssuePluginEventCallback>())
        return m_RealDevice->IssuePluginEventCallback(callback, eventID);
    Begin<kGfxCmdIssuePluginEventCallback>().Pointer(reinterpret_cast<const void*>(callback)).Int(eventID);
    Finish<kGfxCmdIssuePluginEventCallback>();
}

// Stereo, VR, displays, asynchronous upload, context data.

void GfxDeviceClient::SetStereoTarget(int eye)
{
    if (!Queues<kGfxCmdSetStereoTarget>())
        return m_RealDevice->SetStereoTarget(eye);
    Begin<kGfxCmdSetStereoTarget>().Int(eye);
    Finish<kGfxCmdSetStereoTarget>();
}

void GfxDeviceClient::RunVRDeviceEvent(int value)
{
    if (!Queues<kGfxCmdRunVRDeviceEvent>())
        return m_RealDevice->RunVRDeviceEvent(value);
    Begin<kGfxCmdRunVRDeviceEvent>().Int(value);
    Finish<kGfxCmdRunVRDeviceEvent>();
}

void GfxDeviceClient::RunVRFrameSubmit(int value)
{
    if (!Queues<kGfxCmdRunVRFrameSubmit>())
        return m_RealDevice->RunVRFrameSubmit(value);
    Begin<kGfxCmdRunVRFrameSubmit>().Int(value);
    Finish<kGfxCmdRunVRFrameSubmit>();
}

void GfxDeviceClient::RunVRPluginCall(int value)
{
    if (!Queues<kGfxCmdRunVRPluginCall>())
        return m_RealDevice->RunVRPluginCall(value);
    Begin<kGfxCmdRunVRPluginCall>().Int(value);
    Finish<kGfxCmdRunVRPluginCall>();
}

int GfxDeviceClient::GetActiveGPUCount() const
{
    return m_RealDevice->GetActiveGPUCount();
}

bool GfxDeviceClient::ActivateDisplay(int display)
{
    // The display table usually holds the device already; holding it again nests.
    AcquireThreadOwnership();
    const bool opened = m_RealDevice->ActivateDisplay(display);
    ReleaseThreadOwnership();
    if (opened && display >= 0 && display < 32)
        m_OpenedDisplays |= 1u << display;
    return opened;
}

bool GfxDeviceClient::SetDisplayTarget(int display)
{
    if (!Queues<kGfxCmdSetDisplayTarget>())
        return m_RealDevice->SetDisplayTarget(display);
    // Queued, the answer cannot wait for the worker: a display whose output never opened has no target, and its
    // cameras must not draw over the one bound. Display 0 is always there: the real device goes back to the frame's
    // own target after another display's.
    if (display != 0 && (display < 0 || display >= 32 || (m_OpenedDisplays & (1u << display)) == 0))
        return false;
    Begin<kGfxCmdSetDisplayTarget>().Int(display);
    Finish<kGfxCmdSetDisplayTarget>();
    return true;
}

void GfxDeviceClient::ProcessAsyncUploads(int timeSliceMs, int bufferSizeMB)
{
    if (!Queues<kGfxCmdProcessAsyncUploads>())
        return m_RealDevice->ProcessAsyncUploads(timeSliceMs, bufferSizeMB);
    Begin<kGfxCmdProcessAsyncUploads>().Int(timeSliceMs).Int(bufferSizeMB);
    Finish<kGfxCmdProcessAsyncUploads>();
}

bool GfxDeviceClient::WaitForAsyncUpload(uint32_t unused, uint32_t command0, uint32_t command1, int bufferSizeMB)
{
    if (!Queues<kGfxCmdWaitForAsyncUpload>())
        return m_RealDevice->WaitForAsyncUpload(unused, command0, command1, bufferSizeMB);
    Begin<kGfxCmdWaitForAsyncUpload>().Word(unused).Word(command0).Word(command1).Int(bufferSizeMB);
    Finish<kGfxCmdWaitForAsyncUpload>();
    return true;
}

void GfxDeviceClient::CopyContextDataFrom(const GfxDevice& other)
{
    GfxDevice::CopyContextDataFrom(other);
    ClearActiveTargets();
}

// Creation.

GfxDevice* CreateGfxDeviceClient(GfxRendererKind kind, int flags)
{
    const bool referenceRasterizer = (flags & kGfxCreateReferenceRasterizer) != 0;
    if (flags & kGfxCreateDirect)
        return CreateRealGfxDevice(kind, referenceRasterizer);
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    PrintToLog("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    SetGfxThreadingMode(threaded ? kGfxThreadingClientWithWorker : kGfxThreadingClientWithoutWorker);
    GfxDeviceClient* client = NewWithLabel<GfxDeviceClient>(kMemGfxDevice, flags);
    if (client && client->Start(kind))
        return client;
    SetGfxThreadingMode(kGfxThreadingDirect);
    DeleteWithLabel(client, kMemGfxDevice);
    return nullptr;
}

void RegisterGfxDeviceClient()
{
    SetGfxClientDeviceCreator(&CreateGfxDeviceClient);
}
