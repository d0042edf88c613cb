#include "Runtime/Meshes/MeshCombiner.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace {
constexpr float kScaleTolerance = 1e-5f;
constexpr float kShortestNormal = 1e-5f;
constexpr int kTexCoordSets = 4;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

void Report(const EngineString& message, unsigned mode, const Mesh& about)
{
    ReportMessage(message.c_str(), 0, "", __LINE__, mode, about.GetInstanceID());
}

bool IsIdentityScaleOffset(const Vector4f& value)
{
    return value.x == 1.0f && value.y == 1.0f && value.z == 0.0f && value.w == 0.0f;
}

int TexCoordChannel(int set)
{
    return kShaderChannelTexCoord0 + set;
}

bool HasChannel(const Mesh* mesh, int channel)
{
    return mesh && mesh->GetVertexData().HasChannel(channel);
}

// The mesh whose channel an instance contributes: its additional-stream mesh when that has the channel.
const Mesh& ChannelSource(const CombineInstance& instance, int channel)
{
    return HasChannel(instance.additionalStreamMesh, channel) ? *instance.additionalStreamMesh : *instance.mesh;
}

float UpperDeterminant(const Matrix4x4f& m)
{
    return m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(2, 1) * m.Get(1, 2)) -
           m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(2, 0) * m.Get(1, 2)) +
           m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(2, 0) * m.Get(1, 1));
}

// The loops below run per vertex: their math stays inline.
inline Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& v)
{
    const float* e = m.m_Data;
    return Vector3f(e[0] * v.x + e[4] * v.y + e[8] * v.z + e[12], e[1] * v.x + e[5] * v.y + e[9] * v.z + e[13],
                    e[2] * v.x + e[6] * v.y + e[10] * v.z + e[14]);
}

inline Vector3f TransformDirection(const Matrix3x3f& m, const Vector3f& v)
{
    const float* e = m.m_Data;
    return Vector3f(e[0] * v.x + e[3] * v.y + e[6] * v.z, e[1] * v.x + e[4] * v.y + e[7] * v.z,
                    e[2] * v.x + e[5] * v.y + e[8] * v.z);
}

inline void Encapsulate(MinMaxBounds& bounds, const Vector3f& point)
{
    bounds.m_Min = Vector3f(std::min(bounds.m_Min.x, point.x), std::min(bounds.m_Min.y, point.y),
                            std::min(bounds.m_Min.z, point.z));
    bounds.m_Max = Vector3f(std::max(bounds.m_Max.x, point.x), std::max(bounds.m_Max.y, point.y),
                            std::max(bounds.m_Max.z, point.z));
}

// The union of two boxes, as if every point of the second were encapsulated.
inline void Merge(MinMaxBounds& bounds, const MinMaxBounds& other)
{
    bounds.m_Min = Vector3f(std::min(bounds.m_Min.x, other.m_Min.x), std::min(bounds.m_Min.y, other.m_Min.y),
                            std::min(bounds.m_Min.z, other.m_Min.z));
    bounds.m_Max = Vector3f(std::max(bounds.m_Max.x, other.m_Max.x), std::max(bounds.m_Max.y, other.m_Max.y),
                            std::max(bounds.m_Max.z, other.m_Max.z));
}

// Step 2 of combining: the instances that contribute, in order. False when the whole operation must stop.
bool SelectInstances(const CombineInstance* instances, size_t count, const Mesh& target, CombineInstances& selected)
{
    selected.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const CombineInstance& instance = instances[i];
        const Mesh* mesh = instance.mesh;
        if (!mesh) {
            Report(FormatString("Combine mesh instance %zu is null.", i), kReportWarning, target);
            continue;
        }
        // The target is emptied before its inputs are read.
        if (mesh == &target || instance.additionalStreamMesh == &target) {
            Report(FormatString("Cannot combine into a mesh that is also in the CombineInstances input: %s",
                                target.GetName()),
                   kReportError, target);
            return false;
        }
        if (instance.subMeshIndex < 0 || instance.subMeshIndex >= mesh->GetSubMeshCount()) {
            Report(FormatString("Submesh index %d is invalid for mesh %s.", instance.subMeshIndex, mesh->GetName()),
                   kReportWarning, *mesh);
            continue;
        }
        if (!mesh->IsReadable()) {
            Report(FormatString("Cannot combine mesh that does not allow access: %s", mesh->GetName()), kReportWarning,
                   *mesh);
            continue;
        }
        if (mesh->GetVertexCount() == 0)
            continue;
        const Mesh* extra = instance.additionalStreamMesh;
        const bool extraFits =
            !extra || (extra->GetVertexCount() == mesh->GetVertexCount() && extra->GetVertexData().IsDataReadable());
        if (mesh->GetVertexData().IsDataReadable() && extraFits) {
            selected.push_back(instance);
            continue;
        }
        Report(FormatString("Cannot combine mesh: %s", mesh->GetName()), kReportWarning, *mesh);
    }
    return true;
}

uint32_t CombinedChannelMask(const CombineInstances& selected, uint32_t& addedSets)
{
    uint32_t mask = 1u << kShaderChannelVertex;
    for (const CombineInstance& instance : selected) {
        mask |= instance.mesh->GetVertexData().GetChannelMask();
        if (instance.additionalStreamMesh)
            mask |= instance.additionalStreamMesh->GetVertexData().GetChannelMask();
    }
    addedSets = 0;
    const uint32_t first = 1u << TexCoordChannel(0);
    const auto addFor = [&](int set, Vector4f CombineInstance::*scaleOffset) {
        const uint32_t bit = 1u << TexCoordChannel(set);
        if (!(mask & first) || (mask & bit))
            return;
        for (const CombineInstance& instance : selected)
            if (!IsIdentityScaleOffset(instance.*scaleOffset)) {
                mask |= bit;
                addedSets |= bit;
                return;
            }
    };
    addFor(1, &CombineInstance::lightmapScaleOffset);
    addFor(2, &CombineInstance::realtimeLightmapScaleOffset);
    return mask;
}

VertexChannelFormats CombinedFormats(const CombineInstances& selected, uint32_t mask, uint32_t addedSets)
{
    VertexChannelFormats formats = kDefaultChannelFormats;
    uint8_t previous = 0;
    for (int set = 0; set < kTexCoordSets; ++set) {
        const int channel = TexCoordChannel(set);
        if (!(mask & (1u << channel)))
            continue;
        uint8_t dimension = 2;
        if (addedSets & (1u << channel)) {
            dimension = formats.channels[TexCoordChannel(0)].dimension;
        } else {
            for (const CombineInstance& instance : selected) {
                const Mesh& source = ChannelSource(instance, channel);
                if (source.GetVertexData().HasChannel(channel))
                    dimension = std::max(dimension, source.GetVertexData().GetChannel(channel).dimension);
            }
        }
        dimension = std::min<uint8_t>(std::max(dimension, previous), kMaxChannelDimension);
        formats.channels[channel].dimension = dimension;
        previous = dimension;
    }
    return formats;
}

// A channel as floats: in place when stored as Float of that many components, else converted into the scratch.
// (null, 0) when the source lacks it.
template <typename T>
StrideIterator<T> FloatChannel(const Mesh& source, int channel, void (Mesh::*convert)(T*) const,
                               dynamic_array<T>& scratch)
{
    const VertexData& data = source.GetVertexData();
    if (!data.HasChannel(channel))
        return StrideIterator<T>(nullptr, 0);
    const ChannelInfo& info = data.GetChannel(channel);
    if (info.format == kChannelFormatFloat && info.dimension * sizeof(float) == sizeof(T)) {
        uint32_t stride = 0;
        void* in = data.GetChannelData(channel, 0, stride);
        return StrideIterator<T>(in, in ? stride : 0);
    }
    scratch.resize_initialized(source.GetVertexCount(), T());
    (source.*convert)(scratch.data());
    return StrideIterator<T>(scratch.data(), sizeof(T));
}

template <typename T> void Fill(StrideIterator<T> out, uint32_t count, const T& value)
{
    for (uint32_t i = 0; i < count; ++i, ++out)
        out.Set(value);
}

template <typename T> void Copy(StrideIterator<T> in, uint32_t count, StrideIterator<T> out)
{
    for (uint32_t i = 0; i < count; ++i, ++in, ++out)
        out.Set(in.Get());
}

// An instance's channels as the loops read them: in place, or converted once. Instances mostly repeat a mesh: the
// last one read is kept.
struct SourceChannels
{
    const Mesh* mesh = nullptr;
    const Mesh* extra = nullptr;
    uint32_t count = 0;
    StrideIterator<Vector3f> positions{nullptr, 0}, normals{nullptr, 0};
    StrideIterator<Vector4f> tangents{nullptr, 0};
    // RGBA words; null without colours.
    StrideIterator<uint32_t> colors{nullptr, 0};
    bool colorsSwizzled = false;
    // Set k's floats (from the nearest lower set the source has), their count per vertex and stride; null for none.
    const uint8_t* coordinates[kTexCoordSets] = {};
    uint32_t coordinateDimension[kTexCoordSets] = {};
    uint32_t coordinateStride[kTexCoordSets] = {};

    dynamic_array<Vector3f> positionScratch{kMemTempAlloc}, normalScratch{kMemTempAlloc};
    dynamic_array<Vector4f> tangentScratch{kMemTempAlloc};
    dynamic_array<PackedColor32> colorScratch{kMemTempAlloc};
    dynamic_array<float> coordinateScratch[kTexCoordSets] = {
        dynamic_array<float>{kMemTempAlloc}, dynamic_array<float>{kMemTempAlloc}, dynamic_array<float>{kMemTempAlloc},
        dynamic_array<float>{kMemTempAlloc}};

    void Read(const CombineInstance& instance, uint32_t mask)
    {
        if (instance.mesh == mesh && instance.additionalStreamMesh == extra)
            return;
        mesh = instance.mesh;
        extra = instance.additionalStreamMesh;
        count = mesh->GetVertexCount();
        positions = FloatChannel(ChannelSource(instance, kShaderChannelVertex), kShaderChannelVertex,
                                 &Mesh::GetVertices, positionScratch);
        if (mask & (1u << kShaderChannelNormal))
            normals = FloatChannel(ChannelSource(instance, kShaderChannelNormal), kShaderChannelNormal,
                                   &Mesh::GetNormals, normalScratch);
        if (mask & (1u << kShaderChannelTangent))
            tangents = FloatChannel(ChannelSource(instance, kShaderChannelTangent), kShaderChannelTangent,
                                    &Mesh::GetTangents, tangentScratch);
        if (mask & (1u << kShaderChannelColor))
            ReadColors(ChannelSource(instance, kShaderChannelColor));
        for (int set = 0; set < kTexCoordSets; ++set)
            if (mask & (1u << TexCoordChannel(set)))
                ReadTexCoords(ChannelSource(instance, TexCoordChannel(set)), set);
    }

private:
    // RGBA bytes: in place unless held in another format; those held in the device's order are exchanged back
    // as they are copied.
    void ReadColors(const Mesh& source)
    {
        colors = StrideIterator<uint32_t>(nullptr, 0);
        colorsSwizzled = false;
        if (!source.GetVertexData().HasChannel(kShaderChannelColor))
            return;
        colors = source.GetColorBegin();
        colorsSwizzled = (source.GetChangeFlags() & kMeshColorsSwizzled) != 0;
        if (colors.GetPointer())
            return;
        colorScratch.resize_initialized(count, PackedColor32{});
        source.GetColors32(colorScratch.data());
        colors = StrideIterator<uint32_t>(colorScratch.data(), sizeof(uint32_t));
        colorsSwizzled = false;
    }

    void ReadTexCoords(const Mesh& source, int set)
    {
        coordinates[set] = nullptr;
        int from = set;
        const VertexData& data = source.GetVertexData();
        while (from >= 0 && !data.HasChannel(TexCoordChannel(from)))
            --from;
        if (from < 0)
            return;
        const ChannelInfo& info = data.GetChannel(TexCoordChannel(from));
        const uint32_t dimension = std::min<uint32_t>(info.dimension, kMaxChannelDimension);
        uint32_t stride = 0;
        const uint8_t* in =
            info.format == kChannelFormatFloat ? data.GetChannelData(TexCoordChannel(from), 0, stride) : nullptr;
        if (!in) {
            dynamic_array<float>& scratch = coordinateScratch[set];
            scratch.resize_initialized(size_t(count) * dimension, 0.0f);
            source.GetUVs(from, scratch.data(), int(dimension));
            in = reinterpret_cast<const uint8_t*>(scratch.data());
            stride = dimension * sizeof(float);
        }
        coordinates[set] = in;
        coordinateDimension[set] = dimension;
        coordinateStride[set] = stride;
    }
};

// Also the bounds of the positions written.
MinMaxBounds WritePositions(const SourceChannels& source, const Matrix4x4f* transform, StrideIterator<Vector3f> out)
{
    const uint32_t count = source.count;
    StrideIterator<Vector3f> in = source.positions;
    MinMaxBounds bounds;
    if (!in.GetPointer()) {
        Fill(out, count, Vector3f(0, 0, 0));
        if (count != 0)
            Encapsulate(bounds, Vector3f(0, 0, 0));
        return bounds;
    }
    if (!transform) {
        for (uint32_t i = 0; i < count; ++i, ++in, ++out) {
            const Vector3f position = in.Get();
            out.Set(position);
            Encapsulate(bounds, position);
        }
        return bounds;
    }
    const Matrix4x4f& m = *transform;
    for (uint32_t i = 0; i < count; ++i, ++in, ++out) {
        const Vector3f position = TransformPoint(m, in.Get());
        out.Set(position);
        Encapsulate(bounds, position);
    }
    return bounds;
}

// How normals and tangents follow the transform: the matrix for each, and whether the results are normalised.
struct DirectionMatrices
{
    Matrix3x3f normals;
    Matrix3x3f tangents;
    bool normalise = false;
};

DirectionMatrices DirectionMatricesOf(const Matrix4x4f& transform)
{
    DirectionMatrices matrices;
    matrices.normals = Matrix3x3f(transform);
    matrices.tangents = matrices.normals;
    switch (ClassifyMatrixScale(transform, kScaleTolerance)) {
    case kMatrixNonUniformScale:
        matrices.normals.InvertTranspose();
        matrices.normalise = true;
        break;
    case kMatrixUniformScale: {
        const float inverse = 1.0f / Magnitude(transform.GetAxisX());
        matrices.normals.Scale(Vector3f(inverse, inverse, inverse));
        matrices.tangents = matrices.normals;
        break;
    }
    default:
        break;
    }
    return matrices;
}

Vector3f NormalisedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kShortestNormal ? v / length : Vector3f(0, 0, 0);
}

void WriteNormals(const SourceChannels& source, const DirectionMatrices* matrices, StrideIterator<Vector3f> out)
{
    const uint32_t count = source.count;
    StrideIterator<Vector3f> in = source.normals;
    if (!in.GetPointer()) {
        Fill(out, count, Vector3f(0, 1, 0));
        return;
    }
    if (!matrices) {
        Copy(in, count, out);
        return;
    }
    const Matrix3x3f& m = matrices->normals;
    if (matrices->normalise) {
        for (uint32_t i = 0; i < count; ++i, ++in, ++out)
            out.Set(NormalisedOrZero(TransformDirection(m, in.Get())));
    } else {
        for (uint32_t i = 0; i < count; ++i, ++in, ++out)
            out.Set(TransformDirection(m, in.Get()));
    }
}

void WriteTangents(const SourceChannels& source, const DirectionMatrices* matrices, StrideIterator<Vector4f> out)
{
    const uint32_t count = source.count;
    StrideIterator<Vector4f> in = source.tangents;
    if (!in.GetPointer()) {
        Fill(out, count, Vector4f(1, 0, 0, 1));
        return;
    }
    if (!matrices) {
        Copy(in, count, out);
        return;
    }
    const Matrix3x3f& m = matrices->tangents;
    const auto transform = [&](auto direction) {
        for (uint32_t i = 0; i < count; ++i, ++in, ++out) {
            const Vector4f tangent = in.Get();
            const Vector3f turned = direction(TransformDirection(m, Vector3f(tangent.x, tangent.y, tangent.z)));
            out.Set(Vector4f(turned.x, turned.y, turned.z, tangent.w));
        }
    };
    if (matrices->normalise)
        transform([](const Vector3f& v) { return NormalisedOrZero(v); });
    else
        transform([](const Vector3f& v) { return v; });
}

// Colours and the first coordinate set copied as they are, in the same pass; a null side is not copied there.
struct CopiedAlong
{
    StrideIterator<uint32_t> colorsIn{nullptr, 0}, colorsOut{nullptr, 0};
    StrideIterator<uint64_t> coordinatesIn{nullptr, 0}, coordinatesOut{nullptr, 0};
};

// The common case in one pass: positions, normals and tangents all there, moved by a transform that does not
// scale unevenly (no normalising). False, with nothing written, for any other case.
bool WriteMovedGeometry(const SourceChannels& source, const Matrix4x4f& transform, const DirectionMatrices& matrices,
                        StrideIterator<Vector3f> positions, StrideIterator<Vector3f> normals,
                        StrideIterator<Vector4f> tangents, CopiedAlong along, MinMaxBounds& bounds)
{
    StrideIterator<Vector3f> position = source.positions, normal = source.normals;
    StrideIterator<Vector4f> tangent = source.tangents;
    if (matrices.normalise || !position.GetPointer() || !normal.GetPointer() || !tangent.GetPointer() ||
        !normals.GetPointer() || !tangents.GetPointer())
        return false;
    // Copies the compiler may keep in registers: the stores below could otherwise alias them.
    const Matrix4x4f m = transform;
    const Matrix3x3f normalMatrix = matrices.normals, tangentMatrix = matrices.tangents;
    // The box as two vectors (the fourth lane repeats z), two operations per point.
    __m128 low = _mm_setr_ps(bounds.m_Min.x, bounds.m_Min.y, bounds.m_Min.z, bounds.m_Min.z);
    __m128 high = _mm_setr_ps(bounds.m_Max.x, bounds.m_Max.y, bounds.m_Max.z, bounds.m_Max.z);
    const uint32_t count = source.count;
    for (uint32_t i = 0; i < count; ++i) {
        const Vector3f moved = TransformPoint(m, position.Get());
        positions.Set(moved);
        // The point second: a NaN coordinate leaves the box as it was, as std::min and std::max do.
        const __m128 point = _mm_setr_ps(moved.x, moved.y, moved.z, moved.z);
        low = _mm_min_ps(point, low);
        high = _mm_max_ps(point, high);
        normals.Set(TransformDirection(normalMatrix, normal.Get()));
        const Vector4f t = tangent.Get();
        const Vector3f turned = TransformDirection(tangentMatrix, Vector3f(t.x, t.y, t.z));
        tangents.Set(Vector4f(turned.x, turned.y, turned.z, t.w));
        ++position, ++normal, ++tangent, ++positions, ++normals, ++tangents;
        if (along.colorsOut.GetPointer()) {
            along.colorsOut.Set(along.colorsIn.Get());
            ++along.colorsIn, ++along.colorsOut;
        }
        if (along.coordinatesOut.GetPointer()) {
            along.coordinatesOut.Set(along.coordinatesIn.Get());
            ++along.coordinatesIn, ++along.coordinatesOut;
        }
    }
    float lowest[4], highest[4];
    _mm_storeu_ps(lowest, low);
    _mm_storeu_ps(highest, high);
    bounds = MinMaxBounds(Vector3f(lowest[0], lowest[1], lowest[2]), Vector3f(highest[0], highest[1], highest[2]));
    return true;
}

// Elements of a size known here, so that each copy is a move of its own.
template <size_t Size>
void CopyElements(const uint8_t* in, uint32_t inStride, uint8_t* out, uint32_t outStride, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(out + size_t(i) * outStride, in + size_t(i) * inStride, Size);
}

// Set k from the source's set k, else its nearest lower set; components past the source's are 0. Sets 1 and 2
// take the instance's lightmap scale-offsets.
void WriteTexCoords(const CombineInstance& instance, const SourceChannels& source, int set, uint32_t dimension,
                    uint8_t* out, uint32_t outStride)
{
    const uint32_t count = source.count;
    float value[kMaxChannelDimension] = {};
    const uint8_t* in = source.coordinates[set];
    if (!in) {
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(out + size_t(i) * outStride, value, dimension * sizeof(float));
        return;
    }
    const uint32_t sourceDimension = source.coordinateDimension[set];
    const uint32_t inStride = source.coordinateStride[set];
    const Vector4f* scaleOffset = set == 1   ? &instance.lightmapScaleOffset
                                  : set == 2 ? &instance.realtimeLightmapScaleOffset
                                             : nullptr;
    if (scaleOffset && (dimension < 2 || IsIdentityScaleOffset(*scaleOffset)))
        scaleOffset = nullptr;
    if (!scaleOffset && sourceDimension == dimension) {
        switch (dimension) {
        case 2:
            return CopyElements<2 * sizeof(float)>(in, inStride, out, outStride, count);
        case 3:
            return CopyElements<3 * sizeof(float)>(in, inStride, out, outStride, count);
        case 4:
            return CopyElements<4 * sizeof(float)>(in, inStride, out, outStride, count);
        default:
            break;
        }
    }
    const uint32_t copied = std::min(sourceDimension, dimension) * sizeof(float);
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(value, in + size_t(i) * inStride, copied);
        if (scaleOffset) {
            value[0] = value[0] * scaleOffset->x + scaleOffset->z;
            value[1] = value[1] * scaleOffset->y + scaleOffset->w;
        }
        std::memcpy(out + size_t(i) * outStride, value, dimension * sizeof(float));
    }
}

void WriteColors(const SourceChannels& source, StrideIterator<uint32_t> out)
{
    const uint32_t count = source.count;
    StrideIterator<uint32_t> in = source.colors;
    if (!in.GetPointer()) {
        Fill(out, count, kWhite);
        return;
    }
    if (!source.colorsSwizzled) {
        Copy(in, count, out);
        return;
    }
    for (uint32_t i = 0; i < count; ++i, ++in, ++out)
        out.Set(SwapRedBlue(in.Get()));
}

bool CombinesBones(const CombineInstances& selected)
{
    for (const CombineInstance& instance : selected) {
        const MeshGeometryData& data = instance.mesh->GetSharedData();
        if (!data.skin.empty() && !data.bindPoses.empty())
            return true;
    }
    return false;
}

// An instance's sub-mesh as a triangle list, and which of its mesh's vertices the triangles name. Instances
// mostly repeat a mesh: the last one read is kept.
struct SourceTriangles
{
    const Mesh* mesh = nullptr;
    int subMesh = -1;
    dynamic_array<int32_t> triangles{kMemTempAlloc};
    // The same in 16 bits, in order and reversed.
    dynamic_array<uint16_t> forward{kMemTempAlloc}, reversed{kMemTempAlloc};
    dynamic_array<uint8_t> named{kMemTempAlloc};
    uint32_t distinct = 0;

    void Read(const CombineInstance& instance)
    {
        if (instance.mesh == mesh && instance.subMeshIndex == subMesh)
            return;
        mesh = instance.mesh;
        subMesh = instance.subMeshIndex;
        mesh->GetSubMeshTriangles(triangles, subMesh);
        named.resize_initialized(0, 0);
        named.resize_initialized(mesh->GetVertexCount(), 0);
        distinct = 0;
        const size_t count = triangles.size();
        forward.resize_uninitialized(count);
        reversed.resize_uninitialized(count);
        // The triangles name only vertices below the mesh's count, which is below 65536.
        for (size_t i = 0; i < count; ++i) {
            const int32_t index = triangles[i];
            forward[i] = reversed[count - 1 - i] = static_cast<uint16_t>(index);
            if (!named[size_t(index)]) {
                named[size_t(index)] = 1;
                ++distinct;
            }
        }
    }
};

// Step 3: the triangles rebased to the instance's vertices, reversed when its transform mirrors.
void AppendInstanceTriangles(const CombineInstance& instance, const SourceTriangles& source, uint32_t vertexOffset,
                             dynamic_array<uint16_t>& out)
{
    const dynamic_array<uint16_t>& triangles =
        UpperDeterminant(instance.transform) < 0.0f ? source.reversed : source.forward;
    const size_t first = out.size();
    const size_t count = triangles.size();
    out.resize_uninitialized(first + count);
    uint16_t* written = out.data() + first;
    const uint16_t* read = triangles.data();
    // The combined vertex count was checked against the 16-bit range.
    const uint16_t offset = static_cast<uint16_t>(vertexOffset);
    for (size_t i = 0; i < count; ++i)
        written[i] = static_cast<uint16_t>(read[i] + offset);
}

void SetTriangles(Mesh& target, const dynamic_array<uint16_t>& indices, int subMesh)
{
    // The bounds are recalculated once everything is set.
    target.SetIndicesComplex(indices.data(), indices.size(), subMesh, kPrimitiveTriangles,
                             kMeshIndices16Bit | kMeshIndicesKeepBounds);
}
} // namespace

namespace {
// Step 3's vertices; the bounds of each instance's positions go to instanceBounds, for the bounds of step 4.
bool WriteCombinedVertices(const CombineInstances& selected, const char* targetName, Mesh& target, bool useMatrices,
                           dynamic_array<MinMaxBounds>& instanceBounds)
{
    uint32_t vertexCount = 0;
    for (const CombineInstance& instance : selected)
        vertexCount += instance.mesh->GetVertexCount();
    uint32_t addedSets = 0;
    const uint32_t mask = CombinedChannelMask(selected, addedSets);
    const VertexChannelFormats formats = CombinedFormats(selected, mask, addedSets);
    const bool bones = CombinesBones(selected);

    // Every channel in the combined formats, whatever the target held before; each is written whole below.
    if (!target.ClearForNewVertices(vertexCount, mask, formats, target.GetStreamsLayout())) {
        Report(FormatString("Cannot combine into mesh %s: its %u vertices could not be made", targetName, vertexCount),
               kReportError, target);
        return false;
    }
    target.SetChangeFlags(target.GetChangeFlags() & ~kMeshColorsSwizzled);

    const VertexData& data = target.GetVertexData();
    const StrideIterator<Vector3f> positions = target.GetVertexBegin(), normals = target.GetNormalBegin();
    const StrideIterator<Vector4f> tangents = target.GetTangentBegin();
    const StrideIterator<uint32_t> colors = target.GetColorBegin();
    StrideIterator<uint8_t> coordinates[kTexCoordSets] = {{nullptr, 0}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}};
    for (int set = 0; set < kTexCoordSets; ++set) {
        if (!(mask & (1u << TexCoordChannel(set))))
            continue;
        uint32_t stride = 0;
        uint8_t* first = data.GetChannelData(TexCoordChannel(set), 0, stride);
        coordinates[set] = StrideIterator<uint8_t>(first, stride);
    }
    const bool directions = (mask & ((1u << kShaderChannelNormal) | (1u << kShaderChannelTangent))) != 0;
    instanceBounds.resize_uninitialized(selected.size());
    SourceChannels source;
    uint32_t offset = 0;
    for (size_t n = 0; n < selected.size(); ++n) {
        const CombineInstance& instance = selected[n];
        source.Read(instance, mask);
        const DirectionMatrices matrices =
            useMatrices && directions ? DirectionMatricesOf(instance.transform) : DirectionMatrices{};
        const DirectionMatrices* transform = useMatrices ? &matrices : nullptr;
        MinMaxBounds& bounds = instanceBounds[n] = MinMaxBounds();
        // RGBA colours and a first set of two components, each as stored, go along in the one pass.
        CopiedAlong along;
        if ((mask & (1u << kShaderChannelColor)) && source.colors.GetPointer() && !source.colorsSwizzled) {
            along.colorsIn = source.colors;
            along.colorsOut = colors + offset;
        }
        if (coordinates[0].GetPointer() && source.coordinates[0] && source.coordinateDimension[0] == 2 &&
            formats.channels[TexCoordChannel(0)].dimension == 2) {
            along.coordinatesIn =
                StrideIterator<uint64_t>(const_cast<uint8_t*>(source.coordinates[0]), source.coordinateStride[0]);
            along.coordinatesOut =
                StrideIterator<uint64_t>((coordinates[0] + offset).GetPointer(), coordinates[0].GetStride());
        }
        bool movedAlong = useMatrices && WriteMovedGeometry(source, instance.transform, matrices, positions + offset,
                                                            normals + offset, tangents + offset, along, bounds);
        if (!movedAlong) {
            bounds = WritePositions(source, useMatrices ? &instance.transform : nullptr, positions + offset);
            if (mask & (1u << kShaderChannelNormal))
                WriteNormals(source, transform, normals + offset);
            if (mask & (1u << kShaderChannelTangent))
                WriteTangents(source, transform, tangents + offset);
        }
        for (int set = 0; set < kTexCoordSets; ++set) {
            const StrideIterator<uint8_t> out = coordinates[set] + offset;
            if (out.GetPointer() && !(set == 0 && movedAlong && along.coordinatesOut.GetPointer()))
                WriteTexCoords(instance, source, set, formats.channels[TexCoordChannel(set)].dimension,
                               out.GetPointer(), uint32_t(out.GetStride()));
        }
        if ((mask & (1u << kShaderChannelColor)) && !(movedAlong && along.colorsOut.GetPointer()))
            WriteColors(source, colors + offset);
        offset += source.count;
    }
    target.SwizzleColorsForDevice(true);
    if (bones)
        CombineBoneWeights(selected, target);
    return true;
}

// Step 3's indices, and the bounds of each sub-mesh from the vertices its indices name: an instance whose
// triangles name all its vertices adds the bounds of its positions.
void WriteCombinedIndices(const CombineInstances& selected, Mesh& target, bool mergeSubMeshes,
                          const dynamic_array<MinMaxBounds>* instanceBounds)
{
    SourceTriangles source;
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    const StrideIterator<Vector3f> positions = target.GetVertexBegin();
    MinMaxBounds bounds;
    bool anyNamed = false;
    const auto addInstance = [&](size_t n, uint32_t vertexOffset) {
        source.Read(selected[n]);
        AppendInstanceTriangles(selected[n], source, vertexOffset, indices);
        if (!instanceBounds)
            return;
        anyNamed |= source.distinct != 0;
        const uint32_t vertices = selected[n].mesh->GetVertexCount();
        if (source.distinct == vertices) {
            Merge(bounds, (*instanceBounds)[n]);
            return;
        }
        for (uint32_t v = 0; v < vertices; ++v)
            if (source.named[v])
                Encapsulate(bounds, positions[vertexOffset + v]);
    };
    const auto setBounds = [&](int subMesh) {
        if (!instanceBounds)
            return;
        target.GetSharedData().subMeshes[size_t(subMesh)].localAABB =
            anyNamed ? bounds.ToAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        bounds = MinMaxBounds();
        anyNamed = false;
    };
    uint32_t vertexOffset = 0;
    if (mergeSubMeshes) {
        target.SetSubMeshCount(1, false);
        for (size_t n = 0; n < selected.size(); ++n) {
            addInstance(n, vertexOffset);
            vertexOffset += selected[n].mesh->GetVertexCount();
        }
        SetTriangles(target, indices, 0);
        setBounds(0);
        return;
    }
    target.SetSubMeshCount(static_cast<int>(std::min<size_t>(selected.size(), INT32_MAX)), false);
    for (size_t n = 0; n < selected.size(); ++n) {
        indices.resize_uninitialized(0);
        addInstance(n, vertexOffset);
        vertexOffset += selected[n].mesh->GetVertexCount();
        SetTriangles(target, indices, static_cast<int>(n));
        if (int(n) < target.GetSubMeshCount())
            setBounds(int(n));
    }
}
} // namespace

bool CombineMeshVertices(const CombineInstances& selected, const char* targetName, Mesh& target, bool useMatrices)
{
    dynamic_array<MinMaxBounds> instanceBounds(kMemTempAlloc);
    return WriteCombinedVertices(selected, targetName, target, useMatrices, instanceBounds);
}

void CombineBoneWeights(const CombineInstances& selected, Mesh& target)
{
    size_t poseCount = 0;
    for (const CombineInstance& instance : selected)
        poseCount += instance.mesh->GetSharedData().bindPoses.size();
    dynamic_array<BoneInfluence> weights(kMemTempAlloc);
    weights.resize_initialized(target.GetVertexCount(), BoneInfluence{});
    dynamic_array<Matrix4x4f> poses(kMemTempAlloc);
    poses.resize_uninitialized(poseCount);
    dynamic_array<uint32_t>& hashes = target.GetBoneNameHashes();
    hashes.resize_initialized(poseCount, 0u);

    size_t vertexOffset = 0;
    size_t poseOffset = 0;
    for (const CombineInstance& instance : selected) {
        const Mesh& mesh = *instance.mesh;
        const MeshGeometryData& data = mesh.GetSharedData();
        const size_t vertices = mesh.GetVertexCount();
        // Stored skins need not hold one entry per vertex: the rest keep zero weights.
        const size_t influenced = std::min(vertices, data.skin.size());
        for (size_t i = 0; i < influenced; ++i) {
            BoneInfluence influence = data.skin[i];
            // Indices come from game data: wrapping arithmetic, never signed overflow.
            for (int32_t& bone : influence.boneIndex)
                bone = static_cast<int32_t>(static_cast<uint32_t>(bone) + static_cast<uint32_t>(poseOffset));
            weights[vertexOffset + i] = influence;
        }
        const size_t ownPoses = data.bindPoses.size();
        std::copy(data.bindPoses.begin(), data.bindPoses.end(), poses.begin() + poseOffset);
        const dynamic_array<uint32_t>& ownHashes = mesh.GetBoneNameHashes();
        if (ownHashes.size() == ownPoses)
            std::copy(ownHashes.begin(), ownHashes.end(), hashes.begin() + poseOffset);
        vertexOffset += vertices;
        poseOffset += ownPoses;
    }
    target.SetBindposes(poses.data(), poses.size());
    target.SetBoneWeights(weights.data(), weights.size());
    target.SetRootBoneNameHash(selected.empty() ? 0 : selected[0].mesh->GetRootBoneNameHash());
}

void CombineMeshIndices(const CombineInstances& selected, Mesh& target, bool mergeSubMeshes)
{
    WriteCombinedIndices(selected, target, mergeSubMeshes, nullptr);
    for (int i = 0; i < target.GetSubMeshCount(); ++i)
        target.RecalculateSubMeshBounds(i);
}

namespace {
// The combined vertex count, reported when a 16-bit index could not name every vertex.
bool FitsSixteenBitIndices(const CombineInstances& selected, const Mesh& target)
{
    uint64_t vertexCount = 0;
    for (const CombineInstance& instance : selected)
        vertexCount += instance.mesh->GetVertexCount();
    if (vertexCount <= kMaxCombinedVertexCount)
        return true;
    Report(FormatString("Cannot combine %llu vertices into mesh %s: a mesh holds at most %llu",
                        static_cast<unsigned long long>(vertexCount), target.GetName(),
                        static_cast<unsigned long long>(kMaxCombinedVertexCount)),
           kReportError, target);
    return false;
}
} // namespace

bool CombineMeshVerticesForStaticBatching(const CombineInstance* instances, size_t count, const char* targetName,
                                          Mesh& target)
{
    CombineInstances selected(kMemTempAlloc);
    if (!SelectInstances(instances, count, target, selected) || !FitsSixteenBitIndices(selected, target))
        return false;
    target.SetName(targetName);
    return CombineMeshVertices(selected, targetName, target, true);
}

void CombineMeshIndicesForStaticBatching(const CombineInstance* instances, size_t count, Mesh& target)
{
    // The indices are 16-bit, so a target beyond that range could not be named by them.
    if (target.GetVertexCount() > kMaxCombinedVertexCount) {
        Report(FormatString("Static batching: mesh %s has more vertices than 16-bit indices name", target.GetName()),
               kReportError, target);
        return;
    }
    CombineInstances selected(kMemTempAlloc);
    if (!SelectInstances(instances, count, target, selected))
        return;
    target.SetSubMeshCount(static_cast<int>(std::min<size_t>(selected.size(), INT32_MAX)), false);
    SourceTriangles source;
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    const uint64_t targetVertices = target.GetVertexCount();
    for (size_t n = 0; n < selected.size() && int(n) < target.GetSubMeshCount(); ++n) {
        const CombineInstance& instance = selected[n];
        // Offsets come from scripts: the instance's vertices must lie inside the combined ones.
        if (instance.vertexOffset < 0 ||
            uint64_t(instance.vertexOffset) + instance.mesh->GetVertexCount() > targetVertices) {
            Report(FormatString("Static batching: vertex offset %d of mesh %s lies outside the %llu combined vertices",
                                instance.vertexOffset, instance.mesh->GetName(),
                                static_cast<unsigned long long>(targetVertices)),
                   kReportWarning, target);
            continue;
        }
        indices.resize_uninitialized(0);
        source.Read(instance);
        AppendInstanceTriangles(instance, source, uint32_t(instance.vertexOffset), indices);
        SetTriangles(target, indices, static_cast<int>(n));
    }
    target.RecalculateBounds();
}

void CombineMeshes(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes, bool useMatrices)
{
    if (!target.IsReadable()) {
        Report(FormatString("Cannot combine into mesh that does not allow access: %s", target.GetName()), kReportError,
               target);
        return;
    }
    CombineInstances selected(kMemTempAlloc);
    if (!SelectInstances(instances, count, target, selected))
        return;
    // Indices are 16-bit: more vertices would be named by indices that wrapped around.
    if (!FitsSixteenBitIndices(selected, target))
        return;
    const EngineString name = target.GetName();
    dynamic_array<MinMaxBounds> instanceBounds(kMemTempAlloc);
    if (!WriteCombinedVertices(selected, name.c_str(), target, useMatrices, instanceBounds))
        return;
    // The bounds come from the positions as they are written, as a recalculation would make them.
    WriteCombinedIndices(selected, target, mergeSubMeshes, &instanceBounds);
    MinMaxBounds bounds;
    for (const MinMaxBounds& own : instanceBounds)
        Merge(bounds, own);
    target.SetBounds(target.GetVertexCount() != 0 ? bounds.ToAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    target.FormatVertices();
}
