#pragma once

#include "Runtime/Camera/RenderNodeQueue.h"

class GfxBuffer;
class Mesh;

// The callbacks mesh render nodes carry. They draw from the node's MeshRenderNodeData only, never through the
// renderer, so a queued node still draws after its renderer or mesh changed.

// Draws the node's sub-mesh (clamped to the last one; a static-batch subset outside the mesh draws nothing).
void DrawMeshRenderNode(const RenderNodeQueue& queue, int nodeIndex, const ShaderChannelMap* channels,
                        int subsetIndex);
// Releases the node's references to the mesh data.
void CleanupMeshRenderNode(RenderNodeQueue& queue, RenderNode& node);
// Draws a run of mesh nodes: neighbours sharing one static-batch mesh as index ranges of one draw, small meshes
// merged into one dynamic chunk when the run allows it, the rest alone. Flags other than 0 copy property blocks.
void BatchRenderMeshNodes(const RenderNodeQueue& queue, const RenderBatchData& batch, const ShaderChannelMap* channels,
                          int flags);

// Appends the record to the queue's data buffer for the node and installs the three callbacks. A replacement
// buffer (a skinned output) is drawn in place of the mesh's first stream.
void AttachMeshRenderNodeData(RenderNodeQueue& queue, int nodeIndex, Mesh& mesh, Mesh* additional,
                              int32_t rendererInstanceID, GfxBuffer* replacement = nullptr);
