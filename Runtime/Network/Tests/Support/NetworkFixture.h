#pragma once

#include "Platform/PeerLayer/RakPeerInterface.h"
#include "Runtime/Network/NetworkManager.h"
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

    // Runs the managers' frames until done() or two seconds passed.
    static void RunFrames(const std::vector<NetworkManager*>& managers, const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done() && std::chrono::steady_clock::now() < end) {
            for (NetworkManager* manager : managers)
                manager->Update();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    bool Received(const std::string& message) const
    {
        for (const std::string& line : messages)
            if (line == message)
                return true;
        return false;
    }

    static unsigned short PortOf(NetworkManager& manager) { return manager.GetPeer().GetInternalID().port; }

    std::vector<std::string> messages;
};
