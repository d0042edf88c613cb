#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshChannelAccess.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kPositionMask = 1u << kShaderChannelVertex;
constexpr uint32_t kColorMask = 1u << kShaderChannelColor;

const char* const kUVNames[] = {"uv", "uv2", "uv3", "uv4"};
} // namespace

// Per-vertex channels.

bool Mesh::PrepareChannelSet(int channel, const void* source, size_t count, const char* name)
{
    if (!UnshareMeshData())
        return false;
    if (!source || count == 0) {
        RemoveVertexChannel(channel);
        SetChannelsDirty(1u << channel, false);
        return false;
    }
    if (count != GetVertexCount()) {
        ReportMessage(FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as the "
                                   "Mesh.vertices array.",
                                   name)
                          .c_str(),
                      0, "", __LINE__, kReportError);
        return false;
    }
    return true;
}

bool Mesh::WriteChannel(int channel, const void* source, uint32_t format, uint32_t dimension)
{
    VertexChannelFormats formats = kDefaultChannelFormats;
    formats.channels[channel] = {static_cast<uint8_t>(format), static_cast<uint8_t>(dimension)};
    VertexData& data = GetVertexData();
    const ChannelInfo& info = data.GetChannel(channel);
    // A failed resize leaves the data as it was, without the channel in this format: nothing is copied.
    if ((!data.HasChannel(channel) || info.format != format || info.dimension != dimension) &&
        !data.Resize(data.GetVertexCount(), 1u << channel, 0, GetStreamsLayout(), formats))
        return false;
    const uint32_t count = data.GetVertexCount();
    VertexData wrapped;
    wrapped.WrapChannel(const_cast<void*>(source), count, channel, format, dimension);
    CopyVertexDataChannels(count, 1u << channel, wrapped, data);
    return true;
}

void Mesh::SetVertices(const Vector3f* positions, size_t count)
{
    if (count > kMaxMeshVertexCount) {
        ReportMessage("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", 0, "", __LINE__,
                      kReportError, GetInstanceID());
        return;
    }
    const uint32_t newCount = static_cast<uint32_t>(count);
    const uint32_t oldCount = GetVertexCount();
    if (newCount < oldCount) {
        const dynamic_array<uint8_t>& buffer = m_SharedData->indexBuffer;
        const size_t indexCount = buffer.size() / sizeof(uint16_t);
        for (size_t i = 0; i < indexCount; ++i) {
            if (ReadIndex16(buffer.data(), i) >= newCount) {
                ReportMessage("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                              "referenced by the triangles array.",
                              0, "", __LINE__, kReportError, GetInstanceID());
                return;
            }
        }
    }
    if (!UnshareMeshData())
        return;
    if (newCount != oldCount) {
        const uint32_t channels = GetVertexData().GetChannelMask();
        if (!ResizeVertices(newCount, channels | kPositionMask, 0, kDefaultChannelFormats, GetStreamsLayout()))
            return;
        const uint32_t others = GetVertexData().GetChannelMask() & ~kPositionMask;
        if (oldCount != 0 && newCount > oldCount && others != 0)
            GetVertexData().FillChannelDefaults(oldCount, newCount - oldCount, others);
    }
    if (positions && newCount != 0 && !WriteChannel(kShaderChannelVertex, positions, kChannelFormatFloat, 3))
        return;
    SetChannelsDirty(kPositionMask, false);
    if (newCount != oldCount) {
        RecalculateBoundsInternal();
        NotifyBoundsChanged();
    }
}

void Mesh::SetColors32(const PackedColor32* colors, size_t count)
{
    if (!PrepareChannelSet(kShaderChannelColor, colors, count, "colors")) {
        if (!colors || count == 0)
            m_ChangeFlags &= ~kMeshColorsSwizzled;
        return;
    }
    if (!WriteChannel(kShaderChannelColor, colors, kChannelFormatColor, 4))
        return;
    if (GetGpuCaps().needsBGRAVertexColors) {
        SwapColorBytes();
        m_ChangeFlags |= kMeshColorsSwizzled;
    } else {
        m_ChangeFlags &= ~kMeshColorsSwizzled;
    }
    SetChannelsDirty(kColorMask, false);
}

void Mesh::SetUVs(int set, const float* coordinates, int dimension, size_t count)
{
    if (set < 0 || set > 3 || dimension < 1 || dimension > kMaxChannelDimension)
        return;
    const int channel = kShaderChannelTexCoord0 + set;
    if (!PrepareChannelSet(channel, coordinates, count, kUVNames[set]))
        return;
    if (!WriteChannel(channel, coordinates, kChannelFormatFloat, static_cast<uint32_t>(dimension)))
        return;
    SetChannelsDirty(1u << channel, false);
}

bool Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channelMask, uint32_t forcedChannels,
                          const VertexChannelFormats& formats, const VertexStreamsLayout& layout)
{
    const uint32_t current = GetVertexData().GetChannelMask();
    const uint32_t add = (channelMask & ~current) | forcedChannels;
    const uint32_t remove = current & ~channelMask;
    if (vertexCount == GetVertexCount() && add == 0 && remove == 0)
        return true;
    if (!UnshareMeshData())
        return false;
    // Colours re-made in another format must be converted from RGBA.
    if ((current & kColorMask) && (add & kColorMask) &&
        formats.channels[kShaderChannelColor].format != kChannelFormatColor && (m_ChangeFlags & kMeshColorsSwizzled)) {
        SwapColorBytes();
        m_ChangeFlags &= ~kMeshColorsSwizzled;
    }
    if (!GetVertexData().Resize(vertexCount, add, remove, layout, formats))
        return false;
    dynamic_array<BoneInfluence>& skin = m_SharedData->skin;
    if (!skin.empty())
        skin.resize_initialized(vertexCount, BoneInfluence{});
    m_ChangeFlags |= kMeshVerticesDirty;
    return true;
}

void Mesh::Clear(bool keepVertexLayout)
{
    if (!UnshareMeshData())
        return;
    const uint32_t channels = GetVertexData().GetChannelMask();
    SubMeshArray& subMeshes = m_SharedData->subMeshes;
    subMeshes.clear();
    subMeshes.emplace_back();
    m_Shapes.Clear();
    m_SharedData->indexBuffer.clear_dealloc();
    if (GetVertexCount() != 0) {
        if (keepVertexLayout) {
            ResizeVertices(0, channels, 0, kDefaultChannelFormats, GetStreamsLayout());
        } else {
            VertexData empty;
            GetVertexData().Swap(empty);
            m_ChangeFlags |= kMeshVerticesDirty;
        }
    }
    if (!m_SharedData->skin.empty())
        m_SharedData->skin.clear_dealloc();
    m_ChangeFlags &= ~kMeshColorsSwizzled;
    ClearSkinCaches();
    SetChannelsDirty(channels, true);
}

// Bounds.

void Mesh::RecalculateBoundsInternal()
{
    if (!UnshareMeshData())
        return;
    const StrideIterator<Vector3f> positions = GetVertexBegin();
    const uint32_t count = static_cast<uint32_t>(positions.CountTo(GetVertexEnd()));
    MinMaxBounds bounds;
    for (uint32_t i = 0; i < count; ++i)
        bounds.Encapsulate(positions[i]);
    // Shape vertices name their vertex; one that names none (damaged data) adds nothing.
    for (const BlendShapeVertex& shape : m_Shapes.vertices)
        if (shape.index < count)
            bounds.Encapsulate(positions[shape.index] + shape.vertex);
    m_LocalAABB = count != 0 ? bounds.ToAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    for (int i = 0; i < GetSubMeshCount(); ++i)
        RecalculateSubMeshBounds(i);
}

void Mesh::RecalculateBounds()
{
    RecalculateBoundsInternal();
    NotifyBoundsChanged();
}

// Indices.

bool Mesh::SetIndices(const int32_t* indices, size_t count, int subMesh, int topology)
{
    return SetIndicesComplex(indices, count, subMesh, topology, 0);
}

bool Mesh::SetIndicesComplex(const void* indices, size_t count, int subMesh, int topology, uint32_t flags)
{
    const auto refuse = [this](const char* message) {
        ReportMessage(message, 0, "", __LINE__, kReportError, GetInstanceID());
        return false;
    };
    if (!UnshareMeshData())
        return false;
    const bool resizeOnly = (flags & kMeshIndicesResizeOnly) != 0;
    if (!indices && count != 0 && !resizeOnly)
        return refuse("failed setting triangles. triangles is NULL");
    if (subMesh < 0 || subMesh >= GetSubMeshCount())
        return refuse("Failed setting triangles. Submesh index is out of bounds.");
    if (topology == kPrimitiveTriangles && count % 3 != 0)
        return refuse("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
    if (!resizeOnly) {
        const uint32_t vertexCount = GetVertexCount();
        for (size_t i = 0; i < count; ++i) {
            uint32_t index;
            if (flags & kMeshIndices16Bit)
                index = static_cast<const uint16_t*>(indices)[i];
            else
                index = static_cast<uint32_t>(static_cast<const int32_t*>(indices)[i]);
            // Indices are stored in 16 bits: a larger one would name another vertex.
            if (index >= vertexCount || index > 65535)
                return refuse(FormatString("Failed setting triangles. Some indices are referencing out of bounds "
                                           "vertices. IndexCount: %zu, VertexCount: %u",
                                           count, vertexCount)
                                  .c_str());
        }
    }
    // Sub-mesh ranges are 32-bit byte offsets.
    const size_t bufferSize = m_SharedData->indexBuffer.size();
    const IndexByteRange old = ClampedIndexBytes(subMesh);
    if (count > UINT32_MAX / sizeof(uint16_t) || bufferSize - old.size + count * sizeof(uint16_t) > UINT32_MAX)
        return refuse("Failed setting triangles. Too many indices for one mesh.");

    ReplaceSubMeshIndices(subMesh, count, indices, topology, flags);
    if ((flags & kMeshIndicesSpanAllVertices) && subMesh == 0) {
        SubMesh& first = m_SharedData->subMeshes[0];
        first.firstVertex = 0;
        first.vertexCount = GetVertexCount();
        first.localAABB = m_LocalAABB;
    } else {
        UpdateSubMeshVertexRange(subMesh);
        if (!(flags & kMeshIndicesKeepBounds))
            UpdateSubMeshBounds(subMesh);
    }
    SetChannelsDirty(0, true);
    return true;
}

void Mesh::ReplaceSubMeshIndices(int subMesh, size_t count, const void* indices, int topology, uint32_t flags)
{
    dynamic_array<uint8_t>& buffer = m_SharedData->indexBuffer;
    SubMeshArray& subMeshes = m_SharedData->subMeshes;
    SubMesh& target = subMeshes[static_cast<size_t>(subMesh)];
    const IndexByteRange old = ClampedIndexBytes(subMesh);
    const size_t start = old.start;
    const size_t oldBytes = old.size;
    const size_t newBytes = count * sizeof(uint16_t);
    if (newBytes > oldBytes) {
        const size_t grow = newBytes - oldBytes;
        const size_t tail = buffer.size() - (start + oldBytes);
        buffer.resize_uninitialized(buffer.size() + grow);
        uint8_t* end = buffer.data() + start + oldBytes;
        std::memmove(end + grow, end, tail);
        std::memset(end, 0, grow);
    } else if (newBytes < oldBytes) {
        buffer.erase(buffer.begin() + start, buffer.begin() + start + (oldBytes - newBytes));
    }
    target.firstByte = static_cast<uint32_t>(start);
    target.indexCount = static_cast<uint32_t>(count);
    target.topology = topology;
    // Stored counts of later sub-meshes may claim more than the buffer holds: the sum is taken in 64 bits and
    // kept inside the buffer, so it never wraps into a range that looks valid.
    for (size_t i = static_cast<size_t>(subMesh) + 1; i < subMeshes.size(); ++i) {
        const uint64_t next = uint64_t(subMeshes[i - 1].firstByte) + uint64_t(subMeshes[i - 1].indexCount) * sizeof(uint16_t);
        subMeshes[i].firstByte = static_cast<uint32_t>(std::min<uint64_t>(next, buffer.size()));
    }
    if ((flags & kMeshIndicesResizeOnly) || count == 0)
        return;
    uint8_t* out = buffer.data() + start;
    if (flags & kMeshIndices16Bit) {
        std::memcpy(out, indices, newBytes);
        return;
    }
    const int32_t* wide = static_cast<const int32_t*>(indices);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t index = static_cast<uint16_t>(wide[i]);
        std::memcpy(out + i * sizeof(uint16_t), &index, sizeof(index));
    }
}

void Mesh::UpdateSubMeshVertexRange(int index)
{
    if (index < 0 || index >= GetSubMeshCount())
        return;
    if (!UnshareMeshData())
        return;
    const uint16_t* indices = GetSubMeshIndexData(index);
    const uint32_t count = GetSubMeshIndexCount(index);
    SubMesh& subMesh = m_SharedData->subMeshes[static_cast<size_t>(index)];
    if (count == 0) {
        subMesh.firstVertex = 0;
        subMesh.vertexCount = 0;
        return;
    }
    uint16_t smallest = 0, largest = 0;
    ComputeIndexRange(indices, count, smallest, largest);
    subMesh.firstVertex = smallest;
    subMesh.vertexCount = uint32_t(largest) - smallest + 1;
}

Mesh::IndexByteRange Mesh::ClampedIndexBytes(int subMesh) const
{
    // A range that lies partly past the buffer holds only what is inside it.
    const SubMesh& target = GetSubMesh(subMesh);
    const size_t bufferSize = m_SharedData->indexBuffer.size();
    IndexByteRange range;
    range.start = std::min<size_t>(target.firstByte, bufferSize);
    range.size = std::min<size_t>(size_t(target.indexCount) * sizeof(uint16_t), bufferSize - range.start);
    return range;
}

Mesh* CreateMeshObject(int label, int awakeMode)
{
    Mesh* mesh = static_cast<Mesh*>(ProduceInstance<Mesh>(label, ObjectCreationMode::Default));
    if (!mesh)
        return nullptr;
    if (!Object::IssueInstanceID(mesh)) {
        DestroyUnregisteredObject(mesh);
        return nullptr;
    }
    mesh->Reset();
    mesh->AwakeAfterLoad(awakeMode);
    return mesh;
}
