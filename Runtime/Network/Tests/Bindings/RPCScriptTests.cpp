// Scripts' remote calls between two managers on the in-process network: [RPC] methods found by name, their
// arguments converted from managed values and back, and the view-ID calls.
#include "Platform/PeerLayer/RakPeerInterface.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/Scripting/NetworkScriptBindings.h"
#include "Runtime/Network/Scripting/NetworkViewScriptBindings.h"
#include "Runtime/Network/Scripting/RPCScriptBindings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace rpc_script_tests {

class RPCScriptTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override { RegisterNetworkClassCallbacks(); }

    void TearDown() override
    {
        SetRPCScriptHost(nullptr);
        ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, nullptr);
        RakNetworkFactory::SetPeerBackEnd(PeerBackEnd::kUdp);
        ScriptBehaviourTest::TearDown();
    }

    // A server and a client, each with scene view 1 on an object with a Greeter.
    void StartPair()
    {
        static const bool registered = (AddInternalCallRegistration(&RegisterNetworkScriptBindings),
                                        AddInternalCallRegistration(&RegisterNetworkViewScriptBindings),
                                        AddInternalCallRegistration(&RegisterRPCScriptBindings), true);
        (void)registered;
        Start(ORBEL_RPC_SCRIPTS, "RPCScripts.dll");
        RakNetworkFactory::SetPeerBackEnd(PeerBackEnd::kInProcess);
        server = MakeManager();
        ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
        client = MakeManager();
        ASSERT_EQ(client->ConnectToAddress("127.0.0.1", server->GetPeer().GetInternalID().port, 0, ""), 0);
        Deliver([&] { return client->GetPeerType() == NetworkManager::kClient; });
        ASSERT_EQ(client->GetPeerType(), NetworkManager::kClient);
        serverView = Greeter(server);
        clientView = Greeter(client);
        // The names were registered as the class loaded, with the manager in the slot; the other one learns them.
        server->RegisterKnownScriptRPCs();
        client->RegisterKnownScriptRPCs();
    }
    NetworkManager* MakeManager()
    {
        NetworkManager* manager = Produce<NetworkManager>();
        manager->Reset();
        manager->AwakeAfterLoad(0);
        return manager;
    }
    NetworkView* Greeter(NetworkManager* side)
    {
        ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, side);
        GameObject* gameObject = MakeGameObject("Yard");
        LoadBehaviour(*gameObject, Script("RPCTests", "Greeter"));
        NetworkView* view = Produce<NetworkView>();
        view->Reset();
        view->SetStateSynchronization(NetworkView::kSyncOff);
        view->SetViewID(NetworkViewID::SceneID(1, 0));
        gameObject->AddComponentInternal(view);
        view->AwakeAfterLoad(kAwakeActivation);
        return view;
    }
    void Deliver(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            server->Update();
            client->Update();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    void Send(NetworkView* view, NetworkManager* side, const char* method, int mode)
    {
        ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, side);
        ManagedCall call(GetScriptingMethod(m_AssemblyName.c_str(), "RPCTests", "Greeter", "Send"));
        call.AddObject(ScriptingWrapperFor(view));
        call.AddString(method);
        call.AddInt(mode);
        call.Invoke(nullptr);
    }
    std::string Log() { return StaticString("log"); }
    std::string StaticString(const char* name)
    {
        MonoClass* klass = GameClass("RPCTests", "Greeter");
        MonoClassField* field = Mono().mono_class_get_field_from_name(klass, name);
        MonoVTable* table = Mono().mono_class_vtable(Mono().mono_domain_get(), klass);
        MonoString* value = nullptr;
        Mono().mono_field_static_get_value(table, field, &value);
        return ScriptingStringToStdString(value).c_str();
    }

    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
    NetworkView* serverView = nullptr;
    NetworkView* clientView = nullptr;
};

TEST_F(RPCScriptTest, MarkedMethodsRunOnEveryPeerWithTheirArgumentsAndTheSender)
{
    REQUIRE_FRESH_RUNTIME();
    StartPair();
    const std::string via = " via " + NetworkViewID::SceneID(1, 0).ToString() + ";";
    // RPCMode.AllBuffered: here first with no sender record, then at the client from the server.
    Send(serverView, server, "Greet", 6);
    EXPECT_EQ(Log(), "Greet courtyard 3 from -1" + via);
    Deliver([&] { return Log().find("from 0") != std::string::npos; });
    EXPECT_EQ(Log(), "Greet courtyard 3 from -1" + via + "Greet courtyard 3 from 0" + via);
    EXPECT_EQ(server->GetRPCBuffer().size(), 1u);
    // An int array where the receiver declares a float array keeps its bits.
    Send(clientView, client, "Floats", 0);
    Deliver([&] { return Log().find("Floats") != std::string::npos; });
    EXPECT_NE(Log().find("Floats 2 1;"), std::string::npos) << Log();
}

TEST_F(RPCScriptTest, UnmarkedMethodsAndStringArraysAreNotSent)
{
    REQUIRE_FRESH_RUNTIME();
    StartPair();
    struct Case
    {
        const char* method;
        const char* message;
    };
    const Case cases[] = {
        {"Unmarked", "RPC call failed because the function 'Unmarked' in 'RPCTests.Greeter' does not have the RPC "
                     "attribute. You need to add the RPC attribute in front of the function declaration"},
        {"Names", "Sending RPC failed because 'Names' parameter 0 (System.String[]) is not supported."},
        {"Missing", "RPC call failed because the function 'Missing' does not exist in the any script attached "
                    "to'Yard'"},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        Send(serverView, server, c.method, 2);
        EXPECT_TRUE(capture.Contains(c.message)) << c.method << ": " << capture.Finish();
    }
    // The in-process network hands out what was sent within a few frames.
    for (int frame = 0; frame < 4; ++frame) {
        server->Update();
        client->Update();
    }
    EXPECT_EQ(Log(), "");
}

TEST_F(RPCScriptTest, AllocatedIDsKnowTheirOwner)
{
    REQUIRE_FRESH_RUNTIME();
    StartPair();
    ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, server);
    EXPECT_EQ(CallStaticString("RPCTests", "Greeter", "Allocate"),
              NetworkViewID::AllocatedID(1).ToString() + " True 0");
    ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, client);
    const std::string text = CallStaticString("RPCTests", "Greeter", "Allocate");
    EXPECT_NE(text.find(" True 1"), std::string::npos) << text;
}

} // namespace rpc_script_tests
