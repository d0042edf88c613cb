#pragma once

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Tests/Support/ParticleRenderFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Meshes with known vertices for mesh-mode renderers: vertex v at (v, 0, 0) with normal (0, 0, 1), colour
// (10, 100, 255, 0), tangent (1, 0, 0, -1) and texture coordinates (0.25, 0.5, 0.75, 1) cut to each channel's
// dimension.
class MeshParticleTest : public ParticleRenderPreparationTest
{
protected:
    void RegisterMoreClassCallbacks() override
    {
        ParticleRenderPreparationTest::RegisterMoreClassCallbacks();
        RegisterMeshClassCallbacks();
    }

    // channelMask bits as the vertex channels; texCoordDimension applies to every texture-coordinate channel.
    Mesh* MakeVertexMesh(uint32_t vertexCount, uint32_t channelMask, std::vector<uint16_t> indices,
                         uint8_t texCoordDimension = 2)
    {
        auto* mesh = Produce<Mesh>();
        VertexChannelFormats formats = kDefaultChannelFormats;
        for (int k = 0; k < 4; ++k)
            formats.channels[kShaderChannelTexCoord0 + k].dimension = texCoordDimension;
        VertexData& vertices = mesh->GetVertexData();
        EXPECT_TRUE(vertices.Resize(vertexCount, channelMask, 0, kDefaultStreamsLayout, formats));
        const float texCoord[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        const float tangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
        const uint8_t color[4] = {10, 100, 255, 0};
        for (uint32_t v = 0; v < vertexCount; ++v) {
            const float position[3] = {float(v), 0.0f, 0.0f};
            const float normal[3] = {0.0f, 0.0f, 1.0f};
            Write(vertices, kShaderChannelVertex, v, position, sizeof(position));
            Write(vertices, kShaderChannelNormal, v, normal, sizeof(normal));
            Write(vertices, kShaderChannelColor, v, color, sizeof(color));
            Write(vertices, kShaderChannelTangent, v, tangent, sizeof(tangent));
            for (int k = 0; k < 4; ++k)
                Write(vertices, kShaderChannelTexCoord0 + k, v, texCoord, texCoordDimension * sizeof(float));
        }
        MeshGeometryData& data = mesh->GetSharedData();
        data.indexBuffer.resize_initialized(indices.size() * sizeof(uint16_t), 0);
        if (!indices.empty())
            std::memcpy(data.indexBuffer.data(), indices.data(), indices.size() * sizeof(uint16_t));
        data.subMeshes[0].topology = kPrimitiveTriangles;
        data.subMeshes[0].indexCount = static_cast<uint32_t>(indices.size());
        data.subMeshes[0].vertexCount = vertexCount;
        return mesh;
    }

    // Triangles (k, k + 1, k + 2) over the first vertices.
    static std::vector<uint16_t> Fan(uint32_t triangles)
    {
        std::vector<uint16_t> indices;
        for (uint32_t t = 0; t < triangles; ++t)
            indices.insert(indices.end(), {uint16_t(t), uint16_t(t + 1), uint16_t(t + 2)});
        return indices;
    }

    // A renderer in mesh mode over count particles (see FillRow), its slots holding the meshes (null: empty).
    ParticleSystemRenderer& MakeMeshRenderer(uint32_t count, std::vector<Mesh*> meshes)
    {
        ParticleSystemRenderer& renderer = MakeRenderer(count);
        renderer.GetSettings().renderMode = ParticleRendererSettings::kMesh;
        for (size_t slot = 0; slot < meshes.size(); ++slot)
            renderer.SetMeshReference(int(slot), PPtr<Mesh>(meshes[slot] ? meshes[slot]->GetInstanceID() : 0));
        renderer.UpdateMeshCache();
        return renderer;
    }

    static void Write(VertexData& vertices, int channel, uint32_t vertex, const void* value, size_t bytes)
    {
        uint32_t stride = 0;
        if (uint8_t* at = vertices.GetChannelData(channel, vertex, stride))
            std::memcpy(at, value, bytes);
    }
};
