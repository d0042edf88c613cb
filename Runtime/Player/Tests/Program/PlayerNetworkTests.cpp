// The legacy networking through the real program: the sample's courier starts a server on any free port from its
// script, hears "OnServerInitialized", reads the peer type and its player, and closes the server again.
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace player_network_tests {

class PlayerNetworkTest : public PlayerSceneTest
{
};

TEST_F(PlayerNetworkTest, TheSampleCourierServesAndCloses)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const size_t serving = result.output.find("Courier serving: peer type 1, player 0\n");
    ASSERT_NE(serving, std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Courier closed (19)\n", serving), std::string::npos) << result.output;
}

// Without a network manager among the global managers the script's server cannot start: no message comes.
TEST_F(PlayerNetworkTest, WithoutANetworkManagerNoServerStarts)
{
    CopySampleData();
    rapidjson::Document managers = ReadSampleDescription("globalgamemanagers");
    ASSERT_FALSE(managers.HasParseError());
    RemoveFirstObjectOfClass(managers, "NetworkManager");
    WriteDataFile("globalgamemanagers", managers);
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("Courier serving"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Courier closed"), std::string::npos) << result.output;
}

} // namespace player_network_tests
