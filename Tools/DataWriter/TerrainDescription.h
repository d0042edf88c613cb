#pragma once

// The heightmap of a "TerrainData" object, its "terrain" member, filled through the engine's own operations so
// that the stored error and bounds tables are the ones the engine computes:
//
// "terrain": {
//   "resolution": 33,               requested side, as the engine rounds it (33 to 4097)
//   "size": [32, 8, 32],            world size (finite, x and z above 0)
//   "heights": [[0, 0.1, ...], ...] rows of normalised heights, row y holding x = 0, 1, ... (at most the side)
//   or
//   "hill": { "centre": [16, 16], "radius": 10, "height": 1 }   a cosine bump in samples, height 0 to 1
// }
#include <rapidjson/document.h>

#include <string>

class TerrainData;

bool DescribeTerrain(const rapidjson::Value& description, TerrainData& data, const std::string& path,
                     std::string& error);
