#pragma once

// The stored records of a terrain data asset's splat layers, detail and tree parts.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/PackedColor32.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Meshes/MeshSerializeTraits.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ColorSerializeTraits.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstdint>
#include <vector>

struct SplatPrototype
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize = Vector2f(15.0f, 15.0f);
    Vector2f tileOffset = Vector2f(0.0f, 0.0f);
    Vector4f specularMetallic = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    float smoothness = 0.0f;

    static const char* GetTypeString() { return "SplatPrototype"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texture, "texture");
        transfer.Transfer(normalMap, "normalMap");
        transfer.Transfer(tileSize, "tileSize");
        transfer.Transfer(tileOffset, "tileOffset");
        transfer.Transfer(specularMetallic, "specularMetallic");
        transfer.Transfer(smoothness, "smoothness");
    }
};

struct DetailPatch
{
    AABB bounds;
    // Not stored: a sample changed since the database last reset the flags.
    bool dirty = false;
    dynamic_array<uint8_t> layerIndices{kMemTerrain};
    dynamic_array<uint8_t> numberOfObjects{kMemTerrain};

    // One block of patchSamples x patchSamples counts per layer slot.
    bool ArraysAgree(int patchSamples) const
    {
        const uint64_t samples = patchSamples > 0 ? uint64_t(patchSamples) * uint64_t(patchSamples) : 0;
        if (samples == 0)
            return numberOfObjects.empty();
        return numberOfObjects.size() % samples == 0 && numberOfObjects.size() / samples == layerIndices.size();
    }

    static const char* GetTypeString() { return "DetailPatch"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bounds, "bounds");
        transfer.Transfer(layerIndices, "layerIndices");
        transfer.Align();
        transfer.Transfer(numberOfObjects, "numberOfObjects");
        transfer.Align();
    }
};

struct DetailPrototype
{
    static constexpr int kLayoutVersion = 2;

    PPtr<GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1.0f;
    float maxWidth = 2.0f;
    float minHeight = 1.0f;
    float maxHeight = 2.0f;
    float noiseSpread = 10.0f;
    float bendFactor = 1.0f;
    ColorRGBAf healthyColor = ColorRGBAf(67.0f / 255.0f, 249.0f / 255.0f, 42.0f / 255.0f, 1.0f);
    ColorRGBAf dryColor = ColorRGBAf(205.0f / 255.0f, 188.0f / 255.0f, 26.0f / 255.0f, 1.0f);
    float lightmapFactor = 1.0f;
    int32_t renderMode = 2;
    int32_t usePrototypeMesh = 0;

    static const char* GetTypeString() { return "DetailPrototype"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kLayoutVersion);
        transfer.Transfer(prototype, "prototype");
        transfer.Transfer(prototypeTexture, "prototypeTexture");
        transfer.Transfer(minWidth, "minWidth");
        transfer.Transfer(maxWidth, "maxWidth");
        transfer.Transfer(minHeight, "minHeight");
        transfer.Transfer(maxHeight, "maxHeight");
        transfer.Transfer(noiseSpread, "noiseSpread");
        transfer.Transfer(bendFactor, "bendFactor");
        transfer.Transfer(healthyColor, "healthyColor");
        transfer.Transfer(dryColor, "dryColor");
        transfer.Transfer(lightmapFactor, "lightmapFactor");
        transfer.Transfer(renderMode, "renderMode");
        transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
        // The first layout chose a mesh by whether a prototype object was set.
        if (transfer.IsStoredVersionAtMost(1))
            usePrototypeMesh = PPtr<Object>::ResolveNullable(prototype.GetInstanceID()) != nullptr ? 1 : 0;
    }
};

// 40 bytes in memory, the managed record's copy: the run-time sqrDistance (never stored) comes last.
struct TreeInstance
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    float widthScale = 0.0f;
    float heightScale = 0.0f;
    float rotation = 0.0f;
    PackedColor32 color = PackedColor32(0, 0, 0, 0);
    PackedColor32 lightmapColor = PackedColor32(0, 0, 0, 0);
    int32_t index = 0;
    // The squared horizontal distance to the camera being rendered.
    float sqrDistance = 0.0f;

    static const char* GetTypeString() { return "TreeInstance"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position");
        transfer.Transfer(widthScale, "widthScale");
        transfer.Transfer(heightScale, "heightScale");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(color, "color");
        transfer.Transfer(lightmapColor, "lightmapColor");
        transfer.Transfer(index, "index");
    }
};

struct TreePrototype
{
    PPtr<GameObject> prefab;
    float bendFactor = 1.0f;

    static const char* GetTypeString() { return "TreePrototype"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(prefab, "prefab");
        transfer.Transfer(bendFactor, "bendFactor");
    }
};

static_assert(sizeof(TreeInstance) == 40, "the managed TreeInstance copies these 40 bytes");

class TreeDatabase;
// The tree database's two stored vectors (TreeDatabase.h).
template <typename TransferFunction> void TransferTreeDatabase(TransferFunction& transfer, TreeDatabase& trees);
