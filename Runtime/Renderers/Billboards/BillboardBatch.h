#pragma once

#include "Runtime/Camera/BillboardCamera.h"
#include "Runtime/Renderers/Billboards/BillboardAsset.h"

#include <cstddef>
#include <cstdint>

class Camera;
class RenderNodeSource;
struct ShaderPassContext;
class ShaderPropertySheet;
struct RenderBatchData;
struct ShaderChannelMap;

// Billboards are expanded towards the camera by their shader: each vertex carries the instance's position, the
// outline corner and the instance's size, rotation and fourth value.
namespace Billboard {
struct Vertex
{
    float position[3];
    float corner[2];
    float instance[4]; // width scale, height scale, rotation, fourth value
};
static_assert(sizeof(Vertex) == 36, "the billboard vertex is nine floats");

struct InstanceRecord
{
    const BillboardData* data;
    float x, y, z;
    float widthScale, heightScale, rotation, fourth;
};

// Instances of one asset per draw at most, and image names per asset.
constexpr int kMaxGroupInstances = 65535;
constexpr int kMaxImages = 16;
// Instances per fill job, from this many on.
constexpr int kInstancesPerJob = 512;

// True when the asset's mesh can be drawn: vertices, whole triangles and no index past the vertices.
bool IsDrawable(const BillboardData& data);

// "orbel_BillboardInfo", "orbel_BillboardSize" and one "orbel_BillboardImageTexCoords<i>" per image; an asset of
// more than 16 images sets 16 and reports it once.
void SetShaderProperties(ShaderPropertySheet& sheet, const BillboardData& data);
// The asset's values and the camera's, for scripts that draw billboards themselves.
void MakeMaterialProperties(ShaderPropertySheet& sheet, const BillboardData& data, const Matrix4x4f& worldToCamera,
                            const Vector3f& cameraPosition);

// Writes instances first..end - 1: every index of the asset shifted by the instance's first vertex, then one
// vertex per asset corner.
void WriteInstances(Vertex* vertices, uint16_t* indices, const BillboardData& data, const InstanceRecord* records,
                    size_t first, size_t end);

// One instance at the local origin.
void DrawSingle(const ShaderChannelMap* channels, const BillboardData& data, float widthScale, float heightScale,
                float rotation, float fourth);

// A batch lives from BeginBatch to FlushBatch within one draw; instances of the same asset go into one draw.
void BeginBatch(size_t expectedCount);
bool AddInstance(const BillboardData& data, float x, float y, float z, float widthScale, float heightScale,
                 float rotation, float fourth);
void FlushBatch(const ShaderChannelMap* channels);

// A render batch of billboard renderers of one kind: the first instance's property block serves all; with dynamic
// batching every instance that describe finds drawable goes into one batch at its world position, else each such
// renderer draws itself at its own matrix. describe fills the record's asset and values (not its position).
using DescribeInstance = bool (*)(const RenderNodeSource* source, InstanceRecord& record);
void RenderBatch(const RenderBatchData& batch, ShaderPassContext& context, DescribeInstance describe);

// The billboard vertex format's channels (position, texture coordinates 0 and 1).
uint32_t VertexChannelMask();
} // namespace Billboard
