#include "Runtime/Network/Transport/PacketFormats.h"

#include "Runtime/Network/Transport/TransportConfig.h"

#include <cstring>

namespace onet {

void WriteSystemHeader(uint8_t* packet, const SystemHeader& header)
{
    WriteU16(packet, 0);
    packet[2] = header.type;
    WriteU16(packet + 3, header.packetId);
    packet[5] = header.token[0];
    packet[6] = header.token[1];
    WriteU16(packet + 7, header.senderId);
    WriteU16(packet + 9, header.addresseeId);
}

SystemHeader ReadSystemHeader(const uint8_t* packet)
{
    SystemHeader header{};
    header.type = packet[2];
    header.packetId = ReadU16(packet + 3);
    header.token[0] = packet[5];
    header.token[1] = packet[6];
    header.senderId = ReadU16(packet + 7);
    header.addresseeId = ReadU16(packet + 9);
    return header;
}

namespace {
void WriteVersion(uint8_t* at)
{
    WriteU32(at, kLibraryVersion);
}

void WriteChecksum(uint8_t* at, uint32_t frozenChecksum)
{
    WriteU32(at, frozenChecksum);
}
} // namespace

size_t WriteConnectRequest(uint8_t* packet, const SystemHeader& header, uint32_t frozenChecksum)
{
    SystemHeader typed = header;
    typed.type = kPacketConnectRequest;
    WriteSystemHeader(packet, typed);
    WriteVersion(packet + 11);
    WriteChecksum(packet + 15, frozenChecksum);
    return kConnectRequestSize;
}

size_t WriteConnectRequestRelay(uint8_t* packet, const SystemHeader& header, uint32_t frozenChecksum,
                                uint16_t relayAddress, uint16_t relaySlot, const uint8_t networkId[8])
{
    SystemHeader typed = header;
    typed.type = kPacketConnectRequestRelay;
    WriteSystemHeader(packet, typed);
    WriteVersion(packet + 11);
    WriteChecksum(packet + 15, frozenChecksum);
    WriteU16(packet + 19, relayAddress);
    WriteU16(packet + 21, relaySlot);
    std::memcpy(packet + 23, networkId, 8);
    return kConnectRequestRelaySize;
}

size_t WriteDisconnect(uint8_t* packet, const SystemHeader& header, DisconnectReason reason)
{
    SystemHeader typed = header;
    typed.type = kPacketDisconnect;
    typed.packetId = 0;
    WriteSystemHeader(packet, typed);
    // The version least significant byte first; receivers do not test it.
    WriteU32(packet + 11, __builtin_bswap32(kLibraryVersion));
    packet[15] = reason;
    return kDisconnectSize;
}

size_t WritePing(uint8_t* packet, const SystemHeader& header, const PingFields& ping)
{
    SystemHeader typed = header;
    typed.type = kPacketPing;
    WriteSystemHeader(packet, typed);
    WriteU32(packet + 11, ping.sentTime);
    WriteU32(packet + 15, ping.echoedTime);
    WriteU32(packet + 19, ping.holdTime);
    packet[23] = ping.overflowDrop;
    packet[24] = ping.networkDrop;
    packet[25] = ping.addresseeToken[1];
    packet[26] = ping.addresseeToken[0];
    return kPingSize;
}

size_t WriteRelayConnect(uint8_t* packet, const uint8_t networkId[8], const uint8_t sourceId[8], uint16_t nodeId,
                         uint16_t connectionId)
{
    WriteU16(packet, 0);
    packet[2] = kPacketRelayConnect;
    const uint8_t marker[4] = {0x00, 0x01, 0x01, 0x00};
    std::memcpy(packet + 3, marker, 4);
    std::memcpy(packet + 7, networkId, 8);
    std::memcpy(packet + 15, sourceId, 8);
    WriteU16(packet + 23, nodeId);
    WriteU16(packet + 25, connectionId);
    return kRelayConnectSize;
}

namespace {
size_t WriteNodePacket(uint8_t* packet, uint8_t type, uint16_t nodeId)
{
    WriteU16(packet, 0);
    packet[2] = type;
    WriteU16(packet + 3, nodeId);
    return 5;
}
} // namespace

size_t WriteRelayDisconnect(uint8_t* packet, uint16_t nodeId)
{
    return WriteNodePacket(packet, kPacketRelayDisconnect, nodeId);
}

size_t WriteRelayKeepAlive(uint8_t* packet, uint16_t nodeId)
{
    return WriteNodePacket(packet, kPacketRelayKeepAlive, nodeId);
}

size_t WriteBroadcast(uint8_t* packet, uint16_t port, uint32_t key, uint32_t version, uint32_t subversion,
                      const uint8_t* payload, size_t payloadLength)
{
    WriteU16(packet, 0);
    packet[2] = kPacketBroadcast;
    WriteU16(packet + 3, port);
    WriteU32(packet + 5, key);
    std::memset(packet + 9, 0, 32);
    WriteU32(packet + 41, version);
    WriteU32(packet + 45, subversion);
    if (payloadLength)
        std::memcpy(packet + kBroadcastHeaderSize, payload, payloadLength);
    return kBroadcastHeaderSize + payloadLength;
}

size_t AckFieldSize(uint32_t ackWidth)
{
    return ackWidth == 0 ? 0 : ackWidth == 1 ? 6 : 10;
}

size_t WriteUserHeader(uint8_t* packet, uint16_t addresseeId, uint16_t packetId, const uint8_t token[2],
                       uint32_t ackWidth, uint16_t lastReliableId, uint64_t ackMask)
{
    WriteU16(packet, addresseeId);
    WriteU16(packet + 2, packetId);
    packet[4] = token[0];
    packet[5] = token[1];
    if (ackWidth == 0)
        return kUserHeaderSize;
    WriteU16(packet + 6, lastReliableId);
    if (ackWidth == 1) {
        WriteU32(packet + 8, static_cast<uint32_t>(ackMask));
        return kUserHeaderSize + 6;
    }
    for (int i = 0; i < 8; ++i)
        packet[8 + i] = static_cast<uint8_t>(ackMask >> (8 * i));
    return kUserHeaderSize + 10;
}

size_t WriteMessageHeader(uint8_t* message, uint8_t channelId, uint8_t qosBits, uint16_t totalLength, bool combined,
                          uint16_t reliableId, uint8_t fragmentGroup, uint8_t fragmentIndex, uint8_t fragmentCount,
                          uint8_t sequence)
{
    message[0] = channelId;
    WriteU16(message + 1, static_cast<uint16_t>((totalLength & 0x7FFF) | (combined ? 0x8000 : 0)));
    size_t size = 3;
    if (qosBits & kQosReliable) {
        WriteU16(message + size, reliableId);
        size += 2;
    }
    if (qosBits & kQosFragmented) {
        message[size++] = fragmentGroup;
        message[size++] = fragmentIndex;
        message[size++] = fragmentCount;
    } else if (qosBits & (kQosSequenced | kQosNewestState)) {
        message[size++] = sequence;
    }
    return size;
}

} // namespace onet
