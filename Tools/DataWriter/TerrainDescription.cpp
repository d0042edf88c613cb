#include "Tools/DataWriter/TerrainDescription.h"

#include "Runtime/Terrain/TerrainData.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"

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
} // namespace

bool DescribeTerrain(const rapidjson::Value& description, TerrainData& data, const std::string& path,
                     std::string& error)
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
    return true;
}
