// The legacy networking and the web requests through the real program: the sample's courier starts a server on any
// free port from its script, hears "OnServerInitialized", reads the peer type and its player, and closes the server
// again; it also fetches a text with a web request (the courtyard's own file, or a loopback server the test starts)
// and holds the quit until the fetch ended.
#include "Runtime/Network/Tests/Support/HttpTestServer.h"
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace player_network_tests {

constexpr int64_t kCourierBehaviour = 7973;
constexpr const char* kCourtyardText = "A quiet courtyard: a bench, a lamp post, a fountain and a gate.\n";

class PlayerNetworkTest : public PlayerSceneTest
{
protected:
    // The sample with the courier's "url" field set.
    void CopySampleDataFetching(const std::string& url)
    {
        CopySampleData();
        rapidjson::Document scene = ReadSampleDescription("level0");
        ASSERT_FALSE(scene.HasParseError());
        SetField(scene, kCourierBehaviour, "url", rapidjson::Value(url.c_str(), scene.GetAllocator()));
        WriteDataFile("level0", scene);
    }
};

TEST_F(PlayerNetworkTest, TheSampleCourierServesClosesAndFetchesItsText)
{
    CopySampleData();
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const size_t serving = result.output.find("Courier serving: peer type 1, player 0\n");
    ASSERT_NE(serving, std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Courier closed (19)\n", serving), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Courier fetched 64 bytes: " + std::string(kCourtyardText)), std::string::npos)
        << result.output;
}

TEST_F(PlayerNetworkTest, TheCourierFetchesFromAServerWithTheEngineHeaders)
{
    HttpTestServer server([](const HttpTestServer::Request&) { return HttpTestServer::Text("hello from the loop"); });
    CopySampleDataFetching(server.Url("/greeting"));
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Courier fetched 19 bytes: hello from the loop"), std::string::npos) << result.output;
    const auto requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/greeting");
    EXPECT_EQ(requests[0].Header("X-Orbel-Version"), "5.3.5p8");
    EXPECT_EQ(requests[0].Header("User-Agent"), "OrbelPlayer/5.3.5p8 (OrbelWebRequest/1.0, libcurl/7.38.0-DEV)");
}

// A reply that announces 4 GiB and closes: nothing near that size is reserved, the error is logged and the run
// ends normally.
TEST_F(PlayerNetworkTest, AnAbsurdLengthThatNeverArrivesEndsInAnError)
{
    HttpTestServer server([](const HttpTestServer::Request&) {
        HttpTestServer::Reply reply;
        reply.headers.emplace_back("Content-Length", "4294967295");
        reply.closeAfterHeaders = true;
        return reply;
    });
    CopySampleDataFetching(server.Url("/huge"));
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Courier could not fetch " + server.Url("/huge") + ": "), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Courier fetched"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(kRanThrough), std::string::npos) << result.output;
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
