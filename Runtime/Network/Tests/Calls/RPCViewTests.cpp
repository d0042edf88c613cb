#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Tests/Support/ScriptedRPCHost.h"
#include "Runtime/Network/Tests/Support/StateSyncFixture.h"

#include <gtest/gtest.h>

namespace rpc_view_tests {

using K = RPCKind;

// A server and a client, each with scene view 1 on an object carrying two scripts that declare
// Greet(string place, int count, NetworkMessageInfo info).
class ViewCalls : public StateSyncTest
{
protected:
    void SetUp() override
    {
        StateSyncTest::SetUp();
        SetRPCScriptHost(&host);
        StartPair();
        for (NetworkManager* side : {server, client}) {
            side->RegisterScriptRPC("Greet");
            GameObject* holder = nullptr;
            NetworkView* view = View(side, NetworkView::kSyncOff, NetworkViewID::SceneID(1, 0), nullptr, &holder);
            (side == server ? serverView : clientView) = view;
            for (int i = 0; i < 2; ++i) {
                Component* script = AddComponent<TestScriptBehaviour>(holder);
                host.Declare(*script, "Greet", Greeting());
                host.IndexOf(*script);
                (side == server ? serverScripts : clientScripts).push_back(script);
            }
        }
    }
    void TearDown() override
    {
        SetRPCScriptHost(nullptr);
        StateSyncTest::TearDown();
    }
    static std::vector<RPCType> Greeting()
    {
        return {ScriptedRPCHost::Type(K::kString), ScriptedRPCHost::Type(K::kInt32),
                ScriptedRPCHost::Type(K::kMessageInfo)};
    }
    std::vector<RPCArgument> Arguments() const
    {
        return {StringArgument("courtyard"), Argument(ScriptedRPCHost::Type(K::kInt32), &count)};
    }
    std::string Run(int script, int sender) const
    {
        return std::to_string(script) + ":\"courtyard\" 3 info(" + std::to_string(sender) + "," +
               NetworkViewID::SceneID(1, 0).ToString() + ")";
    }
    size_t CallsSent(NetworkManager& manager) const
    {
        size_t sends = 0;
        for (const std::string& line : manager.GetPeer().GetCallLog())
            sends += line.rfind("Send ", 0) == 0;
        return sends;
    }

    ScriptedRPCHost host;
    NetworkView* serverView = nullptr;
    NetworkView* clientView = nullptr;
    std::vector<Component*> serverScripts;
    std::vector<Component*> clientScripts;
    const int32_t count = 3;
};

// Mode 2 runs on the caller's own scripts first (sender -1: the server has no player record of itself), then on
// every script of the receiver's object, in component order, with the sender's player ID.
TEST_F(ViewCalls, CallsRunOnEveryScriptWithTheMethodInComponentOrder)
{
    serverView->RPC("Greet", kRPCAll | kRPCBuffered, Arguments());
    EXPECT_EQ(host.runs, (std::vector<std::string>{Run(0, -1), Run(1, -1)}));
    Deliver([&] { return host.runs.size() >= 4; });
    EXPECT_EQ(host.runs, (std::vector<std::string>{Run(0, -1), Run(1, -1), Run(2, 0), Run(3, 0)}));
    EXPECT_EQ(server->GetRPCBuffer().size(), 1u);

    // Mode 0 from the client runs only on the server.
    host.runs.clear();
    clientView->RPC("Greet", kRPCServer, Arguments());
    EXPECT_TRUE(host.runs.empty());
    Deliver([&] { return !host.runs.empty(); });
    EXPECT_EQ(host.runs, (std::vector<std::string>{Run(0, 1), Run(1, 1)}));

    // One player: the server addresses the client directly.
    host.runs.clear();
    serverView->RPCToPlayer("Greet", 1, Arguments());
    Deliver([&] { return host.runs.size() >= 2; });
    EXPECT_EQ(host.runs, (std::vector<std::string>{Run(2, 0), Run(3, 0)}));
}

// A refused send leaves nothing on the wire and runs nothing locally.
TEST_F(ViewCalls, RefusedCallsSendNothing)
{
    Component* unmarked = AddComponent<TestScriptBehaviour>(&serverView->GetGameObject());
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        std::vector<RPCArgument> arguments;
        const char* message;
    };
    const Case cases[] = {
        {"two fewer", [] {}, {}, "Expected 3 but got 0 parameters."},
        {"unmarked", [&] { host.Declare(*unmarked, "Greet", Greeting(), RPCLookup::kNoAttribute); }, Arguments(),
         "RPC call failed because the function 'Greet' in 'Courier' does not have the RPC attribute. You need to add "
         "the RPC attribute in front of the function declaration"},
        {"not loaded", [&] { host.Declare(*unmarked, "Greet", Greeting(), RPCLookup::kNotLoaded); }, Arguments(),
         "RPC call failed because the script couldn't be loaded. The function was 'Greet'."},
    };
    for (const Case& c : cases) {
        c.arrange();
        server->GetPeer().ClearCallLog();
        ReportCapture capture;
        serverView->RPC("Greet", kRPCAll, c.arguments);
        EXPECT_TRUE(capture.Contains(c.message)) << c.what << ": " << capture.Finish();
        EXPECT_TRUE(host.runs.empty()) << c.what;
        EXPECT_EQ(CallsSent(*server), 0u) << c.what;
    }
    ReportCapture capture;
    serverView->RPC("Wave", kRPCOthers, {});
    EXPECT_TRUE(capture.Contains("RPC call failed because the function 'Wave' does not exist in the any script "
                                 "attached to'Viewed'"));
    EXPECT_EQ(CallsSent(*server), 0u);
}

// Arrivals that cannot run: no such view, a body that does not match the receiver's declaration, a method that
// raised; the next call still runs.
TEST_F(ViewCalls, ArrivalsThatDoNotMatchRunNothing)
{
    {
        ReportCapture capture;
        host.Declare(*clientScripts[0], "Greet",
                     {ScriptedRPCHost::Type(K::kString), ScriptedRPCHost::Type(K::kInt32),
                      ScriptedRPCHost::Type(K::kQuaternion)});
        serverView->RPC("Greet", kRPCOthers, Arguments());
        Deliver();
        EXPECT_TRUE(capture.Contains("Failed to invoke arriving RPC method because the parameters didn't match the "
                                     "function declaration. 'Greet' of 'Courier'."));
        EXPECT_TRUE(host.runs.empty());
    }
    host.Declare(*clientScripts[0], "Greet", Greeting());
    serverView->SetViewID(NetworkViewID::SceneID(9, 0));
    {
        ReportCapture capture;
        serverView->RPC("Greet", kRPCOthers, Arguments());
        Deliver();
        EXPECT_TRUE(capture.Contains("Could't invoke RPC function 'Greet' because the networkView '" +
                                     NetworkViewID::SceneID(9, 0).ToString() + "' doesn't exist"));
    }
    serverView->SetViewID(NetworkViewID::SceneID(1, 0));
    host.raise = true;
    serverView->RPC("Greet", kRPCOthers, Arguments());
    Deliver([&] { return !host.runs.empty(); });
    EXPECT_EQ(host.runs, (std::vector<std::string>{Run(2, 0)}));
    host.raise = false;
    serverView->RPC("Greet", kRPCOthers, Arguments());
    Deliver([&] { return host.runs.size() >= 3; });
    EXPECT_EQ(host.runs.size(), 3u);
}

} // namespace rpc_view_tests
