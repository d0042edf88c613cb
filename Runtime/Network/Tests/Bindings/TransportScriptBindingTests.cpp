// The managed transport driven from a script: its raises before Init, after Shutdown and on disposed wrappers,
// the refusals it passes on, and a connection between two of its hosts on 127.0.0.1.
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Network/Scripting/TransportScriptBindings.h"
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/TransportLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace transport_script_binding_tests {

class TransportScriptBindingTest : public ScriptBehaviourTest
{
protected:
    void TearDown() override
    {
        onet::ShutdownTransport();
        ScriptBehaviourTest::TearDown();
    }

    ManagedCall Method(const char* name)
    {
        ManagedCall call(GetScriptingMethod("TransportBindingScripts.dll", "TransportTests", "TransportCalls", name));
        EXPECT_TRUE(call.HasMethod()) << name;
        return call;
    }

    std::string Lines()
    {
        ManagedCall call = Method("Lines");
        MonoObject* result = call.Invoke(nullptr);
        const EngineString text = ScriptingStringToStdString(reinterpret_cast<MonoString*>(result));
        return std::string(text.c_str(), text.size());
    }
};

TEST_F(TransportScriptBindingTest, ScriptsInitialiseConnectAndShutDown)
{
    REQUIRE_FRESH_RUNTIME();
    static const bool registered = (AddInternalCallRegistration(&RegisterTransportScriptBindings), true);
    (void)registered;
    Start(ORBEL_TRANSPORT_BINDING_SCRIPTS, "TransportBindingScripts.dll");

    const int server = Method("Prepare").InvokeInt(nullptr);
    EXPECT_EQ(Lines(), "receive before init: OrbelException Before using the library you should call Init() and do "
                       "not forget to call Shutdown() afterwards\n"
                       "receive without hosts: Nothing 0\n"
                       "first channel: 0\n"
                       "second channel: 1\n"
                       "packet size 10: IndexOutOfRangeException PacketSize is too small\n"
                       "packet size 1200: True\n"
                       "simulated host: -1\n"
                       "server 0");
    ASSERT_EQ(server, 0);
    onet::TransportLibrary* library = onet::GetTransportLibrary();
    ASSERT_NE(library, nullptr);
    // The script's configuration reached the host.
    EXPECT_EQ(library->GetHost(server)->GetTopology().DefaultConfig.Config.MaxConnectionAttempt, 3);
    EXPECT_EQ(library->GetHost(server)->GetTopology().DefaultConfig.ChannelCount, 2);

    ManagedCall connect = Method("ConnectTo");
    connect.AddInt(onet::LocalPort(library->GetHost(server)->GetSocket()->GetHandle()));
    connect.Invoke(nullptr);
    EXPECT_EQ(Lines(), "client 1\nconnect 1 0\ndisconnect unknown False 2");

    // The network thread runs the handshake; the script polls.
    bool connected = false;
    for (int i = 0; i < 2000000 && !connected; ++i) {
        connected = Method("PollConnected").InvokeBool(nullptr);
        std::this_thread::yield();
    }
    ASSERT_TRUE(connected);
    const std::string events = Lines();
    EXPECT_NE(events.find("connect event host 0 connection 1 channel 255"), std::string::npos) << events;
    EXPECT_NE(events.find("connect event host 1 connection 1 channel 255"), std::string::npos) << events;

    Method("Finish").Invoke(nullptr);
    EXPECT_EQ(Lines(), "client queue Nothing 0\n"
                       "disconnect: True 0\n"
                       "remove server: True\n"
                       "remove server again: False\n"
                       "disposed configuration: NullReferenceException GetRef\n"
                       "disposed topology: NullReferenceException GetRef\n"
                       "receive after shutdown: OrbelException Before using the library you should call Init() and "
                       "do not forget to call Shutdown() afterwards");
    EXPECT_EQ(onet::GetTransportLibrary(), nullptr);
}

} // namespace transport_script_binding_tests
