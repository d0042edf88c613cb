#pragma once

// The stored form of a mesh; included where the transfer slots are instantiated.

#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshSerializeTraits.h"
#include "Runtime/Serialize/ColorSerializeTraits.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include <type_traits>

// Set by object copying: meshes then store their plain geometry whatever their compression level.
constexpr uint32_t kTransferObjectCopy = 0x4000;
constexpr uint32_t kMeshFieldMetaFlags = 1;

// The per-attribute arrays of stored layouts 5 and older.
struct LegacyVertexArrays
{
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<Vector2f> uv{kMemTempAlloc};
    dynamic_array<Vector2f> uv1{kMemTempAlloc};
    dynamic_array<Vector4f> tangents{kMemTempAlloc};
    dynamic_array<Vector3f> normals{kMemTempAlloc};
    dynamic_array<PackedColor32> colors{kMemTempAlloc};
};

template <typename TransferFunction> void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(firstByte, "firstByte");
    transfer.Transfer(indexCount, "indexCount");
    transfer.Transfer(topology, "topology");
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(localAABB, "localAABB");
    if (transfer.IsStoredVersionAtMost(1)) {
        uint32_t isTriStrip = 0;
        transfer.Transfer(isTriStrip, "isTriStrip");
        topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
    }
}

template <typename TransferFunction> void BlendShapeVertex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertex, "vertex");
    transfer.Transfer(normal, "normal");
    transfer.Transfer(tangent, "tangent");
    transfer.Transfer(index, "index");
}

template <typename TransferFunction> void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(hasNormals, "hasNormals");
    transfer.Transfer(hasTangents, "hasTangents");
    transfer.Align();
}

template <typename TransferFunction> void MeshBlendShapeChannel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(nameHash, "nameHash");
    transfer.Transfer(frameIndex, "frameIndex");
    transfer.Transfer(frameCount, "frameCount");
}

template <typename TransferFunction> void BlendShapeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(shapes, "shapes");
    transfer.Transfer(channels, "channels");
    transfer.Transfer(fullWeights, "fullWeights");
}

template <typename TransferFunction> void Mesh::ReadLegacyVertexArrays(TransferFunction& transfer)
{
    if constexpr (!TransferFunction::kIsReading)
        return;
    LegacyVertexArrays arrays;
    transfer.Transfer(arrays.vertices, "m_Vertices");
    transfer.Transfer(arrays.uv, "m_UV");
    transfer.Transfer(arrays.uv1, "m_UV1");
    transfer.Transfer(arrays.tangents, "m_Tangents");
    transfer.Transfer(arrays.normals, "m_Normals");
    transfer.Transfer(arrays.colors, "m_Colors");
    ApplyLegacyVertexArrays(arrays);
}

// Fields 10 to 12 as the compressed form stores them: empty, and discarded when read.
template <typename TransferFunction> void TransferEmptyPlainGeometry(TransferFunction& transfer)
{
    dynamic_array<uint8_t> indices(kMemTempAlloc);
    dynamic_array<BoneInfluence> skin(kMemTempAlloc);
    VertexData vertices;
    transfer.Transfer(indices, "m_IndexBuffer", kMeshFieldMetaFlags);
    transfer.Align();
    transfer.Transfer(skin, "m_Skin", kMeshFieldMetaFlags);
    transfer.Transfer(vertices, "m_VertexData", kMeshFieldMetaFlags);
    transfer.Align();
}

// Whether the field just transferred came from the stream (a stored type tree may lack it).
template <typename TransferFunction> bool ReadLastField(TransferFunction& transfer)
{
    if constexpr (requires { transfer.DidReadLastField(); })
        return transfer.DidReadLastField();
    return true;
}

// Raw byte arrays are stored as they are: a swapped stream holds swapped indices and components. On reading only
// what came raw from the stream is swapped back; the legacy arrays are typed and arrive in native order.
template <typename TransferFunction> void Mesh::TransferPlainGeometry(TransferFunction& transfer)
{
    constexpr bool kReading = TransferFunction::kIsReading;
    const bool swap = transfer.HasFlag(kSwapByteOrder);
    if (swap && !kReading)
        SwapGeometryByteOrder();
    transfer.Transfer(m_SharedData->indexBuffer, "m_IndexBuffer", kMeshFieldMetaFlags);
    if (kReading && swap && ReadLastField(transfer))
        SwapIndexByteOrder();
    transfer.Align();
    transfer.Transfer(m_SharedData->skin, "m_Skin", kMeshFieldMetaFlags);
    if (transfer.IsStoredVersionAtMost(5)) {
        ReadLegacyVertexArrays(transfer);
    } else {
        transfer.Transfer(m_SharedData->vertexData, "m_VertexData", kMeshFieldMetaFlags);
        if (kReading && swap && ReadLastField(transfer))
            m_SharedData->vertexData.SwapEndianness();
    }
    transfer.Align();
    if (swap && !kReading)
        SwapGeometryByteOrder();
}

// Fields 10 to 13: the plain index buffer, skin and vertex data, then the compressed form.
template <typename TransferFunction> void Mesh::TransferGeometry(TransferFunction& transfer, bool compressed)
{
    constexpr bool kReading = TransferFunction::kIsReading;
    CompressedMesh compressedMesh;
    if (compressed) {
        TransferEmptyPlainGeometry(transfer);
        if constexpr (!kReading && !std::is_same_v<TransferFunction, TypeTreeBuilder>)
            compressedMesh.Compress(*this, GetMeshCompressionSettings(m_MeshCompression));
    } else {
        TransferPlainGeometry(transfer);
    }
    transfer.Transfer(compressedMesh, "m_CompressedMesh", kMeshFieldMetaFlags);
    if constexpr (kReading) {
        if (compressed && ReadLastField(transfer))
            compressedMesh.Decompress(*this);
    }
}

template <typename TransferFunction> void Mesh::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // The mesh holds no references.
    if constexpr (std::is_same_v<TransferFunction, ReferenceRemapTransfer>)
        return;
    else {
        transfer.SetVersion(kLayoutVersion);
        if constexpr (TransferFunction::kIsReading)
            UnshareMeshDataForRead();
        else
            UnshareMeshDataForRead();
        // The stored form always holds RGBA colours.
        const bool swizzled = (m_ChangeFlags & kMeshColorsSwizzled) != 0;
        UnswizzleColors(true);

        transfer.Transfer(m_SharedData->subMeshes, "m_SubMeshes", kMeshFieldMetaFlags);
        transfer.Transfer(m_Shapes, "m_Shapes", kMeshFieldMetaFlags);
        transfer.Transfer(m_SharedData->bindPoses, "m_BindPose", kMeshFieldMetaFlags);
        transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kMeshFieldMetaFlags);
        transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kMeshFieldMetaFlags);
        transfer.Transfer(m_MeshCompression, "m_MeshCompression", kMeshFieldMetaFlags);
        transfer.Transfer(m_IsReadable, "m_IsReadable", kMeshFieldMetaFlags);
        transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMeshFieldMetaFlags);
        transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMeshFieldMetaFlags);
        transfer.Align();

        const bool compressed = m_MeshCompression != 0 && !transfer.HasFlag(kTransferObjectCopy);
        TransferGeometry(transfer, compressed);
        if (swizzled)
            RedoColorExchange();

        transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMeshFieldMetaFlags);
        transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMeshFieldMetaFlags);
        dynamic_array<uint8_t> bakedConvex(kMemTempAlloc);
        dynamic_array<uint8_t> bakedTriangles(kMemTempAlloc);
        transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kMeshFieldMetaFlags);
        transfer.Align();
        transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", kMeshFieldMetaFlags);
        transfer.Align();

        if constexpr (TransferFunction::kIsReading) {
            CheckStoredSubMeshes();
            CheckStoredBlendShapes();
            ClearSkinCaches();
            m_ChangeFlags |= kMeshVerticesDirty | kMeshIndicesDirty;
            SetBakedCollisionMeshes(bakedConvex, bakedTriangles);
        }
    }
}
