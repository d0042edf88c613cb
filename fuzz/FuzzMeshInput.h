#pragma once

#include "fuzz/FuzzSupport.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"

#include <cstring>

// A mesh of one or two sub-meshes whose range and indices come from the input, with vertices in the chosen
// channels and forms (positions on a small grid when they are floats).
inline Mesh* MakeFuzzMesh(FuzzInput& input, size_t maxIndexBytes, size_t maxVertices)
{
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(Mesh::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    MeshGeometryData& data = mesh->GetSharedData();
    SubMesh& subMesh = data.subMeshes[0];
    subMesh.topology = static_cast<int32_t>(input.TakeSize(3));
    // Even, as the mesh loader keeps every stored range; the count may still run past the buffer.
    subMesh.firstByte = static_cast<uint32_t>(input.TakeSize(maxIndexBytes)) & ~1u;
    subMesh.indexCount = static_cast<uint32_t>(input.TakeSize(0xFFFF));
    if (input.TakeFlag())
        data.subMeshes.emplace_back();
    // Vertices in the chosen channels; texture coordinates of 1 to 4 components; positions as halves or floats.
    const uint32_t vertexCount = static_cast<uint32_t>(input.TakeSize(maxVertices));
    const uint32_t channels = static_cast<uint32_t>(input.TakeSize(kAllVertexChannelsMask));
    VertexChannelFormats formats = kDefaultChannelFormats;
    const uint8_t texCoordDimension = static_cast<uint8_t>(1 + input.TakeSize(3));
    for (int k = 0; k < 4; ++k)
        formats.channels[kShaderChannelTexCoord0 + k].dimension = texCoordDimension;
    if (input.TakeFlag())
        formats.channels[kShaderChannelVertex].format = kChannelFormatHalf;
    VertexData& vertices = data.vertexData;
    if (vertices.Resize(vertexCount, channels, 0, kDefaultStreamsLayout, formats)) {
        vertices.FillChannelDefaults(0, vertexCount, channels);
        for (uint32_t v = 0; v < vertexCount && formats.channels[kShaderChannelVertex].format == kChannelFormatFloat;
             ++v) {
            uint32_t stride = 0;
            if (uint8_t* at = vertices.GetChannelData(kShaderChannelVertex, v, stride)) {
                const float position[3] = {static_cast<float>(v % 7), static_cast<float>(v % 5), 0.0f};
                std::memcpy(at, position, sizeof(position));
            }
        }
    }
    const size_t wanted = input.TakeSize(maxIndexBytes);
    const size_t bytes = wanted < input.RestSize() ? wanted : input.RestSize();
    data.indexBuffer.assign(input.Rest(), input.Rest() + bytes);
    input.Skip(bytes);
    mesh->SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 2)));
    return mesh;
}

