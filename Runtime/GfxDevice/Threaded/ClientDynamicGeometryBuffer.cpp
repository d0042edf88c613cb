#include "Runtime/GfxDevice/Threaded/ClientDynamicGeometryBuffer.h"

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <algorithm>

namespace {
// Buffer sizes are 32-bit: a chunk asked larger is refused.
constexpr size_t kMaxClientChunkBytes = 0x7FFFFFFF;
} // namespace

ClientDynamicGeometryBuffer::ClientDynamicGeometryBuffer(GfxDeviceClient& client)
    : m_Client(client), m_Vertices(kMemGfxThread), m_Indices(kMemGfxThread)
{
}

ClientDynamicGeometryBuffer::~ClientDynamicGeometryBuffer() = default;

DynamicGeometryBuffer* ClientDynamicGeometryBuffer::RealBuffer() const
{
    GfxDevice* real = m_Client.GetRealDevice();
    return real ? real->GetDynamicGeometryBuffer() : nullptr;
}

void ClientDynamicGeometryBuffer::FreeArrays()
{
    m_Vertices.clear_dealloc();
    m_Indices.clear_dealloc();
}

bool ClientDynamicGeometryBuffer::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount,
                                           int topology, DynamicGeometryChunkHandle& handle)
{
    if (!m_Client.IsQueueing()) {
        DynamicGeometryBuffer* real = RealBuffer();
        return real && real->GetChunk(vertexStride, vertexCount, indexCount, topology, handle);
    }
    m_VertexStride = vertexStride;
    m_Topology = topology;
    MakeHandle(handle);
    FreeArrays();
    bool valid = true;
    if (vertexCount > 0) {
        const size_t bytes = size_t(vertexStride) * vertexCount;
        if (bytes <= kMaxClientChunkBytes)
            m_Vertices.resize_uninitialized(bytes);
        handle.vertexData = m_Vertices.empty() ? nullptr : m_Vertices.data();
        valid = handle.vertexData != nullptr;
    }
    if (indexCount > 0) {
        if (size_t(indexCount) * sizeof(uint16_t) <= kMaxClientChunkBytes)
            m_Indices.resize_uninitialized(indexCount);
        handle.indexData = m_Indices.empty() ? nullptr : m_Indices.data();
        valid = valid && handle.indexData != nullptr;
    }
    m_ChunkValid = valid;
    return valid;
}

void ClientDynamicGeometryBuffer::ReleaseChunk(DynamicGeometryChunkHandle& handle, uint32_t verticesWritten,
                                               uint32_t indicesWritten)
{
    if (!m_Client.IsQueueing()) {
        if (DynamicGeometryBuffer* real = RealBuffer())
            real->ReleaseChunk(handle, verticesWritten, indicesWritten);
        return;
    }
    // More than was asked for was never there to be written.
    const uint32_t stride = std::max(m_VertexStride, 1u);
    m_VertexCount = std::min<uint32_t>(verticesWritten, uint32_t(m_Vertices.size() / stride));
    m_IndexCount = std::min<uint32_t>(indicesWritten, uint32_t(m_Indices.size()));
    if (!m_VertexStride)
        m_VertexCount = 0;
    const bool send = m_ChunkValid && m_VertexCount > 0 && (m_Indices.empty() || m_IndexCount > 0);
    m_ChunkValid = false;
    if (send)
        m_Client.SubmitDynamicChunk(m_VertexStride, m_VertexCount, m_IndexCount, m_Topology, handle, m_Vertices.data(),
                                    m_Indices.data());
    FreeArrays();
}

void ClientDynamicGeometryBuffer::DrawChunk(const DynamicGeometryChunkHandle& handle, const ShaderChannelMap& channels,
                                            uint32_t channelMask, VertexDeclaration* declaration,
                                            const DynamicGeometryChunkRange* ranges, int rangeCount)
{
    if (!m_Client.IsQueueing()) {
        if (DynamicGeometryBuffer* real = RealBuffer())
            real->DrawChunk(handle, channels, channelMask, GfxDeviceClient::RealDeclaration(declaration), ranges,
                            rangeCount);
        return;
    }
    m_Client.ApplyStateBeforeDraw();
    const bool whole = !ranges || rangeCount <= 0;
    const DynamicGeometryChunkRange defaultRange = {m_VertexStride, 0, m_VertexCount, 0, m_IndexCount};
    const DynamicGeometryChunkRange& first = whole ? defaultRange : ranges[0];
    if (first.vertexCount == 0)
        return;
    m_Client.DrawDynamicChunk(handle, channels, channelMask, declaration, whole ? nullptr : ranges,
                              whole ? 0 : rangeCount);
}
