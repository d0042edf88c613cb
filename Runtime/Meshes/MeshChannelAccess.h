#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/BoneInfluence.h"
#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

struct BlendShapeVertex;

// A strided accessor over one vertex channel: a pointer and the stream's stride. Elements are read and written
// through memcpy, since channels need not be aligned for their element type. Accessors of a missing channel
// are (null, 0) and of a channel without data (null, 1): begin equals end for both.
template <typename T> class StrideIterator
{
public:
    StrideIterator(void* pointer, size_t stride) : m_Pointer(static_cast<uint8_t*>(pointer)), m_Stride(stride) {}

    T Get() const
    {
        T value;
        std::memcpy(&value, m_Pointer, sizeof(T));
        return value;
    }
    void Set(const T& value) const { std::memcpy(m_Pointer, &value, sizeof(T)); }
    T operator*() const { return Get(); }

    StrideIterator& operator++()
    {
        m_Pointer += m_Stride;
        return *this;
    }
    StrideIterator operator+(size_t count) const { return StrideIterator(m_Pointer + count * m_Stride, m_Stride); }
    T operator[](size_t index) const { return (*this + index).Get(); }
    bool operator==(const StrideIterator& other) const { return m_Pointer == other.m_Pointer; }
    bool operator!=(const StrideIterator& other) const { return m_Pointer != other.m_Pointer; }

    uint8_t* GetPointer() const { return m_Pointer; }
    size_t GetStride() const { return m_Stride; }
    // Whole elements between this and end.
    size_t CountTo(const StrideIterator& end) const
    {
        return m_Stride == 0 || !m_Pointer ? 0 : static_cast<size_t>(end.m_Pointer - m_Pointer) / m_Stride;
    }

private:
    uint8_t* m_Pointer;
    size_t m_Stride;
};

using ColorConverter = uint32_t (*)(uint32_t);
// Exchanges bytes 0 and 2 (red and blue).
inline uint32_t SwapRedBlue(uint32_t color)
{
    return (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
}

// Strided loops of the accessors.
template <typename T> void CopyPackedToStrided(const T* source, size_t count, StrideIterator<T> destination)
{
    for (size_t index = 0; index < count; ++index, ++destination)
        destination.Set(source[index]);
}
template <typename T> void CopyStridedToPacked(StrideIterator<T> begin, StrideIterator<T> end, T* destination)
{
    for (; begin != end; ++begin)
        *destination++ = begin.Get();
}
void CopyStridedWithConverter(StrideIterator<uint32_t> begin, StrideIterator<uint32_t> end,
                              StrideIterator<uint32_t> destination, ColorConverter converter);
void CopyStridedToPackedWithConverter(StrideIterator<uint32_t> begin, StrideIterator<uint32_t> end,
                                      uint32_t* destination, ColorConverter converter);
void CopyPackedToStridedWithConverter(const uint32_t* source, size_t count, StrideIterator<uint32_t> destination,
                                      ColorConverter converter);
// Each byte / 255, after the converter when one is given.
void CopyColorsToFloats(StrideIterator<uint32_t> begin, StrideIterator<uint32_t> end, Vector4f* destination,
                        ColorConverter converter);

// Index i of a 16-bit list. Ranges start at byte offsets from game data, which may be odd: the index is copied
// out, not read in place.
inline uint16_t ReadIndex16(const void* indices, size_t i)
{
    uint16_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(indices) + i * sizeof(uint16_t), sizeof(value));
    return value;
}

// Smallest and largest index; (65535, 0) for no indices.
void ComputeIndexRange(const uint16_t* indices, size_t count, uint16_t& outMinimum, uint16_t& outMaximum);

// 1 / sqrt(x), or x itself when it is 0.
float InvSqrtOrZero(float x);

// Area-weighted vertex normals: each triangle adds its unnormalised cross product to its three vertices. Triples
// naming a vertex at or beyond vertexCount are skipped.
void RecalculateNormalsKernel(StrideIterator<Vector3f> positions, const uint32_t* triangles, size_t triangleCount,
                              uint32_t vertexCount, StrideIterator<Vector3f> normals);
// The kernel in its steps, for triangles that come in several lists: the sums (vertexCount packed entries, zeroed
// by the caller) collect the cross products, from 32-bit indices or from 16-bit ones in place (any alignment);
// then each sum is written normalised, a zero sum as zero.
void AccumulateFaceNormals(StrideIterator<Vector3f> positions, const uint32_t* triangles, size_t triangleCount,
                           uint32_t vertexCount, Vector3f* sums);
void AccumulateFaceNormals16(StrideIterator<Vector3f> positions, const void* triangles, size_t triangleCount,
                             uint32_t vertexCount, Vector3f* sums);
void WriteNormalizedNormals(const Vector3f* sums, uint32_t vertexCount, StrideIterator<Vector3f> normals);
// Rotated by the matrix and renormalised; a result of length 0.00001 or less becomes zero. Tangents keep w.
void TransformNormals(const Matrix3x3f& matrix, StrideIterator<Vector3f> begin, StrideIterator<Vector3f> end,
                      StrideIterator<Vector3f> destination);
void TransformTangents(const Matrix3x3f& matrix, StrideIterator<Vector4f> begin, StrideIterator<Vector4f> end,
                       StrideIterator<Vector4f> destination);

// One box per bind pose around the vertices the bone influences (weight above 0), moved into bone space; with
// blend-shape vertices around both extremes a vertex can reach. Influences naming a bone outside the boxes and
// blend-shape entries naming a vertex beyond the count are skipped.
void ComputeBoneBounds(const Matrix4x4f* bindPoses, size_t boneCount, StrideIterator<Vector3f> positions,
                       uint32_t vertexCount, const BoneInfluence* skin, const BlendShapeVertex* blendVertices,
                       size_t blendVertexCount, MinMaxBounds* outBounds);
