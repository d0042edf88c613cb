#pragma once

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestRooms.h"
#include "Tools/DataWriter/OcclusionBaker.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace OcclusionRoomScene {
constexpr int kRooms = 3;
constexpr int kObjects = 3 * kRooms * kRooms;
constexpr int kPortals = 3;

// 3 x 3 rooms in a row-major grid (see OcclusionRoomWorld); object i has user index i, and three portals name the
// user indices after the objects; room k is cluster k. Extra objects follow the room world's.
struct RoomData
{
    RoomData(OcclusionBakeOptions options = {}, const std::vector<OcclusionBakeObject>& extra = {})
    {
        OcclusionBakeInput input = OcclusionRoomWorld(kRooms, kObjects, &centres, &own);
        input.objects.insert(input.objects.end(), extra.begin(), extra.end());
        // Room k is cluster k, joined to its neighbours by the rooms' doorways.
        OcclusionBakeTile& tile = input.tiles[0];
        input.clusters.resize(tile.cells.size());
        for (size_t cell = 0; cell < tile.cells.size(); ++cell)
            tile.cells[cell].clusters = {static_cast<uint32_t>(cell)};
        for (const OcclusionBakePortal& door : tile.portals) {
            OcclusionBakeClusterPortal portal;
            static_cast<OcclusionBakePortalShape&>(portal) = door;
            portal.target = door.targetCell;
            input.clusters[door.cell].portals.push_back(portal);
        }
        for (size_t i = 0; i < input.objects.size(); ++i)
            input.objects[i].userIndex = static_cast<int32_t>(i);
        for (int p = 0; p < kPortals; ++p)
            input.userIdentifiers.push_back(kObjects + p);
        std::string error;
        baked = BakeOcclusionData(input, options, blob, error);
        EXPECT_TRUE(baked) << error;
        boxes = input.objects;
    }

    bool baked = false;
    std::vector<uint8_t> blob;
    std::vector<int32_t> centres;
    std::vector<std::array<int32_t, 3>> own;
    std::vector<OcclusionBakeObject> boxes;
};

inline AABB BoxOf(const OcclusionBakeBox& box)
{
    const Vector3f low(box.min[0], box.min[1], box.min[2]), high(box.max[0], box.max[1], box.max[2]);
    return AABB((low + high) * 0.5f, (high - low) * 0.5f);
}

// A camera at eye looking along +x with a focal length of 4, clip z from -w to w, as the engine's matrices are.
inline Matrix4x4f LookAlongX(const Vector3f& eye)
{
    const float focal = 4.0f, nearPlane = 0.1f, farPlane = 1000.0f;
    const float a = (farPlane + nearPlane) / (farPlane - nearPlane),
                b = -2 * farPlane * nearPlane / (farPlane - nearPlane);
    // Rows: right (+z), up (+y), depth, w along +x.
    const float rows[4][4] = {
        {0, 0, focal, -focal * eye.z}, {0, focal, 0, -focal * eye.y}, {a, 0, 0, -a * eye.x + b}, {1, 0, 0, -eye.x}};
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return m;
}

// At room (0, 0)'s west wall looking down the first row.
const Vector3f kRowEye(0.5f, 2.0f, 4.0f);
} // namespace OcclusionRoomScene
