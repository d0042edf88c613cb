// The master server through the real program: the sample's courier serves and registers on a stand-in master
// server on 127.0.0.1, and a copy of the program asks that master server for the hosts and joins the one it found.
#include "Runtime/Network/NetworkAddresses.h"
#include "Runtime/Network/Tests/Support/MasterServerStandIn.h"
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace player_master_server_tests {

constexpr int64_t kCourierBehaviour = 7973;

class PlayerMasterServerTest : public PlayerSceneTest
{
protected:
    // Waits for something another process does, at most the given time.
    static bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    }
};

// The row carries the machine's addresses without the loop-back one: on a machine with only loop-back the row has
// none, and a client skips such a row.
TEST_F(PlayerMasterServerTest, AServerRegistersAndAClientFindsIt)
{
    char addresses[kMaxLocalAddresses * kLocalAddressSize];
    const bool routable = GetLocalAddresses(addresses) > 0;
    MasterServerStandIn standIn;
    standIn.Start();
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    const std::string master = standIn.Address();
    SetField(scene, kCourierBehaviour, "masterServer", rapidjson::Value(master.c_str(), scene.GetAllocator()));
    SetField(scene, kCourierBehaviour, "join", rapidjson::Value("list", scene.GetAllocator()));
    WriteDataFile("level0", scene);
    fs::copy(m_Folder / "orbel-player_Data", m_Folder / "courier-client_Data", fs::copy_options::recursive);
    fs::copy_file(m_Folder / "orbel-player", m_Folder / "courier-client");
    SetField(scene, kCourierBehaviour, "join", rapidjson::Value("", scene.GetAllocator()));
    WriteDataFile("level0", scene);

    // The server first; the client starts once the host is listed.
    RunCommand("(timeout -s KILL 60 ./orbel-player -batchmode -nolog > server.txt 2>&1; echo $? > server.code) &");
    const bool listed = WaitFor([&] { return !standIn.Rows("Courtyard").empty(); }, std::chrono::seconds(30));
    const RunResult result =
        RunCommand("timeout -s KILL 60 ./courier-client -batchmode -nolog > client.txt 2>&1; echo $? > client.code");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(WaitFor([&] { return fs::exists(m_Folder / "server.code"); }, std::chrono::seconds(60)));
    standIn.Stop();
    const std::string server = ReadFile(m_Folder / "server.txt");
    const std::string client = ReadFile(m_Folder / "client.txt");
    ASSERT_TRUE(listed) << server;
    EXPECT_EQ(ReadFile(m_Folder / "server.code"), "0\n") << server;
    EXPECT_EQ(ReadFile(m_Folder / "client.code"), "0\n") << client;
    EXPECT_NE(server.find("Courier registered (event 3)\n"), std::string::npos) << server;
    EXPECT_EQ(client.find("Courier registered"), std::string::npos) << client;
    if (routable) {
        EXPECT_NE(client.find("Courier found 1 host(s): Courier's yard, 1 of 5 players\n"), std::string::npos)
            << client;
        EXPECT_NE(client.find("Courier joined as player 1\n"), std::string::npos) << client;
        EXPECT_NE(server.find("Courier saw player 1 leave\n"), std::string::npos) << server;
    } else {
        EXPECT_NE(client.find("Courier found 0 host(s)\n"), std::string::npos) << client;
        EXPECT_NE(client.find("Received malformed data in the host list from the master server"), std::string::npos)
            << client;
    }
    // The server's disconnect removed its row again.
    EXPECT_TRUE(standIn.Rows("Courtyard").empty());
    EXPECT_EQ(standIn.CountRequests(ID_DATABASE_REMOVE_ROW), 1u);
}

// A "masterServer" that is no address:port is reported; nothing is registered and the run ends as usual.
TEST_F(PlayerMasterServerTest, AMasterServerWithoutAPortIsReported)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    SetField(scene, kCourierBehaviour, "masterServer", rapidjson::Value("127.0.0.1", scene.GetAllocator()));
    WriteDataFile("level0", scene);
    const RunResult result = RunToItsEnd("-batchmode -nolog");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Courier cannot use master server \"127.0.0.1\": it is no address:port"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Courier registered"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Courier serving: peer type 1, player 0\n"), std::string::npos) << result.output;
}

} // namespace player_master_server_tests
