#pragma once

#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainMaterials.h"
#include "Runtime/Terrain/Tests/Trees/TreeFixture.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstring>
#include <vector>

// Terrains with detail prototypes: textured quads over small textures, or prefab meshes.
class DetailTest : public TreeTest
{
protected:
    void RegisterExtraClasses() override
    {
        TreeTest::RegisterExtraClasses();
        RegisterTextureClassCallbacks();
    }

    Texture2D* MakeTexture(int width = 4, int height = 8)
    {
        auto* texture = Produce<Texture2D>();
        texture->InitTexture(width, height, kTexFormatARGB32, 0);
        std::vector<PackedColor32> pixels(size_t(width) * size_t(height), PackedColor32(40, 200, 40, 255));
        texture->SetPixels32Block(0, 0, width, height, 0, pixels.data());
        return texture;
    }

    static DetailPrototype QuadPrototype(Texture2D* texture, int renderMode = kDetailBillboard)
    {
        DetailPrototype prototype;
        prototype.prototypeTexture = PPtr<Texture2D>(texture ? texture->GetInstanceID() : 0);
        prototype.renderMode = renderMode;
        return prototype;
    }

    static DetailPrototype MeshPrototype(GameObject* prefab, int renderMode = kDetailMeshGrass)
    {
        DetailPrototype prototype;
        prototype.prototype = PPtr<GameObject>(prefab ? prefab->GetInstanceID() : 0);
        prototype.usePrototypeMesh = 1;
        prototype.renderMode = renderMode;
        return prototype;
    }

    // A prefab of one triangle with UVs under the given materials.
    GameObject* MakeDetailPrefab(int materials = 1)
    {
        Mesh* mesh = Produce<Mesh>();
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        const float uvs[6] = {0, 0, 1, 0, 0, 1};
        const int32_t triangles[3] = {0, 1, 2};
        mesh->SetVertices(positions, 3);
        mesh->SetUVs(0, uvs, 2, 3);
        mesh->SetIndices(triangles, 3, 0, 0);
        if (materials == 1)
            return MakePrefab("Rock", mesh, {MakeMaterial(false)});
        return MakePrefab("Rock", mesh, {MakeMaterial(false), MakeMaterial(false)});
    }

    static void SetPrototypes(DetailDatabase& details, std::initializer_list<DetailPrototype> prototypes)
    {
        dynamic_array<DetailPrototype> list;
        for (const DetailPrototype& prototype : prototypes)
            list.push_back(prototype);
        details.SetDetailPrototypes(list);
    }

    // Every sample of the whole terrain set to the count for the layer.
    static void Fill(DetailDatabase& details, int layer, int count)
    {
        const int side = details.GetPatchCount() * details.GetPatchSamples();
        std::vector<int> counts(size_t(side) * size_t(side), count);
        details.SetLayers(0, 0, side, side, layer, counts.data());
    }

    // Positions, colours, UVs and indices of a mesh as bytes, to compare two builds.
    static std::vector<uint8_t> MeshBytes(const Mesh& mesh)
    {
        const size_t count = mesh.GetVertexCount();
        std::vector<Vector3f> positions(count), normals(count);
        std::vector<PackedColor32> colors(count);
        std::vector<float> uvs(count * 4);
        mesh.GetVertices(positions.data());
        mesh.GetNormals(normals.data());
        mesh.GetColors32(colors.data());
        mesh.GetUVs(0, uvs.data(), 2);
        mesh.GetUVs(1, uvs.data() + count * 2, 2);
        dynamic_array<int32_t> indices;
        mesh.GetIndices(indices, 0);
        std::vector<uint8_t> bytes;
        const auto append = [&bytes](const void* data, size_t size) {
            const auto* begin = static_cast<const uint8_t*>(data);
            bytes.insert(bytes.end(), begin, begin + size);
        };
        append(positions.data(), positions.size() * sizeof(Vector3f));
        append(normals.data(), normals.size() * sizeof(Vector3f));
        append(colors.data(), colors.size() * sizeof(PackedColor32));
        append(uvs.data(), uvs.size() * sizeof(float));
        append(indices.data(), indices.size() * sizeof(int32_t));
        return bytes;
    }
};
