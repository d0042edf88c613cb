#include "Runtime/Renderers/MeshBatching.h"

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/TransformKind.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/Meshes/BatchVertices.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshVertexFormat.h"

#include <bit>
#include <cstring>

namespace {
// Program stages of tessellation: strips are drawn from their triangle lists while one is bound.
constexpr int kHullProgramStage = 4;
constexpr int kDomainProgramStage = 5;

constexpr uint32_t kBlockChannels = 0x7Cu; // colour and the four texture-coordinate sets
constexpr uint32_t Bit(int channel)
{
    return 1u << channel;
}

const SubMesh& EntrySubMesh(const MeshBatchEntry& entry)
{
    return entry.geometry->subMeshes[static_cast<size_t>(entry.subMesh)];
}

// Index counts of a run: a strip is joined to the one before by up to three repeated indices.
uint32_t CountedIndices(const SubMesh& subMesh)
{
    return subMesh.indexCount + (subMesh.topology == kPrimitiveTriangleStrip ? 3u : 0u);
}

// The sub-mesh's indices, null when its range lies outside the mesh's index data.
const uint16_t* SubMeshIndices(const MeshGeometryData& geometry, const SubMesh& subMesh)
{
    const uint64_t bytes = geometry.indexBuffer.size();
    if (subMesh.firstByte % sizeof(uint16_t) != 0 || subMesh.firstByte > bytes ||
        uint64_t(subMesh.indexCount) * sizeof(uint16_t) > bytes - subMesh.firstByte)
        return nullptr;
    return reinterpret_cast<const uint16_t*>(geometry.indexBuffer.data() + subMesh.firstByte);
}

// Indices of another mesh's vertices would reach into its neighbours once rebased into the batch: every index
// of the sub-mesh must address its own vertex range.
bool IndicesStayInSubMesh(const SubMesh& subMesh, const uint16_t* indices)
{
    if (subMesh.baseVertex != 0)
        return false;
    const uint32_t end = subMesh.firstVertex + subMesh.vertexCount;
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
        if (indices[i] < subMesh.firstVertex || indices[i] >= end)
            return false;
    return true;
}

// The size test and what the kernels need of the entry's geometry.
bool CanMergeDynamically(const MeshBatchEntry& entry, uint32_t extendedChannels)
{
    if (!entry.drawable || !entry.geometry || !entry.indexBuffer || entry.staticKey != 0 ||
        entry.hasAdditionalStreams || (entry.transformType & kOddNegativeScaleTransform))
        return false;
    const SubMesh& subMesh = EntrySubMesh(entry);
    if (!IsDynamicBatchable(extendedChannels, subMesh.vertexCount, *entry.geometry))
        return false;
    const uint16_t* indices = SubMeshIndices(*entry.geometry, subMesh);
    // What the kernels can read: the vertex range, float positions, normals and tangents, a contiguous block.
    BatchVertexSource source;
    return indices &&
           GetBatchVertexSource(entry.geometry->vertexData, static_cast<int>(subMesh.firstVertex),
                                static_cast<int>(subMesh.vertexCount), entry.channelMask & extendedChannels, 0,
                                source) != 0 &&
           IndicesStayInSubMesh(subMesh, indices);
}

bool JoinsStaticRun(const MeshBatchEntry& head, const MeshBatchEntry& entry, uint32_t passChannels)
{
    return entry.drawable && entry.geometry && entry.staticKey == head.staticKey &&
           EntrySubMesh(entry).topology == EntrySubMesh(head).topology && entry.indexBuffer == head.indexBuffer &&
           (entry.channelMask & passChannels) == (head.channelMask & passChannels);
}

bool JoinsDynamicRun(const MeshBatchEntry& head, const MeshBatchEntry& entry, uint32_t extendedChannels)
{
    return CanMergeDynamically(entry, extendedChannels) &&
           EntrySubMesh(entry).topology == EntrySubMesh(head).topology &&
           (entry.channelMask & extendedChannels) == (head.channelMask & extendedChannels) &&
           SameBlockFormats(extendedChannels, head.geometry->vertexData.GetChannelFormats(),
                            entry.geometry->vertexData);
}

int StaticBatchPrimitives(const DrawBufferRange& range)
{
    // Quads count one each here, not two triangles.
    if (range.topology == kPrimitiveQuads)
        return static_cast<int>(range.indexCount / 4);
    return GetPrimitiveCount(static_cast<int>(range.indexCount), static_cast<int>(range.topology));
}
} // namespace

uint32_t ExtendBatchChannelMask(uint32_t passChannels)
{
    const uint32_t block = passChannels & kBlockChannels;
    if (block == 0)
        return passChannels;
    const int lowest = std::countr_zero(block);
    const int highest = 31 - std::countl_zero(block);
    const uint32_t span = ((2u << highest) - 1u) & ~((1u << lowest) - 1u);
    return passChannels | span;
}

bool IsDynamicBatchable(uint32_t batchChannels, uint32_t vertexCount, const MeshGeometryData& mesh)
{
    // Eight channel bits: a table rather than the library's bit count, which this target calls out of line.
    static constexpr uint8_t kChannelCounts[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    const uint32_t channels = kChannelCounts[batchChannels & 15u] + kChannelCounts[(batchChannels >> 4) & 15u];
    return !mesh.indexBuffer.empty() && vertexCount <= kDynamicBatchMaxMeshVertices &&
           uint64_t(vertexCount) * channels <= kDynamicBatchMaxMeshAttributes;
}

bool SameBlockFormats(uint32_t channels, const VertexChannelFormats& first, const VertexData& mesh)
{
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel) {
        if (!(channels & Bit(channel)))
            continue;
        const ChannelInfo& info = mesh.GetChannel(channel);
        if (info.format != first.channels[channel].format || info.dimension != first.channels[channel].dimension)
            return false;
    }
    return true;
}

uint32_t GetDefaultedBatchChannels(uint32_t passChannels, uint32_t deviceDefaults, uint32_t meshChannels)
{
    return passChannels & deviceDefaults & ~meshChannels & GetBatchDefaultedChannels(kBatchDefaultFlags);
}

uint32_t GetBatchKernelFlags(uint32_t defaultedChannels)
{
    uint32_t flags = 0;
    flags |= (defaultedChannels & Bit(kShaderChannelNormal)) ? uint32_t(kBatchDefaultNormal) : 0u;
    flags |= (defaultedChannels & Bit(kShaderChannelColor)) ? uint32_t(kBatchDefaultColor) : 0u;
    flags |= (defaultedChannels & Bit(kShaderChannelTexCoord0)) ? uint32_t(kBatchDefaultTexCoord0) : 0u;
    flags |= (defaultedChannels & Bit(kShaderChannelTangent)) ? uint32_t(kBatchDefaultTangent) : 0u;
    return flags;
}

size_t FindStaticRun(const MeshBatchEntry* entries, size_t first, size_t count, uint32_t passChannels)
{
    const MeshBatchEntry& head = entries[first];
    uint32_t indices = CountedIndices(EntrySubMesh(head));
    size_t length = 1;
    while (first + length < count) {
        const MeshBatchEntry& next = entries[first + length];
        if (!JoinsStaticRun(head, next, passChannels))
            break;
        const uint32_t more = CountedIndices(EntrySubMesh(next));
        if (indices + more > kBatchMaxIndices)
            break;
        indices += more;
        ++length;
    }
    return length;
}

size_t FindDynamicRun(const MeshBatchEntry* entries, size_t first, size_t count, uint32_t extendedChannels,
                      uint32_t& vertices, uint32_t& indices)
{
    const MeshBatchEntry& head = entries[first];
    vertices = indices = 0;
    if (!CanMergeDynamically(head, extendedChannels))
        return 1;
    const SubMesh& headSubMesh = EntrySubMesh(head);
    const uint32_t headIndices = headSubMesh.indexCount + (headSubMesh.topology == kPrimitiveTriangleStrip ? 1 : 0);
    if (headIndices >= kBatchMaxIndices || headSubMesh.topology == kPrimitiveLineStrip)
        return 1;
    vertices = headSubMesh.vertexCount;
    indices = CountedIndices(headSubMesh);
    size_t length = 1;
    while (first + length < count) {
        const MeshBatchEntry& next = entries[first + length];
        if (!JoinsDynamicRun(head, next, extendedChannels))
            break;
        const SubMesh& subMesh = EntrySubMesh(next);
        if (vertices + subMesh.vertexCount > kDynamicBatchMaxVertices ||
            indices + CountedIndices(subMesh) > kBatchMaxIndices)
            break;
        vertices += subMesh.vertexCount;
        indices += CountedIndices(subMesh);
        ++length;
    }
    return length;
}

bool DrawStaticBatch(GfxDevice& device, const MeshBatchEntry* entries, size_t count, const MeshBuffers& headBuffers,
                     const ShaderChannelMap& passChannels, bool countStats)
{
    const MeshBatchEntry& head = entries[0];
    if (!headBuffers.indexBuffer)
        return false;
    device.SetWorldMatrixWithFlags(head.worldMatrix->GetPtr(), head.transformType);
    const bool tessellation = device.IsShaderActive(kHullProgramStage) || device.IsShaderActive(kDomainProgramStage);
    dynamic_array<DrawBufferRange> ranges(kMemTempAlloc);
    ranges.reserve(count);
    int primitives = 0, vertices = 0;
    for (size_t i = 0; i < count; ++i) {
        ranges.push_back(GetSubMeshDrawRange(EntrySubMesh(entries[i]), tessellation));
        primitives += StaticBatchPrimitives(ranges.back());
        vertices += static_cast<int>(ranges.back().vertexCount);
    }
    device.DrawBufferRanges(headBuffers.indexBuffer, headBuffers.streams, static_cast<int>(headBuffers.streamCount),
                            ranges.data(), static_cast<int>(ranges.size()), headBuffers.vertexDeclaration,
                            passChannels);
    if (countStats)
        device.AddStaticBatchStats(primitives, vertices, static_cast<int>(count));
    return true;
}

bool DrawDynamicBatch(GfxDevice& device, const MeshBatchEntry* entries, size_t count, uint32_t totalVertices,
                      uint32_t totalIndices, const ShaderChannelMap& passChannels, uint32_t extendedChannels)
{
    if (count < 2)
        return false;
    const MeshBatchEntry& head = entries[0];
    const uint32_t batchChannels = head.channelMask & extendedChannels;
    const uint32_t defaulted =
        GetDefaultedBatchChannels(passChannels.sourceMap, GetGpuCaps().defaultStreamChannelMask, batchChannels);
    const uint32_t flags = GetBatchKernelFlags(defaulted);
    const bool readsNormals = (passChannels.sourceMap & Bit(kShaderChannelNormal)) != 0;

    VertexChannelsLayout layout;
    const uint32_t stride = BuildVertexChannelsWithFormats(batchChannels, head.geometry->vertexData.GetChannelFormats(),
                                                           defaulted, kDefaultChannelFormats, layout.channels);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetVertexFormat(layout);
    VertexDeclaration* declaration =
        format ? format->GetVertexDeclaration(device, passChannels.sourceMap, nullptr) : nullptr;
    // Without a chunk nothing was appended: the entries are drawn alone instead of being lost.
    if (!declaration ||
        !device.BeginBatchedDraw(passChannels, batchChannels, stride, declaration, static_cast<int>(totalVertices),
                                 static_cast<int>(totalIndices), EntrySubMesh(head).topology))
        return false;
    for (size_t i = 0; i < count; ++i) {
        const MeshBatchEntry& entry = entries[i];
        const SubMesh& subMesh = EntrySubMesh(entry);
        const uint32_t entryFlags = flags | (readsNormals && (entry.transformType & kNonUniformScaleTransform)
                                                 ? uint32_t(kBatchInverseTransposeNormals)
                                                 : 0u);
        // The device draws the chunk before EndBatchedDraw returns, while the entries still hold their geometry.
        device.AppendBatchedMesh(*entry.worldMatrix, &entry.geometry->vertexData, static_cast<int>(subMesh.firstVertex),
                                 static_cast<int>(subMesh.vertexCount), SubMeshIndices(*entry.geometry, subMesh),
                                 static_cast<int>(subMesh.indexCount), entryFlags);
    }
    device.EndBatchedDraw(kNoScaleTransform);
    return true;
}

void BatchRenderMeshEntries(GfxDevice& device, const MeshBatchEntry* entries, size_t count,
                            const ShaderChannelMap* channels, bool dynamicBatching, const MeshBatchForm& form)
{
    size_t index = 0;
    while (index < count) {
        const MeshBatchEntry& head = entries[index];
        if (!head.drawable) {
            ++index;
            continue;
        }
        const ShaderChannelMap passChannels = PassChannelsOrMask(channels, head.channelMask);
        size_t length = 1;
        if (head.staticKey != 0 && head.geometry) {
            length = FindStaticRun(entries, index, count, passChannels.sourceMap);
            MeshBuffers buffers;
            if (form.getBuffers(form.context, index, passChannels, buffers) &&
                DrawStaticBatch(device, entries + index, length, buffers, passChannels, form.countStaticBatchStats)) {
                index += length;
                continue;
            }
        } else if (dynamicBatching) {
            const uint32_t extended = ExtendBatchChannelMask(passChannels.sourceMap);
            uint32_t vertices = 0, indices = 0;
            length = FindDynamicRun(entries, index, count, extended, vertices, indices);
            if (vertices > 0 && indices > 0 &&
                DrawDynamicBatch(device, entries + index, length, vertices, indices, passChannels, extended)) {
                index += length;
                continue;
            }
        }
        for (size_t i = index; i < index + length; ++i)
            if (entries[i].drawable)
                form.drawAlone(form.context, i, PassChannelsOrMask(channels, entries[i].channelMask));
        index += length;
    }
}
