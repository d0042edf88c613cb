#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshChannelAccess.h"
#include "Runtime/Meshes/TriangleStrips.h"

#include <algorithm>
#include <cstring>

namespace {
// Sub-meshes a call may ask for: each is a record of its own, and a script's count must not size memory at will.
constexpr int kMaxSubMeshCount = 65536;
} // namespace

bool Mesh::SetIndices(const int32_t* indices, size_t count, int subMesh, int topology)
{
    return SetIndicesComplex(indices, count, subMesh, topology, 0);
}

bool Mesh::SetIndices16(const uint16_t* indices, size_t count, int subMesh, int topology)
{
    return SetIndicesComplex(indices, count, subMesh, topology, kMeshIndices16Bit);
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
        // Given indices overwrite the whole range below; only a resize keeps the new entries as zeros.
        if ((flags & kMeshIndicesResizeOnly) || !indices)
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
        const uint64_t next =
            uint64_t(subMeshes[i - 1].firstByte) + uint64_t(subMeshes[i - 1].indexCount) * sizeof(uint16_t);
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

void Mesh::SetSubMeshCount(int count, bool recalculateBounds)
{
    if (count < 0 || count == GetSubMeshCount())
        return;
    if (count > kMaxSubMeshCount) {
        ReportMessage(
            FormatString("Mesh.subMeshCount: %d sub-meshes are more than a mesh takes (%d)", count, kMaxSubMeshCount)
                .c_str(),
            0, "", __LINE__, kReportError, GetInstanceID());
        return;
    }
    if (!UnshareMeshData())
        return;
    dynamic_array<uint8_t>& buffer = m_SharedData->indexBuffer;
    SubMeshArray& subMeshes = m_SharedData->subMeshes;
    if (count < GetSubMeshCount()) {
        const size_t cut = count == 0 ? 0 : ClampedIndexBytes(count).start;
        buffer.resize_uninitialized(cut);
        if (count == 0)
            buffer.clear_dealloc();
        subMeshes.resize(static_cast<size_t>(count));
        return;
    }
    SubMesh appended;
    appended.firstByte = static_cast<uint32_t>(buffer.size());
    subMeshes.resize(static_cast<size_t>(count), appended);
    if (recalculateBounds)
        RecalculateBounds();
}

// Gathering triangles.

bool Mesh::AppendSubMeshTriangles(int subMesh, dynamic_array<int32_t>& out) const
{
    const int topology = GetSubMesh(subMesh).topology;
    if (topology != kPrimitiveTriangles && topology != kPrimitiveTriangleStrip && topology != kPrimitiveQuads)
        return false;
    const IndexByteRange range = ClampedIndexBytes(subMesh);
    const uint8_t* bytes = m_SharedData->indexBuffer.data() + range.start;
    const size_t count = range.size / sizeof(uint16_t);
    const size_t first = out.size();
    // Stored indices may name vertices the mesh lacks: readers of the triangles (the normals among them) would
    // index past the vertex arrays, so those triangles are left out.
    const uint32_t vertexCount = GetVertexCount();
    size_t kept = first;
    const auto keep = [&out, &kept, vertexCount](uint32_t a, uint32_t b, uint32_t c) {
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            return;
        int32_t* at = out.data() + kept;
        at[0] = int32_t(a);
        at[1] = int32_t(b);
        at[2] = int32_t(c);
        kept += 3;
    };
    if (topology == kPrimitiveTriangleStrip) {
        // Ranges start on an index: stored buffers are whole indices and stored ranges even (both checked on load),
        // and edits add and remove whole indices. The strip is read in place.
        const uint16_t* strip = reinterpret_cast<const uint16_t*>(bytes);
        const size_t added = CountStripTriangles(strip, count) * 3;
        out.resize_uninitialized(first + added);
        if (out.size() != first + added)
            return true;
        WriteStripTriangles(strip, count, reinterpret_cast<uint32_t*>(out.data() + first));
        for (size_t at = first; at < first + added; at += 3)
            keep(uint32_t(out[at]), uint32_t(out[at + 1]), uint32_t(out[at + 2]));
    } else if (topology == kPrimitiveQuads) {
        const size_t quads = count / 4;
        out.resize_uninitialized(first + quads * 6);
        if (out.size() != first + quads * 6)
            return true;
        for (size_t quad = 0; quad < quads; ++quad) {
            const uint32_t a = ReadIndex16(bytes, quad * 4), b = ReadIndex16(bytes, quad * 4 + 1),
                           c = ReadIndex16(bytes, quad * 4 + 2), d = ReadIndex16(bytes, quad * 4 + 3);
            keep(a, b, c);
            keep(a, c, d);
        }
    } else {
        // A trailing part of a triangle is none.
        const size_t triangles = count / 3;
        out.resize_uninitialized(first + triangles * 3);
        if (out.size() != first + triangles * 3)
            return true;
        for (size_t t = 0; t < triangles; ++t)
            keep(ReadIndex16(bytes, t * 3), ReadIndex16(bytes, t * 3 + 1), ReadIndex16(bytes, t * 3 + 2));
    }
    out.resize_uninitialized(kept);
    return true;
}

void Mesh::ReportLinesOrPoints() const
{
    ReportMessage("Failed getting triangles. Submesh topology is lines or points.", 0, "", __LINE__, kReportError,
                  GetInstanceID());
}

void Mesh::GetTriangles(dynamic_array<int32_t>& out) const
{
    out.clear();
    for (int i = 0; i < GetSubMeshCount(); ++i)
        if (!AppendSubMeshTriangles(i, out))
            ReportLinesOrPoints();
}

bool Mesh::IsSubMeshIndexValid(int subMesh, const char* message) const
{
    if (subMesh >= 0 && subMesh < GetSubMeshCount())
        return true;
    ReportMessage(message, 0, "", __LINE__, kReportError, GetInstanceID());
    return false;
}

void Mesh::GetSubMeshTriangles(dynamic_array<int32_t>& out, int subMesh) const
{
    out.clear();
    if (!IsSubMeshIndexValid(subMesh, "Failed getting triangles. Submesh index is out of bounds."))
        return;
    if (!AppendSubMeshTriangles(subMesh, out))
        ReportLinesOrPoints();
}

void Mesh::GetIndices(dynamic_array<int32_t>& out, int subMesh) const
{
    out.clear();
    if (!IsSubMeshIndexValid(subMesh, "Failed getting indices. Submesh index is out of bounds."))
        return;
    const IndexByteRange range = ClampedIndexBytes(subMesh);
    const uint8_t* bytes = m_SharedData->indexBuffer.data() + range.start;
    const size_t count = range.size / sizeof(uint16_t);
    out.resize_uninitialized(count);
    if (out.size() != count)
        return;
    for (size_t i = 0; i < count; ++i)
        out[i] = ReadIndex16(bytes, i);
}

bool Mesh::GetTriangle(int triangle, int32_t& a, int32_t& b, int32_t& c) const
{
    if (triangle < 0)
        return false;
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    for (int i = 0; i < GetSubMeshCount(); ++i)
        AppendSubMeshTriangles(i, triangles);
    if (size_t(triangle) >= triangles.size() / 3)
        return false;
    a = triangles[size_t(triangle) * 3];
    b = triangles[size_t(triangle) * 3 + 1];
    c = triangles[size_t(triangle) * 3 + 2];
    return true;
}
