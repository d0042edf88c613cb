#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class Matrix4x4f;
class VertexData;

// Where a kernel reads one mesh's vertices. Normals and tangents are null when the vertex has none; the block is
// the mesh's colour and texture-coordinate channels of the batch, contiguous in one stream, copied as they are.
// blockHead is the part of the block (the colour) that comes before a default first texture-coordinate set. The
// flags are the kernel flags less the defaults of channels the batch carries itself; vertexSize is the bytes of one
// batched vertex.
struct BatchVertexSource
{
    const uint8_t* positions = nullptr;
    const uint8_t* normals = nullptr;
    const uint8_t* tangents = nullptr;
    const uint8_t* block = nullptr;
    uint32_t positionStride = 0;
    uint32_t normalStride = 0;
    uint32_t tangentStride = 0;
    uint32_t blockStride = 0;
    uint32_t blockSize = 0;
    uint32_t blockHead = 0;
    uint32_t flags = 0;
    uint32_t vertexSize = 0;
};

// Resolves the source of vertices [firstVertex, firstVertex + vertexCount) of a mesh for the batch channels and
// kernel flags and returns the bytes one batched vertex takes; 0 when they cannot be appended: the range lies
// outside the vertices or the block, a batch channel is missing, positions, normals or tangents are not floats
// of dimension 3, 3 and 4, or the block's channels are not side by side.
uint32_t GetBatchVertexSource(const VertexData& mesh, int firstVertex, int vertexCount, uint32_t batchChannels,
                              uint32_t flags, BatchVertexSource& source);

// Writes vertexCount batched vertices, in order: position (a point through the world matrix); the normal through
// the normal matrix, or the normal matrix's third column by default; white by default; (0, 0) by default; the
// block; the tangent's x, y, z through the world matrix with w copied, or the world matrix's first column with
// w = 1 by default. Normals go through the world matrix's 3x3, or its inverse transpose with
// kBatchInverseTransposeNormals, and are not renormalised. Chooses the kernel by whether defaults, normals and
// tangents are present.
void TransformBatchVertices(void* destination, const Matrix4x4f& world, int vertexCount,
                            const BatchVertexSource& source);

// GetBatchVertexSource and TransformBatchVertices: returns the vertices written (0 when they cannot be appended).
int AppendBatchVertices(void* destination, const Matrix4x4f& world, const VertexData& mesh, int firstVertex,
                        int vertexCount, uint32_t batchChannels, uint32_t flags);

// Copies count indices with (batchVertexCount - firstVertex) added, modulo 2^16. A strip after the first one of
// the batch (batchVertexCount above 0) is joined by the previous last index (destination[-1]) and its own first
// index; a strip of odd length gets its last index once more. Returns the indices written
// (GetRebasedBatchIndexCount).
int RebaseBatchIndices(uint16_t* destination, const uint16_t* source, int count, int firstVertex, int batchVertexCount,
                       bool strip);

// A sprite's vertex as the sprite renderer keeps it.
struct SpriteVertex
{
    float position[3];
    float uv[2];
};
static_assert(sizeof(SpriteVertex) == 20, "sprite vertices are 20 bytes");

// Writes one sprite into a chunk and advances both write pointers: per vertex the position through the world
// matrix, (0, 0, -1) through the normal matrix when the channels hold a normal, the colour, the coordinates, and
// (1, 0, 0, -1) with x, y, z through the normal matrix when they hold a tangent. The normal matrix is the world
// matrix's 3x3 divided by the length of its first column (unless that is not above 1e-6). Indices get baseVertex
// added.
void AppendSpriteToChunk(uint8_t*& vertexWrite, uint16_t*& indexWrite, uint32_t channels, const Matrix4x4f& world,
                         const SpriteVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                         uint32_t color, int baseVertex);
// Bytes one sprite vertex takes in a chunk of these channels.
uint32_t GetSpriteChunkVertexSize(uint32_t channels);

// Gives the device the functions above for its batched draws.
void InstallBatchVertexFunctions();
