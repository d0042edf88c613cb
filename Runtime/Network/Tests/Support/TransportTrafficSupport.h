#pragma once

// A bare socket accepted by a host as its peer, which writes user packets byte by byte and reads the host's, so
// that tests can send what a real host never would (gaps, stale states, hostile fields) and see what goes out.
#include "Runtime/Network/Tests/Support/TransportTestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace transport_test {

constexpr uint8_t kTrafficPeerToken[2] = {0x35, 0x79};
constexpr uint16_t kTrafficPeerId = 7;

struct WireMessage
{
    uint8_t channel = 0;
    bool combined = false;
    uint16_t reliableId = 0;
    uint8_t group = 0;
    uint8_t index = 0;
    uint8_t count = 0;
    uint8_t sequence = 0;
    Bytes payload;
};

// One message as the channel's quality of service writes it.
inline Bytes MessageBytes(uint8_t qosBits, const WireMessage& message)
{
    Bytes bytes(8 + message.payload.size());
    const size_t header =
        onet::WriteMessageHeader(bytes.data(), message.channel, qosBits, 0, message.combined, message.reliableId,
                                 message.group, message.index, message.count, message.sequence);
    std::copy(message.payload.begin(), message.payload.end(), bytes.begin() + header);
    bytes.resize(header + message.payload.size());
    onet::WriteU16(bytes.data() + 1, static_cast<uint16_t>(bytes.size() | (message.combined ? 0x8000u : 0u)));
    return bytes;
}

// The messages of a user packet the host sent, read with the channels' qualities of service.
inline std::vector<WireMessage> ParseUserPacket(const Bytes& packet, const onet::FrozenConnectionConfig& config)
{
    std::vector<WireMessage> messages;
    size_t offset = onet::kUserHeaderSize + onet::AckFieldSize(config.Config.AckWidth);
    while (offset + 3 <= packet.size()) {
        WireMessage message;
        message.channel = packet[offset];
        message.combined = (packet[offset + 1] & 0x80) != 0;
        const size_t length = onet::ReadU16(packet.data() + offset + 1) & 0x7FFF;
        if (message.channel >= config.ChannelCount || length < 3 || offset + length > packet.size())
            break;
        const uint8_t bits = config.ChannelRows[message.channel].bits;
        size_t at = offset + 3;
        if (bits & onet::kQosReliable) {
            message.reliableId = onet::ReadU16(packet.data() + at);
            at += 2;
        }
        if (bits & onet::kQosFragmented) {
            message.group = packet[at];
            message.index = packet[at + 1];
            message.count = packet[at + 2];
            at += 3;
        } else if (bits & (onet::kQosSequenced | onet::kQosNewestState)) {
            message.sequence = packet[at++];
        }
        message.payload.assign(packet.begin() + static_cast<long>(at),
                               packet.begin() + static_cast<long>(offset + length));
        messages.push_back(message);
        offset += length;
    }
    return messages;
}

inline bool IsUserPacket(const Bytes& datagram)
{
    return datagram.size() >= onet::kUserHeaderSize && onet::ReadU16(datagram.data()) != 0;
}

// A host of the stepped library with the configuration and a bare peer it accepted and reported.
class TrafficPeer
{
public:
    TrafficPeer(SteppedLibrary& net, const onet::ConnectionConfig& config) : m_Net(net)
    {
        host = net.AddHost(config);
        const onet::FrozenConnectionConfig& frozen = net.Host(host).GetTopology().DefaultConfig;
        peer.Send(net.Port(host), ConnectRequest(kTrafficPeerId, kTrafficPeerToken, frozen.Checksum));
        net.Step();
        std::vector<Bytes> sent = peer.Take();
        EXPECT_EQ(sent.size(), 1u);
        if (sent.empty() || sent[0].size() != onet::kPingSize)
            return;
        connection = onet::ReadU16(sent[0].data() + 7);
        token.assign(sent[0].begin() + 5, sent[0].begin() + 7);
        peer.Send(net.Port(host), Ping(nextPacketId++, kTrafficPeerToken, kTrafficPeerId, connection, token.data()));
        onet::ReceivedEvent event;
        uint8_t error = 0;
        EXPECT_EQ(net.Next(host, event, error), onet::EventConnect);
        peer.Take();
    }

    const onet::FrozenConnectionConfig& Config() { return m_Net.Host(host).GetTopology().DefaultConfig; }
    onet::ConnectionTraffic& Traffic() { return *m_Net.Host(host).GetConnection(connection).traffic; }

    // A user packet to the host with the messages, acknowledging `ackId` with `ackMask`.
    void SendMessages(const std::vector<Bytes>& messages, uint16_t ackId = 0, uint64_t ackMask = 0)
    {
        Bytes packet(onet::kUserHeaderSize + 10);
        const size_t header = onet::WriteUserHeader(packet.data(), connection, nextPacketId++, kTrafficPeerToken,
                                                    Config().Config.AckWidth, ackId, ackMask);
        packet.resize(header);
        for (const Bytes& message : messages)
            packet.insert(packet.end(), message.begin(), message.end());
        peer.Send(m_Net.Port(host), packet);
    }

    // The messages of every user packet the host sent since the last call.
    std::vector<WireMessage> TakeMessages()
    {
        std::vector<WireMessage> all;
        for (const Bytes& datagram : peer.Take())
            if (IsUserPacket(datagram))
                for (WireMessage& message : ParseUserPacket(datagram, Config()))
                    all.push_back(std::move(message));
        return all;
    }

    RawPeer peer;
    int host = -1;
    uint16_t connection = 0;
    Bytes token;
    uint16_t nextPacketId = 2;

private:
    SteppedLibrary& m_Net;
};

inline Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

} // namespace transport_test
