#include "Runtime/Meshes/MeshDeviceBuffers.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TriangleStrips.h"

#include <algorithm>
#include <new>

// The block.

MeshDeviceBuffers* MeshDeviceBuffers::Create()
{
    void* memory = AllocateWithLabel(sizeof(MeshDeviceBuffers), kMemVertexData, 16, "", __LINE__);
    return memory ? new (memory) MeshDeviceBuffers() : nullptr;
}

void MeshDeviceBuffers::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ReleaseAll();
    this->~MeshDeviceBuffers();
    FreeWithLabel(this, kMemVertexData);
}

void MeshDeviceBuffers::CreateIndexBuffer(GfxDevice& device)
{
    if (!indexBuffer)
        indexBuffer = device.CreateIndexBuffer();
}

namespace {
void DeleteDeviceBuffer(GfxBuffer*& buffer)
{
    GfxDevice* device = GetGfxDevice();
    if (buffer && device)
        device->DeleteBuffer(buffer);
    buffer = nullptr;
}
} // namespace

void MeshDeviceBuffers::ReleaseIndexBuffer()
{
    DeleteDeviceBuffer(indexBuffer);
}

void MeshDeviceBuffers::ReleaseStreamBuffer(int stream)
{
    if (stream < 0 || stream >= kMaxVertexStreams)
        return;
    DeleteDeviceBuffer(streams[stream].buffer);
    streams[stream].stride = 0;
}

void MeshDeviceBuffers::ReleaseAll()
{
    ReleaseIndexBuffer();
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        ReleaseStreamBuffer(stream);
    vertexFormat = nullptr;
}

// Triangulation for devices that draw neither quads nor (under tessellation) strips.

void TriangulateSubMeshes(SubMesh* subMeshes, size_t subMeshCount, dynamic_array<uint16_t>& indices)
{
    const size_t storedCount = indices.size();
    for (size_t index = 0; index < subMeshCount; ++index) {
        SubMesh& subMesh = subMeshes[index];
        if (subMesh.topology != kPrimitiveQuads && subMesh.topology != kPrimitiveTriangleStrip)
            continue;
        // Ranges come from game data or scripts: only indices inside the stored part are read.
        const size_t first = subMesh.firstByte / 2;
        if (first >= storedCount)
            continue;
        const size_t count = std::min<size_t>(subMesh.indexCount, storedCount - first);
        const size_t before = indices.size();
        if (before * 2 + count * 6 > UINT32_MAX)
            continue;
        if (subMesh.topology == kPrimitiveQuads) {
            if (count < 4)
                continue;
            for (size_t quad = first; quad + 4 <= first + count; quad += 4) {
                const uint16_t a = indices[quad], b = indices[quad + 1], c = indices[quad + 2], d = indices[quad + 3];
                for (uint16_t value : {a, b, c, a, c, d})
                    indices.push_back(value);
            }
        } else {
            if (count < 3)
                continue;
            // The strip is read from the array it is appended to: room first, so no growth moves it.
            indices.reserve(before + CountStripTriangles(indices.data() + first, count) * 3);
            AppendStripTriangles(indices.data() + first, count, indices);
        }
        subMesh.triangulatedFirstByte = static_cast<uint32_t>(before * 2);
        subMesh.triangulatedIndexCount = static_cast<uint32_t>(indices.size() - before);
    }
}

// The mesh's side.

MeshDeviceBuffers* Mesh::AcquireDeviceBuffers()
{
    m_DeviceBuffers->AddRef();
    return m_DeviceBuffers;
}

void Mesh::UnshareDeviceBuffers()
{
    if (m_DeviceBuffers->GetRefCount() == 1)
        return;
    // Queued draws keep the old buffers; the mesh fills buffers of its own, so no buffer is named by two blocks.
    MeshDeviceBuffers* fresh = MeshDeviceBuffers::Create();
    if (!fresh)
        return;
    m_DeviceBuffers->Release();
    m_DeviceBuffers = fresh;
    m_ChangeFlags |= kMeshVerticesDirty | kMeshIndicesDirty;
}

void Mesh::UploadVertexStreams(GfxDevice& device, int usage, int mode)
{
    const VertexData& data = GetVertexData();
    const uint32_t vertexCount = data.GetVertexCount();
    // Vertices whose bytes were freed (or never fitted their layout) keep the buffers they have.
    if (vertexCount > 0 && !data.IsDataReadable())
        return;
    ReleaseSkinBuffers();
    MeshDeviceBuffers& block = *m_DeviceBuffers;
    for (int s = 0; s < kMaxVertexStreams; ++s) {
        const StreamInfo& stream = data.GetStream(s);
        if (stream.channelMask == 0 || vertexCount == 0) {
            block.ReleaseStreamBuffer(s);
            continue;
        }
        MeshDeviceBuffers::Stream& target = block.streams[s];
        if (!target.buffer)
            target.buffer = device.CreateVertexBuffer();
        if (!target.buffer)
            continue;
        device.UpdateBuffer(target.buffer, usage, mode, size_t(stream.stride) * vertexCount,
                            data.GetDataPtr() + stream.offset, 1);
        device.SetBufferName(target.buffer, GetName());
        target.stride = stream.stride;
    }
    block.vertexFormat = GetMeshVertexFormatManager().GetVertexFormat(data.GetChannelsLayout());
}

void Mesh::UploadIndices(GfxDevice& device, int usage, int mode, const MeshGeometryData* uploading)
{
    MeshDeviceBuffers& block = *m_DeviceBuffers;
    const size_t indexCount = GetIndexCount();
    if (indexCount < 1) {
        block.ReleaseIndexBuffer();
        return;
    }
    block.CreateIndexBuffer(device);
    if (!block.indexBuffer)
        return;
    const SubMeshArray& subMeshes = m_SharedData->subMeshes;
    const bool triangulate = std::any_of(subMeshes.begin(), subMeshes.end(), [](const SubMesh& subMesh) {
        return subMesh.topology == kPrimitiveQuads || subMesh.topology == kPrimitiveTriangleStrip;
    });
    if (!triangulate) {
        device.UpdateBuffer(block.indexBuffer, usage, mode, indexCount * 2, m_SharedData->indexBuffer.data(), 1);
    } else {
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        indices.resize_uninitialized(indexCount);
        std::memcpy(indices.data(), m_SharedData->indexBuffer.data(), indexCount * 2);
        SubMeshArray ranges = subMeshes;
        TriangulateSubMeshes(ranges.data(), ranges.size(), indices);
        device.UpdateBuffer(block.indexBuffer, usage, mode, indices.size() * 2, indices.data(), 0);
        // The ranges go into a block of the mesh's own, never into one a job still reads; without one they are not
        // kept (draws check ranges against the buffers). This upload's own reference reads only vertex bytes.
        const bool alone = m_SharedData == uploading && m_SharedData->GetRefCount() == 2;
        if (alone || UnshareMeshData()) {
            SubMeshArray& own = m_SharedData->subMeshes;
            for (size_t index = 0; index < own.size() && index < ranges.size(); ++index) {
                own[index].triangulatedFirstByte = ranges[index].triangulatedFirstByte;
                own[index].triangulatedIndexCount = ranges[index].triangulatedIndexCount;
            }
        }
    }
    device.SetBufferName(block.indexBuffer, GetName());
}

void Mesh::UploadDeviceBuffers()
{
    GfxDevice* device = GetGfxDevice();
    if (!device)
        return;
    const int usage = (m_ChangeFlags & kMeshDynamic) ? kGfxBufferUsageDynamic : kGfxBufferUsageStatic;
    const int mode = (m_ChangeFlags & kMeshStreamUpdate) ? 1 : 0;
    // Uploads with flag 1 name bytes of this geometry, which a threaded device reads later: it holds this
    // reference until it has, so an edit, a release of the CPU copy or the mesh's deletion cannot free them first.
    MeshGeometryData* uploaded = m_SharedData;
    uploaded->AddRef();
    UnshareDeviceBuffers();
    if (m_ChangeFlags & kMeshVerticesDirty)
        UploadVertexStreams(*device, usage, mode);
    if (m_ChangeFlags & kMeshIndicesDirty)
        UploadIndices(*device, usage, mode, uploaded);
    device->ReleaseVertexData(uploaded);
    m_ChangeFlags &= ~(kMeshVerticesDirty | kMeshIndicesDirty);
    ReleaseSkinBuffers();
}

DrawBufferRange Mesh::GetSubMeshDrawRange(int index, bool tessellationActive) const
{
    if (index < 0 || index >= GetSubMeshCount())
        return DrawBufferRange{};
    return ::GetSubMeshDrawRange(GetSubMesh(index), tessellationActive);
}

DrawBufferRange GetSubMeshDrawRange(const SubMesh& subMesh, bool tessellationActive)
{
    DrawBufferRange range = {static_cast<uint32_t>(subMesh.topology),
                             subMesh.firstByte,
                             subMesh.indexCount,
                             subMesh.baseVertex,
                             subMesh.firstVertex,
                             subMesh.vertexCount,
                             subMesh.deviceValue};
    if ((tessellationActive && subMesh.topology == kPrimitiveTriangleStrip) ||
        (!tessellationActive && subMesh.topology == kPrimitiveQuads)) {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = subMesh.triangulatedFirstByte;
        range.indexCount = subMesh.triangulatedIndexCount;
    }
    return range;
}

namespace {
int AppendStreams(const MeshDeviceBuffers& block, MeshBuffers& buffers)
{
    int appended = 0;
    for (const MeshDeviceBuffers::Stream& stream : block.streams) {
        if (!stream.buffer || buffers.streamCount >= kMaxDrawStreams)
            break;
        buffers.streams[buffers.streamCount++] = {stream.buffer, stream.stride};
        ++appended;
    }
    return appended;
}

bool BufferLost(const GfxBuffer* buffer)
{
    return buffer && buffer->NeedsRecreation();
}
} // namespace

bool Mesh::GetMeshBuffers(MeshBuffers& buffers, uint32_t wantedChannels, Mesh* second, bool appendOnly)
{
    if (m_IsReadable || m_KeepVertices) {
        if (m_ChangeFlags & kMeshDynamic) {
            for (const MeshDeviceBuffers::Stream& stream : m_DeviceBuffers->streams) {
                if (!stream.buffer)
                    break;
                if (BufferLost(stream.buffer))
                    m_ChangeFlags |= kMeshVerticesDirty;
            }
            if (BufferLost(m_DeviceBuffers->indexBuffer))
                m_ChangeFlags |= kMeshIndicesDirty;
        }
        if (m_ChangeFlags & (kMeshVerticesDirty | kMeshIndicesDirty))
            UploadDeviceBuffers();
    }
    // Taken after the upload, which may have given the mesh a block of its own.
    return AssembleMeshBuffers(*m_DeviceBuffers, GetVertexCount(), second ? second->m_DeviceBuffers : nullptr,
                               second ? second->GetVertexData().GetChannelMask() : 0, nullptr, wantedChannels,
                               appendOnly, buffers);
}

bool AssembleMeshBuffers(const MeshDeviceBuffers& main, uint32_t vertexCount, const MeshDeviceBuffers* second,
                         uint32_t secondChannels, GfxBuffer* replacementStream, uint32_t wantedChannels,
                         bool appendOnly, MeshBuffers& buffers)
{
    if (!main.vertexFormat || vertexCount == 0) {
        buffers = MeshBuffers();
        return false;
    }
    if (!appendOnly) {
        buffers.indexBuffer = main.indexBuffer;
        buffers.streamCount = 0;
    }
    const uint32_t firstStream = buffers.streamCount;
    AppendStreams(main, buffers);
    if (replacementStream) {
        if (buffers.streamCount == firstStream)
            buffers.streams[buffers.streamCount++] = {replacementStream, 0};
        else
            buffers.streams[firstStream].buffer = replacementStream;
    }
    uint32_t available = main.vertexFormat->GetAvailableChannels();
    const MeshVertexFormat* secondFormat = nullptr;
    if (second && AppendStreams(*second, buffers) > 0) {
        available |= secondChannels;
        secondFormat = second->vertexFormat;
    }
    GfxDevice* device = GetGfxDevice();
    if (!appendOnly && device) {
        buffers.streamCount = static_cast<uint32_t>(
            AddDefaultVertexStreams(*device, buffers.streams, static_cast<int>(buffers.streamCount),
                                    static_cast<int>(vertexCount), wantedChannels, available));
        buffers.vertexDeclaration = main.vertexFormat->GetVertexDeclaration(*device, wantedChannels, secondFormat);
    }
    return buffers.indexBuffer != nullptr || buffers.streamCount > 0;
}

const void* Mesh::GetSkin(int bonesPerVertex)
{
    MeshGeometryData& shared = *m_SharedData;
    if (shared.skin.empty())
        return nullptr;
    if (bonesPerVertex == 4)
        return shared.skin.data();
    if (bonesPerVertex == 1) {
        if (shared.skin1.empty()) {
            shared.skin1.resize_uninitialized(shared.skin.size());
            for (size_t index = 0; index < shared.skin.size(); ++index)
                shared.skin1[index] = shared.skin[index].boneIndex[0];
        }
        return shared.skin1.data();
    }
    if (bonesPerVertex == 2) {
        if (shared.skin2.empty()) {
            shared.skin2.resize_uninitialized(shared.skin.size());
            for (size_t index = 0; index < shared.skin.size(); ++index) {
                const BoneInfluence& influence = shared.skin[index];
                BoneInfluence2& reduced = shared.skin2[index];
                const float sum = influence.weight[0] + influence.weight[1];
                // No weight on either bone: the first takes it all rather than dividing by zero.
                reduced.weight[0] = sum > 0.0f ? influence.weight[0] / sum : 1.0f;
                reduced.weight[1] = sum > 0.0f ? influence.weight[1] / sum : 0.0f;
                reduced.boneIndex[0] = influence.boneIndex[0];
                reduced.boneIndex[1] = influence.boneIndex[1];
            }
        }
        return shared.skin2.data();
    }
    return nullptr;
}

GfxBuffer* Mesh::GetSkinBuffer(int bonesPerVertex)
{
    const void* skin = GetSkin(bonesPerVertex);
    GfxDevice* device = GetGfxDevice();
    if (!skin || !device)
        return nullptr;
    // A stored skin shorter than the vertices would be read past by the device.
    if (m_SharedData->skin.size() < GetVertexCount())
        return nullptr;
    MeshBuffers record;
    if (!GetMeshBuffers(record, GetVertexData().GetChannelMask()) || !record.indexBuffer)
        return nullptr;
    const int slot = bonesPerVertex == 4 ? 2 : bonesPerVertex == 2 ? 1 : 0;
    const size_t elementSize = bonesPerVertex == 4   ? sizeof(BoneInfluence)
                               : bonesPerVertex == 2 ? sizeof(BoneInfluence2)
                                                     : sizeof(int32_t);
    if (!m_SkinBuffers[slot]) {
        m_SkinBuffers[slot] = device->CreateVertexBuffer();
        if (m_SkinBuffers[slot])
            device->UpdateBuffer(m_SkinBuffers[slot], kGfxBufferUsageStatic, 0, elementSize * GetVertexCount(), skin,
                                 0);
    }
    return m_SkinBuffers[slot];
}

void Mesh::ReleaseSkinBuffers()
{
    GfxDevice* device = GetGfxDevice();
    for (GfxBuffer*& buffer : m_SkinBuffers) {
        if (buffer && device)
            device->DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

void Mesh::FormatVertices()
{
    VertexData& data = GetVertexData();
    VertexChannelFormats formats = data.GetChannelFormats();
    const GpuCaps& caps = GetGpuCaps();
    uint32_t marked = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel) {
        if (!data.HasChannel(channel))
            continue;
        ChannelFormatAndDimension& format = formats.channels[channel];
        if (format.format == kChannelFormatHalf && !caps.has16BitFloatVertex) {
            format.format = kChannelFormatFloat;
            marked |= 1u << channel;
        }
        if (channel == kShaderChannelNormal && format.format == kChannelFormatFloat)
            format.dimension = 3;
    }
    const VertexStreamsLayout wanted = GetStreamsLayout();
    const VertexStreamsLayout current = data.GetStreamsLayout();
    bool relayout = false;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        relayout |= (wanted.channelMasks[s] & data.GetChannelMask()) != current.channelMasks[s];
    // Freed or short vertex bytes are not re-laid out: there is nothing to convert.
    if ((marked != 0 || relayout) && data.IsDataReadable() && UnshareMeshData()) {
        GetVertexData().Resize(GetVertexCount(), marked, 0, wanted, formats);
        m_ChangeFlags |= kMeshVerticesDirty;
    }
    SwizzleColorsForDevice(true);
}
