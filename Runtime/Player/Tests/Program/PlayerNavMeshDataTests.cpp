// Baked navigation data through the real program: the sample's shared assets preload "Courtyard Floor", which the
// data writer bakes. Stored in the other byte order, tile blobs that cannot be converted are reported and the game
// goes on.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player_nav_mesh_data_tests {

constexpr int64_t kCourtyardFloor = 40;

size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

rapidjson::Value Bytes(rapidjson::Document& description, const std::vector<uint8_t>& bytes)
{
    rapidjson::Value list(rapidjson::kArrayType);
    for (uint8_t byte : bytes)
        list.PushBack(int(byte), description.GetAllocator());
    rapidjson::Value tile(rapidjson::kObjectType);
    tile.AddMember("m_MeshData", list, description.GetAllocator());
    return tile;
}

class PlayerNavMeshDataTest : public PlayerSceneTest
{
};

TEST_F(PlayerNavMeshDataTest, TheSampleLoadsItsBakedFloor)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("dtNavMesh"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("238"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(kGateKeeperCameraLine), std::string::npos) << result.output;
}

// Bad-data rows: a big-endian shared-assets file whose floor holds a blob short of its counts, a blob with no magic
// and one too short for a header.
TEST_F(PlayerNavMeshDataTest, BlobsThatCannotChangeByteOrderAreReportedAndTheGameGoesOn)
{
    CopySampleData();
    rapidjson::Document shared = ReadSampleDescription("sharedassets0.assets");
    ASSERT_FALSE(shared.HasParseError());
    shared.AddMember("bigEndian", true, shared.GetAllocator());
    std::vector<uint8_t> shortBody(72, 0);
    const uint8_t header[] = {0x56, 0x41, 0x4E, 0x44, 16, 0, 0, 0};
    std::copy(header, header + 8, shortBody.begin());
    shortBody[20] = 1; // one polygon, none stored
    rapidjson::Value tiles(rapidjson::kArrayType);
    tiles.PushBack(Bytes(shared, shortBody), shared.GetAllocator());
    tiles.PushBack(Bytes(shared, std::vector<uint8_t>(72, 0x11)), shared.GetAllocator());
    tiles.PushBack(Bytes(shared, std::vector<uint8_t>(10, 0x56)), shared.GetAllocator());
    SetField(shared, kCourtyardFloor, "m_NavMeshTiles", std::move(tiles));
    WriteDataFile("sharedassets0.assets", shared);

    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(Count(result.output, "!dtNavMeshDataSwapEndian (&data[0], data.size ())\n"), 1u) << result.output;
    EXPECT_EQ(Count(result.output, "!dtNavMeshHeaderSwapEndian (&data[0])\n"), 2u) << result.output;
    EXPECT_NE(result.output.find(kGateKeeperCameraLine), std::string::npos) << result.output;
}

} // namespace player_nav_mesh_data_tests
