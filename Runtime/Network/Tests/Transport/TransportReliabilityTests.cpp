// The data path of a connection: queueing and fragmenting, the send window, acknowledgements and resends on the
// test's clock, and what each kind of channel delivers, between real hosts and against a bare peer that writes
// packets a host never would.
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Tests/Support/TransportTrafficSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace transport_reliability_tests {

using namespace onet;
using namespace transport_test;

TEST(TransportReceiveWindow, TakesRefusesAndRecordsIds)
{
    const uint64_t all32 = 0xFFFFFFFFull;
    struct Case
    {
        uint32_t ackWidth;
        uint64_t mask;
        uint16_t id;
        bool taken;
        uint64_t maskAfter;
        const char* logged;
    };
    // The window's newest id is 100 in every case.
    const Case cases[] = {
        {1, all32, 132, true, 1, ""},
        {1, all32 & ~(1ull << 31), 132, false, 0, "Warning: not all old messages was acknowledged\n"},
        {1, all32 & ~(1ull << 31), 101, false, 0, "Warning: not all old messages was acknowledged\n"},
        {1, all32 & ~(1ull << 30), 101, true, all32 & ~(1ull << 31), ""},
        {1, all32, 133, false, 0,
         "Warning: receive reliable message younger than window size last was {100} incoming is {133}\n"},
        {1, all32, 100, false, 0, ""},
        {1, all32 & ~(1ull << 5), 95, true, all32, ""},
        {1, all32, 68, false, 0, "Warning: receive reliable message older then window size\n"},
        {2, ~0ull, 36, false, 0, "Warning: receive reliable message older then window size\n"},
        {2, ~0ull & ~(1ull << 63), 37, true, ~0ull, ""},
        {2, ~0ull, 164, true, 1, ""},
    };
    for (const Case& c : cases) {
        ReliableReceiveWindow window;
        window.Reset(c.ackWidth);
        window.last = 100;
        window.mask = c.mask;
        ReportCapture log;
        EXPECT_EQ(window.Check(c.id), c.taken) << c.id;
        if (*c.logged)
            EXPECT_TRUE(log.Contains(c.logged)) << c.id << log.Finish();
        else
            EXPECT_EQ(log.Finish(), "") << c.id;
        if (!c.taken)
            continue;
        window.Record(c.id);
        EXPECT_EQ(window.mask, c.maskAfter) << c.id;
        EXPECT_EQ(window.last, c.id > 100 ? c.id : 100) << c.id;
    }
}

TEST(TransportResendTime, FollowsRoundTripAckDelayAndIntervalUpToTheCap)
{
    ConnectionConfig config;
    config.AckDelay = 40;
    config.ResendTimeout = 500;
    config.AllCostTimeout = 25;
    struct Case
    {
        uint32_t rtt;
        uint32_t interval;
        bool allCost;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 10, false, 80},    // 1.5 x 40 + 2 x 10
        {100, 10, false, 194}, // 114 + 60 + 20
        {101, 13, false, 201}, // 115.14 + 60 + 26, truncated
        {400, 10, false, 500}, // 536 capped
        {400, 10, true, 25},   // all-cost channels wait their own time-out
        {0, 10, true, 25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResendTime(config, c.rtt, c.interval, c.allCost), c.expected) << c.rtt << " " << c.interval;
}

class TransportTraffic : public testing::Test
{
protected:
    // Host `from` connects to host `to`; the requester's connection id and the acceptor's.
    std::pair<uint16_t, uint16_t> Establish(int from, int to)
    {
        uint8_t error = 0;
        const uint16_t id = m_Net.library->Connect(from, "127.0.0.1", m_Net.Port(to), 0, error);
        EXPECT_NE(id, 0);
        EXPECT_EQ(m_Net.Next(from, m_Event, error), EventConnect);
        EXPECT_EQ(m_Net.Next(to, m_Event, error), EventConnect);
        return {id, static_cast<uint16_t>(m_Event.connectionId)};
    }

    bool Send(int host, uint16_t connection, int channel, const Bytes& data, uint8_t& error)
    {
        error = 0;
        return m_Net.library->Send(host, connection, channel, data.data(), static_cast<int>(data.size()), error);
    }

    // The next data event of the host read into `buffer` (its size says the room), within `steps` steps.
    int32_t Read(int host, Bytes& buffer, uint8_t& error, int steps = 40)
    {
        for (int i = 0; i < steps; ++i) {
            error = 0;
            const int32_t type =
                m_Net.library->ReceiveFromHost(host, m_Event, buffer.data(), static_cast<int>(buffer.size()), error);
            if (type != EventNothing)
                return type;
            m_Net.Step();
        }
        return EventNothing;
    }

    // Every payload the host delivers within `steps` steps.
    std::vector<Bytes> ReadAll(int host, int steps = 10)
    {
        std::vector<Bytes> payloads;
        Bytes buffer(70000);
        uint8_t error = 0;
        for (int i = 0; i < steps; ++i) {
            for (;;) {
                error = 0;
                const int32_t type = m_Net.library->ReceiveFromHost(host, m_Event, buffer.data(),
                                                                    static_cast<int>(buffer.size()), error);
                if (type == EventNothing)
                    break;
                if (type == EventData && error == ErrOk)
                    payloads.emplace_back(buffer.begin(), buffer.begin() + m_Event.receivedSize);
            }
            m_Net.Step();
        }
        return payloads;
    }

    ManualClock m_Clock;
    SteppedLibrary m_Net;
    ReceivedEvent m_Event;
};

TEST_F(TransportTraffic, LongMessagesAreRefusedOrFragmented)
{
    ConnectionConfig config = ChannelsConfig({0, 4});
    TrafficPeer peer(m_Net, config);
    uint8_t error = 0;
    {
        ReportCapture log;
        EXPECT_FALSE(Send(peer.host, peer.connection, 0, Bytes(1473, 1), error));
        EXPECT_EQ(error, ErrTooLong);
        EXPECT_TRUE(log.Contains("Channel {0} for connection {1} does not support fragmented messages; MTU: {1500}, "
                                 "message length: {1473}, max length {1472} "))
            << log.Finish();
    }
    EXPECT_TRUE(Send(peer.host, peer.connection, 0, Bytes(1472, 2), error));
    Bytes longMessage(1000);
    for (size_t i = 0; i < longMessage.size(); ++i)
        longMessage[i] = static_cast<uint8_t>(i * 7);
    EXPECT_TRUE(Send(peer.host, peer.connection, 1, longMessage, error));
    EXPECT_FALSE(Send(peer.host, peer.connection, 1, Bytes(128 * 500 + 1, 3), error));
    EXPECT_EQ(error, ErrNoResources);
    m_Net.Step();
    const std::vector<WireMessage> sent = peer.TakeMessages();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].channel, 0);
    EXPECT_EQ(sent[0].payload, Bytes(1472, 2));
    Bytes joined;
    for (uint8_t i = 0; i < 2; ++i) {
        const WireMessage& fragment = sent[1 + i];
        EXPECT_EQ(fragment.channel, 1);
        EXPECT_EQ(fragment.index, i);
        EXPECT_EQ(fragment.count, 2);
        EXPECT_EQ(fragment.group, sent[1].group);
        EXPECT_NE(fragment.group, 0);
        EXPECT_EQ(fragment.payload.size(), 500u);
        EXPECT_EQ(fragment.reliableId, 1 + i);
        joined.insert(joined.end(), fragment.payload.begin(), fragment.payload.end());
    }
    EXPECT_EQ(joined, longMessage);

    // Without a fragment size nothing can be cut: refused instead of divided by.
    ConnectionConfig unsized = ChannelsConfig({4});
    unsized.FragmentSize = 0;
    TrafficPeer other(m_Net, unsized);
    EXPECT_FALSE(Send(other.host, other.connection, 0, Bytes(600, 4), error));
    EXPECT_EQ(error, ErrTooLong);
}

TEST_F(TransportTraffic, FragmentGroupsWrapFrom255To1AndReassemble)
{
    const int a = m_Net.AddHost(ChannelsConfig({4}));
    const int b = m_Net.AddHost(ChannelsConfig({4}));
    const auto [id, accepted] = Establish(b, a);
    // Both sides moved on to group 254 as if 254 long messages had gone before.
    m_Net.Host(b).GetConnection(id).traffic->channels[0].sendGroup = 254;
    m_Net.Host(a).GetConnection(accepted).traffic->channels[0].lastGroup = 254;
    Bytes first(1300), second(700);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<uint8_t>(255 - i % 251);
    uint8_t error = 0;
    ASSERT_TRUE(Send(b, id, 0, first, error));
    ASSERT_TRUE(Send(b, id, 0, second, error));
    EXPECT_EQ(m_Net.Host(b).GetConnection(id).traffic->channels[0].sendGroup, 1);
    Bytes small(1000);
    ASSERT_EQ(Read(a, small, error), EventData);
    // The whole message is measured against the buffer first, then read once there is room.
    EXPECT_EQ(error, ErrTooLong);
    EXPECT_EQ(m_Event.receivedSize, 1300);
    const std::vector<Bytes> payloads = ReadAll(a);
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(payloads[0], first);
    EXPECT_EQ(payloads[1], second);
}

TEST_F(TransportTraffic, NewestStateChannelDeliversOnlyTheLatest)
{
    TrafficPeer peer(m_Net, ChannelsConfig({6, 7}));
    for (uint8_t sequence : {5, 7, 6}) {
        WireMessage message;
        message.channel = 0;
        message.sequence = sequence;
        message.payload = Bytes(4, sequence);
        peer.SendMessages({MessageBytes(kQosNewestState, message)});
    }
    // Reliable newest state: one packet with the states 3, 2 and 4 under ids 1 to 3.
    std::vector<Bytes> reliable;
    for (uint8_t i = 0; i < 3; ++i) {
        WireMessage message;
        message.channel = 1;
        message.reliableId = static_cast<uint16_t>(1 + i);
        message.sequence = static_cast<uint8_t>(i == 1 ? 2 : 3 + i / 2);
        message.payload = Bytes(2, message.sequence);
        reliable.push_back(MessageBytes(kQosReliable | kQosNewestState, message));
    }
    peer.SendMessages(reliable);
    m_Net.Step();
    const std::vector<Bytes> payloads = ReadAll(peer.host);
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(payloads[0], Bytes(4, 7));
    EXPECT_EQ(payloads[1], Bytes(2, 4));
    // The stale reliable state is acknowledged all the same: resending it could never change anything.
    EXPECT_EQ(peer.Traffic().received.last, 3);
    EXPECT_EQ(peer.Traffic().received.mask & 7u, 7u);
}

TEST_F(TransportTraffic, ReliableSequencedChannelOrdersAcrossAGapOf66)
{
    TrafficPeer peer(m_Net, ChannelsConfig({5}));
    uint16_t reliableId = 0;
    auto sequenced = [&](uint8_t sequence) {
        WireMessage message;
        message.reliableId = ++reliableId;
        message.sequence = sequence;
        message.payload = {sequence};
        return MessageBytes(kQosReliable | kQosSequenced, message);
    };
    // 66 and 67 ahead of the expected 1 do not fit the ring: refused and not acknowledged.
    peer.SendMessages({sequenced(68), sequenced(67)});
    m_Net.Step();
    EXPECT_TRUE(ReadAll(peer.host, 2).empty());
    EXPECT_EQ(peer.Traffic().received.last, 0);
    reliableId = 0;
    std::vector<Bytes> gap;
    for (uint8_t sequence = 2; sequence <= 66; ++sequence)
        gap.push_back(sequenced(sequence));
    peer.SendMessages(gap);
    m_Net.Step();
    EXPECT_TRUE(ReadAll(peer.host, 2).empty());
    peer.SendMessages({sequenced(1), sequenced(67)});
    m_Net.Step();
    const std::vector<Bytes> payloads = ReadAll(peer.host, 2);
    ASSERT_EQ(payloads.size(), 67u);
    for (size_t i = 0; i < payloads.size(); ++i)
        EXPECT_EQ(payloads[i], Bytes{static_cast<uint8_t>(i + 1)}) << i;
    EXPECT_EQ(peer.Traffic().received.last, 67);
}

TEST_F(TransportTraffic, CombinedPartsAreReadOneACall)
{
    const int a = m_Net.AddHost(ChannelsConfig({3}));
    const int b = m_Net.AddHost(ChannelsConfig({3}));
    const auto [id, accepted] = Establish(b, a);
    ReadAll(a, 1);
    uint8_t error = 0;
    const uint32_t eventsBefore = m_Net.library->GetIncomingCounter().load();
    for (const Bytes& part : {Bytes(10, 'a'), Bytes(40, 'b'), Bytes(5, 'c')})
        ASSERT_TRUE(Send(b, id, 0, part, error));
    Bytes buffer(20);
    ASSERT_EQ(Read(a, buffer, error), EventData);
    EXPECT_EQ(error, ErrOk);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + m_Event.receivedSize), Bytes(10, 'a'));
    // One received event carried all three.
    EXPECT_EQ(m_Net.library->GetIncomingCounter().load() - eventsBefore, 1u);
    ASSERT_EQ(Read(a, buffer, error, 1), EventData);
    EXPECT_EQ(error, ErrTooLong);
    EXPECT_EQ(m_Event.receivedSize, 40);
    buffer.resize(64);
    ASSERT_EQ(Read(a, buffer, error, 1), EventData);
    EXPECT_EQ(error, ErrOk);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + m_Event.receivedSize), Bytes(40, 'b'));
    ASSERT_EQ(Read(a, buffer, error, 1), EventData);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + m_Event.receivedSize), Bytes(5, 'c'));
    EXPECT_EQ(m_Net.library->ReceiveFromHost(a, m_Event, buffer.data(), 64, error), EventNothing);
}

TEST_F(TransportTraffic, AMessageThatCouldNotCombineStillGoes)
{
    TrafficPeer peer(m_Net, ChannelsConfig({3}));
    uint8_t error = 0;
    // The long message leaves one byte of the packet: the short ones go in the next packet, combined.
    ASSERT_TRUE(Send(peer.host, peer.connection, 0, Bytes(1470, 1), error));
    ASSERT_TRUE(Send(peer.host, peer.connection, 0, Bytes(10, 2), error));
    ASSERT_TRUE(Send(peer.host, peer.connection, 0, Bytes(10, 3), error));
    m_Net.Step();
    const std::vector<WireMessage> sent = peer.TakeMessages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].payload, Bytes(1470, 1));
    EXPECT_TRUE(sent[1].combined);
    Bytes parts = {10};
    parts.insert(parts.end(), 10, 2);
    parts.push_back(10);
    parts.insert(parts.end(), 10, 3);
    EXPECT_EQ(sent[1].payload, parts);
}

TEST_F(TransportTraffic, CombiningStopsAtItsCountAndTheRestLeadTheNextMessage)
{
    ConnectionConfig config = ChannelsConfig({3});
    config.MaxCombinedReliableMessageCount = 2;
    TrafficPeer peer(m_Net, config);
    uint8_t error = 0;
    // Six messages: the first takes two more, the fourth the last two; none is lost or sent twice.
    for (uint8_t i = 1; i <= 6; ++i)
        ASSERT_TRUE(Send(peer.host, peer.connection, 0, Bytes(3, i), error));
    m_Net.Step();
    const std::vector<WireMessage> sent = peer.TakeMessages();
    ASSERT_EQ(sent.size(), 2u);
    for (size_t m = 0; m < sent.size(); ++m) {
        EXPECT_TRUE(sent[m].combined);
        EXPECT_EQ(sent[m].reliableId, m + 1);
        Bytes parts;
        for (uint8_t i = static_cast<uint8_t>(3 * m + 1); i <= 3 * m + 3; ++i) {
            parts.push_back(3);
            parts.insert(parts.end(), 3, i);
        }
        EXPECT_EQ(sent[m].payload, parts) << m;
    }
}

TEST_F(TransportTraffic, ResendsFollowTheTimerUntilAcknowledged)
{
    TrafficPeer peer(m_Net, ChannelsConfig({3, 8}));
    uint8_t error = 0;
    ASSERT_TRUE(Send(peer.host, peer.connection, 0, Text("reliable"), error));
    ASSERT_TRUE(Send(peer.host, peer.connection, 1, Text("all cost"), error));
    m_Net.Step();
    const uint32_t sentAt = TransportTime();
    ASSERT_EQ(peer.TakeMessages().size(), 2u);
    const ConnectionConfig& config = peer.Config().Config;
    const TransportConnection& connection = m_Net.Host(peer.host).GetConnection(peer.connection);
    const SendWindow& window = peer.Traffic().window;
    ASSERT_EQ(window.inFlight, 2u);
    const uint32_t resend = ResendTime(config, connection.rtt.load(), connection.sendInterval, false);
    EXPECT_EQ(window.entries[window.Back(1)].timer.due, sentAt + resend);
    EXPECT_EQ(window.entries[window.Back(0)].timer.due, sentAt + config.AllCostTimeout);

    // Step a millisecond at a time: the all-cost message comes back first, the other after its own time.
    uint32_t firstReliable = 0;
    uint32_t allCostCount = 0;
    while (TransportTime() - sentAt < resend + 30) {
        m_Net.Step(1);
        for (const WireMessage& message : peer.TakeMessages()) {
            if (message.channel == 1) {
                ++allCostCount;
                EXPECT_GE(TransportTime() - sentAt,
                          config.AllCostTimeout - m_Net.Host(peer.host).GetTimers().GetWidth());
            } else if (!firstReliable) {
                firstReliable = TransportTime() - sentAt;
            }
        }
    }
    EXPECT_GE(allCostCount, 2u);
    ASSERT_NE(firstReliable, 0u);
    const uint32_t width = m_Net.Host(peer.host).GetTimers().GetWidth();
    // The wheel's slots and the polled cycle (an update every 11 ms here) decide the moment within a few ms.
    EXPECT_GE(firstReliable + width, resend);
    EXPECT_LE(firstReliable, resend + 2 * width + 11);

    // Acknowledged: the window empties and nothing more comes.
    peer.SendMessages({}, 2, 0x3);
    m_Net.Step(1);
    EXPECT_EQ(window.inFlight, 0u);
    peer.TakeMessages();
    for (int i = 0; i < 30; ++i)
        m_Net.Step();
    EXPECT_TRUE(peer.TakeMessages().empty());
}

TEST_F(TransportTraffic, FullSendWindowHoldsMessagesUntilAcknowledged)
{
    TrafficPeer peer(m_Net, ChannelsConfig({3}));
    ConnectionConfig small = ChannelsConfig({3});
    uint8_t error = 0;
    // Past the combination size, so each message keeps its own id.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(Send(peer.host, peer.connection, 0, Bytes(small.MaxCombinedReliableMessageSize + 1, i), error));
    m_Net.Step();
    std::vector<WireMessage> sent = peer.TakeMessages();
    ASSERT_EQ(sent.size(), 32u);
    EXPECT_EQ(sent.back().reliableId, 32);
    m_Net.Step();
    EXPECT_TRUE(peer.TakeMessages().empty());
    peer.SendMessages({}, 32, 0xFFFFFFFFull);
    m_Net.Step();
    sent = peer.TakeMessages();
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(sent.front().reliableId, 33);
    EXPECT_EQ(sent.front().payload, Bytes(small.MaxCombinedReliableMessageSize + 1, 32));
}

TEST_F(TransportTraffic, OutOfWindowAcknowledgementChangesNothing)
{
    TrafficPeer peer(m_Net, ChannelsConfig({3}));
    uint8_t error = 0;
    ASSERT_TRUE(Send(peer.host, peer.connection, 0, Bytes(200, 1), error));
    ASSERT_TRUE(Send(peer.host, peer.connection, 0, Bytes(200, 2), error));
    m_Net.Step();
    ASSERT_EQ(peer.TakeMessages().size(), 2u);
    {
        ReportCapture log;
        peer.SendMessages({}, static_cast<uint16_t>(2 - 600), 0xFFFFFFFFull);
        m_Net.Step(1);
        EXPECT_TRUE(log.Contains("Warning: Incoming message has out of window acknowledged id; connection {1} ack Id "
                                 "{64938} out Id {2}\n"))
            << log.Finish();
    }
    const SendWindow& window = peer.Traffic().window;
    EXPECT_EQ(window.inFlight, 2u);
    EXPECT_FALSE(window.entries[window.Back(0)].acknowledged);
    EXPECT_FALSE(window.entries[window.Back(1)].acknowledged);
    // 512 back is still inside: it acknowledges nothing in flight and warns nothing.
    ReportCapture quiet;
    peer.SendMessages({}, static_cast<uint16_t>(2 - 512), 0xFFFFFFFFull);
    m_Net.Step(1);
    EXPECT_EQ(quiet.Finish().find("out of window"), std::string::npos);
    EXPECT_EQ(window.inFlight, 2u);
}

TEST_F(TransportTraffic, HostileFragmentsAreDroppedAndOverrunningPartsClose)
{
    TrafficPeer peer(m_Net, ChannelsConfig({1, 3}));
    struct Case
    {
        uint8_t index;
        uint8_t count;
    };
    for (const Case c : {Case{2, 2}, Case{0, 0}, Case{0, 129}, Case{200, 129}}) {
        WireMessage fragment;
        fragment.group = 1;
        fragment.index = c.index;
        fragment.count = c.count;
        fragment.payload = Bytes(8, 9);
        peer.SendMessages({MessageBytes(kQosFragmented, fragment)});
    }
    // A lone fragment of one: delivered whole.
    WireMessage whole;
    whole.group = 2;
    whole.count = 1;
    whole.payload = Text("whole");
    peer.SendMessages({MessageBytes(kQosFragmented, whole)});
    m_Net.Step();
    const std::vector<Bytes> payloads = ReadAll(peer.host, 2);
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads[0], Text("whole"));

    WireMessage combined;
    combined.channel = 1;
    combined.combined = true;
    combined.reliableId = 1;
    combined.payload = {3, 'a', 'b', 'c', 50, 'd'};
    peer.SendMessages({MessageBytes(kQosReliable, combined)});
    uint8_t error = 0;
    ASSERT_EQ(m_Net.Next(peer.host, m_Event, error), EventDisconnect);
    EXPECT_EQ(error, ErrMalformed);
}

TEST_F(TransportTraffic, ReliableFragmentGroupsAreTakenOneAfterTheOther)
{
    TrafficPeer peer(m_Net, ChannelsConfig({4}));
    auto fragment = [](uint16_t reliableId, uint8_t group, uint8_t index, uint8_t count) {
        WireMessage message;
        message.reliableId = reliableId;
        message.group = group;
        message.index = index;
        message.count = count;
        message.payload = Bytes(3, static_cast<uint8_t>(group * 16 + index));
        return MessageBytes(kQosReliable | kQosFragmented, message);
    };
    // Group 2 overtook group 1, whose first fragment was lost: refused and left unacknowledged, so that it comes
    // again once group 1 is whole.
    peer.SendMessages({fragment(3, 2, 0, 1), fragment(2, 1, 1, 2)});
    m_Net.Step();
    EXPECT_TRUE(ReadAll(peer.host, 2).empty());
    EXPECT_EQ(peer.Traffic().received.last, 2);
    peer.SendMessages({fragment(1, 1, 0, 2), fragment(3, 2, 0, 1)});
    m_Net.Step();
    const std::vector<Bytes> payloads = ReadAll(peer.host, 2);
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(payloads[0], (Bytes{16, 16, 16, 17, 17, 17}));
    EXPECT_EQ(payloads[1], Bytes(3, 32));
    EXPECT_EQ(peer.Traffic().received.last, 3);
}

TEST_F(TransportTraffic, SkippedPacketIdsCountAsLost)
{
    TrafficPeer peer(m_Net, ChannelsConfig({0}));
    uint8_t error = 0;
    // 3 arrives, 4 and 5 are lost, then a jump of 44 the window does not follow counts -1.
    for (uint16_t id : {3, 6, 50}) {
        peer.nextPacketId = id;
        peer.SendMessages({});
    }
    m_Net.Step();
    EXPECT_EQ(m_Net.library->GetNetworkLostPacketNum(peer.host, peer.connection, error), 1u);
    EXPECT_EQ(error, ErrOk);
    EXPECT_EQ(m_Net.Host(peer.host).GetConnection(peer.connection).window.last, 6);
}

} // namespace transport_reliability_tests
