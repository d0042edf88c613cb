// Service files: downloads queued one after another with their ETags and the 304 answer, files saved and restored
// in the service folder, and names that would leave it.
#include "Runtime/Cloud/Tests/Support/CloudServerFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace cloud_file_tests {
using namespace cloud_test_support;

struct Outcome
{
    std::string fileName;
    std::string etag;
    bool modified;
    int64_t code;
    size_t requestsWhenReported;
};

class RecordingListener : public CloudServiceListener
{
public:
    explicit RecordingListener(const HttpTestServer& server) : m_Server(server) {}
    void OnFileDownloaded(const EngineString& fileName, const EngineString& etag, bool modified,
                          int64_t responseCode) override
    {
        outcomes.push_back({fileName.c_str(), etag.c_str(), modified, responseCode, m_Server.GetRequests().size()});
    }
    void OnFileRestored(const EngineString& fileName, const EngineString& text, bool success) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        restored.push_back(std::string(fileName.c_str()) + "=" + text.c_str() + (success ? " ok" : " failed"));
    }
    std::vector<Outcome> outcomes;
    std::vector<std::string> restored;

private:
    const HttpTestServer& m_Server;
    std::mutex m_Lock;
};

class CloudFileTest : public CloudServerTest
{
protected:
    std::string ServiceFile(CloudServiceHandler& handler, const char* name)
    {
        return ReadWholeFile(handler.GetServiceFolderPath() + "/" + name);
    }
};

TEST_F(CloudFileTest, DownloadsRunInTurnAndA304KeepsTheFile)
{
    CloudServiceHandler& handler = Analytics();
    ASSERT_TRUE(handler.Initialize("p1"));
    RecordingListener listener(server);
    handler.SetListener(&listener);
    const std::string url = server.Url("/config.json");
    ASSERT_TRUE(handler.DownloadFile("first.json", url, CloudHeaderMap()));
    ASSERT_TRUE(handler.DownloadFile("second.json", server.Url("/missing"), CloudHeaderMap()));
    EXPECT_EQ(handler.GetQueuedFileRequestCount(), 2u);
    ASSERT_TRUE(Frames(handler, [&] { return listener.outcomes.size() == 2; }));
    EXPECT_EQ(listener.outcomes[0].fileName, "first.json");
    EXPECT_EQ(listener.outcomes[0].etag, "\"v1\"");
    EXPECT_TRUE(listener.outcomes[0].modified);
    EXPECT_EQ(listener.outcomes[0].code, 200);
    EXPECT_EQ(listener.outcomes[0].requestsWhenReported, 1u) << "the second started before the first ended";
    EXPECT_EQ(listener.outcomes[1].fileName, "second.json");
    EXPECT_EQ(listener.outcomes[1].code, 200);
    EXPECT_TRUE(listener.outcomes[1].modified); // no ETag in the answer
    EXPECT_EQ(ServiceFile(handler, "first.json"), "{\"level\":2}");

    // The repeat sends the ETag it got: 304, not modified, the file as it was.
    std::ofstream((handler.GetServiceFolderPath() + "/first.json").c_str()) << "kept";
    ASSERT_TRUE(handler.DownloadFile("first.json", url, CloudHeaderMap{{"If-None-Match", "\"v1\""}}));
    ASSERT_TRUE(Frames(handler, [&] { return listener.outcomes.size() == 3; }));
    EXPECT_EQ(listener.outcomes[2].code, 304);
    EXPECT_FALSE(listener.outcomes[2].modified);
    EXPECT_EQ(listener.outcomes[2].etag, "\"v1\"");
    EXPECT_EQ(ServiceFile(handler, "first.json"), "kept");
    EXPECT_EQ(handler.GetQueuedFileRequestCount(), 0u);
    handler.SetListener(nullptr);
}

TEST_F(CloudFileTest, SavedFilesComeBackAndEmptyOrMissingOnesDoNot)
{
    CloudServiceHandler& handler = Analytics();
    EngineString text;
    EXPECT_FALSE(handler.SaveFile("a.txt", "x"));
    EXPECT_FALSE(handler.RestoreFile("a.txt", text)); // not initialised
    ASSERT_TRUE(handler.Initialize("p1"));
    ASSERT_TRUE(handler.SaveFile("a.txt", "hello"));
    ASSERT_TRUE(handler.RestoreFile("a.txt", text));
    EXPECT_EQ(std::string(text.c_str()), "hello");
    ASSERT_TRUE(handler.SaveFile("a.txt", "hi")); // replaced whole
    ASSERT_TRUE(handler.RestoreFile("a.txt", text));
    EXPECT_EQ(std::string(text.c_str()), "hi");
    ASSERT_TRUE(handler.SaveFile("empty.txt", ""));
    EXPECT_FALSE(handler.RestoreFile("empty.txt", text));
    EXPECT_FALSE(handler.RestoreFile("missing.txt", text));
    EXPECT_FALSE(handler.SaveFile("ArchivedEvents", "x")); // a folder

    RecordingListener listener(server);
    handler.SetListener(&listener);
    ASSERT_TRUE(handler.RestoreFileAsync("a.txt"));
    ASSERT_TRUE(handler.RestoreFileAsync("missing.txt"));
    DrainJobs(handler.GetJobScheduler());
    EXPECT_EQ(listener.restored, (std::vector<std::string>{"a.txt=hi ok", "missing.txt= failed"}));
    handler.SetListener(nullptr);
}

TEST_F(CloudFileTest, NamesOutsideTheServiceFolderAreRefused)
{
    CloudServiceHandler& handler = Analytics();
    ASSERT_TRUE(handler.Initialize("p1"));
    EngineString text;
    for (const char* name : {"../x", "..", "a/b", "a\\b", "", "x\ny"}) {
        EXPECT_FALSE(handler.SaveFile(name, "data")) << name;
        EXPECT_FALSE(handler.RestoreFile(name, text)) << name;
        EXPECT_FALSE(handler.SaveFileFromServer(name, server.Url("/config.json"), {}, nullptr, "")) << name;
    }
    EXPECT_FALSE(handler.SaveFileFromServer("x.json", "file:///etc/passwd", {}, nullptr, ""));
    EXPECT_FALSE(handler.SaveFileFromServer("x.json", server.Url("/config.json"), {"X", "a\r\nB: c"}, nullptr, ""));
    EXPECT_EQ(handler.GetQueuedFileRequestCount(), 0u);
    FramesFor(handler, 30);
    EXPECT_EQ(RequestCount(), 0u);
    EXPECT_FALSE(fs::exists(fs::path(handler.GetServiceFolderPath().c_str()).parent_path() / "x"));
    EXPECT_EQ(FolderNames(handler.GetServiceFolderPath()), std::set<std::string>{"ArchivedEvents"});
}
} // namespace cloud_file_tests
