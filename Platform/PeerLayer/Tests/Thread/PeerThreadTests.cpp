#include "Platform/PeerLayer/RakPeerInterface.h"
#include "Platform/PeerLayer/Tests/Support/LossyUdpRelay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace peer_thread_tests {

using Clock = std::chrono::steady_clock;

// Two UDP peers whose threads move the datagrams; the test takes finished messages when it chooses.
class PeerThread : public testing::Test
{
protected:
    void SetUp() override
    {
        SocketDescriptor any(0, nullptr);
        ASSERT_TRUE(server.Startup(4, 1, &any, 1, -99999));
        ASSERT_TRUE(client.Startup(2, 1, &any, 1, -99999));
        server.SetMaximumIncomingConnections(2);
    }

    // Takes what both peers hold until done() or the deadline; the deadline only bounds a failing test.
    void Wait(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        const auto end = Clock::now() + limit;
        while (!done() && Clock::now() < end) {
            Take(server, atServer);
            Take(client, atClient);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    static void Take(RakPeerInterface& peer, std::vector<std::vector<uint8_t>>& into)
    {
        while (Packet* packet = peer.Receive()) {
            into.emplace_back(packet->data, packet->data + packet->length);
            peer.DeallocatePacket(packet);
        }
    }
    static size_t Count(const std::vector<std::vector<uint8_t>>& list, uint8_t id)
    {
        size_t count = 0;
        for (const std::vector<uint8_t>& bytes : list)
            count += bytes[0] == id ? 1 : 0;
        return count;
    }
    static BitStream Numbered(uint32_t number)
    {
        BitStream message;
        message.Write(static_cast<uint8_t>(200));
        message.Write(number);
        return message;
    }
    // The numbers of the numbered messages, in arrival order.
    static std::vector<uint32_t> Numbers(const std::vector<std::vector<uint8_t>>& list)
    {
        std::vector<uint32_t> numbers;
        for (const std::vector<uint8_t>& bytes : list)
            if (bytes[0] == 200 && bytes.size() == 5)
                numbers.push_back(uint32_t(bytes[1]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 8 |
                                  bytes[4]);
        return numbers;
    }
    static SystemAddress Loopback(uint16_t port)
    {
        SystemAddress address;
        address.SetBinaryAddress("127.0.0.1");
        address.port = port;
        return address;
    }
    void Join(uint16_t port)
    {
        ASSERT_TRUE(client.Connect("127.0.0.1", port, "", 0, 0, 12, 500, 0));
        Wait([&] {
            return Count(atClient, ID_CONNECTION_REQUEST_ACCEPTED) == 1 &&
                   Count(atServer, ID_NEW_INCOMING_CONNECTION) == 1;
        });
        ASSERT_EQ(Count(atClient, ID_CONNECTION_REQUEST_ACCEPTED), 1u);
        ASSERT_EQ(Count(atServer, ID_NEW_INCOMING_CONNECTION), 1u);
    }

    RakPeerInterface server{PeerBackEnd::kUdp};
    RakPeerInterface client{PeerBackEnd::kUdp};
    std::vector<std::vector<uint8_t>> atServer, atClient;
};

TEST_F(PeerThread, AClientThatTakesNothingForLongStaysConnectedAndGetsEverythingInOrder)
{
    server.SetTimeoutTime(500, UNASSIGNED_SYSTEM_ADDRESS);
    client.SetTimeoutTime(500, UNASSIGNED_SYSTEM_ADDRESS);
    Join(server.GetInternalID().port);
    const SystemAddress clientAddress = client.GetInternalID();
    // Four times the time-out without a Receive on the client; the server keeps sending and taking.
    const auto end = Clock::now() + std::chrono::seconds(2);
    uint32_t sent = 0;
    while (Clock::now() < end) {
        const BitStream message = Numbered(sent);
        ASSERT_TRUE(server.Send(&message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, clientAddress, false));
        ++sent;
        Take(server, atServer);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(server.IsConnected(clientAddress, false, false));
    EXPECT_TRUE(client.IsConnected(server.GetInternalID(), false, false));
    EXPECT_EQ(Count(atServer, ID_CONNECTION_LOST), 0u);
    Wait([&] { return Numbers(atClient).size() >= sent; });
    std::vector<uint32_t> expected(sent);
    for (uint32_t i = 0; i < sent; ++i)
        expected[i] = i;
    EXPECT_EQ(Numbers(atClient), expected);
    EXPECT_EQ(Count(atClient, ID_CONNECTION_LOST), 0u);
}

TEST_F(PeerThread, ThroughALossyRelayEveryMessageArrivesOnceInOrder)
{
    LossyUdpRelay relay(server.GetInternalID().port, 265, LossyUdpRelay::Chances{});
    ASSERT_NE(relay.Port(), 0);
    Join(relay.Port());
    const SystemAddress serverAtClient = Loopback(relay.Port());
    for (uint32_t i = 0; i < 1000; ++i) {
        const BitStream message = Numbered(i);
        ASSERT_TRUE(client.Send(&message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAtClient, false));
    }
    std::vector<uint8_t> big(200000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i ^ (i >> 9));
    big[0] = 201;
    const BitStream large(big.data(), big.size());
    ASSERT_TRUE(client.Send(&large, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAtClient, false));
    Wait([&] { return Count(atServer, 201) == 1; }, std::chrono::seconds(60));
    std::vector<uint32_t> expected(1000);
    for (uint32_t i = 0; i < 1000; ++i)
        expected[i] = i;
    EXPECT_EQ(Numbers(atServer), expected);
    ASSERT_EQ(Count(atServer, 201), 1u);
    EXPECT_EQ(atServer.back(), big);
    // The relay did what it is for.
    EXPECT_GT(relay.Dropped(), 0u);
    EXPECT_GT(relay.Duplicated(), 0u);
    EXPECT_GT(relay.Reordered(), 0u);
}

// Unreliable sequenced messages are sent once: through a relay that drops, duplicates and swaps datagrams, those
// that arrive come in rising order, each once, and a stale one (overtaken by a later one) is dropped.
TEST_F(PeerThread, UnreliableSequencedMessagesArriveInRisingOrderAndStaleOnesAreDropped)
{
    LossyUdpRelay relay(server.GetInternalID().port, 270, LossyUdpRelay::Chances{0.10, 0.10, 0.20});
    ASSERT_NE(relay.Port(), 0);
    Join(relay.Port());
    const SystemAddress serverAtClient = Loopback(relay.Port());
    for (uint32_t i = 0; i < 1000; ++i) {
        const BitStream message = Numbered(i);
        ASSERT_TRUE(client.Send(&message, HIGH_PRIORITY, UNRELIABLE_SEQUENCED, 0, serverAtClient, false));
    }
    BitStream marker;
    marker.Write(static_cast<uint8_t>(201));
    ASSERT_TRUE(client.Send(&marker, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAtClient, false));
    Wait([&] { return Count(atServer, 201) == 1; }, std::chrono::seconds(60));
    ASSERT_EQ(Count(atServer, 201), 1u);
    const std::vector<uint32_t> numbers = Numbers(atServer);
    ASSERT_FALSE(numbers.empty());
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_LT(numbers[i - 1], numbers[i]) << i;
    // Nothing lost was sent again.
    EXPECT_LT(numbers.size(), 1000u);
    EXPECT_GT(relay.Duplicated(), 0u);
    EXPECT_GT(relay.Reordered(), 0u);
}

} // namespace peer_thread_tests
