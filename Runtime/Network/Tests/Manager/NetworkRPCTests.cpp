#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/CallLog.h"
#include "Runtime/Network/Tests/Support/NetworkFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace network_rpc_tests {

using NetworkRouting = NetworkTest;

// Sends made by the peer to one address, from the call log.
size_t SendsTo(NetworkManager& manager, const SystemAddress& address)
{
    return FindCallLogLines(manager.GetPeer().GetCallLog(), "Send " + address.ToString() + " ").size();
}

TEST_F(NetworkRouting, ServersPassCallsOnBufferThemAndReplayThemToLaterJoiners)
{
    NetworkManager* server = RoutingServer();
    NetworkManager* one = JoinedClient(server);
    NetworkManager* two = JoinedClient(server);
    NetworkManager* three = JoinedClient(server);
    ASSERT_EQ(three->GetPlayerID(), 3);
    const std::vector<NetworkManager*> all{server, one, two, three};
    auto settle = [&](size_t count) { RunFrames(all, [&] { return arrivals.size() >= count; }); };

    // Every mode of a client goes to the server once; it passes targets 1 and 2 on with the client's time stamp.
    for (int mode : {1, 2, 5, 6, 0, 4}) {
        const BitStream call = Call(mode, static_cast<uint32_t>(10 + mode));
        one->BroadcastRPC("Move", mode, &call, NetworkViewID::AllocatedID(7), 0);
    }
    settle(14);
    for (int frame = 0; frame < 5; ++frame)
        for (NetworkManager* manager : all)
            manager->Update();
    EXPECT_EQ(TagsAt(server), (std::vector<uint32_t>{11, 12, 15, 16, 10, 14}));
    EXPECT_EQ(TagsAt(two), (std::vector<uint32_t>{11, 12, 15, 16}));
    EXPECT_EQ(TagsAt(three), (std::vector<uint32_t>{11, 12, 15, 16}));
    EXPECT_TRUE(TagsAt(one).empty());
    // The others get the time stamp the client sent, from the server.
    for (const Arrival& arrival : arrivals)
        if (arrival.at != server) {
            const Arrival& first = *std::find_if(arrivals.begin(), arrivals.end(), [&](const Arrival& a) {
                return a.at == server && a.tag == arrival.tag;
            });
            EXPECT_EQ(arrival.timestamp, first.timestamp) << arrival.tag;
            EXPECT_EQ(arrival.sender.port, PortOf(*server));
        }
    // The server's own buffered call lies under its ID; a group closed for one player skips it only.
    server->SetSendingEnabled(3, 1, false);
    const BitStream serverCall = Call(6, 30, 1);
    server->BroadcastRPC("Move", 6, &serverCall, NetworkViewID::AllocatedID(8), 1);
    settle(16);
    EXPECT_EQ(TagsAt(one).back(), 30u);
    EXPECT_EQ(TagsAt(two).back(), 30u);
    EXPECT_EQ(TagsAt(three).back(), 16u);
    EXPECT_EQ(BufferText(*server), (std::vector<std::string>{"1:15", "1:16", "1:14", "0:30"}));

    // A later joiner gets the whole buffer, in order, before the server tells its scripts.
    size_t sendsBeforeConnected = 0;
    const SystemAddress* joiningAddress = nullptr;
    SystemAddress fourAddress;
    GameObjectTestHandlers::g_ScriptHook = [&, previous = GameObjectTestHandlers::g_ScriptHook](Component* c) {
        previous(c);
        if (messages.back() == "OnPlayerConnected 4" && joiningAddress == nullptr) {
            fourAddress = server->GetPlayerAddress(4);
            joiningAddress = &fourAddress;
            sendsBeforeConnected = SendsTo(*server, fourAddress);
        }
    };
    NetworkManager* four = JoinedClient(server);
    settle(20);
    EXPECT_EQ(TagsAt(four), (std::vector<uint32_t>{15, 16, 14, 30}));
    // The welcome and the four calls.
    EXPECT_EQ(sendsBeforeConnected, 5u);

    // One player's call obeys that player's groups.
    const ConnectedPlayer target = server->GetPlayerList()[2];
    ASSERT_EQ(target.playerID, 3);
    const BitStream closed = Call(3, 31, 1), open = Call(3, 32, 0);
    server->SendRPCToPlayer("Move", target, &closed, 1);
    server->SendRPCToPlayer("Move", target, &open, 0);
    settle(21);
    EXPECT_EQ(TagsAt(three).back(), 32u);
    EXPECT_EQ(arrivals.size(), 21u);

    // A player being disconnected gets nothing more.
    size_t sendsToTwo = 0, sendsToThree = 0;
    const SystemAddress twoAddress = server->GetPlayerAddress(2), threeAddress = server->GetPlayerAddress(3);
    GameObjectTestHandlers::g_ScriptHook = [&, previous = GameObjectTestHandlers::g_ScriptHook](Component* c) {
        previous(c);
        if (messages.back() == "OnPlayerDisconnected 2") {
            sendsToTwo = SendsTo(*server, twoAddress);
            sendsToThree = SendsTo(*server, threeAddress);
            const BitStream late = Call(2, 40);
            server->BroadcastRPC("Move", 2, &late, NetworkViewID::AllocatedID(7), 0);
            sendsToTwo = SendsTo(*server, twoAddress) - sendsToTwo;
            sendsToThree = SendsTo(*server, threeAddress) - sendsToThree;
        }
    };
    two->Disconnect(0);
    RunFrames({server, one, three, four}, [&] { return TagsAt(four).size() == 5; });
    EXPECT_EQ(sendsToTwo, 0u);
    EXPECT_EQ(sendsToThree, 1u);
    EXPECT_EQ(TagsAt(one).back(), 40u);
}

TEST_F(NetworkRouting, RemovingBufferedCallsAndReportsOfUnknownPlayers)
{
    NetworkManager* server = RoutingServer();
    NetworkManager* one = JoinedClient(server);
    NetworkManager* two = JoinedClient(server);
    const std::vector<NetworkManager*> all{server, one, two};
    auto fill = [&] {
        server->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFF);
        const BitStream a = Call(4, 1, 0, NetworkViewID::AllocatedID(7));
        const BitStream b = Call(4, 2, 3, NetworkViewID::AllocatedID(8));
        const BitStream c = Call(4, 3, 3, NetworkViewID::AllocatedID(7));
        one->BroadcastRPC("Move", 4, &a, NetworkViewID::AllocatedID(7), 0);
        two->BroadcastRPC("Move", 4, &b, NetworkViewID::AllocatedID(8), 3);
        server->BroadcastRPC("Move", 4, &c, NetworkViewID::AllocatedID(7), 3);
        RunFrames(all, [&] { return server->GetRPCBuffer().size() == 3; });
        return BufferText(*server);
    };
    ASSERT_EQ(fill(), (std::vector<std::string>{"0:3", "1:1", "2:2"}));
    struct Case
    {
        int player;
        NetworkViewID view;
        uint32_t mask;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {-1, NetworkViewID(), 0xFFFFFFFF, {}},
        {-1, NetworkViewID(), 0, {"0:3", "1:1", "2:2"}},
        {-1, NetworkViewID(), 1u << 3, {"1:1"}},
        {-1, NetworkViewID::AllocatedID(7), 0xFFFFFFFF, {"2:2"}},
        {1, NetworkViewID(), 0xFFFFFFFF, {"0:3", "2:2"}},
        {0, NetworkViewID::AllocatedID(8), 0xFFFFFFFF, {"0:3", "1:1", "2:2"}},
        {2, NetworkViewID::AllocatedID(8), 1u << 3, {"0:3", "1:1"}},
    };
    for (const Case& c : cases) {
        fill();
        server->RemoveRPCs(c.player, c.view, c.mask);
        EXPECT_EQ(BufferText(*server), c.left) << c.player << " " << c.view.ToString() << " " << c.mask;
    }

    fill();
    server->SetDebugLevel(1);
    one->SetDebugLevel(1);
    {
        ReportCapture capture;
        server->RemoveRPCs(-1, NetworkViewID(), 0);
        // A client asks its server, which removes only that client's calls.
        one->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFF);
        RunFrames(all, [&] { return server->GetRPCBuffer().size() == 2; });
        EXPECT_TRUE(capture.Contains("0 RPC function were removed with RemoveRPC"));
        EXPECT_TRUE(capture.Contains("Sent remove RPCs player command to server"));
        EXPECT_TRUE(
            capture.Contains("RPC Move with AllocatedID: 7, player ID 1 and group 0, removed from RPC buffer."));
    }
    EXPECT_EQ(BufferText(*server), (std::vector<std::string>{"0:3", "2:2"}));
    one->SetDebugLevel(0);
    {
        ReportCapture capture;
        one->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFF);
        EXPECT_FALSE(capture.Contains("Sent remove RPCs player command to server"));
    }

    ReportCapture capture;
    server->SetReceivingEnabled(9, 1, false);
    server->SetSendingEnabled(9, 1, false);
    const BitStream call = Call(3, 5);
    server->RelayRPCToPlayer("Move", &call, 9);
    EXPECT_FALSE(server->MaySendTo(UNASSIGNED_SYSTEM_ADDRESS, 0));
    EXPECT_FALSE(server->MayReceiveFrom(UNASSIGNED_SYSTEM_ADDRESS, 0));
    const std::string& text = capture.Finish();
    EXPECT_NE(text.find("SetReceivingEnabled failed because the player is not connected."), std::string::npos);
    EXPECT_NE(text.find("SetSendingEnabled failed because the player is not connected."), std::string::npos);
    EXPECT_NE(text.find("Couldn't relay RPC call 'Move' because the player 9 is not connected"), std::string::npos);

    // Masks follow group mod 32; a disconnect empties the buffer.
    server->SetReceivingEnabled(1, 33, false);
    EXPECT_FALSE(server->MayReceiveFrom(server->GetPlayerAddress(1), 1));
    EXPECT_TRUE(server->MayReceiveFrom(server->GetPlayerAddress(1), 2));
    server->SetSendingGlobal(34, false);
    EXPECT_FALSE(server->IsGroupSendingEnabled(2));
    EXPECT_TRUE(server->IsGroupSendingEnabled(3));
    server->Disconnect(0);
    EXPECT_TRUE(server->GetRPCBuffer().empty());
}

} // namespace network_rpc_tests
