// Batched draws: meshes transformed on the CPU into one dynamic chunk and drawn with one call. The vertex side
// belongs to the mesh layer (BatchVertexFunctions); the device writes indices at once and hands the vertices of
// large batches to worker jobs, which write straight into the mapped chunk.
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/PerformanceTicks.h"
#include "Runtime/GfxDevice/SharedGfxData.h"

#include <algorithm>

namespace {
BatchVertexFunctions g_BatchVertexFunctions;
} // namespace

void SetBatchVertexFunctions(const BatchVertexFunctions& functions)
{
    g_BatchVertexFunctions = functions;
}

const BatchVertexFunctions& GetBatchVertexFunctions()
{
    return g_BatchVertexFunctions;
}

bool GfxDevice::BeginBatchedDraw(const ShaderChannelMap& channels, uint32_t channelMask, uint32_t vertexStride,
                                 VertexDeclaration* declaration, int vertexCapacity, int indexCapacity, int topology)
{
    FinishBatchFills();
    m_Batch = BatchedDraw();
    // Without the mesh layer's vertex functions nothing could be written: no batch opens.
    const BatchVertexFunctions& functions = g_BatchVertexFunctions;
    if (!functions.getVertexSize || !functions.appendVertices || !functions.rebaseIndices)
        return false;
    m_Batch.startTicks = GetPerformanceTicks();
    m_Batch.channels = channels;
    m_Batch.channelMask = channelMask;
    m_Batch.vertexStride = vertexStride;
    m_Batch.declaration = declaration;
    m_Batch.topology = topology;
    int chunkTopology = topology;
    if (topology == kPrimitiveQuads) {
        indexCapacity = indexCapacity / 4 * 6;
        chunkTopology = kPrimitiveTriangles;
    }
    m_Batch.vertexCapacity = std::max(vertexCapacity, 0);
    m_Batch.indexCapacity = std::max(indexCapacity, 0);
    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    m_Batch.open =
        buffer && buffer->GetChunk(vertexStride, static_cast<uint32_t>(m_Batch.vertexCapacity),
                                   static_cast<uint32_t>(m_Batch.indexCapacity), chunkTopology, m_Batch.chunk);
    return m_Batch.open;
}

const uint16_t* GfxDevice::BatchQuadsAsTriangles(const uint16_t* indices, int& indexCount)
{
    const int quads = indexCount / 4;
    m_BatchQuadIndices.resize_uninitialized(static_cast<size_t>(quads) * 6);
    for (int q = 0; q < quads; ++q) {
        const uint16_t* quad = indices + q * 4;
        const uint16_t triangles[6] = {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]};
        std::copy(triangles, triangles + 6, m_BatchQuadIndices.data() + q * 6);
    }
    indexCount = quads * 6;
    return m_BatchQuadIndices.data();
}

GfxDevice::BatchFillGroup& GfxDevice::CurrentBatchGroup()
{
    if (!m_BatchGroupOpen) {
        if (m_BatchGroupsUsed == static_cast<int>(m_BatchGroups.size()))
            m_BatchGroups.push_back(NewWithLabel<BatchFillGroup>(kMemGfxDevice));
        BatchFillGroup& group = *m_BatchGroups[m_BatchGroupsUsed++];
        group.count = 0;
        group.vertices = 0;
        group.channelMask = m_Batch.channelMask;
        m_BatchGroupOpen = true;
    }
    return *m_BatchGroups[m_BatchGroupsUsed - 1];
}

void GfxDevice::FillBatchGroup(void* data)
{
    const BatchFillGroup& group = *static_cast<const BatchFillGroup*>(data);
    const BatchVertexFunctions& functions = g_BatchVertexFunctions;
    for (int index = 0; index < group.count; ++index) {
        const BatchAppend& append = group.appends[index];
        functions.appendVertices(append.destination, append.transform, append.meshData, append.firstVertex,
                                 append.vertexCount, group.channelMask, append.flags);
    }
}

void GfxDevice::AppendBatchedMesh(const Matrix4x4f& transform, const VertexData* meshData, int firstVertex,
                                  int vertexCount, const uint16_t* indices, int indexCount, uint32_t flags)
{
    // A mesh without vertices or indices draws nothing; leaving it out keeps every appended strip joinable.
    if (!m_Batch.open || !meshData || vertexCount <= 0 || indexCount <= 0 || firstVertex < 0 || !indices ||
        !m_Batch.chunk.vertexData || !m_Batch.chunk.indexData)
        return;
    const uint16_t* source = indices;
    int count = indexCount;
    if (m_Batch.topology == kPrimitiveQuads)
        source = BatchQuadsAsTriangles(indices, count);
    const bool strip = m_Batch.topology == kPrimitiveTriangleStrip;
    const int written = GetRebasedBatchIndexCount(count, m_Batch.verticesWritten, strip);
    // Meshes that do not fit are left out rather than written past the chunk; 16-bit indices reach no further
    // than vertex 65535.
    const int64_t vertexEnd = int64_t(m_Batch.verticesWritten) + vertexCount;
    if (written == 0 || vertexEnd > m_Batch.vertexCapacity || vertexEnd > 0x10000 ||
        int64_t(m_Batch.indicesWritten) + written > m_Batch.indexCapacity)
        return;
    // The vertex layout the kernels write for this mesh must be the batch's, or it would overrun its vertices;
    // checked here, so that what a worker writes later is known to fit.
    // A batch mostly repeats one mesh, which cannot change while the batch is open: one check serves the run.
    const BatchVertexFunctions& functions = g_BatchVertexFunctions;
    BatchedDraw::CheckedMesh checked{meshData, firstVertex, vertexCount, flags};
    if (!(checked == m_Batch.lastChecked)) {
        if (functions.getVertexSize(meshData, firstVertex, vertexCount, m_Batch.channelMask, flags) !=
            m_Batch.vertexStride)
            return;
        m_Batch.lastChecked = checked;
    }
    functions.rebaseIndices(m_Batch.chunk.indexData + m_Batch.indicesWritten, source, count, firstVertex,
                            m_Batch.verticesWritten, strip);

    BatchFillGroup& group = CurrentBatchGroup();
    BatchAppend& append = group.appends[group.count++];
    append.transform = transform;
    append.meshData = meshData;
    append.destination =
        static_cast<uint8_t*>(m_Batch.chunk.vertexData) + size_t(m_Batch.verticesWritten) * m_Batch.vertexStride;
    append.firstVertex = firstVertex;
    append.vertexCount = vertexCount;
    append.flags = flags;
    group.vertices += vertexCount;
    const bool enough = m_BatchFillJobVertices > 0 && group.vertices >= m_BatchFillJobVertices;
    if (enough || group.count == kBatchGroupMeshes) {
        if (enough)
            SubmitJob(group.ticket, &FillBatchGroup, &group);
        else
            FillBatchGroup(&group);
        m_BatchGroupOpen = false;
    }

    m_Batch.defaultedChannels |= GetBatchDefaultedChannels(flags) & ~m_Batch.channelMask;
    m_Batch.indicesWritten += written;
    m_Batch.verticesWritten += vertexCount;
    ++m_Batch.meshesAppended;
}

void GfxDevice::FinishBatchFills()
{
    if (m_BatchGroupOpen)
        FillBatchGroup(m_BatchGroups[m_BatchGroupsUsed - 1]);
    m_BatchGroupOpen = false;
    for (int index = 0; index < m_BatchGroupsUsed; ++index)
        WaitForJobTicket(m_BatchGroups[index]->ticket);
    m_BatchGroupsUsed = 0;
}

void GfxDevice::EndBatchedDraw(int transformType)
{
    if (!m_Batch.open)
        return;
    FinishBatchFills();
    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    buffer->ReleaseChunk(m_Batch.chunk, static_cast<uint32_t>(m_Batch.verticesWritten),
                         static_cast<uint32_t>(m_Batch.indicesWritten));
    Matrix4x4f identity;
    identity.SetIdentity();
    SetWorldMatrixWithFlags(identity.GetPtr(), transformType);
    // The vertices carry the defaulted channels too, so no default stream stands in for them.
    buffer->DrawChunk(m_Batch.chunk, m_Batch.channels, m_Batch.channelMask | m_Batch.defaultedChannels,
                      m_Batch.declaration, nullptr, 0);
    m_Batch.chunk.Reset();
    if (m_Stats.recording) {
        const int drawnTopology = m_Batch.topology == kPrimitiveQuads ? kPrimitiveTriangles : m_Batch.topology;
        m_Stats.AddBatch(m_Stats.dynamicBatching, GetPrimitiveCount(m_Batch.indicesWritten, drawnTopology),
                         m_Batch.verticesWritten, m_Batch.meshesAppended);
        m_Stats.dynamicBatchTicks += GetPerformanceTicks() - m_Batch.startTicks;
    }
    m_Batch.open = false;
}

void GfxDevice::ReleaseVertexData(SharedGfxData* data)
{
    ReleaseSharedData(data, kMemVertexData);
}

void GfxDevice::ReleaseBatchFillGroups()
{
    FinishBatchFills();
    for (BatchFillGroup* group : m_BatchGroups)
        DeleteWithLabel(group, kMemGfxDevice);
    m_BatchGroups.clear_dealloc();
}
