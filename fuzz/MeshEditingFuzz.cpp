// Edits a mesh read from arbitrary bytes the way scripts do: positions, normals, tangents, colours, texture
// coordinates of any set and dimension, bone weights and bind poses, indices of any value into any sub-mesh and
// topology, sub-mesh counts, clears, bounds and normals, copies through a matrix; gathers its triangles from lists,
// strips and quads; builds and expands blend-shape frames over its stored ones; and stripifies the input as a
// triangle list, whose strip must give back its triangles. Order and counts are the input's (elements are its
// bytes over and over). Nothing may read or write outside the arrays given, the index buffer or the vertex block.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TriangleStrips.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {
// Past the 65535 vertices a script may set, with room for the counts just above it.
constexpr size_t kBeyondTheLimit = 70000;

// count elements of T filled from the pool, repeated as needed.
template <typename T> std::vector<T> Elements(const uint8_t* pool, size_t poolSize, size_t count)
{
    std::vector<T> elements(count);
    uint8_t* out = reinterpret_cast<uint8_t*>(elements.data());
    const size_t bytes = count * sizeof(T);
    for (size_t i = 0; poolSize != 0 && i < bytes; ++i)
        out[i] = pool[i % poolSize];
    return elements;
}

// Every sub-mesh's indices as readers see them (a range past the buffer holds only what lies inside it), and
// its bounds from them.
void ReadSubMeshes(Mesh& mesh)
{
    uint32_t sum = 0;
    for (int i = 0; i < mesh.GetSubMeshCount(); ++i) {
        const uint16_t* indices = mesh.GetSubMeshIndexData(i);
        const uint32_t count = mesh.GetSubMeshIndexCount(i);
        for (uint32_t j = 0; j < count; ++j)
            sum += indices[j];
        mesh.RecalculateSubMeshBounds(i);
    }
    volatile uint32_t sink = sum;
    (void)sink;
}

// Every way of reading triangles and indices back, for each sub-mesh and one past the last.
void GatherTriangles(Mesh& mesh, size_t pick)
{
    dynamic_array<int32_t> out(kMemTempAlloc);
    mesh.GetTriangles(out);
    const uint32_t vertexCount = mesh.GetVertexCount();
    for (int32_t index : out)
        if (index < 0 || uint32_t(index) >= vertexCount)
            __builtin_trap();
    const int subMesh = int(pick % size_t(mesh.GetSubMeshCount() + 1));
    mesh.GetSubMeshTriangles(out, subMesh);
    mesh.GetIndices(out, subMesh);
    int32_t a, b, c;
    mesh.GetTriangle(int(pick % 64), a, b, c);
}

// A frame built from the pool's deltas, then the stored frames and the new one expanded: stored ranges and
// indices are outside input.
void BuildAndExpandFrames(Mesh& mesh, const uint8_t* pool, size_t poolSize, size_t count)
{
    BlendShapeData& data = mesh.GetBlendShapeData();
    const auto deltas = Elements<Vector3f>(pool, poolSize, count * 3);
    MeshBlendShape built;
    BuildBlendShapeFrame(deltas.data(), count % 2 ? deltas.data() + count : nullptr,
                         count % 3 ? deltas.data() + 2 * count : nullptr, data, built, uint32_t(count));
    if (built.firstVertex + built.vertexCount != data.vertices.size())
        __builtin_trap();
    std::vector<Vector3f> vertices(count), normals(count), tangents(count);
    ExpandBlendShapeFrame(vertices.data(), normals.data(), tangents.data(), data, built, uint32_t(count));
    for (const MeshBlendShape& stored : data.shapes)
        ExpandBlendShapeFrame(vertices.data(), normals.data(), nullptr, data, stored, uint32_t(count));
    for (size_t i = 0; i <= data.channels.size(); ++i)
        if (data.GetChannelIndex(data.GetChannelName(int(i))) > int(i))
            __builtin_trap();
}

using Triangle = std::array<uint32_t, 3>;

std::vector<Triangle> SortedTriangles(const uint32_t* indices, size_t count)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 3 <= count; i += 3) {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a == b || b == c || a == c)
            continue;
        // Rotated to its smallest index: the same triangle with the same winding compares equal.
        triangles.push_back(b < a && b < c   ? Triangle{b, c, a}
                            : c < a && c < b ? Triangle{c, a, b}
                                             : Triangle{a, b, c});
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// The pool's 16-bit values as a triangle list over a few vertices: a strip made of it gives back its triangles
// with their winding.
void StripifyPool(const uint8_t* pool, size_t poolSize, size_t count, size_t vertexRange)
{
    const auto values = Elements<uint16_t>(pool, poolSize, count);
    std::vector<uint32_t> list(values.begin(), values.end());
    for (uint32_t& index : list)
        index %= uint32_t(vertexRange + 3);
    dynamic_array<uint32_t> strip(kMemTempAlloc);
    if (!Stripify(list.data(), list.size(), strip))
        return;
    const std::vector<uint16_t> narrow(strip.begin(), strip.end());
    dynamic_array<uint32_t> back(kMemTempAlloc);
    AppendStripTriangles(narrow.data(), narrow.size(), back);
    if (SortedTriangles(back.data(), back.size()) != SortedTriangles(list.data(), list.size() - list.size() % 3))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterMeshClassCallbacks);
    FuzzInput input(data, size);
    const size_t operations = input.TakeSize(24);
    std::vector<size_t> parameters;
    for (size_t i = 0; i < operations * 4; ++i)
        parameters.push_back(input.TakeSize(65535));
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.assign(input.Rest(), input.Rest() + input.RestSize());
    const uint8_t* pool = input.Rest();
    const size_t poolSize = input.RestSize();

    Mesh* mesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!mesh)
        return 0;
    ReadObjectFromBuffer(*mesh, stored);
    for (size_t op = 0; op < operations; ++op) {
        const size_t* p = &parameters[op * 4];
        const size_t vertexCount = mesh->GetVertexCount();
        // Counts near the vertex count matter most; 65536 exercises the limit. A stored mesh without channels can
        // claim any vertex count at no cost in bytes, so the arrays given stop just past the limit.
        const size_t around = vertexCount + p[1] % 3;
        const size_t nearCount =
            std::min<size_t>(p[1] % 4 == 0 ? p[1] + p[2] % 8 : (around == 0 ? 0 : around - 1), kBeyondTheLimit);
        switch (p[0] % 16) {
        case 0: {
            const auto positions = Elements<Vector3f>(pool, poolSize, nearCount);
            mesh->SetVertices(positions.data(), positions.size());
            break;
        }
        case 1: {
            const auto colors = Elements<PackedColor32>(pool, poolSize, nearCount);
            mesh->SetColors32(p[2] % 5 == 0 ? nullptr : colors.data(), colors.size());
            break;
        }
        case 2: {
            const int dimension = int(p[2] % 6);
            const auto coordinates = Elements<float>(pool, poolSize, nearCount * 4);
            mesh->SetUVs(int(p[3] % 6) - 1, coordinates.data(), dimension, nearCount);
            break;
        }
        case 3:
        case 4: {
            const size_t count = p[1] % 400;
            const int subMesh = int(p[2] % 4) - 1;
            const int topology = int(p[3] % 6);
            if (p[0] % 8 == 3) {
                const auto indices = Elements<int32_t>(pool, poolSize, count);
                mesh->SetIndices(indices.data(), indices.size(), subMesh, topology);
            } else {
                const auto indices = Elements<uint16_t>(pool, poolSize, count);
                mesh->SetIndicesComplex(p[3] % 7 == 0 ? nullptr : indices.data(), count, subMesh, topology,
                                        (uint32_t(p[2] >> 2) & 0x38u) | kMeshIndices16Bit);
            }
            break;
        }
        case 5:
            mesh->Clear(p[1] % 2 == 0);
            break;
        case 6:
            mesh->RecalculateBounds();
            break;
        case 7: {
            if (vertexCount > kBeyondTheLimit)
                break;
            std::vector<Vector3f> positions(vertexCount);
            mesh->GetVertices(positions.data());
            break;
        }
        case 8: {
            const auto normals = Elements<Vector3f>(pool, poolSize, nearCount);
            mesh->SetNormals(p[2] % 5 == 0 ? nullptr : normals.data(), normals.size());
            break;
        }
        case 9: {
            const auto tangents = Elements<Vector4f>(pool, poolSize, nearCount);
            mesh->SetTangents(p[2] % 5 == 0 ? nullptr : tangents.data(), tangents.size());
            break;
        }
        case 10: {
            const auto colors = Elements<ColorRGBAf>(pool, poolSize, nearCount);
            mesh->SetColors(p[2] % 5 == 0 ? nullptr : colors.data(), colors.size());
            break;
        }
        case 11: {
            const auto weights = Elements<BoneInfluence>(pool, poolSize, p[2] % 3 == 0 ? 0 : nearCount);
            mesh->SetBoneWeights(weights.data(), weights.size());
            const auto poses = Elements<Matrix4x4f>(pool, poolSize, p[3] % 5);
            mesh->SetBindposes(poses.data(), poses.size());
            break;
        }
        case 12:
            if (p[1] % 2 == 0)
                mesh->RecalculateNormals();
            GatherTriangles(*mesh, p[2]);
            break;
        case 13:
            mesh->SetSubMeshCount(int(p[1] % 10) - 1, p[2] % 2 == 0);
            break;
        case 14:
            if (vertexCount <= kBeyondTheLimit)
                BuildAndExpandFrames(*mesh, pool, poolSize, p[1] % 4 == 0 ? vertexCount : p[1] % 300);
            break;
        default: {
            const auto matrix = Elements<Matrix4x4f>(pool, poolSize, 1);
            mesh->CopyTransformed(*mesh, matrix[0]);
            StripifyPool(pool, poolSize, p[1] % 400, p[2] % 64);
            break;
        }
        }
        ReadSubMeshes(*mesh);
    }
    DeleteObject(mesh);
    return 0;
}
