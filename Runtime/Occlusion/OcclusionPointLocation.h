#pragma once

#include "Runtime/Occlusion/OcclusionData.h"

#include <cstdint>

// The path every query takes to the tile and cell of a point: down the header's tile tree to a leaf, then down that
// tile's cell tree to a leaf value that names a cell or starts a BSP descent. The data must have passed
// ValidateOcclusionData; the walks still stop at the trees' depth limit and at children past a tree's end.

struct OcclusionLocation
{
    int32_t tile = -1;     // tile key: the tile-tree node index
    int32_t cell = -1;     // cell index inside the tile
    int32_t dataCell = -1; // data-wide cell number (the tile's first cell plus the local index), -1 without one
};

// The tile-tree leaf whose box holds the point (the data bounds included), or -1 when the point lies outside them
// or the data has no tile tree.
int32_t LocateTile(const OcclusionData* data, const float point[3]);
// The cell of the tile that holds the point, or -1: no tile record, no leaf, a leaf of no cell, or a cell index at
// or past the tile's cell count.
int32_t LocateCellInTile(const OcclusionData* data, uint32_t tile, const float point[3]);
// Both: (-1, -1) without a tile, a tile record or a cell tree leaf; (tile, -1) when the leaf names no cell.
OcclusionLocation LocatePoint(const OcclusionData* data, const float point[3]);
