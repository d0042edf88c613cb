// Views observing script behaviours between two managers on the in-process network: what OnSerializeNetworkView
// packs on the server arrives in the client's behaviour, and a stream kept past the call reaches nothing.
#include "Platform/PeerLayer/RakPeerInterface.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/Scripting/NetworkViewScriptBindings.h"
#include "Runtime/Network/Tests/Support/NetworkFrames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace network_view_script_tests {

class NetworkViewScriptTest : public ScriptBehaviourTest
{
protected:
    void RegisterExtraClasses() override { RegisterNetworkClassCallbacks(); }

    void StartPair()
    {
        static const bool registered = (AddInternalCallRegistration(&RegisterNetworkViewScriptBindings), true);
        (void)registered;
        Start(ORBEL_STATE_SCRIPTS, "StateScripts.dll");
        RakNetworkFactory::SetPeerBackEnd(PeerBackEnd::kInProcess);
        server = MakeManager();
        // Only the test's own sends: on a loaded machine a frame can pass the send interval and pack twice.
        server->SetSendRate(1e-6f);
        ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
        client = MakeManager();
        ASSERT_EQ(client->ConnectToAddress("127.0.0.1", server->GetPeer().GetInternalID().port, 0, ""), 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (client->GetPeerType() != NetworkManager::kClient && std::chrono::steady_clock::now() < end) {
            server->Update();
            client->Update();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_EQ(client->GetPeerType(), NetworkManager::kClient);
    }

    void TearDown() override
    {
        ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, nullptr);
        RakNetworkFactory::SetPeerBackEnd(PeerBackEnd::kUdp);
        ScriptBehaviourTest::TearDown();
    }

    NetworkManager* MakeManager()
    {
        NetworkManager* manager = Produce<NetworkManager>();
        manager->Reset();
        manager->AwakeAfterLoad(0);
        return manager;
    }

    // A game object on the manager's side with a Packed behaviour and a reliable view observing it.
    MonoBehaviour* Packed(NetworkManager* side, NetworkView** madeView = nullptr)
    {
        ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, side);
        GameObject* gameObject = MakeGameObject("Packer");
        MonoBehaviour* behaviour = LoadBehaviour(*gameObject, Script("StateTests", "Packed"));
        NetworkView* view = Produce<NetworkView>();
        view->Reset();
        view->SetViewID(NetworkViewID::SceneID(1, 0));
        view->SetObserved(behaviour);
        gameObject->AddComponentInternal(view);
        view->AwakeAfterLoad(kAwakeActivation);
        if (madeView != nullptr)
            *madeView = view;
        return behaviour;
    }

    static MonoClassField* Field(MonoObject* object, const char* name)
    {
        return Mono().mono_class_get_field_from_name(Mono().mono_object_get_class(object), name);
    }
    template <typename T> static void Set(MonoBehaviour* behaviour, const char* name, T value)
    {
        Mono().mono_field_set_value(behaviour->GetInstance(), Field(behaviour->GetInstance(), name), &value);
    }
    template <typename T> static T Get(MonoBehaviour* behaviour, const char* name)
    {
        T value{};
        Mono().mono_field_get_value(behaviour->GetInstance(), Field(behaviour->GetInstance(), name), &value);
        return value;
    }
    static std::string Text(MonoBehaviour* behaviour, const char* name)
    {
        return ScriptingStringToStdString(Get<MonoString*>(behaviour, name)).c_str();
    }
    std::string CallWithObject(const char* method, MonoObject* argument)
    {
        ManagedCall call(GetScriptingMethod(m_AssemblyName.c_str(), "StateTests", "Packed", method));
        if (argument != nullptr)
            call.AddObject(argument);
        return ScriptingStringToStdString(reinterpret_cast<MonoString*>(call.Invoke(nullptr))).c_str();
    }
    void Deliver(const std::function<bool()>& arrived)
    {
        RunNetworkFrames({server, client}, arrived, std::chrono::seconds(10));
    }

    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
};

TEST_F(NetworkViewScriptTest, OnSerializeNetworkViewPacksEachKindBothWaysAndAKeptStreamReachesNothing)
{
    REQUIRE_FRESH_RUNTIME();
    StartPair();
    NetworkView* view = nullptr;
    MonoBehaviour* sender = Packed(server, &view);
    MonoBehaviour* receiver = Packed(client);
    EXPECT_EQ(CallWithObject("ViewText", ScriptingWrapperFor(view)), "SceneID: 1 Level Prefix: 0, mode 1, group 0");
    Set<int32_t>(sender, "count", 41);
    Set<float>(sender, "speed", 2.5f);
    Set<Vector3f>(sender, "place", Vector3f(1, -2, 3));
    Set<Quaternionf>(sender, "turn", Quaternionf(0, 0.7071f, 0, 0.7071f));
    server->SendStateUpdates();
    Deliver([&] { return Get<int32_t>(receiver, "count") == 41; });
    EXPECT_EQ(Get<int32_t>(receiver, "count"), 41);
    EXPECT_EQ(Get<float>(receiver, "speed"), 2.5f);
    EXPECT_EQ(Get<Vector3f>(receiver, "place"), Vector3f(1, -2, 3));
    const Quaternionf turn = Get<Quaternionf>(receiver, "turn");
    EXPECT_EQ(turn.y, 0.7071f);
    EXPECT_EQ(turn.w, 0.7071f);
    EXPECT_EQ(Text(sender, "seen"), "writing writing;");
    EXPECT_EQ(Text(receiver, "seen"), "reading reading;");
    // A delta: only the changed int travels, the rest keeps the reference.
    Set<int32_t>(sender, "count", 42);
    server->SendStateUpdates();
    Deliver([&] { return Get<int32_t>(receiver, "count") == 42; });
    EXPECT_EQ(Get<int32_t>(receiver, "count"), 42);
    EXPECT_EQ(Get<float>(receiver, "speed"), 2.5f);
    EXPECT_EQ(CallWithObject("UseKept", nullptr), "NullReferenceException: CHECK_PTR");
}

} // namespace network_view_script_tests
