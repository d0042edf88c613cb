// The manager's handlers and active list, and the handler's folders and project IDs.
#include "Runtime/Cloud/Tests/Support/CloudFixture.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace cloud_manager_tests {
using namespace cloud_test_support;

class CloudManagerTest : public CloudTest
{
};

TEST_F(CloudManagerTest, OneHandlerPerTypeAndNoneForOtherValues)
{
    CloudServiceHandler* analytics = manager->GetOrCreateHandler(kCloudServiceAnalytics);
    ASSERT_NE(analytics, nullptr);
    EXPECT_EQ(manager->GetOrCreateHandler(kCloudServiceAnalytics), analytics);
    EXPECT_STREQ(analytics->GetServiceTypeName(), "Analytics");
    CloudServiceHandler* editor = manager->GetOrCreateHandler(kCloudServiceEditorAnalytics);
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(editor, analytics);
    EXPECT_STREQ(editor->GetServiceTypeName(), "EditorAnalytics");
    for (int type : {0, 3, -1, 1000})
        EXPECT_EQ(manager->GetOrCreateHandler(type), nullptr) << type;
    EXPECT_EQ(manager->GetHandlerCount(), 2u);
    // The manager's construction filled the player loop's slot.
    EXPECT_EQ(GetPlayerLoopCallbacks().CloudServicesEarlyUpdate, &CloudWebServicesManager::UpdateHandlers);
}

TEST_F(CloudManagerTest, EditorHandlerLeavesTheListAndSurvivesAReload)
{
    CloudServiceHandler& analytics = Analytics();
    CloudServiceHandler& editor = *manager->GetOrCreateHandler(kCloudServiceEditorAnalytics);
    ASSERT_TRUE(analytics.Initialize("p1"));
    ASSERT_TRUE(editor.Initialize("p1"));
    EXPECT_EQ(manager->GetActiveCount(), 2u);

    CloudWebServicesManager::UpdateHandlers();
    EXPECT_FALSE(manager->IsActive(editor));
    EXPECT_TRUE(manager->IsActive(analytics));
    EXPECT_TRUE(editor.IsInitialized());

    // The reload registry's firing reaches the manager's hook.
    EngineEventCallbacks::Get().didReloadScripts.Invoke();
    EXPECT_FALSE(analytics.IsInitialized());
    EXPECT_FALSE(manager->IsActive(analytics));
    EXPECT_TRUE(editor.IsInitialized());
    EXPECT_EQ(manager->GetActiveCount(), 0u);
    // The map entry stays: the same, uninitialised handler comes back and may be initialised again.
    EXPECT_EQ(manager->GetOrCreateHandler(kCloudServiceAnalytics), &analytics);
    EXPECT_TRUE(analytics.Initialize("p1"));
    EXPECT_TRUE(manager->IsActive(analytics));
    CloudWebServicesManager::UpdateHandlers();
    EXPECT_TRUE(manager->IsActive(analytics));
}

TEST_F(CloudManagerTest, ReleasingTheLastReferenceLeavesTheMap)
{
    CloudServiceHandler& handler = Analytics();
    ASSERT_TRUE(handler.Initialize("p1"));
    handler.Retain();
    handler.Release();
    EXPECT_EQ(manager->GetHandlerCount(), 1u);
    handler.Release();
    EXPECT_EQ(manager->GetHandlerCount(), 0u);
    EXPECT_EQ(manager->GetActiveCount(), 0u);
    EXPECT_NE(manager->GetOrCreateHandler(kCloudServiceAnalytics), nullptr);
}

TEST_F(CloudManagerTest, InitializeMakesTheFoldersOnce)
{
    CloudServiceHandler& handler = Analytics();
    EXPECT_TRUE(handler.Initialize("p1"));
    EXPECT_EQ(handler.GetServiceFolderPath(), root + "/Orbel/p1/Analytics");
    EXPECT_EQ(handler.GetArchiveFolderPath(), Archive());
    EXPECT_TRUE(fs::is_directory(Archive().c_str()));
    EXPECT_TRUE(handler.GetJobScheduler().IsStarted());
    EXPECT_NE(handler.GetTransferBuffer(), nullptr);
    EXPECT_FALSE(handler.Initialize("p2"));
    EXPECT_EQ(handler.GetProjectId(), "p1");
    EXPECT_FALSE(fs::exists((root + "/Orbel/p2").c_str()));

    EXPECT_TRUE(handler.Uninitialize());
    EXPECT_FALSE(handler.Uninitialize());
    EXPECT_FALSE(handler.GetJobScheduler().IsStarted());
    EXPECT_EQ(handler.GetTransferBuffer(), nullptr);
}

TEST_F(CloudManagerTest, ALegacyFolderMovesIntoPlace)
{
    const EngineString legacy = root + "/Orbel/p1/Cloud/Analytics";
    fs::create_directories((legacy + "/ArchivedEvents/170000000000001.0000abcd").c_str());
    WriteTextFile(legacy + "/ArchivedEvents/170000000000001.0000abcd/e", "old\n");

    ASSERT_TRUE(Analytics().Initialize("p1"));
    EXPECT_FALSE(fs::exists(legacy.c_str()));
    EXPECT_EQ(ReadWholeFile(Archive() + "/170000000000001.0000abcd/e"), "old\n");
}

TEST_F(CloudManagerTest, ALegacyFolderStaysWhenTheServiceFolderExists)
{
    const EngineString legacy = root + "/Orbel/p1/Cloud/Analytics";
    fs::create_directories(legacy.c_str());
    fs::create_directories((root + "/Orbel/p1/Analytics").c_str());
    ASSERT_TRUE(Analytics().Initialize("p1"));
    EXPECT_TRUE(fs::is_directory(legacy.c_str()));
    EXPECT_TRUE(fs::is_directory(Archive().c_str()));
}

TEST_F(CloudManagerTest, ProjectIdsThatAreNoFolderNameAreRefused)
{
    fs::create_directories((root + "/Orbel").c_str());
    const std::set<std::string> before = FolderNames(root);
    const std::string control = std::string("a") + '\x01' + "b";
    for (const std::string& id :
         {std::string("../x"), std::string("a/b"), std::string("a\\b"), std::string(".."), std::string(""), control}) {
        ReportCapture capture;
        EXPECT_FALSE(Analytics().Initialize(id)) << id;
        capture.Finish();
        EXPECT_FALSE(Analytics().IsInitialized()) << id;
        EXPECT_EQ(manager->GetActiveCount(), 0u);
    }
    EXPECT_EQ(FolderNames(root), before);
    EXPECT_TRUE(FolderNames(root + "/Orbel").empty());
    EXPECT_FALSE(fs::exists((m_Folder.Path() + "/x").c_str()));
    // A dot inside a name is fine.
    EXPECT_TRUE(Analytics().Initialize("courtyard.sample-1"));
}

TEST_F(CloudManagerTest, TheManagersEndReleasesItsHandlers)
{
    CloudServiceHandler& handler = Analytics();
    ASSERT_TRUE(handler.Initialize("p1"));
    handler.Retain(); // a managed object's reference
    DestroyObjectWithChecks(manager);
    manager = nullptr;
    EXPECT_EQ(GetCloudWebServicesManager(), nullptr);
    EXPECT_FALSE(handler.IsInitialized());
    EXPECT_EQ(handler.GetRefCount(), 1);
    handler.Release();
}
} // namespace cloud_manager_tests
