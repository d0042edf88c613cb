#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Noise.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMaterials.h"

#include <algorithm>
#include <cmath>

namespace {
// Most indices one patch mesh may hold: prototype meshes come from game data and may carry many triangles per
// vertex, so the index total has a budget of its own beside the vertex limit.
constexpr int64_t kMaxIndices = int64_t(DetailDatabase::kMaxVertices) * 24;

const char* const kVertexLimitWarning =
    "The combined number of detail object vertices in one single patch is exceeding the limit (65k). Try "
    "decreasing detail density or detail resolution per patch.";

// The 8 x 8 ordered-dither matrix, built from [[0, 2], [3, 1]] by [[4M, 4M + 2], [4M + 3, 4M + 1]].
struct DitherMatrix
{
    int values[8][8];
    constexpr DitherMatrix() : values()
    {
        values[0][0] = 0;
        for (int n = 1; n < 8; n *= 2)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    const int m = 4 * values[y][x];
                    values[y][x] = m;
                    values[y][x + n] = m + 2;
                    values[y + n][x] = m + 3;
                    values[y + n][x + n] = m + 1;
                }
    }
};
constexpr DitherMatrix kDither;
static_assert(kDither.values[0][1] == 32 && kDither.values[0][7] == 42 && kDither.values[1][0] == 48);

// Densities outside 0..1 (a non-number among them) are clamped, so the count always fits the cap.
float ClampDensity(float density)
{
    return density >= 0.0f ? std::min(density, 1.0f) : 0.0f;
}

int ObjectsPerSample(int lx, int ly, int count, int cap, float density)
{
    const double dither = (double(kDither.values[ly & 7][lx & 7]) + 0.5) / 64.0;
    return int(dither + double(std::min(count, cap)) * double(density));
}

void Reseed(XorShiftRandom& random, uint32_t seed)
{
    XorShiftRandom::State state;
    state.x = seed;
    state.y = state.x * 1812433253u + 1u;
    state.z = state.y * 1812433253u + 1u;
    state.w = state.z * 1812433253u + 1u;
    random.SetState(state);
}

// A stored colour or noise that is not a number gives 0.
uint8_t ColorByte(float value)
{
    const float clamped = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
    return uint8_t(int(float(clamped * 255.0f) + 0.5f));
}

PackedColor32 ObjectColor(const DetailPrototype& prototype, float noise)
{
    const ColorRGBAf& dry = prototype.dryColor;
    const ColorRGBAf& healthy = prototype.healthyColor;
    const auto mix = [noise](float d, float h) { return ColorByte(d * (1.0f - noise) + h * noise); };
    return PackedColor32(mix(dry.r, healthy.r), mix(dry.g, healthy.g), mix(dry.b, healthy.b), mix(dry.a, healthy.a));
}

PackedColor32 Modulate(const PackedColor32& source, const PackedColor32& object)
{
    const auto mul = [](int s, int o) { return uint8_t((s * (o + 1)) >> 8); };
    return PackedColor32(mul(source.r, object.r), mul(source.g, object.g), mul(source.b, object.b),
                         mul(source.a, object.a));
}
} // namespace

// The prototype of a slot when it can be drawn in the render mode; null otherwise (a stored layer past the
// prototypes, a prototype without geometry, a billboard that is not a four-corner quad).
static const DetailPrototypeGeometry* DrawableGeometry(const DetailDatabase& database, uint8_t layer, int renderMode)
{
    const auto& prototypes = database.GetDetailPrototypes();
    const auto& geometry = database.GetPrototypeGeometry();
    if (layer >= prototypes.size() || layer >= geometry.size() || prototypes[layer].renderMode != renderMode)
        return nullptr;
    const DetailPrototypeGeometry& built = geometry[layer];
    if (built.vertices.empty())
        return nullptr;
    if (renderMode == kDetailBillboard && built.vertices.size() != 4)
        return nullptr;
    return &built;
}

void DetailDatabase::ComputePatchCounts(const DetailPatch& patch, int renderMode, float density, int& vertexCount,
                                        int& indexCount) const
{
    vertexCount = 0;
    indexCount = 0;
    density = ClampDensity(density);
    const int samples = m_PatchSamples;
    const size_t block = size_t(samples) * size_t(samples);
    if (patch.layerIndices.empty() || !patch.ArraysAgree(samples))
        return;
    int64_t vertices = 0;
    int64_t indices = 0;
    for (size_t slot = 0; slot < patch.layerIndices.size(); ++slot) {
        const DetailPrototypeGeometry* geometry = DrawableGeometry(*this, patch.layerIndices[slot], renderMode);
        if (!geometry)
            continue;
        const uint8_t* counts = patch.numberOfObjects.data() + slot * block;
        int64_t objects = 0;
        for (int ly = 0; ly < samples; ++ly)
            for (int lx = 0; lx < samples; ++lx)
                if (const int n = counts[size_t(lx) + size_t(ly) * size_t(samples)])
                    objects += ObjectsPerSample(lx, ly, n, n, density);
        const int64_t vertexEach = int64_t(geometry->vertices.size());
        const int64_t indexEach = std::max<int64_t>(int64_t(geometry->triangles.size()), 1);
        const int64_t fit = std::min((kMaxVertices - vertices) / vertexEach, (kMaxIndices - indices) / indexEach);
        if (objects > fit)
            ReportMessage(kVertexLimitWarning, 0, "", __LINE__, kReportWarning, m_Owner ? m_Owner->GetInstanceID() : 0);
        const int64_t placed = std::min(objects, fit);
        vertices += placed * vertexEach;
        indices += placed * int64_t(geometry->triangles.size());
    }
    vertexCount = int(vertices);
    indexCount = int(indices);
}

Mesh* DetailDatabase::BuildMesh(int patchX, int patchY, const Vector3f& terrainSize, int renderMode, float density)
{
    const DetailPatch* patch = PatchAt(patchX, patchY);
    if (!patch)
        return nullptr;
    int vertexCount = 0;
    int indexCount = 0;
    ComputePatchCounts(*patch, renderMode, density, vertexCount, indexCount);
    if (vertexCount == 0 || indexCount == 0)
        return nullptr;
    Mesh* mesh = CreateMeshObject(kMemBaseObject, 4);
    if (!mesh)
        return nullptr;
    mesh->SetHideFlags(kTerrainOwnObjectHideFlags);
    GenerateMesh(*mesh, patchX, patchY, terrainSize, renderMode, density, vertexCount, indexCount);
    return mesh;
}

void DetailDatabase::GenerateMesh(Mesh& mesh, int patchX, int patchY, const Vector3f& terrainSize, int renderMode,
                                  float density, int vertexCount, int indexCount)
{
    const DetailPatch* patch = PatchAt(patchX, patchY);
    if (!patch || !patch->ArraysAgree(m_PatchSamples) || vertexCount <= 0 || indexCount <= 0)
        return;
    density = ClampDensity(density);
    const bool billboard = renderMode == kDetailBillboard;
    dynamic_array<Vector3f> positions(size_t(vertexCount), Vector3f(), kMemTempAlloc);
    dynamic_array<Vector3f> normals(size_t(vertexCount), Vector3f(), kMemTempAlloc);
    dynamic_array<PackedColor32> colors(size_t(vertexCount), PackedColor32(), kMemTempAlloc);
    dynamic_array<Vector2f> uv0(size_t(vertexCount), Vector2f(), kMemTempAlloc);
    dynamic_array<Vector2f> uv1(size_t(vertexCount), Vector2f(), kMemTempAlloc);
    dynamic_array<Vector4f> tangents(billboard ? size_t(vertexCount) : 0, Vector4f(), kMemTempAlloc);
    dynamic_array<uint16_t> indices(size_t(indexCount), uint16_t(0), kMemTempAlloc);

    const Heightmap& heightmap = m_Owner->GetHeightmap();
    const int count = m_PatchCount;
    const int samples = m_PatchSamples;
    const size_t block = size_t(samples) * size_t(samples);
    const float sampleSize = 1.0f / float(count * samples);
    float maxHalfWidth = 0.0f;
    float maxHeight = 0.0f;
    int v = 0;
    int i = 0;
    for (size_t slot = 0; slot < patch->layerIndices.size(); ++slot) {
        const uint8_t layer = patch->layerIndices[slot];
        const DetailPrototypeGeometry* geometry = DrawableGeometry(*this, layer, renderMode);
        if (!geometry)
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[layer];
        const int vertexEach = int(geometry->vertices.size());
        const int indexEach = int(geometry->triangles.size());
        const float halfMinWidth = prototype.minWidth * 0.5f;
        const float halfWidthRange = (prototype.maxWidth - prototype.minWidth) * 0.5f;
        const float heightRange = prototype.maxHeight - prototype.minHeight;
        for (int ly = 0; ly < samples; ++ly)
            for (int lx = 0; lx < samples; ++lx) {
                const size_t q = slot * block + size_t(ly) * size_t(samples) + size_t(lx);
                const int n = patch->numberOfObjects[q];
                if (n == 0)
                    continue;
                Reseed(m_DetailRandom,
                       uint32_t((uint32_t(patchX) * uint32_t(count) + uint32_t(patchY)) * 1013u + uint32_t(q)));
                const float cornerU = float(lx) / float(count * samples) + float(patchX) / float(count);
                const float cornerV = float(ly) / float(count * samples) + float(patchY) / float(count);
                const int objects = ObjectsPerSample(lx, ly, n, (kMaxVertices - v) / vertexEach, density);
                for (int object = 0; object < objects; ++object) {
                    // The counted totals sized the arrays: never write past them.
                    if (v + vertexEach > vertexCount || i + indexEach > indexCount)
                        break;
                    const float au = m_DetailRandom.GetFloat() * sampleSize + cornerU;
                    const float av = m_DetailRandom.GetFloat() * sampleSize + cornerV;
                    const Vector3f anchor(au * terrainSize.x, heightmap.GetInterpolatedHeight(au, av),
                                          av * terrainSize.z);
                    const float noise =
                        (PerlinNoise(anchor.x * prototype.noiseSpread, anchor.z * prototype.noiseSpread) + 0.69f) /
                        1.483f;
                    const PackedColor32 color = ObjectColor(prototype, noise);
                    for (int k = 0; k < vertexEach; ++k) {
                        uv0[size_t(v + k)] = geometry->uvs[size_t(k)];
                        uv1[size_t(v + k)] = Vector2f(au, av);
                        colors[size_t(v + k)] = Modulate(geometry->colors[size_t(k)], color);
                    }
                    if (billboard) {
                        const float halfWidth = noise * halfWidthRange + halfMinWidth;
                        const float height = noise * heightRange + prototype.minHeight;
                        maxHalfWidth = std::max(maxHalfWidth, halfWidth);
                        maxHeight = std::max(maxHeight, height);
                        const Vector3f normal = heightmap.GetInterpolatedNormal(au, av);
                        const Vector4f corners[4] = {Vector4f(-halfWidth, 0, 0, 0), Vector4f(-halfWidth, height, 0, 0),
                                                     Vector4f(halfWidth, height, 0, 0), Vector4f(halfWidth, 0, 0, 0)};
                        for (int k = 0; k < 4; ++k) {
                            positions[size_t(v + k)] = anchor;
                            normals[size_t(v + k)] = normal;
                            tangents[size_t(v + k)] = corners[k];
                        }
                    } else {
                        const float angle = m_DetailRandom.GetFloat() * 6.283185f;
                        const Quaternionf rotation(0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f));
                        const float widthScale = noise * prototype.maxWidth + (1.0f - noise) * prototype.minWidth;
                        const float heightScale = noise * prototype.maxHeight + (1.0f - noise) * prototype.minHeight;
                        Matrix4x4f trs;
                        trs.SetTRS(anchor, rotation, Vector3f(widthScale, heightScale, widthScale));
                        Matrix4x4f turn;
                        turn.SetTRS(Vector3f(0, 0, 0), rotation, Vector3f(1, 1, 1));
                        const Vector3f terrainNormal = heightmap.GetInterpolatedNormal(au, av);
                        for (int k = 0; k < vertexEach; ++k) {
                            positions[size_t(v + k)] = trs.MultiplyPoint3(geometry->vertices[size_t(k)]);
                            normals[size_t(v + k)] = renderMode == kDetailMeshGrass
                                                         ? terrainNormal
                                                         : turn.MultiplyVector3(geometry->normals[size_t(k)]);
                        }
                    }
                    for (int k = 0; k < indexEach; ++k)
                        indices[size_t(i + k)] = uint16_t(geometry->triangles[size_t(k)] + v);
                    v += vertexEach;
                    i += indexEach;
                }
            }
    }

    mesh.Clear(false);
    mesh.SetVertices(positions.data(), size_t(vertexCount));
    mesh.SetNormals(normals.data(), size_t(vertexCount));
    mesh.SetColors32(colors.data(), size_t(vertexCount));
    mesh.SetUVs(0, reinterpret_cast<const float*>(uv0.data()), 2, size_t(vertexCount));
    mesh.SetUVs(1, reinterpret_cast<const float*>(uv1.data()), 2, size_t(vertexCount));
    if (billboard)
        mesh.SetTangents(tangents.data(), size_t(vertexCount));
    mesh.SetIndices16(indices.data(), size_t(indexCount), 0, kPrimitiveTriangles);
    mesh.RecalculateBounds();
    if (billboard) {
        // The bounds hold the anchors alone: the shader spans each quad sideways and up from its anchor.
        AABB bounds = mesh.GetBounds();
        const float grow = std::max(maxHalfWidth, maxHeight);
        bounds.m_Center.y += maxHeight * 0.5f;
        bounds.m_Extent += Vector3f(grow, maxHeight * 0.5f, grow);
        mesh.SetBounds(bounds);
    }
}
