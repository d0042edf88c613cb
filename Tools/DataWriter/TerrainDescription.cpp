#include "Tools/DataWriter/TerrainDescription.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/TextureFormats.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureSettings.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr int kLargestResolution = 4097;

bool ReadFloats(const rapidjson::Value& value, float* out, unsigned count)
{
    if (!value.IsArray() || value.Size() != count)
        return false;
    for (unsigned index = 0; index < count; ++index)
        if (!ReadFiniteFloat(value[index], out[index]))
            return false;
    return true;
}

bool ReadRows(const rapidjson::Value& rows, int side, std::vector<float>& heights, int& width, int& height,
              const std::string& path, std::string& error)
{
    if (!rows.IsArray() || rows.Size() == 0 || int(rows.Size()) > side)
        return DescriptionError(error, path, "heights: expected 1 to " + std::to_string(side) + " rows");
    height = int(rows.Size());
    width = rows[0].IsArray() ? int(rows[0].Size()) : 0;
    if (width == 0 || width > side)
        return DescriptionError(error, path, "heights: expected rows of 1 to " + std::to_string(side) + " numbers");
    heights.assign(size_t(width) * size_t(height), 0.0f);
    for (int y = 0; y < height; ++y) {
        if (!rows[y].IsArray() || int(rows[y].Size()) != width)
            return DescriptionError(error, path,
                                    "heights[" + std::to_string(y) + "]: expected " + std::to_string(width) +
                                        " numbers like the first row");
        for (int x = 0; x < width; ++x)
            if (!ReadFiniteFloat(rows[y][x], heights[size_t(y) * size_t(width) + size_t(x)]))
                return DescriptionError(error, path, "heights[" + std::to_string(y) + "]: expected numbers");
    }
    return true;
}

bool ReadHill(const rapidjson::Value& hill, int side, std::vector<float>& heights, const std::string& path,
              std::string& error)
{
    if (!CheckDescriptionMembers(hill, kHillDescriptionKeys, path + "hill.", error))
        return false;
    float centre[2], radius = 0, top = 0;
    if (!hill.HasMember("centre") || !ReadFloats(hill["centre"], centre, 2))
        return DescriptionError(error, path, "hill.centre: expected two numbers (samples)");
    if (!hill.HasMember("radius") || !ReadFiniteFloat(hill["radius"], radius) || radius <= 0)
        return DescriptionError(error, path, "hill.radius: expected a number above 0 (samples)");
    if (!hill.HasMember("height") || !ReadFiniteFloat(hill["height"], top) || top < 0 || top > 1)
        return DescriptionError(error, path, "hill.height: expected a number from 0 to 1");
    heights.assign(size_t(side) * size_t(side), 0.0f);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float distance = std::hypot(float(x) - centre[0], float(y) - centre[1]);
            if (distance < radius)
                heights[size_t(y) * size_t(side) + size_t(x)] =
                    top * 0.5f * (1.0f + std::cos(3.14159265f * distance / radius));
        }
    return true;
}
bool ReadResolution(const rapidjson::Value& splats, const char* name, int& out, const std::string& path,
                    std::string& error)
{
    if (!splats.HasMember(name))
        return true;
    const rapidjson::Value& value = splats[name];
    if (!value.IsInt() || value.GetInt() < SplatDatabase::kMinStoredResolution ||
        value.GetInt() > SplatDatabase::kMaxResolution)
        return DescriptionError(error, path, std::string(name) + ": expected 16 to 2048");
    out = value.GetInt();
    return true;
}

Texture2D* ReadTexture(const rapidjson::Value& reference, const std::function<Object*(int64_t)>& objectAt,
                       const std::string& path, const std::string& name, std::string& error)
{
    int64_t pathID = 0;
    Object* object = ReadLocalReference(reference, pathID) ? objectAt(pathID) : nullptr;
    if (!object || object->GetClassID() != Texture2D::kClassID) {
        DescriptionError(error, path, name + ": expected a reference to a \"Texture2D\" of this file");
        return nullptr;
    }
    return static_cast<Texture2D*>(object);
}

// The engine makes the layers' alphamaps; the described textures take over their size and pixels, so that the
// stored data names objects of this file.
bool AdoptAlphamaps(const rapidjson::Value& alphamaps, SplatDatabase& splats,
                    const std::function<Object*(int64_t)>& objectAt, const std::string& path, std::string& error)
{
    if (!alphamaps.IsArray() || int(alphamaps.Size()) != splats.GetAlphaTextureCount())
        return DescriptionError(error, path,
                                "alphamaps: expected " + std::to_string(splats.GetAlphaTextureCount()) +
                                    " references, one per four layers");
    for (rapidjson::SizeType index = 0; index < alphamaps.Size(); ++index) {
        const std::string name = "alphamaps[" + std::to_string(index) + "]";
        Texture2D* described = ReadTexture(alphamaps[index], objectAt, path, name, error);
        if (!described)
            return false;
        Texture2D* made = splats.GetAlphaTexture(int(index));
        const int side = splats.GetAlphamapResolution();
        std::vector<PackedColor32> pixels(size_t(side) * size_t(side));
        if (!made || !made->GetPixels32Block(0, 0, side, side, 0, pixels.data()) ||
            !described->Resize(side, side, kTexFormatARGB32, true) ||
            !described->SetPixels32Block(0, 0, side, side, 0, pixels.data()))
            return DescriptionError(error, path, name + ": the alphamap could not be copied");
        described->Apply(true, false);
        described->SetWrapMode(kTexWrapClamp);
        described->SetName(made->GetName());
        DeleteObject(made);
        splats.m_AlphaTextures[index] = PPtr<Texture2D>(described->GetInstanceID());
    }
    return true;
}

bool DescribeSplats(const rapidjson::Value& description, TerrainData& data,
                    const std::function<Object*(int64_t)>& objectAt, const std::string& path, std::string& error)
{
    if (!CheckDescriptionMembers(description, kSplatsDescriptionKeys, path, error))
        return false;
    SplatDatabase& splats = data.GetSplatDatabase();
    int alphamap = splats.GetAlphamapResolution(), baseMap = splats.GetBaseMapResolution();
    if (!ReadResolution(description, "alphamapResolution", alphamap, path, error) ||
        !ReadResolution(description, "baseMapResolution", baseMap, path, error))
        return false;
    splats.SetAlphamapResolution(alphamap);
    splats.SetBaseMapResolution(baseMap);
    if (!description.HasMember("layers") || !description["layers"].IsArray() || description["layers"].Size() == 0 ||
        description["layers"].Size() > unsigned(SplatDatabase::kMaxBlendedLayers))
        return DescriptionError(
            error, path, "layers: expected 1 to " + std::to_string(SplatDatabase::kMaxBlendedLayers) + " layers");
    dynamic_array<SplatPrototype> layers(kMemTempAlloc);
    const rapidjson::Value& list = description["layers"];
    for (rapidjson::SizeType index = 0; index < list.Size(); ++index) {
        const std::string at = path + "layers[" + std::to_string(index) + "].";
        if (!CheckDescriptionMembers(list[index], kSplatLayerDescriptionKeys, at, error))
            return false;
        SplatPrototype layer;
        Texture2D* texture = list[index].HasMember("texture")
                                 ? ReadTexture(list[index]["texture"], objectAt, at, "texture", error)
                                 : nullptr;
        if (!texture)
            return error.empty() ? DescriptionError(error, at, "texture: required") : false;
        layer.texture = PPtr<Texture2D>(texture->GetInstanceID());
        float tile[2];
        if (list[index].HasMember("tileSize")) {
            if (!ReadFloats(list[index]["tileSize"], tile, 2) || tile[0] <= 0 || tile[1] <= 0)
                return DescriptionError(error, at, "tileSize: expected two numbers above 0");
            layer.tileSize = Vector2f(tile[0], tile[1]);
        }
        layers.push_back(layer);
    }
    splats.SetSplatPrototypes(layers);
    if (!description.HasMember("alphamaps"))
        return DescriptionError(error, path, "alphamaps: required (the textures that hold the weights)");
    if (!AdoptAlphamaps(description["alphamaps"], splats, objectAt, path, error))
        return false;
    if (description.HasMember("blendByHeight")) {
        if (!description["blendByHeight"].IsBool() || layers.size() != 2)
            return DescriptionError(error, path, "blendByHeight: expected true or false, with two layers");
        if (description["blendByHeight"].GetBool()) {
            // The nearest sample's height at each alphamap texel (a symmetric hill stays symmetric), over the
            // highest of them: the top texels are all sand.
            const Heightmap& heightmap = data.GetHeightmap();
            const int side = splats.GetAlphamapResolution();
            const auto sample = [side](int texel, int samples) {
                return side > 1 ? int(std::lround(double(texel) * (samples - 1) / (side - 1))) : 0;
            };
            std::vector<float> heights(size_t(side) * size_t(side));
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    heights[size_t(y) * size_t(side) + size_t(x)] =
                        heightmap.GetHeight(sample(x, heightmap.GetWidth()), sample(y, heightmap.GetHeight()));
            const float highest = *std::max_element(heights.begin(), heights.end());
            std::vector<float> weights(heights.size() * 2);
            for (size_t texel = 0; texel < heights.size(); ++texel) {
                const float top = highest > 0.0f ? std::clamp(heights[texel] / highest, 0.0f, 1.0f) : 0.0f;
                weights[texel * 2] = 1.0f - top;
                weights[texel * 2 + 1] = top;
            }
            splats.SetAlphamaps(0, 0, side, side, weights.data());
        }
    }
    splats.RecalculateBasemapIfDirty();
    return true;
}
bool ReadDetailPrototype(const rapidjson::Value& description, const std::function<Object*(int64_t)>& objectAt,
                         const std::string& path, DetailPrototype& prototype, std::string& error)
{
    if (!CheckDescriptionMembers(description, kDetailPrototypeDescriptionKeys, path, error))
        return false;
    Texture2D* texture = description.HasMember("texture")
                             ? ReadTexture(description["texture"], objectAt, path, "texture", error)
                             : nullptr;
    if (!texture)
        return error.empty() ? DescriptionError(error, path, "texture: required") : false;
    prototype.prototypeTexture = PPtr<Texture2D>(texture->GetInstanceID());
    if (description.HasMember("renderMode")) {
        const rapidjson::Value& mode = description["renderMode"];
        if (!mode.IsInt() || mode.GetInt() < 0 || mode.GetInt() >= kDetailRenderModeCount)
            return DescriptionError(error, path, "renderMode: expected 0, 1 or 2");
        prototype.renderMode = mode.GetInt();
    }
    float* const sizes[] = {&prototype.minWidth, &prototype.maxWidth, &prototype.minHeight, &prototype.maxHeight};
    const char* const names[] = {"minWidth", "maxWidth", "minHeight", "maxHeight"};
    for (int index = 0; index < 4; ++index)
        if (description.HasMember(names[index]) &&
            (!ReadFiniteFloat(description[names[index]], *sizes[index]) || *sizes[index] < 0))
            return DescriptionError(error, path, std::string(names[index]) + ": expected a number of at least 0");
    return true;
}

bool DescribeDetails(const rapidjson::Value& description, TerrainData& data,
                     const std::function<Object*(int64_t)>& objectAt, const std::string& path, std::string& error)
{
    if (!CheckDescriptionMembers(description, kDetailsDescriptionKeys, path, error))
        return false;
    const auto readInt = [&](const char* name, int low, int high, int& out) {
        if (!description.HasMember(name) || !description[name].IsInt() || description[name].GetInt() < low ||
            description[name].GetInt() > high)
            return DescriptionError(
                error, path, std::string(name) + ": expected " + std::to_string(low) + " to " + std::to_string(high));
        out = description[name].GetInt();
        return true;
    };
    // Small enough for a description: the engine takes up to its own limits.
    int patches = 0, samples = 0;
    if (!readInt("patchCount", 1, 64, patches) ||
        !readInt("patchSamples", DetailDatabase::kMinPatchSamples, 64, samples))
        return false;
    DetailDatabase& details = data.GetDetailDatabase();
    details.SetDetailResolution(patches, samples);
    if (!description.HasMember("prototypes") || !description["prototypes"].IsArray() ||
        description["prototypes"].Size() == 0 || description["prototypes"].Size() > 255)
        return DescriptionError(error, path, "prototypes: expected 1 to 255 prototypes");
    dynamic_array<DetailPrototype> prototypes(kMemTempAlloc);
    const rapidjson::Value& list = description["prototypes"];
    for (rapidjson::SizeType index = 0; index < list.Size(); ++index) {
        DetailPrototype prototype;
        if (!ReadDetailPrototype(list[index], objectAt, path + "prototypes[" + std::to_string(index) + "].", prototype,
                                 error))
            return false;
        prototypes.push_back(prototype);
    }
    details.SetDetailPrototypes(prototypes);
    if (!description.HasMember("layers"))
        return true;
    if (!description["layers"].IsArray())
        return DescriptionError(error, path, "layers: expected a list");
    const int side = patches * samples;
    const Heightmap& heightmap = data.GetHeightmap();
    for (rapidjson::SizeType index = 0; index < description["layers"].Size(); ++index) {
        const rapidjson::Value& layer = description["layers"][index];
        const std::string at = path + "layers[" + std::to_string(index) + "].";
        if (!CheckDescriptionMembers(layer, kDetailLayerDescriptionKeys, at, error))
            return false;
        if (!layer.HasMember("layer") || !layer["layer"].IsInt() || layer["layer"].GetInt() < 0 ||
            layer["layer"].GetInt() >= int(prototypes.size()))
            return DescriptionError(error, at, "layer: expected the index of a prototype");
        if (!layer.HasMember("count") || !layer["count"].IsInt() || layer["count"].GetInt() < 0 ||
            layer["count"].GetInt() > 255)
            return DescriptionError(error, at, "count: expected 0 to 255");
        float below = 2.0f;
        if (layer.HasMember("belowHeight") && !ReadFiniteFloat(layer["belowHeight"], below))
            return DescriptionError(error, at, "belowHeight: expected a number (normalised height)");
        float centre[2] = {0.0f, 0.0f};
        float radius = -1.0f;
        if (layer.HasMember("centre") != layer.HasMember("radius"))
            return DescriptionError(error, at, "centre: give it with a radius");
        if (layer.HasMember("centre") &&
            (!ReadFloats(layer["centre"], centre, 2) || !ReadFiniteFloat(layer["radius"], radius) || radius < 0))
            return DescriptionError(error, at, "centre: expected two numbers and a radius of at least 0 (samples)");
        // The count where the ground at the sample's centre lies below the height (and within the circle), 0 elsewhere.
        const float top = heightmap.GetSize().y;
        std::vector<int> counts(size_t(side) * size_t(side), 0);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const float height =
                    heightmap.GetInterpolatedHeight((float(x) + 0.5f) / float(side), (float(y) + 0.5f) / float(side));
                const float normalised = top > 0.0f ? height / top : 0.0f;
                const bool inside = radius < 0.0f || std::hypot(float(x) - centre[0], float(y) - centre[1]) <= radius;
                if (normalised < below && inside)
                    counts[size_t(y) * size_t(side) + size_t(x)] = layer["count"].GetInt();
            }
        details.SetLayers(0, 0, side, side, layer["layer"].GetInt(), counts.data());
    }
    return true;
}
} // namespace

bool DescribeTerrain(const rapidjson::Value& description, TerrainData& data,
                     const std::function<Object*(int64_t)>& objectAt, const std::string& path, std::string& error)
{
    if (!CheckDescriptionMembers(description, kTerrainDescriptionKeys, path, error))
        return false;
    int resolution = 33;
    if (description.HasMember("resolution")) {
        const rapidjson::Value& value = description["resolution"];
        if (!value.IsInt() || value.GetInt() < 33 || value.GetInt() > kLargestResolution)
            return DescriptionError(error, path, "resolution: expected 33 to " + std::to_string(kLargestResolution));
        resolution = value.GetInt();
    }
    if (description.HasMember("heights") && description.HasMember("hill"))
        return DescriptionError(error, path, "heights: give either the rows or a hill");
    Heightmap& heightmap = data.GetHeightmap();
    heightmap.SetResolution(resolution);
    const int side = heightmap.GetWidth();
    std::vector<float> heights;
    int width = side, height = side;
    if (description.HasMember("heights") &&
        !ReadRows(description["heights"], side, heights, width, height, path, error))
        return false;
    if (description.HasMember("hill") && !ReadHill(description["hill"], side, heights, path, error))
        return false;
    // Rows of constant y, x along them: the engine's rectangle layout.
    if (!heights.empty())
        heightmap.SetHeights(0, 0, width, height, heights.data(), false);
    if (description.HasMember("size")) {
        float size[3];
        if (!ReadFloats(description["size"], size, 3) || size[0] <= 0 || size[2] <= 0)
            return DescriptionError(error, path, "size: expected three numbers, x and z above 0");
        heightmap.SetSize(Vector3f(size[0], size[1], size[2]));
    }
    if (description.HasMember("splats") &&
        !DescribeSplats(description["splats"], data, objectAt, path + "splats.", error))
        return false;
    if (description.HasMember("details"))
        return DescribeDetails(description["details"], data, objectAt, path + "details.", error);
    return true;
}
