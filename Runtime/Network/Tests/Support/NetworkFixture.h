#pragma once

#include "Platform/PeerLayer/RakPeerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Tests/Support/NetworkFrames.h"
#include "Runtime/Network/Tests/Support/RoutedCalls.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/Tests/Support/GameObjectFixture.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Network managers on the in-process network (or UDP when a test asks), with one active game object whose
// script behaviour records every script message and its integer argument.
class NetworkTest : public GameObjectTest
{
protected:
    void SetUp() override
    {
        RakNetworkFactory::SetPeerBackEnd(PeerBackEnd::kInProcess);
        RegisterNetworkClassCallbacks();
        GameObjectTest::SetUp();
        GameObject* listener = CreateGameObject("Listener");
        AddComponent<TestScriptBehaviour>(listener);
        GameObjectTestHandlers::g_ScriptHook = [this](Component*) {
            const std::string& last = GameObjectTestHandlers::g_Received.back();
            const size_t start = last.find("<script ") + 8;
            std::string line = last.substr(start, last.size() - start - 1);
            const MessageData& data = GameObjectTestHandlers::g_LastScriptData;
            if (data.parameterType == kMessageParameterInt)
                line += " " + std::to_string(data.GetInt());
            messages.push_back(line);
        };
    }

    void TearDown() override
    {
        GameObjectTestHandlers::g_ScriptHook = nullptr;
        ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, nullptr);
        GameObjectTest::TearDown();
        RakNetworkFactory::SetPeerBackEnd(PeerBackEnd::kUdp);
    }

    NetworkManager* MakeManager()
    {
        NetworkManager* manager = Produce<NetworkManager>();
        manager->Reset();
        manager->AwakeAfterLoad(0);
        return manager;
    }

    // Runs the managers' frames until done() or the time passed.
    static void RunFrames(const std::vector<NetworkManager*>& managers, const std::function<bool()>& done,
                          std::chrono::seconds limit = std::chrono::seconds(2))
    {
        RunNetworkFrames(managers, done, limit);
    }

    bool Received(const std::string& message) const
    {
        for (const std::string& line : messages)
            if (line == message)
                return true;
        return false;
    }

    static unsigned short PortOf(NetworkManager& manager) { return manager.GetPeer().GetInternalID().port; }

    // One arrival of a test call: who ran it, its tag (the first argument), the sender's time stamp.
    struct Arrival
    {
        NetworkManager* at;
        uint32_t tag;
        uint64_t timestamp;
        SystemAddress sender;
    };
    // A test call's body: the view ID and the 3-bit mode as script calls carry them, then a tag and a group.
    static BitStream Call(int mode, uint32_t tag, int group = 0,
                          const NetworkViewID& view = NetworkViewID::AllocatedID(7))
    {
        BitStream body;
        view.Write(body);
        const uint8_t bits = static_cast<uint8_t>(mode);
        body.WriteBits(&bits, 3);
        body.Write(tag);
        body.Write(static_cast<int32_t>(group));
        return body;
    }
    // Registers "Move" on the manager: the call is routed as an arriving script call would be, then recorded.
    void RegisterMove(NetworkManager* manager)
    {
        manager->RegisterRPC("Move", [this, manager](RPCParameters* call) {
            ArrivingCall arriving;
            uint32_t tag = 0;
            int32_t group = 0;
            if (!arriving.Read(*call) || !arriving.body.Read(tag) || !arriving.body.Read(group))
                return;
            if (arriving.Forward(*manager, *call, group))
                arrivals.push_back({manager, tag, call->remoteTimestamp, call->sender});
        });
    }
    std::vector<uint32_t> TagsAt(NetworkManager* manager) const
    {
        std::vector<uint32_t> tags;
        for (const Arrival& arrival : arrivals)
            if (arrival.at == manager)
                tags.push_back(arrival.tag);
        return tags;
    }
    // Buffered calls as "sender:tag" in buffer order.
    static std::vector<std::string> BufferText(const NetworkManager& manager)
    {
        std::vector<std::string> lines;
        for (const BufferedRPC& call : manager.GetRPCBuffer()) {
            BitStream body(call.stream->GetData(), call.stream->GetNumberOfBytesUsed());
            NetworkViewID view;
            uint8_t mode = 0;
            uint32_t tag = 0;
            view.Read(body);
            body.ReadBits(&mode, 3);
            body.Read(tag);
            lines.push_back(std::to_string(call.senderPlayerID) + ":" + std::to_string(tag));
        }
        return lines;
    }
    // A server on the in-process network that routes "Move".
    NetworkManager* RoutingServer()
    {
        NetworkManager* server = MakeManager();
        RegisterMove(server);
        EXPECT_EQ(server->InitializeServer(8, 0, false), 0);
        return server;
    }
    NetworkManager* JoinedClient(NetworkManager* server)
    {
        NetworkManager* client = MakeManager();
        RegisterMove(client);
        if (client->ConnectToAddress("127.0.0.1", PortOf(*server), 0, "") == 0)
            RunFrames(
                {server, client}, [&] { return client->GetPeerType() == NetworkManager::kClient; },
                std::chrono::seconds(10));
        return client;
    }

    std::vector<Arrival> arrivals;

    std::vector<std::string> messages;
};
