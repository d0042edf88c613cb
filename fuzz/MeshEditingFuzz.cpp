// Edits a mesh read from arbitrary bytes the way scripts do: positions, colours, texture coordinates of any set
// and dimension, indices of any value into any sub-mesh and topology, clears and bounds, in an order and with
// counts the input chooses (elements are the input's bytes over and over). Nothing may read or write outside
// the arrays given, the index buffer or the vertex block.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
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
        switch (p[0] % 8) {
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
        default: {
            if (vertexCount > kBeyondTheLimit)
                break;
            std::vector<Vector3f> positions(vertexCount);
            mesh->GetVertices(positions.data());
            break;
        }
        }
        ReadSubMeshes(*mesh);
    }
    DeleteObject(mesh);
    return 0;
}
