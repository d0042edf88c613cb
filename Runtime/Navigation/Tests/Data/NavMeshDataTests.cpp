#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Navigation/Tests/Support/NavMeshTestSupport.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Player/Tests/Support/PlayerObjectFixture.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nav_mesh_data_tests {

std::vector<std::string> g_Errors;

void RecordError(const EngineString& message, const EngineString&, LogType type, bool)
{
    if (type == kLogTypeError)
        g_Errors.push_back(message.c_str());
}

class NavMeshDataTest : public PlayerObjectTest
{
protected:
    void RegisterMoreClassCallbacks() override { RegisterNavigationClassCallbacks(); }
    void SetUp() override
    {
        PlayerObjectTest::SetUp();
        g_Errors.clear();
        EngineEventCallbacks::Get().logMessage.Register(&RecordError);
    }
    void TearDown() override
    {
        EngineEventCallbacks::Get().logMessage.Unregister(&RecordError);
        PlayerObjectTest::TearDown();
    }
};

// A tile with every section, and a polygon whose two unused bytes are set.
dynamic_array<uint8_t> RichTile()
{
    std::vector<NavMeshBakePolygon> polygons = SquareGrid(1, 1, 2, 1);
    polygons[0].detailPoints = {Vector3f(1, 0.25f, 1.5f)};
    polygons[1].flags = 0x01020304u;
    polygons[1].area = 5;
    dynamic_array<uint8_t> blob = BakeTiles(polygons, true)[0];
    PolysOf(blob)[1].reserved[0] = 0xAB;
    PolysOf(blob)[1].reserved[1] = 0xCD;
    HeaderOf(blob).reserved = 0x11223344;
    return blob;
}

void Reverse(uint8_t* bytes, size_t width, size_t count)
{
    for (size_t index = 0; index < count; ++index)
        std::reverse(bytes + index * width, bytes + (index + 1) * width);
}

// The blob as a big-endian writer lays it out: every value turned field by field, the polygons' area, vertex count
// and two unused bytes left alone.
dynamic_array<uint8_t> OtherByteOrder(const dynamic_array<uint8_t>& native)
{
    dynamic_array<uint8_t> blob = native;
    const NavMeshTileHeader header = *reinterpret_cast<const NavMeshTileHeader*>(native.data());
    const NavMeshTileSections at = GetNavMeshTileSections(native.data());
    Reverse(blob.data(), 4, 18);
    Reverse(blob.data() + at.verts, 4, size_t(header.vertCount) * 3);
    for (int p = 0; p < header.polyCount; ++p) {
        uint8_t* poly = blob.data() + at.polys + size_t(p) * 32;
        Reverse(poly, 2, 12);
        Reverse(poly + 24, 4, 1);
    }
    for (int d = 0; d < header.detailMeshCount; ++d) {
        uint8_t* detail = blob.data() + at.detailMeshes + size_t(d) * 12;
        Reverse(detail, 4, 2);
        Reverse(detail + 8, 2, 2);
    }
    Reverse(blob.data() + at.detailVerts, 4, size_t(header.detailVertCount) * 3);
    Reverse(blob.data() + at.detailTris, 2, size_t(header.detailTriCount) * 4);
    for (int n = 0; n < header.bvNodeCount; ++n) {
        uint8_t* node = blob.data() + at.bvTree + size_t(n) * 16;
        Reverse(node, 2, 6);
        Reverse(node + 12, 4, 1);
    }
    return blob;
}

void PutBigEndian32(dynamic_array<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// A whole NavMeshData in the other byte order: an empty name, the given tile blobs, the bake parameters and no
// further records.
dynamic_array<uint8_t> SwappedAsset(const std::vector<dynamic_array<uint8_t>>& blobs)
{
    dynamic_array<uint8_t> out;
    PutBigEndian32(out, 0);
    PutBigEndian32(out, uint32_t(blobs.size()));
    for (const dynamic_array<uint8_t>& blob : blobs) {
        PutBigEndian32(out, uint32_t(blob.size()));
        for (uint8_t byte : blob)
            out.push_back(byte);
        while (out.size() % 4 != 0)
            out.push_back(0);
    }
    const NavMeshParams params = TestNavParams();
    for (float value :
         {params.tileSize, params.walkableHeight, params.walkableRadius, params.walkableClimb, params.cellSize}) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        PutBigEndian32(out, bits);
    }
    for (int empty = 0; empty < 3; ++empty)
        PutBigEndian32(out, 0);
    return out;
}

TEST_F(NavMeshDataTest, TheBinaryFormRoundTripsByteForByte)
{
    NavMeshData* data = Produce<NavMeshData>();
    const dynamic_array<uint8_t> blob = BakeTiles(SquareGrid(1, 1, 1, 1))[0]; // 180 bytes: padded by 0
    const dynamic_array<uint8_t> rich = RichTile();
    data->GetNavMeshTiles().resize(3);
    data->GetNavMeshTiles()[0].m_MeshData = rich;
    data->GetNavMeshTiles()[2].m_MeshData = blob;
    data->GetNavMeshTiles()[2].m_MeshData.push_back(7); // a size that needs padding
    data->SetNavMeshParams(TestNavParams());
    HeightmapData heightmap;
    heightmap.position = Vector3f(1, 2, 3);
    data->GetHeightmaps().push_back(heightmap);
    HeightMeshData heights;
    heights.m_Vertices.push_back(Vector3f(0, 1, 0));
    heights.m_Indices.push_back(0);
    heights.m_Bounds = AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1));
    heights.m_Nodes.push_back(HeightMeshBVNode{Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0, 1});
    data->GetHeightMeshes().push_back(heights);
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(1, 0, 1);
    link.m_End = Vector3f(4, 0, 1);
    link.m_Radius = 0.5f;
    link.m_LinkType = 0x0102;
    link.m_Area = 3;
    link.m_LinkDirection = 1;
    data->GetOffMeshLinks().push_back(link);

    dynamic_array<uint8_t> written;
    ASSERT_TRUE(WriteObjectToBuffer(*data, written));
    // Name (empty, 4), tile count, then the first tile's byte count and bytes.
    ASSERT_GT(written.size(), 12 + rich.size());
    EXPECT_EQ(written[4], 3);
    EXPECT_EQ(written[8], uint8_t(rich.size()));
    EXPECT_EQ(std::memcmp(written.data() + 12, rich.data(), rich.size()), 0);
    // The link is the last 32 bytes: two points, the radius, the type, the area and the direction.
    const uint8_t* last = written.data() + written.size() - 32;
    EXPECT_EQ(last[28], 0x02);
    EXPECT_EQ(last[29], 0x01);
    EXPECT_EQ(last[30], 3);
    EXPECT_EQ(last[31], 1);

    NavMeshData* copy = Produce<NavMeshData>();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, written));
    ASSERT_EQ(copy->GetNavMeshTiles().size(), 3u);
    EXPECT_TRUE(copy->GetNavMeshTiles()[1].m_MeshData.empty());
    EXPECT_EQ(copy->GetNavMeshTiles()[0].m_MeshData.size(), rich.size());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy->GetNavMeshTiles()[0].m_MeshData.data()) % 16, 0u);
    EXPECT_EQ(copy->GetNavMeshParams().cellSize, TestNavParams().cellSize);
    EXPECT_EQ(copy->GetHeightmaps()[0].position, Vector3f(1, 2, 3));
    EXPECT_EQ(copy->GetHeightMeshes()[0].m_Nodes[0].n, 1);
    EXPECT_EQ(copy->GetOffMeshLinks()[0].m_LinkType, 0x0102);
    dynamic_array<uint8_t> again;
    ASSERT_TRUE(WriteObjectToBuffer(*copy, again));
    ASSERT_EQ(again.size(), written.size());
    EXPECT_EQ(std::memcmp(again.data(), written.data(), written.size()), 0);
    EXPECT_TRUE(g_Errors.empty());
}

TEST_F(NavMeshDataTest, TheTypeTreeNamesEveryField)
{
    NavMeshData* data = Produce<NavMeshData>();
    TypeTree tree;
    GenerateTypeTree(*data, tree);
    std::string names;
    for (size_t index = 0; index < tree.Nodes().size(); ++index) {
        const TypeTreeIterator node(&tree, index);
        names += std::string(node.Type()) + ":" + node.Name() + " ";
    }
    for (const char* expected :
         {"NavMeshData:Base", "vector:m_NavMeshTiles", "NavMeshTileData:data", "vector:m_MeshData",
          "NavMeshParams:m_NavMeshParams", "float:cellSize", "HeightmapData:data", "PPtr<Object>:terrainData",
          "HeightMeshData:data", "AABB:m_Bounds", "HeightMeshBVNode:data", "int:n", "AutoOffMeshLinkData:data",
          "UInt16:m_LinkType", "UInt8:m_LinkDirection"})
        EXPECT_NE(names.find(expected), std::string::npos) << expected << " in " << names;
}

TEST_F(NavMeshDataTest, ATileWrittenInTheOtherByteOrderLoadsToTheNativeBytes)
{
    const dynamic_array<uint8_t> native = RichTile();
    const dynamic_array<uint8_t> swapped = OtherByteOrder(native);
    ASSERT_NE(std::memcmp(swapped.data(), native.data(), native.size()), 0);
    NavMeshData* data = Produce<NavMeshData>();
    ASSERT_TRUE(ReadSwappedObjectFromBuffer(*data, SwappedAsset({swapped, dynamic_array<uint8_t>()})));
    ASSERT_EQ(data->GetNavMeshTiles().size(), 2u);
    const dynamic_array<uint8_t>& loaded = data->GetNavMeshTiles()[0].m_MeshData;
    ASSERT_EQ(loaded.size(), native.size());
    EXPECT_EQ(std::memcmp(loaded.data(), native.data(), native.size()), 0);
    EXPECT_TRUE(data->GetNavMeshTiles()[1].m_MeshData.empty());
    EXPECT_EQ(data->GetNavMeshParams().walkableRadius, TestNavParams().walkableRadius);
    EXPECT_TRUE(g_Errors.empty());

    MeshPtr mesh = MakeMesh();
    dynamic_array<uint8_t>& bytes = data->GetNavMeshTiles()[0].m_MeshData;
    EXPECT_EQ(mesh->AddTile(bytes.data(), int32_t(bytes.size()), 0, 1, nullptr), StatusSuccess);
}

TEST_F(NavMeshDataTest, TheHeaderConvertsEitherWay)
{
    const dynamic_array<uint8_t> native = RichTile();
    dynamic_array<uint8_t> blob = native;
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(blob.data()));
    EXPECT_EQ(std::memcmp(blob.data(), OtherByteOrder(native).data(), sizeof(NavMeshTileHeader)), 0);
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(blob.data()));
    EXPECT_EQ(std::memcmp(blob.data(), native.data(), native.size()), 0);
    // The body needs its header in this player's order.
    dynamic_array<uint8_t> other = OtherByteOrder(native);
    EXPECT_FALSE(dtNavMeshDataSwapEndian(other.data(), int32_t(other.size())));
    EXPECT_EQ(std::memcmp(other.data(), OtherByteOrder(native).data(), other.size()), 0);
}

TEST_F(NavMeshDataTest, ATileThatCannotBeConvertedIsReportedAndRefusedLater)
{
    const dynamic_array<uint8_t> native = RichTile();
    dynamic_array<uint8_t> short1 = OtherByteOrder(native);
    short1.resize_initialized(short1.size() - 8); // one detail triangle short of its counts
    dynamic_array<uint8_t> wrongMagic = OtherByteOrder(native);
    wrongMagic[3] ^= 0xFF;
    dynamic_array<uint8_t> tiny;
    tiny.resize_initialized(10, 0x56);

    NavMeshData* data = Produce<NavMeshData>();
    ASSERT_TRUE(ReadSwappedObjectFromBuffer(*data, SwappedAsset({short1, wrongMagic, tiny})));
    ASSERT_EQ(g_Errors.size(), 3u);
    EXPECT_EQ(g_Errors[0], "!dtNavMeshDataSwapEndian (&data[0], data.size ())");
    EXPECT_EQ(g_Errors[1], "!dtNavMeshHeaderSwapEndian (&data[0])");
    EXPECT_EQ(g_Errors[2], "!dtNavMeshHeaderSwapEndian (&data[0])");
    ASSERT_EQ(data->GetNavMeshTiles().size(), 3u);
    // The bytes stay as read (header converted, body not), and adding them fails.
    dynamic_array<uint8_t>& shortBytes = data->GetNavMeshTiles()[0].m_MeshData;
    EXPECT_EQ(std::memcmp(shortBytes.data() + 72, OtherByteOrder(native).data() + 72, shortBytes.size() - 72), 0);
    MeshPtr mesh = MakeMesh();
    EXPECT_EQ(mesh->AddTile(shortBytes.data(), int32_t(shortBytes.size()), 0, 1, nullptr), StatusFailure);
    dynamic_array<uint8_t>& magicBytes = data->GetNavMeshTiles()[1].m_MeshData;
    EXPECT_EQ(mesh->AddTile(magicBytes.data(), int32_t(magicBytes.size()), 0, 1, nullptr),
              StatusFailure | StatusWrongMagic);
    EXPECT_EQ(mesh->GetTilesInUse(), 0);
}

} // namespace nav_mesh_data_tests
