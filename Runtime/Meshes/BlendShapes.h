#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Strings/RefCountedString.h"

#include <cstdint>
#include <vector>

// One stored vertex of a frame: its deltas and the vertex it moves.
struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index = 0;

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
};

// One frame: its run of stored vertices.
struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
};

// A named shape: its run of frames.
struct MeshBlendShapeChannel
{
    RefCountedString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
};

// A mesh's blend shapes. The frames of a channel follow each other in shapes and fullWeights, in channel order.
// Everything here may come from game data: ranges and indices are checked where they are read.
struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices{kMemDynamicArray};
    dynamic_array<MeshBlendShape> shapes{kMemDynamicArray};
    std::vector<MeshBlendShapeChannel, stl_allocator<MeshBlendShapeChannel, kMemDynamicArray>> channels;
    dynamic_array<float> fullWeights{kMemDynamicArray};

    // The channel's name; the empty text for an index outside the channels.
    const char* GetChannelName(int index) const;
    // The first channel whose name is exactly the text, or whose name hash is the value; -1 when none is.
    int GetChannelIndex(const char* name) const;
    int GetChannelIndexByHash(uint32_t hash) const;
    // Frees the vertices, frames and weights and drops every channel with its name.
    void Clear();

    static const char* GetTypeString() { return "BlendShapeData"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
};

// Deltas of this length or less store nothing.
constexpr float kBlendShapeDeltaEpsilon = 1e-5f;

// Name (shared), its CRC-32, and the channel's run of frames.
void InitBlendShapeChannel(const char* name, int frameIndex, int frameCount, MeshBlendShapeChannel& channel);
// Appends one frame's vertices from dense deltas (vertexCount of each; normals and tangents may be null): only
// vertices with a delta longer than kBlendShapeDeltaEpsilon are stored. Fills the frame's record.
void BuildBlendShapeFrame(const Vector3f* vertices, const Vector3f* normals, const Vector3f* tangents,
                          BlendShapeData& data, MeshBlendShape& frame, uint32_t vertexCount);
// The frame's dense deltas: each given output (vertexCount entries) zeroed, then its stored vertices written at
// their indices; normals and tangents only when the frame has them. Stored vertices outside the data or naming a
// vertex at or past vertexCount are skipped.
void ExpandBlendShapeFrame(Vector3f* vertices, Vector3f* normals, Vector3f* tangents, const BlendShapeData& data,
                           const MeshBlendShape& frame, uint32_t vertexCount);

// What AddBlendShapeFrame did.
enum class BlendShapeFrameResult
{
    kAdded,
    // The name is a shape's other than the last: frames only join the last shape.
    kNameNotLast,
    // The last shape's last frame weighs as much as the new one or more.
    kWeightNotAbove,
    // The last shape's frames do not end inside the frame and weight lists (stored data), so there is no end to
    // append at.
    kFramesInconsistent,
};

// Appends one frame (dense deltas, vertexCount each; normals and tangents may be null) to the shape of that name,
// which must be the last, or to a new shape after the last; nothing changes unless the result is kAdded.
BlendShapeFrameResult AddBlendShapeFrame(BlendShapeData& data, const char* name, float weight, const Vector3f* vertices,
                                         const Vector3f* normals, const Vector3f* tangents, uint32_t vertexCount);
