#include "Platform/PeerLayer/Tests/Support/HostilePeer.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Tests/Support/ScriptedRPCHost.h"
#include "Runtime/Network/Tests/Support/StateSyncFixture.h"

#include <gtest/gtest.h>

namespace hostile_call_tests {

using K = RPCKind;

const int32_t kThree = 3;

// A server over UDP with an honest client (player 1) and a hostile one (player 2). Both honest sides hold the
// server's scene view 1 and a view of the honest client's own allocated ID, each with a script declaring
// Greet(string, int).
class HostileCalls : public StateSyncTest
{
protected:
    void SetUp() override
    {
        StateSyncTest::SetUp();
        SetRPCScriptHost(&host);
        RakNetworkFactory::SetPeerBackEnd(PeerBackEnd::kUdp);
        server = RoutingServer();
        ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, server);
        honest = JoinedClient(server);
        ASSERT_EQ(honest->GetPlayerID(), 1);
        honestID = honest->AllocateViewID();
        ASSERT_EQ(server->GetViewIDOwner(honestID), 1);
        for (NetworkManager* side : {server, honest}) {
            side->RegisterScriptRPC("Greet");
            for (const NetworkViewID& id : {NetworkViewID::SceneID(1, 0), honestID}) {
                GameObject* holder = nullptr;
                NetworkView* view = View(side, NetworkView::kSyncOff, id, nullptr, &holder);
                host.Declare(*AddComponent<TestScriptBehaviour>(holder), "Greet",
                             {ScriptedRPCHost::Type(K::kString), ScriptedRPCHost::Type(K::kInt32)});
                if (side == honest && id == honestID)
                    honestView = view;
            }
        }
        const std::vector<uint8_t> join{NET_JOIN_REQUEST, 0, 0, 0, kNetworkProtocolVersion};
        ASSERT_TRUE(hostile.Join(PortOf(*server), join, NET_WELCOME, [&] { Frame(); }));
        ASSERT_EQ(server->GetConnectionIDs(), (std::vector<int>{1, 2}));
    }
    void TearDown() override
    {
        SetRPCScriptHost(nullptr);
        StateSyncTest::TearDown();
    }
    void Frame()
    {
        server->Update();
        honest->Update();
    }
    static std::vector<uint8_t> RPCPacket(const char* name, const BitStream& body)
    {
        BitStream packet;
        WriteRPCPacket(packet, name, &body, nullptr);
        return std::vector<uint8_t>(packet.GetData(), packet.GetData() + packet.GetNumberOfBytesUsed());
    }
    // Sends the message, then an honest call of mode 1: once the honest client has that, the server has handled
    // everything before it.
    void SendThenMark(const std::vector<uint8_t>& message, uint32_t mark)
    {
        ASSERT_TRUE(hostile.Send(message));
        ASSERT_TRUE(hostile.Send(RPCPacket("Move", Call(1, mark))));
        hostile.WaitFor([&] { return !TagsAt(honest).empty() && TagsAt(honest).back() == mark; }, [&] { Frame(); });
        ASSERT_EQ(TagsAt(honest).back(), mark);
    }
    static BitStream Greeting(const NetworkViewID& view, bool relay, int32_t target)
    {
        BitStream body;
        view.Write(body);
        const uint8_t mode = kRPCOnePlayer;
        body.WriteBits(&mode, 3);
        body.WriteBit(relay);
        if (relay)
            body.Write(target);
        StatePacker packer(body, false);
        std::string place = "yard";
        int32_t count = 3;
        packer.Serialize(place);
        packer.Serialize(count);
        return body;
    }
    static BitStream Instantiation(int32_t count, size_t idsPresent)
    {
        BitStream payload;
        payload.Write(static_cast<int32_t>(0));
        for (uint32_t word : {0xC0FFEEu, 0u, 0u, 0u})
            payload.Write(word);
        payload.Write(static_cast<int8_t>(-1));
        for (int i = 0; i < 7; ++i)
            payload.Write(0.0f);
        payload.Write(count);
        for (size_t i = 0; i < idsPresent; ++i)
            NetworkViewID::AllocatedID(120 + static_cast<uint32_t>(i)).Write(payload);
        return payload;
    }
    size_t ViewCount(NetworkManager* side) const
    {
        size_t count = 0;
        side->GetUnsynchronisedViews().ForEach([&](NetworkView&) { ++count; });
        return count;
    }

    ScriptedRPCHost host;
    NetworkManager* server = nullptr;
    NetworkManager* honest = nullptr;
    NetworkView* honestView = nullptr;
    NetworkViewID honestID;
    HostilePeer hostile;
};

// Destroying views it does not own, relaying through them, and instantiations that announce more than they hold:
// each refused with its report, nothing destroyed, run, passed on, kept or allocated.
TEST_F(HostileCalls, CallsAboutWhatThePeerDoesNotOwnAreRefused)
{
    BitStream destroyServerView;
    NetworkViewID::SceneID(1, 0).Write(destroyServerView);
    BitStream destroyHonestView;
    honestID.Write(destroyHonestView);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> message;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"destroy the server's view", RPCPacket("__RPCNetworkDestroy", destroyServerView),
         "Refused Network.Destroy of view ID '" + NetworkViewID::SceneID(1, 0).ToString() +
             "' from player 2, which does not own it"},
        {"destroy another player's view", RPCPacket("__RPCNetworkDestroy", destroyHonestView),
         "from player 2, which does not own it"},
        {"relay through the server's view", RPCPacket("Greet", Greeting(NetworkViewID::SceneID(1, 0), true, 1)),
         "Refused to relay RPC 'Greet' from 127.0.0.1:"},
        {"relay through another player's view", RPCPacket("Greet", Greeting(honestID, true, 1)),
         "Refused to relay RPC 'Greet'"},
        {"huge count in a short packet", RPCPacket("__RPCNetworkInstantiate", Instantiation(0x7FFFFFFF, 1)),
         "Network.Instantiate received a payload that does not hold what it announces"},
        {"more view IDs than bytes", RPCPacket("__RPCNetworkInstantiate", Instantiation(5, 2)),
         "Network.Instantiate received a payload that does not hold what it announces"},
    };
    uint32_t mark = 100;
    const int batches = server->GetViewIDAllocator().GetBatchCount();
    for (const Case& c : cases) {
        ReportCapture capture;
        SendThenMark(c.message, ++mark);
        EXPECT_TRUE(capture.Contains(c.report)) << c.what << ": " << capture.Finish();
        EXPECT_EQ(ViewCount(server), 2u) << c.what;
        EXPECT_EQ(ViewCount(honest), 2u) << c.what;
        EXPECT_TRUE(host.runs.empty()) << c.what;
        EXPECT_TRUE(server->GetRPCBuffer().empty()) << c.what;
        EXPECT_EQ(server->GetViewIDAllocator().GetBatchCount(), batches) << c.what;
        EXPECT_EQ(server->GetPeerType(), NetworkManager::kServer);
    }
    // The same relay through a view the sender owns goes through.
    honestView->RPCToPlayer("Greet", 2, {StringArgument("yard"), Argument(ScriptedRPCHost::Type(K::kInt32), &kThree)});
    hostile.WaitFor([&] { return hostile.Has(ID_RPC); }, [&] { Frame(); });
    EXPECT_TRUE(hostile.Has(ID_RPC));
}

} // namespace hostile_call_tests
