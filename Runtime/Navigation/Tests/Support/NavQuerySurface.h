#pragma once

#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/Tests/Support/NavMeshTestSupport.h"

#include <memory>
#include <vector>

// One tile of baked polygons in a mesh with a query of 256 nodes; polygon i of the bake is At(i).
struct NavQuerySurface
{
    explicit NavQuerySurface(const std::vector<NavMeshBakePolygon>& polygons)
    {
        blob = BakeTiles(polygons)[0];
        mesh = MakeMesh();
        EXPECT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, &tile), StatusSuccess);
        query = std::make_unique<NavMeshQuery>();
        EXPECT_EQ(query->Init(mesh.get(), 256), StatusSuccess);
    }
    PolyRef Poly(int index) const { return tile | PolyRef(index); }
    PolyRef Connect(const Vector3f& start, const Vector3f& end)
    {
        OffMeshConnectionParams params;
        params.startPos = start;
        params.endPos = end;
        params.radius = 0.1f;
        params.flags = 1;
        return mesh->AddOffMeshConnection(params);
    }

    dynamic_array<uint8_t> blob;
    MeshPtr mesh;
    PolyRef tile = 0;
    std::unique_ptr<NavMeshQuery> query;
    QueryFilter filter;
};
