#pragma once

#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionGeometry.h"
#include "Runtime/Occlusion/OcclusionQueryContext.h"

#include <cstdint>

// Walking the two kinds of tree of baked occlusion data (the header's tile tree and each tile's cell tree) with an
// explicit stack of boxes, the cell of a point in a tile, the BSP containment test and the tile accessor. The data
// must have passed ValidateOcclusionData; a push that would pass the 40 entries, or a child past the tree, is
// refused.

struct KdTree
{
    uint32_t nodeCount;
    const uint32_t* codes;
    const uint32_t* rankDirectory;
    const uint8_t* base;
    uint32_t splitOffset;
    uint32_t splitElementSize;
    uint32_t explicitSplitCount;
};

KdTree TileTreeOf(const OcclusionData* data);
KdTree CellTreeOf(const uint8_t* tile);

uint32_t CodeOf(const KdTree& tree, uint32_t node);
uint32_t InnerRank(const KdTree& tree, uint32_t node);
float SplitValue(const KdTree& tree, uint32_t node, const float minimum[3], const float maximum[3], uint32_t axis);

constexpr uint32_t kKdWalkerEntries = 40;
// Entry sides.
constexpr int32_t kKdLowerSide = 1;
constexpr int32_t kKdUpperSide = 2;
// PushChildren's which.
constexpr uint32_t kKdLowerChild = 1;
constexpr uint32_t kKdUpperChild = 2;
constexpr uint32_t kKdBothChildren = 3;

struct KdWalkerEntry
{
    float minimum[3];
    int32_t node;
    float maximum[3];
    uint8_t depth;
    uint8_t code;
    uint8_t openFaces;
    int32_t side;
    int32_t user;
};

struct KdWalker
{
    KdTree tree;
    int32_t top;
    KdWalkerEntry entries[kKdWalkerEntries];
};

void ResetKdWalker(KdWalker& walker, const KdTree& tree, const OcclusionBox& box);
void ClearKdWalker(KdWalker& walker);
inline bool KdWalkerEmpty(const KdWalker& walker)
{
    return walker.top < 0;
}
inline KdWalkerEntry& KdWalkerTop(KdWalker& walker)
{
    return walker.entries[walker.top];
}
inline void PopKdWalker(KdWalker& walker)
{
    --walker.top;
}
// Expands the top entry (an inner node) into its lower, upper or both children; with both, order 0 leaves the
// upper child on top. False (nothing changed) for a leaf, a child past the tree or a full stack.
bool PushChildren(KdWalker& walker, uint32_t which, float split, uint32_t order, int32_t lowerUser, int32_t upperUser);
bool PushChildren(KdWalker& walker, uint32_t which, float split, uint32_t order);

// A tile's leaf value: -1 for none, a cell index, or a BSP node reference with the top bit set.
uint32_t LeafValue(const uint8_t* tile, uint32_t leaf);
// The cell of a leaf (resolving a BSP by the point), or -1.
int32_t CellInTile(const uint8_t* tile, uint32_t leaf, const float point[3]);
// The cell of a point in a tile by a walk of its cell tree, or -1 (also for a cell at or past the cell count).
int32_t FindCellInTile(KdWalker& walker, const uint8_t* tile, const float point[3]);
bool BspContainsCell(const uint8_t* tile, uint32_t node, uint32_t cell);

struct OcclusionTileRef
{
    const uint8_t* tile;
    uint32_t node;
    const OcclusionData* data;
};
// The tile record of a tile-tree node; its tile is null when the entry is 0, past the table or without data.
OcclusionTileRef GetTile(OcclusionQueryContext* context, uint32_t node);
int32_t TileCellCluster(const uint8_t* tile, uint32_t cell);
OcclusionBox GetDataBounds(const OcclusionQueryContext* context);
OcclusionBox OcclusionDataBounds(const OcclusionData* data);
OcclusionBox TileBounds(const uint8_t* tile);
