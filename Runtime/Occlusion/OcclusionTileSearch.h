#pragma once

#include "Runtime/Occlusion/OcclusionTraversal.h"

#include <cstdint>

// The tiles a camera query may enter and the cells it starts from: a walk of the tile tree that mirrors the part it
// visits in the traversal's tile list, collects the tiles that meet the view and queues the start cells of the
// tiles that hold the query volume.

// False when the tile list became full (the query then ends with result 2).
bool CollectTiles(PortalTraversal* traversal, const OcclusionQueryVolume& volume, int32_t startObject, float lodScale);
// Whether a start cell was placed in the tile; result 7 when the tile has no cell data.
bool FindStartCells(PortalTraversal* traversal, const OcclusionQueryVolume& volume, uint32_t tileKey,
                    uint32_t listEntry, int32_t startObject);
bool VolumeMeetsBox(const OcclusionQueryVolume& volume, const OcclusionBox& box);
