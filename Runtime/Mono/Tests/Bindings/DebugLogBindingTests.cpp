// The debug log handler's two calls as scripts reach them: a log line with its level's mode and its context's
// instance ID, and a thrown exception logged with its stack trace and context.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Mono/Tests/Support/FreshRuntime.h"

#include <string>
#include <vector>

namespace {
struct Entry
{
    std::string message;
    std::string file;
    LogType type;
    int objectInstanceID;
};
std::vector<Entry> g_Entries;

void RecordEntry(const char* message, int, const char* file, int, unsigned int mode, int objectInstanceID)
{
    g_Entries.push_back({message, file, LogTypeFromMode(mode), objectInstanceID});
}

std::string g_StackTrace;
void RecordStackTrace(const EngineString&, const EngineString& stackTrace, LogType type, bool)
{
    if (type == kLogTypeException)
        g_StackTrace = stackTrace.c_str();
}

class DebugLogBindingTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        g_Entries.clear();
        g_StackTrace.clear();
        SetPreLogHook(&RecordEntry);
        EngineEventCallbacks::Get().logMessage.Register(&RecordStackTrace);
    }
    void TearDown() override
    {
        EngineEventCallbacks::Get().logMessage.Unregister(&RecordStackTrace);
        SetPreLogHook(nullptr);
        ScriptBehaviourTest::TearDown();
    }

    // DebugLogHandler.Internal_Log as Debug's members call it, with any level.
    void Log(int level, const char* message, MonoObject* context)
    {
        ManagedCall call(GetScriptingMethod(kEngineAssemblyName, "OrbelEngine", "DebugLogHandler", "Internal_Log"));
        ASSERT_TRUE(call.HasMethod());
        call.AddEnum(level);
        if (message)
            call.AddString(message);
        else
            call.AddObject(nullptr);
        call.AddObject(context);
        ReportCapture capture;
        call.Invoke(nullptr);
    }
};

TEST_F(DebugLogBindingTest, LogLinesTakeTheirLevelsModeAndTheirContextsInstanceID)
{
    REQUIRE_FRESH_RUNTIME();
    Start(ORBEL_ENGINE_API_SCRIPTS_ASSEMBLY, "EngineApiScripts.dll");
    if (HasFatalFailure())
        return;
    GameObject* lamp = MakeGameObject("Lamp");
    MonoObject* context = ScriptingWrapperFor(lamp);
    ASSERT_NE(context, nullptr);
    struct Case
    {
        int level;
        const char* message;
        MonoObject* context;
        LogType type;
        const char* logged;
        int objectInstanceID;
    };
    const Case cases[] = {
        {3, "plain", nullptr, kLogTypeLog, "plain", 0},
        {0, "broken", context, kLogTypeError, "broken", lamp->GetInstanceID()},
        {2, "careful", nullptr, kLogTypeWarning, "careful", 0},
        {4, "thrown", nullptr, kLogTypeException, "thrown", 0},
        // A level past the enumeration is an assertion.
        {7, "odd", nullptr, kLogTypeAssert, "odd", 0},
        {1, "asserted", nullptr, kLogTypeAssert, "asserted", 0},
        // A null text is an empty line.
        {3, nullptr, context, kLogTypeLog, "", lamp->GetInstanceID()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        g_Entries.clear();
        Log(c.level, c.message, c.context);
        ASSERT_EQ(g_Entries.size(), 1u);
        EXPECT_EQ(g_Entries[0].message, c.logged);
        EXPECT_EQ(g_Entries[0].type, c.type);
        EXPECT_EQ(g_Entries[0].objectInstanceID, c.objectInstanceID);
        EXPECT_EQ(g_Entries[0].file, "artifacts/generated/common/runtime/OrbelEngineDebugBindings.gen");
    }
}

TEST_F(DebugLogBindingTest, ALoggedExceptionKeepsItsStackTraceAndItsContext)
{
    REQUIRE_FRESH_RUNTIME();
    Start(ORBEL_ENGINE_API_SCRIPTS_ASSEMBLY, "EngineApiScripts.dll");
    if (HasFatalFailure())
        return;
    GameObject* lamp = MakeGameObject("Lamp");
    Transform* component = lamp->QueryTransform();
    ManagedCall call(GetScriptingMethod("EngineApiScripts.dll", "ApiTests", "DebugLogCalls", "ThrowAndLog"));
    ASSERT_TRUE(call.HasMethod());
    call.AddObject(ScriptingWrapperFor(component));
    {
        ReportCapture capture;
        MonoObject* raised = nullptr;
        call.Invoke(&raised);
        EXPECT_EQ(raised, nullptr);
    }
    ASSERT_EQ(g_Entries.size(), 1u);
    EXPECT_EQ(g_Entries[0].message, "InvalidOperationException: The lantern went out");
    EXPECT_EQ(g_Entries[0].type, kLogTypeException);
    EXPECT_EQ(g_Entries[0].objectInstanceID, component->GetInstanceID());
    EXPECT_NE(g_StackTrace.find("ApiTests.DebugLogCalls.ThrowAndLog"), std::string::npos) << g_StackTrace;
}
} // namespace
