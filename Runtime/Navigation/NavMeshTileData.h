#pragma once

#include "Runtime/Navigation/NavMeshTypes.h"

#include <cstddef>
#include <cstdint>

// Byte offsets of a blob's arrays, from its header's counts (which must not be negative).
struct NavMeshTileSections
{
    size_t verts;
    size_t polys;
    size_t detailMeshes;
    size_t detailVerts;
    size_t detailTris;
    size_t bvTree;
};

NavMeshTileSections GetNavMeshTileSections(const uint8_t* data);

// Byte-order conversion of one blob in place. The header converts in either direction (false, unchanged, when
// its magic and version read as neither order); the body needs the header in this player's order and a size that
// matches its counts (false, unchanged, otherwise).
bool dtNavMeshHeaderSwapEndian(uint8_t* data);
bool dtNavMeshDataSwapEndian(uint8_t* data, int32_t dataSize);
