#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstddef>
#include <cstdint>

class Mesh;

// Bits of one item a packed vector may hold.
constexpr int kMaxPackedBitSize = 32;
// Compressed data comes from files: item counts above these are refused before anything is allocated.
constexpr uint32_t kMaxCompressedVertexCount = 1u << 20;
constexpr uint32_t kMaxCompressedItemCount = 1u << 24;

// Bytes that count items of bitSize bits occupy.
inline uint64_t PackedByteCount(uint64_t count, uint32_t bitSize)
{
    return (count * bitSize + 7) / 8;
}

// Floats quantised over [m_Start, m_Start + m_Range] to m_BitSize bits each, packed from bit 0 of byte 0.
class PackedFloatVector
{
public:
    static const char* GetTypeString() { return "PackedBitVector"; }

    // chunkCount chunks of valuesPerChunk floats, chunkStride bytes apart. widen adds the base-2 logarithm of
    // the range to bitSize (texture coordinates keep their precision over large ranges).
    void PackFloats(const float* data, int valuesPerChunk, size_t chunkStride, size_t chunkCount, int bitSize,
                    bool widen);
    // chunkCount chunks (-1: all items / valuesPerChunk) from item firstItem on; false, writing nothing, when
    // those items are not all stored.
    bool UnpackFloats(float* destination, int valuesPerChunk, size_t chunkStride, size_t firstItem,
                      int64_t chunkCount = -1) const;
    // A bit size of at most 32 and the bytes its items need.
    bool IsValid() const;

    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data{kMemVertexData};
    uint8_t m_BitSize = 0;
};

// Unsigned integers of m_BitSize bits each.
class PackedIntVector
{
public:
    static const char* GetTypeString() { return "PackedBitVector"; }

    void PackInts(const uint32_t* values, size_t count);
    void PackInts(const uint16_t* values, size_t count);
    // All m_NumItems values; the caller's array holds that many.
    void UnpackInts(uint32_t* destination) const;
    void UnpackInts(uint16_t* destination) const;
    bool IsValid() const;

    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data{kMemVertexData};
    uint8_t m_BitSize = 0;
};

// Unit quaternions in 32 bits each: the largest component's index and sign, the other three quantised.
class PackedQuatVector
{
public:
    static const char* GetTypeString() { return "PackedBitVector"; }

    void PackQuats(const Quaternionf* quaternions, size_t count);
    void UnpackQuats(Quaternionf* destination) const;
    bool IsValid() const { return m_Data.size() >= size_t(m_NumItems) * 4; }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data{kMemVertexData};
};

struct MeshCompressionSettings
{
    int vertexBits;
    int normalBits;
    int uvBits;
    int colorBits;
};

// The row of a compression level (0 off, 1 low, 2 medium, 3 high); levels above 3 take the high row.
const MeshCompressionSettings& GetMeshCompressionSettings(int level);

// The lossy stored form of a mesh's vertices, indices and skin.
class CompressedMesh
{
public:
    static const char* GetTypeString() { return "CompressedMesh"; }

    // Fills an empty compressed mesh from the mesh's current data.
    void Compress(const Mesh& mesh, const MeshCompressionSettings& settings);
    // Replaces the mesh's vertices, indices and skin. Data whose counts do not agree, or that would be read
    // past its bytes, is refused with "Corrupt compressed mesh" and the mesh is left as it was.
    bool Decompress(Mesh& mesh) const;
    // Every count agrees with the vertex count, every packed vector holds its bytes, indices and skin stay
    // inside the vertex count and the unpacked lists.
    bool IsValid() const;
    uint32_t GetVertexCount() const { return m_Vertices.m_NumItems / 3; }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    uint32_t m_UVInfo = 0;

private:
    bool SkinIsValid(uint32_t vertexCount) const;
    bool TexCoordsAreValid(uint32_t vertexCount) const;
};

// A quaternion curve of an animation clip in packed form: key times in hundredths as differences, values as
// packed quaternions, slopes in 6 bits (the out-slopes only when they differ from the in-slopes).
class CompressedAnimationCurve
{
public:
    static const char* GetTypeString() { return "CompressedAnimationCurve"; }

    void CompressQuaternionCurve(const AnimationCurve<Quaternionf>& curve);
    // False, leaving the curve as it was, when FindFault names a reason.
    bool DecompressQuaternionCurve(AnimationCurve<Quaternionf>& curve) const;
    // Why the packed data cannot be decoded (counts that disagree, a vector whose bytes are shorter than its
    // items, a bit size above 32), or null when it can.
    const char* FindFault() const;

    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    EngineString m_Path;
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;
};

template <typename TransferFunction> void CompressedAnimationCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Path, "m_Path");
    transfer.Align();
    transfer.Transfer(m_Times, "m_Times");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_Slopes, "m_Slopes");
    transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(m_PostInfinity, "m_PostInfinity");
}

template <typename TransferFunction> void PackedFloatVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Range, "m_Range");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

template <typename TransferFunction> void PackedIntVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}

template <typename TransferFunction> void PackedQuatVector::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
}

template <typename TransferFunction> void CompressedMesh::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Vertices, "m_Vertices");
    transfer.Transfer(m_UV, "m_UV");
    transfer.Transfer(m_Normals, "m_Normals");
    transfer.Transfer(m_Tangents, "m_Tangents");
    transfer.Transfer(m_Weights, "m_Weights");
    transfer.Transfer(m_NormalSigns, "m_NormalSigns");
    transfer.Transfer(m_TangentSigns, "m_TangentSigns");
    transfer.Transfer(m_FloatColors, "m_FloatColors");
    transfer.Transfer(m_BoneIndices, "m_BoneIndices");
    transfer.Transfer(m_Triangles, "m_Triangles");
    transfer.Transfer(m_UVInfo, "m_UVInfo");
}
