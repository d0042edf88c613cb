#include "Runtime/Occlusion/OcclusionPointLocation.h"

#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"

namespace {
// Descends a tile's cell tree from the tile bounds to the leaf that holds the point and answers its packed value;
// false when the tree has no leaf to give.
bool CellTreeValue(const uint8_t* tile, const float point[3], uint32_t& value)
{
    const uint32_t packed = OcclusionWordAt(tile, kTileCellTreeCount);
    const uint32_t nodeCount = PackedCountNodes(packed);
    const uint8_t* codeBytes = OcclusionRecordTable(tile, kTileCellTreeCodes);
    if (nodeCount == 0 || !codeBytes)
        return false;
    const uint32_t* codes = reinterpret_cast<const uint32_t*>(codeBytes);
    const uint8_t* splits = OcclusionRecordTable(tile, kTileSplits);
    const uint32_t explicitSplits = splits ? OcclusionWordAt(tile, kTileExplicitSplitCount) : 0;
    float minimum[3], maximum[3];
    for (int axis = 0; axis < 3; ++axis) {
        minimum[axis] = OcclusionFloatAt(tile, kTileBoundsMin + 4 * axis);
        maximum[axis] = OcclusionFloatAt(tile, kTileBoundsMax + 4 * axis);
    }
    uint32_t node = 0;
    for (uint32_t level = 0; level < kOcclusionMaxTreeLevels; ++level) {
        const uint32_t code = KdCodeOf(codes, node);
        const uint32_t rank = KdInnerRank(codes, nodeCount, node);
        if (code == kKdLeafCode) {
            const uint8_t* values = OcclusionRecordTable(tile, kTileLeafValues);
            value = PackedValueAt(reinterpret_cast<const uint32_t*>(values), PackedCountWidth(packed), node - rank);
            return true;
        }
        const float split = node < explicitSplits ? OcclusionFloatAt(splits, size_t(node) * 4)
                                                  : KdMidpoint(minimum[code], maximum[code]);
        const bool below = point[code] < split;
        (below ? maximum : minimum)[code] = split;
        node = below ? KdLowerChild(rank) : KdUpperChild(rank);
        if (node >= nodeCount)
            return false;
    }
    return false;
}

// A leaf value resolved to a cell of the tile, or -1.
int32_t CellOfValue(const uint8_t* tile, uint32_t value, const float point[3])
{
    int32_t cell = -1;
    if (value == kPackedNone)
        return -1;
    if (value & kPackedBspFlag)
        cell = LocateInBsp(tile, value & ~kPackedBspFlag, point);
    else
        cell = static_cast<int32_t>(value);
    const uint32_t cellCount = OcclusionWordAt(tile, kTileCellInfo) & kTileCellCountMask;
    return cell >= 0 && uint32_t(cell) < cellCount ? cell : -1;
}
} // namespace

int32_t LocateTile(const OcclusionData* data, const float point[3])
{
    const uint32_t nodeCount = GetOcclusionTileTreeNodeCount(data);
    const uint8_t* codeBytes = OcclusionHeaderTable(data, kHeaderTileTreeCodes);
    const uint8_t* splits = OcclusionHeaderTable(data, kHeaderTileTreeSplits);
    if (nodeCount == 0 || !codeBytes || !splits)
        return -1;
    for (int axis = 0; axis < 3; ++axis)
        if (!(point[axis] >= OcclusionHeaderFloat(data, kHeaderBoundsMin + 4 * axis) &&
              point[axis] <= OcclusionHeaderFloat(data, kHeaderBoundsMax + 4 * axis)))
            return -1;
    const uint32_t* codes = reinterpret_cast<const uint32_t*>(codeBytes);
    uint32_t node = 0;
    for (uint32_t level = 0; level < kOcclusionMaxTreeLevels; ++level) {
        const uint32_t code = KdCodeOf(codes, node);
        if (code == kKdLeafCode)
            return static_cast<int32_t>(node);
        const uint32_t rank = KdInnerRank(codes, nodeCount, node);
        node = OcclusionFloatAt(splits, size_t(node) * 4) > point[code] ? KdLowerChild(rank) : KdUpperChild(rank);
        if (node >= nodeCount)
            return -1;
    }
    return -1;
}

int32_t LocateCellInTile(const OcclusionData* data, uint32_t tile, const float point[3])
{
    const uint8_t* record = GetOcclusionTile(data, tile);
    uint32_t value;
    if (!record || !CellTreeValue(record, point, value))
        return -1;
    return CellOfValue(record, value, point);
}

OcclusionLocation LocatePoint(const OcclusionData* data, const float point[3])
{
    OcclusionLocation location;
    const int32_t tile = LocateTile(data, point);
    const uint8_t* record = tile >= 0 ? GetOcclusionTile(data, uint32_t(tile)) : nullptr;
    uint32_t value;
    if (!record || !CellTreeValue(record, point, value))
        return location;
    location.tile = tile;
    location.cell = CellOfValue(record, value, point);
    const uint8_t* firstCells = OcclusionHeaderTable(data, kHeaderFirstCells);
    if (location.cell >= 0 && firstCells && uint32_t(tile) < GetOcclusionTileCount(data))
        location.dataCell = static_cast<int32_t>(OcclusionWordAt(firstCells, size_t(tile) * 4)) + location.cell;
    return location;
}
