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

// Writes one transformed copy of its mesh per particle, in storage order, into the table's batches: each batch's
// vertices start at its table offset and its 16-bit indices restart from 0. A particle whose mesh no longer fits
// its batch's share (the particles were sorted after the table was laid out) goes to the next batch; index
// slots a batch leaves unused get degenerate triangles. Vertices are in simulation space.
void GenerateMeshParticleGeometry(const MeshParticleBatchTable& table, const ParticleRenderParams& params,
                                  const ParticleArrays& particles, const ParticleRenderValues& values,
                                  const Vector3f& meshPivot, void* vertices, uint16_t* indices, bool localSpace);

// One mesh's vertices for one particle in the table's layout; returns the pointer past them. The specialisations
// cover normalTangentMask 130, 2 and 0, with and without texture-sheet frames.
template <uint32_t kNormalTangentMask, bool kFrames>
uint8_t* WriteMeshInstanceVertices(const MeshParticleBatchTable& table, const MeshParticleMesh& mesh,
                                   PackedColor32 color, float frame, const Matrix4x4f& instance,
                                   const Matrix4x4f& rotation, const Vector3f& offset, uint8_t* out,
                                   const ParticleRenderParams& params);
