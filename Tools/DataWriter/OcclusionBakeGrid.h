#pragma once

#include "Tools/DataWriter/OcclusionBaker.h"

// A world of tiles for tests, seeds and benchmarks: a balanced tree of 2^levels leaf tiles over the world box
// (split at the middle of the longest axis), each tile a grid of cells with portals between neighbours, across
// tiles and out of the world, a gate portal, a cell split by a BSP plane, objects, one cluster per tile with
// portals to its neighbours and a gate polygon, user identifiers, distance records and optional static tables.
struct OcclusionBakeGridShape
{
    OcclusionBakeBox world{{0, 0, 0}, {64, 8, 64}};
    uint32_t levels = 2;
    uint32_t cellsX = 2;
    uint32_t cellsZ = 2;
    uint32_t objectsPerTile = 3;
    bool bspCells = true;
    OcclusionBakeStatic staticTables = OcclusionBakeStatic::None;
};
OcclusionBakeInput MakeOcclusionBakeGrid(const OcclusionBakeGridShape& shape);
