// Connections between real hosts on 127.0.0.1 and against bare sockets that play a silent, a refusing or a hostile
// peer; the clock moves only when the test steps the network.
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Tests/Support/TransportTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace transport_connection_tests {

using namespace onet;
using namespace transport_test;

constexpr uint8_t kPeerToken[2] = {0x21, 0x43};

class TransportConnections : public testing::Test
{
protected:
    // Steps until host `id` reports an event; EventNothing when none came.
    int32_t Next(int id, uint8_t& error, int steps = 50) { return m_Net.Next(id, m_Event, error, steps); }

    // Connects host `from` to host `to`; returns the requester's connection id once both reported it.
    uint16_t Establish(int from, int to)
    {
        uint8_t error = 0;
        const uint16_t id = m_Net.library->Connect(from, "127.0.0.1", m_Net.Port(to), 0, error);
        EXPECT_NE(id, 0);
        EXPECT_EQ(Next(from, error), EventConnect);
        EXPECT_EQ(Next(to, error), EventConnect);
        return id;
    }

    // The hostile peer asks host `to` to accept it and answers the host's first ping: the host's connection id and
    // token.
    std::pair<uint16_t, Bytes> Handshake(RawPeer& peer, int to, uint16_t senderId = 7)
    {
        peer.Send(m_Net.Port(to),
                  ConnectRequest(senderId, kPeerToken, m_Net.Host(to).GetTopology().DefaultConfig.Checksum));
        m_Net.Step();
        std::vector<Bytes> sent = peer.Take();
        EXPECT_EQ(sent.size(), 1u);
        if (sent.empty())
            return {0, {}};
        const Bytes& ping = sent[0];
        EXPECT_EQ(ping.size(), kPingSize);
        EXPECT_EQ(ping[2], kPacketPing);
        EXPECT_EQ(ReadU16(ping.data() + 9), senderId);
        const uint16_t hostConnection = ReadU16(ping.data() + 7);
        const Bytes token(ping.begin() + 5, ping.begin() + 7);
        peer.Send(m_Net.Port(to), Ping(2, kPeerToken, senderId, hostConnection, token.data()));
        m_Net.Step();
        return {hostConnection, token};
    }

    // A host with the configuration, connected to the hostile peer and reported: its connection id and token.
    std::pair<uint16_t, Bytes> Accepted(RawPeer& peer, const ConnectionConfig& config, int& host)
    {
        host = m_Net.AddHost(config);
        auto accepted = Handshake(peer, host);
        uint8_t error = 0;
        EXPECT_NE(accepted.first, 0);
        EXPECT_EQ(Next(host, error), EventConnect);
        return accepted;
    }

    ManualClock m_Clock;
    SteppedLibrary m_Net;
    ReceivedEvent m_Event;
};

TEST_F(TransportConnections, TwoHostsConnectMeasureAndDisconnect)
{
    const int a = m_Net.AddHost(ChannelsConfig({0}));
    const int b = m_Net.AddHost(ChannelsConfig({0}));
    uint8_t error = 0;
    const uint16_t id = m_Net.library->Connect(b, "127.0.0.1", m_Net.Port(a), 0, error);
    ASSERT_EQ(id, 1);
    EXPECT_FALSE(m_Net.library->Disconnect(b, id, error));
    EXPECT_EQ(error, ErrBadConnection);

    error = 0;
    ASSERT_EQ(Next(b, error), EventConnect);
    EXPECT_EQ(m_Event.hostId, b);
    EXPECT_EQ(m_Event.connectionId, id);
    EXPECT_EQ(m_Event.channelId, kConnectionEventChannel);
    // The requester completes on the host's first ping, which carries no round trip yet.
    EXPECT_EQ(m_Net.library->GetRemoteDelayTimeMS(b, id, GetNetworkTimestamp(), error), 0u);
    EXPECT_EQ(error, ErrBadOperation);

    error = 0;
    ASSERT_EQ(Next(a, error), EventConnect);
    const uint16_t accepted = static_cast<uint16_t>(m_Event.connectionId);
    EXPECT_EQ(accepted, 1);
    for (int i = 0; i < 30; ++i)
        m_Net.Step();
    for (int host : {a, b}) {
        error = 0;
        m_Net.library->GetRemoteDelayTimeMS(host, host == a ? accepted : id, GetNetworkTimestamp(), error);
        EXPECT_EQ(error, ErrOk) << host;
        m_Net.library->GetCurrentRtt(host, host == a ? accepted : id, error);
        EXPECT_EQ(error, ErrOk) << host;
        EXPECT_EQ(m_Net.library->GetRemotePacketReceivedRate(host, 1, error),
                  m_Net.library->GetPacketSentRate(host, 1, error));
        EXPECT_GT(m_Net.library->GetPacketSentRate(host, 1, error), 0u) << host;
    }

    error = 0;
    EXPECT_TRUE(m_Net.library->Disconnect(b, id, error));
    EXPECT_FALSE(m_Net.library->Disconnect(b, id, error));
    EXPECT_EQ(error, ErrBadConnection);
    for (int host : {b, a}) {
        error = 0;
        ASSERT_EQ(Next(host, error), EventDisconnect) << host;
        EXPECT_EQ(error, ErrOk);
    }
    // Both slots are free again.
    EXPECT_EQ(m_Net.Host(a).GetSlot(accepted).state.load(), kSlotFree);
    EXPECT_EQ(m_Net.Host(b).GetSlot(id).state.load(), kSlotFree);
}

TEST_F(TransportConnections, ConnectRefusalsLeaveTheSlotsFree)
{
    const int b = m_Net.AddHost(ChannelsConfig({0}), 2);
    struct Case
    {
        const char* address;
        uint16_t exceptionId;
        uint8_t error;
        const char* logged;
    };
    const Case cases[] = {
        {"", 0, ErrBadOperation, "Wrong ip address {} or port {5}"},
        {"not an address", 0, ErrBadOperation, "Wrong ip address {not an address} or port {5}"},
        {"127.0.0.1", 3, ErrBadOperation, "connection Id {3} greater then registered amount of connection exceptions"},
    };
    for (const Case& c : cases) {
        ReportCapture log;
        uint8_t error = 0;
        EXPECT_EQ(m_Net.library->Connect(b, c.address, 5, c.exceptionId, error), 0) << c.address;
        EXPECT_EQ(error, c.error) << c.address;
        EXPECT_TRUE(log.Contains(c.logged)) << log.Finish();
    }
    sockaddr_storage address{};
    address.ss_family = AF_UNIX;
    for (int length : {0, static_cast<int>(sizeof(address))}) {
        ReportCapture log;
        uint8_t error = 0;
        EXPECT_EQ(m_Net.library->ConnectEndPoint(b, reinterpret_cast<sockaddr*>(&address), length, 0, error), 0);
        EXPECT_EQ(error, ErrBadOperation);
        EXPECT_TRUE(log.Contains("Invalid sockaddr object")) << log.Finish();
    }
    for (uint32_t slot = 1; slot < m_Net.Host(b).GetSlotCount(); ++slot)
        EXPECT_EQ(m_Net.Host(b).GetSlot(slot).state.load(), kSlotFree) << slot;

    // Two slots: the third connect finds none.
    uint8_t error = 0;
    EXPECT_EQ(m_Net.library->Connect(b, "127.0.0.1", 5, 0, error), 1);
    EXPECT_EQ(m_Net.library->Connect(b, "127.0.0.1", 5, 0, error), 2);
    ReportCapture log;
    EXPECT_EQ(m_Net.library->Connect(b, "127.0.0.1", 5, 0, error), 0);
    EXPECT_EQ(error, ErrNoResources);
    EXPECT_TRUE(log.Contains("No free connection")) << log.Finish();
}

TEST_F(TransportConnections, ReceiveAnswersTheHostsInTurn)
{
    const int a = m_Net.AddHost(ChannelsConfig({0}));
    const int b = m_Net.AddHost(ChannelsConfig({0}));
    uint8_t error = 0;
    ASSERT_EQ(m_Net.library->Connect(b, "127.0.0.1", m_Net.Port(a), 0, error), 1);
    ASSERT_EQ(m_Net.library->Connect(b, "127.0.0.1", m_Net.Port(a), 0, error), 2);
    for (int i = 0; i < 6; ++i)
        m_Net.Step();
    // Each host holds two connection events; taking them by host would answer 0, 0, 1, 1.
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
        error = 0;
        EXPECT_EQ(m_Net.library->Receive(m_Event, nullptr, 0, error), EventConnect);
        order.push_back(m_Event.hostId);
    }
    EXPECT_EQ(order, (std::vector<int>{a, b, a, b}));
    EXPECT_EQ(m_Net.library->Receive(m_Event, nullptr, 0, error), EventNothing);
}

TEST_F(TransportConnections, AnotherChannelListIsRefused)
{
    const int a = m_Net.AddHost(ChannelsConfig({0}));
    const int c = m_Net.AddHost(ChannelsConfig({0, 1}));
    uint8_t error = 0;
    ReportCapture log;
    ASSERT_NE(m_Net.library->Connect(c, "127.0.0.1", m_Net.Port(a), 0, error), 0);
    ASSERT_EQ(Next(c, error), EventDisconnect);
    EXPECT_EQ(error, ErrConfigMismatch);
    EXPECT_TRUE(log.Contains("Log: Channel configuration mismatch\n")) << log.Finish();
    error = 0;
    EXPECT_EQ(Next(a, error, 5), EventNothing);
    for (uint32_t slot = 1; slot < m_Net.Host(a).GetSlotCount(); ++slot)
        EXPECT_EQ(m_Net.Host(a).GetSlot(slot).state.load(), kSlotFree) << slot;
}

TEST_F(TransportConnections, AnUnansweredConnectGivesUpAfterItsAttempts)
{
    ConnectionConfig config = ChannelsConfig({0});
    config.ConnectTimeout = 100;
    config.MaxConnectionAttempt = 10;
    const int b = m_Net.AddHost(config);
    RawPeer silent;
    uint8_t error = 0;
    const uint16_t id = m_Net.library->Connect(b, "127.0.0.1", silent.Port(), 0, error);
    ASSERT_NE(id, 0);
    ReportCapture log;
    std::vector<int> steps;
    int32_t type = EventNothing;
    for (int step = 0; step < 200 && type == EventNothing; ++step) {
        m_Net.Step();
        for (const Bytes& request : silent.Take()) {
            EXPECT_EQ(request.size(), kConnectRequestSize);
            EXPECT_EQ(request[2], kPacketConnectRequest);
            EXPECT_EQ(ReadU16(request.data() + 7), id);
            steps.push_back(step);
        }
        error = 0;
        type = m_Net.library->ReceiveFromHost(b, m_Event, nullptr, 0, error);
    }
    ASSERT_EQ(type, EventDisconnect);
    EXPECT_EQ(error, ErrTimeout);
    ASSERT_EQ(steps.size(), 9u);
    for (size_t i = 1; i < steps.size(); ++i) {
        // The timer wheel's slots are MinUpdateTimeout (10 ms) wide.
        const int ms = (steps[i] - steps[i - 1]) * 11;
        EXPECT_GE(ms, 90) << i;
        EXPECT_LE(ms, 125) << i;
    }
    const std::string expected =
        "Log: cannot connect after 10 attempt address {127.0.0.1:" + std::to_string(silent.Port()) + "}\n";
    EXPECT_TRUE(log.Contains(expected)) << log.Finish();
}

TEST_F(TransportConnections, ASilentPeerIsDroppedAfterTheDisconnectTimeout)
{
    ConnectionConfig config = ChannelsConfig({0});
    config.DisconnectTimeout = 500;
    RawPeer peer;
    int a = -1;
    const uint16_t connection = Accepted(peer, config, a).first;
    ASSERT_FALSE(HasFailure());
    uint8_t error = 0;
    ReportCapture log;
    // The peer's last packet arrived with the handshake; nothing before 500 ms have passed.
    int elapsed = 0;
    int32_t type = EventNothing;
    while (type == EventNothing && elapsed < 1000) {
        m_Net.Step();
        elapsed += 11;
        peer.Take();
        error = 0;
        type = m_Net.library->ReceiveFromHost(a, m_Event, nullptr, 0, error);
    }
    ASSERT_EQ(type, EventDisconnect);
    EXPECT_EQ(error, ErrTimeout);
    EXPECT_GE(elapsed, 500);
    EXPECT_LE(elapsed, 500 + 150);
    EXPECT_TRUE(log.Contains("Log: connection {" + std::to_string(connection) + "} has been disconnected by timeout"))
        << log.Finish();
}

TEST_F(TransportConnections, ReportedLossStretchesTheSendIntervalAndQuietShrinksIt)
{
    ConnectionConfig config = ChannelsConfig({0});
    config.MinUpdateTimeout = 1;
    config.DisconnectTimeout = 100;
    config.NetworkDropThreshold = 5;
    config.OverflowDropThreshold = 5;
    RawPeer peer;
    int a = -1;
    const auto [connection, token] = Accepted(peer, config, a);
    ASSERT_FALSE(HasFailure());
    uint8_t error = 0;
    const TransportConnection& record = m_Net.Host(a).GetConnection(connection);
    ASSERT_EQ(record.sendInterval, 1u);

    struct Row
    {
        uint8_t overflow;
        uint8_t loss;
        uint32_t interval;
    };
    // x1.125 truncated, x2 while that changes nothing; x0.875 truncated down to MinUpdateTimeout.
    const Row rows[] = {
        {0, 50, 2},  {0, 50, 4},  {0, 50, 8},  {0, 50, 9},  {6, 0, 10}, {0, 6, 11}, {0, 50, 12}, {0, 50, 13},
        {0, 50, 14}, {0, 50, 15}, {0, 50, 16}, {0, 50, 18}, {5, 5, 15}, {0, 0, 13}, {0, 0, 11},  {0, 0, 9},
        {0, 0, 7},   {0, 0, 6},   {0, 0, 5},   {0, 0, 4},   {0, 0, 3},  {0, 0, 2},  {0, 0, 1},   {0, 0, 1},
    };
    uint16_t packetId = 3;
    for (const Row& row : rows) {
        peer.Send(m_Net.Port(a), Ping(packetId++, kPeerToken, 7, connection, token.data(), row.overflow, row.loss));
        m_Net.Step();
        peer.Take();
        EXPECT_EQ(record.sendInterval, row.interval) << "ping " << packetId - 1;
    }
    // Loss keeps stretching it until it passes the disconnect time-out.
    int32_t type = EventNothing;
    for (int i = 0; i < 60 && type == EventNothing; ++i) {
        peer.Send(m_Net.Port(a), Ping(packetId++, kPeerToken, 7, connection, token.data(), 0, 90));
        m_Net.Step();
        error = 0;
        type = m_Net.library->ReceiveFromHost(a, m_Event, nullptr, 0, error);
    }
    ASSERT_EQ(type, EventDisconnect);
    EXPECT_EQ(error, ErrTimeout);
}

TEST_F(TransportConnections, DisconnectReasonsOfAPeer)
{
    const int b = m_Net.AddHost(ChannelsConfig({0}));
    struct Case
    {
        uint8_t reason;
        uint8_t error;
        const char* logged;
    };
    const Case cases[] = {
        {0, ErrOk, nullptr},
        {4, ErrNoResources, "Log: Connected peer has not got free resources\n"},
        {9, ErrVersionMismatch, "Log: Library version mismatch\n"},
        {10, ErrConfigMismatch, "Log: Channel configuration mismatch\n"},
        {77, ErrMalformed, "Error: Hack attack in disconnect packet\n"},
    };
    RawPeer peer;
    for (const Case& c : cases) {
        uint8_t error = 0;
        const uint16_t id = m_Net.library->Connect(b, "127.0.0.1", peer.Port(), 0, error);
        ASSERT_NE(id, 0);
        m_Net.Step();
        ASSERT_EQ(peer.Take().size(), 1u);
        ReportCapture log;
        peer.Send(m_Net.Port(b), Disconnect(id, kPeerToken, c.reason));
        error = 0;
        ASSERT_EQ(Next(b, error, 3), EventDisconnect) << int(c.reason);
        EXPECT_EQ(error, c.error) << int(c.reason);
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Finish();
        }
    }
}

TEST_F(TransportConnections, AHostilePeerLeavesEstablishedConnectionsConnected)
{
    const int a = m_Net.AddHost(ChannelsConfig({0}), 100);
    const int b = m_Net.AddHost(ChannelsConfig({0}));
    const uint16_t established = Establish(b, a);
    const uint16_t accepted = static_cast<uint16_t>(m_Event.connectionId);
    const uint32_t checksum = m_Net.Host(a).GetTopology().DefaultConfig.Checksum;
    RawPeer hostile;
    auto acceptedSlots = [&] {
        int count = 0;
        for (uint32_t slot = 1; slot < m_Net.Host(a).GetSlotCount(); ++slot)
            count += m_Net.Host(a).GetSlot(slot).state.load() == kSlotAccepted;
        return count;
    };

    // Another version, another checksum: refused with reasons 9 and 10, addressed to the requester's id.
    hostile.Send(m_Net.Port(a), ConnectRequest(31, kPeerToken, checksum, 0x00020001));
    hostile.Send(m_Net.Port(a), ConnectRequest(32, kPeerToken, checksum ^ 1));
    m_Net.Step();
    const std::vector<Bytes> refusals = hostile.Take();
    ASSERT_EQ(refusals.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(refusals[i][2], kPacketDisconnect);
        EXPECT_EQ(ReadU16(refusals[i].data() + 9), 31 + i);
        EXPECT_EQ(refusals[i][15], i == 0 ? kDisconnectVersionMismatch : kDisconnectConfigMismatch);
    }
    EXPECT_EQ(acceptedSlots(), 0);

    // A flood of requests: at most 50 are taken a cycle, and a repeated request takes no second slot.
    for (uint16_t sender = 100; sender < 180; ++sender)
        hostile.Send(m_Net.Port(a), ConnectRequest(sender, kPeerToken, checksum));
    m_Net.Step();
    EXPECT_EQ(acceptedSlots(), 50);
    hostile.Take();
    hostile.Send(m_Net.Port(a), ConnectRequest(100, kPeerToken, checksum));
    m_Net.Step();
    EXPECT_EQ(acceptedSlots(), 50);

    // Forged tokens on the established connection: disconnects with any reason, pings, a user packet.
    const uint8_t forged[2] = {0x55, 0x55};
    {
        ReportCapture log;
        for (uint8_t reason : {0, 4, 9, 10, 77})
            hostile.Send(m_Net.Port(a), Disconnect(accepted, forged, reason));
        hostile.Send(m_Net.Port(a), Ping(900, forged, established, accepted, forged, 0, 100));
        Bytes user(kUserHeaderSize + 4, 0);
        WriteUserHeader(user.data(), accepted, 900, forged, 0, 0, 0);
        WriteMessageHeader(user.data() + kUserHeaderSize, 0, 0, 4, false, 0, 0, 0, 0, 0);
        hostile.Send(m_Net.Port(a), user);
        m_Net.Step();
        EXPECT_TRUE(log.Contains("belongs to wrong session")) << log.Finish();
    }
    // A ping with the right sender token but another addressee token is ignored as well.
    const TransportConnection& record = m_Net.Host(a).GetConnection(accepted);
    const uint32_t interval = record.sendInterval;
    hostile.Send(m_Net.Port(a), Ping(901, record.remoteToken, established, accepted, forged, 0, 100));
    m_Net.Step();
    EXPECT_EQ(record.sendInterval, interval);

    for (int i = 0; i < 20; ++i)
        m_Net.Step();
    uint8_t error = 0;
    EXPECT_EQ(m_Net.library->ReceiveFromHost(b, m_Event, nullptr, 0, error), EventNothing);
    EXPECT_EQ(m_Net.Host(a).GetSlot(accepted).state.load(), kSlotReported);
    EXPECT_EQ(m_Net.Host(b).GetSlot(established).state.load(), kSlotReported);
    m_Net.library->GetCurrentRtt(a, accepted, error);
    EXPECT_EQ(error, ErrOk);
}

} // namespace transport_connection_tests
