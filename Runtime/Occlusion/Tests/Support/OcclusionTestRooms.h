#pragma once

#include "Tools/DataWriter/OcclusionBaker.h"

#include <array>
#include <cstdint>
#include <vector>

// n x n rooms of 8 x 4 x 8 in one tile (cell k n + i is room (i, k)). Rooms in a row (along x) share doorways at
// z 3..5 of the room; rooms across rows share narrow doorways at x 7..7.5. Each room holds a centre object, two
// east-corner objects (both listed in `own` after the centre) and objects low and high in z near its west wall,
// out of the view of a camera at the west wall looking down the row: `objects` in all (at least 3 a room).
inline OcclusionBakeInput OcclusionRoomWorld(int n, int objects, std::vector<int32_t>* centres,
                                             std::vector<std::array<int32_t, 3>>* own)
{
    OcclusionBakeInput input;
    input.world = {{0, 0, 0}, {8.0f * n, 4, 8.0f * n}};
    input.tree.push_back({});
    input.tree[0].tile = 0;
    input.tiles.emplace_back();
    OcclusionBakeTile& tile = input.tiles[0];
    const auto room = [n](int i, int k) { return uint32_t(k * n + i); };
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i)
            tile.cells.push_back({{{8.0f * i, 0, 8.0f * k}, {8.0f * i + 8, 4, 8.0f * k + 8}}, {}, {}});
    const auto door = [&](uint32_t from, uint32_t to, uint32_t face, float plane, float a0, float a1, float b0,
                          float b1) {
        OcclusionBakePortal portal;
        portal.cell = from, portal.targetCell = to, portal.face = face, portal.plane = plane;
        portal.extentMin[0] = a0, portal.extentMax[0] = a1, portal.extentMin[1] = b0, portal.extentMax[1] = b1;
        tile.portals.push_back(portal);
    };
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i) {
            const float x = 8.0f * i, z = 8.0f * k;
            // Along x the next axis is y, then z; along z it is x, then y.
            if (i + 1 < n) {
                door(room(i, k), room(i + 1, k), 1, x + 8, 0.5f, 3.5f, z + 3, z + 5);
                door(room(i + 1, k), room(i, k), 0, x + 8, 0.5f, 3.5f, z + 3, z + 5);
            }
            if (k + 1 < n) {
                door(room(i, k), room(i, k + 1), 5, z + 8, x + 7, x + 7.5f, 0.5f, 3.5f);
                door(room(i, k + 1), room(i, k), 4, z + 8, x + 7, x + 7.5f, 0.5f, 3.5f);
            }
        }
    const auto add = [&](uint32_t cell, OcclusionBakeBox box) {
        OcclusionBakeObject object;
        object.box = box;
        object.cells = {{0, cell}};
        input.objects.push_back(object);
        return int32_t(input.objects.size() - 1);
    };
    centres->assign(n * n, -1);
    own->assign(n * n, {});
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i) {
            const float x = 8.0f * i, z = 8.0f * k;
            const uint32_t cell = room(i, k);
            (*centres)[cell] = add(cell, {{x + 3.8f, 1.8f, z + 3.8f}, {x + 4.2f, 2.2f, z + 4.2f}});
            (*own)[cell] = {(*centres)[cell], add(cell, {{x + 6, 1.5f, z + 0.5f}, {x + 7, 2.5f, z + 1.1f}}),
                            add(cell, {{x + 6, 1.5f, z + 6.9f}, {x + 7, 2.5f, z + 7.5f}})};
            const int rooms = n * n, spare = objects - 3 * rooms;
            const int west = spare / rooms + (int(cell) < spare % rooms ? 1 : 0);
            for (int j = 0; j < west; ++j) {
                const float low = j % 2 ? z + 6.2f + 0.6f * float((j / 2) % 3) : z + 0.6f + 0.6f * float((j / 2) % 3);
                const float y = 0.6f + float((j / 6) % 3);
                add(cell, {{x + 0.7f, y, low - 0.2f}, {x + 1.2f, y + 0.4f, low + 0.2f}});
            }
        }
    return input;
}
