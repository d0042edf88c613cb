// Reads a mesh's stored form from arbitrary bytes in both byte orders, and the same bytes as a compressed
// mesh alone and as a compressed quaternion curve, then exercises what was read: bounds, reduced skins,
// triangulation, dynamic batching of each sub-mesh, formatting and a compression round trip. Nothing may read
// outside the index buffer, the vertex block or the packed bits, nor write past a batch's vertices.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Meshes/BatchVertices.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDeviceBuffers.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/MemoryCacheReader.h"

namespace {
Mesh* MakeMesh()
{
    StartObjectModelOnce(RegisterMeshClassCallbacks);
    return static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

template <typename T> void ReadValue(T& value, const dynamic_array<uint8_t>& buffer)
{
    MemoryCacheReader cache(buffer);
    BinaryStreamReader reader(0);
    reader.GetCache().InitRead(cache, 0, buffer.size());
    reader.Transfer(value, "value");
}

// Each sub-mesh's vertex range batched for the mesh's own channels and for a lit pass with defaults, into a
// buffer of exactly the size the kernels report; its indices rebased as a joined strip.
void BatchSubMeshes(const Mesh& mesh, const dynamic_array<uint16_t>& indices)
{
    Matrix4x4f world;
    world.SetScale(Vector3f(1.0f, 2.0f, 3.0f));
    const VertexData& vertices = mesh.GetVertexData();
    const uint32_t lit = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
    const uint32_t masks[2] = {vertices.GetChannelMask(), lit & vertices.GetChannelMask()};
    for (const SubMesh& subMesh : mesh.GetSharedData().subMeshes) {
        const int first = static_cast<int>(std::min<uint32_t>(subMesh.firstVertex, INT32_MAX));
        const int count = static_cast<int>(std::min<uint32_t>(subMesh.vertexCount, 4096));
        for (uint32_t mask : masks) {
            const uint32_t flags = kBatchDefaultFlags | kBatchInverseTransposeNormals;
            BatchVertexSource source;
            const uint32_t size = GetBatchVertexSource(vertices, first, count, mask, flags, source);
            if (size == 0)
                continue;
            dynamic_array<uint8_t> out(kMemTempAlloc);
            out.resize_uninitialized(size_t(size) * count);
            AppendBatchVertices(out.data(), world, vertices, first, count, mask, flags);
        }
        const size_t firstIndex = subMesh.firstByte / 2;
        if (firstIndex >= indices.size())
            continue;
        const int indexCount = static_cast<int>(std::min<size_t>(subMesh.indexCount, indices.size() - firstIndex));
        dynamic_array<uint16_t> rebased(kMemTempAlloc);
        rebased.resize_initialized(size_t(GetRebasedBatchIndexCount(indexCount, 1, true)) + 1, 0);
        RebaseBatchIndices(rebased.data() + 1, indices.data() + firstIndex, indexCount, first, 1, true);
    }
}

void Exercise(Mesh& mesh)
{
    for (int index = 0; index < mesh.GetSubMeshCount(); ++index) {
        mesh.RecalculateSubMeshBounds(index);
        mesh.GetSubMeshDrawRange(index, index % 2 == 0);
    }
    mesh.GetPrimitiveCount();
    mesh.GetSkin(1);
    mesh.GetSkin(2);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_initialized(mesh.GetIndexCount(), 0);
    if (!indices.empty())
        std::memcpy(indices.data(), mesh.GetSharedData().indexBuffer.data(), indices.size() * 2);
    BatchSubMeshes(mesh, indices);
    SubMeshArray subMeshes = mesh.GetSharedData().subMeshes;
    TriangulateSubMeshes(subMeshes.data(), subMeshes.size(), indices);
    if (mesh.GetVertexCount() <= 65536) {
        CompressedMesh compressed;
        compressed.Compress(mesh, GetMeshCompressionSettings(2));
        compressed.Decompress(mesh);
    }
    mesh.UploadMeshData(true);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(data, data + size);
    for (bool swapped : {false, true}) {
        Mesh* mesh = MakeMesh();
        if (!mesh)
            return 0;
        if (swapped)
            ReadSwappedObjectFromBuffer(*mesh, buffer, kSwapByteOrder);
        else
            ReadObjectFromBuffer(*mesh, buffer);
        Exercise(*mesh);
        DeleteObject(mesh);
    }
    {
        CompressedMesh compressed;
        ReadValue(compressed, buffer);
        Mesh* mesh = MakeMesh();
        if (mesh && compressed.Decompress(*mesh))
            Exercise(*mesh);
        DeleteObject(mesh);
    }
    {
        CompressedAnimationCurve compressed;
        ReadValue(compressed, buffer);
        AnimationCurve<Quaternionf> curve;
        if (compressed.DecompressQuaternionCurve(curve))
            compressed.CompressQuaternionCurve(curve);
    }
    return 0;
}
