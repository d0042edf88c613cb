#pragma once

#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"

#include <cstddef>
#include <cstdint>

class MaterialSharedState;
class RenderNodeQueue;
class ShaderPropertySheet;
struct RenderNode;
struct ShaderChannelMap;

// Callbacks a node producer may install to draw its nodes itself; nodes made by RenderNodeQueue::AddRenderer
// have none and draw through their source.
using RenderNodeDrawCallback = void (*)(const RenderNodeQueue& queue, int nodeIndex, const ShaderChannelMap* channels,
                                        int subsetIndex);
using RenderNodeBatchCallback = void (*)(const RenderNodeQueue& queue, const RenderBatchData& batch,
                                         const ShaderChannelMap* channels, int flags);
using RenderNodeCleanupCallback = void (*)(RenderNodeQueue& queue, RenderNode& node);

// Bits of RenderNode::flags.
enum RenderNodeFlags : uint8_t
{
    kRenderNodeBatchable = 1,
    kRenderNodeTwoSidedShadows = 2,
    kRenderNodeReceivesShadows = 4,
};

// One material slot of a node, in the queue's data buffer: the material's shared state (a counted reference, so
// that a draw after the material changed still sees the values it was queued with) and its value for the queue's
// tag, -1 when it sets none.
struct RenderNodeMaterial
{
    MaterialSharedState* sharedState;
    int32_t tagValue;
};

// A drawn source, copied so that jobs and deferred device callbacks can draw it after the frame moved on.
struct RenderNode
{
    // Whatever the caller asked to keep with the node.
    int32_t callerValues[2];
    Matrix4x4f worldMatrix;
    // Scale-kind bits of the world matrix (4: odd negative scale).
    int32_t transformType;
    int32_t materialCount;
    // Hash of the source's property sheet, 0 without one.
    int32_t propertySheetHash;
    // Producer words, 0 from AddRenderer: a batch key and the batch-break value.
    int32_t batchKey;
    int32_t batchBreak;
    AABB worldAABB;
    // Byte offsets into the queue's data buffer of the node's material and subset entries (one per slot) and of
    // a producer's own record (-1 for none).
    uint32_t materialsOffset;
    uint32_t subsetsOffset;
    int32_t customDataOffset;
    RenderNodeDrawCallback draw;
    RenderNodeBatchCallback drawBatch;
    RenderNodeCleanupCallback cleanup;
    uint8_t flags;
    // The source's renderer type: only nodes of one kind batch together.
    uint8_t batchKind;
    RenderNodeSource* source;
    // A counted reference to the source's property sheet, or null.
    ShaderPropertySheet* propertySheet;
    // The registry index and importance of the reflection probe on the source's probe anchor; -1 for none.
    int32_t anchorProbeIndex;
    int32_t anchorProbeImportance;
};

// The render nodes of one replacement or depth job with the buffer their material and subset entries live in.
// It owns the references its nodes hold until Cleanup (or its destruction).
class RenderNodeQueue
{
public:
    RenderNodeQueue();
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Appends the source as a node, its transform data refreshed first when dirty; returns the node's index.
    int AddRenderer(RenderNodeSource& source, int32_t callerValueA, int32_t callerValueB, int tagID);
    // Runs each node's clean-up callback, drops every reference the nodes hold and empties the queue.
    void Cleanup();

    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    bool IsValidNode(int index) const { return index >= 0 && index < GetNodeCount(); }
    RenderNode& GetNode(int index) { return m_Nodes[size_t(index)]; }
    const RenderNode& GetNode(int index) const { return m_Nodes[size_t(index)]; }
    const RenderNodeMaterial& GetMaterial(const RenderNode& node, int slot) const;
    int32_t GetSubsetIndex(const RenderNode& node, int slot) const;

    // Room for a producer's own record of the size, aligned for any scalar; returns its byte offset.
    uint32_t AllocateData(size_t size);
    uint8_t* GetData(uint32_t offset) { return m_Data.data() + offset; }
    const uint8_t* GetData(uint32_t offset) const { return m_Data.data() + offset; }

private:
    dynamic_array<RenderNode> m_Nodes{kMemDynamicArray};
    dynamic_array<uint8_t> m_Data{kMemDynamicArray};
};
