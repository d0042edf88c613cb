#include "Platform/PeerLayer/StringCompressor.h"
#include "Platform/PeerLayer/Tests/Support/HostilePeer.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Tests/Support/NetworkFixture.h"

#include <gtest/gtest.h>

namespace hostile_peer_tests {

// A server over UDP with an honest client (player 1, one buffered call) and a hostile one (player 2).
class NetworkHostileClient : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        RakNetworkFactory::SetPeerBackEnd(PeerBackEnd::kUdp);
        server = MakeManager();
        RegisterMove(server);
        ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
        honest = JoinedClient(server);
        ASSERT_EQ(honest->GetPlayerID(), 1);
        const BitStream kept = Call(5, 1);
        honest->BroadcastRPC("Move", 5, &kept, NetworkViewID::AllocatedID(7), 0);
        RunFrames(
            {server, honest}, [&] { return server->GetRPCBuffer().size() == 1; }, std::chrono::seconds(10));
        ASSERT_EQ(BufferText(*server), (std::vector<std::string>{"1:1"}));
        const std::vector<uint8_t> join{NET_JOIN_REQUEST, 0, 0, 0, kNetworkProtocolVersion};
        ASSERT_TRUE(hostile.Join(PortOf(*server), join, NET_WELCOME, [&] { Frame(); }));
        ASSERT_EQ(server->GetConnectionIDs(), (std::vector<int>{1, 2}));
        bufferBefore = Snapshot();
    }

    void Frame()
    {
        server->Update();
        honest->Update();
    }
    // The buffer's entries byte for byte.
    std::vector<std::vector<uint8_t>> Snapshot() const
    {
        std::vector<std::vector<uint8_t>> entries;
        for (const BufferedRPC& call : server->GetRPCBuffer()) {
            std::vector<uint8_t> bytes(call.name.begin(), call.name.end());
            bytes.push_back(static_cast<uint8_t>(call.senderPlayerID));
            bytes.push_back(static_cast<uint8_t>(call.group));
            bytes.insert(bytes.end(), call.stream->GetData(),
                         call.stream->GetData() + call.stream->GetNumberOfBytesUsed());
            entries.push_back(bytes);
        }
        return entries;
    }
    static std::vector<uint8_t> Bytes(const BitStream& stream)
    {
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    }
    static std::vector<uint8_t> Purge(int32_t player, uint32_t mask)
    {
        BitStream purge;
        purge.Write(static_cast<uint8_t>(NET_PURGE_RPCS));
        purge.Write(player);
        NetworkViewID().Write(purge);
        purge.Write(mask);
        return Bytes(purge);
    }
    static std::vector<uint8_t> RPCPacket(const char* name, const BitStream& body)
    {
        BitStream packet;
        WriteRPCPacket(packet, name, &body, nullptr);
        return Bytes(packet);
    }
    // Sends the message and then an honest call of mode 1: once the honest client has that one, the server has
    // handled everything before it.
    void SendThenMark(const std::vector<uint8_t>& message, uint32_t mark)
    {
        ASSERT_TRUE(hostile.Send(message));
        ASSERT_TRUE(hostile.Send(RPCPacket("Move", Call(1, mark))));
        hostile.WaitFor([&] { return !TagsAt(honest).empty() && TagsAt(honest).back() == mark; }, [&] { Frame(); });
        ASSERT_EQ(TagsAt(honest), (std::vector<uint32_t>{mark}));
        arrivals.clear();
    }

    NetworkManager* server = nullptr;
    NetworkManager* honest = nullptr;
    HostilePeer hostile;
    std::vector<std::vector<uint8_t>> bufferBefore;
};

TEST_F(NetworkHostileClient, ForbiddenMessagesAreRefusedAndChangeNothing)
{
    server->SetDebugLevel(1);
    // A bit count past the bytes present; the packet is otherwise whole.
    std::vector<uint8_t> pastTheEnd = RPCPacket("Move", Call(1, 9));
    BitStream claim;
    claim.Write(static_cast<uint8_t>(ID_RPC));
    StringCompressor::Instance().EncodeString("Move", kMaxRPCNameLength, &claim);
    claim.WriteBit(false);
    claim.Write(static_cast<uint32_t>(4000));
    claim.Write(static_cast<uint32_t>(9));
    struct Case
    {
        const char* what;
        std::vector<uint8_t> message;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"purge of another player's calls", Purge(1, 0xFFFFFFFF),
         "Refused the remove RPCs command of player 2 for the calls of player 1: a client may only remove its own "
         "calls"},
        {"purge of everything", Purge(-1, 0xFFFFFFFF), "0 RPC function were removed with RemoveRPC"},
        {"unregistered name", RPCPacket("Steal", Call(2, 9)), "RPC 'Steal' from 127.0.0.1:"},
        {"bit count past the end", Bytes(claim), "claims 4000 bits but holds"},
    };
    uint32_t mark = 100;
    for (const Case& c : cases) {
        ReportCapture capture;
        SendThenMark(c.message, ++mark);
        EXPECT_TRUE(capture.Contains(c.report)) << c.what;
        EXPECT_EQ(Snapshot(), bufferBefore) << c.what;
        EXPECT_EQ(server->GetPeerType(), NetworkManager::kServer);
    }
}

TEST_F(NetworkHostileClient, AFloodStopsAtTheBoundAndIsReportedOnce)
{
    server->SetRPCBufferLimits(8, 1u << 20);
    ReportCapture capture;
    // Buffered calls to the server only: nothing reaches the honest client.
    for (uint32_t i = 0; i < 40; ++i)
        ASSERT_TRUE(hostile.Send(RPCPacket("Move", Call(4, 200 + i))));
    SendThenMark(RPCPacket("Move", Call(4, 240)), 301);
    const std::vector<std::string> buffer = BufferText(*server);
    ASSERT_EQ(buffer.size(), 9u);
    EXPECT_EQ(buffer[0], "1:1");
    EXPECT_EQ(buffer[8], "2:207");
    const std::string& text = capture.Finish();
    const std::string report = "The RPC buffer holds the most calls player 2 may buffer (8 calls, 1048576 bytes)";
    ASSERT_NE(text.find(report), std::string::npos);
    EXPECT_EQ(text.find(report, text.find(report) + 1), std::string::npos);
    // The honest player's share is its own.
    const BitStream more = Call(5, 2);
    honest->BroadcastRPC("Move", 5, &more, NetworkViewID::AllocatedID(7), 0);
    RunFrames(
        {server, honest}, [&] { return server->GetRPCBuffer().size() == 10; }, std::chrono::seconds(10));
    EXPECT_EQ(BufferText(*server).back(), "1:2");
}

TEST_F(NetworkHostileClient, AnOversizedFragmentClosesOnlyThatConnection)
{
    hostile.Peer().SetMaximumMessageSize(8u << 20);
    std::vector<uint8_t> huge((4u << 20) + 1, 0);
    huge[0] = ID_RPC;
    ReportCapture capture;
    ASSERT_TRUE(hostile.Send(huge));
    hostile.WaitFor([&] { return Received("OnPlayerDisconnected 2"); }, [&] { Frame(); });
    EXPECT_TRUE(Received("OnPlayerDisconnected 2"));
    EXPECT_TRUE(capture.Contains("announces a message of 4194305 bytes (bound 4194304): the connection was closed."));
    EXPECT_EQ(Snapshot(), bufferBefore);
    EXPECT_EQ(server->GetConnectionIDs(), (std::vector<int>{1}));
    // The server runs on: its calls still reach the honest client.
    const BitStream call = Call(2, 50);
    server->BroadcastRPC("Move", 2, &call, NetworkViewID::AllocatedID(7), 0);
    RunFrames(
        {server, honest}, [&] { return !TagsAt(honest).empty(); }, std::chrono::seconds(10));
    EXPECT_EQ(TagsAt(honest), (std::vector<uint32_t>{50}));
}

} // namespace hostile_peer_tests
