// Client hosts send to one server, each through its own lossy relay on 127.0.0.1 (seeded: 10 % dropped, 2 %
// duplicated, 5 % held back behind the next datagram), on an unreliable, a reliable, a reliable fragmented, a
// reliable sequenced and a newest-state channel. It asserts only what each channel guarantees, never a duration:
// the transport's clock is the test's, and the drain waits for messages, not for time.
// ORBEL_SOAK_CLIENTS and ORBEL_SOAK_SECONDS (of the transport's clock) make it larger.
#include "Platform/PeerLayer/Tests/Support/LossyUdpRelay.h"
#include "Runtime/Network/Tests/Support/TransportTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace transport_soak_tests {

using namespace onet;
using namespace transport_test;

enum SoakChannel
{
    kUnreliable = 0,
    kReliable = 1,
    kFragmented = 2,
    kSequenced = 3,
    kNewestState = 4,
    kSoakChannels = 5,
};
constexpr uint8_t kQualities[kSoakChannels] = {0, 3, 4, 5, 6};
constexpr uint32_t kStepMs = 11;
constexpr size_t kFragmentedSize = 1300;

int EnvironmentOr(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

// sender, channel, sequence (4 bytes), then bytes that follow from the sequence.
Bytes SoakMessage(uint8_t sender, uint8_t channel, uint32_t sequence, size_t size)
{
    Bytes bytes(size);
    bytes[0] = sender;
    bytes[1] = channel;
    WriteU32(bytes.data() + 2, sequence);
    for (size_t i = 6; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(sequence * 31 + i);
    return bytes;
}

bool IsWhole(const uint8_t* bytes, size_t size, size_t expected)
{
    if (size != expected || size < 6)
        return false;
    const uint32_t sequence = ReadU32(bytes + 2);
    for (size_t i = 6; i < size; ++i)
        if (bytes[i] != static_cast<uint8_t>(sequence * 31 + i))
            return false;
    return true;
}

struct ChannelCounts
{
    uint32_t sent = 0;
    uint32_t delivered = 0;
    uint32_t duplicated = 0;
    uint32_t outOfOrder = 0;
    uint32_t broken = 0;
    uint32_t backwards = 0;
    int64_t last = -1;
    std::vector<bool> seen;
};

class TransportSoak : public testing::Test
{
protected:
    TransportSoak()
    {
        GlobalConfig global;
        global.InitReactorModel(2);
        global.InitReactorMaximumSentMessages(8000);
        global.InitReactorMaximumReceivedMessages(8000);
        m_Library = std::make_unique<TransportLibrary>(global);
    }

    static ConnectionConfig SoakConfig()
    {
        ConnectionConfig config;
        for (uint8_t qos : kQualities)
            config.AddChannel(qos);
        // Loss is the point here: it must neither stretch the send interval nor time the connections out.
        config.NetworkDropThreshold = 100;
        config.OverflowDropThreshold = 100;
        config.DisconnectTimeout = 600000;
        return config;
    }

    int AddHost(uint16_t connections)
    {
        HostTopology topology(SoakConfig(), connections);
        topology.ReceivedPoolSize = 8000;
        topology.SentMessagePoolSize = 8000;
        return m_Library->AddHost(topology, "127.0.0.1", 0, 0, 0);
    }

    void Step()
    {
        ManualClock::Advance(kStepMs);
        // The relays forward on their own threads: a step gives them a turn, it does not wait for them.
        std::this_thread::yield();
        m_Library->GetReactor().Step();
    }

    // Reads every event the server has now.
    void Drain(int server, std::vector<std::vector<ChannelCounts>>& counts, std::vector<bool>& connected)
    {
        Bytes buffer(4096);
        for (;;) {
            uint8_t error = 0;
            ReceivedEvent event;
            const int32_t type =
                m_Library->ReceiveFromHost(server, event, buffer.data(), static_cast<int>(buffer.size()), error);
            if (type == EventNothing)
                return;
            if (type == EventConnect || type == EventDisconnect) {
                ++m_ServerEvents[type];
                continue;
            }
            ASSERT_EQ(error, ErrOk);
            ASSERT_GE(event.receivedSize, 6);
            const uint8_t sender = buffer[0];
            const uint8_t channel = buffer[1];
            ASSERT_LT(sender, counts.size());
            ASSERT_LT(channel, kSoakChannels);
            ASSERT_EQ(event.channelId, channel);
            (void)connected;
            ChannelCounts& c = counts[sender][channel];
            const uint32_t sequence = ReadU32(buffer.data() + 2);
            if (sequence >= c.seen.size())
                c.seen.resize(sequence + 1);
            if (c.seen[sequence]) {
                ++c.duplicated;
                continue;
            }
            c.seen[sequence] = true;
            ++c.delivered;
            if (channel == kFragmented &&
                !IsWhole(buffer.data(), static_cast<size_t>(event.receivedSize), kFragmentedSize))
                ++c.broken;
            if (channel == kSequenced && static_cast<int64_t>(sequence) != c.last + 1)
                ++c.outOfOrder;
            if (channel == kNewestState && static_cast<int64_t>(sequence) <= c.last)
                ++c.backwards;
            c.last = static_cast<int64_t>(sequence);
        }
    }

    ManualClock m_Clock;
    std::unique_ptr<TransportLibrary> m_Library;
    uint32_t m_ServerEvents[4] = {};
    uint32_t m_ClientDisconnects = 0;
};

TEST_F(TransportSoak, EveryChannelKeepsItsGuaranteesThroughALossyRelay)
{
    const int clients = EnvironmentOr("ORBEL_SOAK_CLIENTS", 8);
    const int seconds = EnvironmentOr("ORBEL_SOAK_SECONDS", 5);
    const int server = AddHost(static_cast<uint16_t>(clients));
    ASSERT_GE(server, 0);
    const uint16_t serverPort = LocalPort(m_Library->GetHost(server)->GetSocket()->GetHandle());
    std::vector<std::unique_ptr<LossyUdpRelay>> relays;
    std::vector<int> hosts;
    std::vector<uint16_t> ids;
    for (int i = 0; i < clients; ++i) {
        relays.push_back(std::make_unique<LossyUdpRelay>(serverPort, 1000 + i, LossyUdpRelay::Chances{}));
        ASSERT_NE(relays.back()->Port(), 0);
        hosts.push_back(AddHost(1));
        ASSERT_GE(hosts.back(), 0);
    }
    for (int i = 0; i < 4; ++i)
        Step();
    for (int i = 0; i < clients; ++i) {
        uint8_t error = 0;
        ids.push_back(m_Library->Connect(hosts[i], "127.0.0.1", relays[i]->Port(), 0, error));
        ASSERT_NE(ids.back(), 0);
    }
    std::vector<std::vector<ChannelCounts>> counts(clients, std::vector<ChannelCounts>(kSoakChannels));
    std::vector<bool> connected(clients, false);
    int connectedCount = 0;
    // Connecting through the loss: attempts go every ConnectTimeout, at most 9 of them.
    for (int step = 0; step < 4000 && connectedCount < clients; ++step) {
        Step();
        for (int i = 0; i < clients; ++i) {
            uint8_t error = 0;
            ReceivedEvent event;
            if (!connected[i] && m_Library->ReceiveFromHost(hosts[i], event, nullptr, 0, error) == EventConnect) {
                connected[i] = true;
                ++connectedCount;
            }
        }
        Drain(server, counts, connected);
    }
    ASSERT_EQ(connectedCount, clients);

    const int steps = seconds * 1000 / static_cast<int>(kStepMs);
    Bytes sink(64);
    for (int step = 0; step < steps; ++step) {
        for (int i = 0; i < clients; ++i) {
            for (uint8_t channel = 0; channel < kSoakChannels; ++channel) {
                // A long message every 10th step; the others are short and reliable ones combine.
                if (channel == kFragmented && step % 10 != i % 10)
                    continue;
                ChannelCounts& c = counts[i][channel];
                const Bytes message = SoakMessage(static_cast<uint8_t>(i), channel, c.sent,
                                                  channel == kFragmented ? kFragmentedSize : 24);
                uint8_t error = 0;
                if (m_Library->Send(hosts[i], ids[i], channel, message.data(), static_cast<int>(message.size()), error))
                    ++c.sent;
            }
            // The clients hear acknowledgements and pings only; their events are read so they do not pile up.
            uint8_t error = 0;
            ReceivedEvent event;
            for (;;) {
                error = 0;
                const int32_t type =
                    m_Library->ReceiveFromHost(hosts[i], event, sink.data(), static_cast<int>(sink.size()), error);
                if (type == EventNothing)
                    break;
                if (type == EventDisconnect) {
                    std::printf("client %d disconnected at step %d with error %d\n", i, step, error);
                    ++m_ClientDisconnects;
                }
            }
        }
        Step();
        Drain(server, counts, connected);
    }
    // The reliable messages still on their way arrive: the drain ends when they have, or after a cap far beyond
    // what resends need.
    auto reliableOutstanding = [&] {
        for (int i = 0; i < clients; ++i)
            for (int channel : {kReliable, kFragmented, kSequenced})
                if (counts[i][channel].delivered < counts[i][channel].sent)
                    return true;
        return false;
    };
    for (int step = 0; step < 20000 && reliableOutstanding(); ++step) {
        Step();
        Drain(server, counts, connected);
    }

    const char* names[kSoakChannels] = {"unreliable", "reliable", "fragmented", "sequenced", "newest-state"};
    for (int i = 0; i < clients; ++i) {
        for (int channel = 0; channel < kSoakChannels; ++channel) {
            const ChannelCounts& c = counts[i][channel];
            std::printf("client %d %-12s sent %5u delivered %5u lost %5u duplicated %u\n", i, names[channel], c.sent,
                        c.delivered, c.sent - c.delivered, c.duplicated);
            EXPECT_EQ(c.duplicated, 0u) << i << " " << names[channel];
        }
        for (int channel : {kReliable, kFragmented, kSequenced}) {
            const ChannelCounts& c = counts[i][channel];
            EXPECT_GT(c.sent, 0u) << i << " " << names[channel];
            EXPECT_EQ(c.delivered, c.sent) << i << " " << names[channel];
        }
        EXPECT_EQ(counts[i][kSequenced].outOfOrder, 0u) << i;
        EXPECT_EQ(counts[i][kFragmented].broken, 0u) << i;
        EXPECT_EQ(counts[i][kNewestState].backwards, 0u) << i;
        EXPECT_GT(counts[i][kUnreliable].delivered, 0u) << i;
        EXPECT_GT(counts[i][kNewestState].delivered, 0u) << i;
    }
    size_t dropped = 0;
    for (const auto& relay : relays)
        dropped += relay->Dropped();
    std::printf("relays dropped %zu datagrams\n", dropped);
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(m_ServerEvents[EventDisconnect], 0u);
    EXPECT_EQ(m_ClientDisconnects, 0u);
}

} // namespace transport_soak_tests
