#pragma once

#include "Runtime/Cloud/CloudEvent.h"
#include "Runtime/Cloud/CloudServiceHandler.h"
#include "Runtime/Cloud/CloudWebServicesManager.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace cloud_test_support {
namespace fs = std::filesystem;

// The clocks every cloud test runs on: turned by the test, never by waiting.
inline std::atomic<uint64_t> g_CalendarSeconds{1700000000};
inline std::atomic<double> g_StartupSeconds{100.0};

// Runs on the handler's worker after everything scheduled before it; the worker runs its jobs in order.
inline void DrainJobs(CloudJobScheduler& scheduler)
{
    std::atomic<bool> done{false};
    ASSERT_TRUE(scheduler.Schedule([](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &done));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(done.load());
}

inline std::set<std::string> FolderNames(const EngineString& folder)
{
    std::set<std::string> names;
    if (fs::is_directory(folder.c_str()))
        for (const auto& entry : fs::directory_iterator(folder.c_str()))
            names.insert(entry.path().filename().string());
    return names;
}

// The company and product names the persistent data folder is made of, for one test.
class ScopedCompanyProduct
{
public:
    ScopedCompanyProduct()
    {
        SetCompanyProductNamesQuery([](EngineString& company, EngineString& product) {
            company = "Orbel Tests";
            product = "Cloud";
        });
    }
    ~ScopedCompanyProduct() { SetCompanyProductNamesQuery(nullptr); }
    ScopedCompanyProduct(const ScopedCompanyProduct&) = delete;
    ScopedCompanyProduct& operator=(const ScopedCompanyProduct&) = delete;
};

// A manager in slot 20, a persistent data folder of the test's own ($XDG_DATA_HOME) on the local file system,
// and the test clocks.
class CloudTest : public ObjectModelTest
{
protected:
    CloudTest() : m_DataHome("XDG_DATA_HOME", m_Folder.Path().c_str()) {}

    void SetUp() override
    {
        RegisterCloudClassCallbacks();
        ObjectModelTest::SetUp();
        g_CalendarSeconds = 1700000000;
        g_StartupSeconds = 100.0;
        SetCloudClocksForTests([] { return g_CalendarSeconds.load(); }, [] { return g_StartupSeconds.load(); });
        manager = Produce<CloudWebServicesManager>();
        ManagerContext::Get().SetManager(ManagerContext::kCloudWebServicesManager, manager);
        root = GetPersistentDataPath();
        ASSERT_FALSE(root.empty());
    }
    void TearDown() override
    {
        ObjectModelTest::TearDown();
        SetCloudClocksForTests(nullptr, nullptr);
    }

    CloudServiceHandler& Analytics() { return *manager->GetOrCreateHandler(kCloudServiceAnalytics); }
    // An initialised Analytics handler of project "p1" with its event handler running.
    CloudServiceHandler& Running(uint32_t eventsPerBlock, int32_t flushSeconds, const char* header = "{\"h\":1}")
    {
        CloudServiceHandler& handler = Analytics();
        EXPECT_TRUE(handler.Initialize("p1"));
        EXPECT_TRUE(handler.StartEventHandler(header, eventsPerBlock, flushSeconds));
        return handler;
    }
    static void Queue(CloudServiceHandler& handler, const char* text, uint32_t flags = 0)
    {
        CloudEvent* event = CloudEvent::Create(text, flags);
        EXPECT_TRUE(handler.QueueEvent(*event));
        event->Release();
    }
    EngineString Archive() const { return root + "/Orbel/p1/Analytics/ArchivedEvents"; }

    TemporaryFolder m_Folder;
    LocalFileSystemScope<> m_Files;
    ScopedEnvironment m_DataHome;
    ScopedCompanyProduct m_Names;
    CloudWebServicesManager* manager = nullptr;
    EngineString root;
};
} // namespace cloud_test_support
