#include "Runtime/Meshes/MeshChannelAccess.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void CopyStridedWithConverter(StrideIterator<uint32_t> begin, StrideIterator<uint32_t> end,
                              StrideIterator<uint32_t> destination, ColorConverter converter)
{
    for (; begin != end; ++begin, ++destination)
        destination.Set(converter(begin.Get()));
}

void CopyStridedToPackedWithConverter(StrideIterator<uint32_t> begin, StrideIterator<uint32_t> end,
                                      uint32_t* destination, ColorConverter converter)
{
    for (; begin != end; ++begin)
        *destination++ = converter(begin.Get());
}

void CopyPackedToStridedWithConverter(const uint32_t* source, size_t count, StrideIterator<uint32_t> destination,
                                      ColorConverter converter)
{
    for (size_t index = 0; index < count; ++index, ++destination)
        destination.Set(converter(source[index]));
}

void CopyColorsToFloats(StrideIterator<uint32_t> begin, StrideIterator<uint32_t> end, Vector4f* destination,
                        ColorConverter converter)
{
    for (; begin != end; ++begin) {
        uint32_t color = begin.Get();
        if (converter)
            color = converter(color);
        uint8_t bytes[4];
        std::memcpy(bytes, &color, sizeof(bytes));
        *destination++ = Vector4f(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f);
    }
}

void ComputeIndexRange(const uint16_t* indices, size_t count, uint16_t& outMinimum, uint16_t& outMaximum)
{
    uint16_t minimum = 65535;
    uint16_t maximum = 0;
    for (size_t index = 0; index < count; ++index) {
        const uint16_t value = ReadIndex16(indices, index);
        minimum = std::min(minimum, value);
        maximum = std::max(maximum, value);
    }
    outMinimum = minimum;
    outMaximum = maximum;
}

float InvSqrtOrZero(float x)
{
    return x != 0.0f ? 1.0f / std::sqrt(x) : x;
}

namespace {
// Component by component: a whole-element copy goes through the stack in halves that later loads straddle, which
// stalls every access of the normals' inner loop.
inline Vector3f LoadFloat3(const uint8_t* at)
{
    float x, y, z;
    std::memcpy(&x, at, sizeof(float));
    std::memcpy(&y, at + sizeof(float), sizeof(float));
    std::memcpy(&z, at + 2 * sizeof(float), sizeof(float));
    return Vector3f(x, y, z);
}

inline void StoreFloat3(uint8_t* at, const Vector3f& v)
{
    std::memcpy(at, &v.x, sizeof(float));
    std::memcpy(at + sizeof(float), &v.y, sizeof(float));
    std::memcpy(at + 2 * sizeof(float), &v.z, sizeof(float));
}

template <typename ReadIndex>
void AccumulateFaces(StrideIterator<Vector3f> positions, size_t triangleCount, uint32_t vertexCount, Vector3f* sums,
                     ReadIndex read)
{
    const uint8_t* base = positions.GetPointer();
    const size_t stride = positions.GetStride();
    for (size_t triangle = 0; triangle < triangleCount; ++triangle) {
        const uint32_t a = read(triangle * 3);
        const uint32_t b = read(triangle * 3 + 1);
        const uint32_t c = read(triangle * 3 + 2);
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            continue;
        const Vector3f pa = LoadFloat3(base + a * stride);
        // Not normalised: larger triangles weigh more.
        const Vector3f normal = Cross(LoadFloat3(base + b * stride) - pa, LoadFloat3(base + c * stride) - pa);
        sums[a] += normal;
        sums[b] += normal;
        sums[c] += normal;
    }
}
} // namespace

void AccumulateFaceNormals(StrideIterator<Vector3f> positions, const uint32_t* triangles, size_t triangleCount,
                           uint32_t vertexCount, Vector3f* sums)
{
    AccumulateFaces(positions, triangleCount, vertexCount, sums, [triangles](size_t i) { return triangles[i]; });
}

void AccumulateFaceNormals16(StrideIterator<Vector3f> positions, const void* triangles, size_t triangleCount,
                             uint32_t vertexCount, Vector3f* sums)
{
    AccumulateFaces(positions, triangleCount, vertexCount, sums,
                    [triangles](size_t i) { return uint32_t(ReadIndex16(triangles, i)); });
}

void WriteNormalizedNormals(const Vector3f* sums, uint32_t vertexCount, StrideIterator<Vector3f> normals)
{
    uint8_t* out = normals.GetPointer();
    const size_t stride = normals.GetStride();
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex, out += stride)
        StoreFloat3(out, sums[vertex] * InvSqrtOrZero(SqrMagnitude(sums[vertex])));
}

void RecalculateNormalsKernel(StrideIterator<Vector3f> positions, const uint32_t* triangles, size_t triangleCount,
                              uint32_t vertexCount, StrideIterator<Vector3f> normals)
{
    dynamic_array<Vector3f> sums(kMemTempAlloc);
    sums.resize_initialized(vertexCount, Vector3f(0.0f, 0.0f, 0.0f));
    if (sums.size() != vertexCount)
        return;
    AccumulateFaceNormals(positions, triangles, triangleCount, vertexCount, sums.data());
    WriteNormalizedNormals(sums.data(), vertexCount, normals);
}

namespace {
constexpr float kNormalizeEpsilon = 0.00001f;

Vector3f RotateAndNormalize(const Matrix3x3f& matrix, const Vector3f& v)
{
    const Vector3f rotated = matrix.MultiplyVector3(v);
    const float length = Magnitude(rotated);
    return length > kNormalizeEpsilon ? rotated / length : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

void TransformNormals(const Matrix3x3f& matrix, StrideIterator<Vector3f> begin, StrideIterator<Vector3f> end,
                      StrideIterator<Vector3f> destination)
{
    for (; begin != end; ++begin, ++destination)
        destination.Set(RotateAndNormalize(matrix, begin.Get()));
}

void TransformTangents(const Matrix3x3f& matrix, StrideIterator<Vector4f> begin, StrideIterator<Vector4f> end,
                       StrideIterator<Vector4f> destination)
{
    for (; begin != end; ++begin, ++destination) {
        const Vector4f tangent = begin.Get();
        const Vector3f rotated = RotateAndNormalize(matrix, Vector3f(tangent.x, tangent.y, tangent.z));
        destination.Set(Vector4f(rotated.x, rotated.y, rotated.z, tangent.w));
    }
}

namespace {
// Extends the boxes of every bone the vertex's influences name by the points, moved by that bone's bind pose.
void EncapsulateInfluences(const Matrix4x4f* bindPoses, size_t boneCount, const BoneInfluence& influence,
                           const Vector3f* points, int pointCount, MinMaxBounds* outBounds)
{
    for (int slot = 0; slot < 4; ++slot) {
        const int32_t bone = influence.boneIndex[slot];
        if (!(influence.weight[slot] > 0.0f) || bone < 0 || static_cast<size_t>(bone) >= boneCount)
            continue;
        for (int point = 0; point < pointCount; ++point)
            outBounds[bone].Encapsulate(bindPoses[bone].MultiplyPoint3(points[point]));
    }
}
} // namespace

void ComputeBoneBounds(const Matrix4x4f* bindPoses, size_t boneCount, StrideIterator<Vector3f> positions,
                       uint32_t vertexCount, const BoneInfluence* skin, const BlendShapeVertex* blendVertices,
                       size_t blendVertexCount, MinMaxBounds* outBounds)
{
    if (blendVertexCount == 0) {
        for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
            const Vector3f position = positions[vertex];
            EncapsulateInfluences(bindPoses, boneCount, skin[vertex], &position, 1, outBounds);
        }
        return;
    }
    // Per vertex the two extremes that blend shapes can move it to.
    dynamic_array<Vector3f> extremes(kMemTempAlloc);
    extremes.resize_uninitialized(size_t(vertexCount) * 2);
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex)
        extremes[vertex * 2] = extremes[vertex * 2 + 1] = positions[vertex];
    for (size_t entry = 0; entry < blendVertexCount; ++entry) {
        const BlendShapeVertex& blend = blendVertices[entry];
        if (blend.index >= vertexCount)
            continue;
        const Vector3f moved = positions[blend.index] + blend.vertex;
        Vector3f& minimum = extremes[blend.index * 2];
        Vector3f& maximum = extremes[blend.index * 2 + 1];
        minimum = Vector3f(std::min(minimum.x, moved.x), std::min(minimum.y, moved.y), std::min(minimum.z, moved.z));
        maximum = Vector3f(std::max(maximum.x, moved.x), std::max(maximum.y, moved.y), std::max(maximum.z, moved.z));
    }
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex)
        EncapsulateInfluences(bindPoses, boneCount, skin[vertex], &extremes[vertex * 2], 2, outBounds);
}
