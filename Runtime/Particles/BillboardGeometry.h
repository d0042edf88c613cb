#pragma once

#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Vector3f.h"

#include <cstdint>

class ParticleArrays;
struct ParticleRendererSettings;
struct ParticleRenderParams;
struct ParticleRenderValues;

// One corner of a particle quad, in world space. The next-tile data (u, v, blend, 0) travels in the tangent
// channel.
struct ParticleQuadVertex
{
    Vector3f position;
    Vector3f normal;
    PackedColor32 color;
    float u;
    float v;
    float nextU;
    float nextV;
    float blend;
    float unused;
};

static_assert(sizeof(ParticleQuadVertex) == 52, "quad vertices are 52 bytes");

// Writes four vertices for each particle from first up to the storage's particle count, by the render mode:
// billboards (0), stretched (1), horizontal and vertical billboards (2, 3). Other modes write nothing.
void GenerateBillboardGeometry(const ParticleRendererSettings& settings, const ParticleArrays& particles,
                               const ParticleRenderParams& params, uint32_t firstParticle,
                               const ParticleRenderValues& values, void* vertices);

// The three quad builders over [first, end); each writes 4 * (end - first) vertices from out on.
template <bool kPivot, bool k3DRotation, bool kSharedRotation>
void BuildBillboardQuads(ParticleQuadVertex* out, const ParticleRenderParams& params,
                         const ParticleRendererSettings& settings, const ParticleArrays& particles,
                         const ParticleRenderValues& values, uint32_t first, uint32_t end);
template <bool kPivot>
void BuildStretchedQuads(ParticleQuadVertex* out, const ParticleRenderParams& params,
                         const ParticleRendererSettings& settings, const ParticleArrays& particles,
                         const ParticleRenderValues& values, uint32_t first, uint32_t end);
template <bool kPivot>
void BuildFlatQuads(ParticleQuadVertex* out, const ParticleRenderParams& params,
                    const ParticleRendererSettings& settings, const ParticleArrays& particles,
                    const ParticleRenderValues& values, uint32_t first, uint32_t end);
