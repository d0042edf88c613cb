// Navigation through the real program: the sample's scene names its courtyard floor, which the navigation manager
// loads, and its surveyor asks for a path from the bench to the gate; a fixture scene's script asks the navigation
// calls about two islands. Bad-data rows spoil the floor's tile.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"
#include "Tools/DataWriter/NavMeshBaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player_navigation_tests {

constexpr int64_t kCourtyardFloor = 40;

// The sample's floor as the data writer bakes it, tile by tile.
std::vector<dynamic_array<uint8_t>> CourtyardFloorTiles()
{
    const rapidjson::Document shared = ReadSampleDescription("sharedassets0.assets");
    NavMeshBakeInput input;
    for (const rapidjson::Value& object : shared["objects"].GetArray()) {
        if (object["pathID"].GetInt64() != kCourtyardFloor)
            continue;
        const rapidjson::Value& navMesh = object["navMesh"];
        const rapidjson::Value& params = navMesh["params"];
        input.params.tileSize = params["tileSize"].GetFloat();
        input.params.walkableHeight = params["walkableHeight"].GetFloat();
        input.params.walkableRadius = params["walkableRadius"].GetFloat();
        input.params.walkableClimb = params["walkableClimb"].GetFloat();
        input.params.cellSize = params["cellSize"].GetFloat();
        input.bvTrees = navMesh["bvTrees"].GetBool();
        for (const rapidjson::Value& polygon : navMesh["polygons"].GetArray()) {
            NavMeshBakePolygon baked;
            for (const rapidjson::Value& point : polygon["points"].GetArray())
                baked.points.emplace_back(point[0].GetFloat(), point[1].GetFloat(), point[2].GetFloat());
            if (polygon.HasMember("area"))
                baked.area = uint8_t(polygon["area"].GetUint());
            input.polygons.push_back(baked);
        }
    }
    std::vector<dynamic_array<uint8_t>> tiles;
    std::string error;
    EXPECT_TRUE(BakeNavMeshTiles(input, tiles, error)) << error;
    EXPECT_FALSE(tiles.empty());
    return tiles;
}

rapidjson::Value TilesValue(rapidjson::Document& description, const std::vector<dynamic_array<uint8_t>>& blobs)
{
    rapidjson::Value tiles(rapidjson::kArrayType);
    for (const dynamic_array<uint8_t>& blob : blobs) {
        rapidjson::Value bytes(rapidjson::kArrayType);
        for (uint8_t byte : blob)
            bytes.PushBack(int(byte), description.GetAllocator());
        rapidjson::Value tile(rapidjson::kObjectType);
        tile.AddMember("m_MeshData", bytes, description.GetAllocator());
        tiles.PushBack(tile, description.GetAllocator());
    }
    return tiles;
}

class PlayerNavigationTest : public PlayerSceneTest
{
protected:
    // The floor's first tile replaced by a spoiled copy.
    RunResult RunWithSpoiledFloor(void (*spoil)(dynamic_array<uint8_t>& blob))
    {
        CopySampleData();
        rapidjson::Document shared = ReadSampleDescription("sharedassets0.assets");
        std::vector<dynamic_array<uint8_t>> tiles = CourtyardFloorTiles();
        if (tiles.empty())
            return {};
        spoil(tiles[0]);
        SetField(shared, kCourtyardFloor, "m_NavMeshTiles", TilesValue(shared, tiles));
        WriteDataFile("sharedassets0.assets", shared);
        return RunToItsEnd("-batchmode -nolog");
    }

    void ExpectRefusedFloor(void (*spoil)(dynamic_array<uint8_t>& blob), const char* error)
    {
        const RunResult result = RunWithSpoiledFloor(spoil);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find(error), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("Path from bench to gate: 2, 0 corners\n"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(kRanThrough), std::string::npos) << result.output;
    }
};

TEST_F(PlayerNavigationTest, TheSurveyorFindsAStraightPathFromTheBenchToTheGate)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The bench and the gate see each other over the open floor: the path is its two end points.
    EXPECT_NE(result.output.find("Path from bench to gate: 0, 2 corners\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("NavMesh"), std::string::npos) << result.output;
}

// Bad-data rows: the floor's first tile cut short, and a polygon that names a vertex the tile does not have. The
// floor is refused with its error, the path is invalid and the game ends by itself.
TEST_F(PlayerNavigationTest, AFloorTileCutShortIsRefusedAndTheGameGoesOn)
{
    ExpectRefusedFloor([](dynamic_array<uint8_t>& blob) { blob.resize_uninitialized(blob.size() - 16); },
                       "Loading NavMesh tile #0 failed. Error code: 80000000\n");
}

TEST_F(PlayerNavigationTest, AFloorPolygonNamingAMissingVertexIsRefusedAndTheGameGoesOn)
{
    ExpectRefusedFloor(
        [](dynamic_array<uint8_t>& blob) {
            const auto& header = *reinterpret_cast<const NavMeshTileHeader*>(blob.data());
            auto* polys = reinterpret_cast<NavMeshPoly*>(blob.data() + sizeof(NavMeshTileHeader) +
                                                         size_t(header.vertCount) * 3 * sizeof(float));
            polys[0].verts[2] = 60000;
        },
        "Loading NavMesh tile #0 failed. Error code: 80000008\n");
}

TEST_F(PlayerNavigationTest, ScriptsSampleAndCalculatePathsOverTwoIslands)
{
    CopySampleDataWithFixtureScene(ORBEL_NAVIGATION_DATA);
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const char* const lines[] = {
        "Sample on the mesh at distance 0: True True True\n",
        "Sample above the mesh at distance 0: False False 0\n",
        "New path status 2, 0 corners\n",
        "Path across the island: True, status 0, 2 corners\n",
        "Path between the islands: True, status 1, ends at x*100 200\n",
        "Path to NaN: False, status stays 1\n",
        "Corners into one element: 0, into four: 2, into none: 0\n",
        "A null path is refused: (null)\n",
    };
    size_t at = 0;
    for (const char* line : lines) {
        at = result.output.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << result.output;
    }
}

} // namespace player_navigation_tests
