#pragma once

#include <cstddef>
#include <cstdint>

// Every byte of the transport's datagrams: system packets (connection id 0) and user packets. Multi-byte fields
// are big-endian unless a writer says otherwise.
namespace onet {

enum SystemPacketType : uint8_t
{
    kPacketConnectRequest = 1,
    kPacketConnectRequestRelay = 2,
    kPacketDisconnect = 3,
    kPacketPing = 4,
    kPacketRelayConnect = 5,
    kPacketRelayDisconnect = 6,
    kPacketRelayKeepAlive = 7,
    kPacketBroadcast = 9,
};

enum DisconnectReason : uint8_t
{
    kDisconnectNormal = 0,
    kDisconnectNoResources = 4,
    kDisconnectVersionMismatch = 9,
    kDisconnectConfigMismatch = 10,
};

constexpr size_t kMinPacketLength = 6;
constexpr size_t kSystemHeaderSize = 11;
constexpr size_t kRelayReplySize = 10;
constexpr size_t kConnectRequestSize = 19;
constexpr size_t kConnectRequestRelaySize = 31;
constexpr size_t kDisconnectSize = 16;
constexpr size_t kPingSize = 27;
constexpr size_t kRelayConnectSize = 27;
constexpr size_t kRelayDisconnectSentSize = 5;
constexpr size_t kRelayDisconnectReceivedSize = 11;
constexpr size_t kRelayKeepAliveSize = 5;
constexpr size_t kBroadcastHeaderSize = 49;
constexpr size_t kUserHeaderSize = 6;

inline uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t ReadU32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

inline void WriteU16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

inline void WriteU32(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

// The common header of types 1 to 4. The token is two bytes copied as stored.
struct SystemHeader
{
    uint8_t type;
    uint16_t packetId;
    uint8_t token[2];
    uint16_t senderId;
    uint16_t addresseeId;
};

void WriteSystemHeader(uint8_t* packet, const SystemHeader& header);
SystemHeader ReadSystemHeader(const uint8_t* packet);

// Each writer fills `packet` (room for its size) and returns the size.
// The checksum is the frozen form (byte-swapped CRC-32): it goes out least significant CRC byte first.
size_t WriteConnectRequest(uint8_t* packet, const SystemHeader& header, uint32_t frozenChecksum);
size_t WriteConnectRequestRelay(uint8_t* packet, const SystemHeader& header, uint32_t frozenChecksum,
                                uint16_t relayAddress, uint16_t relaySlot, const uint8_t networkId[8]);
size_t WriteDisconnect(uint8_t* packet, const SystemHeader& header, DisconnectReason reason);

struct PingFields
{
    uint32_t sentTime;
    uint32_t echoedTime;
    uint32_t holdTime;
    uint8_t overflowDrop;
    uint8_t networkDrop;
    // The addressee's token as the sender knows it, as stored: it goes out with its two bytes swapped.
    uint8_t addresseeToken[2];
};
size_t WritePing(uint8_t* packet, const SystemHeader& header, const PingFields& ping);

size_t WriteRelayConnect(uint8_t* packet, const uint8_t networkId[8], const uint8_t sourceId[8], uint16_t nodeId,
                         uint16_t connectionId);
size_t WriteRelayDisconnect(uint8_t* packet, uint16_t nodeId);
size_t WriteRelayKeepAlive(uint8_t* packet, uint16_t nodeId);
// Room for 49 + payload bytes.
size_t WriteBroadcast(uint8_t* packet, uint16_t port, uint32_t key, uint32_t version, uint32_t subversion,
                      const uint8_t* payload, size_t payloadLength);

// Acknowledgement bytes of a user packet for ack width 0, 1 and 2.
size_t AckFieldSize(uint32_t ackWidth);
// The user packet header and acknowledgement field; returns where the first message goes.
size_t WriteUserHeader(uint8_t* packet, uint16_t addresseeId, uint16_t packetId, const uint8_t token[2],
                       uint32_t ackWidth, uint16_t lastReliableId, uint64_t ackMask);
// One message header; returns its size (3 plus the quality of service's fields).
size_t WriteMessageHeader(uint8_t* message, uint8_t channelId, uint8_t qosBits, uint16_t totalLength, bool combined,
                          uint16_t reliableId, uint8_t fragmentGroup, uint8_t fragmentIndex, uint8_t fragmentCount,
                          uint8_t sequence);

} // namespace onet
