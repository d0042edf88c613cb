#include "Runtime/Particles/MeshParticleGeometry.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/EulerRotation.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleGeometryJob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr uint32_t kSeedOffset = 1135456673u;
constexpr uint32_t kNormalsAndTangents = 130;
constexpr uint32_t kNormalsOnly = 2;
constexpr uint32_t kNoNormals = 0;

// Stand-ins for missing channels, read with stride 0.
constexpr float kZeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr uint8_t kWhite[4] = {255, 255, 255, 255};

MeshParticleSource::Channel ReadChannel(const VertexData& vertices, int channel, const void* missing)
{
    uint32_t stride = 0;
    if (vertices.HasChannel(channel))
        if (const uint8_t* data = vertices.GetChannelData(channel, 0, stride))
            return {data, stride};
    return {static_cast<const uint8_t*>(missing), 0};
}

Vector3f ReadVector3(const uint8_t* at)
{
    Vector3f value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

void WriteFloats(uint8_t*& out, const float* values, uint32_t count)
{
    std::memcpy(out, values, count * sizeof(float));
    out += count * sizeof(float);
}

void WriteVector3(uint8_t*& out, const Vector3f& value)
{
    const float values[3] = {value.x, value.y, value.z};
    WriteFloats(out, values, 3);
}

// The rotation of a mesh particle: its Euler angles applied z, then x, then y, or a turn about its own axis.
Quaternionf ParticleMeshRotation(const ParticleArrays& particles, uint32_t i)
{
    if (particles.Has3DRotation())
        return EulerToQuaternion(Vector3f(particles.rotationX[i], particles.rotationY[i], particles.rotation[i]),
                                 kOrderZXY);
    Vector3f axis(0.0f, 1.0f, 0.0f);
    if (particles.HasAxisOfRotation()) {
        const Vector3f stored = particles.axisOfRotation[i];
        const float length = Magnitude(stored);
        if (length > 1e-5f)
            axis = stored / length;
    }
    const float half = particles.rotation[i] * 0.5f;
    const float s = std::sin(half);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

using InstanceWriter = uint8_t* (*)(const MeshParticleBatchTable&, const MeshParticleSource&, PackedColor32, float,
                                    const Matrix4x4f&, const Matrix4x4f&, const Vector3f&, uint8_t*,
                                    const ParticleRenderParams&);

template <bool kFrames> InstanceWriter ChooseWriter(uint32_t normalTangentMask)
{
    switch (normalTangentMask) {
    case kNormalsAndTangents:
        return &WriteMeshInstanceVertices<kNormalsAndTangents, kFrames>;
    case kNormalsOnly:
        return &WriteMeshInstanceVertices<kNormalsOnly, kFrames>;
    case kNoNormals:
        return &WriteMeshInstanceVertices<kNoNormals, kFrames>;
    default:
        return nullptr;
    }
}
} // namespace

int ChooseParticleMesh(uint32_t randomSeed, int meshCount)
{
    if (meshCount <= 1)
        return 0;
    XorShiftRandom random(randomSeed - kSeedOffset);
    const float value = random.GetFloat();
    const float share = 1.0f / static_cast<float>(meshCount);
    for (int mesh = 0; mesh < meshCount; ++mesh) {
        const float low = static_cast<float>(mesh) * share;
        const float high = static_cast<float>(mesh + 1) * share;
        if (low <= value && value <= high)
            return mesh;
    }
    return 0;
}

bool LayOutMeshParticleBatches(MeshParticleBatchTable& table, const ParticleArrays& particles)
{
    const int meshCount = std::min<int>(table.meshCount, MeshParticleBatchTable::kMaxMeshes);
    const uint32_t count = particles.GetParticleCount();
    uint64_t vertices = 0, indices = 0, batchStart = 0;
    uint32_t batches = 0;
    table.batchCount = 0;
    for (uint32_t particle = 0; particle < count; ++particle) {
        const MeshParticleMesh& mesh = table.meshes[ChooseParticleMesh(particles.randomSeed[particle], meshCount)];
        // The particle that closes a batch belongs to the next one.
        if (vertices + mesh.vertexCount >= batchStart + MeshParticleBatchTable::kBatchVertexLimit) {
            table.batches[batches++] = {particle, uint32_t(vertices), uint32_t(indices)};
            batchStart = vertices;
            if (batches == MeshParticleBatchTable::kMaxBatches)
                break;
        }
        vertices += mesh.vertexCount;
        indices += mesh.indexCount;
        if (vertices > std::numeric_limits<uint32_t>::max() || indices > std::numeric_limits<uint32_t>::max())
            return false;
    }
    if (batches < MeshParticleBatchTable::kMaxBatches)
        table.batches[batches++] = {count, uint32_t(vertices), uint32_t(indices)};
    table.batchCount = static_cast<uint16_t>(batches);
    return true;
}

MeshParticleSource MakeMeshParticleSource(const MeshParticleMesh& mesh)
{
    MeshParticleSource source;
    source.mesh = &mesh;
    const VertexData& vertices = mesh.geometry->vertexData;
    source.position = ReadChannel(vertices, kShaderChannelVertex, kZeros);
    source.normal = ReadChannel(vertices, kShaderChannelNormal, kZeros);
    source.color = ReadChannel(vertices, kShaderChannelColor, kWhite);
    source.tangent = ReadChannel(vertices, kShaderChannelTangent, kZeros);
    for (int k = 0; k < 4; ++k)
        source.texCoords[k] = ReadChannel(vertices, kShaderChannelTexCoord0 + k, kZeros);
    source.hasColors = source.color.stride != 0;
    return source;
}

namespace {
// The 3 x 4 part of a matrix, multiplied inline per vertex.
struct Affine
{
    float m[12];
    explicit Affine(const Matrix4x4f& matrix)
    {
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 3; ++row)
                m[column * 3 + row] = matrix.Get(row, column);
    }
    Vector3f Point(const Vector3f& v) const
    {
        return Vector3f(m[0] * v.x + m[3] * v.y + m[6] * v.z + m[9], m[1] * v.x + m[4] * v.y + m[7] * v.z + m[10],
                        m[2] * v.x + m[5] * v.y + m[8] * v.z + m[11]);
    }
    Vector3f Direction(const Vector3f& v) const
    {
        return Vector3f(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                        m[2] * v.x + m[5] * v.y + m[8] * v.z);
    }
};
} // namespace

template <uint32_t kNormalTangentMask, bool kFrames>
uint8_t* WriteMeshInstanceVertices(const MeshParticleBatchTable& table, const MeshParticleSource& source,
                                   PackedColor32 color, float frame, const Matrix4x4f& instanceMatrix,
                                   const Matrix4x4f& rotationMatrix, const Vector3f& offset, uint8_t* out,
                                   const ParticleRenderParams& params)
{
    const MeshParticleMesh& mesh = *source.mesh;
    const Affine instance(instanceMatrix);
    const Affine rotation(rotationMatrix);
    MeshParticleSource::Channel position = source.position;
    MeshParticleSource::Channel normal = source.normal;
    MeshParticleSource::Channel colors = source.color;
    MeshParticleSource::Channel tangent = source.tangent;
    MeshParticleSource::Channel texCoords[4];
    const uint32_t texCoordCount = std::min<uint32_t>(table.texCoordCount, 4);
    for (uint32_t k = 0; k < texCoordCount; ++k)
        texCoords[k] = source.texCoords[k];
    uint8_t particleBytes[4];
    std::memcpy(particleBytes, &color, 4);

    float tileU = 0.0f, tileV = 0.0f, blend = 0.0f;
    if constexpr (kFrames) {
        // Kept within the sheet, as the quads do, so the tile index is always representable.
        float f = frame * params.frameCount;
        f = f >= 0.0f ? std::min(f, params.frameCount) : 0.0f;
        const uint32_t tile = static_cast<uint32_t>(f);
        blend = f - static_cast<float>(tile);
        const uint32_t tilesX = std::max<uint32_t>(params.tilesX, 1);
        tileU = static_cast<float>(tile % tilesX) * params.tileWidth;
        tileV = (1.0f - params.tileHeight) - static_cast<float>(tile / tilesX) * params.tileHeight;
    }

    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        WriteVector3(out, instance.Point(ReadVector3(position.data) + offset));
        position.data += position.stride;
        if constexpr (kNormalTangentMask != kNoNormals) {
            WriteVector3(out, rotation.Direction(ReadVector3(normal.data)));
            normal.data += normal.stride;
        }
        // A white mesh, or none, leaves the particle colour as it is.
        if (source.hasColors) {
            for (int b = 0; b < 4; ++b)
                out[b] = static_cast<uint8_t>(((uint32_t(colors.data[b]) + 1) * particleBytes[b]) >> 8);
            colors.data += colors.stride;
        } else {
            std::memcpy(out, particleBytes, 4);
        }
        out += 4;
        for (uint32_t k = 0; k < texCoordCount; ++k) {
            const uint32_t own = mesh.texCoordDimensions[k];
            const uint32_t written = std::max<uint32_t>(2, table.texCoordDimensions[k]);
            float uv[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            if (own != 0)
                std::memcpy(uv, texCoords[k].data, std::min<uint32_t>(own, 4) * sizeof(float));
            if constexpr (kFrames) {
                uv[0] = params.tileWidth * uv[0] + tileU;
                uv[1] = params.tileHeight * uv[1] + tileV;
                uv[2] = own > 2 ? blend : 0.0f;
                uv[3] = 0.0f;
            }
            WriteFloats(out, uv, std::min<uint32_t>(written, 4));
            texCoords[k].data += texCoords[k].stride;
        }
        if constexpr (kNormalTangentMask == kNormalsAndTangents) {
            float t[4];
            std::memcpy(t, tangent.data, sizeof(t));
            const Vector3f turned = rotation.Direction(Vector3f(t[0], t[1], t[2]));
            const float written[4] = {turned.x, turned.y, turned.z, t[3]};
            WriteFloats(out, written, 4);
            tangent.data += tangent.stride;
        }
    }
    return out;
}

template uint8_t* WriteMeshInstanceVertices<130, true>(const MeshParticleBatchTable&, const MeshParticleSource&,
                                                       PackedColor32, float, const Matrix4x4f&, const Matrix4x4f&,
                                                       const Vector3f&, uint8_t*, const ParticleRenderParams&);
template uint8_t* WriteMeshInstanceVertices<130, false>(const MeshParticleBatchTable&, const MeshParticleSource&,
                                                        PackedColor32, float, const Matrix4x4f&, const Matrix4x4f&,
                                                        const Vector3f&, uint8_t*, const ParticleRenderParams&);
template uint8_t* WriteMeshInstanceVertices<2, true>(const MeshParticleBatchTable&, const MeshParticleSource&,
                                                     PackedColor32, float, const Matrix4x4f&, const Matrix4x4f&,
                                                     const Vector3f&, uint8_t*, const ParticleRenderParams&);
template uint8_t* WriteMeshInstanceVertices<2, false>(const MeshParticleBatchTable&, const MeshParticleSource&,
                                                      PackedColor32, float, const Matrix4x4f&, const Matrix4x4f&,
                                                      const Vector3f&, uint8_t*, const ParticleRenderParams&);
template uint8_t* WriteMeshInstanceVertices<0, true>(const MeshParticleBatchTable&, const MeshParticleSource&,
                                                     PackedColor32, float, const Matrix4x4f&, const Matrix4x4f&,
                                                     const Vector3f&, uint8_t*, const ParticleRenderParams&);
template uint8_t* WriteMeshInstanceVertices<0, false>(const MeshParticleBatchTable&, const MeshParticleSource&,
                                                      PackedColor32, float, const Matrix4x4f&, const Matrix4x4f&,
                                                      const Vector3f&, uint8_t*, const ParticleRenderParams&);

void GenerateMeshParticleGeometry(const MeshParticleBatchTable& table, const ParticleRenderParams& params,
                                  const ParticleArrays& particles, const ParticleRenderValues& values,
                                  const Vector3f& meshPivot, void* vertices, uint16_t* indices, bool localSpace)
{
    const int meshCount = std::min<int>(table.meshCount, MeshParticleBatchTable::kMaxMeshes);
    const uint32_t batchCount = std::min<uint32_t>(table.batchCount, MeshParticleBatchTable::kMaxBatches);
    if (!vertices || !indices || meshCount <= 0 || batchCount == 0)
        return;
    const bool frames = params.hasFrames && values.frames;
    const InstanceWriter write =
        frames ? ChooseWriter<true>(table.normalTangentMask) : ChooseWriter<false>(table.normalTangentMask);
    if (!write) {
        ReportMessage("Invalid normalTangentMask", 0, "", __LINE__, kReportError);
        return;
    }

    MeshParticleSource sources[MeshParticleBatchTable::kMaxMeshes];
    for (int mesh = 0; mesh < meshCount; ++mesh)
        sources[mesh] = MakeMeshParticleSource(table.meshes[mesh]);

    uint8_t* const vertexBase = static_cast<uint8_t*>(vertices);
    const uint32_t count = particles.GetParticleCount();
    uint32_t particle = 0;
    uint32_t previousVertexEnd = 0, previousIndexEnd = 0;
    for (uint32_t batch = 0; batch < batchCount; ++batch) {
        const MeshParticleBatch& entry = table.batches[batch];
        const uint32_t vertexRoom = entry.vertexEnd - previousVertexEnd;
        const uint32_t indexRoom = entry.indexEnd - previousIndexEnd;
        uint8_t* out = vertexBase + size_t(previousVertexEnd) * table.vertexStride;
        uint16_t* outIndex = indices + previousIndexEnd;
        uint32_t base = 0, written = 0;
        // The particles the table gave this batch, or fewer when sorting put larger meshes first.
        for (; particle < count; ++particle) {
            const MeshParticleSource& source = sources[ChooseParticleMesh(particles.randomSeed[particle], meshCount)];
            const MeshParticleMesh& mesh = *source.mesh;
            // Beyond 0x10000 vertices a 16-bit index could not reach the copy: a batch made for one mesh of more
            // vertices than that (a larger mesh has unreachable vertices) takes no further copy.
            if (base + mesh.vertexCount > vertexRoom || written + mesh.indexCount > indexRoom ||
                (base > 0 && base + mesh.vertexCount > 0x10000))
                break;
            const float size = values.sizes[particle];
            const Vector3f offset = meshPivot * size;
            const Quaternionf q = ParticleMeshRotation(particles, particle);
            Matrix4x4f rotation;
            rotation.SetTR(particles.position[particle], q);
            Matrix4x4f instance = rotation;
            instance.Scale(params.renderScale * size);
            if (!localSpace)
                instance.Scale(params.renderScale);
            out = write(table, source, values.colors[particle], frames ? values.frames[particle] : 0.0f, instance,
                        rotation, offset, out, params);
            // The table holds whole triangles only.
            for (uint32_t k = 0; k < mesh.indexCount; ++k)
                outIndex[k] = static_cast<uint16_t>(mesh.indices[k] + base);
            outIndex += mesh.indexCount;
            written += mesh.indexCount;
            base += mesh.vertexCount;
        }
        // Unused slots draw nothing: degenerate triangles on the batch's first vertex.
        std::fill(outIndex, outIndex + (indexRoom - written), uint16_t(0));
        previousVertexEnd = entry.vertexEnd;
        previousIndexEnd = entry.indexEnd;
    }
}
