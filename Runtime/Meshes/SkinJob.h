#pragma once

#include "Runtime/Foundation/Jobs/JobTypes.h"
#include "Runtime/Foundation/Math/BoneInfluence.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"

#include <cstddef>
#include <cstdint>

class GfxBuffer;
class MeshGeometryData;
struct BlendShapeData;
struct BlendShapeVertex;
struct MeshBlendShape;

// Channel weights at or below this leave a channel (or a frame) untouched.
constexpr float kBlendShapeWeightEpsilon = 0.0001f;
// The widest first stream a skinned mesh has (position, normal, tangent), with room for a 16-byte read of the last
// vector: the last vertex is skinned through local buffers of this size.
constexpr size_t kSkinLocalVertexBytes = 48;

// One renderer's skinning for one frame, in one 64-byte aligned block from "TempJobAlloc": this header rounded up
// to 64 bytes, the skin matrices, then the blend-shape weights.
struct SkinJob
{
    // The buffer-fill machinery writes the mapped output into fillOutput.vertexData, the first word of the job;
    // when set it replaces the destination before the job runs.
    BufferFillJobOutput fillOutput;
    int32_t bonesPerVertex = 0;
    // int32 bone indices (1), BoneInfluence2 (2) or BoneInfluence (4) records, one per vertex.
    const void* boneInfluences = nullptr;
    int32_t boneCount = 0;
    const uint8_t* source = nullptr;
    uint8_t* destination = nullptr;
    int32_t sourceStride = 0;
    int32_t destinationStride = 0;
    int32_t normalOffset = 0;
    int32_t tangentOffset = 0;
    bool hasNormals = false;
    bool hasTangents = false;
    int32_t vertexCount = 0;
    Matrix4x4f* skinMatrices = nullptr;
    float* blendShapeWeights = nullptr;
    int32_t activeBlendShapeCount = 0;
    const BlendShapeData* blendShapes = nullptr;
    JobTicket boneJobTicket;
    // A cloth's renderer without bones: the positions go through the upper 3 x 3 of the one reserved matrix.
    bool scaleUnskinned = false;
    bool freeAfterRun = true;
    bool onGpu = false;
    GfxBuffer* gpuBoneInfluences = nullptr;
    // Keeps the source alive while a worker reads it; dropped with the job.
    MeshGeometryData* geometry = nullptr;
};

// Null when the block cannot be had. With neither bones nor blend shapes one matrix slot is still reserved.
SkinJob* AllocateSkinJob(int boneCount, int blendShapeCount);
// Waits for the bone-job ticket, drops the geometry reference and frees the block; null is ignored.
void ReleaseSkinJob(SkinJob* job);

// Does the CPU work of one job on the calling thread: blend shapes, then the bones, into the destination.
void RunSkinJob(SkinJob& job);
// The job function of the device's fill jobs: the mapped output becomes the destination, the job runs and, when
// it is to be freed after its run, is released.
void SkinJobEntry(void* job);

// Blend shapes into destination (a copy of the source first). Vertices naming a vertex past the job's count and
// channels or frames reaching past the stored lists are skipped.
void ApplyBlendShapes(const SkinJob& job, uint8_t* destination);
void ApplyBlendShapeFrame(const BlendShapeData& shapes, const MeshBlendShape& shape, float weight, const SkinJob& job,
                          uint8_t* destination);
// The frame k whose segment [fullWeights[k], fullWeights[k + 1]] holds the weight, 0 .. frameCount - 2.
int FindBlendShapeSegment(int frameCount, const float* fullWeights, float weight);

// Chooses the kernel by channels and bones per vertex; a bones-per-vertex count without a kernel copies the
// source unskinned.
void SkinVertices(const SkinJob& job);
// The vertex matrix: the weighted sum of the vertex's bone matrices, all sixteen elements.
void BlendSkinMatrices(Matrix4x4f& out, int bonesPerVertex, const Matrix4x4f* matrices, const void* influences);
// out[i] = worldToRoot x bones[i] x bindPoses[i].
void MultiplySkinMatrices(Matrix4x4f* out, const Matrix4x4f* bones, const Matrix4x4f& worldToRoot,
                          const Matrix4x4f* bindPoses, int count);

// The kernel family: one per channel layout (position; position, normal; position, normal, tangent) and bones per
// vertex (1, 2, 4). Vectors are read and written as 16 bytes; the last vertex goes through local buffers.
enum SkinLayout
{
    kSkinLayoutP = 0,
    kSkinLayoutPN = 1,
    kSkinLayoutPNT = 2,
};
using SkinKernel = void (*)(const uint8_t* source, int count, int normalOffset, int tangentOffset, int sourceStride,
                            uint8_t* destination, int destinationStride, const Matrix4x4f* matrices,
                            const void* influences);
// Null for a bones-per-vertex count other than 1, 2 or 4.
SkinKernel GetSkinKernel(SkinLayout layout, int bonesPerVertex);
