#include "Runtime/Navigation/Tests/Support/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nav_mesh_links_tests {

// Tile (0, 0) holds a square ending at x = 10, tile (1, 0) one starting there, at height `rightHeight`.
struct TwoTiles
{
    explicit TwoTiles(float rightHeight, int rightSurface = 1)
    {
        left = BakeTiles({SquarePolygon(8, 0, 10, 2)})[0];
        right = BakeTiles({SquarePolygon(10, 0, 12, 2, rightHeight)})[0];
        mesh = MakeMesh();
        EXPECT_EQ(mesh->AddTile(left.data(), int32_t(left.size()), 0, 1, &leftRef), StatusSuccess);
        EXPECT_EQ(mesh->AddTile(right.data(), int32_t(right.size()), 0, rightSurface, &rightRef), StatusSuccess);
    }
    dynamic_array<uint8_t> left, right;
    MeshPtr mesh;
    PolyRef leftRef = 0, rightRef = 0;
};

TEST(NavMeshLinks, TilesWhoseBordersMeetWithinACellAreLinkedBothWays)
{
    TwoTiles tiles(0.05f);
    const std::vector<NavLink> fromLeft = LinksOf(*tiles.mesh, tiles.leftRef);
    const std::vector<NavLink> fromRight = LinksOf(*tiles.mesh, tiles.rightRef);
    ASSERT_EQ(fromLeft.size(), 1u);
    ASSERT_EQ(fromRight.size(), 1u);
    EXPECT_EQ(fromLeft[0].ref, tiles.rightRef);
    EXPECT_EQ(fromLeft[0].side, 0);
    EXPECT_EQ(fromLeft[0].edge, 2) << "the square's edge at x = 10";
    EXPECT_EQ(fromLeft[0].bmin, 0);
    EXPECT_EQ(fromLeft[0].bmax, 255);
    EXPECT_EQ(fromRight[0].ref, tiles.leftRef);
    EXPECT_EQ(fromRight[0].side, 4);
    EXPECT_EQ(fromRight[0].edge, 0);
    EXPECT_EQ(fromRight[0].bmin, 0);
    EXPECT_EQ(fromRight[0].bmax, 255);

    PolyRef neighbours[4 * 2];
    ASSERT_EQ(tiles.mesh->GetPolyGeometry(tiles.leftRef, nullptr, neighbours, 2), 4);
    EXPECT_EQ(neighbours[2 * 2], tiles.rightRef);
    EXPECT_EQ(neighbours[2 * 2 + 1], 0u);
    EXPECT_EQ(neighbours[0], 0u);
    EXPECT_TRUE(tiles.mesh->Validate());
}

TEST(NavMeshLinks, TilesTwoCellsApartInHeightOrOfAnotherSurfaceStayApart)
{
    TwoTiles apart(0.2f);
    EXPECT_TRUE(LinksOf(*apart.mesh, apart.leftRef).empty());
    EXPECT_TRUE(LinksOf(*apart.mesh, apart.rightRef).empty());
    TwoTiles otherSurface(0.0f, 2);
    EXPECT_TRUE(LinksOf(*otherSurface.mesh, otherSurface.leftRef).empty());
    EXPECT_TRUE(LinksOf(*otherSurface.mesh, otherSurface.rightRef).empty());
}

TEST(NavMeshLinks, PolygonsOfOneTileAreLinkedAcrossSharedEdges)
{
    MeshPtr mesh = MakeMesh();
    dynamic_array<uint8_t> blob = BakeTiles(SquareGrid(1, 1, 2, 1))[0];
    PolyRef tile = 0;
    ASSERT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, &tile), StatusSuccess);
    const std::vector<NavLink> links = LinksOf(*mesh, tile);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].ref, tile | 1);
    EXPECT_EQ(links[0].edge, 2);
    EXPECT_EQ(links[0].side, kNavLinkInternal);
    EXPECT_EQ(LinksOf(*mesh, tile | 1)[0].ref, tile);
}

TEST(NavMeshLinks, AnEdgeProfileKeepsItsEndsAndTheFourteenPointsThatStandOutMost)
{
    // Twenty points along the edge at x = 10: fourteen zigzag between heights 1 and -1, six lie exactly on the
    // line between their neighbours.
    NavMeshBakePolygon polygon = SquarePolygon(8, 0, 10, 2);
    const bool weak[20] = {false, true, false, true,  false, true,  false, true,  false, true,
                           false, true, false, false, false, false, false, false, false, false};
    float sign = 1.0f;
    for (int k = 0; k < 20; ++k) {
        const float z = 2.0f * float(k + 1) / 21.0f;
        polygon.detailPoints.push_back(Vector3f(10, weak[k] ? 0.0f : sign, z));
        if (!weak[k])
            sign = -sign;
    }
    dynamic_array<uint8_t> blob = BakeTiles({polygon})[0];
    MeshPtr mesh = MakeMesh();
    PolyRef ref = 0;
    ASSERT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, &ref), StatusSuccess);
    Vector3f points[16];
    const int count = mesh->GetEdgeProfile(mesh->GetTileByRef(ref), 0, 2, points, 16);
    ASSERT_EQ(count, 16);
    EXPECT_EQ(points[0], Vector3f(10, 0, 2));
    EXPECT_EQ(points[15], Vector3f(10, 0, 0));
    for (int k = 1; k < 15; ++k) {
        EXPECT_EQ(std::fabs(points[k].y), 1.0f) << k;
        EXPECT_LT(points[k].z, points[k - 1].z) << "in order along the edge";
    }
}

TEST(NavMeshLinks, RemovingATileLeavesNoLinkIntoIt)
{
    TwoTiles tiles(0.0f);
    // Tile (1, -1), across the right tile's -z border.
    dynamic_array<uint8_t> above = BakeTiles({SquarePolygon(10, -2, 12, 0)})[0];
    PolyRef aboveRef = 0;
    ASSERT_EQ(tiles.mesh->AddTile(above.data(), int32_t(above.size()), 0, 1, &aboveRef), StatusSuccess);
    ASSERT_FALSE(LinksOf(*tiles.mesh, tiles.rightRef).empty());
    ASSERT_EQ(LinksOf(*tiles.mesh, aboveRef).size(), 1u) << "tile (1, -1) meets tile (1, 0) only";
    OffMeshConnectionParams params;
    params.startPos = Vector3f(9, 0, 1);
    params.endPos = Vector3f(11, 0, 1);
    params.bidirectional = 1;
    const PolyRef connection = tiles.mesh->AddOffMeshConnection(params);
    ASSERT_NE(connection, 0u);

    const uint32_t removedSlot = DecodeTileIndex(tiles.rightRef);
    ASSERT_EQ(tiles.mesh->RemoveTile(tiles.rightRef, nullptr, nullptr), StatusSuccess);
    EXPECT_FALSE(AnyLinkInto(*tiles.mesh, {tiles.leftRef, aboveRef, connection}, removedSlot));
    EXPECT_TRUE(LinksOf(*tiles.mesh, aboveRef).empty());
    ASSERT_EQ(LinksOf(*tiles.mesh, tiles.leftRef).size(), 1u) << "the way into the connection stays";
    EXPECT_EQ(LinksOf(*tiles.mesh, tiles.leftRef)[0].ref, connection);
    EXPECT_TRUE(tiles.mesh->Validate());

    // Put back, the tile is stitched again.
    ASSERT_EQ(tiles.mesh->AddTile(tiles.right.data(), int32_t(tiles.right.size()), 0, 1, &tiles.rightRef),
              StatusSuccess);
    EXPECT_EQ(LinksOf(*tiles.mesh, aboveRef).size(), 1u);
    EXPECT_EQ(LinksOf(*tiles.mesh, tiles.rightRef).size(), 3u) << "left, above and the connection";
    EXPECT_TRUE(tiles.mesh->Validate());
}

TEST(NavMeshLinks, ABorderEdgeMeetsAtMostFourPolygonsAcrossIt)
{
    // One tall strip on the left; five squares on the right side by side along the border.
    MeshPtr mesh = MakeMesh();
    NavMeshBakePolygon strip = SquarePolygon(9, 0, 10, 5);
    dynamic_array<uint8_t> left = BakeTiles({strip})[0];
    dynamic_array<uint8_t> right = BakeTiles(SquareGrid(10, 0, 1, 5))[0];
    PolyRef leftRef = 0, rightRef = 0;
    ASSERT_EQ(mesh->AddTile(left.data(), int32_t(left.size()), 0, 1, &leftRef), StatusSuccess);
    ASSERT_EQ(mesh->AddTile(right.data(), int32_t(right.size()), 0, 1, &rightRef), StatusSuccess);
    const std::vector<NavLink> links = LinksOf(*mesh, leftRef);
    ASSERT_EQ(links.size(), 4u);
    // Pushed at the head: the last found first. The strip's edge runs from z = 5 down to z = 0.
    EXPECT_EQ(links[3].ref, rightRef | 0);
    EXPECT_EQ(links[3].bmin, 204);
    EXPECT_EQ(links[3].bmax, 255);
    EXPECT_EQ(links[0].ref, rightRef | 3);
    EXPECT_EQ(links[0].bmin, 51);
    EXPECT_EQ(links[0].bmax, 102);
    for (int square = 0; square < 5; ++square)
        EXPECT_EQ(LinksOf(*mesh, rightRef | PolyRef(square)).size(), square == 0 || square == 4 ? 2u : 3u) << square;
}

} // namespace nav_mesh_links_tests
