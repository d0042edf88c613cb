#pragma once

// Baked navigation data, the "navMesh" member of a "NavMeshData" object:
//
// "navMesh": {
//   "params": { "tileSize": 10, "walkableHeight": 2, "walkableRadius": 0.5, "walkableClimb": 0.4,
//               "cellSize": 0.1 },
//   "bvTrees": true,                   optional (false): a BV tree in each tile
//   "polygons": [                      at most 65535 per tile; each in one tile
//     { "points": [[x, y, z], ...],    3 to 6 world points, clockwise seen from above
//       "area": 0, "flags": 1,         optional (0 and 1)
//       "detail": [[x, y, z], ...] }   optional extra detail vertices (ground samples along the polygon)
//   ],
//   "offMeshLinks": [ { "start": [x, y, z], "end": [x, y, z], "radius": 0.5, "linkType": 0, "area": 0,
//                       "bidirectional": true } ],        optional
//   "heightMeshes": [ { "vertices": [[x, y, z], ...], "indices": [0, 1, 2, ...] } ]   optional; bounds computed
// }
//
// The tiles are baked by BakeNavMeshTiles (NavMeshBaker.h) and stored with the parameters, links and height
// meshes; a bad-data fixture then edits the stored bytes through "fields" like any other member.
#include <rapidjson/document.h>

#include <string>

class NavMeshData;

bool DescribeNavMesh(const rapidjson::Value& description, NavMeshData& data, const std::string& path,
                     std::string& error);
