// Edits a mesh read from arbitrary bytes the way scripts do: positions, normals, tangents, colours, texture
// coordinates of any set and dimension, bone weights and bind poses, indices of any value into any sub-mesh and
// topology, sub-mesh counts, clears, bounds and normals, copies through a matrix (onto itself, from and onto a
// second mesh read from the same bytes); gathers its triangles from lists,
// strips and quads; builds and expands blend-shape frames over its stored ones; and stripifies the input as a
// triangle list, whose strip must give back its triangles; combines the two meshes (and itself, and nothing) into a
// third or into one of them, with the input's sub-meshes, matrices, scale-offsets, additional streams and flags.
// Order and counts are the input's (elements are its bytes over and over). Nothing may read or write outside the
// arrays given, the index buffer or the vertex block, and a combined mesh's indices name its own vertices.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCombiner.h"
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
// its bounds from them. Readers across the engine take a sub-mesh's indices in place as 16-bit values: the
// buffer and every range must start on an index, whatever was stored or edited.
void ReadSubMeshes(Mesh& mesh)
{
    if (mesh.GetSharedData().indexBuffer.size() % sizeof(uint16_t) != 0)
        __builtin_trap();
    uint32_t sum = 0;
    for (int i = 0; i < mesh.GetSubMeshCount(); ++i) {
        if (mesh.GetSubMesh(i).firstByte % sizeof(uint16_t) != 0)
            __builtin_trap();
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

// Up to five instances drawn from the two meshes, the target itself and null, combined into the target: what
// was combined must stay within the 16-bit vertex range, and a refusal leaves the target's vertex count as it was.
void CombineFromPool(Mesh& mesh, Mesh& other, Mesh& target, const uint8_t* pool, size_t poolSize, const size_t* p)
{
    Mesh* const sources[] = {&mesh, &other, nullptr, &target};
    const size_t count = p[1] % 6;
    const auto matrices = Elements<Matrix4x4f>(pool, poolSize, count + 1);
    const auto scaleOffsets = Elements<Vector4f>(pool, poolSize, 2 * count + 1);
    std::vector<CombineInstance> instances(count);
    for (size_t i = 0; i < count; ++i) {
        CombineInstance& instance = instances[i];
        instance.mesh = sources[(p[2] >> (2 * i)) & 3];
        instance.subMeshIndex = int((p[3] >> (2 * i)) & 3) - 1;
        instance.transform = matrices[i];
        if (p[3] & 0x400) {
            instance.lightmapScaleOffset = scaleOffsets[2 * i];
            instance.realtimeLightmapScaleOffset = scaleOffsets[2 * i + 1];
        }
        if ((p[3] & 0x800) && instance.mesh != &target)
            instance.additionalStreamMesh = instance.mesh == &mesh ? &other : &mesh;
    }
    const uint32_t before = target.GetVertexCount();
    CombineMeshes(instances.data(), instances.size(), target, (p[1] & 8) != 0, (p[1] & 16) != 0);
    const uint32_t after = target.GetVertexCount();
    if (after > kMaxCombinedVertexCount && after != before)
        __builtin_trap();
    GatherTriangles(target, p[2]);
    ReadSubMeshes(target);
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
    // A second mesh from the same input, for copies between two meshes (with their skins) as well as onto itself.
    Mesh* other = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    Mesh* combined = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!mesh || !other || !combined)
        return 0;
    ReadObjectFromBuffer(*mesh, stored);
    ReadObjectFromBuffer(*other, stored);
    for (size_t op = 0; op < operations; ++op) {
        const size_t* p = &parameters[op * 4];
        const size_t vertexCount = mesh->GetVertexCount();
        // Counts near the vertex count matter most; 65536 exercises the limit. A stored mesh without channels can
        // claim any vertex count at no cost in bytes, so the arrays given stop just past the limit.
        const size_t around = vertexCount + p[1] % 3;
        const size_t nearCount =
            std::min<size_t>(p[1] % 4 == 0 ? p[1] + p[2] % 8 : (around == 0 ? 0 : around - 1), kBeyondTheLimit);
        // Combining takes the codes that leave 16 modulo 17, so the other codes keep the operations seeds gave them.
        constexpr size_t kCombine = 16;
        switch (p[0] % 17 == kCombine ? kCombine : p[0] % 16) {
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
        case kCombine:
            // Into the third mesh, or into one of the two, which instances may name.
            CombineFromPool(*mesh, *other, p[3] & 0x1000 ? *mesh : *combined, pool, poolSize, p);
            break;
        default: {
            const auto matrix = Elements<Matrix4x4f>(pool, poolSize, 1);
            // Onto itself, from the second mesh, or onto the second mesh, which later copies bring back.
            if (p[3] % 3 == 1) {
                other->CopyTransformed(*mesh, matrix[0]);
                ReadSubMeshes(*other);
            } else {
                mesh->CopyTransformed(p[3] % 3 == 0 ? *mesh : *other, matrix[0]);
            }
            StripifyPool(pool, poolSize, p[1] % 400, p[2] % 64);
            break;
        }
        }
        ReadSubMeshes(*mesh);
    }
    DeleteObject(mesh);
    DeleteObject(other);
    DeleteObject(combined);
    return 0;
}
