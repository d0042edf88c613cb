#include "Runtime/Renderers/MeshRenderNode.h"

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDeviceBuffers.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>

namespace {
// Program stages of tessellation: strips are drawn from their triangle lists while one is bound.
constexpr int kHullProgramStage = 4;
constexpr int kDomainProgramStage = 5;
// A static run stops before its indices pass this.
constexpr uint32_t kMaxStaticBatchIndices = 32000;

const MeshRenderNodeData* GetNodeData(const RenderNodeQueue& queue, const RenderNode& node)
{
    if (node.customDataOffset < 0)
        return nullptr;
    return reinterpret_cast<const MeshRenderNodeData*>(queue.GetData(static_cast<uint32_t>(node.customDataOffset)));
}

ShaderChannelMap ChannelsFor(const MeshRenderNodeData& data, const ShaderChannelMap* channels)
{
    return PassChannelsOrMask(channels, data.GetChannelMask());
}

// The sub-mesh a node draws, -1 for none: a static-batch subset comes from game data and may lie outside the
// combined mesh; any other index is clamped to the last sub-mesh.
int ResolveSubMesh(const RenderNode& node, const MeshRenderNodeData& data, int subsetIndex)
{
    const int count = data.GetSubMeshCount();
    if (count == 0)
        return -1;
    if (node.batchBreak != 0 && (subsetIndex < 0 || subsetIndex >= count))
        return -1;
    return std::clamp(subsetIndex, 0, count - 1);
}

void ApplyNodeProperties(GfxDevice& device, const RenderNode& node, bool copy)
{
    if (!node.propertySheet)
        return;
    if (copy)
        device.SetPerDrawPropertiesCopied(*node.propertySheet);
    else
        device.SetPerDrawProperties(*node.propertySheet);
}

// One instance of a run with what the static merge compares.
struct RunEntry
{
    const RenderNode* node = nullptr;
    const MeshRenderNodeData* data = nullptr;
    MeshBuffers buffers;
    int subMesh = -1;
    bool drawable = false;
};

RunEntry MakeRunEntry(const RenderNodeQueue& queue, const BatchInstance& instance, const ShaderChannelMap* channels)
{
    RunEntry entry;
    if (instance.renderNodeIndex < 0 || !queue.IsValidNode(instance.renderNodeIndex))
        return entry;
    entry.node = &queue.GetNode(instance.renderNodeIndex);
    entry.data = GetNodeData(queue, *entry.node);
    if (!entry.data)
        return entry;
    entry.subMesh = ResolveSubMesh(*entry.node, *entry.data, instance.subsetIndex);
    entry.drawable =
        entry.subMesh >= 0 && entry.data->GetDrawBuffers(ChannelsFor(*entry.data, channels), entry.buffers, false);
    return entry;
}

const SubMesh& GetEntrySubMesh(const RunEntry& entry)
{
    return entry.data->sharedData->subMeshes[static_cast<size_t>(entry.subMesh)];
}

uint32_t CountedIndices(const SubMesh& subMesh)
{
    return subMesh.indexCount + (subMesh.topology == kPrimitiveTriangleStrip ? 3u : 0u);
}

bool JoinsStaticRun(const RunEntry& head, const RunEntry& entry, uint32_t passChannels)
{
    return entry.drawable && entry.node->batchBreak == head.node->batchBreak &&
           GetEntrySubMesh(entry).topology == GetEntrySubMesh(head).topology &&
           entry.buffers.indexBuffer == head.buffers.indexBuffer &&
           (entry.data->GetChannelMask() & passChannels) == (head.data->GetChannelMask() & passChannels);
}

// One draw call of index ranges over the head's buffers.
void DrawStaticRun(GfxDevice& device, const RenderBatchData& batch, const RunEntry* entries, size_t first,
                   size_t count, const ShaderChannelMap& channels)
{
    const BatchInstance& headInstance = batch.instances[first];
    device.SetWorldMatrixWithFlags(headInstance.worldMatrix.GetPtr(), headInstance.transformType);
    const bool tessellation = device.IsShaderActive(kHullProgramStage) || device.IsShaderActive(kDomainProgramStage);
    dynamic_array<DrawBufferRange> ranges(kMemTempAlloc);
    ranges.reserve(count);
    for (size_t i = first; i < first + count; ++i)
        ranges.push_back(GetSubMeshDrawRange(GetEntrySubMesh(entries[i]), tessellation));
    const MeshBuffers& buffers = entries[first].buffers;
    device.DrawBufferRanges(buffers.indexBuffer, buffers.streams, static_cast<int>(buffers.streamCount),
                            ranges.data(), static_cast<int>(ranges.size()), buffers.vertexDeclaration, channels);
}
} // namespace

void DrawMeshRenderNode(const RenderNodeQueue& queue, int nodeIndex, const ShaderChannelMap* channels,
                        int subsetIndex)
{
    if (!queue.IsValidNode(nodeIndex))
        return;
    const RenderNode& node = queue.GetNode(nodeIndex);
    const MeshRenderNodeData* data = GetNodeData(queue, node);
    if (!data)
        return;
    const int subMesh = ResolveSubMesh(node, *data, subsetIndex);
    if (subMesh < 0)
        return;
    if (GfxDevice* device = GetGfxDevice())
        ApplyNodeProperties(*device, node, true);
    data->Draw(ChannelsFor(*data, channels), subMesh);
}

void CleanupMeshRenderNode(RenderNodeQueue& queue, RenderNode& node)
{
    if (node.customDataOffset < 0)
        return;
    reinterpret_cast<MeshRenderNodeData*>(queue.GetData(static_cast<uint32_t>(node.customDataOffset)))->Release();
    node.customDataOffset = -1;
}

void DrawMeshRenderNodeBatch(const RenderNodeQueue& queue, const RenderBatchData& batch,
                             const ShaderChannelMap* channels, int flags)
{
    GfxDevice* device = GetGfxDevice();
    if (!device || batch.count == 0)
        return;
    const bool copyProperties = flags != 0;
    dynamic_array<RunEntry> entries(kMemTempAlloc);
    entries.reserve(batch.count);
    for (size_t i = 0; i < batch.count; ++i)
        entries.push_back(MakeRunEntry(queue, batch.instances[i], channels));
    if (entries[0].node)
        ApplyNodeProperties(*device, *entries[0].node, copyProperties);

    size_t index = 0;
    while (index < entries.size()) {
        const RunEntry& head = entries[index];
        if (!head.drawable) {
            ++index;
            continue;
        }
        const ShaderChannelMap passChannels = ChannelsFor(*head.data, channels);
        size_t runLength = 1;
        if (head.node->batchBreak != 0 && head.buffers.indexBuffer) {
            uint32_t indices = CountedIndices(GetEntrySubMesh(head));
            while (index + runLength < entries.size()) {
                const RunEntry& next = entries[index + runLength];
                if (!JoinsStaticRun(head, next, passChannels.sourceMap))
                    break;
                const uint32_t more = CountedIndices(GetEntrySubMesh(next));
                if (indices + more > kMaxStaticBatchIndices)
                    break;
                indices += more;
                ++runLength;
            }
            DrawStaticRun(*device, batch, entries.data(), index, runLength, passChannels);
            index += runLength;
            continue;
        }
        // Merging small meshes on the processor comes with the dynamic batcher: draw on its own.
        const BatchInstance& instance = batch.instances[index];
        device->SetWorldMatrixWithFlags(instance.worldMatrix.GetPtr(), instance.transformType);
        ApplyNodeProperties(*device, *head.node, copyProperties);
        DrawSubMeshRaw(head.buffers, head.data->sharedData->subMeshes, passChannels, head.subMesh);
        ++index;
    }
}

void AttachMeshRenderNodeData(RenderNodeQueue& queue, int nodeIndex, Mesh& mesh, Mesh* additional,
                              int32_t rendererInstanceID)
{
    const uint32_t offset = queue.AllocateData(sizeof(MeshRenderNodeData));
    reinterpret_cast<MeshRenderNodeData*>(queue.GetData(offset))->Init(mesh, additional, rendererInstanceID, nullptr);
    RenderNode& node = queue.GetNode(nodeIndex);
    node.customDataOffset = static_cast<int32_t>(offset);
    node.draw = &DrawMeshRenderNode;
    node.drawBatch = &DrawMeshRenderNodeBatch;
    node.cleanup = &CleanupMeshRenderNode;
}
