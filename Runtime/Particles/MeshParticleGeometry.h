#pragma once

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>

class ParticleArrays;
struct MeshParticleBatchTable;
struct MeshParticleMesh;
struct ParticleRenderParams;
struct ParticleRenderValues;

// Which of up to four meshes a particle draws: the first draw of a generator seeded from its random seed, split
// into equal shares (a value on a boundary takes the lower mesh). One mesh is always mesh 0.
int ChooseParticleMesh(uint32_t randomSeed, int meshCount);

// Lays the particles out in the table's draw batches by the meshes they choose: a particle whose mesh would take
// its batch to kBatchVertexLimit vertices starts the next batch; after the last batch the rest are left out.
// False when the totals pass the device's 32-bit counts.
bool LayOutMeshParticleBatches(MeshParticleBatchTable& table, const ParticleArrays& particles);

// Writes one transformed copy of its mesh per particle, in storage order, into the table's batches: each batch's
// vertices start at its table offset and its 16-bit indices restart from 0. A particle whose mesh no longer fits
// its batch's share (the particles were sorted after the table was laid out) goes to the next batch; index
// slots a batch leaves unused get degenerate triangles. Vertices are in simulation space.
void GenerateMeshParticleGeometry(const MeshParticleBatchTable& table, const ParticleRenderParams& params,
                                  const ParticleArrays& particles, const ParticleRenderValues& values,
                                  const Vector3f& meshPivot, void* vertices, uint16_t* indices, bool localSpace);

// Where a mesh's source channels start and how far apart their vertices lie; a missing channel reads a constant
// (zeros, or white for colours) with stride 0. Found once per job, not per copy.
struct MeshParticleSource
{
    struct Channel
    {
        const uint8_t* data;
        uint32_t stride;
    };
    const MeshParticleMesh* mesh;
    Channel position, normal, color, tangent;
    Channel texCoords[4];
    bool hasColors;
};
MeshParticleSource MakeMeshParticleSource(const MeshParticleMesh& mesh);

// One mesh's vertices for one particle in the table's layout; returns the pointer past them. The specialisations
// cover normalTangentMask 130, 2 and 0, with and without texture-sheet frames.
template <uint32_t kNormalTangentMask, bool kFrames>
uint8_t* WriteMeshInstanceVertices(const MeshParticleBatchTable& table, const MeshParticleSource& source,
                                   PackedColor32 color, float frame, const Matrix4x4f& instance,
                                   const Matrix4x4f& rotation, const Vector3f& offset, uint8_t* out,
                                   const ParticleRenderParams& params);
