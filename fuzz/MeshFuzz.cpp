// Reads a mesh's stored form from arbitrary bytes in both byte orders, and the same bytes as a compressed
// mesh alone and as a compressed quaternion curve, then exercises what was read: bounds, reduced skins,
// triangulation, formatting and a compression round trip. Nothing may read outside the index buffer, the vertex
// block or the packed bits.
#include "fuzz/FuzzSupport.h"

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
