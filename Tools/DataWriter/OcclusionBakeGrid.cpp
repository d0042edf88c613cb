#include "Tools/DataWriter/OcclusionBakeGrid.h"

#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionEncoding.h"

#include <cmath>
#include <map>

namespace {
// Builds the balanced tile tree below a node of the given box; answers the node's index.
int AddNode(OcclusionBakeInput& input, std::vector<OcclusionBakeBox>& tileBoxes, const OcclusionBakeBox& box,
            uint32_t levelsLeft)
{
    const int index = static_cast<int>(input.tree.size());
    input.tree.emplace_back();
    float diagonal = 0;
    for (int axis = 0; axis < 3; ++axis)
        diagonal += (box.max[axis] - box.min[axis]) * (box.max[axis] - box.min[axis]);
    input.tree[index].levelDistance = std::sqrt(diagonal);
    if (levelsLeft == 0) {
        input.tree[index].tile = static_cast<int>(input.tiles.size());
        input.tiles.emplace_back();
        tileBoxes.push_back(box);
        return index;
    }
    int axis = 0;
    for (int other = 1; other < 3; ++other)
        if (box.max[other] - box.min[other] > box.max[axis] - box.min[axis])
            axis = other;
    const float split = KdMidpoint(box.min[axis], box.max[axis]);
    OcclusionBakeBox lower = box, upper = box;
    lower.max[axis] = split;
    upper.min[axis] = split;
    const int lowerNode = AddNode(input, tileBoxes, lower, levelsLeft - 1);
    const int upperNode = AddNode(input, tileBoxes, upper, levelsLeft - 1);
    OcclusionBakeTreeNode& node = input.tree[index];
    node.axis = axis;
    node.split = split;
    node.lower = lowerNode;
    node.upper = upperNode;
    return index;
}

// Grid line i of n over [minimum, maximum]; the ends are the box's own values, so that neighbours share them.
float GridLine(float minimum, float maximum, uint32_t line, uint32_t lines)
{
    if (line == 0)
        return minimum;
    if (line == lines)
        return maximum;
    return minimum + (maximum - minimum) * float(line) / float(lines);
}

// The tile whose leaf holds the point, by descent of the tree, or -1 outside the world.
int TileAt(const OcclusionBakeInput& input, const OcclusionBakePoint& point)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(point[axis] >= input.world.min[axis] && point[axis] <= input.world.max[axis]))
            return -1;
    int node = 0;
    while (input.tree[node].axis >= 0)
        node = point[input.tree[node].axis] < input.tree[node].split ? input.tree[node].lower : input.tree[node].upper;
    return input.tree[node].tile;
}

// A rectangle portal on face (axis x 2 + side) of a box, at the box's face on that axis.
OcclusionBakePortal FacePortal(const OcclusionBakeBox& box, uint32_t face)
{
    const int axis = static_cast<int>(face / 2);
    const int next = (axis + 1) % 3, after = (axis + 2) % 3;
    OcclusionBakePortal portal;
    portal.face = face;
    portal.plane = face % 2 ? box.max[axis] : box.min[axis];
    portal.extentMin[0] = box.min[next];
    portal.extentMax[0] = box.max[next];
    portal.extentMin[1] = box.min[after];
    portal.extentMax[1] = box.max[after];
    return portal;
}

std::vector<OcclusionBakePoint> PortalPolygon(const OcclusionBakePortal& portal)
{
    const int axis = static_cast<int>(portal.face / 2);
    const int next = (axis + 1) % 3, after = (axis + 2) % 3;
    std::vector<OcclusionBakePoint> corners;
    for (int corner = 0; corner < 4; ++corner) {
        OcclusionBakePoint point{};
        point[axis] = portal.plane;
        point[next] = (corner == 1 || corner == 2) ? portal.extentMax[0] : portal.extentMin[0];
        point[after] = corner >= 2 ? portal.extentMax[1] : portal.extentMin[1];
        corners.push_back(point);
    }
    return corners;
}

void AddCells(OcclusionBakeTile& tile, const OcclusionBakeBox& box, const OcclusionBakeGridShape& shape)
{
    for (uint32_t z = 0; z < shape.cellsZ; ++z)
        for (uint32_t x = 0; x < shape.cellsX; ++x) {
            OcclusionBakeCell cell;
            cell.box = box;
            cell.box.min[0] = GridLine(box.min[0], box.max[0], x, shape.cellsX);
            cell.box.max[0] = GridLine(box.min[0], box.max[0], x + 1, shape.cellsX);
            cell.box.min[2] = GridLine(box.min[2], box.max[2], z, shape.cellsZ);
            cell.box.max[2] = GridLine(box.min[2], box.max[2], z + 1, shape.cellsZ);
            tile.cells.push_back(cell);
        }
    if (!shape.bspCells)
        return;
    // The last cell is cut along a diagonal: its front half keeps the cell, a second cell takes the back half.
    const OcclusionBakeBox last = tile.cells.back().box;
    const float centreX = KdMidpoint(last.min[0], last.max[0]);
    const float centreZ = KdMidpoint(last.min[2], last.max[2]);
    tile.cells.back().planes.push_back({1, 0, -1, centreZ - centreX});
    OcclusionBakeCell back;
    back.box = last;
    tile.cells.push_back(back);
    OcclusionBakePortal across = FacePortal(last, 1);
    across.plane = centreX;
    across.cell = static_cast<uint32_t>(tile.cells.size() - 2);
    across.targetCell = across.cell + 1;
    tile.portals.push_back(across);
    std::swap(across.cell, across.targetCell);
    across.face = 0;
    tile.portals.push_back(across);
}

void AddInnerPortals(OcclusionBakeTile& tile, const OcclusionBakeGridShape& shape, uint32_t tileIndex)
{
    for (uint32_t z = 0; z < shape.cellsZ; ++z)
        for (uint32_t x = 0; x < shape.cellsX; ++x) {
            const uint32_t cell = z * shape.cellsX + x;
            const auto connect = [&](uint32_t other, uint32_t face) {
                OcclusionBakePortal portal = FacePortal(tile.cells[cell].box, face);
                portal.cell = cell;
                portal.targetCell = other;
                tile.portals.push_back(portal);
                portal = FacePortal(tile.cells[other].box, face ^ 1);
                portal.cell = other;
                portal.targetCell = cell;
                portal.rayIgnore = (cell + other) % 3 == 0;
                tile.portals.push_back(portal);
            };
            if (x + 1 < shape.cellsX)
                connect(cell + 1, 1);
            if (z + 1 < shape.cellsZ)
                connect(cell + shape.cellsX, 5);
        }
    // A gate in front of the first cell's first neighbour.
    if (tile.cells.size() > 1) {
        OcclusionBakePortal gate = FacePortal(tile.cells[0].box, shape.cellsX > 1 ? 1 : 5);
        gate.targetCell = 1;
        gate.gates = {static_cast<int32_t>(tileIndex), -1};
        gate.gateBox = tile.cells[0].box;
        tile.portals.push_back(gate);
    }
}

// Portals through the faces of the tile's cells that lie on the tile's faces: to the cell beyond, in the tile
// there, or out of the world. Answers the first portal to each neighbouring tile.
std::map<int, OcclusionBakePortal> AddOuterPortals(const OcclusionBakeInput& input,
                                                   const std::vector<OcclusionBakeBox>& tileBoxes, uint32_t tile,
                                                   OcclusionBakeTile& baked)
{
    std::map<int, OcclusionBakePortal> neighbours;
    const OcclusionBakeBox& box = tileBoxes[tile];
    const size_t cellCount = baked.cells.size();
    for (size_t cell = 0; cell < cellCount; ++cell)
        for (uint32_t face = 0; face < 6; ++face) {
            const int axis = static_cast<int>(face / 2);
            const OcclusionBakeBox& cellBox = baked.cells[cell].box;
            const float side = face % 2 ? cellBox.max[axis] : cellBox.min[axis];
            if (side != (face % 2 ? box.max[axis] : box.min[axis]) || !baked.cells[cell].planes.empty())
                continue;
            OcclusionBakePoint probe;
            for (int other = 0; other < 3; ++other)
                probe[other] = KdMidpoint(cellBox.min[other], cellBox.max[other]);
            const float step = (input.world.max[axis] - input.world.min[axis]) * 1e-3f;
            probe[axis] = side + (face % 2 ? step : -step);
            OcclusionBakePortal portal = FacePortal(cellBox, face);
            portal.cell = static_cast<uint32_t>(cell);
            const int target = TileAt(input, probe);
            if (target < 0) {
                // Out of the world: one outside portal per cell and axis side is plenty.
                portal.outside = true;
                baked.portals.push_back(portal);
                continue;
            }
            const int targetCell = FindBakedCell(input.tiles[target], tileBoxes[target], probe);
            if (targetCell < 0)
                continue;
            portal.targetTile = target;
            portal.targetCell = static_cast<uint32_t>(targetCell);
            baked.portals.push_back(portal);
            neighbours.emplace(target, portal);
        }
    return neighbours;
}
} // namespace

OcclusionBakeInput MakeOcclusionBakeGrid(const OcclusionBakeGridShape& shape)
{
    OcclusionBakeInput input;
    input.world = shape.world;
    input.lodFloor = 1.5f;
    input.distanceRecords = true;
    input.staticTables = shape.staticTables;
    std::vector<OcclusionBakeBox> tileBoxes;
    AddNode(input, tileBoxes, shape.world, shape.levels);
    const uint32_t tiles = static_cast<uint32_t>(input.tiles.size());
    for (uint32_t tile = 0; tile < tiles; ++tile) {
        AddCells(input.tiles[tile], tileBoxes[tile], shape);
        input.tiles[tile].margin = 0.25f;
    }
    input.clusters.resize(tiles);
    for (uint32_t tile = 0; tile < tiles; ++tile) {
        OcclusionBakeTile& baked = input.tiles[tile];
        AddInnerPortals(baked, shape, tile);
        const std::map<int, OcclusionBakePortal> neighbours = AddOuterPortals(input, tileBoxes, tile, baked);
        // One cluster per tile; the BSP's back half also belongs to the next tile's cluster.
        for (OcclusionBakeCell& cell : baked.cells)
            cell.clusters = {tile};
        if (shape.bspCells && tile + 1 < tiles)
            baked.cells.back().clusters.push_back(tile + 1);
        OcclusionBakeCluster& cluster = input.clusters[tile];
        cluster.values[0] = tile;
        cluster.values[1] = 7;
        cluster.values[2] = 0xC0FFEE;
        for (const auto& [target, portal] : neighbours) {
            OcclusionBakeClusterPortal link;
            static_cast<OcclusionBakePortalShape&>(link) = portal;
            link.target = static_cast<uint32_t>(target);
            cluster.portals.push_back(link);
        }
        if (!neighbours.empty()) {
            OcclusionBakeClusterPortal gate = cluster.portals.front();
            gate.gates = {static_cast<int32_t>(tile)};
            gate.polygon = PortalPolygon(neighbours.begin()->second);
            cluster.portals.push_back(gate);
        }
        input.userIdentifiers.push_back(static_cast<int32_t>(1000 + tile));
        const uint32_t gridCells = shape.cellsX * shape.cellsZ;
        for (uint32_t index = 0; index < shape.objectsPerTile; ++index) {
            OcclusionBakeObject object;
            const uint32_t cell = index % gridCells;
            const OcclusionBakeBox& cellBox = baked.cells[cell].box;
            for (int axis = 0; axis < 3; ++axis) {
                const float quarter = (cellBox.max[axis] - cellBox.min[axis]) * 0.25f;
                object.box.min[axis] = cellBox.min[axis] + quarter;
                object.box.max[axis] = cellBox.max[axis] - quarter;
                object.reference[axis] = KdMidpoint(object.box.min[axis], object.box.max[axis]);
            }
            object.cells.push_back({tile, cell});
            if (index % 2 == 1 && cell + 1 < baked.cells.size())
                object.cells.push_back({tile, cell + 1});
            object.minDistance = index % 2 ? 1.0f : 0.0f;
            object.maxDistance = 1000.0f + float(index);
            object.userIndex = static_cast<int32_t>(input.objects.size());
            if (shape.staticTables != OcclusionBakeStatic::None) {
                static const uint16_t kDistances[3] = {0x4120, 0x42C8, 0x7F7F};
                object.staticDistances.resize(kStaticDirections);
                for (uint32_t direction = 0; direction < kStaticDirections; ++direction)
                    object.staticDistances[direction] = kDistances[(direction + index) % 3];
            }
            input.objects.push_back(object);
        }
    }
    return input;
}
