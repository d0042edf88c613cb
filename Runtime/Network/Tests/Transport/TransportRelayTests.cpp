// Relays: a host registering with the relay stand-in, peers that talk through it behind the relay prefix, the
// token bucket of a relayed peer, and the relay's scripted and hostile replies; the clock moves only with the steps.
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Tests/Support/RelayStandIn.h"
#include "Runtime/Network/Tests/Support/TransportTrafficSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace transport_relay_tests {

using namespace onet;
using namespace transport_test;

constexpr uint64_t kNetwork = 0x1122334455667788ull;

class TransportRelay : public testing::Test
{
protected:
    static ConnectionConfig RelayConfig()
    {
        ConnectionConfig config = ChannelsConfig({3, 0});
        config.RelayRetryInterval = 100;
        config.RelayKeepAliveInterval = 200;
        return config;
    }

    // Steps the library and pumps the relay `steps` times.
    void Run(int steps, uint32_t ms = 11)
    {
        for (int i = 0; i < steps; ++i) {
            m_Net.Step(ms);
            m_Relay.Pump();
        }
    }

    // The host's next relay event within `steps` steps.
    int32_t NextRelayEvent(int host, int steps = 20)
    {
        for (int i = 0; i < steps; ++i) {
            uint8_t error = 0;
            const int32_t type = m_Net.library->ReceiveRelayEventFromHost(host, error);
            if (type != EventNothing)
                return type;
            Run(1);
        }
        return EventNothing;
    }

    // The host's next transport event within `steps` steps, pumping the relay.
    int32_t NextEvent(int host, uint8_t& error, Bytes* payload = nullptr, int steps = 40)
    {
        Bytes buffer(2048);
        for (int i = 0; i < steps; ++i) {
            error = 0;
            const int32_t type =
                m_Net.library->ReceiveFromHost(host, m_Event, buffer.data(), static_cast<int>(buffer.size()), error);
            if (type != EventNothing) {
                if (payload)
                    payload->assign(buffer.begin(), buffer.begin() + (type == EventData ? m_Event.receivedSize : 0));
                return type;
            }
            Run(1);
        }
        return EventNothing;
    }

    // A host registered with the relay and reported, and a peer connected to it through the relay: the peer's
    // connection id and the host's.
    std::pair<uint16_t, uint16_t> Relayed(int host, int peer, uint32_t bytesPerSecond = 0)
    {
        uint8_t error = 0;
        EXPECT_TRUE(m_Net.library->ConnectAsNetworkHost(host, "127.0.0.1", m_Relay.Port(), kNetwork, 5, 0, error));
        EXPECT_EQ(NextRelayEvent(host), EventConnect);
        const uint16_t id = m_Net.library->ConnectToNetworkPeer(peer, "127.0.0.1", m_Relay.Port(), 0, 0, kNetwork, 9, 0,
                                                                bytesPerSecond, 1.0f, error);
        EXPECT_NE(id, 0);
        EXPECT_EQ(NextEvent(peer, error), EventConnect);
        EXPECT_EQ(NextEvent(host, error), EventConnect);
        return {id, static_cast<uint16_t>(m_Event.connectionId)};
    }

    ManualClock m_Clock;
    SteppedLibrary m_Net;
    RelayStandIn m_Relay;
    ReceivedEvent m_Event;
};

TEST_F(TransportRelay, HostRegistersAndPeersTalkThroughThePrefix)
{
    const int host = m_Net.AddHost(RelayConfig());
    const int peer = m_Net.AddHost(RelayConfig());
    const auto [id, accepted] = Relayed(host, peer);
    uint8_t error = 0;
    EXPECT_EQ(m_Net.library->ReceiveRelayEventFromHost(host, error), EventNothing);
    {
        ReportCapture log;
        EXPECT_FALSE(m_Net.library->ConnectAsNetworkHost(host, "127.0.0.1", m_Relay.Port(), kNetwork, 5, 0, error));
        EXPECT_EQ(error, ErrNoResources);
        EXPECT_TRUE(log.Contains("Network host has been already existed state={12}")) << log.Finish();
    }
    // Everything between the two went through the relay, each side naming the other's endpoint.
    const uint16_t hostEndpoint = m_Relay.EndpointOfHost(kNetwork);
    EXPECT_GT(m_Relay.forwarded, 2u);
    EXPECT_EQ(m_Net.Host(peer).GetConnection(id).relayAddress, hostEndpoint);
    EXPECT_EQ(m_Net.Host(host).GetConnection(accepted).relaySlot, hostEndpoint);

    ASSERT_TRUE(m_Net.library->Send(peer, id, 0, reinterpret_cast<const uint8_t*>("hello"), 5, error));
    Bytes payload;
    ASSERT_EQ(NextEvent(host, error, &payload), EventData);
    EXPECT_EQ(payload, Text("hello"));
    ASSERT_TRUE(m_Net.library->Send(host, accepted, 0, reinterpret_cast<const uint8_t*>("back"), 4, error));
    ASSERT_EQ(NextEvent(peer, error, &payload), EventData);
    EXPECT_EQ(payload, Text("back"));

    // Keep-alives every interval while registered; the host's disconnect reaches the relay.
    const uint32_t before = m_Relay.keepAlives;
    Run(40);
    EXPECT_GE(m_Relay.keepAlives - before, 2u);
    m_Net.library->DisconnectNetworkHost(host, error);
    EXPECT_EQ(error, ErrOk);
    EXPECT_EQ(NextRelayEvent(host), EventDisconnect);
    EXPECT_EQ(m_Relay.disconnects, 1u);
    {
        ReportCapture log;
        m_Net.library->DisconnectNetworkHost(host, error);
        EXPECT_EQ(error, ErrBadOperation);
        EXPECT_TRUE(log.Contains("Host in the wrong state {1}")) << log.Finish();
    }
}

TEST_F(TransportRelay, TokenBucketHoldsARelayedSenderToItsRate)
{
    const int host = m_Net.AddHost(RelayConfig());
    const int peer = m_Net.AddHost(RelayConfig());
    const uint32_t rate = 5000;
    const auto [id, accepted] = Relayed(host, peer, rate);
    uint8_t error = 0;
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(m_Net.library->Send(peer, id, 1, Bytes(500, static_cast<uint8_t>(i)).data(), 500, error));
    const uint32_t start = TransportTime();
    uint32_t delivered = 0;
    Bytes buffer(600);
    for (int step = 0; step < 91; ++step) {
        Run(1);
        while (m_Net.library->ReceiveFromHost(host, m_Event, buffer.data(), 600, error) == EventData)
            ++delivered;
    }
    // A full bucket at the start, then the rate: 503 bytes a message with its header.
    const uint32_t elapsed = TransportTime() - start;
    const uint32_t allowed = (rate + rate * elapsed / 1000) / 503;
    EXPECT_LE(delivered, allowed);
    EXPECT_GE(delivered + 2, allowed);
    EXPECT_LT(delivered, 40u);
}

TEST_F(TransportRelay, RelayRepliesAreCheckedAndDisconnectsMatchTheNetwork)
{
    const int host = m_Net.AddHost(RelayConfig());
    uint8_t error = 0;
    ASSERT_TRUE(m_Net.library->ConnectAsNetworkHost(host, "127.0.0.1", m_Relay.Port(), kNetwork, 5, 0, error));
    ASSERT_EQ(NextRelayEvent(host), EventConnect);
    const uint16_t endpoint = m_Relay.EndpointOfHost(kNetwork);
    struct Case
    {
        Bytes bytes;
        const char* logged;
    };
    Bytes otherNetwork(kRelayDisconnectReceivedSize);
    otherNetwork[2] = kPacketRelayDisconnect;
    for (int i = 0; i < 8; ++i)
        otherNetwork[3 + i] = static_cast<uint8_t>(0xA0 + i);
    const Case cases[] = {
        {otherNetwork, "Log: disconnection packet for network {A7A6A5A4A3A2A1A0} doesn't match host network "
                       "{1122334455667788}\n"},
        {Bytes{0, 0, kPacketRelayDisconnect, 0, 0, 0, 0, 0, 0, 0}, "Log: malformed disconnection packet from relay "
                                                                   "come in\n"},
        {Bytes{0, 0, kPacketRelayConnect, 0, 0, 1, 0, 0, 0, 0, 0}, "Log: malformed connection packet from relay come "
                                                                   "in\n"},
        {Bytes{0, 0, kPacketRelayConnect, 0, 0, 9, 0, 0, 0, 0}, "Log: malformed connection packet from relay come in, "
                                                                "connection id is not in the allowed range\n"},
    };
    for (const Case& c : cases) {
        ReportCapture log;
        m_Relay.SendTo(endpoint, c.bytes);
        Run(1);
        EXPECT_TRUE(log.Contains(c.logged)) << log.Finish();
    }
    // The same disconnect from a stranger changes nothing; from the relay it closes the registration.
    Bytes ours = otherNetwork;
    for (int i = 0; i < 8; ++i)
        ours[3 + i] = static_cast<uint8_t>(kNetwork >> (8 * i));
    RawPeer stranger;
    stranger.Send(m_Net.Port(host), ours);
    EXPECT_EQ(NextRelayEvent(host, 3), EventNothing);
    m_Relay.SendTo(endpoint, ours);
    EXPECT_EQ(NextRelayEvent(host), EventDisconnect);
    {
        ReportCapture log;
        m_Relay.SendTo(endpoint, ours);
        Run(1);
        EXPECT_TRUE(log.Contains("Log: host has been already disconnected\n")) << log.Finish();
    }

    // Scripted failures of the registration.
    struct Failure
    {
        uint8_t error;
        bool split;
        const char* logged;
    };
    for (const Failure f : {Failure{3, false, "Error: host connection request failed with error code {3}\n"},
                            Failure{0, true, "Error: host connection request failed host nodeid assignment\n"}}) {
        m_Relay.replyError = f.error;
        m_Relay.splitNode = f.split;
        ReportCapture log;
        ASSERT_TRUE(m_Net.library->ConnectAsNetworkHost(host, "127.0.0.1", m_Relay.Port(), kNetwork, 5, 0, error));
        EXPECT_EQ(NextRelayEvent(host), EventDisconnect);
        EXPECT_TRUE(log.Contains(f.logged)) << log.Finish();
    }

    // A relay that never answers: the attempts run out.
    RawPeer silent;
    ASSERT_TRUE(m_Net.library->ConnectAsNetworkHost(host, "127.0.0.1", silent.Port(), kNetwork, 5, 0, error));
    EXPECT_EQ(NextRelayEvent(host, 200), EventDisconnect);
    EXPECT_EQ(silent.Take().size(), 9u);
}

TEST_F(TransportRelay, RefusedRelayRequestClosesThePeer)
{
    const int host = m_Net.AddHost(RelayConfig());
    const int peer = m_Net.AddHost(RelayConfig());
    uint8_t error = 0;
    ASSERT_TRUE(m_Net.library->ConnectAsNetworkHost(host, "127.0.0.1", m_Relay.Port(), kNetwork, 5, 0, error));
    ASSERT_EQ(NextRelayEvent(host), EventConnect);
    m_Relay.replyError = 2;
    ReportCapture log;
    const uint16_t id =
        m_Net.library->ConnectToNetworkPeer(peer, "127.0.0.1", m_Relay.Port(), 0, 0, kNetwork, 9, 0, 0, 1.0f, error);
    ASSERT_NE(id, 0);
    EXPECT_EQ(NextEvent(peer, error), EventDisconnect);
    EXPECT_TRUE(log.Contains("Error: relay connection request for connection {" + std::to_string(id) +
                             "} failed with error code {2}\n"))
        << log.Finish();
}

} // namespace transport_relay_tests
