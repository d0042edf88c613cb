#include "Platform/PeerLayer/PeerDatagram.h"
#include "Platform/PeerLayer/RakPeerInterface.h"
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
}

} // namespace rak_peer_tests
