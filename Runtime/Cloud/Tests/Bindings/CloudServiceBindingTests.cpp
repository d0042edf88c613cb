// The managed CloudService driven from a script: the raises and their order, a type without a handler, and two
// objects sharing one handler.
#include "Runtime/Cloud/Scripting/CloudServiceScriptBindings.h"
#include "Runtime/Cloud/Tests/Support/CloudFixture.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"

namespace cloud_service_binding_tests {
using namespace cloud_test_support;

class CloudServiceBindingTest : public ScriptBehaviourTest
{
protected:
    CloudServiceBindingTest() : m_DataHome("XDG_DATA_HOME", m_Folder.Path().c_str()) {}

    void RegisterExtraClasses() override { RegisterCloudClassCallbacks(); }

    void StartScripts()
    {
        static const bool registered = (AddInternalCallRegistration(&RegisterCloudServiceScriptBindings), true);
        (void)registered;
        Start(ORBEL_CLOUD_SCRIPTS, "CloudScripts.dll");
        manager = Produce<CloudWebServicesManager>();
        ManagerContext::Get().SetManager(ManagerContext::kCloudWebServicesManager, manager);
    }

    ManagedCall Method(const char* name)
    {
        ManagedCall call(GetScriptingMethod("CloudScripts.dll", "CloudTests", "CloudCalls", name));
        EXPECT_TRUE(call.HasMethod()) << name;
        return call;
    }

    std::string Text(MonoObject* result)
    {
        const EngineString text = ScriptingStringToStdString(reinterpret_cast<MonoString*>(result));
        return std::string(text.c_str(), text.size());
    }
    std::string Lines() { return Text(Method("Lines").Invoke(nullptr)); }

    TemporaryFolder m_Folder;
    LocalFileSystemScope<> m_Files;
    ScopedEnvironment m_DataHome;
    ScopedCompanyProduct m_Names;
    CloudWebServicesManager* manager = nullptr;
};

TEST_F(CloudServiceBindingTest, ATypeWithoutAHandlerRaisesOnEveryCall)
{
    REQUIRE_FRESH_RUNTIME();
    StartScripts();
    ReportCapture capture;
    Method("Unknown").Invoke(nullptr);
    EXPECT_TRUE(capture.Contains("Unable to initialize CloudServiceHandler"));
    capture.Finish();
    EXPECT_EQ(Lines(), "initialize: NullReferenceException CloudServiceHandler has already been destroyed\n"
                       "start: NullReferenceException CloudServiceHandler has already been destroyed\n"
                       "pause: NullReferenceException CloudServiceHandler has already been destroyed\n"
                       "stop: NullReferenceException CloudServiceHandler has already been destroyed\n"
                       "queue: NullReferenceException CloudServiceHandler has already been destroyed\n"
                       "folder: NullReferenceException CloudServiceHandler has already been destroyed\n"
                       "initialize null: NullReferenceException ProjectId is null\n"
                       "start null: NullReferenceException sessionInfo is null\n"
                       "queue null: NullReferenceException eventData is null\n"
                       "disposed");
    EXPECT_EQ(manager->GetHandlerCount(), 0u);
}

TEST_F(CloudServiceBindingTest, TwoObjectsOfOneTypeShareAHandler)
{
    REQUIRE_FRESH_RUNTIME();
    StartScripts();
    Method("Shared").Invoke(nullptr);
    EXPECT_EQ(Lines(), "first initialize: True\n"
                       "second initialize: False\n"
                       "same folder: True\n"
                       "live queue null: NullReferenceException eventData is null\n"
                       "destroyed queue null: NullReferenceException eventData is null\n"
                       "destroyed queue: NullReferenceException CloudServiceHandler has already been destroyed\n"
                       "second start: True\n"
                       "second queue: True\n"
                       "second queue flagged: True");
    CloudServiceHandler* handler = manager->GetOrCreateHandler(kCloudServiceAnalytics);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(manager->GetHandlerCount(), 1u);
    EXPECT_EQ(handler->GetRefCount(), 2); // the manager's and the kept object's
    EXPECT_EQ(Text(Method("KeptFolder").Invoke(nullptr)), std::string(handler->GetServiceFolderPath().c_str()));
    DrainJobs(handler->GetJobScheduler());
    const std::set<std::string> folders = FolderNames(handler->GetArchiveFolderPath());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(ReadWholeFile(handler->GetArchiveFolderPath() + "/" + folders.begin()->c_str() + "/e"),
              "{\"n\":1}\n(2){\"n\":2}\n");
    Method("DisposeKept").Invoke(nullptr);
    EXPECT_EQ(handler->GetRefCount(), 1);
}
TEST_F(CloudServiceBindingTest, DispatcherAndFileCallsCheckTheirArgumentsFirst)
{
    REQUIRE_FRESH_RUNTIME();
    StartScripts();
    Method("Dispatch").Invoke(nullptr);
    EXPECT_EQ(Lines(), "initialize: True\n"
                       "start null: NullReferenceException serviceConfig is null\n"
                       "start: True\n"
                       "pause: True\n"
                       "stop: True\n"
                       "stop again: False\n"
                       "save null name: NullReferenceException fileName is null\n"
                       "save null data: NullReferenceException data is null\n"
                       "save: True\n"
                       "restore: h\u00e9\n"
                       "restore missing: True\n"
                       "restore outside: True\n"
                       "download null name: NullReferenceException fileName is null\n"
                       "download null url: NullReferenceException url is null");
    CloudServiceHandler* handler = manager->GetOrCreateHandler(kCloudServiceAnalytics);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->GetConfig().maxEventsPerBatch, 7u);
    EXPECT_EQ(handler->GetConfig().eventsUrl, "http://127.0.0.1:9/events");
    EXPECT_EQ(handler->GetConfig().headerKey, "header");
    EXPECT_EQ(handler->GetConfig().retryIntervalsSeconds.size(), 2u);
    const CloudHeaderMap& headers = handler->GetRestClient().RequestHeaders();
    ASSERT_NE(handler->GetRestClient().GetRequestHeader("X-Game"), nullptr);
    EXPECT_EQ(*handler->GetRestClient().GetRequestHeader("X-Game"), "yard");
    EXPECT_EQ(handler->GetRestClient().GetRequestHeader("X-Odd"), nullptr);
    EXPECT_EQ(headers.size(), 3u); // with Accept and Content-Type
    Method("DisposeKept").Invoke(nullptr);
}
} // namespace cloud_service_binding_tests
