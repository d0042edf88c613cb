// The legacy networking and the web requests through the real program: the sample's courier starts a server on any
// free port from its script, hears "OnServerInitialized", reads the peer type and its player, and closes the server
// again; it also fetches a text with a web request (the courtyard's own file, or a loopback server the test starts)
// and holds the quit until the fetch ended.
#include "Runtime/Network/Tests/Support/HttpTestServer.h"
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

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
    // Its greeting runs on its own scripts first, with no player record of its own.
    EXPECT_NE(result.output.find("Courier greeted by player -1: courtyard 3\n", serving), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Courier fetched 64 bytes: " + std::string(kCourtyardText)), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Turnstile view SceneID: 1 Level Prefix: 0, mode 1, group 0\n"), std::string::npos)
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

// A free UDP port on 127.0.0.1 for a server to take (no other program is expected to take it meanwhile).
uint16_t FreeUdpPort()
{
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (probe >= 0)
        close(probe);
    return port;
}

// Two players over UDP on 127.0.0.1: the sample as a server on a port and a copy of the program that joins it
// ("courier-client" with its own data folder). The server holds its quit until its player has come and gone; the
// server turns the turnstile once the player is there, and the player stays until its view brought the turn. The
// server's buffered greeting reaches the player when it joins.
TEST_F(PlayerNetworkTest, OnePlayerJoinsAnotherOverUdp)
{
    const uint16_t port = FreeUdpPort();
    ASSERT_NE(port, 0);
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    const std::string join = "127.0.0.1:" + std::to_string(port);
    SetField(scene, kCourierBehaviour, "join", rapidjson::Value(join.c_str(), scene.GetAllocator()));
    WriteDataFile("level0", scene);
    fs::copy(m_Folder / "orbel-player_Data", m_Folder / "courier-client_Data", fs::copy_options::recursive);
    fs::copy_file(m_Folder / "orbel-player", m_Folder / "courier-client");
    SetField(scene, kCourierBehaviour, "join", rapidjson::Value("", scene.GetAllocator()));
    SetField(scene, kCourierBehaviour, "port", rapidjson::Value(static_cast<int>(port)));
    WriteDataFile("level0", scene);

    const RunResult result = RunCommand(
        "(timeout -s KILL 60 ./orbel-player -batchmode -nolog > server.txt 2>&1; echo $? > server.code) & "
        "timeout -s KILL 60 ./courier-client -batchmode -nolog > client.txt 2>&1; echo $? > client.code; wait");
    EXPECT_EQ(result.exitCode, 0);
    const std::string server = ReadFile(m_Folder / "server.txt");
    const std::string client = ReadFile(m_Folder / "client.txt");
    EXPECT_EQ(ReadFile(m_Folder / "server.code"), "0\n") << server;
    EXPECT_EQ(ReadFile(m_Folder / "client.code"), "0\n") << client;
    EXPECT_NE(client.find("Courier joined as player 1\n"), std::string::npos) << client;
    EXPECT_NE(client.find("Turnstile turned to 90 degrees\n"), std::string::npos) << client;
    // The server greeted before the player joined: the call reaches it from the server's buffer.
    EXPECT_NE(server.find("Courier greeted by player -1: courtyard 3\n"), std::string::npos) << server;
    EXPECT_NE(client.find("Courier greeted by player 0: courtyard 3\n"), std::string::npos) << client;
    EXPECT_EQ(client.find("Courier greeted by player -1"), std::string::npos) << client;
    // The instantiation is buffered as well: the joining player gets the server's clone with the server's view ID.
    EXPECT_NE(server.find("Courier sent Parcel(Clone), view AllocatedID: 1\n"), std::string::npos) << server;
    EXPECT_NE(client.find("Courier received Parcel(Clone), view AllocatedID: 1\n"), std::string::npos) << client;
    EXPECT_EQ(client.find("Courier sent Parcel"), std::string::npos) << client;
    EXPECT_EQ(server.find("Turnstile turned"), std::string::npos) << server;
    EXPECT_EQ(client.find("Courier serving"), std::string::npos) << client;
    const size_t saw = server.find("Courier saw player 1 join\n");
    ASSERT_NE(saw, std::string::npos) << server;
    EXPECT_NE(server.find("Courier saw player 1 leave\n", saw), std::string::npos) << server;
    EXPECT_NE(server.find("Courier serving: peer type 1, player 0\n"), std::string::npos) << server;
}

// A "join" that names no port is reported and the run ends as usual.
TEST_F(PlayerNetworkTest, AJoinWithoutAPortIsReported)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    SetField(scene, kCourierBehaviour, "join", rapidjson::Value("127.0.0.1", scene.GetAllocator()));
    WriteDataFile("level0", scene);
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Courier cannot join \"127.0.0.1\": it is no address:port"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Courier serving"), std::string::npos) << result.output;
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
