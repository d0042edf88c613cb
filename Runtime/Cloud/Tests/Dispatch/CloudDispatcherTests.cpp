// The event dispatcher against a loopback server: batches and their counter headers, the retry waits on the test
// clock, the pause after a long run, stored blocks that are expired or marked done, the error report's body, and
// the refusals that keep anything from being sent.
#include "Runtime/Cloud/CloudEventDispatcher.h"
#include "Runtime/Cloud/Tests/Support/CloudServerFixture.h"
#include "Runtime/Foundation/Hash/SpookyHash.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace cloud_dispatcher_tests {
using namespace cloud_test_support;

// The body's 128-bit hash (seeds 0) as 32 hexadecimal digits, each word least significant byte first.
std::string BodyId(const std::string& body)
{
    uint64_t words[2] = {0, 0};
    SpookyHash128(body.data(), body.size(), &words[0], &words[1]);
    std::string text;
    char pair[3];
    for (const uint64_t word : words)
        for (int byte = 0; byte < 8; ++byte) {
            std::snprintf(pair, sizeof(pair), "%02x", static_cast<unsigned>((word >> (8 * byte)) & 0xFF));
            text += pair;
        }
    return text;
}

class CloudDispatcherTest : public CloudServerTest
{
protected:
    CloudServiceConfig Config(uint32_t maxEvents = 1)
    {
        CloudServiceConfig config;
        config.maxEventsPerBatch = maxEvents;
        config.eventsUrl = server.Url("/events").c_str();
        return config;
    }
    // An initialised handler with a stopped dispatcher (and no event handler running).
    CloudServiceHandler& Initialised()
    {
        CloudServiceHandler& handler = Analytics();
        EXPECT_TRUE(handler.Initialize("p1"));
        return handler;
    }
    // A stored block folder in the archive, written as the event handler writes them.
    fs::path StoreBlock(uint64_t blockId, const std::string& events, const std::string& header = "{\"h\":1}")
    {
        const fs::path folder = fs::path(Archive().c_str()) / MakeCloudBlockName(blockId, header).c_str();
        fs::create_directories(folder);
        std::ofstream(folder / "e") << events;
        std::ofstream(folder / "s") << header;
        return folder;
    }
};

TEST_F(CloudDispatcherTest, ABlockOfThreeGoesOutOneEventPerRequestAndIsDeleted)
{
    CloudServiceHandler& handler = Running(3, 10);
    ASSERT_TRUE(handler.StartEventDispatcher(Config(1), CloudHeaderMap{{"X-Game", "yard"}}));
    for (const char* text : {"{\"n\":1}", "{\"n\":2}", "{\"n\":3}"})
        Queue(handler, text);
    ASSERT_TRUE(Frames(handler, [&] { return RequestCount() == 3 && handler.GetDispatcher().IsIdle(); }));
    DrainJobs(handler.GetJobScheduler());
    const std::vector<HttpTestServer::Request> requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 3u);
    for (size_t index = 0; index < 3; ++index) {
        const HttpTestServer::Request& request = requests[index];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/events");
        EXPECT_EQ(request.body, "{\"header\":{\"h\":1},\"events\":[{\"n\":" + std::to_string(index + 1) + "}]}");
        EXPECT_EQ(request.Header("event_count"), "1");
        EXPECT_EQ(request.Header("data_retry_count"), "1");
        EXPECT_EQ(request.Header("expired_session_dropped"), "0");
        EXPECT_EQ(request.Header("continuous_request"), std::to_string(index + 1));
        EXPECT_EQ(request.Header("Accept"), "*/*");
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
        EXPECT_EQ(request.Header("X-Game"), "yard");
        EXPECT_EQ(request.Header("data_block_id"), BodyId(request.body));
        EXPECT_EQ(request.Header("data_block_id").size(), 32u);
    }
    EXPECT_TRUE(FolderNames(Archive()).empty());
}

TEST_F(CloudDispatcherTest, FailuresWaitByTheRetryIndexAndTheSameBodyGoesAgain)
{
    status = 500;
    CloudServiceHandler& handler = Running(1, 10);
    CloudServiceConfig config = Config(0);
    config.retryIntervalsSeconds = {5, 10, 30};
    ASSERT_TRUE(handler.StartEventDispatcher(config, CloudHeaderMap()));
    CloudEventDispatcher& dispatcher = handler.GetDispatcher();
    Queue(handler, "{\"n\":1}");
    // After each failure: the wait, then the clock turned one second short of it and then to it.
    const int32_t waits[] = {10, 30, 30};
    for (size_t failure = 0; failure < 3; ++failure) {
        ASSERT_TRUE(Frames(handler, [&] { return dispatcher.GetWaitSeconds() != 0; })) << failure;
        EXPECT_EQ(dispatcher.GetWaitSeconds(), waits[failure]) << failure;
        EXPECT_EQ(RequestCount(), failure + 1);
        g_StartupSeconds = g_StartupSeconds + waits[failure] - 1;
        FramesFor(handler, 30);
        EXPECT_EQ(RequestCount(), failure + 1) << "sent before its wait ended";
        g_StartupSeconds = g_StartupSeconds + 1;
        ASSERT_TRUE(Frames(handler, [&] { return RequestCount() == failure + 2; })) << failure;
    }
    // A reset takes the first interval for the pending wait; the next failure waits 10 again.
    ASSERT_TRUE(Frames(handler, [&] { return dispatcher.GetWaitSeconds() != 0; }));
    handler.ResetNetworkRetryIndex();
    EXPECT_EQ(dispatcher.GetWaitSeconds(), 5);
    g_StartupSeconds = g_StartupSeconds + 5;
    ASSERT_TRUE(Frames(handler, [&] { return RequestCount() == 5 && dispatcher.GetWaitSeconds() != 0; }));
    EXPECT_EQ(dispatcher.GetWaitSeconds(), 10);
    status = 200;
    g_StartupSeconds = g_StartupSeconds + 10;
    ASSERT_TRUE(Frames(handler, [&] { return RequestCount() == 6 && dispatcher.IsIdle(); }));
    const std::vector<HttpTestServer::Request> requests = server.GetRequests();
    for (size_t index = 0; index < requests.size(); ++index) {
        EXPECT_EQ(requests[index].body, requests[0].body);
        EXPECT_EQ(requests[index].Header("data_retry_count"), std::to_string(index + 1));
    }
    DrainJobs(handler.GetJobScheduler());
    EXPECT_TRUE(FolderNames(Archive()).empty());
}

TEST_F(CloudDispatcherTest, WithoutIntervalsEveryFailureWaitsAMinute)
{
    status = 503;
    CloudServiceHandler& handler = Running(1, 10);
    ASSERT_TRUE(handler.StartEventDispatcher(Config(), CloudHeaderMap()));
    Queue(handler, "{\"n\":1}");
    for (size_t failure = 0; failure < 2; ++failure) {
        ASSERT_TRUE(Frames(handler, [&] { return handler.GetDispatcher().GetWaitSeconds() != 0; }));
        EXPECT_EQ(handler.GetDispatcher().GetWaitSeconds(), 60);
        g_StartupSeconds = g_StartupSeconds + 60;
        ASSERT_TRUE(Frames(handler, [&] { return RequestCount() == failure + 2; }));
    }
    handler.ResetNetworkRetryIndex();
    ASSERT_TRUE(Frames(handler, [&] { return handler.GetDispatcher().GetWaitSeconds() != 0; }));
    handler.ResetNetworkRetryIndex();
    EXPECT_EQ(handler.GetDispatcher().GetWaitSeconds(), 60);
}

TEST_F(CloudDispatcherTest, TheBatchAfterALongRunWaitsForThePauseAndSaysSo)
{
    for (uint64_t block = 1; block <= 21; ++block)
        StoreBlock(block, "{\"b\":" + std::to_string(block) + "}\n");
    CloudServiceHandler& handler = Initialised();
    CloudServiceConfig config = Config();
    config.maxContinuousRequests = 20;
    config.continuousRequestPauseSeconds = 60;
    ASSERT_TRUE(handler.StartEventDispatcher(config, CloudHeaderMap()));
    CloudEventDispatcher& dispatcher = handler.GetDispatcher();
    ASSERT_TRUE(Frames(handler, [&] { return RequestCount() == 20 && dispatcher.GetWaitSeconds() == 60; }));
    g_StartupSeconds = g_StartupSeconds + 59;
    FramesFor(handler, 30);
    EXPECT_EQ(RequestCount(), 20u);
    g_StartupSeconds = g_StartupSeconds + 1;
    ASSERT_TRUE(Frames(handler, [&] { return RequestCount() == 21 && dispatcher.IsIdle(); }));
    const std::vector<HttpTestServer::Request> requests = server.GetRequests();
    EXPECT_EQ(requests[19].Header("continuous_request"), "20");
    EXPECT_EQ(requests[20].Header("continuous_request"), "1");
    std::set<std::string> bodies;
    for (const HttpTestServer::Request& request : requests)
        bodies.insert(request.body);
    EXPECT_EQ(bodies.size(), 21u); // every stored block once
    DrainJobs(handler.GetJobScheduler());
    EXPECT_TRUE(FolderNames(Archive()).empty());
}

TEST_F(CloudDispatcherTest, DoneAndExpiredBlocksAreDeletedUnsentAndTheDropIsCounted)
{
    const fs::path done = StoreBlock(1, "{\"done\":1}\n");
    std::ofstream(done / "d");
    const fs::path expired = StoreBlock(2, "{\"old\":1}\n");
    const auto twoMonths = std::chrono::hours(24 * 61);
    fs::last_write_time(expired,
                        fs::file_time_type::clock::from_sys(
                            std::chrono::system_clock::from_time_t(time_t(g_CalendarSeconds.load())) - twoMonths));
    StoreBlock(3, "{\"fresh\":1}\n");
    CloudServiceHandler& handler = Initialised();
    ASSERT_TRUE(handler.StartEventDispatcher(Config(), CloudHeaderMap()));
    ASSERT_TRUE(Frames(handler, [&] { return RequestCount() == 1 && handler.GetDispatcher().IsIdle(); }));
    DrainJobs(handler.GetJobScheduler());
    const std::vector<HttpTestServer::Request> requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "{\"header\":{\"h\":1},\"events\":[{\"fresh\":1}]}");
    EXPECT_EQ(requests[0].Header("expired_session_dropped"), "1");
    EXPECT_TRUE(FolderNames(Archive()).empty());
}

// Holds a file locked and undeletable (immutable) for its life.
class StuckFile
{
public:
    explicit StuckFile(const fs::path& path) : m_Path(path)
    {
        m_Descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        m_Stuck = m_Descriptor >= 0 && flock(m_Descriptor, LOCK_EX) == 0 &&
                  std::system(("chattr +i '" + path.string() + "' 2>/dev/null").c_str()) == 0;
    }
    ~StuckFile()
    {
        (void)!std::system(("chattr -i '" + m_Path.string() + "' 2>/dev/null").c_str());
        if (m_Descriptor >= 0)
            close(m_Descriptor);
    }
    bool IsStuck() const { return m_Stuck; }

private:
    fs::path m_Path;
    int m_Descriptor = -1;
    bool m_Stuck = false;
};

TEST_F(CloudDispatcherTest, ASentBlockThatWillNotGoIsMarkedAndReportedOnce)
{
    const fs::path folder = StoreBlock(1, "{\"n\":1}\n");
    {
        StuckFile probe(folder / "s");
        if (!probe.IsStuck())
            GTEST_SKIP() << "this file system cannot make a file undeletable";
    }
    // Stuck once the block has been read and sent, before the dispatcher deletes it.
    std::unique_ptr<StuckFile> stuck;
    std::mutex stuckLock;
    bool markedWhenReported = false;
    onRequest = [&] {
        std::lock_guard<std::mutex> lock(stuckLock);
        if (!stuck)
            stuck = std::make_unique<StuckFile>(folder / "e");
        else
            markedWhenReported = fs::exists(folder / "d");
    };
    CloudServiceHandler& handler = Initialised();
    ASSERT_TRUE(handler.StartEventDispatcher(Config(), CloudHeaderMap()));
    ASSERT_TRUE(Frames(handler, [&] { return RequestCount() == 2 && handler.GetDispatcher().IsIdle(); }))
        << RequestCount() << " requests, idle " << handler.GetDispatcher().IsIdle();
    DrainJobs(handler.GetJobScheduler());
    const std::vector<HttpTestServer::Request> requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, "{\"header\":{\"h\":1},\"events\":[{\"n\":1}]}");
    rapidjson::Document report;
    report.Parse(requests[1].body.c_str());
    ASSERT_FALSE(report.HasParseError()) << requests[1].body;
    const rapidjson::Value& params = report["events"][0]["custom_params"];
    EXPECT_STREQ(report["events"][0]["name"].GetString(), "delete_failed");
    EXPECT_EQ(std::string(params["folder"].GetString()), folder.filename().string());
    EXPECT_EQ(std::string(params["path"].GetString()), std::string(Archive().c_str()));
    EXPECT_EQ(params["files"][0]["result"].GetInt(), 0);
    EXPECT_EQ(params["files"][0]["locked"].GetInt(), 1);
    EXPECT_EQ(params["files"][1]["result"].GetInt(), 1);
    EXPECT_EQ(requests[1].Header("event_count"), "1");
    {
        std::lock_guard<std::mutex> lock(stuckLock);
        EXPECT_TRUE(markedWhenReported);
    }
    EXPECT_EQ(handler.GetDispatcher().GetFailedDeletionCount(), 1u);
    // A later search tries the deletion again and sends nothing.
    ASSERT_TRUE(handler.StopEventDispatcher());
    ASSERT_TRUE(handler.StartEventDispatcher(handler.GetConfig(), handler.GetRestClient().RequestHeaders()));
    FramesFor(handler, 50);
    DrainJobs(handler.GetJobScheduler());
    EXPECT_EQ(RequestCount(), 2u);
    EXPECT_TRUE(fs::exists(folder));
    std::lock_guard<std::mutex> lock(stuckLock);
    stuck.reset();
}

TEST_F(CloudDispatcherTest, TheDeleteFailedReportIsValidJson)
{
    CloudEventBlock block;
    block.name = "17.0000abcd";
    block.sessionHeader = "{\"h\":1}";
    const bool results[2] = {false, true};
    const bool locked[2] = {true, false};
    CloudServiceConfig config;
    const EngineString body =
        CloudEventDispatcher::BuildDeleteFailedBody(block, "/data/a\"b\\c", results, locked, config);
    EXPECT_EQ(std::string(body.c_str()),
              "{\"header\":{\"h\":1},\"events\":[{\"type\":\"error\",\"name\":\"delete_failed\",\"custom_params\":{"
              "\"path\":\"/data/a\\\"b\\\\c\",\"folder\":\"17.0000abcd\",\"files\":[{\"name\":\"e\",\"result\":0,"
              "\"locked\":1},{\"name\":\"s\",\"result\":1,\"locked\":0}]}}]}");
    rapidjson::Document document;
    document.Parse(body.c_str());
    ASSERT_FALSE(document.HasParseError());
    EXPECT_STREQ(document["events"][0]["custom_params"]["path"].GetString(), "/data/a\"b\\c");
}

TEST_F(CloudDispatcherTest, UnsafeHeadersAndUrlsSendNothing)
{
    StoreBlock(1, "{\"kept\":1}\n");
    CloudServiceHandler& handler = Initialised();
    CloudServiceConfig config = Config();
    EXPECT_FALSE(handler.StartEventDispatcher(config, CloudHeaderMap{{"X", "a\r\nB: c"}}));
    EXPECT_FALSE(handler.StartEventDispatcher(config, CloudHeaderMap{{"X:Y", "a"}}));
    for (const char* url : {"", "file:///etc/passwd", "ftp://127.0.0.1/"}) {
        config.eventsUrl = url;
        EXPECT_FALSE(handler.StartEventDispatcher(config, CloudHeaderMap())) << url;
    }
    EXPECT_EQ(handler.GetDispatcher().GetState(), CloudEventDispatcher::kStopped);
    FramesFor(handler, 50);
    DrainJobs(handler.GetJobScheduler());
    EXPECT_EQ(RequestCount(), 0u);
    EXPECT_EQ(FolderNames(Archive()).size(), 1u);
}
} // namespace cloud_dispatcher_tests
