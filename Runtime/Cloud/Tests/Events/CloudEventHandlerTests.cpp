// The event handler through its service handler: blocks closing when full, on a flag, on the flush timer and on
// stop; the slots; and block IDs from two handlers' workers at once.
#include "Runtime/Cloud/Tests/Support/CloudFixture.h"

#include <mutex>

namespace cloud_event_handler_tests {
using namespace cloud_test_support;

// Records what the handler tells its listener; can keep every ready block, as a busy dispatcher does.
class RecordingListener : public CloudEventBlockListener
{
public:
    void OnBlockStarted(CloudEventBlock& block) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        started.emplace_back(block.name.c_str());
        startedFolderExists.push_back(fs::exists((block.FolderPath() + "/e").c_str()));
    }
    void OnBlockReady(CloudEventBlock& block) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ready.emplace_back(block.name.c_str());
        if (hold)
            block.held = true;
    }

    bool hold = false;
    std::vector<std::string> started;
    std::vector<bool> startedFolderExists;
    std::vector<std::string> ready;

private:
    std::mutex m_Lock;
};

class CloudEventHandlerTest : public CloudTest
{
protected:
    std::string EventsOf(const std::string& folder) { return ReadWholeFile(Archive() + "/" + folder.c_str() + "/e"); }
    std::string OnlyFolder()
    {
        const std::set<std::string> names = FolderNames(Archive());
        EXPECT_EQ(names.size(), 1u);
        return names.empty() ? std::string() : *names.begin();
    }
    void Frame(CloudServiceHandler& handler, double seconds)
    {
        g_StartupSeconds = seconds;
        EXPECT_FALSE(handler.UpdateFrame());
        DrainJobs(handler.GetJobScheduler());
    }

    RecordingListener listener;
};

TEST_F(CloudEventHandlerTest, AFullBlockIsStoredAtOnce)
{
    CloudServiceHandler& handler = Running(3, 10, "{\"yard\":1}");
    for (const char* text : {"{\"n\":1}", "{\"n\":2}", "{\"n\":3}"})
        Queue(handler, text);
    DrainJobs(handler.GetJobScheduler());
    const std::string folder = OnlyFolder();
    // "<time x 100000 + sequence>.<8 hex digits>"
    const size_t dot = folder.find('.');
    ASSERT_NE(dot, std::string::npos);
    EXPECT_EQ(std::stoull(folder.substr(0, dot)) / 100000, 1700000000u);
    EXPECT_EQ(folder.size() - dot - 1, 8u);
    EXPECT_EQ(folder.find_first_not_of("0123456789abcdef", dot + 1), std::string::npos);
    EXPECT_EQ(EventsOf(folder), "{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n");
    EXPECT_EQ(ReadWholeFile(Archive() + "/" + folder.c_str() + "/s"), "{\"yard\":1}");
    EXPECT_EQ(handler.GetEventHandler().GetCurrentBlockIndex(), CloudEventHandler::kNoBlock);
    EXPECT_EQ(handler.GetEventHandler().GetPendingAddJobs(), 0);
}

TEST_F(CloudEventHandlerTest, TheFlushTimerClosesAnIdleBlock)
{
    CloudServiceHandler& handler = Running(3, 10);
    Queue(handler, "a");
    DrainJobs(handler.GetJobScheduler());
    Frame(handler, 100.0); // the first frame that sees the armed timer starts it
    Queue(handler, "b");   // a later event of the same block does not restart it
    DrainJobs(handler.GetJobScheduler());
    Frame(handler, 105.0);
    Frame(handler, 109.9);
    EXPECT_TRUE(FolderNames(Archive()).empty());
    Frame(handler, 110.0);
    EXPECT_EQ(EventsOf(OnlyFolder()), "a\nb\n");
    EXPECT_EQ(handler.GetEventHandler().GetCurrentBlockIndex(), CloudEventHandler::kNoBlock);
}

TEST_F(CloudEventHandlerTest, SendNowClosesAndSaveNowWritesAtOnce)
{
    CloudServiceHandler& handler = Running(10, 100);
    handler.GetEventHandler().SetBlockListener(&listener);
    Queue(handler, "saved", CloudEvent::kCloudEventSaveNow);
    DrainJobs(handler.GetJobScheduler());
    const std::string folder = OnlyFolder();
    EXPECT_EQ(EventsOf(folder), "(2)saved\n");
    ASSERT_EQ(listener.started, std::vector<std::string>{folder});
    EXPECT_TRUE(listener.startedFolderExists[0]);
    EXPECT_TRUE(listener.ready.empty());

    Queue(handler, "plain");
    Queue(handler, "last", CloudEvent::kCloudEventSendNow);
    Queue(handler, "next block");
    DrainJobs(handler.GetJobScheduler());
    EXPECT_EQ(EventsOf(folder), "(2)saved\nplain\n(1)last\n");
    EXPECT_EQ(listener.ready, std::vector<std::string>{folder});
    // Only the first event of a block saved at once announces it.
    EXPECT_EQ(listener.started.size(), 1u);
    EXPECT_NE(handler.GetEventHandler().GetCurrentBlockIndex(), CloudEventHandler::kNoBlock);
}

TEST_F(CloudEventHandlerTest, WithEverySlotHeldTheEventIsDropped)
{
    CloudServiceHandler& handler = Running(1, 100);
    listener.hold = true;
    handler.GetEventHandler().SetBlockListener(&listener);
    for (const char* text : {"1", "2", "3", "4", "5"})
        Queue(handler, text);
    DrainJobs(handler.GetJobScheduler());
    EXPECT_EQ(listener.ready.size(), 4u);
    std::set<std::string> stored;
    for (const std::string& folder : FolderNames(Archive()))
        stored.insert(EventsOf(folder));
    EXPECT_EQ(stored, (std::set<std::string>{"1\n", "2\n", "3\n", "4\n"}));
    EXPECT_EQ(handler.GetEventHandler().GetPendingAddJobs(), 0);
}

TEST_F(CloudEventHandlerTest, StopWithNothingPendingStoresTheBlockAtOnce)
{
    CloudServiceHandler& handler = Running(10, 100);
    Queue(handler, "a");
    Queue(handler, "b");
    DrainJobs(handler.GetJobScheduler());
    EXPECT_TRUE(FolderNames(Archive()).empty());
    EXPECT_TRUE(handler.StopEventHandler());
    EXPECT_EQ(EventsOf(OnlyFolder()), "a\nb\n");
    EXPECT_FALSE(handler.StopEventHandler());
}

TEST_F(CloudEventHandlerTest, StopWithPendingAddsLeavesTheCloseToTheLast)
{
    CloudServiceHandler& handler = Running(10, 100);
    handler.GetEventHandler().SetBlockListener(&listener);
    std::atomic<bool> open{false};
    // Holds the worker until the test lets it go, so that the adds are still pending at the stop.
    ASSERT_TRUE(handler.GetJobScheduler().Schedule(
        [](void* gate) {
            while (!static_cast<std::atomic<bool>*>(gate)->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        &open));
    Queue(handler, "a");
    Queue(handler, "b");
    EXPECT_TRUE(handler.StopEventHandler());
    EXPECT_TRUE(FolderNames(Archive()).empty());
    open = true;
    DrainJobs(handler.GetJobScheduler());
    EXPECT_EQ(EventsOf(OnlyFolder()), "a\nb\n");
    // Stopped: the closed block is not offered.
    EXPECT_TRUE(listener.ready.empty());
}

TEST_F(CloudEventHandlerTest, PauseWithFlushClosesTheCurrentBlock)
{
    CloudServiceHandler& handler = Running(10, 100);
    Queue(handler, "a");
    EXPECT_TRUE(handler.PauseEventHandler(false));
    Queue(handler, "b"); // still queued while paused
    DrainJobs(handler.GetJobScheduler());
    EXPECT_TRUE(FolderNames(Archive()).empty());
    EXPECT_FALSE(handler.PauseEventHandler(true)); // only a running handler pauses
    EXPECT_TRUE(handler.StartEventHandler("{}", 10, 100));
    EXPECT_TRUE(handler.PauseEventHandler(true));
    DrainJobs(handler.GetJobScheduler());
    EXPECT_EQ(EventsOf(OnlyFolder()), "a\nb\n");
}

TEST_F(CloudEventHandlerTest, CallsInTheWrongStateChangeNothing)
{
    CloudServiceHandler& handler = Analytics();
    CloudEvent* event = CloudEvent::Create("x", 0);
    EXPECT_FALSE(handler.StartEventHandler("{}", 3, 10)); // not initialised
    EXPECT_FALSE(handler.QueueEvent(*event));
    ASSERT_TRUE(handler.Initialize("p1"));
    EXPECT_FALSE(handler.QueueEvent(*event)); // stopped
    EXPECT_FALSE(handler.PauseEventHandler(true));
    EXPECT_FALSE(handler.StopEventHandler());
    EXPECT_TRUE(handler.StartEventHandler("{}", 3, 10));
    EXPECT_TRUE(handler.StartEventHandler("{\"other\":1}", 5, 20)); // running: at once, nothing changes
    EXPECT_EQ(handler.GetEventHandler().GetPendingAddJobs(), 0);
    event->Release();
}

TEST_F(CloudEventHandlerTest, TwoHandlersWorkersNeverShareABlockId)
{
    constexpr int kEvents = 300;
    CloudServiceHandler& analytics = Running(1, 100);
    CloudServiceHandler& editor = *manager->GetOrCreateHandler(kCloudServiceEditorAnalytics);
    ASSERT_TRUE(editor.Initialize("p1"));
    ASSERT_TRUE(editor.StartEventHandler("{}", 1, 100));
    for (int i = 0; i < kEvents; ++i) {
        Queue(analytics, "a");
        Queue(editor, "e");
    }
    DrainJobs(analytics.GetJobScheduler());
    DrainJobs(editor.GetJobScheduler());
    std::set<std::string> ids;
    for (const EngineString& archive : {Archive(), editor.GetArchiveFolderPath()})
        for (const std::string& folder : FolderNames(archive))
            ids.insert(folder.substr(0, folder.find('.')));
    EXPECT_EQ(ids.size(), 2u * kEvents);
}

} // namespace cloud_event_handler_tests
