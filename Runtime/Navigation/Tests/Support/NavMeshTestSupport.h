#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Navigation/NavMeshTileData.h"
#include "Runtime/Navigation/Tests/Support/NavMeshBakeFixtures.h"
#include "Runtime/Navigation/TiledNavMesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

// The blobs of one bake; the test fails when it cannot bake.
inline std::vector<dynamic_array<uint8_t>> BakeTiles(const NavMeshBakeInput& input)
{
    std::vector<dynamic_array<uint8_t>> tiles;
    std::string error;
    EXPECT_TRUE(BakeNavMeshTiles(input, tiles, error)) << error;
    return tiles;
}

inline std::vector<dynamic_array<uint8_t>> BakeTiles(const std::vector<NavMeshBakePolygon>& polygons,
                                                     bool bvTrees = false,
                                                     const NavMeshParams& params = TestNavParams())
{
    NavMeshBakeInput input;
    input.params = params;
    input.polygons = polygons;
    input.bvTrees = bvTrees;
    return BakeTiles(input);
}

// A grid of n x m unit squares starting at (x0, z0).
inline std::vector<NavMeshBakePolygon> SquareGrid(float x0, float z0, int n, int m, float size = 1.0f, float y = 0.0f)
{
    std::vector<NavMeshBakePolygon> polygons;
    for (int j = 0; j < m; ++j) {
        for (int i = 0; i < n; ++i)
            polygons.push_back(SquarePolygon(x0 + float(i) * size, z0 + float(j) * size, x0 + float(i + 1) * size,
                                             z0 + float(j + 1) * size, y));
    }
    return polygons;
}

inline NavMeshTileHeader& HeaderOf(dynamic_array<uint8_t>& blob)
{
    return *reinterpret_cast<NavMeshTileHeader*>(blob.data());
}

inline NavMeshPoly* PolysOf(dynamic_array<uint8_t>& blob)
{
    return reinterpret_cast<NavMeshPoly*>(blob.data() + GetNavMeshTileSections(blob.data()).polys);
}

// A mesh initialised with the test parameters, destroyed with the test; blobs the test adds stay its own.
struct MeshDeleter
{
    void operator()(TiledNavMesh* mesh) const { DestroyTiledNavMesh(mesh); }
};
using MeshPtr = std::unique_ptr<TiledNavMesh, MeshDeleter>;

inline MeshPtr MakeMesh(const NavMeshParams& params = TestNavParams())
{
    MeshPtr mesh(CreateTiledNavMesh());
    EXPECT_EQ(mesh->Init(params), StatusSuccess);
    return mesh;
}

// Every polygon a query hands over, batch by batch.
class RecordingVisitor : public PolyQueryVisitor
{
public:
    void Process(const NavMeshTile*, const NavMeshPoly* const*, const PolyRef* refs, int count) override
    {
        batches.push_back(count);
        refsSeen.insert(refsSeen.end(), refs, refs + count);
    }
    std::vector<int> batches;
    std::vector<PolyRef> refsSeen;
};

// Every link of a polygon or connection, in list order.
inline std::vector<NavLink> LinksOf(const TiledNavMesh& mesh, PolyRef ref)
{
    std::vector<NavLink> links;
    for (const NavLink* link = mesh.GetFirstLink(ref); link; link = mesh.GetLink(link->next))
        links.push_back(*link);
    return links;
}

// Any link in the mesh (of any polygon or active connection the refs name) that leads into the tile slot.
inline bool AnyLinkInto(const TiledNavMesh& mesh, const std::vector<PolyRef>& owners, uint32_t tileIndex)
{
    for (PolyRef owner : owners) {
        for (const NavLink& link : LinksOf(mesh, owner)) {
            if (DecodePolyKind(link.ref) == kPolyRefGround && DecodeTileIndex(link.ref) == tileIndex)
                return true;
        }
    }
    return false;
}
