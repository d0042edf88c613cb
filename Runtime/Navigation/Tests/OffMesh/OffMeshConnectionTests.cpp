#include "Runtime/Navigation/Tests/Support/NavMeshTestSupport.h"

#include <gtest/gtest.h>

namespace off_mesh_connection_tests {

void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Two floor squares in tile (0, 0), far apart: polygon 0 around x = 2, polygon 1 around x = 7.
struct TwoFloors : testing::Test
{
    void SetUp() override
    {
        blob = BakeTiles({SquarePolygon(1, 1, 3, 3), SquarePolygon(6, 1, 8, 3)})[0];
        mesh = MakeMesh();
        ASSERT_EQ(mesh->AddTile(blob.data(), int32_t(blob.size()), 0, 1, &tile), StatusSuccess);
    }
    PolyRef Connect(uint8_t bidirectional, Vector3f start = {2, 0, 2}, Vector3f end = {7, 0, 2})
    {
        OffMeshConnectionParams params;
        params.startPos = start;
        params.endPos = end;
        params.bidirectional = bidirectional;
        params.flags = 1;
        params.area = 2;
        params.userID = 77;
        return mesh->AddOffMeshConnection(params);
    }
    dynamic_array<uint8_t> blob;
    MeshPtr mesh;
    PolyRef tile = 0;
};

TEST(OffMeshConnection, NeedsATileAndEncodesItsSlot)
{
    MeshPtr empty = MakeMesh();
    OffMeshConnectionParams params;
    EXPECT_EQ(empty->AddOffMeshConnection(params), 0u);
    EXPECT_EQ(empty->GetChangeStamp(), 1u);
}

TEST_F(TwoFloors, FirstConnectionReferenceAndItsRecord)
{
    const PolyRef ref = Connect(0);
    EXPECT_EQ(ref, 0x0001000000010000ull) << "salt 1, kind 1, index 0";
    EXPECT_TRUE(mesh->IsValidPolyRef(ref));
    EXPECT_EQ(mesh->GetPolyArea(ref), 2);
    EXPECT_EQ(mesh->GetPolyFlags(ref), 1u);
    uint32_t userID = 0;
    EXPECT_EQ(mesh->GetOffMeshConnectionUserID(ref, &userID), StatusSuccess);
    EXPECT_EQ(userID, 77u);
    const OffMeshConnection* record = mesh->GetOffMeshConnectionByRef(ref);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ends[0].connectedRef, tile);
    EXPECT_EQ(record->ends[1].connectedRef, tile | 1);
    ExpectNear(record->ends[0].snappedPos, Vector3f(2, 0, 2));
    EXPECT_TRUE(mesh->Validate());
}

TEST_F(TwoFloors, AOneWayConnectionIsEnteredOnlyAtEndZero)
{
    const PolyRef oneWay = Connect(0);
    std::vector<NavLink> start = LinksOf(*mesh, tile);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].ref, oneWay);
    EXPECT_EQ(start[0].edge, 0);
    EXPECT_EQ(start[0].side, kNavLinkInternal);
    EXPECT_TRUE(LinksOf(*mesh, tile | 1).empty());
    const std::vector<NavLink> own = LinksOf(*mesh, oneWay);
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].ref, tile | 1);
    EXPECT_EQ(own[0].edge, 1);
    EXPECT_EQ(own[1].ref, tile);

    const PolyRef bothWays = Connect(1);
    EXPECT_EQ(LinksOf(*mesh, tile | 1).size(), 1u);
    EXPECT_EQ(LinksOf(*mesh, tile | 1)[0].ref, bothWays);
    EXPECT_EQ(LinksOf(*mesh, tile | 1)[0].edge, 1);

    Vector3f from, to;
    EXPECT_EQ(mesh->GetOffMeshConnectionEndPoints(tile | 1, bothWays, &from, &to), StatusSuccess);
    EXPECT_EQ(from, Vector3f(7, 0, 2));
    EXPECT_EQ(to, Vector3f(2, 0, 2));
    EXPECT_EQ(mesh->GetOffMeshConnectionEndPoints(tile, oneWay, &from, &to), StatusSuccess);
    EXPECT_EQ(from, Vector3f(2, 0, 2));
    EXPECT_EQ(mesh->GetOffMeshConnectionEndPoints(tile | 1, tile, &from, &to), StatusFailure | StatusInvalidParam);
}

TEST_F(TwoFloors, AnEndOutOfReachWaitsForATileUnderIt)
{
    // 0.4 past the floor's corner on both axes: inside the search box, 0.566 away where the radius is 0.5.
    const PolyRef ref = Connect(1, {2, 0, 2}, {8.4f, 0, 3.4f});
    const OffMeshConnection* record = mesh->GetOffMeshConnectionByRef(ref);
    EXPECT_EQ(record->ends[0].connectedRef, tile);
    EXPECT_EQ(record->ends[1].connectedRef, 0u);
    // The end of another connection in the next tile, 0.1 beyond the radius from this one's floor.
    const PolyRef across = Connect(0, {2, 0, 2}, {10.1f, 0, 2});
    EXPECT_EQ(mesh->GetOffMeshConnectionByRef(across)->ends[1].connectedRef, 0u);
    EXPECT_EQ(mesh->GetOffMeshConnectionByRef(across)->ends[0].connectedRef, tile);

    const uint32_t stamp = mesh->GetChangeStamp();
    dynamic_array<uint8_t> next = BakeTiles({SquarePolygon(10, 1, 12, 3)})[0];
    PolyRef nextTile = 0;
    ASSERT_EQ(mesh->AddTile(next.data(), int32_t(next.size()), 0, 1, &nextTile), StatusSuccess);
    record = mesh->GetOffMeshConnectionByRef(across);
    EXPECT_EQ(record->ends[1].connectedRef, nextTile);
    ExpectNear(record->ends[1].snappedPos, Vector3f(10.1f, 0, 2));
    EXPECT_TRUE(LinksOf(*mesh, nextTile).empty()) << "one way: no link back into it at end 1";
    EXPECT_EQ(mesh->GetOffMeshConnectionByRef(ref)->ends[1].connectedRef, 0u) << "still out of reach";

    // Taking the tile away again leaves end 0 attached and end 1 waiting.
    ASSERT_EQ(mesh->RemoveTile(nextTile, nullptr, nullptr), StatusSuccess);
    record = mesh->GetOffMeshConnectionByRef(across);
    EXPECT_EQ(record->ends[0].connectedRef, tile);
    EXPECT_EQ(record->ends[1].connectedRef, 0u);
    EXPECT_EQ(LinksOf(*mesh, across).size(), 1u);
    Vector3f from, to;
    EXPECT_EQ(mesh->GetOffMeshConnectionEndPoints(tile, across, &from, &to), StatusSuccess);
    EXPECT_EQ(to, Vector3f(10.1f, 0, 2));
    EXPECT_EQ(mesh->GetChangeStamp(), stamp) << "tiles coming and going are no connection change";
    EXPECT_TRUE(mesh->Validate());
}

TEST_F(TwoFloors, EveryConnectionChangeMovesTheStampByOne)
{
    EXPECT_EQ(mesh->GetChangeStamp(), 1u);
    const PolyRef ref = Connect(0);
    EXPECT_EQ(mesh->GetChangeStamp(), 2u);
    EXPECT_EQ(mesh->SetOffMeshConnectionCostModifier(ref, -5.0f), StatusSuccess);
    EXPECT_EQ(mesh->GetOffMeshConnectionByRef(ref)->costOverride, -1.0f);
    EXPECT_EQ(mesh->GetChangeStamp(), 3u);
    EXPECT_EQ(mesh->SetOffMeshConnectionCostModifier(ref, 0.0f), StatusSuccess);
    EXPECT_EQ(mesh->GetOffMeshConnectionByRef(ref)->costOverride, 0.0f);
    EXPECT_EQ(mesh->SetOffMeshConnectionFlags(ref, 6), StatusSuccess);
    EXPECT_EQ(mesh->GetPolyFlags(ref), 6u);
    EXPECT_EQ(mesh->GetChangeStamp(), 5u);
    EXPECT_EQ(mesh->RemoveOffMeshConnection(ref), StatusSuccess);
    EXPECT_EQ(mesh->GetChangeStamp(), 6u);

    // A stale reference changes nothing.
    EXPECT_EQ(mesh->RemoveOffMeshConnection(ref), StatusFailure | StatusInvalidParam);
    EXPECT_EQ(mesh->SetOffMeshConnectionFlags(ref, 1), StatusFailure | StatusInvalidParam);
    EXPECT_EQ(mesh->SetOffMeshConnectionCostModifier(tile, 1), StatusFailure | StatusInvalidParam);
    EXPECT_EQ(mesh->GetChangeStamp(), 6u);
    EXPECT_FALSE(mesh->IsValidPolyRef(ref));
    EXPECT_TRUE(LinksOf(*mesh, tile).empty()) << "the polygon's way into it went with it";
}

TEST_F(TwoFloors, ARecordRemovedOften65535TimesWrapsItsSaltToOne)
{
    PolyRef ref = 0;
    for (int round = 0; round < 65535; ++round) {
        ref = Connect(0);
        ASSERT_EQ(DecodePolyIndex(ref), 0u);
        ASSERT_EQ(mesh->RemoveOffMeshConnection(ref), StatusSuccess);
    }
    EXPECT_EQ(DecodeSalt(ref), 65535u);
    ref = Connect(0);
    EXPECT_EQ(DecodeSalt(ref), 1u);
    EXPECT_TRUE(mesh->IsValidPolyRef(ref));
}

TEST_F(TwoFloors, ThePoolStopsAtSixteenBitIndices)
{
    // Ends far from the floors: nothing to attach, so each add is cheap.
    for (int index = 0; index < 65536; ++index)
        ASSERT_NE(Connect(0, {50, 0, 50}, {60, 0, 60}), 0u) << index;
    EXPECT_EQ(mesh->GetOffMeshCapacity(), 65536);
    const uint32_t stamp = mesh->GetChangeStamp();
    EXPECT_EQ(Connect(0), 0u);
    EXPECT_EQ(mesh->GetChangeStamp(), stamp);
}

} // namespace off_mesh_connection_tests
