// The managed OrbelWebRequest, its handlers and WWW, driven from scripts: the exceptions of refused changes, the
// limit rules, and what a finished request and download answer.
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Network/Scripting/WWWScriptBindings.h"
#include "Runtime/Network/Scripting/WebRequestScriptBindings.h"
#include "Runtime/Network/Tests/Support/WebTestSupport.h"
#include "Runtime/Network/WWW.h"
#include "Runtime/Network/Web/WebRequestSystem.h"
#include "Runtime/Objects/Tests/Support/TestClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace web_script_binding_tests {

class WebScriptBindingTest : public ScriptBehaviourTest
{
protected:
    void StartWebScripts()
    {
        static const bool registered = (AddInternalCallRegistration(&RegisterWebRequestScriptBindings),
                                        AddInternalCallRegistration(&RegisterWWWScriptBindings), true);
        (void)registered;
        ASSERT_TRUE(InitializeWebRequestSystem());
        CreateWebRequestJobQueue();
        SetYieldedDownloadWait(&WWW::WaitForYielded);
        Start(ORBEL_WEB_SCRIPTS, "WebScripts.dll");
    }

    void TearDown() override
    {
        SetTimeManagerView(nullptr);
        SetYieldedDownloadWait(nullptr);
        CleanupWebRequestSystem();
        ScriptBehaviourTest::TearDown();
    }

    std::string Call(const char* method, const char* argument = nullptr, const char* className = "WebCalls")
    {
        ManagedCall call(GetScriptingMethod("WebScripts.dll", "WebTests", className, method));
        EXPECT_TRUE(call.HasMethod()) << method;
        if (argument)
            call.AddString(argument);
        MonoObject* result = call.Invoke(nullptr);
        if (!result)
            return std::string();
        const EngineString text = ScriptingStringToStdString(reinterpret_cast<MonoString*>(result));
        return std::string(text.c_str(), text.size());
    }

    // Frames (with the main thread's queued calls) until the condition holds or ten seconds passed.
    bool RunFramesUntil(const std::function<bool()>& condition)
    {
        SetTimeManagerView(&m_Clock);
        return PumpUntil([&] {
            ++m_Clock.frameCount;
            RunFrame();
            return condition();
        });
    }

    TestClock m_Clock;

    bool CallBool(const char* method, const char* className = "WebCalls")
    {
        ManagedCall call(GetScriptingMethod("WebScripts.dll", "WebTests", className, method));
        return call.InvokeBool(nullptr);
    }
};

TEST_F(WebScriptBindingTest, RequestsRefuseLateChangesAndReportWhatTheyGot)
{
    REQUIRE_FRESH_RUNTIME();
    StartWebScripts();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Call("RedirectLimits"), "32\n"
                                      "ArgumentException: Cannot set a redirect limit higher than 128 redirects\n"
                                      "-1\n"
                                      "-1 True\n"
                                      "InvalidOperationException: Cannot override system-specified headers\n"
                                      "ArgumentException: Cannot create a data handler without payload data\n");

    HttpTestServer server([](const HttpTestServer::Request&) {
        HttpTestServer::Reply reply = HttpTestServer::Text("answer");
        reply.headers.emplace_back("X-Reply", "seen");
        return reply;
    });
    const std::string url = server.Url("/bound");
    EXPECT_EQ(Call("AfterSend", url.c_str()),
              "True False\n"
              "InvalidOperationException: OrbelWebRequest has already been sent and its URL cannot be altered\n"
              "InvalidOperationException: OrbelWebRequest has already been sent and its request method can no "
              "longer be altered\n"
              "InvalidOperationException: OrbelWebRequest has already been sent and its redirect limit cannot be "
              "altered\n"
              "InvalidOperationException: OrbelWebRequest has already been sent and its chunked transfer encoding "
              "setting cannot be altered\n"
              "InvalidOperationException: OrbelWebRequest has already been sent and its 100-Continue setting "
              "cannot be altered\n"
              "InvalidOperationException: OrbelWebRequest has already been sent; cannot modify the upload handler\n"
              "InvalidOperationException: OrbelWebRequest has already been sent; cannot modify the download "
              "handler\n"
              "InvalidOperationException: OrbelWebRequest has already been sent and its request headers cannot be "
              "altered\n"
              "InvalidOperationException: OrbelWebRequest has already been sent; cannot begin sending the request "
              "again\n" +
                  url + " GET\n");
    ASSERT_TRUE(PumpUntil([] { return GetWebRequestsInFlight() == 0; }));
    EXPECT_EQ(Call("SentResult"), "True False 200 6 answer seen\n"
                                  "NullReferenceException: OrbelWebRequest has already been destroyed\n");

    Call("StartDownload", url.c_str());
    ASSERT_TRUE(PumpUntil([this] { return CallBool("DownloadDone"); }));
    EXPECT_EQ(Call("DownloadResult"), "6 6 True no error answer\n"
                                      "seen\n"
                                      "NullReferenceException: WWW class has already been disposed.\n");

    // A scripted handler receives the body on the main thread, each frame, in pieces no larger than a record.
    HttpTestServer large([](const HttpTestServer::Request&) { return HttpTestServer::Text(std::string(100000, 'L')); });
    Call("Start", large.Url("/large").c_str(), "StreamedCalls");
    EXPECT_TRUE(PumpUntil([this] {
        WebRequestEarlyUpdate();
        return CallBool("Done", "StreamedCalls");
    }));
    EXPECT_EQ(Call("Result", nullptr, "StreamedCalls"), "100000 100000 True True 100000 False\n");

    // A coroutine that yields a download waits for it, then resumes once.
    Call("Prepare", url.c_str(), "DownloadWaiter");
    GameObject* host = MakeGameObject("Waiter");
    LoadBehaviour(*host, Script("WebTests", "DownloadWaiter"));
    EXPECT_TRUE(
        RunFramesUntil([this] { return Contains(CallStaticString("WebTests", "DownloadWaiter", "Seen"), "resumed"); }));
    EXPECT_EQ(CallStaticString("WebTests", "DownloadWaiter", "Seen"), "waiting\nresumed True answer\n");
}

} // namespace web_script_binding_tests
