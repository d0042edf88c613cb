#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDisplayList.h"

#include <cstdio>

namespace {
// The id most recently performed, for the unhandled-command report; written by the replaying thread only.
std::atomic<uint32_t> g_LastGfxCommand{0};
} // namespace

GfxDeviceWorker::GfxDeviceWorker(StreamRingBuffer* mainStream, int displayListSlots)
    : m_MainStream(mainStream), m_Slots(displayListSlots)
{
    m_ListStreams = std::make_unique<StreamRingBuffer[]>(size_t(m_Slots));
    m_ListStack = std::make_unique<GfxDisplayList*[]>(size_t(m_Slots));
    m_Readers = std::make_unique<std::unique_ptr<GfxCommandReader>[]>(size_t(m_Slots) + 1);
    m_Readers[0] = std::make_unique<GfxCommandReader>(*m_MainStream);
    for (int slot = 0; slot < m_Slots; ++slot) {
        m_ListStack[size_t(slot)] = nullptr;
        m_Readers[size_t(slot) + 1] = std::make_unique<GfxCommandReader>(m_ListStreams[size_t(slot)]);
    }
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread) {
        m_Thread->WaitForExit(true);
        m_Thread.reset();
        if (m_RealDevice)
            m_RealDevice->AcquireThreadOwnership();
    }
    // Lists still on the stack (a stopped worker) keep the references their calls took.
    for (int level = 0; level < m_Depth; ++level)
        if (GfxDisplayList* list = m_ListStack[size_t(level)])
            list->Release();
    if (!m_RealDevice)
        return;
    SetRealGfxDeviceThread();
    ReleaseRealGfxDevice();
    m_RealDevice = nullptr;
}

GfxDevice* GfxDeviceWorker::StartThread(GfxRendererKind kind, bool startThread, bool referenceRasterizer)
{
    // The Direct3D 12 device waits for a present before its first frame.
    if (kind == kGfxRendererD3D12)
        m_PresentDoneSignal.Signal();
    GfxDevice* device = CreateRealGfxDevice(kind, referenceRasterizer);
    if (!device)
        return nullptr;
    m_RealDevice = device;
    SetRealGfxDevice(device);
    if (!startThread)
        return device;
    m_Thread = std::make_unique<Thread>();
    m_Thread->SetName("OrbelGfxDeviceWorker");
    device->ReleaseThreadOwnership();
    m_Thread->Run(&GfxDeviceWorker::ThreadEntry, this);
    m_Thread->SetPriority(GetThreadPriority());
    return device;
}

void* GfxDeviceWorker::ThreadEntry(void* data)
{
    auto* worker = static_cast<GfxDeviceWorker*>(data);
    worker->m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread();
    worker->m_RealDevice->AttachToThread(true);
    worker->Run();
    // The device goes back to whoever destroys it.
    worker->m_RealDevice->ReleaseThreadOwnership();
    return nullptr;
}

void GfxDeviceWorker::Run()
{
    while (!m_Quit) {
        if (!RunCommand()) {
            Stop();
            return;
        }
    }
}

void GfxDeviceWorker::Stop()
{
    m_Stopped.store(true, std::memory_order_release);
    m_ReplySignal.Signal();
    m_PresentDoneSignal.Signal();
    m_FenceSignal.Signal();
}

void GfxDeviceWorker::OnUnhandledCommand(uint32_t previousId, uint32_t id, StreamRingBuffer&)
{
    char message[96];
    std::snprintf(message, sizeof(message), "Gfx command not handled: %d (Last command: %d)", int(id), int(previousId));
    ORBEL_ERROR(message);
}

uint32_t GfxDeviceWorker::GetLastCommand()
{
    return g_LastGfxCommand.load(std::memory_order_relaxed);
}

bool GfxDeviceWorker::RunCommand()
{
    GfxCommandReader& reader = CurrentReader();
    const uint32_t id = reader.ReadId();
    if (!RunOwnCommand(id, reader)) {
        GfxDecodedCommand command;
        if (!DecodeGfxCommandPayload(reader, id, command)) {
            OnUnhandledCommand(g_LastGfxCommand.load(std::memory_order_relaxed), id, reader.GetStream());
            return false;
        }
        Replay(command, reader.GetStream());
    }
    g_LastGfxCommand.store(id, std::memory_order_relaxed);
    return true;
}

bool GfxDeviceWorker::RunOwnCommand(uint32_t id, GfxCommandReader& reader)
{
    switch (id) {
    case kGfxCmdDynamicChunkSubmit:
        ReplayDynamicChunkSubmit(reader);
        reader.GetStream().ReleaseRead();
        return true;
    case kGfxCmdDynamicChunkDraw:
        ReplayDynamicChunkDraw(reader);
        reader.GetStream().ReleaseRead();
        return true;
    case kGfxCmdCallDisplayList:
        CallDisplayList(reader);
        return true;
    case kGfxCmdEndDisplayList:
        EndDisplayList();
        return true;
    default:
        return false;
    }
}

uint64_t GfxDeviceWorker::ChunkKey(const DynamicGeometryChunkHandle& handle)
{
    return (uint64_t(handle.frameTag) << 32) | uint32_t(handle.chunkID);
}

void GfxDeviceWorker::ReplayDynamicChunkSubmit(GfxCommandReader& reader)
{
    uint8_t header[kGfxChunkSubmitBytes];
    std::memcpy(header, reader.ReadRecords(kGfxChunkSubmitBytes), sizeof(header));
    const uint32_t stride = ReadGfxWordAt(header, 0);
    const uint32_t vertices = ReadGfxWordAt(header, 4);
    const uint32_t indices = ReadGfxWordAt(header, 8);
    const int topology = static_cast<int32_t>(ReadGfxWordAt(header, 12));
    DynamicGeometryChunkHandle clientHandle;
    std::memcpy(&clientHandle, header + 16, sizeof(clientHandle));

    // The real buffer names its own chunks; the client's handle finds this one again at its draws.
    DynamicGeometryChunkHandle handle;
    DynamicGeometryBuffer* buffer = m_RealDevice->IsValidState() ? m_RealDevice->GetDynamicGeometryBuffer() : nullptr;
    const bool obtained = buffer && buffer->GetChunk(stride, vertices, indices, topology, handle);
    // A lost device, or a chunk refused: the bytes are read and dropped, and the stream stays in step.
    const size_t vertexBytes = size_t(vertices) * stride;
    if (vertices > 0)
        reader.GetStream().ReadLarge(obtained ? handle.vertexData : nullptr, vertexBytes, 4, kGfxBlockPieceBytes);
    if (indices > 0)
        reader.GetStream().ReadLarge(obtained ? handle.indexData : nullptr, size_t(indices) * sizeof(uint16_t), 4,
                                     kGfxBlockPieceBytes);
    if (!obtained)
        return;
    buffer->ReleaseChunk(handle, vertices, indices);
    m_Chunks[ChunkKey(clientHandle)] = handle;
}

void GfxDeviceWorker::ReplayDynamicChunkDraw(GfxCommandReader& reader)
{
    uint8_t header[kGfxChunkDrawBytes];
    std::memcpy(header, reader.ReadRecords(kGfxChunkDrawBytes), sizeof(header));
    const uint32_t rangeCount = ReadGfxWordAt(header, kGfxChunkDrawCountOffset);
    const size_t rangeBytes = size_t(rangeCount) * sizeof(DynamicGeometryChunkRange);
    // Ranges are read where they lie, 4-aligned: copied out for the buffer.
    dynamic_array<DynamicGeometryChunkRange> ranges(kMemTempAlloc);
    ranges.resize_uninitialized(rangeCount);
    if (rangeBytes)
        std::memcpy(ranges.data(), reader.ReadRecords(rangeBytes), rangeBytes);
    if (!m_RealDevice->IsValidState())
        return;
    DynamicGeometryChunkHandle clientHandle;
    std::memcpy(&clientHandle, header + kGfxChunkDrawHandleOffset, sizeof(clientHandle));
    const auto found = m_Chunks.find(ChunkKey(clientHandle));
    if (found == m_Chunks.end())
        return;
    ShaderChannelMap channels;
    std::memcpy(&channels, header, sizeof(channels));
    auto* entry = static_cast<ClientVertexDeclaration*>(ReadGfxPointerAt(header, kGfxChunkDrawDeclarationOffset));
    m_RealDevice->GetDynamicGeometryBuffer()->DrawChunk(
        found->second, channels, ReadGfxWordAt(header, kGfxChunkDrawMaskOffset), entry ? entry->real : nullptr,
        rangeCount ? ranges.data() : nullptr, int(rangeCount));
}

void GfxDeviceWorker::PushDisplayList(GfxDisplayList& list)
{
    const size_t level = size_t(m_Depth);
    m_ListStack[level] = &list;
    m_ListStreams[level].CreateReadOnly(list.GetBytes(), list.GetByteCount());
    ++m_Depth;
}

void GfxDeviceWorker::CallDisplayList(GfxCommandReader& reader)
{
    auto* list = static_cast<GfxDisplayList*>(
        ReadGfxPointerAt(static_cast<const uint8_t*>(reader.ReadRecords(kGfxPointerFieldBytes)), 0));
    // The patch values follow the list whether or not it is replayed: the stream stays in step.
    if (!list)
        return;
    list->ApplyPatchesFromStream(reader.GetStream());
    // A call read from the main stream carries the reference the client took; one inside a replayed list belongs
    // to that list, so this replay takes its own.
    const bool insideList = m_Depth > 0;
    if (m_Depth >= m_Slots) {
        char message[96];
        std::snprintf(message, sizeof(message), "Display list called %d levels deep is not replayed", m_Depth + 1);
        ORBEL_ERROR(message);
        if (!insideList)
            list->Release();
        return;
    }
    if (insideList)
        list->AddRef();
    PushDisplayList(*list);
}

void GfxDeviceWorker::EndDisplayList()
{
    if (m_Depth == 0)
        return;
    --m_Depth;
    GfxDisplayList* list = m_ListStack[size_t(m_Depth)];
    m_ListStack[size_t(m_Depth)] = nullptr;
    if (list)
        list->Release();
}

void GfxDeviceWorker::ExecuteDisplayList(GfxDisplayList& list)
{
    if (m_Depth >= m_Slots) {
        ORBEL_ERROR("Display list called too deep is not replayed");
        return;
    }
    list.AddRef();
    const int outer = m_Depth;
    PushDisplayList(list);
    while (m_Depth > outer)
        if (!RunCommand()) {
            // A list this thread recorded itself holds only commands it can follow; leave it whole anyway.
            while (m_Depth > outer)
                EndDisplayList();
            return;
        }
}

void GfxDeviceWorker::WaitForReply()
{
    if (!IsStopped())
        m_ReplySignal.WaitForSignal();
}

void GfxDeviceWorker::WaitForPresent()
{
    if (!IsStopped())
        m_PresentDoneSignal.WaitForSignal();
}

void GfxDeviceWorker::WaitForFence(uint32_t fence)
{
    // A signal may belong to a fence already seen; the count is looked at again after every wake.
    while (static_cast<int32_t>(fence - GetPassedFenceCount()) > 0 && !IsStopped())
        m_FenceSignal.WaitForSignal();
}

void GfxDeviceWorker::GetLastStats(GfxDeviceStats& stats)
{
    MutexLock lock(m_StatsLock);
    const double frameStartTime = stats.frameStartTime;
    const bool recording = stats.recording;
    stats = m_StatsSnapshot;
    stats.frameStartTime = frameStartTime;
    stats.recording = recording;
}

void GfxDeviceWorker::SignalReply()
{
    m_ReplySignal.Signal();
}

void GfxDeviceWorker::SignalPresentDone()
{
    m_PresentDoneSignal.Signal();
}

void GfxDeviceWorker::SignalFencePassed()
{
    m_PassedFences.fetch_add(1, std::memory_order_acq_rel);
    m_FenceSignal.Signal();
}

void GfxDeviceWorker::PublishStats(const GfxDeviceStats& stats)
{
    MutexLock lock(m_StatsLock);
    m_StatsSnapshot = stats;
}
