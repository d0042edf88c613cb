// Relays: connections that reach their peer through a relay server (the relay's answer, then a connect request
// behind the relay prefix), and a host's own registration with a relay (requests, keep-alives, disconnection).
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/TransportLibrary.h"
#include "Runtime/Network/Transport/TransportTime.h"

#include <algorithm>
#include <cstring>

namespace onet {

namespace {
// Ids travel as stored: least significant byte first.
void StoreId(uint8_t to[8], uint64_t id)
{
    for (int i = 0; i < 8; ++i)
        to[i] = static_cast<uint8_t>(id >> (8 * i));
}

uint64_t LoadId(const uint8_t* from)
{
    uint64_t id = 0;
    for (int i = 7; i >= 0; --i)
        id = (id << 8) | from[i];
    return id;
}

bool SameAddress(const sockaddr_storage& a, socklen_t aLength, const sockaddr_storage& b, socklen_t bLength)
{
    return aLength == bLength && aLength > 0 && std::memcmp(&a, &b, aLength) == 0;
}
} // namespace

uint16_t HostEngine::ConnectToNetworkPeer(const char* relayAddress, uint16_t port, uint16_t exceptionId,
                                          uint16_t relaySlot, uint64_t networkId, uint64_t sourceId, uint16_t nodeId,
                                          uint32_t bytesPerSecond, float bucketSizeFactor, uint8_t& error)
{
    sockaddr_storage relay{};
    const int length = ResolvePeer(relayAddress, port, relay, error);
    if (length <= 0)
        return 0;
    const uint16_t id = RequestConnection(reinterpret_cast<const sockaddr*>(&relay), static_cast<socklen_t>(length),
                                          exceptionId, error, false);
    if (!id)
        return 0;
    TransportConnection& connection = m_Connections[id];
    StoreId(connection.networkId, networkId);
    StoreId(connection.sourceId, sourceId);
    connection.nodeId = nodeId;
    connection.relaySlot = relaySlot;
    connection.relayMode = kRelayWaiting;
    connection.relayAttempts = ConfigOf(connection).Config.MaxConnectionAttempt;
    if (connection.traffic) {
        const float factor = std::max(bucketSizeFactor, 1.0f);
        connection.traffic->bucketRate = bytesPerSecond;
        connection.traffic->bucketSize =
            static_cast<uint32_t>(std::min<double>(static_cast<double>(bytesPerSecond) * factor, 4294967295.0));
    }
    m_Slots[id].state.store(kSlotConnectRequested, std::memory_order_seq_cst);
    return id;
}

bool HostEngine::ConnectAsNetworkHost(const char* relayAddress, uint16_t port, uint64_t networkId, uint64_t sourceId,
                                      uint16_t nodeId, uint8_t& error)
{
    const int32_t state = m_Relay.state.load(std::memory_order_seq_cst);
    if (state != kHostRelayIdle) {
        TransportReport(kReportWarning, "Network host has been already existed state={%d}", state);
        error = ErrNoResources;
        return false;
    }
    sockaddr_storage relay{};
    const int family = m_Socket ? m_Socket->GetFamily() : kFamilyIPv4;
    const int length =
        relayAddress && *relayAddress
            ? ResolveAddress(relayAddress, port, reinterpret_cast<sockaddr*>(&relay), sizeof(relay), family)
            : -1;
    if (length <= 0) {
        error = ErrBadOperation;
        return false;
    }
    m_Relay.address = relay;
    m_Relay.addressLength = static_cast<socklen_t>(length);
    StoreId(m_Relay.networkId, networkId);
    StoreId(m_Relay.sourceId, sourceId);
    m_Relay.nodeId = nodeId;
    m_Relay.attempts = m_Topology.DefaultConfig.Config.MaxConnectionAttempt;
    m_Relay.lastRequest = TransportTime() - m_Topology.DefaultConfig.Config.RelayRetryInterval;
    m_Relay.state.store(kHostRelayRequesting, std::memory_order_seq_cst);
    return true;
}

void HostEngine::DisconnectNetworkHost(uint8_t& error)
{
    int32_t expected = kHostRelayReported;
    if (m_Relay.state.compare_exchange_strong(expected, kHostRelayDisconnectRequested, std::memory_order_seq_cst))
        return;
    TransportReport(kReportWarning, "Host in the wrong state {%d}", expected);
    error = ErrBadOperation;
    m_Relay.state.store(kHostRelayDisconnectRequested, std::memory_order_seq_cst);
}

int32_t HostEngine::ReceiveRelayEventFromHost()
{
    int32_t expected = kHostRelayConnected;
    if (m_Relay.state.compare_exchange_strong(expected, kHostRelayReported, std::memory_order_seq_cst))
        return EventConnect;
    if (expected == kHostRelayClosed) {
        m_Relay.attempts = m_Topology.DefaultConfig.Config.MaxConnectionAttempt;
        m_Relay.nodeId = 0;
        m_Relay.state.store(kHostRelayIdle, std::memory_order_seq_cst);
        return EventDisconnect;
    }
    return EventNothing;
}

// --- The network side ---

void HostEngine::SendToRelay(const uint8_t* data, size_t length)
{
    if (m_Socket && m_Relay.addressLength)
        SendTo(*m_Socket, data, static_cast<int>(length), reinterpret_cast<const sockaddr*>(&m_Relay.address),
               m_Relay.addressLength);
}

void HostEngine::UpdateHostRelay()
{
    const ConnectionConfig& config = m_Topology.DefaultConfig.Config;
    uint8_t packet[kRelayConnectSize];
    switch (m_Relay.state.load(std::memory_order_seq_cst)) {
    case kHostRelayRequesting:
        if (static_cast<uint32_t>(m_Now - m_Relay.lastRequest) <= config.RelayRetryInterval)
            break;
        if (m_Relay.attempts > 0)
            --m_Relay.attempts;
        if (m_Relay.attempts == 0) {
            m_Relay.state.store(kHostRelayClosed, std::memory_order_seq_cst);
            break;
        }
        m_Relay.lastRequest = m_Now;
        SendToRelay(packet, WriteRelayConnect(packet, m_Relay.networkId, m_Relay.sourceId, m_Relay.nodeId, 0));
        break;
    case kHostRelayConnected:
    case kHostRelayReported:
        if (static_cast<uint32_t>(m_Now - m_Relay.lastKeepAlive) < config.RelayKeepAliveInterval)
            break;
        m_Relay.lastKeepAlive = m_Now;
        SendToRelay(packet, WriteRelayKeepAlive(packet, m_Relay.nodeId));
        break;
    case kHostRelayDisconnectRequested:
        if (m_Relay.nodeId != 0)
            SendToRelay(packet, WriteRelayDisconnect(packet, m_Relay.nodeId));
        m_Relay.state.store(kHostRelayClosed, std::memory_order_seq_cst);
        break;
    default:
        break;
    }
}

void HostEngine::AttemptRelay(TransportConnection& connection)
{
    const ConnectionConfig& config = ConfigOf(connection).Config;
    if (connection.relayAttempts > 0)
        --connection.relayAttempts;
    if (connection.relayAttempts == 0) {
        PrintToLog("Log: cannot connect to relay server after %d attempt to address {%s}\n",
                   config.MaxConnectionAttempt,
                   AddressToText(reinterpret_cast<const sockaddr*>(&connection.peer), connection.peerLength).c_str());
        CloseConnection(connection, ErrTimeout);
        return;
    }
    uint8_t packet[kRelayConnectSize];
    const size_t length =
        WriteRelayConnect(packet, connection.networkId, connection.sourceId, connection.nodeId, connection.localId);
    SendToPeer(connection, packet, length);
    m_Timers.AddConnection(connection.timer, config.RelayRetryInterval, m_Now);
}

void HostEngine::ReadRelayReply(PacketBuffer& packet)
{
    const uint8_t* data = packet.Data();
    if (packet.length != kRelayReplySize) {
        PrintToLog("Log: malformed connection packet from relay come in\n");
        return;
    }
    const uint16_t id = ReadU16(data + 4);
    const uint8_t code = data[3];
    if (id == 0) {
        // Only the relay the host registered with may answer for it.
        if (m_Relay.state.load(std::memory_order_seq_cst) != kHostRelayRequesting ||
            !SameAddress(packet.address, packet.addressLength, m_Relay.address, m_Relay.addressLength))
            return;
        if (code != 0) {
            PrintToLog("Error: host connection request failed with error code {%d}\n", code);
            m_Relay.state.store(kHostRelayClosed, std::memory_order_seq_cst);
        } else if (ReadU16(data + 6) == ReadU16(data + 8)) {
            m_Relay.nodeId = ReadU16(data + 6);
            m_Relay.lastKeepAlive = m_Now;
            m_Relay.state.store(kHostRelayConnected, std::memory_order_seq_cst);
        } else {
            PrintToLog("Error: host connection request failed host nodeid assignment\n");
            m_Relay.state.store(kHostRelayClosed, std::memory_order_seq_cst);
        }
        return;
    }
    if (id >= m_Topology.SlotCount) {
        PrintToLog("Log: malformed connection packet from relay come in, connection id is not in the allowed range\n");
        return;
    }
    TransportConnection& connection = m_Connections[id];
    const int32_t state = m_Slots[id].state.load(std::memory_order_seq_cst);
    // The connection's own relay answers for it; any other sender is ignored.
    if (!(state & (kSlotConnectRequested | kSlotConnected | 16)) ||
        !SameAddress(packet.address, packet.addressLength, connection.peer, connection.peerLength))
        return;
    if (code != 0) {
        PrintToLog("Error: relay connection request for connection {%d} failed with error code {%d}\n", id, code);
        CloseConnection(connection, ErrNoResources);
        return;
    }
    if (connection.relayMode == kRelayWaiting) {
        connection.relayAddress = ReadU16(data + 8);
        if (connection.relaySlot == 0)
            connection.relaySlot = ReadU16(data + 6);
        connection.relayMode = kRelayRelayed;
        // The connect request goes at the next cycle, not a retry interval later.
        m_Timers.Remove(connection.timer);
    } else if (connection.relayMode != kRelayRelayed) {
        PrintToLog("Error: receive relay packet for connection {%d} which in the wrong state {%d}\n", id,
                   connection.relayMode);
    }
}

void HostEngine::ReadRelayDisconnect(PacketBuffer& packet)
{
    if (packet.length != kRelayDisconnectReceivedSize) {
        PrintToLog("Log: malformed disconnection packet from relay come in\n");
        return;
    }
    if (!SameAddress(packet.address, packet.addressLength, m_Relay.address, m_Relay.addressLength))
        return;
    const int32_t state = m_Relay.state.load(std::memory_order_seq_cst);
    if (state != kHostRelayConnected && state != kHostRelayReported) {
        PrintToLog("Log: host has been already disconnected\n");
        return;
    }
    const uint64_t received = LoadId(packet.Data() + 3);
    const uint64_t own = LoadId(m_Relay.networkId);
    if (received != own) {
        PrintToLog("Log: disconnection packet for network {%llX} doesn't match host network {%llX}\n",
                   static_cast<unsigned long long>(received), static_cast<unsigned long long>(own));
        return;
    }
    m_Relay.state.store(kHostRelayClosed, std::memory_order_seq_cst);
}

// --- The library's calls ---

uint16_t TransportLibrary::ConnectToNetworkPeer(int hostId, const char* relayAddress, uint16_t port,
                                                uint16_t exceptionId, uint16_t relaySlot, uint64_t networkId,
                                                uint64_t sourceId, uint16_t nodeId, uint32_t bytesPerSecond,
                                                float bucketSizeFactor, uint8_t& error)
{
    HostEngine* host = CheckHost(hostId, error);
    return host ? host->ConnectToNetworkPeer(relayAddress, port, exceptionId, relaySlot, networkId, sourceId, nodeId,
                                             bytesPerSecond, bucketSizeFactor, error)
                : 0;
}

bool TransportLibrary::ConnectAsNetworkHost(int hostId, const char* relayAddress, uint16_t port, uint64_t networkId,
                                            uint64_t sourceId, uint16_t nodeId, uint8_t& error)
{
    HostEngine* host = CheckHost(hostId, error);
    return host && host->ConnectAsNetworkHost(relayAddress, port, networkId, sourceId, nodeId, error);
}

void TransportLibrary::DisconnectNetworkHost(int hostId, uint8_t& error)
{
    if (HostEngine* host = CheckHost(hostId, error))
        host->DisconnectNetworkHost(error);
}

int32_t TransportLibrary::ReceiveRelayEventFromHost(int hostId, uint8_t& error)
{
    HandOver();
    HostEngine* host = CheckHost(hostId, error);
    return host ? host->ReceiveRelayEventFromHost() : EventNothing;
}

} // namespace onet
