#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Navigation/NavMeshTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// Bakes navigation tiles from polygons given as world points. The player never bakes: the data writer makes the
// tile blobs of its fixtures and samples this way, and tests make theirs.
struct NavMeshBakePolygon
{
    std::vector<Vector3f> points; // 3 to 6, clockwise seen from above
    uint8_t area = 0;
    uint32_t flags = 1;
    std::vector<Vector3f> detailPoints; // extra detail vertices (ground samples along the polygon)
};

struct NavMeshBakeInput
{
    NavMeshParams params;
    std::vector<NavMeshBakePolygon> polygons;
    bool bvTrees = false;
};

// One blob per tile that holds a polygon, in the order the tiles are first met. Points within 1/1000 of each
// other are welded; a polygon must lie in one tile (its points on or inside the tile's square). Neighbour codes
// name the polygon across a shared edge, 0x8000 | direction on a tile border and 0 elsewhere; each polygon gets a
// fan of detail triangles over its own vertices. False with the reason for input it cannot bake.
bool BakeNavMeshTiles(const NavMeshBakeInput& input, std::vector<dynamic_array<uint8_t>>& tiles, std::string& error);
