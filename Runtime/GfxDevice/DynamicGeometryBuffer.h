#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Jobs/JobTypes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class GfxBuffer;
class GfxDevice;
class VertexDeclaration;
struct ShaderChannelMap;

// Names one chunk of per-frame geometry. Valid only in the frame that made it, unless it was made by a buffer
// living on another thread (frame tag kOtherThreadFrameTag).
struct DynamicGeometryChunkHandle
{
    void* vertexData = nullptr;
    uint16_t* indexData = nullptr;
    int32_t chunkID = -1;
    uint32_t frameTag = 0;

    void Reset() { *this = DynamicGeometryChunkHandle(); }
};

constexpr uint32_t kOtherThreadFrameTag = 0x80000000u;
// Bytes one chunk may take of either buffer: buffer sizes are 32-bit.
constexpr size_t kMaxDynamicGeometryChunkBytes = 0x7FFFFFFF;

struct DynamicGeometryChunk
{
    uint8_t indexed = 0;
    uint8_t quadEmulation = 0;
    uint8_t open = 0; // between GetChunk and ReleaseChunk
    uint32_t vertexStride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t topology = -1; // -1: record not used yet
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    size_t vertexByteOffset = 0;
    size_t indexByteOffset = 0;
};

// One drawn part of a chunk: five 32-bit words, the first unread.
struct DynamicGeometryChunkRange
{
    uint32_t unused;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t firstIndexByte;
    uint32_t indexCount;
};

// What a fill job receives as its user data: where to write and how much (bytes for mapped buffers, counts
// for jobs writing into a dynamic chunk).
struct BufferFillJobOutput
{
    void* vertexData = nullptr;
    void* indexData = nullptr;
    uint32_t vertexSize = 0;
    uint32_t indexSize = 0;
};

// One fill job's description. Buffers, the output record and the fence are pointer-sized here; the threaded
// command stream decides how it copies them.
struct BufferFillJob
{
    uint32_t handle = 0; // from the device's fill-job pool; the low 24 bits are the job slot
    BufferFillJobOutput* output = nullptr;
    JobTicket fence;     // the job waits for it; empty: no wait
    uint32_t vertexStride = 0; // dynamic-chunk jobs
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    GfxBuffer* vertexBuffer = nullptr; // mapped-buffer jobs
    uint32_t vertexOffset = 0;
    uint32_t vertexBytes = 0;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t indexOffset = 0;
    uint32_t indexBytes = 0;
};

// One range to draw and the chunk it lies in.
struct DynamicGeometryChunkPiece
{
    const DynamicGeometryChunkHandle* chunk;
    DynamicGeometryChunkRange range;
};

// Starts a player frame: chunk handles of the previous frame expire. Returns the previous frame counter.
uint32_t BeginDynamicGeometryFrame();
uint32_t GetDynamicGeometryFrame();

// Indices of one dynamic batch at most.
constexpr int GetDynamicBatchIndexLimit()
{
    return 32000;
}

// R, G, B, A to B, G, R, A.
uint32_t SwapRedBlue(uint32_t color);

// Per-frame geometry space that every device owns: ask for a chunk, write into it, release it with what was
// written, draw it. The chunk records live here; concrete buffers place the chunks in device buffers.
class DynamicGeometryBuffer
{
public:
    DynamicGeometryBuffer();
    virtual ~DynamicGeometryBuffer();
    DynamicGeometryBuffer(const DynamicGeometryBuffer&) = delete;
    DynamicGeometryBuffer& operator=(const DynamicGeometryBuffer&) = delete;

    // False (pointers null, the chunk committed with what it got) when space could not be had.
    virtual bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, int topology,
                          DynamicGeometryChunkHandle& handle);
    virtual void ReleaseChunk(DynamicGeometryChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten);
    // ranges null draws the whole chunk.
    virtual void DrawChunk(const DynamicGeometryChunkHandle& handle, const ShaderChannelMap& channels,
                           uint32_t channelMask, VertexDeclaration* declaration,
                           const DynamicGeometryChunkRange* ranges, int rangeCount);
    virtual void ResetForFrame(int frame);

    bool IsHandleValid(const DynamicGeometryChunkHandle& handle) const;
    // The record of a valid handle, else null.
    const DynamicGeometryChunk* FindChunk(const DynamicGeometryChunkHandle& handle) const;

protected:
    virtual DynamicGeometryChunk* GetChunkRecord(const DynamicGeometryChunkHandle& handle, bool create);
    virtual void* AllocateVertexSpace(DynamicGeometryChunk& chunk, size_t bytes) = 0;
    virtual void* AllocateIndexSpace(DynamicGeometryChunk& chunk, size_t bytes) = 0;
    virtual void DrawRanges(const DynamicGeometryChunk& chunk, DrawBufferRange* ranges, int rangeCount,
                            const ShaderChannelMap& channels, uint32_t channelMask,
                            VertexDeclaration* declaration) = 0;
    virtual void CommitChunk(DynamicGeometryChunk& chunk) = 0;

    dynamic_array<DynamicGeometryChunk>& RecordsFor(uint32_t frameTag);
    // A fresh handle from the process-wide chunk counters.
    void MakeHandle(DynamicGeometryChunkHandle& handle);

    dynamic_array<uint16_t> m_QuadIndices;
    bool m_ChunkOpen = false;
    bool m_OtherThread = false;

private:
    dynamic_array<DynamicGeometryChunk> m_Records[3];
};

// Draws the pieces with one call per chunk, chunks in first-seen order: pieces kept from earlier preparations lie
// in chunks of their own.
void DrawChunkPieces(DynamicGeometryBuffer& buffer, const DynamicGeometryChunkPiece* pieces, size_t count,
                     const ShaderChannelMap& channels, uint32_t channelMask, VertexDeclaration* declaration);

enum DynamicBufferMode
{
    kDynamicBufferOnePerChunk = 1,
    kDynamicBufferStream = 2,
    kDynamicBufferExactSize = 4,
};

// The buffer of the back-ends: chunks in device vertex and index buffers made on demand. Mode 2 packs a
// frame's chunks one after another into buffers that only grow (powers of two); modes 1 and 4 take one
// buffer per chunk.
class DeviceDynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    DeviceDynamicGeometryBuffer(GfxDevice& device, int mode, uint32_t minVertexBufferBytes,
                                uint32_t minIndexBufferBytes);
    ~DeviceDynamicGeometryBuffer() override;

    void ResetForFrame(int frame) override;

    int GetMode() const { return m_Mode; }
    uint32_t GetMinVertexBufferBytes() const { return m_Vertex.minSize; }
    uint32_t GetMinIndexBufferBytes() const { return m_Index.minSize; }
    int GetCurrentVertexBufferIndex() const { return m_Vertex.current; }
    size_t GetVertexWriteOffset() const { return m_Vertex.offset; }
    int GetVertexBufferCount() const { return static_cast<int>(m_Vertex.buffers.size()); }
    GfxBuffer* GetVertexBuffer(int index) const { return m_Vertex.buffers[index]; }

protected:
    void* AllocateVertexSpace(DynamicGeometryChunk& chunk, size_t bytes) override;
    void* AllocateIndexSpace(DynamicGeometryChunk& chunk, size_t bytes) override;
    void DrawRanges(const DynamicGeometryChunk& chunk, DrawBufferRange* ranges, int rangeCount,
                    const ShaderChannelMap& channels, uint32_t channelMask, VertexDeclaration* declaration) override;
    void CommitChunk(DynamicGeometryChunk& chunk) override;

private:
    struct BufferSet
    {
        dynamic_array<GfxBuffer*> buffers;
        int current = -1;
        size_t offset = 0;
        uint32_t minSize = 0;
        bool vertex = true;
        bool fresh = true; // first allocation since the last reset
        // Bytes mapped for the open chunk, so that commit can unmap them.
        GfxBuffer* mapped = nullptr;
    };
    void* Allocate(BufferSet& set, size_t bytes, uint32_t stride, GfxBuffer*& chunkBuffer);

    GfxDevice& m_Device;
    int m_Mode;
    BufferSet m_Vertex;
    BufferSet m_Index;
};
