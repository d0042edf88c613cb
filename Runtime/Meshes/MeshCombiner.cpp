#include "Runtime/Meshes/MeshCombiner.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Matrix3x3f.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cstring>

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

// Scratch arrays reused by every instance.
struct CombineScratch
{
    dynamic_array<Vector3f> vectors{kMemTempAlloc};
    dynamic_array<Vector4f> tangents{kMemTempAlloc};
    dynamic_array<float> coordinates{kMemTempAlloc};
    dynamic_array<PackedColor32> colors{kMemTempAlloc};
};

void WritePositions(const CombineInstance& instance, bool useMatrices, StrideIterator<Vector3f> out,
                    CombineScratch& scratch)
{
    const uint32_t count = instance.mesh->GetVertexCount();
    const Mesh& source = ChannelSource(instance, kShaderChannelVertex);
    StrideIterator<Vector3f> in = FloatChannel(source, kShaderChannelVertex, &Mesh::GetVertices, scratch.vectors);
    if (!in.GetPointer()) {
        Fill(out, count, Vector3f(0, 0, 0));
        return;
    }
    if (!useMatrices) {
        Copy(in, count, out);
        return;
    }
    const Matrix4x4f& m = instance.transform;
    for (uint32_t i = 0; i < count; ++i, ++in, ++out)
        out.Set(m.MultiplyPoint3(in.Get()));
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

void WriteNormals(const CombineInstance& instance, const DirectionMatrices* matrices, StrideIterator<Vector3f> out,
                  CombineScratch& scratch)
{
    const uint32_t count = instance.mesh->GetVertexCount();
    const Mesh& source = ChannelSource(instance, kShaderChannelNormal);
    StrideIterator<Vector3f> in = FloatChannel(source, kShaderChannelNormal, &Mesh::GetNormals, scratch.vectors);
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
            out.Set(NormalisedOrZero(m.MultiplyVector3(in.Get())));
    } else {
        for (uint32_t i = 0; i < count; ++i, ++in, ++out)
            out.Set(m.MultiplyVector3(in.Get()));
    }
}

void WriteTangents(const CombineInstance& instance, const DirectionMatrices* matrices, StrideIterator<Vector4f> out,
                   CombineScratch& scratch)
{
    const uint32_t count = instance.mesh->GetVertexCount();
    const Mesh& source = ChannelSource(instance, kShaderChannelTangent);
    StrideIterator<Vector4f> in = FloatChannel(source, kShaderChannelTangent, &Mesh::GetTangents, scratch.tangents);
    if (!in.GetPointer()) {
        Fill(out, count, Vector4f(1, 0, 0, 1));
        return;
    }
    if (!matrices) {
        Copy(in, count, out);
        return;
    }
    const Matrix3x3f& m = matrices->tangents;
    for (uint32_t i = 0; i < count; ++i, ++in, ++out) {
        const Vector4f tangent = in.Get();
        Vector3f direction = m.MultiplyVector3(Vector3f(tangent.x, tangent.y, tangent.z));
        if (matrices->normalise)
            direction = NormalisedOrZero(direction);
        out.Set(Vector4f(direction.x, direction.y, direction.z, tangent.w));
    }
}

// Set k from the source's set k, else its nearest lower set; components past the source's are 0.
void WriteTexCoords(const CombineInstance& instance, int set, uint32_t dimension, uint8_t* out, uint32_t outStride,
                    CombineScratch& scratch)
{
    const uint32_t count = instance.mesh->GetVertexCount();
    const Mesh& source = ChannelSource(instance, TexCoordChannel(set));
    int from = set;
    while (from >= 0 && !source.GetVertexData().HasChannel(TexCoordChannel(from)))
        --from;
    float value[kMaxChannelDimension] = {};
    if (from < 0) {
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(out + size_t(i) * outStride, value, dimension * sizeof(float));
        return;
    }
    const VertexData& data = source.GetVertexData();
    const ChannelInfo& info = data.GetChannel(TexCoordChannel(from));
    const uint32_t sourceDimension = std::min<uint32_t>(info.dimension, kMaxChannelDimension);
    const uint8_t* in = nullptr;
    uint32_t inStride = 0;
    if (info.format == kChannelFormatFloat)
        in = data.GetChannelData(TexCoordChannel(from), 0, inStride);
    if (!in) {
        scratch.coordinates.resize_initialized(size_t(count) * sourceDimension, 0.0f);
        source.GetUVs(from, scratch.coordinates.data(), int(sourceDimension));
        in = reinterpret_cast<const uint8_t*>(scratch.coordinates.data());
        inStride = sourceDimension * sizeof(float);
    }
    const Vector4f* scaleOffset = set == 1   ? &instance.lightmapScaleOffset
                                  : set == 2 ? &instance.realtimeLightmapScaleOffset
                                             : nullptr;
    if (scaleOffset && (dimension < 2 || IsIdentityScaleOffset(*scaleOffset)))
        scaleOffset = nullptr;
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

void WriteColors(const CombineInstance& instance, StrideIterator<uint32_t> out, CombineScratch& scratch)
{
    const uint32_t count = instance.mesh->GetVertexCount();
    const Mesh& source = ChannelSource(instance, kShaderChannelColor);
    if (!source.GetVertexData().HasChannel(kShaderChannelColor)) {
        Fill(out, count, kWhite);
        return;
    }
    scratch.colors.resize_initialized(count, PackedColor32{});
    source.GetColors32(scratch.colors.data());
    const uint32_t* colors = reinterpret_cast<const uint32_t*>(scratch.colors.data());
    for (uint32_t i = 0; i < count; ++i, ++out)
        out.Set(colors[i]);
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

// Step 3: the triangles of one instance's sub-mesh rebased to its vertices, reversed when its transform mirrors.
void AppendInstanceTriangles(const CombineInstance& instance, uint32_t vertexOffset, dynamic_array<int32_t>& triangles,
                             dynamic_array<uint16_t>& out)
{
    instance.mesh->GetSubMeshTriangles(triangles, instance.subMeshIndex);
    const size_t first = out.size();
    out.resize_uninitialized(first + triangles.size());
    uint16_t* written = out.data() + first;
    const size_t count = triangles.size();
    // The combined vertex count was checked against the 16-bit range.
    if (UpperDeterminant(instance.transform) < 0.0f) {
        for (size_t i = 0; i < count; ++i)
            written[i] = static_cast<uint16_t>(uint32_t(triangles[count - 1 - i]) + vertexOffset);
    } else {
        for (size_t i = 0; i < count; ++i)
            written[i] = static_cast<uint16_t>(uint32_t(triangles[i]) + vertexOffset);
    }
}

void SetTriangles(Mesh& target, const dynamic_array<uint16_t>& indices, int subMesh)
{
    // The bounds are recalculated once everything is set.
    target.SetIndicesComplex(indices.data(), indices.size(), subMesh, kPrimitiveTriangles,
                             kMeshIndices16Bit | kMeshIndicesKeepBounds);
}
} // namespace

bool CombineMeshVertices(const CombineInstances& selected, const char* targetName, Mesh& target, bool useMatrices)
{
    uint32_t vertexCount = 0;
    for (const CombineInstance& instance : selected)
        vertexCount += instance.mesh->GetVertexCount();
    uint32_t addedSets = 0;
    const uint32_t mask = CombinedChannelMask(selected, addedSets);
    const VertexChannelFormats formats = CombinedFormats(selected, mask, addedSets);
    const bool bones = CombinesBones(selected);

    target.Clear(true);
    // Every channel is made anew in the combined formats, whatever the target held before.
    if (!target.ResizeVertices(vertexCount, mask, mask, formats, target.GetStreamsLayout())) {
        Report(FormatString("Cannot combine into mesh %s: its %u vertices could not be made", targetName, vertexCount),
               kReportError, target);
        return false;
    }
    target.SetChangeFlags(target.GetChangeFlags() & ~kMeshColorsSwizzled);

    const VertexData& data = target.GetVertexData();
    CombineScratch scratch;
    uint32_t offset = 0;
    for (const CombineInstance& instance : selected) {
        WritePositions(instance, useMatrices, target.GetVertexBegin() + offset, scratch);
        const bool directions = (mask & ((1u << kShaderChannelNormal) | (1u << kShaderChannelTangent))) != 0;
        const DirectionMatrices matrices =
            useMatrices && directions ? DirectionMatricesOf(instance.transform) : DirectionMatrices{};
        const DirectionMatrices* transform = useMatrices ? &matrices : nullptr;
        if (mask & (1u << kShaderChannelNormal))
            WriteNormals(instance, transform, target.GetNormalBegin() + offset, scratch);
        if (mask & (1u << kShaderChannelTangent))
            WriteTangents(instance, transform, target.GetTangentBegin() + offset, scratch);
        for (int set = 0; set < kTexCoordSets; ++set) {
            const int channel = TexCoordChannel(set);
            if (!(mask & (1u << channel)))
                continue;
            uint32_t stride = 0;
            uint8_t* out = data.GetChannelData(channel, offset, stride);
            if (out)
                WriteTexCoords(instance, set, formats.channels[channel].dimension, out, stride, scratch);
        }
        if (mask & (1u << kShaderChannelColor))
            WriteColors(instance, target.GetColorBegin() + offset, scratch);
        offset += instance.mesh->GetVertexCount();
    }
    target.SwizzleColorsForDevice(true);
    if (bones)
        CombineBoneWeights(selected, target);
    return true;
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
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    uint32_t vertexOffset = 0;
    if (mergeSubMeshes) {
        target.SetSubMeshCount(1, false);
        for (const CombineInstance& instance : selected) {
            AppendInstanceTriangles(instance, vertexOffset, triangles, indices);
            vertexOffset += instance.mesh->GetVertexCount();
        }
        SetTriangles(target, indices, 0);
        return;
    }
    target.SetSubMeshCount(static_cast<int>(std::min<size_t>(selected.size(), INT32_MAX)), false);
    for (size_t n = 0; n < selected.size(); ++n) {
        indices.resize_uninitialized(0);
        AppendInstanceTriangles(selected[n], vertexOffset, triangles, indices);
        vertexOffset += selected[n].mesh->GetVertexCount();
        SetTriangles(target, indices, static_cast<int>(n));
    }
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
    uint64_t vertexCount = 0;
    for (const CombineInstance& instance : selected)
        vertexCount += instance.mesh->GetVertexCount();
    // Indices are 16-bit: more vertices would be named by indices that wrapped around.
    if (vertexCount > kMaxCombinedVertexCount) {
        Report(FormatString("Cannot combine %llu vertices into mesh %s: a mesh holds at most %llu",
                            static_cast<unsigned long long>(vertexCount), target.GetName(),
                            static_cast<unsigned long long>(kMaxCombinedVertexCount)),
               kReportError, target);
        return;
    }
    const EngineString name = target.GetName();
    if (!CombineMeshVertices(selected, name.c_str(), target, useMatrices))
        return;
    CombineMeshIndices(selected, target, mergeSubMeshes);
    target.RecalculateBounds();
    target.FormatVertices();
}
