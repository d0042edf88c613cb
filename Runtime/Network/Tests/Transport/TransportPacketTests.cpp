// Datagrams from a hostile peer on loopback, read and routed by a host's network side with its connection records
// in chosen states, and the exact bytes of the packets the transport writes.
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/PacketFormats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <poll.h>
#include <string>
#include <vector>

namespace transport_packet_tests {

using namespace onet;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kToken[2] = {0x12, 0x35};

class TransportPackets : public testing::Test
{
protected:
    static ConnectionConfig Config()
    {
        ConnectionConfig config;
        config.AddChannel(0); // unreliable: 3 header bytes
        config.AddChannel(3); // reliable: 5 header bytes, ack width 1
        config.AddChannel(4); // reliable fragmented: 8 header bytes
        return config;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_Host.OpenSocket("127.0.0.1", 0));
        const int length =
            ResolveAddress("127.0.0.1", LocalPort(m_Host.GetSocket()->GetHandle()),
                           reinterpret_cast<sockaddr*>(&m_HostAddress), sizeof(m_HostAddress), kFamilyIPv4);
        ASSERT_GT(length, 0);
        m_HostAddressLength = static_cast<socklen_t>(length);
    }

    // A hostile peer on loopback sends the datagram; the host reads it from its socket. Returns what it logged.
    std::string Feed(const Bytes& bytes)
    {
        EXPECT_TRUE(SendTo(m_Peer, bytes.data(), static_cast<int>(bytes.size()),
                           reinterpret_cast<sockaddr*>(&m_HostAddress), m_HostAddressLength));
        pollfd entry{m_Host.GetSocket()->GetHandle(), POLLIN, 0};
        EXPECT_EQ(poll(&entry, 1, 10000), 1);
        ReportCapture log;
        EXPECT_EQ(m_Host.ReadSocket(m_Pool, 1), 1);
        return log.Finish();
    }

    void Connect(uint16_t id, int32_t state)
    {
        m_Host.GetSlot(id).state.store(state);
        TransportConnection& connection = m_Host.GetConnection(id);
        std::memcpy(connection.remoteToken, kToken, 2);
        connection.remoteTokenKnown = true;
    }

    static Bytes System(uint8_t type, uint16_t addressee, size_t size, uint16_t packetId = 1)
    {
        Bytes bytes(std::max<size_t>(size, kSystemHeaderSize), 0);
        SystemHeader header{type, packetId, {kToken[0], kToken[1]}, 7, addressee};
        WriteSystemHeader(bytes.data(), header);
        bytes.resize(size);
        return bytes;
    }

    // A user packet to `connection` with ack width 1 and the given messages.
    static Bytes User(uint16_t connection, uint16_t packetId, const Bytes& messages)
    {
        Bytes bytes(kUserHeaderSize + 6);
        WriteUserHeader(bytes.data(), connection, packetId, kToken, 1, 0, 0);
        bytes.insert(bytes.end(), messages.begin(), messages.end());
        return bytes;
    }

    static Bytes Message(uint8_t channel, uint16_t lengthField, size_t payload)
    {
        Bytes bytes(3 + payload, 0xEE);
        bytes[0] = channel;
        WriteU16(bytes.data() + 1, lengthField);
        return bytes;
    }

    std::vector<TransportEvent*> TakeEvents()
    {
        std::vector<TransportEvent*> events;
        while (TransportEvent* event = m_Host.GetReceived().Pop())
            events.push_back(event);
        return events;
    }

    void Release(const std::vector<TransportEvent*>& events)
    {
        for (TransportEvent* event : events)
            m_Host.ReleaseEvent(event);
    }

    std::atomic<uint32_t> m_Incoming{0};
    HostEngine m_Host{HostTopology(Config(), 4), 3, 0xC0FFEEu, &m_Incoming, 2000, 0};
    BufferPool m_Pool{"TestPackets", 2000 + kPacketBufferOverhead, 64};
    UdpSocket m_Peer;
    sockaddr_storage m_HostAddress{};
    socklen_t m_HostAddressLength = 0;
};

TEST_F(TransportPackets, SystemPacketsAreCheckedBeforeTheyAreRouted)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* logged;
    };
    const char* kShort = "Warning: Received packet has size less than Packet header, possible hack attack\n";
    const char* kHeader =
        "Warning: received system packet has size less than system message header, possible hack attack\n";
    const Case cases[] = {
        {"5 bytes", System(kPacketPing, 0, 5), kShort},
        {"6-byte ping", System(kPacketPing, 0, 6), kHeader},
        {"10-byte connect request", System(kPacketConnectRequest, 0, 10), kHeader},
        {"unknown type", System(8, 0, 11), "Warning: received unknown type of system request\n"},
        {"addressee past the slots", System(kPacketPing, 5, 27),
         "Warning: received system packet has wrong connection id\n"},
        {"user packet past the slots", User(5, 1, {}), "Warning: wrong connectionId in received user packet\n"},
    };
    for (const Case& c : cases)
        EXPECT_NE(Feed(c.bytes).find(c.logged), std::string::npos) << c.name;

    // Relay replies may be 10 bytes and reach the relay handling (this one names a connection past the slots); the
    // relay's disconnect needs its network id (11 bytes), and one from a host that has no relay changes nothing.
    EXPECT_EQ(Feed(System(kPacketRelayConnect, 0, 10)),
              "Log: malformed connection packet from relay come in, connection id is not in the allowed range\n");
    EXPECT_EQ(Feed(System(kPacketRelayDisconnect, 0, 10)), "Log: malformed disconnection packet from relay come in\n");
    EXPECT_EQ(Feed(System(kPacketRelayDisconnect, 0, 11)), "");
    EXPECT_EQ(Feed(System(kPacketBroadcast, 0, 49)), "");
    const ReceivedSystemPackets& system = m_Host.GetSystemPackets();
    EXPECT_EQ(system.relayReplies, 1u);
    EXPECT_EQ(system.relayDisconnects, 1u);
    EXPECT_EQ(system.broadcasts, 1u);
    EXPECT_TRUE(system.connectRequests.empty());
    EXPECT_TRUE(system.pings.empty());
}

TEST_F(TransportPackets, SystemPacketsToConnectionsJoinTheirLists)
{
    Connect(1, kSlotFree);
    Connect(2, kSlotReported);
    ReceivedSystemPackets& system = m_Host.GetSystemPackets();

    EXPECT_EQ(Feed(System(kPacketConnectRequest, 0, kConnectRequestSize)), "");
    ASSERT_EQ(system.connectRequests.size(), 1u);
    // The listed packet keeps its buffer.
    EXPECT_EQ(m_Pool.CountInUse(), 1u);

    EXPECT_EQ(Feed(System(kPacketDisconnect, 0, kDisconnectSize)), "");
    EXPECT_EQ(Feed(System(kPacketPing, 0, kPingSize)), "");
    EXPECT_EQ(Feed(System(kPacketPing, 1, kPingSize)), "");
    EXPECT_TRUE(system.disconnects.empty());
    EXPECT_TRUE(system.pings.empty());

    EXPECT_EQ(Feed(System(kPacketDisconnect, 2, kDisconnectSize)), "");
    EXPECT_EQ(system.disconnects.size(), 1u);
    EXPECT_EQ(Feed(System(kPacketPing, 2, kPingSize, 40)), "");
    EXPECT_NE(
        Feed(System(kPacketPing, 2, kPingSize, 40)).find("Warning: Packet has been already received, connection {2}\n"),
        std::string::npos);
    EXPECT_EQ(system.pings.size(), 1u);

    Bytes stranger = System(kPacketPing, 2, kPingSize, 41);
    stranger[5] ^= 0xFF;
    EXPECT_NE(Feed(stranger).find("Warning: received system packet belongs to wrong session\n"), std::string::npos);
    EXPECT_EQ(system.pings.size(), 1u);

    m_Host.ReleaseSystemPackets();
    EXPECT_EQ(m_Pool.CountInUse(), 0u);
}

TEST_F(TransportPackets, UserMessagesMustFitThePacketExactly)
{
    Connect(1, kSlotReported);
    // A combined reliable message of 10 bytes that ends exactly at the packet's end, after an unreliable one.
    Bytes messages = Message(0, 7, 4);
    Bytes combined = Message(1, 0x8000 | 10, 7);
    // Reliable id 1, then one part of 4 bytes.
    combined[3] = 0;
    combined[4] = 1;
    combined[5] = 4;
    messages.insert(messages.end(), combined.begin(), combined.end());
    EXPECT_EQ(Feed(User(1, 1, messages)), "");
    std::vector<TransportEvent*> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->channelId, 0);
    EXPECT_EQ(events[0]->length, 4);
    EXPECT_FALSE(events[0]->combined);
    EXPECT_EQ(events[1]->channelId, 1);
    EXPECT_EQ(events[1]->length, 5);
    EXPECT_TRUE(events[1]->combined);
    EXPECT_EQ(events[1]->salt, 0xC0FFEEu);
    EXPECT_EQ(events[1]->hostId, 3);
    EXPECT_EQ(m_Incoming.load(), 2u);
    Release(events);
    EXPECT_EQ(m_Pool.CountInUse(), 0u);

    // One byte longer than the rest closes the connection.
    Bytes tooLong = Message(1, 0x8000 | 11, 7);
    EXPECT_NE(Feed(User(1, 2, tooLong))
                  .find("Warning: this packet is not well formed. Possible hack attack, connection will be closed. "
                        "Connection {1}\n"),
              std::string::npos);
    EXPECT_EQ(m_Host.GetSlot(1).state.load(), kSlotClosed);
    EXPECT_EQ(m_Host.GetSlot(1).lastError.load(), ErrMalformed);
    events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->channelId, kConnectionEventChannel);
    EXPECT_EQ(events[0]->connectionId, 1);
    Release(events);
    EXPECT_EQ(m_Incoming.load(), 2u);
}

TEST_F(TransportPackets, MalformedUserPacketsCloseTheirConnection)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* logged;
    };
    const Case cases[] = {
        {"channel past the configuration", User(1, 1, Message(3, 3, 0)),
         "Warning: Received packet contains message for non-existing channel. Possible hack attack, connection will "
         "be closed. Connection {1}, channel {3}\n"},
        {"no room for the acks", Bytes{0, 1, 0, 1, kToken[0], kToken[1], 0, 0, 0},
         "Warning: received packet too short to hold regular acks, connection {1} will be closed\n"},
        // A length of 0 would never move on; one below the channel's header cannot hold it.
        {"zero length", User(1, 1, Message(0, 0, 2)), "Warning: this packet is not well formed."},
        {"length below the header", User(1, 1, Message(1, 4, 2)), "Warning: this packet is not well formed."},
        {"header cut off", User(1, 1, Bytes{0, 0}), "Warning: this packet is not well formed."},
    };
    for (const Case& c : cases) {
        Connect(1, kSlotReported);
        m_Host.GetConnection(1).window = PacketIdWindow();
        EXPECT_NE(Feed(c.bytes).find(c.logged), std::string::npos) << c.name;
        EXPECT_EQ(m_Host.GetSlot(1).state.load(), kSlotClosed) << c.name;
        EXPECT_EQ(m_Host.GetSlot(1).lastError.load(), ErrMalformed) << c.name;
        Release(TakeEvents());
    }
    EXPECT_EQ(m_Pool.CountInUse(), 0u);
}

TEST_F(TransportPackets, MessagesBeforeAMalformedOneArriveBeforeTheClosedConnection)
{
    Connect(1, kSlotReported);
    Bytes messages = Message(0, 5, 2);
    Bytes second = Message(1, 0x8000 | 8, 5);
    second[3] = 0;
    second[4] = 1;
    second[5] = 2;
    const Bytes broken = Message(0, 0, 2);
    messages.insert(messages.end(), second.begin(), second.end());
    messages.insert(messages.end(), broken.begin(), broken.end());
    EXPECT_NE(Feed(User(1, 1, messages)).find("Warning: this packet is not well formed."), std::string::npos);
    std::vector<TransportEvent*> events = TakeEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->channelId, 0);
    EXPECT_EQ(events[0]->length, 2);
    EXPECT_EQ(events[1]->channelId, 1);
    EXPECT_EQ(events[1]->length, 3);
    EXPECT_EQ(events[2]->channelId, kConnectionEventChannel);
    EXPECT_EQ(m_Incoming.load(), 2u);
    EXPECT_EQ(m_Host.GetReceived().Count(), 0);
    Release(events);
    EXPECT_EQ(m_Pool.CountInUse(), 0u);
    EXPECT_EQ(m_Host.GetReceivedEventPool().CountInUse(), 0u);
}

TEST_F(TransportPackets, UserPacketsHonourStateSessionAndDuplicates)
{
    Connect(1, kSlotConnectRequested);
    EXPECT_EQ(Feed(User(1, 1, Message(0, 4, 1))), "");
    EXPECT_TRUE(TakeEvents().empty());

    // A stranger's packet does not complete an accepted connection; the peer's first packet does: a connection
    // event, then its message.
    Connect(2, kSlotAccepted);
    Bytes early = User(2, 8, Message(0, 4, 1));
    early[5] ^= 0x01;
    EXPECT_NE(Feed(early).find("Warning: received user packet belongs to wrong session\n"), std::string::npos);
    EXPECT_EQ(m_Host.GetSlot(2).state.load(), kSlotAccepted);
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(Feed(User(2, 9, Message(0, 4, 1))), "");
    EXPECT_EQ(m_Host.GetSlot(2).state.load(), kSlotConnected);
    std::vector<TransportEvent*> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->channelId, kConnectionEventChannel);
    EXPECT_EQ(events[1]->channelId, 0);
    Release(events);
    // Its window starts at that packet: the same id again is a duplicate.
    EXPECT_NE(Feed(User(2, 9, Message(0, 4, 1))).find("Warning: Packet has been already received, connection {2}\n"),
              std::string::npos);

    Bytes stranger = User(2, 10, Message(0, 4, 1));
    stranger[4] ^= 0x40;
    EXPECT_NE(Feed(stranger).find("Warning: received user packet belongs to wrong session\n"), std::string::npos);
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(m_Host.GetSlot(2).state.load(), kSlotConnected);
}

TEST_F(TransportPackets, FullEventPoolDropsMessagesAndCountsTheirBytes)
{
    ConnectionConfig config = Config();
    HostTopology topology(config, 1);
    topology.ReceivedPoolSize = 1;
    HostEngine host(topology, 0, 1, nullptr, 2000, 0);
    host.GetSlot(1).state.store(kSlotReported);
    Bytes messages = Message(0, 5, 2);
    // Reliable id 1, the one fragment of group 1.
    Bytes second = Message(2, 12, 9);
    const uint8_t fields[] = {0, 1, 1, 0, 1};
    std::memcpy(second.data() + 3, fields, sizeof(fields));
    messages.insert(messages.end(), second.begin(), second.end());
    const Bytes bytes = User(1, 1, messages);
    PacketBuffer* packet = TakePacketBuffer(m_Pool);
    std::memcpy(packet->Data(), bytes.data(), bytes.size());
    packet->length = static_cast<uint16_t>(bytes.size());
    host.ReadDatagram(*packet);
    packet->Release();
    EXPECT_EQ(host.GetConnection(1).receivedBytes, 17u);
    EXPECT_EQ(host.GetConnection(1).overflowBytes, 12u);
    TransportEvent* event = host.GetReceived().Pop();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->length, 2);
    EXPECT_EQ(host.GetReceived().Pop(), nullptr);
    host.ReleaseEvent(event);
}

TEST(TransportPacketWindow, DuplicatesAndJumps)
{
    PacketIdWindow window;
    EXPECT_TRUE(window.Accept(100));
    EXPECT_FALSE(window.Accept(100));
    EXPECT_TRUE(window.Accept(98));
    EXPECT_FALSE(window.Accept(98));
    EXPECT_TRUE(window.Accept(132));
    EXPECT_EQ(window.mask, 1u);
    EXPECT_FALSE(window.Accept(100));
    EXPECT_TRUE(window.Accept(101));
    // A jump of more than 32 is taken without moving the window.
    EXPECT_TRUE(window.Accept(200));
    EXPECT_EQ(window.last, 132);
    EXPECT_FALSE(window.Accept(3));
    window.Start(65535);
    EXPECT_TRUE(window.Accept(0));
    EXPECT_FALSE(window.Accept(65534));
}

TEST(TransportPacketWriters, FieldsSitWhereThePeerReadsThem)
{
    uint8_t packet[64] = {};
    SystemHeader header{0, 0x0102, {0xAA, 0xBB}, 0x0304, 0x0506};
    ASSERT_EQ(WriteConnectRequest(packet, header, 0x11223344u), 19u);
    EXPECT_EQ(Bytes(packet, packet + 19),
              (Bytes{0, 0, 1, 1, 2, 0xAA, 0xBB, 3, 4, 5, 6, 0, 1, 0, 1, 0x11, 0x22, 0x33, 0x44}));
    const uint8_t network[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(WriteConnectRequestRelay(packet, header, 0, 0x0A0B, 0x0C0D, network), 31u);
    EXPECT_EQ(packet[2], kPacketConnectRequestRelay);
    EXPECT_EQ(Bytes(packet + 19, packet + 31), (Bytes{0x0A, 0x0B, 0x0C, 0x0D, 1, 2, 3, 4, 5, 6, 7, 8}));

    ASSERT_EQ(WriteDisconnect(packet, header, kDisconnectConfigMismatch), 16u);
    EXPECT_EQ(Bytes(packet, packet + 16), (Bytes{0, 0, 3, 0, 0, 0xAA, 0xBB, 3, 4, 5, 6, 1, 0, 1, 0, 10}));

    PingFields ping{0x01020304, 0x05060708, 9, 33, 44, {0xCC, 0xDD}};
    ASSERT_EQ(WritePing(packet, header, ping), 27u);
    EXPECT_EQ(Bytes(packet + 11, packet + 27), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 9, 33, 44, 0xDD, 0xCC}));

    const uint8_t source[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(WriteRelayConnect(packet, network, source, 0x0102, 0), 27u);
    EXPECT_EQ(Bytes(packet, packet + 7), (Bytes{0, 0, 5, 0, 1, 1, 0}));
    EXPECT_EQ(Bytes(packet + 23, packet + 27), (Bytes{1, 2, 0, 0}));
    ASSERT_EQ(WriteRelayKeepAlive(packet, 0x0304), 5u);
    EXPECT_EQ(Bytes(packet, packet + 5), (Bytes{0, 0, 7, 3, 4}));

    const uint8_t payload[2] = {0x55, 0x66};
    ASSERT_EQ(WriteBroadcast(packet, 0x1F90, 0xDEADBEEF, 2, 3, payload, 2), 51u);
    EXPECT_EQ(Bytes(packet + 3, packet + 9), (Bytes{0x1F, 0x90, 0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(Bytes(packet + 41, packet + 51), (Bytes{0, 0, 0, 2, 0, 0, 0, 3, 0x55, 0x66}));

    const uint8_t token[2] = {0x77, 0x88};
    ASSERT_EQ(WriteUserHeader(packet, 2, 0x0304, token, 2, 0x0506, 0x0102030405060708ull), 16u);
    EXPECT_EQ(Bytes(packet, packet + 16), (Bytes{0, 2, 3, 4, 0x77, 0x88, 5, 6, 8, 7, 6, 5, 4, 3, 2, 1}));
    ASSERT_EQ(WriteUserHeader(packet, 2, 1, token, 1, 0x0506, 0xA1B2C3D4u), 12u);
    EXPECT_EQ(Bytes(packet + 6, packet + 12), (Bytes{5, 6, 0xA1, 0xB2, 0xC3, 0xD4}));
    ASSERT_EQ(WriteUserHeader(packet, 2, 1, token, 0, 0, 0), 6u);

    for (int number = 0; number < kQosCount; ++number) {
        const QosRow& row = LookupQos(number);
        EXPECT_EQ(WriteMessageHeader(packet, 1, row.bits, 20, true, 0x0203, 4, 5, 6, 7), row.headerBytes) << number;
        EXPECT_EQ(ReadU16(packet + 1), 0x8000 | 20);
    }
}

TEST_F(TransportPackets, SocketDatagramsAreReadOnlyIntoBuffersThatHoldAHeader)
{
    Connect(1, kSlotReported);
    const Bytes bytes = User(1, 1, Message(0, 5, 2));
    ASSERT_TRUE(SendTo(m_Peer, bytes.data(), static_cast<int>(bytes.size()),
                       reinterpret_cast<sockaddr*>(&m_HostAddress), m_HostAddressLength));
    pollfd entry{m_Host.GetSocket()->GetHandle(), POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 10000), 1);

    // A MaxPacketSize of 5 leaves the datagram where it is.
    BufferPool tiny("TinyPackets", 5 + kPacketBufferOverhead, 8);
    EXPECT_EQ(m_Host.ReadSocket(tiny, 16), 0);
    EXPECT_EQ(m_Host.ReadSocket(m_Pool, 0), 0);
    EXPECT_EQ(m_Host.ReadSocket(m_Pool, 16), 1);
    std::vector<TransportEvent*> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->length, 2);
    Release(events);
    EXPECT_EQ(m_Pool.CountInUse(), 0u);
}

} // namespace transport_packet_tests
