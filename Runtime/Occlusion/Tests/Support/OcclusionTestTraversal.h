#pragma once

#include "Runtime/Occlusion/OcclusionTraversal.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestCameras.h"
#include "Runtime/Occlusion/Tests/Support/OcclusionTestData.h"

#include <cmath>
#include <cstring>
#include <new>

// A camera at eye looking along forward (world up +y unless forward is vertical), with the test perspective.
inline OcclusionCamera LookCamera(const float eye[3], const float forward[3], float nearPlane = 0.1f,
                                  float farPlane = 100)
{
    float f[3] = {forward[0], forward[1], forward[2]};
    const float length = std::sqrt(OcclusionDot3(f, f));
    for (float& c : f)
        c /= length;
    float up[3] = {0, 1, 0};
    if (std::fabs(f[1]) > 0.99f)
        up[0] = 1, up[1] = 0;
    float r[3], u[3];
    OcclusionCross3(r, up, f);
    const float rl = std::sqrt(OcclusionDot3(r, r));
    for (float& c : r)
        c /= rl;
    OcclusionCross3(u, f, r);
    const float rows[3][3] = {{r[0], r[1], r[2]}, {u[0], u[1], u[2]}, {f[0], f[1], f[2]}};
    float view[16] = {};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            view[4 * i + j] = rows[i][j];
        view[4 * i + 3] = -OcclusionDot3(rows[i], eye);
    }
    view[15] = 1;
    float projection[16], m[16];
    PerspectiveMatrix(projection, 1, 1, nearPlane, farPlane);
    Multiply4(m, projection, view);
    OcclusionCamera camera;
    InitOcclusionCamera(&camera);
    SetOcclusionCamera(&camera, m, eye, 1, 1);
    return camera;
}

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
