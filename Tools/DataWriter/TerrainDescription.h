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
//   "splats": {                     texture layers, through SetSplatPrototypes and SetAlphamaps
//     "alphamapResolution": 32, "baseMapResolution": 32,      16 to 2048 (512 when not given)
//     "layers": [{ "texture": {"m_PathID": 23380}, "tileSize": [8, 8] }, ...]   a Texture2D of this file each
//     "alphamaps": [{"m_PathID": 23382}],    Texture2D objects of this file that hold the alphamaps, one per
//                                            four layers (their size and pixels are the engine's)
//     "blendByHeight": true          two layers: the second weighs the height over the highest, the first the rest
//   }
//   "details": {                    grass and small meshes, through SetDetailResolution, SetDetailPrototypes, SetLayers
//     "patchCount": 4, "patchSamples": 8,     1 to 64 patches a side of 8 to 64 samples
//     "prototypes": [{ "texture": {"m_PathID": 23355}, "renderMode": 0,    a textured quad each (render mode 0 to 2)
//                      "minWidth": 1, "maxWidth": 2, "minHeight": 1, "maxHeight": 2 }, ...]
//     "layers": [{ "layer": 0, "count": 2, "belowHeight": 0.3,     the count on every sample whose ground lies below
//                  "centre": [16, 16], "radius": 15 }]             the normalised height and within the circle (in
//                                                                   samples; all samples without them), 0 elsewhere
//   }
// }
#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <string>

class Object;
class TerrainData;

bool DescribeTerrain(const rapidjson::Value& description, TerrainData& data,
                     const std::function<Object*(int64_t)>& objectAt, const std::string& path, std::string& error);
