// The cloud services through the real program: the sample's tally initialises the Analytics service and, with a
// collector set, stores one block of three events under the run's own persistent data folder (kept while the
// collector refuses), sends it to a running collector and downloads its configuration; without the manager in
// the game's managers the script's service is refused.
#include "Runtime/Network/Tests/Support/HttpTestServer.h"
#include "Runtime/Player/Tests/Program/PlayerSceneFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player_cloud_tests {

constexpr int64_t kTallyBehaviour = 23543;
constexpr int64_t kCloudManagerPathID = 21;

class PlayerCloudTest : public PlayerSceneTest
{
protected:
    // Each run keeps its files in a data home of its own ($XDG_DATA_HOME), never the real one.
    RunResult RunSample()
    {
        return RunCommand("XDG_DATA_HOME=" + Quoted(DataHome().string()) +
                          " timeout -s KILL 60 ./orbel-player -batchmode -nolog > output.txt 2>&1");
    }
    fs::path DataHome() const { return m_Folder / "user data"; }
    // The sample's archive folder, wherever the company and product names put it below the data home.
    std::vector<fs::path> ArchiveFolders() const
    {
        std::vector<fs::path> found;
        if (!fs::exists(DataHome()))
            return found;
        for (const auto& entry : fs::recursive_directory_iterator(DataHome()))
            if (entry.is_directory() && entry.path().filename() == "ArchivedEvents" &&
                entry.path().parent_path().filename() == "Analytics" &&
                entry.path().parent_path().parent_path().filename() == "courtyard-sample")
                found.push_back(entry.path());
        return found;
    }
    static std::vector<fs::path> Blocks(const fs::path& archive)
    {
        std::vector<fs::path> blocks;
        for (const auto& entry : fs::directory_iterator(archive))
            blocks.push_back(entry.path());
        return blocks;
    }
};

TEST_F(PlayerCloudTest, WithoutACollectorTheTallyKeepsNoEvents)
{
    CopySampleData();
    const RunResult result = RunSample();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    ExpectLinesOnceInOrder(result.output,
                           {"Tally initialised Analytics: True\n", "Tally has no collector: no events kept\n"});
    EXPECT_EQ(result.output.find("Tally queued"), std::string::npos) << result.output;
    const std::vector<fs::path> archives = ArchiveFolders();
    ASSERT_EQ(archives.size(), 1u) << result.output;
    EXPECT_TRUE(Blocks(archives[0]).empty());
}

TEST_F(PlayerCloudTest, WithACollectorOneBlockHoldsTheThreeEvents)
{
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    SetField(scene, kTallyBehaviour, "collector", rapidjson::Value("http://127.0.0.1:9/collect", scene.GetAllocator()));
    WriteDataFile("level0", scene);
    const RunResult result = RunSample();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    ExpectLinesOnceInOrder(result.output, {"Tally initialised Analytics: True\n", "Tally queued 3 events\n"});
    const std::vector<fs::path> archives = ArchiveFolders();
    ASSERT_EQ(archives.size(), 1u) << result.output;
    const std::vector<fs::path> blocks = Blocks(archives[0]);
    ASSERT_EQ(blocks.size(), 1u) << result.output;
    const std::string name = blocks[0].filename().string();
    const size_t dot = name.find('.');
    ASSERT_NE(dot, std::string::npos) << name;
    EXPECT_EQ(name.size() - dot - 1, 8u) << name;
    EXPECT_EQ(ReadFile(blocks[0] / "e"), "{\"tally\":1}\n{\"tally\":2}\n{\"tally\":3}\n");
    EXPECT_EQ(ReadFile(blocks[0] / "s"), "{\"yard\":1}");
}

TEST_F(PlayerCloudTest, WithARunningCollectorTheEventsAreSentAndTheConfigurationDownloaded)
{
    HttpTestServer server([](const HttpTestServer::Request& request) {
        if (request.target != "/config.json")
            return HttpTestServer::Text("ok");
        HttpTestServer::Reply reply = HttpTestServer::Text("{\"level\":2}");
        reply.headers.push_back({"ETag", "\"c1\""});
        return reply;
    });
    CopySampleData();
    rapidjson::Document scene = ReadSampleDescription("level0");
    ASSERT_FALSE(scene.HasParseError());
    SetField(scene, kTallyBehaviour, "collector", rapidjson::Value(server.Url("").c_str(), scene.GetAllocator()));
    WriteDataFile("level0", scene);
    const RunResult result = RunSample();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    ExpectLinesOnceInOrder(result.output, {"Tally initialised Analytics: True\n", "Tally queued 3 events\n"});
    EXPECT_NE(result.output.find("Tally downloaded config.json (ETag \"c1\", modified True, 200)\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Tally sent its events\n"), std::string::npos) << result.output;
    std::vector<std::string> bodies;
    for (const HttpTestServer::Request& request : server.GetRequests())
        if (request.target == "/events") {
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.Header("event_count"), "1");
            EXPECT_EQ(request.Header("X-Sample"), "courtyard");
            bodies.push_back(request.body);
        }
    EXPECT_EQ(bodies, (std::vector<std::string>{"{\"header\":{\"yard\":1},\"events\":[{\"tally\":1}]}",
                                                "{\"header\":{\"yard\":1},\"events\":[{\"tally\":2}]}",
                                                "{\"header\":{\"yard\":1},\"events\":[{\"tally\":3}]}"}));
    const std::vector<fs::path> archives = ArchiveFolders();
    ASSERT_EQ(archives.size(), 1u) << result.output;
    EXPECT_TRUE(Blocks(archives[0]).empty());
    EXPECT_EQ(ReadFile(archives[0].parent_path() / "config.json"), "{\"level\":2}");
}

TEST_F(PlayerCloudTest, WithoutTheManagerTheServiceIsRefused)
{
    CopySampleData();
    rapidjson::Document managers = ReadSampleDescription("globalgamemanagers");
    ASSERT_FALSE(managers.HasParseError());
    rapidjson::Value& objects = managers["objects"];
    for (auto object = objects.Begin(); object != objects.End(); ++object)
        if ((*object)["pathID"].GetInt64() == kCloudManagerPathID) {
            objects.Erase(object);
            break;
        }
    WriteDataFile("globalgamemanagers", managers);
    const RunResult result = RunSample();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Unable to initialize CloudServiceHandler"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("NullReferenceException: CloudServiceHandler has already been destroyed"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Tally initialised"), std::string::npos) << result.output;
    EXPECT_TRUE(ArchiveFolders().empty());
}
} // namespace player_cloud_tests
