#include "Runtime/Meshes/BlendShapes.h"

#include "Runtime/Foundation/Hash/CRC32.h"

#include <algorithm>
#include <cstring>

const char* BlendShapeData::GetChannelName(int index) const
{
    if (index < 0 || size_t(index) >= channels.size())
        return "";
    return channels[size_t(index)].name.c_str();
}

int BlendShapeData::GetChannelIndex(const char* name) const
{
    for (size_t index = 0; index < channels.size(); ++index)
        if (std::strcmp(channels[index].name.c_str(), name) == 0)
            return int(index);
    return -1;
}

int BlendShapeData::GetChannelIndexByHash(uint32_t hash) const
{
    for (size_t index = 0; index < channels.size(); ++index)
        if (channels[index].nameHash == hash)
            return int(index);
    return -1;
}

void BlendShapeData::Clear()
{
    vertices.clear_dealloc();
    shapes.clear_dealloc();
    channels.clear();
    fullWeights.clear_dealloc();
}

void InitBlendShapeChannel(const char* name, int frameIndex, int frameCount, MeshBlendShapeChannel& channel)
{
    channel.name.Set(name, kMemDynamicArray);
    channel.nameHash = ComputeStringCRC32(name);
    channel.frameIndex = frameIndex;
    channel.frameCount = frameCount;
}

namespace {
bool Counts(const Vector3f* deltas, uint32_t index)
{
    return deltas && Magnitude(deltas[index]) > kBlendShapeDeltaEpsilon;
}
} // namespace

void BuildBlendShapeFrame(const Vector3f* vertices, const Vector3f* normals, const Vector3f* tangents,
                          BlendShapeData& data, MeshBlendShape& frame, uint32_t vertexCount)
{
    frame.firstVertex = uint32_t(data.vertices.size());
    frame.hasNormals = false;
    frame.hasTangents = false;
    data.vertices.reserve(data.vertices.size() + vertexCount);
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const bool normal = Counts(normals, i);
        const bool tangent = Counts(tangents, i);
        frame.hasNormals = frame.hasNormals || normal;
        frame.hasTangents = frame.hasTangents || tangent;
        if (!Counts(vertices, i) && !normal && !tangent)
            continue;
        BlendShapeVertex stored;
        stored.vertex = vertices ? vertices[i] : zero;
        stored.normal = normals ? normals[i] : zero;
        stored.tangent = tangents ? tangents[i] : zero;
        stored.index = i;
        data.vertices.push_back(stored);
    }
    frame.vertexCount = uint32_t(data.vertices.size() - frame.firstVertex);
}

void ExpandBlendShapeFrame(Vector3f* vertices, Vector3f* normals, Vector3f* tangents, const BlendShapeData& data,
                           const MeshBlendShape& frame, uint32_t vertexCount)
{
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    for (Vector3f* out : {vertices, normals, tangents})
        if (out)
            std::fill(out, out + vertexCount, zero);
    const size_t first = std::min<size_t>(frame.firstVertex, data.vertices.size());
    const size_t end = std::min<size_t>(first + frame.vertexCount, data.vertices.size());
    for (size_t i = first; i < end; ++i) {
        const BlendShapeVertex& stored = data.vertices[i];
        if (stored.index >= vertexCount)
            continue;
        if (vertices)
            vertices[stored.index] = stored.vertex;
        if (normals && frame.hasNormals)
            normals[stored.index] = stored.normal;
        if (tangents && frame.hasTangents)
            tangents[stored.index] = stored.tangent;
    }
}

BlendShapeFrameResult AddBlendShapeFrame(BlendShapeData& data, const char* name, float weight, const Vector3f* vertices,
                                         const Vector3f* normals, const Vector3f* tangents, uint32_t vertexCount)
{
    uint64_t frame = 0;
    int shape = -1;
    if (!data.channels.empty()) {
        const int last = int(data.channels.size()) - 1;
        const MeshBlendShapeChannel& tail = data.channels.back();
        const int found = data.GetChannelIndex(name);
        if (found >= 0 && found != last)
            return BlendShapeFrameResult::kNameNotLast;
        const uint64_t frames = std::min(data.shapes.size(), data.fullWeights.size());
        if (tail.frameIndex < 0 || tail.frameCount < 0 ||
            uint64_t(tail.frameIndex) + uint64_t(tail.frameCount) > frames)
            return BlendShapeFrameResult::kFramesInconsistent;
        frame = uint64_t(tail.frameIndex) + uint64_t(tail.frameCount);
        if (found == last) {
            shape = last;
            if (tail.frameCount > 0 && data.fullWeights[frame - 1] >= weight)
                return BlendShapeFrameResult::kWeightNotAbove;
        }
    }
    // A frame index is an int32 where it is stored.
    if (frame >= uint64_t(INT32_MAX))
        return BlendShapeFrameResult::kFramesInconsistent;
    if (shape < 0) {
        data.channels.emplace_back();
        InitBlendShapeChannel(name, int(frame), 1, data.channels.back());
    } else {
        InitBlendShapeChannel(name, data.channels[size_t(shape)].frameIndex,
                              data.channels[size_t(shape)].frameCount + 1, data.channels[size_t(shape)]);
    }
    const size_t frames = std::max<size_t>(size_t(frame) + 1, data.shapes.size());
    data.shapes.resize_initialized(frames, MeshBlendShape{});
    data.fullWeights.resize_initialized(std::max<size_t>(size_t(frame) + 1, data.fullWeights.size()), 0.0f);
    BuildBlendShapeFrame(vertices, normals, tangents, data, data.shapes[size_t(frame)], vertexCount);
    data.fullWeights[size_t(frame)] = weight;
    return BlendShapeFrameResult::kAdded;
}
