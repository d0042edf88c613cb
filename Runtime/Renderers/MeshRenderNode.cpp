#include "Runtime/Renderers/MeshRenderNode.h"

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDeviceBuffers.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Renderers/MeshBatching.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>

namespace {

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

// The node form's entries: the values come from each node's record, so a queued node draws what it was given.
MeshBatchEntry MakeNodeEntry(const RenderNodeQueue& queue, const BatchInstance& instance)
{
    MeshBatchEntry entry;
    entry.worldMatrix = &instance.worldMatrix;
    entry.transformType = instance.transformType;
    if (instance.renderNodeIndex < 0 || !queue.IsValidNode(instance.renderNodeIndex))
        return entry;
    const RenderNode& node = queue.GetNode(instance.renderNodeIndex);
    const MeshRenderNodeData* data = GetNodeData(queue, node);
    if (!data)
        return entry;
    entry.geometry = data->sharedData;
    entry.indexBuffer = data->deviceBuffers ? data->deviceBuffers->indexBuffer : nullptr;
    entry.channelMask = data->GetChannelMask();
    entry.staticKey = node.batchBreak;
    entry.hasAdditionalStreams = data->additionalSharedData != nullptr;
    entry.subMesh = ResolveSubMesh(node, *data, instance.subsetIndex);
    entry.drawable = entry.subMesh >= 0 && data->sharedData && data->deviceBuffers;
    return entry;
}

struct NodeBatchContext
{
    GfxDevice* device;
    const RenderNodeQueue* queue;
    const RenderBatchData* batch;
    const MeshBatchEntry* entries;
    bool copyProperties;
};

const MeshRenderNodeData& NodeDataOf(const NodeBatchContext& run, size_t index)
{
    return *GetNodeData(*run.queue, run.queue->GetNode(run.batch->instances[index].renderNodeIndex));
}

bool GetNodeBuffers(void* context, size_t index, const ShaderChannelMap& passChannels, MeshBuffers& buffers)
{
    return NodeDataOf(*static_cast<const NodeBatchContext*>(context), index)
        .GetDrawBuffers(passChannels, buffers, false);
}

void DrawNodeAlone(void* context, size_t index, const ShaderChannelMap& passChannels)
{
    const auto& run = *static_cast<const NodeBatchContext*>(context);
    MeshBuffers buffers;
    if (!NodeDataOf(run, index).GetDrawBuffers(passChannels, buffers, false))
        return;
    const MeshBatchEntry& entry = run.entries[index];
    run.device->SetWorldMatrixWithFlags(entry.worldMatrix->GetPtr(), entry.transformType);
    ApplyNodeProperties(*run.device, run.queue->GetNode(run.batch->instances[index].renderNodeIndex),
                        run.copyProperties);
    DrawSubMeshRaw(buffers, entry.geometry->subMeshes, passChannels, entry.subMesh);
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

void BatchRenderMeshNodes(const RenderNodeQueue& queue, const RenderBatchData& batch, const ShaderChannelMap* channels,
                          int flags)
{
    GfxDevice* device = GetGfxDevice();
    if (!device || batch.count == 0)
        return;
    const bool copyProperties = flags != 0;
    dynamic_array<MeshBatchEntry> entries(kMemTempAlloc);
    entries.reserve(batch.count);
    for (size_t i = 0; i < batch.count; ++i)
        entries.push_back(MakeNodeEntry(queue, batch.instances[i]));
    const BatchInstance& first = batch.instances[0];
    if (first.renderNodeIndex >= 0 && queue.IsValidNode(first.renderNodeIndex))
        ApplyNodeProperties(*device, queue.GetNode(first.renderNodeIndex), copyProperties);
    NodeBatchContext context{device, &queue, &batch, entries.data(), copyProperties};
    BatchRenderMeshEntries(*device, entries.data(), entries.size(), channels, batch.dynamicBatching,
                           MeshBatchForm{&GetNodeBuffers, &DrawNodeAlone, &context, false});
}

void AttachMeshRenderNodeData(RenderNodeQueue& queue, int nodeIndex, Mesh& mesh, Mesh* additional,
                              int32_t rendererInstanceID, GfxBuffer* replacement)
{
    const uint32_t offset = queue.AllocateData(sizeof(MeshRenderNodeData));
    reinterpret_cast<MeshRenderNodeData*>(queue.GetData(offset))
        ->Init(mesh, additional, rendererInstanceID, replacement);
    RenderNode& node = queue.GetNode(nodeIndex);
    node.customDataOffset = static_cast<int32_t>(offset);
    node.draw = &DrawMeshRenderNode;
    node.drawBatch = &BatchRenderMeshNodes;
    node.cleanup = &CleanupMeshRenderNode;
}
