#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Navigation/TiledNavMesh.h"
#include "Tools/DataWriter/Tests/Support/WriterFileFixture.h"

#include <string>
#include <vector>

// Navigation data baked by a "navMesh" member and loaded by the player from the written file.
namespace navmesh_data_file_reading_tests {
constexpr int64_t kNavMeshPath = 2;

std::string NavMeshDescription(const std::string& navMesh, bool bigEndian = false)
{
    return std::string("{ \"bigEndian\": ") + (bigEndian ? "true" : "false") + R"(, "objects": [
        { "pathID": 2, "class": "NavMeshData", "fields": { "m_Name": "Floor" }, "navMesh": )" +
           navMesh + R"( } ] })";
}

const char* const kParams = R"("params": { "tileSize": 10, "walkableHeight": 2, "walkableRadius": 0.5,
                                           "walkableClimb": 0.4, "cellSize": 0.1 })";

// Two squares across the border of tiles (0, 0) and (1, 0), a raised step in the first, a link onto it.
std::string TwoTileFloor()
{
    return std::string("{ ") + kParams + R"(, "bvTrees": true,
        "polygons": [ { "points": [[8, 0, 0], [8, 0, 2], [10, 0, 2], [10, 0, 0]] },
                      { "points": [[10, 0, 0], [10, 0, 2], [12, 0, 2], [12, 0, 0]], "area": 4, "flags": 2 },
                      { "points": [[2, 1, 2], [2, 1, 4], [4, 1, 4], [4, 1, 2]], "detail": [[3, 1, 3]] } ],
        "offMeshLinks": [ { "start": [9, 0, 1], "end": [3, 1, 3], "radius": 0.5, "linkType": 2, "area": 1,
                            "bidirectional": true } ],
        "heightMeshes": [ { "vertices": [[0, 0, 0], [0, 0, 2], [2, 0, 2]], "indices": [0, 1, 2] } ] })";
}

class NavMeshDataFileReading : public WriterFileTest
{
protected:
    void RecordMoreClassCallbacks() override { RegisterNavigationClassCallbacks(); }

    NavMeshData* WriteAndLoad(const std::string& description, const char* file)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(Write(description, bytes, error)) << error;
        EXPECT_TRUE(WriteBytesToFile(bytes, (m_Folder / file).c_str(), error)) << error;
        EXPECT_EQ(m_Manager->LoadWholeFileAndIntegrate(EngineString(file)), 0);
        return Load<NavMeshData>(file, kNavMeshPath);
    }
};

TEST_F(NavMeshDataFileReading, BakedTilesLoadInBothByteOrdersAndJoinAMesh)
{
    for (bool bigEndian : {false, true}) {
        const char* file = bigEndian ? "big.assets" : "little.assets";
        SCOPED_TRACE(file);
        NavMeshData* data = WriteAndLoad(NavMeshDescription(TwoTileFloor(), bigEndian), file);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetNavMeshParams().tileSize, 10.0f);
        ASSERT_EQ(data->GetNavMeshTiles().size(), 2u);
        ASSERT_EQ(data->GetOffMeshLinks().size(), 1u);
        EXPECT_EQ(data->GetOffMeshLinks()[0].m_LinkType, 2);
        EXPECT_EQ(data->GetOffMeshLinks()[0].m_LinkDirection, 1);
        ASSERT_EQ(data->GetHeightMeshes().size(), 1u);
        EXPECT_EQ(data->GetHeightMeshes()[0].m_Bounds.m_Extent, Vector3f(1, 0, 1));

        TiledNavMesh* mesh = CreateTiledNavMesh();
        ASSERT_EQ(mesh->Init(data->GetNavMeshParams()), StatusSuccess);
        std::vector<PolyRef> tiles;
        for (NavMeshTileData& tile : data->GetNavMeshTiles()) {
            PolyRef ref = 0;
            EXPECT_EQ(mesh->AddTile(tile.m_MeshData.data(), int32_t(tile.m_MeshData.size()), 0, 1, &ref),
                      StatusSuccess);
            tiles.push_back(ref);
        }
        ASSERT_EQ(tiles.size(), 2u);
        // The squares meet across the border; the second keeps its area and flags.
        ASSERT_NE(mesh->GetFirstLink(tiles[0]), nullptr);
        EXPECT_EQ(mesh->GetFirstLink(tiles[0])->ref, tiles[1]);
        EXPECT_EQ(mesh->GetPolyArea(tiles[1]), 4);
        EXPECT_EQ(mesh->GetPolyFlags(tiles[1]), 2u);
        OffMeshConnectionParams params;
        const AutoOffMeshLinkData& link = data->GetOffMeshLinks()[0];
        params.startPos = link.m_Start;
        params.endPos = link.m_End;
        params.bidirectional = link.m_LinkDirection;
        const PolyRef connection = mesh->AddOffMeshConnection(params);
        const OffMeshConnection* record = mesh->GetOffMeshConnectionByRef(connection);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->ends[0].connectedRef, tiles[0]);
        EXPECT_EQ(record->ends[1].connectedRef, tiles[0] | 1) << "the step is the first tile's second polygon";
        EXPECT_TRUE(mesh->Validate());
        DestroyTiledNavMesh(mesh);
    }
}

struct RefusedCase
{
    const char* name;
    std::string navMesh;
    const char* error;
};

TEST_F(NavMeshDataFileReading, DescriptionsTheBakerCannotTakeAreRefusedWithTheirReason)
{
    const RefusedCase cases[] = {
        {"across a border",
         std::string("{ ") + kParams +
             R"(, "polygons": [ { "points": [[8, 0, 1], [8, 0, 2], [12, 0, 2], [12, 0, 1]] } ] })",
         "objects[0].navMesh.polygons[0]: crosses the border of tile (1, 0)"},
        {"two points", std::string("{ ") + kParams + R"(, "polygons": [ { "points": [[1, 0, 1], [1, 0, 2]] } ] })",
         "objects[0].navMesh.polygons[0]: has 2 points (3 to 6)"},
        {"area 32",
         std::string("{ ") + kParams +
             R"(, "polygons": [ { "points": [[1, 0, 1], [1, 0, 2], [2, 0, 2]], "area": 32 } ] })",
         "objects[0].navMesh.polygons[0].area: expected a whole number from 0 to 31"},
        {"no parameters", R"({ "polygons": [] })", "objects[0].navMesh.params: required"},
        {"a height mesh index out of range",
         std::string("{ ") + kParams +
             R"(, "polygons": [], "heightMeshes": [ { "vertices": [[0, 0, 0]], "indices": [0, 0, 1] } ] })",
         "objects[0].navMesh.heightMeshes[0].indices[2]: expected a vertex index"},
    };
    for (const RefusedCase& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(Write(NavMeshDescription(c.navMesh), bytes, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

} // namespace navmesh_data_file_reading_tests
