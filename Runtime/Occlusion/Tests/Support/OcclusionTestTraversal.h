#pragma once

#include "Runtime/Occlusion/OcclusionTraversal.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestCameras.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestData.h"

#include <cstring>
#include <new>

// Two tiles of one cell each under a root split on x at 2 (tile keys 1 and 2).
inline OcclusionBakeInput SplitTileWorld()
{
    OcclusionBakeInput input;
    input.world = {{0, 0, 0}, {4, 4, 4}};
    input.tree.resize(3);
    input.tree[0].axis = 0, input.tree[0].split = 2, input.tree[0].lower = 1, input.tree[0].upper = 2;
    input.tree[1].tile = 0, input.tree[2].tile = 1;
    input.tiles.resize(2);
    input.tiles[0].cells.push_back({{{0, 0, 0}, {2, 4, 4}}, {}, {}});
    input.tiles[1].cells.push_back({{{2, 0, 0}, {4, 4, 4}}, {}, {}});
    return input;
}

// A query block bound to baked data with an open scope and a prepared view.
struct TraversalBench
{
    explicit TraversalBench(const OcclusionBakeInput& input, const OcclusionCamera& camera, int32_t jobIndex = 0,
                            int32_t jobCount = 1, int32_t columns = 0, float margin = 0)
        : blob(BakeForTest(input)), data(LoadForTest(blob))
    {
        block = new (std::align_val_t(16)) uint8_t[kOcclusionQueryBlockBytes];
        context = MakeQueryContext(block);
        BindOcclusionData(context, data.get());
        BeginQueryScope(&scope, context, 0);
        BuildPreparedView(&view, &camera, margin, jobIndex, jobCount, columns);
    }
    ~TraversalBench()
    {
        EndQueryScope(&scope);
        ::operator delete[](block, std::align_val_t(16));
    }
    TraversalBench(const TraversalBench&) = delete;
    TraversalBench& operator=(const TraversalBench&) = delete;

    PortalTraversal* Build(float lodScale = -1, const OcclusionQueryParameters* parameters = nullptr,
                           uint32_t nodes = kTraversalTileListEntries)
    {
        return BuildPortalTraversal(&scope, &view, lodScale, parameters, kTraversalSlotCount, nodes);
    }

    std::vector<uint8_t> blob;
    OcclusionDataPtr data;
    uint8_t* block = nullptr;
    OcclusionQueryContext* context = nullptr;
    QueryScope scope{};
    PreparedView view{};
};
