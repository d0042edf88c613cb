#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

class GfxDeviceClient;

// The threaded client's per-frame geometry: while the client queues, a chunk is CPU memory here, shipped whole to
// the worker when it is released (DynamicChunkSubmit) and drawn there (DynamicChunkDraw) through the real
// device's own buffer. Otherwise every call goes straight to the real device's buffer.
class ClientDynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    explicit ClientDynamicGeometryBuffer(GfxDeviceClient& client);
    ~ClientDynamicGeometryBuffer() override;

    bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, int topology,
                  DynamicGeometryChunkHandle& handle) override;
    void ReleaseChunk(DynamicGeometryChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten) override;
    void DrawChunk(const DynamicGeometryChunkHandle& handle, const ShaderChannelMap& channels, uint32_t channelMask,
                   VertexDeclaration* declaration, const DynamicGeometryChunkRange* ranges, int rangeCount) override;

protected:
    // The chunk's memory is the arrays below; the base's placement is not used.
    void* AllocateVertexSpace(DynamicGeometryChunk&, size_t) override { return nullptr; }
    void* AllocateIndexSpace(DynamicGeometryChunk&, size_t) override { return nullptr; }
    void DrawRanges(const DynamicGeometryChunk&, DrawBufferRange*, int, const ShaderChannelMap&, uint32_t,
                    VertexDeclaration*) override
    {
    }
    void CommitChunk(DynamicGeometryChunk&) override {}

private:
    DynamicGeometryBuffer* RealBuffer() const;
    void FreeArrays();

    GfxDeviceClient& m_Client;
    // The open chunk's bytes: they exist only between GetChunk and ReleaseChunk.
    dynamic_array<uint8_t> m_Vertices;
    dynamic_array<uint16_t> m_Indices;
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
    uint32_t m_VertexStride = 0;
    int m_Topology = 0;
    bool m_ChunkValid = false;
};
