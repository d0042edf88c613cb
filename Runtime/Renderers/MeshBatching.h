#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDeviceBuffers.h"

#include <cstddef>
#include <cstdint>

class GfxDevice;
struct ShaderChannelMap;

// Merging the draws of one run of mesh renderers (one pass, one renderer kind): neighbours that share a
// statically batched mesh become index ranges of one draw, small meshes are transformed on the processor into one
// dynamic chunk. The render-node form and the render-object form fill entries and share everything else here.

// Per mesh: vertices, and vertices times read channels, that are still worth transforming on the processor.
constexpr uint32_t kDynamicBatchMaxMeshVertices = 300;
constexpr uint32_t kDynamicBatchMaxMeshAttributes = 900;
// Per batch: what 16-bit indices address, and indices per draw.
constexpr uint32_t kDynamicBatchMaxVertices = 65535;
constexpr uint32_t kBatchMaxIndices = 32000;

// The pass's channels with every colour or texture-coordinate channel between the lowest and the highest it
// reads added, so that block is contiguous in every batched vertex.
uint32_t ExtendBatchChannelMask(uint32_t passChannels);
// The size test: index data, at most 300 vertices and at most 900 vertices x channels of the extended mask.
bool IsDynamicBatchable(uint32_t batchChannels, uint32_t vertexCount, const MeshGeometryData& mesh);
// Colour and the texture-coordinate sets the channels name have the same format and dimension in both.
bool SameBlockFormats(uint32_t channels, const VertexChannelFormats& first, const VertexData& mesh);
// Channels the kernels write defaults for: read by the pass, defaulted by the device, absent from the meshes.
uint32_t GetDefaultedBatchChannels(uint32_t passChannels, uint32_t deviceDefaults, uint32_t meshChannels);
// The kernel flags (BatchKernelFlags) of those defaults; the inverse-transpose flag is per entry.
uint32_t GetBatchKernelFlags(uint32_t defaultedChannels);

// One entry of a run, filled by the form: what the merge rules compare. Kept small (runs reach thousands of
// entries); the draw buffers are gathered only for the entries drawn from them.
struct MeshBatchEntry
{
    const Matrix4x4f* worldMatrix = nullptr;
    // Null for an entry that only its source can draw.
    const MeshGeometryData* geometry = nullptr;
    const GfxBuffer* indexBuffer = nullptr;
    int32_t transformType = 0;
    // The mesh's channels (and an additional-streams mesh's).
    uint32_t channelMask = 0;
    int32_t staticKey = 0;
    int32_t subMesh = -1;
    bool hasAdditionalStreams = false;
    // A sub-mesh and device buffers: anything else is skipped without drawing.
    bool drawable = false;
};

// What differs between the forms: the draw buffers of an entry, drawing one entry alone, and whether static
// batches count in the statistics.
struct MeshBatchForm
{
    bool (*getBuffers)(void* context, size_t entry, const ShaderChannelMap& passChannels, MeshBuffers& buffers);
    void (*drawAlone)(void* context, size_t entry, const ShaderChannelMap& passChannels);
    void* context;
    bool countStaticBatchStats;
};

// The run's processing after the form applied the first entry's property block: static merges, dynamic merges
// (when allowed) and single draws, in order. channels is the pass's map (null: each head's own channels).
void BatchRenderMeshEntries(GfxDevice& device, const MeshBatchEntry* entries, size_t count,
                            const ShaderChannelMap* channels, bool dynamicBatching, const MeshBatchForm& form);

// Entries from first that join the head's static merge (at least 1).
size_t FindStaticRun(const MeshBatchEntry* entries, size_t first, size_t count, uint32_t passChannels);
// Entries from first that join the head's dynamic merge, with their summed vertices and indices; 1 when the head
// cannot be merged.
size_t FindDynamicRun(const MeshBatchEntry* entries, size_t first, size_t count, uint32_t extendedChannels,
                      uint32_t& vertices, uint32_t& indices);
// One draw of index ranges over the head's buffers; false when the head has no index buffer.
bool DrawStaticBatch(GfxDevice& device, const MeshBatchEntry* entries, size_t count, const MeshBuffers& headBuffers,
                     const ShaderChannelMap& passChannels, bool countStats);
// One draw of the entries transformed into a chunk; false (nothing drawn) for fewer than 2 entries or when the
// device gives no chunk, so the caller draws them alone.
bool DrawDynamicBatch(GfxDevice& device, const MeshBatchEntry* entries, size_t count, uint32_t totalVertices,
                      uint32_t totalIndices, const ShaderChannelMap& passChannels, uint32_t extendedChannels);
