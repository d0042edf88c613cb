#pragma once

#include "Runtime/Occlusion/OcclusionData.h"
#include "Tools/DataWriter/OcclusionBakeGrid.h"
#include "Tools/DataWriter/OcclusionBaker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Blobs for the occlusion tests, baked by the data writer's baker, and loaded blocks that free themselves.
struct OcclusionDataDeleter
{
    void operator()(OcclusionData* data) const { FreeOcclusionData(data, nullptr); }
};
using OcclusionDataPtr = std::unique_ptr<OcclusionData, OcclusionDataDeleter>;

inline std::vector<uint8_t> BakeForTest(const OcclusionBakeInput& input, const OcclusionBakeOptions& options = {})
{
    std::vector<uint8_t> blob;
    std::string error;
    EXPECT_TRUE(BakeOcclusionData(input, options, blob, error)) << error;
    return blob;
}

inline OcclusionDataPtr LoadForTest(const std::vector<uint8_t>& blob)
{
    OcclusionMemoryStream stream(blob.data(), blob.size());
    return OcclusionDataPtr(LoadOcclusionData(stream, nullptr));
}

// One tile over the world box holding one cell over the whole tile.
inline OcclusionBakeInput OneCellWorld()
{
    OcclusionBakeInput input;
    input.world = {{0, 0, 0}, {4, 4, 4}};
    input.tree.push_back({});
    input.tree[0].tile = 0;
    input.tiles.emplace_back();
    input.tiles[0].cells.push_back({input.world, {}, {}});
    return input;
}

// One tile whose cells overlap (the first listed wins), leave a gap and are cut by planes.
inline OcclusionBakeInput MixedCellsWorld()
{
    OcclusionBakeInput input = OneCellWorld();
    std::vector<OcclusionBakeCell>& cells = input.tiles[0].cells;
    cells.clear();
    cells.push_back({{{0, 0, 0}, {2, 4, 4}}, {{1, 1, 0, -3}, {0, 0, 1, -1}}, {}});
    cells.push_back({{{1, 0, 0}, {3, 2, 4}}, {}, {}});
    cells.push_back({{{0, 0, 0}, {2, 4, 4}}, {{-1, 0, 0, 1.5f}}, {}});
    cells.push_back({{{0, 0, 0}, {2, 4, 4}}, {}, {}});
    cells.push_back({{{3, 2, 0}, {4, 4, 4}}, {}, {}});
    return input;
}
