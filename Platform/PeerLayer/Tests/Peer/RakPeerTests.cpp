#include "Platform/PeerLayer/PeerDatagram.h"
#include "Platform/PeerLayer/RakPeerInterface.h"
#include "Platform/PeerLayer/StringCompressor.h"
#include "Platform/PeerLayer/Tests/Support/BitText.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace rak_peer_tests {

struct Received
{
    uint8_t id;
    SystemAddress sender;
    std::vector<uint8_t> bytes;
};

// Two peers on one back-end; Exchange lets both move their datagrams until the client and the server have
// received what the test waits for (or two seconds passed).
class PeerPair : public testing::TestWithParam<PeerBackEnd>
{
protected:
    void SetUp() override
    {
        server = std::make_unique<RakPeerInterface>(GetParam());
        client = std::make_unique<RakPeerInterface>(GetParam());
        SocketDescriptor any(0, nullptr);
        ASSERT_TRUE(server->Startup(6, 1, &any, 1, -99999));
        ASSERT_TRUE(client->Startup(2, 1, &any, 1, -99999));
        server->SetMaximumIncomingConnections(4);
        serverAddress = server->GetInternalID();
    }

    void Exchange(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done() && std::chrono::steady_clock::now() < end) {
            Drain(*server, atServer);
            Drain(*client, atClient);
            if (GetParam() == PeerBackEnd::kUdp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    static void Drain(RakPeerInterface& peer, std::vector<Received>& into)
    {
        while (Packet* packet = peer.Receive()) {
            into.push_back({packet->data[0], packet->systemAddress,
                            std::vector<uint8_t>(packet->data, packet->data + packet->length)});
            peer.DeallocatePacket(packet);
        }
    }
    static bool Has(const std::vector<Received>& list, uint8_t id)
    {
        for (const Received& r : list)
            if (r.id == id)
                return true;
        return false;
    }
    bool Join(const char* password)
    {
        if (!client->Connect("127.0.0.1", serverAddress.port, password, static_cast<int>(std::strlen(password)), 0, 12,
                             500, 0))
            return false;
        Exchange([&] { return Has(atClient, ID_CONNECTION_REQUEST_ACCEPTED) || Has(atClient, ID_INVALID_PASSWORD); });
        return Has(atClient, ID_CONNECTION_REQUEST_ACCEPTED);
    }

    std::unique_ptr<RakPeerInterface> server, client;
    SystemAddress serverAddress;
    std::vector<Received> atServer, atClient;
};

TEST_P(PeerPair, JoinsWithTheRightPasswordAndRefusesAWrongOne)
{
    server->SetIncomingPassword("gate", 4);
    ASSERT_FALSE(Join("wall"));
    EXPECT_TRUE(Has(atClient, ID_INVALID_PASSWORD));
    EXPECT_FALSE(Has(atServer, ID_NEW_INCOMING_CONNECTION));
    EXPECT_FALSE(server->IsConnected(client->GetInternalID(), true, true));

    atClient.clear();
    ASSERT_TRUE(Join("gate"));
    Exchange([&] { return Has(atServer, ID_NEW_INCOMING_CONNECTION); });
    ASSERT_TRUE(Has(atServer, ID_NEW_INCOMING_CONNECTION));
    EXPECT_EQ(atServer.back().sender.port, client->GetInternalID().port);
    EXPECT_TRUE(client->IsConnected(serverAddress, false, false));
    EXPECT_EQ(client->GetGuidFromSystemAddress(serverAddress),
              server->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS));
    EXPECT_EQ(client->GetExternalID(serverAddress).port, client->GetInternalID().port);
}

TEST_P(PeerPair, MessagesArriveInOrderAndTheNoticeAfterThem)
{
    ASSERT_TRUE(Join(""));
    Exchange([&] { return Has(atServer, ID_NEW_INCOMING_CONNECTION); });
    for (uint8_t i = 0; i < 50; ++i) {
        BitStream message;
        message.Write(static_cast<uint8_t>(200));
        message.Write(i);
        ASSERT_TRUE(client->Send(&message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false));
    }
    client->CloseConnection(serverAddress, true, 0, LOW_PRIORITY);
    Exchange([&] {
        return Has(atServer, ID_DISCONNECTION_NOTIFICATION) && !client->IsConnected(serverAddress, true, true);
    });
    std::vector<uint8_t> order;
    for (const Received& r : atServer)
        if (r.id == 200)
            order.push_back(r.bytes[1]);
    ASSERT_EQ(order.size(), 50u);
    for (uint8_t i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(atServer.back().id, ID_DISCONNECTION_NOTIFICATION);
    EXPECT_FALSE(server->IsConnected(client->GetInternalID(), true, true));
}

TEST_P(PeerPair, AFullServerRefusesAndAnUnansweredConnectFails)
{
    server->SetMaximumIncomingConnections(0);
    client->Connect("127.0.0.1", serverAddress.port, "", 0, 0, 12, 500, 0);
    Exchange([&] { return Has(atClient, ID_NO_FREE_INCOMING_CONNECTIONS); });
    EXPECT_TRUE(Has(atClient, ID_NO_FREE_INCOMING_CONNECTIONS));

    // Nobody listens on the server's port once it shut down: two quick attempts, then the failure.
    const unsigned short port = serverAddress.port;
    server->Shutdown(0, 0, LOW_PRIORITY);
    ASSERT_TRUE(client->Connect("127.0.0.1", port, "", 0, 0, 2, 20, 0));
    Exchange([&] { return Has(atClient, ID_CONNECTION_ATTEMPT_FAILED); });
    EXPECT_TRUE(Has(atClient, ID_CONNECTION_ATTEMPT_FAILED));
}

TEST_P(PeerPair, UnconnectedPingsComeBackAsPongs)
{
    ASSERT_TRUE(client->Ping("127.0.0.1", serverAddress.port, false));
    Exchange([&] { return Has(atClient, ID_PONG); });
    ASSERT_TRUE(Has(atClient, ID_PONG));
    EXPECT_EQ(atClient.back().sender, serverAddress);
    EXPECT_EQ(atClient.back().bytes.size(), 9u);
}

TEST_P(PeerPair, MessagesLongerThanADatagramArriveWholeAndInOrder)
{
    ASSERT_TRUE(Join(""));
    Exchange([&] { return Has(atServer, ID_NEW_INCOMING_CONNECTION); });
    std::vector<uint8_t> big(200000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7 + i / 251);
    big[0] = 201;
    BitStream large(big.data(), big.size());
    BitStream small;
    small.Write(static_cast<uint8_t>(202));
    ASSERT_TRUE(client->Send(&large, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false));
    ASSERT_TRUE(client->Send(&small, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false));
    Exchange([&] { return Has(atServer, 202); });
    ASSERT_EQ(atServer.size(), 3u);
    EXPECT_EQ(atServer[1].bytes, big);
    EXPECT_EQ(atServer[2].id, 202);

    // Past the sender's bound nothing goes; past the receiver's the connection closes.
    ReportCapture capture;
    client->SetMaximumMessageSize(100000);
    EXPECT_FALSE(client->Send(&large, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false));
    EXPECT_TRUE(capture.Contains("A message of 200000 bytes is longer than the peer's bound of 100000 bytes"));
    client->SetMaximumMessageSize(RakPeerInterface::kDefaultMaximumMessageSize);
    server->SetMaximumMessageSize(150000);
    ReportCapture closing;
    ASSERT_TRUE(client->Send(&large, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false));
    Exchange([&] { return Has(atServer, ID_CONNECTION_LOST); });
    EXPECT_EQ(atServer.back().id, ID_CONNECTION_LOST);
    EXPECT_EQ(atServer.size(), 4u);
    EXPECT_FALSE(server->IsConnected(client->GetInternalID(), true, true));
    EXPECT_TRUE(closing.Contains("announces a message of 200000 bytes (bound 150000): the connection was closed."));
}

TEST_P(PeerPair, RegisteredProceduresRunWithTheirBitsAndTimeStamp)
{
    ASSERT_TRUE(Join(""));
    Exchange([&] { return Has(atServer, ID_NEW_INCOMING_CONNECTION); });
    std::vector<std::string> runs;
    server->RegisterAsRemoteProcedureCall("Wave", [&](RPCParameters* call) {
        BitStream bits;
        bits.WriteStreamBits(call->input, call->numberOfBitsOfData);
        runs.push_back(std::string(call->functionName) + " " + BitText(bits) + " " +
                       (call->hasTimestamp ? std::to_string(call->remoteTimestamp) : "none") + " " +
                       std::to_string(call->sender == client->GetInternalID()));
    });
    EXPECT_TRUE(server->IsRegisteredRemoteProcedure("Wave"));
    BitStream arguments;
    arguments.WriteBit(true);
    arguments.Write(static_cast<uint8_t>(0x5A));
    arguments.WriteBit(false);
    arguments.WriteBit(true);
    const uint64_t stamp = 123456789012ull;
    ASSERT_TRUE(client->RPC("Wave", &arguments, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false, &stamp));
    ASSERT_TRUE(client->RPC("Wave", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false, nullptr));
    Exchange([&] { return atServer.size() == 3; });
    ASSERT_EQ(atServer.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(atServer[i].id, ID_RPC);
        EXPECT_EQ(server->HandleRPCPacket(atServer[i].bytes.data(), atServer[i].bytes.size(), atServer[i].sender), "");
    }
    EXPECT_EQ(runs, (std::vector<std::string>{"Wave 10101101001 123456789012 1", "Wave  none 1"}));
}

INSTANTIATE_TEST_SUITE_P(BackEnds, PeerPair, testing::Values(PeerBackEnd::kInProcess, PeerBackEnd::kUdp),
                         [](const testing::TestParamInfo<PeerBackEnd>& info) {
                             return info.param == PeerBackEnd::kUdp ? std::string("Udp") : std::string("InProcess");
                         });

TEST(RakPeer, SeamsLogFailAndInject)
{
    RakPeerInterface peer(PeerBackEnd::kInProcess);
    SocketDescriptor any(0, nullptr);
    peer.SetFailingCall("Startup", true);
    EXPECT_FALSE(peer.Startup(4, 1, &any, 1, -99999));
    EXPECT_FALSE(peer.IsActive());
    peer.SetFailingCall("Startup", false);
    ASSERT_TRUE(peer.Startup(4, 1, &any, 1, -99999));
    EXPECT_EQ(peer.GetCallLog().back(), "Startup 4 1 port 0 -99999");

    const uint8_t bytes[2] = {27, 1};
    peer.InjectPacket(peer.GetInternalID(), UNASSIGNED_RAKNET_GUID, bytes, 2);
    Packet* packet = peer.Receive();
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->length, 2u);
    EXPECT_EQ(packet->data[0], 27);
    peer.DeallocatePacket(packet);
    EXPECT_EQ(peer.Receive(), nullptr);

    ReportCapture capture;
    EXPECT_FALSE(peer.InitializeSecurity(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(capture.Contains("network security layer is not available"));
}

// Packets a peer may get from anyone: only a whole call of a registered name runs.
TEST(RakPeer, MalformedOrUnknownCallsAreRefused)
{
    RakPeerInterface peer(PeerBackEnd::kInProcess);
    int runs = 0;
    peer.RegisterAsRemoteProcedureCall("Known", [&](RPCParameters*) { ++runs; });
    SystemAddress sender;
    sender.SetBinaryAddress("127.0.0.1");
    sender.port = 4000;
    auto call = [](const char* name, uint32_t claimed, size_t present) {
        BitStream packet;
        packet.Write(static_cast<uint8_t>(ID_RPC));
        StringCompressor::Instance().EncodeString(name, kMaxRPCNameLength, &packet);
        packet.WriteBit(false);
        packet.Write(claimed);
        for (size_t i = 0; i < present; ++i)
            packet.WriteBit(true);
        return std::vector<uint8_t>(packet.GetData(), packet.GetData() + packet.GetNumberOfBytesUsed());
    };
    struct Case
    {
        std::vector<uint8_t> bytes;
        std::string error;
    };
    const std::string longName(300, 'n');
    // The packet's last byte has 7 bits free after 33 bits of header and the name: a claim may use them.
    const std::vector<Case> cases = {
        {call("Known", 8, 8), ""},
        {call("Known", 15, 8), ""},
        {call("Known", 16, 8), "RPC 'Known' from 127.0.0.1:4000 claims 16 bits but holds 15"},
        {call("Known", 0xFFFFFFFF, 0), "RPC 'Known' from 127.0.0.1:4000 claims 4294967295 bits but holds 7"},
        {call("Other", 0, 0), "RPC 'Other' from 127.0.0.1:4000 is not registered"},
        {call(longName.c_str(), 0, 0), "RPC '" + std::string(255, 'n') + "' from 127.0.0.1:4000 is not registered"},
        {{ID_RPC, 0, 0, 0, 9, 'K'}, "Malformed RPC packet from 127.0.0.1:4000"},
        {{ID_RPC, 0xFF, 0xFF, 0xFF, 0xFF}, "Malformed RPC packet from 127.0.0.1:4000"},
        {{ID_RPC}, "Malformed RPC packet from 127.0.0.1:4000"},
        {{ID_PONG, 0, 0, 0, 0, 0}, "Malformed RPC packet from 127.0.0.1:4000"},
    };
    int expectedRuns = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(peer.HandleRPCPacket(c.bytes.data(), c.bytes.size(), sender), c.error);
        expectedRuns += c.error.empty() ? 1 : 0;
    }
    EXPECT_EQ(runs, expectedRuns);
    peer.UnregisterAsRemoteProcedureCall("Known");
    const std::vector<uint8_t> known = call("Known", 0, 0);
    EXPECT_EQ(peer.HandleRPCPacket(known.data(), known.size(), sender),
              "RPC 'Known' from 127.0.0.1:4000 is not registered");
}

TEST(PeerDatagram, OnlyWholeWellFormedDatagramsParse)
{
    PeerDatagram ack;
    ack.kind = DatagramKind::kAck;
    ack.guid = 0x0102030405060708ull;
    ack.number = 77;
    const std::vector<uint8_t> bytes = EncodeDatagram(ack);
    ASSERT_EQ(bytes.size(), 13u);
    PeerDatagram parsed;
    ASSERT_TRUE(ParseDatagram(bytes.data(), bytes.size(), parsed));
    EXPECT_EQ(parsed.guid, ack.guid);
    EXPECT_EQ(parsed.number, 77u);
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(ParseDatagram(bytes.data(), cut, parsed)) << cut;
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(ParseDatagram(longer.data(), longer.size(), parsed));
    longer[0] = 0;
    EXPECT_FALSE(ParseDatagram(longer.data(), 13, parsed));

    // Data needs at least one byte of message.
    PeerDatagram data;
    data.kind = DatagramKind::kData;
    const uint8_t payload = 9;
    data.payload = &payload;
    data.payloadSize = 1;
    std::vector<uint8_t> dataBytes = EncodeDatagram(data);
    ASSERT_TRUE(ParseDatagram(dataBytes.data(), dataBytes.size(), parsed));
    EXPECT_EQ(parsed.payloadSize, 1u);
    EXPECT_FALSE(ParseDatagram(dataBytes.data(), dataBytes.size() - 1, parsed));

    PeerDatagram fragment = data;
    fragment.kind = DatagramKind::kFragment;
    fragment.number = 3;
    fragment.total = 70000;
    const std::vector<uint8_t> fragmentBytes = EncodeDatagram(fragment);
    ASSERT_EQ(fragmentBytes.size(), 18u);
    ASSERT_TRUE(ParseDatagram(fragmentBytes.data(), fragmentBytes.size(), parsed));
    EXPECT_EQ(parsed.total, 70000u);
    EXPECT_EQ(parsed.number, 3u);
    EXPECT_EQ(parsed.payloadSize, 1u);
    EXPECT_FALSE(ParseDatagram(fragmentBytes.data(), 17, parsed));
}

} // namespace rak_peer_tests
