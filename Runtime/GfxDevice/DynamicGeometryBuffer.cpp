#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace {
std::atomic<uint32_t> g_DynamicGeometryFrame{0};
// Worker jobs (particles, sprites) make handles while the main thread renders.
std::atomic<int32_t> g_FrameChunkCounter{0};
std::atomic<int32_t> g_OtherThreadChunkCounter{0};

constexpr size_t kMaxChunkBytes = kMaxDynamicGeometryChunkBytes;
constexpr int kRecordsInitialCapacity = 64;

size_t RoundUp(size_t value, size_t multiple)
{
    return multiple ? (value + multiple - 1) / multiple * multiple : value;
}

uint32_t NextPowerOfTwo(size_t value)
{
    size_t power = 1;
    while (power < value)
        power <<= 1;
    return static_cast<uint32_t>(power);
}

uint32_t CeilDiv(size_t value, uint32_t divisor)
{
    return divisor ? static_cast<uint32_t>((value + divisor - 1) / divisor) : 0;
}
} // namespace

uint32_t BeginDynamicGeometryFrame()
{
    uint32_t previous = g_DynamicGeometryFrame.fetch_add(1, std::memory_order_acq_rel);
    g_FrameChunkCounter.store(0, std::memory_order_release);
    return previous;
}

uint32_t GetDynamicGeometryFrame()
{
    return g_DynamicGeometryFrame.load(std::memory_order_acquire);
}

uint32_t SwapRedBlue(uint32_t color)
{
    return (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
}

// Buffer base.

DynamicGeometryBuffer::DynamicGeometryBuffer()
    : m_QuadIndices(kMemGfxDevice), m_OtherThread(GetMainThreadID() != 0 && !IsMainThread())
{
    for (dynamic_array<DynamicGeometryChunk>& records : m_Records) {
        records.set_memory_label(kMemRenderer);
        records.reserve(kRecordsInitialCapacity);
    }
}

DynamicGeometryBuffer::~DynamicGeometryBuffer() = default;

dynamic_array<DynamicGeometryChunk>& DynamicGeometryBuffer::RecordsFor(uint32_t frameTag)
{
    return (frameTag & kOtherThreadFrameTag) ? m_Records[2] : m_Records[frameTag & 1];
}

bool DynamicGeometryBuffer::IsHandleValid(const DynamicGeometryChunkHandle& handle) const
{
    if (handle.chunkID < 0)
        return false;
    if (handle.frameTag & kOtherThreadFrameTag)
        return true;
    return handle.frameTag == (GetDynamicGeometryFrame() & 0x7FFFFFFFu);
}

void DynamicGeometryBuffer::MakeHandle(DynamicGeometryChunkHandle& handle)
{
    handle.Reset();
    if (m_OtherThread) {
        handle.chunkID = g_OtherThreadChunkCounter.fetch_add(1, std::memory_order_relaxed);
        handle.frameTag = kOtherThreadFrameTag;
    } else {
        handle.chunkID = g_FrameChunkCounter.fetch_add(1, std::memory_order_relaxed);
        handle.frameTag = GetDynamicGeometryFrame() & 0x7FFFFFFFu;
    }
}

DynamicGeometryChunk* DynamicGeometryBuffer::GetChunkRecord(const DynamicGeometryChunkHandle& handle, bool create)
{
    if (!IsHandleValid(handle))
        return nullptr;
    dynamic_array<DynamicGeometryChunk>& records = RecordsFor(handle.frameTag);
    const size_t index = static_cast<size_t>(handle.chunkID);
    if (index >= records.size()) {
        if (!create)
            return nullptr;
        records.resize_initialized(index + 1, DynamicGeometryChunk());
    }
    return &records[index];
}

const DynamicGeometryChunk* DynamicGeometryBuffer::FindChunk(const DynamicGeometryChunkHandle& handle) const
{
    return const_cast<DynamicGeometryBuffer*>(this)->GetChunkRecord(handle, false);
}

bool DynamicGeometryBuffer::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, int topology,
                                     DynamicGeometryChunkHandle& handle)
{
    if (!IsHandleValid(handle))
        MakeHandle(handle);
    handle.vertexData = nullptr;
    handle.indexData = nullptr;
    DynamicGeometryChunk* chunk = GetChunkRecord(handle, true);
    if (!chunk)
        return false;
    *chunk = DynamicGeometryChunk();
    chunk->indexed = indexCount != 0;
    chunk->vertexStride = vertexStride;
    chunk->vertexCount = vertexCount;
    chunk->indexCount = indexCount;
    chunk->topology = topology;

    const size_t vertexBytes = static_cast<size_t>(vertexStride) * vertexCount;
    size_t indexBytes = 0;
    bool ok = vertexBytes <= kMaxChunkBytes;
    if (topology == kPrimitiveQuads && !GetGpuCaps().hasNativeQuad) {
        // Quads become triangles on release; until then the caller writes quad indices here.
        chunk->quadEmulation = 1;
        m_QuadIndices.resize_uninitialized(indexCount);
        handle.indexData = indexCount ? m_QuadIndices.data() : nullptr;
    } else {
        indexBytes = static_cast<size_t>(indexCount) * sizeof(uint16_t);
        ok = ok && indexBytes <= kMaxChunkBytes;
    }
    if (ok && vertexBytes > 0) {
        handle.vertexData = AllocateVertexSpace(*chunk, vertexBytes);
        ok = handle.vertexData != nullptr;
    }
    if (ok && indexBytes > 0) {
        handle.indexData = static_cast<uint16_t*>(AllocateIndexSpace(*chunk, indexBytes));
        ok = handle.indexData != nullptr;
    }
    if (!ok) {
        handle.vertexData = nullptr;
        handle.indexData = nullptr;
        chunk->vertexCount = 0;
        chunk->indexCount = 0;
        CommitChunk(*chunk);
        return false;
    }
    chunk->open = 1;
    m_ChunkOpen = true;
    return true;
}

void DynamicGeometryBuffer::ReleaseChunk(DynamicGeometryChunkHandle& handle, uint32_t verticesWritten,
                                         uint32_t indicesWritten)
{
    // Releasing twice would commit the chunk again and move the write offsets past it.
    DynamicGeometryChunk* chunk = GetChunkRecord(handle, false);
    if (!chunk || !chunk->open)
        return;
    chunk->open = 0;
    // More than was asked for was never mapped: committing it would unmap bytes that are not ours.
    chunk->vertexCount = std::min(verticesWritten, chunk->vertexCount);
    chunk->indexCount = std::min(indicesWritten, chunk->indexCount);

    if (chunk->quadEmulation) {
        const bool hadIndices = chunk->indexed;
        const uint32_t n = hadIndices ? chunk->indexCount : chunk->vertexCount;
        const uint32_t quads = n / 4;
        chunk->topology = kPrimitiveTriangles;
        chunk->indexed = 1;
        chunk->indexCount = 0;
        if (quads > 0) {
            auto* out = static_cast<uint16_t*>(AllocateIndexSpace(*chunk, quads * 6 * sizeof(uint16_t)));
            if (out) {
                for (uint32_t q = 0; q < quads; ++q) {
                    uint16_t a, b, c, d;
                    if (hadIndices) {
                        a = m_QuadIndices[q * 4];
                        b = m_QuadIndices[q * 4 + 1];
                        c = m_QuadIndices[q * 4 + 2];
                        d = m_QuadIndices[q * 4 + 3];
                    } else {
                        a = static_cast<uint16_t>(q * 4);
                        b = static_cast<uint16_t>(a + 1);
                        c = static_cast<uint16_t>(a + 2);
                        d = static_cast<uint16_t>(a + 3);
                    }
                    const uint16_t triangles[6] = {a, b, c, a, c, d};
                    std::copy(triangles, triangles + 6, out + q * 6);
                }
                chunk->indexCount = quads * 6;
            }
        }
        m_QuadIndices.clear();
    }
    CommitChunk(*chunk);
    m_ChunkOpen = false;
}

void DynamicGeometryBuffer::DrawChunk(const DynamicGeometryChunkHandle& handle, const ShaderChannelMap& channels,
                                      uint32_t channelMask, VertexDeclaration* declaration,
                                      const DynamicGeometryChunkRange* ranges, int rangeCount)
{
    const DynamicGeometryChunk* chunk = FindChunk(handle);
    if (!chunk || chunk->vertexCount == 0 || (chunk->indexed && chunk->indexCount == 0))
        return;
    const DynamicGeometryChunkRange whole = {0, 0, chunk->vertexCount, 0, chunk->indexCount};
    if (!ranges || rangeCount <= 0) {
        ranges = &whole;
        rangeCount = 1;
    }
    // Most draws have one range: no allocation for those.
    constexpr int kLocalRanges = 4;
    DrawBufferRange localRanges[kLocalRanges];
    dynamic_array<DrawBufferRange> heapRanges(kMemTempAlloc);
    DrawBufferRange* drawRanges = localRanges;
    if (rangeCount > kLocalRanges) {
        heapRanges.resize_uninitialized(static_cast<size_t>(rangeCount));
        drawRanges = heapRanges.data();
    }
    for (int index = 0; index < rangeCount; ++index) {
        const DynamicGeometryChunkRange& range = ranges[index];
        DrawBufferRange& draw = drawRanges[index];
        draw.topology = static_cast<uint32_t>(chunk->topology);
        if (chunk->indexed) {
            draw.firstIndexByte = range.firstIndexByte;
            draw.indexCount = range.indexCount;
            draw.baseVertex = range.firstVertex;
            draw.firstVertex = 0;
        } else {
            draw.firstIndexByte = 0;
            draw.indexCount = 0;
            draw.baseVertex = 0;
            draw.firstVertex = range.firstVertex;
        }
        draw.vertexCount = range.vertexCount;
        draw.reserved = 0;
    }
    DrawRanges(*chunk, drawRanges, rangeCount, channels, channelMask, declaration);
}

void DrawChunkPieces(DynamicGeometryBuffer& buffer, const DynamicGeometryChunkPiece* pieces, size_t count,
                     const ShaderChannelMap& channels, uint32_t channelMask, VertexDeclaration* declaration)
{
    auto sameChunk = [](const DynamicGeometryChunkHandle& a, const DynamicGeometryChunkHandle& b) {
        return a.chunkID == b.chunkID && a.frameTag == b.frameTag && a.vertexData == b.vertexData;
    };
    dynamic_array<DynamicGeometryChunkRange> ranges(kMemTempAlloc);
    dynamic_array<bool> drawn(kMemTempAlloc);
    drawn.resize_initialized(count, false);
    for (size_t first = 0; first < count; ++first) {
        if (drawn[first])
            continue;
        ranges.clear();
        for (size_t other = first; other < count; ++other) {
            if (!drawn[other] && sameChunk(*pieces[other].chunk, *pieces[first].chunk)) {
                ranges.push_back(pieces[other].range);
                drawn[other] = true;
            }
        }
        buffer.DrawChunk(*pieces[first].chunk, channels, channelMask, declaration, ranges.data(),
                         static_cast<int>(ranges.size()));
    }
}

void DynamicGeometryBuffer::ResetForFrame(int frame)
{
    g_OtherThreadChunkCounter.store(0, std::memory_order_relaxed);
    m_Records[static_cast<uint32_t>(frame) & 1].clear();
    m_Records[2].clear();
}

// Device buffer.

DeviceDynamicGeometryBuffer::DeviceDynamicGeometryBuffer(GfxDevice& device, int mode, uint32_t minVertexBufferBytes,
                                                         uint32_t minIndexBufferBytes)
    : m_Device(device), m_Mode(mode)
{
    m_Vertex.minSize = minVertexBufferBytes;
    m_Index.minSize = minIndexBufferBytes;
    m_Index.vertex = false;
    m_Vertex.buffers.set_memory_label(kMemGfxDevice);
    m_Index.buffers.set_memory_label(kMemGfxDevice);
}

DeviceDynamicGeometryBuffer::~DeviceDynamicGeometryBuffer()
{
    for (BufferSet* set : {&m_Vertex, &m_Index}) {
        for (GfxBuffer* buffer : set->buffers)
            m_Device.DeleteBuffer(buffer);
        set->buffers.clear();
    }
}

void DeviceDynamicGeometryBuffer::ResetForFrame(int frame)
{
    DynamicGeometryBuffer::ResetForFrame(frame);
    for (BufferSet* set : {&m_Vertex, &m_Index}) {
        if (set->current != -1)
            set->current = 0;
        set->offset = 0;
        set->fresh = true;
    }
}

void* DeviceDynamicGeometryBuffer::Allocate(BufferSet& set, size_t bytes, uint32_t stride, GfxBuffer*& chunkBuffer)
{
    if (bytes == 0 || bytes > kMaxChunkBytes)
        return nullptr;
    if (set.current == -1) {
        set.current = 0;
        set.offset = 0;
    } else if (m_Mode == kDynamicBufferStream) {
        if (!set.fresh) {
            set.offset = RoundUp(set.offset, stride);
            const size_t size = static_cast<size_t>(set.current) < set.buffers.size()
                                    ? set.buffers[static_cast<size_t>(set.current)]->GetBufferSize()
                                    : 0;
            // A chunk that would fill the buffer exactly moves on as well.
            if (set.offset + bytes >= size) {
                ++set.current;
                set.offset = 0;
            }
        }
    } else {
        if (!set.fresh)
            ++set.current;
        set.offset = 0;
    }
    set.fresh = false;

    if (static_cast<size_t>(set.current) == set.buffers.size()) {
        GfxBuffer* created = set.vertex ? m_Device.CreateVertexBuffer() : m_Device.CreateIndexBuffer();
        if (!created)
            return nullptr;
        set.buffers.push_back(created);
    }
    GfxBuffer* buffer = set.buffers[static_cast<size_t>(set.current)];
    const size_t needed = std::max<size_t>(bytes, set.minSize);
    if (m_Mode == kDynamicBufferStream) {
        if (buffer->GetBufferSize() < needed)
            m_Device.UpdateBuffer(buffer, m_Mode, 1, NextPowerOfTwo(needed), nullptr, 0);
    } else if (buffer->GetBufferSize() != needed) {
        m_Device.UpdateBuffer(buffer, m_Mode, 1, needed, nullptr, 0);
    }
    if (buffer->GetBufferSize() < needed || buffer->GetBufferSize() < set.offset + bytes)
        return nullptr;
    chunkBuffer = buffer;
    void* data = m_Device.BeginBufferWrite(buffer, set.offset, bytes);
    set.mapped = data ? buffer : nullptr;
    return data;
}

void* DeviceDynamicGeometryBuffer::AllocateVertexSpace(DynamicGeometryChunk& chunk, size_t bytes)
{
    return Allocate(m_Vertex, bytes, chunk.vertexStride, chunk.vertexBuffer);
}

void* DeviceDynamicGeometryBuffer::AllocateIndexSpace(DynamicGeometryChunk& chunk, size_t bytes)
{
    return Allocate(m_Index, bytes, sizeof(uint16_t), chunk.indexBuffer);
}

void DeviceDynamicGeometryBuffer::CommitChunk(DynamicGeometryChunk& chunk)
{
    const size_t vertexBytes = static_cast<size_t>(chunk.vertexCount) * chunk.vertexStride;
    const size_t indexBytes = static_cast<size_t>(chunk.indexCount) * sizeof(uint16_t);
    chunk.vertexByteOffset = m_Vertex.offset;
    m_Vertex.offset += vertexBytes;
    chunk.indexByteOffset = m_Index.offset;
    m_Index.offset += indexBytes;
    if (m_Vertex.mapped)
        m_Device.EndBufferWrite(m_Vertex.mapped, vertexBytes);
    if (m_Index.mapped)
        m_Device.EndBufferWrite(m_Index.mapped, indexBytes);
    m_Vertex.mapped = nullptr;
    m_Index.mapped = nullptr;
}

void DeviceDynamicGeometryBuffer::DrawRanges(const DynamicGeometryChunk& chunk, DrawBufferRange* ranges,
                                             int rangeCount, const ShaderChannelMap& channels, uint32_t channelMask,
                                             VertexDeclaration* declaration)
{
    if (!chunk.vertexBuffer || chunk.vertexStride == 0 || (chunk.indexed && !chunk.indexBuffer))
        return;
    // The chunk starts at a multiple of its stride in mode 2; its first vertex is the offset in vertices.
    const uint32_t chunkFirstVertex = CeilDiv(chunk.vertexByteOffset, chunk.vertexStride);
    uint64_t highestVertex = 0;
    for (int index = 0; index < rangeCount; ++index) {
        DrawBufferRange& range = ranges[index];
        if (chunk.indexed) {
            range.firstIndexByte += static_cast<uint32_t>(chunk.indexByteOffset);
            range.baseVertex += chunkFirstVertex;
        } else {
            range.firstVertex += chunkFirstVertex;
        }
        highestVertex = std::max<uint64_t>(highestVertex,
                                           uint64_t(range.baseVertex) + range.firstVertex + range.vertexCount);
    }

    VertexStreamSource streams[1 + kShaderChannelCount];
    int streamCount = 0;
    streams[streamCount++] = VertexStreamSource{chunk.vertexBuffer, chunk.vertexStride};
    const uint32_t defaults = GetGpuCaps().defaultStreamChannelMask & channels.sourceMap & ~channelMask;
    const int vertexCount = static_cast<int>(std::min<uint64_t>(highestVertex, std::numeric_limits<int>::max()));
    for (int channel = 0; channel < kShaderChannelCount; ++channel) {
        if (!(defaults & (1u << channel)))
            continue;
        const int kind = (channel == kShaderChannelNormal || channel == kShaderChannelTangent)
                             ? kDefaultStreamNormalTangent
                             : kDefaultStreamWhiteColor;
        uint32_t stride = 0;
        if (GfxBuffer* buffer = m_Device.GetDefaultVertexStream(kind, vertexCount, stride))
            streams[streamCount++] = VertexStreamSource{buffer, stride};
    }
    m_Device.DrawBufferRanges(chunk.indexed ? chunk.indexBuffer : nullptr, streams, streamCount, ranges, rangeCount,
                              declaration, channels);
}
