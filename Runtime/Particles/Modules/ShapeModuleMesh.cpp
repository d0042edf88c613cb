#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Objects/NumberRounding.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
constexpr PackedColor32 kWhiteColor32(255, 255, 255, 255);

// The vertex channels placement reads, in place. Mesh data comes from outside: a channel in another form than
// three floats (position, normal) or four bytes (colour) makes the whole mesh unusable.
struct MeshVertexChannels
{
    const uint8_t* position = nullptr;
    const uint8_t* normal = nullptr;
    const uint8_t* color = nullptr;
    uint32_t positionStride = 0;
    uint32_t normalStride = 0;
    uint32_t colorStride = 0;
    uint32_t vertexCount = 0;
};

bool ReadVertexChannels(const VertexData& vertices, bool useColors, MeshVertexChannels& out)
{
    if (vertices.GetVertexCount() == 0 || !vertices.IsDataReadable() ||
        !vertices.HasChannelInForm(kShaderChannelVertex, kChannelFormatFloat, 3))
        return false;
    if (vertices.HasChannel(kShaderChannelNormal) &&
        !vertices.HasChannelInForm(kShaderChannelNormal, kChannelFormatFloat, 3))
        return false;
    useColors = useColors && vertices.HasChannel(kShaderChannelColor);
    if (useColors && !vertices.HasChannelInForm(kShaderChannelColor, kChannelFormatColor, 4))
        return false;
    out.vertexCount = vertices.GetVertexCount();
    out.position = vertices.GetChannelData(kShaderChannelVertex, 0, out.positionStride);
    if (vertices.HasChannel(kShaderChannelNormal))
        out.normal = vertices.GetChannelData(kShaderChannelNormal, 0, out.normalStride);
    if (useColors)
        out.color = vertices.GetChannelData(kShaderChannelColor, 0, out.colorStride);
    return out.position != nullptr;
}

Vector3f ReadFloat3(const uint8_t* base, uint32_t stride, uint32_t vertex)
{
    Vector3f value(0.0f, 0.0f, 0.0f);
    if (base)
        std::memcpy(&value, base + size_t(vertex) * stride, sizeof(value));
    return value;
}

struct FetchedVertex
{
    Vector3f position;
    Vector3f normal;
    PackedColor32 color;
};

FetchedVertex FetchVertex(const MeshVertexChannels& channels, uint32_t vertex, const SkinningState* skinning)
{
    FetchedVertex out;
    out.position = ReadFloat3(channels.position, channels.positionStride, vertex);
    out.normal = ReadFloat3(channels.normal, channels.normalStride, vertex);
    if (skinning) {
        Matrix4x4f skin;
        skinning->ComputeSkinMatrix(vertex, skin);
        out.position = skin.MultiplyPoint3(out.position);
        out.normal = skin.MultiplyVector3(out.normal);
    }
    out.color = kWhiteColor32;
    if (channels.color)
        std::memcpy(&out.color, channels.color + size_t(vertex) * channels.colorStride, sizeof(out.color));
    return out;
}

bool NamesVertices(const uint16_t* indices, uint32_t vertexCount)
{
    return indices[0] < vertexCount && indices[1] < vertexCount && indices[2] < vertexCount;
}

PackedColor32 ToColorBytes(const Vector4f& color)
{
    return PackedColor32(
        static_cast<uint8_t>(NormalizedFloatToByte(color.x)), static_cast<uint8_t>(NormalizedFloatToByte(color.y)),
        static_cast<uint8_t>(NormalizedFloatToByte(color.z)), static_cast<uint8_t>(NormalizedFloatToByte(color.w)));
}

// The colour of a renderer's material slot: "_Color", else "_TintColor", else white.
PackedColor32 MaterialColor(const Renderer* renderer, int slot)
{
    if (!renderer || slot >= renderer->GetMaterialCount())
        return kWhiteColor32;
    Material* material = renderer->GetMaterials()[static_cast<size_t>(slot)].Resolve();
    if (!material)
        return kWhiteColor32;
    static const FastPropertyName colorName("_Color");
    static const FastPropertyName tintName("_TintColor");
    if (material->HasProperty(colorName))
        return ToColorBytes(material->GetColor(colorName));
    if (material->HasProperty(tintName))
        return ToColorBytes(material->GetColor(tintName));
    return kWhiteColor32;
}

uint8_t Tint(uint8_t channel, uint8_t by)
{
    return static_cast<uint8_t>((uint32_t(channel) * (uint32_t(by) + 1)) >> 8);
}
} // namespace

Vector3f RandomBarycentric(XorShiftRandom& random)
{
    float u = random.GetFloat();
    float v = random.GetFloat();
    if (u + v > 1.0f) {
        u = 1.0f - u;
        v = 1.0f - v;
    }
    return Vector3f(u, v, 1.0f - u - v);
}

Vector3f RandomEdgeBarycentric(XorShiftRandom& random)
{
    const Vector3f w = RandomBarycentric(random);
    // The corner opposite the chosen edge gives its weight to the other two.
    switch (random.RangeInt(0, 3)) {
    case 0:
        return Vector3f(0.0f, w.y + w.x * 0.5f, w.z + w.x * 0.5f);
    case 1:
        return Vector3f(w.x + w.y * 0.5f, 0.0f, w.z + w.y * 0.5f);
    default:
        return Vector3f(w.x + w.z * 0.5f, w.y + w.z * 0.5f, 0.0f);
    }
}

void ShapeModule::UpdateMeshSource()
{
    cachedMesh = PPtr<Mesh>();
    meshBounds = AABB();
    Mesh* mesh = nullptr;
    if (type == kMeshRenderer) {
        if (MeshRenderer* renderer = m_MeshRenderer.Resolve())
            mesh = renderer->GetCachedMesh().Resolve();
    } else if (type == kSkinnedMeshRenderer) {
        if (SkinnedMeshRenderer* renderer = m_SkinnedMeshRenderer.Resolve())
            mesh = renderer->GetCachedMesh();
    } else {
        mesh = m_Mesh.Resolve();
    }
    if (mesh) {
        cachedMesh = mesh;
        meshBounds = mesh->GetBounds();
        m_MeshMaterialIndex = std::clamp(m_MeshMaterialIndex, 0, std::max(mesh->GetSubMeshCount() - 1, 0));
    }
    BuildTriangles();
}

void ShapeModule::BuildTriangles()
{
    triangles.clear();
    meshArea = 0.0f;
    const Mesh* mesh = cachedMesh.Resolve();
    MeshVertexChannels channels;
    if (!mesh || !ReadVertexChannels(mesh->GetVertexData(), false, channels))
        return;
    const Renderer* renderer = nullptr;
    if (m_UseMeshColors && type == kMeshRenderer)
        renderer = m_MeshRenderer.Resolve();
    else if (m_UseMeshColors && type == kSkinnedMeshRenderer)
        renderer = m_SkinnedMeshRenderer.Resolve();
    dynamic_array<uint16_t> stripTriangles(kMemTempAlloc);
    for (int subMesh = 0; subMesh < mesh->GetSubMeshCount(); ++subMesh) {
        if (m_UseMeshMaterialIndex && subMesh != m_MeshMaterialIndex)
            continue;
        const uint16_t* indices = mesh->GetSubMeshIndexData(subMesh);
        const uint32_t indexCount = mesh->GetSubMeshIndexCount(subMesh);
        const int32_t topology = mesh->GetSubMesh(subMesh).topology;
        if (!indices || indexCount == 0 || (topology != kPrimitiveTriangles && topology != kPrimitiveTriangleStrip)) {
            triangles.clear();
            meshArea = 0.0f;
            return;
        }
        size_t listCount = indexCount / 3 * 3;
        if (topology == kPrimitiveTriangleStrip) {
            stripTriangles.clear();
            AppendStripTriangles(indices, indexCount, stripTriangles);
            indices = stripTriangles.data();
            listCount = stripTriangles.size();
        }
        const PackedColor32 color = MaterialColor(renderer, subMesh);
        float subMeshArea = 0.0f;
        for (size_t i = 0; i + 3 <= listCount; i += 3) {
            // A triangle naming a vertex the mesh lacks is dropped: placement never reads past the vertices.
            if (!NamesVertices(indices + i, channels.vertexCount))
                continue;
            MeshTriangle triangle;
            triangle.color = color;
            std::copy_n(indices + i, 3, triangle.indices);
            triangle.area = TriangleArea(ReadFloat3(channels.position, channels.positionStride, indices[i]),
                                         ReadFloat3(channels.position, channels.positionStride, indices[i + 1]),
                                         ReadFloat3(channels.position, channels.positionStride, indices[i + 2]));
            if (!(triangle.area > 0.0f)) // NaN and negative too
                triangle.area = 0.0f;
            triangles.push_back(triangle);
            subMeshArea += triangle.area;
        }
        meshArea += subMeshArea;
    }
    std::stable_sort(triangles.begin(), triangles.end(),
                     [](const MeshTriangle& a, const MeshTriangle& b) { return a.area > b.area; });
}

void ShapeModule::PrepareMesh(const Matrix4x4f& worldToLocal)
{
    if ((type != kMesh && type != kMeshRenderer && type != kSkinnedMeshRenderer) || sharedMeshData)
        return;
    SkinnedMeshRenderer* skinned = type == kSkinnedMeshRenderer ? m_SkinnedMeshRenderer.Resolve() : nullptr;
    if ((type == kMeshRenderer && !m_MeshRenderer.Resolve()) || (type == kSkinnedMeshRenderer && !skinned)) {
        cachedMesh = PPtr<Mesh>();
        meshBounds = AABB();
    }
    Mesh* mesh = cachedMesh.Resolve();
    if (!mesh) {
        UpdateMeshSource();
        mesh = cachedMesh.Resolve();
    }
    if (!mesh)
        return;
    sharedMeshData = mesh->AcquireSharedData();
    if (!skinned)
        return;
    // The pose is read from the renderer's current mesh only; a mesh without bones places as it is stored.
    if (skinned->GetCachedMesh() == mesh)
        skinningState = skinned->CaptureSkinningState(worldToLocal);
    const MeshGeometryData& geometry = mesh->GetSharedData();
    if (!skinningState && !geometry.bindPoses.empty() && !geometry.skin.empty())
        ReleaseMesh();
}

void ShapeModule::ReleaseMesh()
{
    if (sharedMeshData)
        sharedMeshData->Release();
    sharedMeshData = nullptr;
    SkinningState::Release(skinningState);
    skinningState = nullptr;
}

void ShapeModule::PlaceOnMesh(ParticleArrays& particles, const Matrix4x4f& emissionMatrix, const Vector3f& scale,
                              uint32_t first, bool setAxis)
{
    MeshVertexChannels channels;
    // Corners are picked without the areas; edges and surfaces need some area to weigh by.
    if (!sharedMeshData || triangles.empty() || (placementMode != 0 && !(meshArea > 0.0f)) ||
        !ReadVertexChannels(sharedMeshData->vertexData, m_UseMeshColors, channels))
        return;
    const SkinningState* skinning = skinningState;
    // Only vertices with bone weights are read when skinned.
    if (skinning)
        channels.vertexCount = std::min(channels.vertexCount, skinning->GetVertexCount());
    const int cornerCount = static_cast<int>(std::min<size_t>(triangles.size(), INT_MAX / 3) * 3);
    const uint32_t count = particles.GetParticleCount();
    for (uint32_t n = first; n < count; ++n) {
        FetchedVertex placed;
        if (placementMode == 0) {
            const int k = random.RangeInt(0, cornerCount);
            const MeshTriangle& triangle = triangles[static_cast<size_t>(k / 3)];
            // The vertices may have changed since the triangles were built: every index is checked again.
            if (!NamesVertices(triangle.indices, channels.vertexCount))
                continue;
            placed = FetchVertex(channels, triangle.indices[k % 3], skinning);
            if (!channels.color)
                placed.color = triangle.color;
        } else {
            const float g = random.RangeFloat(0.0f, meshArea);
            const MeshTriangle* chosen = &triangles[0];
            float sum = 0.0f;
            for (const MeshTriangle& triangle : triangles) {
                sum += triangle.area;
                if (sum >= g) {
                    chosen = &triangle;
                    break;
                }
            }
            const Vector3f w = placementMode == 1 ? RandomEdgeBarycentric(random) : RandomBarycentric(random);
            if (!NamesVertices(chosen->indices, channels.vertexCount))
                continue;
            const FetchedVertex a = FetchVertex(channels, chosen->indices[0], skinning);
            const FetchedVertex b = FetchVertex(channels, chosen->indices[1], skinning);
            const FetchedVertex c = FetchVertex(channels, chosen->indices[2], skinning);
            placed.position = a.position * w.x + b.position * w.y + c.position * w.z;
            placed.normal = a.normal * w.x + b.normal * w.y + c.normal * w.z;
            placed.color = chosen->color;
            if (channels.color) {
                auto mix = [&w](uint8_t x, uint8_t y, uint8_t z) {
                    return static_cast<uint8_t>(
                        NormalizedFloatToByte((w.x * float(x) + w.y * float(y) + w.z * float(z)) / 255.0f));
                };
                placed.color =
                    PackedColor32(mix(a.color.r, b.color.r, c.color.r), mix(a.color.g, b.color.g, c.color.g),
                                  mix(a.color.b, b.color.b, c.color.b), mix(a.color.a, b.color.a, c.color.a));
            }
        }
        placed.position += placed.normal * m_MeshNormalOffset;
        FinishPlacementWithColor(emissionMatrix, scale, particles, n, placed.position, placed.normal, placed.color,
                                 randomDirection, setAxis);
    }
}

void ShapeModule::FinishPlacementWithColor(const Matrix4x4f& emissionMatrix, const Vector3f& scale,
                                           ParticleArrays& particles, uint32_t n, const Vector3f& position,
                                           const Vector3f& direction, PackedColor32 color, bool randomize, bool setAxis)
{
    FinishPlacement(emissionMatrix, scale, particles, n, position, direction, randomize, setAxis);
    PackedColor32& particle = particles.color[n];
    particle = PackedColor32(Tint(particle.r, color.r), Tint(particle.g, color.g), Tint(particle.b, color.b),
                             Tint(particle.a, color.a));
}
