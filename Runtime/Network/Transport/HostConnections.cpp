// The life of a connection of a UDP host: claiming a slot, the connect handshake, accepting requests, pings with
// round-trip time, clock offset and flow control, time-outs and disconnection.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/TransportTime.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace onet {

void TransportReport(unsigned int mode, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const EngineString text = FormatStringV(format, args);
    va_end(args);
    ReportMessage(text.c_str(), 0, "", 0, mode);
}

namespace {
constexpr uint32_t kClosedReceiveLead = 1500;

bool IsLiveSlot(int32_t state)
{
    return state == kSlotConnectRequested || state == kSlotConnected || state == kSlotReported ||
           state == kSlotAccepted;
}
} // namespace

const FrozenConnectionConfig& HostEngine::ConfigOf(const TransportConnection& connection) const
{
    const FrozenConnectionConfig* config = m_Slots[connection.localId].config;
    return config ? *config : m_Topology.DefaultConfig;
}

void HostEngine::ResetConnection(TransportConnection& connection)
{
    const ConnectionConfig& config = ConfigOf(connection).Config;
    connection.remoteId = 0;
    connection.remoteTokenKnown = false;
    std::memset(connection.remoteToken, 0, sizeof(connection.remoteToken));
    const uint16_t token = static_cast<uint16_t>(TransportToken());
    WriteU16(connection.ownToken, token);
    connection.window = PacketIdWindow();
    connection.peerAckId = 0;
    connection.peerAckMask = 0;
    connection.receivedBytes = 0;
    connection.overflowBytes = 0;
    connection.lastReceive = m_Now - kClosedReceiveLead;
    connection.remoteSendTime = 0;
    connection.arrivalTime = 0;
    connection.sendInterval = config.MinUpdateTimeout ? config.MinUpdateTimeout : kDefaultMinUpdateTimeout;
    connection.reducedPings = 32;
    connection.attemptsLeft = config.MaxConnectionAttempt;
    connection.intervalSent = 0;
    connection.intervalReceived = 0;
    connection.intervalExpected = 0;
    connection.intervalLost = 0;
    connection.ownOverflowDrop = 0;
    connection.ownNetworkDrop = 0;
    connection.peerOverflowDrop = 0;
    connection.peerNetworkDrop = 0;
    connection.rtt.store(0, std::memory_order_relaxed);
    connection.smallestRtt.store(kNoRoundTrip, std::memory_order_relaxed);
    connection.clockOffset.store(0, std::memory_order_relaxed);
    connection.lastSentCount.store(0, std::memory_order_relaxed);
    connection.lastReceivedCount.store(0, std::memory_order_relaxed);
    connection.lostSinceConnect.store(0, std::memory_order_relaxed);
    connection.relayMode = kRelayDirect;
    connection.relayAttempts = config.MaxConnectionAttempt;
    connection.relayAddress = 0;
    connection.relaySlot = 0;
    connection.nodeId = 0;
    std::memset(connection.networkId, 0, sizeof(connection.networkId));
    std::memset(connection.sourceId, 0, sizeof(connection.sourceId));
    if (connection.traffic)
        connection.traffic->bucketRate = connection.traffic->bucketSize = connection.traffic->bucketTokens = 0;
}

// --- The script side ---

uint16_t HostEngine::ClaimSlot(uint16_t exceptionId, uint8_t& error)
{
    const uint32_t special = static_cast<uint32_t>(m_Topology.SpecialConfigs.size());
    if (exceptionId != 0) {
        if (exceptionId > special) {
            TransportReport(kReportError, "connection Id {%d} greater then registered amount of connection exceptions",
                            exceptionId);
            error = ErrBadOperation;
            return 0;
        }
        int32_t expected = kSlotFree;
        if (!m_Slots[exceptionId].state.compare_exchange_strong(expected, 0, std::memory_order_seq_cst)) {
            TransportReport(kReportError, " Connection {%d} has been already in use", exceptionId);
            error = ErrBadOperation;
            return 0;
        }
        return exceptionId;
    }
    for (uint32_t id = special + 1; id < m_Topology.SlotCount; ++id) {
        int32_t expected = kSlotFree;
        if (m_Slots[id].state.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
            return static_cast<uint16_t>(id);
    }
    TransportReport(kReportWarning, "No free connection");
    error = ErrNoResources;
    return 0;
}

int HostEngine::ResolvePeer(const char* address, uint16_t port, sockaddr_storage& peer, uint8_t& error)
{
    if (!address || !*address) {
        TransportReport(kReportError, "Wrong ip address {} or port {%d}", port);
        error = ErrBadOperation;
        return 0;
    }
    const int family = m_Socket ? m_Socket->GetFamily() : kFamilyIPv4;
    const int length = ResolveAddress(address, port, reinterpret_cast<sockaddr*>(&peer), sizeof(peer), family);
    if (length <= 0) {
        TransportReport(kReportError, "Wrong ip address {%s} or port {%d}", address, port);
        error = ErrBadOperation;
        return 0;
    }
    return length;
}

uint16_t HostEngine::Connect(const char* address, uint16_t port, uint16_t exceptionId, uint8_t& error)
{
    sockaddr_storage peer{};
    const int length = ResolvePeer(address, port, peer, error);
    if (length <= 0)
        return 0;
    return RequestConnection(reinterpret_cast<const sockaddr*>(&peer), static_cast<socklen_t>(length), exceptionId,
                             error);
}

uint16_t HostEngine::ConnectEndPoint(const sockaddr* address, int length, uint16_t exceptionId, uint8_t& error)
{
    if (!address || length <= 0 || static_cast<size_t>(length) > sizeof(sockaddr_storage) ||
        (address->sa_family != AF_INET && address->sa_family != AF_INET6)) {
        TransportReport(kReportWarning, "Invalid sockaddr object");
        error = ErrBadOperation;
        return 0;
    }
    return RequestConnection(address, static_cast<socklen_t>(length), exceptionId, error);
}

uint16_t HostEngine::RequestConnection(const sockaddr* address, socklen_t length, uint16_t exceptionId, uint8_t& error,
                                       bool publish)
{
    const uint16_t id = ClaimSlot(exceptionId, error);
    if (!id)
        return 0;
    TransportConnection& connection = m_Connections[id];
    std::memset(&connection.peer, 0, sizeof(connection.peer));
    std::memcpy(&connection.peer, address, length);
    connection.peerLength = length;
    connection.ipOverhead = address->sa_family == AF_INET6 ? 40 : 20;
    if (publish)
        m_Slots[id].state.store(kSlotConnectRequested, std::memory_order_seq_cst);
    return id;
}

bool HostEngine::Disconnect(uint16_t connectionId, uint8_t& error)
{
    int32_t expected = kSlotReported;
    if (connectionId == 0 || connectionId >= m_Topology.SlotCount ||
        !m_Slots[connectionId].state.compare_exchange_strong(expected, kSlotDisconnectRequested,
                                                             std::memory_order_seq_cst)) {
        error = ErrBadConnection;
        return false;
    }
    return true;
}

TransportConnection* HostEngine::ReportedConnection(uint16_t connectionId, uint8_t& error)
{
    if (connectionId == 0 || connectionId >= m_Topology.SlotCount ||
        m_Slots[connectionId].state.load(std::memory_order_seq_cst) != kSlotReported) {
        error = ErrBadConnection;
        return nullptr;
    }
    return &m_Connections[connectionId];
}

uint32_t HostEngine::GetRemoteDelayTimeMS(uint16_t connectionId, uint32_t remoteTime, uint8_t& error)
{
    TransportConnection* connection = ReportedConnection(connectionId, error);
    if (!connection)
        return 0;
    if (connection->smallestRtt.load(std::memory_order_relaxed) == kNoRoundTrip) {
        error = ErrBadOperation;
        return 0;
    }
    const uint32_t delay = TransportTime() - remoteTime - connection->clockOffset.load(std::memory_order_relaxed);
    return static_cast<int32_t>(delay) > 0 ? delay : 0;
}

// --- The network side ---

SystemHeader HostEngine::HeaderFor(TransportConnection& connection, uint8_t type)
{
    SystemHeader header{};
    header.type = type;
    header.packetId = ++connection.packetCounter;
    std::memcpy(header.token, connection.ownToken, 2);
    header.senderId = connection.localId;
    header.addresseeId = connection.remoteId;
    return header;
}

bool HostEngine::SendToPeer(TransportConnection& connection, const uint8_t* data, size_t length)
{
    if (!m_Socket || connection.peerLength == 0)
        return false;
    ++connection.intervalSent;
    const sockaddr* peer = reinterpret_cast<const sockaddr*>(&connection.peer);
    if (connection.relayMode != kRelayRelayed)
        return SendTo(*m_Socket, data, static_cast<int>(length), peer, connection.peerLength);
    // Through the relay: its prefix names where the packet goes.
    uint8_t prefixed[kRelayPrefixSize + 2048];
    if (length > sizeof(prefixed) - kRelayPrefixSize)
        return false;
    WriteU16(prefixed, connection.relayAddress);
    WriteU16(prefixed + 2, connection.relaySlot);
    std::memcpy(prefixed + kRelayPrefixSize, data, length);
    return SendTo(*m_Socket, prefixed, static_cast<int>(length + kRelayPrefixSize), peer, connection.peerLength);
}

void HostEngine::Update(uint32_t now)
{
    m_Now = now;
    // The wheel catches up first, so that what the packets below arm counts from now.
    m_Timers.Tick(now, *this);
    ProcessConnectRequests();
    ProcessDisconnects();
    ProcessPings();
    ReleaseSystemPackets();
    UpdateHostRelay();
    // Round-robin from the slot after the last one visited, so no connection always sends first.
    const uint32_t slots = m_Topology.SlotCount;
    for (uint32_t step = 1; step <= slots; ++step) {
        const uint32_t id = (m_PumpCursor + step) % slots;
        if (id == 0)
            continue;
        TransportConnection& connection = m_Connections[id];
        const int32_t state = m_Slots[id].state.load(std::memory_order_seq_cst);
        if (state == kSlotDisconnectRequested) {
            SendDisconnect(connection, kDisconnectNormal);
            CloseConnection(connection, ErrOk);
        } else if (state == kSlotConnectRequested && !connection.timer.IsListed()) {
            // Messages a script queued on the slot's previous connection go now.
            ReleaseTraffic(connection);
            Attempt(connection);
        } else if (state == kSlotReported && connection.traffic) {
            Pump(connection);
        }
    }
    if (slots > 1)
        m_PumpCursor = (m_PumpCursor + 1) % slots;
}

void HostEngine::Attempt(TransportConnection& connection)
{
    if (connection.relayMode == kRelayWaiting) {
        AttemptRelay(connection);
        return;
    }
    const FrozenConnectionConfig& config = ConfigOf(connection);
    if (connection.attemptsLeft > 0)
        --connection.attemptsLeft;
    if (connection.attemptsLeft == 0) {
        PrintToLog("Log: cannot connect after %d attempt address {%s}\n", config.Config.MaxConnectionAttempt,
                   AddressToText(reinterpret_cast<const sockaddr*>(&connection.peer), connection.peerLength).c_str());
        CloseConnection(connection, ErrTimeout);
        return;
    }
    uint8_t packet[kConnectRequestRelaySize];
    const size_t length =
        connection.relayMode == kRelayRelayed
            ? WriteConnectRequestRelay(packet, HeaderFor(connection, kPacketConnectRequestRelay), config.Checksum,
                                       connection.relayAddress, connection.relaySlot, connection.networkId)
            : WriteConnectRequest(packet, HeaderFor(connection, kPacketConnectRequest), config.Checksum);
    SendToPeer(connection, packet, length);
    m_Timers.AddConnection(connection.timer, config.Config.ConnectTimeout, m_Now);
}

void HostEngine::OnConnectAttempt(TimerLink& link)
{
    TransportConnection& connection = m_Connections[link.id];
    if (m_Slots[link.id].state.load(std::memory_order_seq_cst) == kSlotConnectRequested)
        Attempt(connection);
}

void HostEngine::SendDisconnect(TransportConnection& connection, DisconnectReason reason)
{
    uint8_t packet[kDisconnectSize];
    const size_t length = WriteDisconnect(packet, HeaderFor(connection, kPacketDisconnect), reason);
    SendToPeer(connection, packet, length);
}

void HostEngine::SendRefusal(const PacketBuffer& request, DisconnectReason reason)
{
    if (!m_Socket)
        return;
    const uint8_t* data = request.Data();
    SystemHeader header{};
    header.addresseeId = ReadU16(data + 7);
    uint8_t packet[kRelayPrefixSize + kDisconnectSize];
    size_t at = 0;
    // A request that came through a relay is answered through it, to the requester's side.
    if (data[2] == kPacketConnectRequestRelay && request.length >= kConnectRequestRelaySize) {
        WriteU16(packet, ReadU16(data + 21));
        WriteU16(packet + 2, ReadU16(data + 19));
        at = kRelayPrefixSize;
    }
    const size_t length = at + WriteDisconnect(packet + at, header, reason);
    SendTo(*m_Socket, packet, static_cast<int>(length), reinterpret_cast<const sockaddr*>(&request.address),
           request.addressLength);
}

void HostEngine::ProcessConnectRequests()
{
    const uint32_t special = static_cast<uint32_t>(m_Topology.SpecialConfigs.size());
    for (PacketBuffer* request : m_System.connectRequests) {
        const uint8_t* data = request->Data();
        const bool relayed = data[2] == kPacketConnectRequestRelay;
        if (request->length < (relayed ? kConnectRequestRelaySize : kConnectRequestSize)) {
            PrintToLog("Warning: received connection request is too short, possible hack attack\n");
            continue;
        }
        const uint16_t remoteId = ReadU16(data + 7);
        // A repeated request of a peer already accepted (its answer may still be on its way) claims no second slot.
        bool repeated = false;
        for (uint32_t id = special + 1; id < m_Topology.SlotCount && !repeated; ++id) {
            const TransportConnection& known = m_Connections[id];
            repeated = IsLiveSlot(m_Slots[id].state.load(std::memory_order_seq_cst)) && known.remoteTokenKnown &&
                       known.remoteId == remoteId && std::memcmp(known.remoteToken, data + 5, 2) == 0 &&
                       known.peerLength == request->addressLength &&
                       std::memcmp(&known.peer, &request->address, request->addressLength) == 0;
        }
        if (repeated)
            continue;
        uint16_t id = 0;
        for (uint32_t slot = special + 1; slot < m_Topology.SlotCount && !id; ++slot) {
            int32_t expected = kSlotFree;
            if (m_Slots[slot].state.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
                id = static_cast<uint16_t>(slot);
        }
        if (!id) {
            PrintToLog("Warning: no free slot for incoming connection\n");
            continue;
        }
        const FrozenConnectionConfig& config = *m_Slots[id].config;
        DisconnectReason refusal = kDisconnectNormal;
        if (ReadU32(data + 15) != config.Checksum)
            refusal = kDisconnectConfigMismatch;
        else if (ReadU32(data + 11) != kLibraryVersion)
            refusal = kDisconnectVersionMismatch;
        if (refusal != kDisconnectNormal) {
            m_Slots[id].state.store(kSlotFree, std::memory_order_seq_cst);
            SendRefusal(*request, refusal);
            continue;
        }
        TransportConnection& connection = m_Connections[id];
        ReleaseTraffic(connection);
        connection.lastReceive = m_Now;
        std::memcpy(&connection.peer, &request->address, sizeof(connection.peer));
        connection.peerLength = request->addressLength;
        connection.ipOverhead = request->address.ss_family == AF_INET6 ? 40 : 20;
        if (relayed) {
            connection.relayMode = kRelayRelayed;
            connection.relayAddress = ReadU16(data + 21);
            connection.relaySlot = ReadU16(data + 19);
            std::memcpy(connection.networkId, data + 23, 8);
        }
        connection.remoteId = remoteId;
        std::memcpy(connection.remoteToken, data + 5, 2);
        connection.remoteTokenKnown = true;
        SendPing(connection);
        if (!connection.timer.IsListed())
            m_Timers.AddPing(connection.timer, config.Config.MinUpdateTimeout, m_Now);
        m_Slots[id].state.store(kSlotAccepted, std::memory_order_seq_cst);
    }
}

void HostEngine::ProcessDisconnects()
{
    for (PacketBuffer* packet : m_System.disconnects) {
        const uint8_t* data = packet->Data();
        const uint16_t id = ReadU16(data + 9);
        if (!IsLiveSlot(m_Slots[id].state.load(std::memory_order_seq_cst)))
            continue;
        if (packet->length < kDisconnectSize) {
            PrintToLog("Warning: received disconnect packet is too short, possible hack attack\n");
            continue;
        }
        TransportError error = ErrOk;
        switch (data[15]) {
        case kDisconnectNormal:
            break;
        case kDisconnectNoResources:
            PrintToLog("Log: Connected peer has not got free resources\n");
            error = ErrNoResources;
            break;
        case kDisconnectVersionMismatch:
            PrintToLog("Log: Library version mismatch\n");
            error = ErrVersionMismatch;
            break;
        case kDisconnectConfigMismatch:
            PrintToLog("Log: Channel configuration mismatch\n");
            error = ErrConfigMismatch;
            break;
        default:
            PrintToLog("Error: Hack attack in disconnect packet\n");
            error = ErrMalformed;
            break;
        }
        CloseConnection(m_Connections[id], error);
    }
}

void HostEngine::ProcessPings()
{
    for (PacketBuffer* packet : m_System.pings) {
        const uint8_t* ping = packet->Data();
        const uint16_t id = ReadU16(ping + 9);
        if (!IsLiveSlot(m_Slots[id].state.load(std::memory_order_seq_cst)))
            continue;
        ProcessPing(m_Connections[id], ping);
    }
}

void HostEngine::ProcessPing(TransportConnection& connection, const uint8_t* ping)
{
    // The addressee's token comes back with its bytes swapped.
    if (ping[25] != connection.ownToken[1] || ping[26] != connection.ownToken[0])
        return;
    ConnectionSlot& slot = m_Slots[connection.localId];
    const FrozenConnectionConfig& config = ConfigOf(connection);
    connection.remoteSendTime = ReadU32(ping + 11);
    connection.arrivalTime = m_Now;
    const uint32_t echoed = ReadU32(ping + 15);
    if (echoed != 0) {
        const uint32_t held = ReadU32(ping + 19);
        const uint32_t elapsed = connection.arrivalTime - echoed;
        const uint32_t sample = held < elapsed ? elapsed - held : 0;
        const uint32_t rtt = connection.rtt.load(std::memory_order_relaxed);
        connection.rtt.store(static_cast<uint32_t>(0.875 * rtt + 0.125 * sample), std::memory_order_relaxed);
        if (sample <= connection.smallestRtt.load(std::memory_order_relaxed)) {
            connection.smallestRtt.store(sample, std::memory_order_relaxed);
            connection.clockOffset.store(connection.arrivalTime - sample / 2 - connection.remoteSendTime,
                                         std::memory_order_relaxed);
        }
    }
    const int32_t state = slot.state.load(std::memory_order_seq_cst);
    if (state == kSlotConnectRequested || state == kSlotAccepted) {
        CompleteByPing(connection, ping);
        return;
    }
    connection.peerOverflowDrop = ping[23];
    connection.peerNetworkDrop = ping[24];
    AdaptInterval(connection, config);
}

void HostEngine::CompleteByPing(TransportConnection& connection, const uint8_t* ping)
{
    m_Timers.Remove(connection.timer);
    if (!connection.remoteTokenKnown) {
        connection.remoteId = ReadU16(ping + 7);
        std::memcpy(connection.remoteToken, ping + 5, 2);
        connection.remoteTokenKnown = true;
    }
    SendPing(connection);
    m_Timers.AddPing(connection.timer, ConfigOf(connection).Config.ReducedPingTimeout, m_Now);
    connection.window.Start(ReadU16(ping + 3));
    StartTraffic(connection);
    m_Slots[connection.localId].state.store(kSlotConnected, std::memory_order_seq_cst);
    QueueConnectionEvent(connection.localId);
}

void HostEngine::AdaptInterval(TransportConnection& connection, const FrozenConnectionConfig& config)
{
    const ConnectionConfig& values = config.Config;
    const uint32_t interval = connection.sendInterval;
    if (connection.peerOverflowDrop > values.OverflowDropThreshold ||
        connection.peerNetworkDrop > values.NetworkDropThreshold) {
        const uint32_t stretched = static_cast<uint32_t>(interval * 1.125);
        connection.sendInterval = stretched == interval ? interval * 2 : stretched;
    } else {
        connection.sendInterval = std::max(static_cast<uint32_t>(interval * 0.875), values.MinUpdateTimeout);
    }
    if (connection.sendInterval > values.DisconnectTimeout)
        CloseConnection(connection, ErrTimeout);
}

void HostEngine::SendPing(TransportConnection& connection)
{
    // The interval's figures close before the ping reports them.
    if (connection.receivedBytes)
        connection.ownOverflowDrop = static_cast<uint8_t>(
            std::min<uint64_t>(100, uint64_t{connection.overflowBytes} * 100 / connection.receivedBytes));
    // Jumps count -1 lost each: a negative balance is no loss.
    const int32_t lost = static_cast<int32_t>(connection.intervalLost);
    if (connection.intervalExpected > 100)
        connection.ownNetworkDrop = static_cast<uint8_t>(
            std::min<uint64_t>(100, uint64_t(lost > 0 ? lost : 0) * 100 / connection.intervalExpected));
    connection.lastSentCount.store(connection.intervalSent, std::memory_order_relaxed);
    connection.lastReceivedCount.store(connection.intervalReceived, std::memory_order_relaxed);
    connection.intervalSent = 0;
    connection.intervalReceived = 0;
    connection.receivedBytes = 0;
    connection.overflowBytes = 0;
    connection.intervalExpected = 0;
    connection.intervalLost = 0;

    PingFields fields{};
    fields.sentTime = m_Now;
    fields.echoedTime = connection.remoteSendTime;
    fields.holdTime = connection.remoteSendTime ? m_Now - connection.arrivalTime : 0;
    fields.overflowDrop = connection.ownOverflowDrop;
    fields.networkDrop = connection.ownNetworkDrop;
    std::memcpy(fields.addresseeToken, connection.remoteToken, 2);
    uint8_t packet[kPingSize];
    const size_t length = WritePing(packet, HeaderFor(connection, kPacketPing), fields);
    SendToPeer(connection, packet, length);
}

void HostEngine::OnPing(TimerLink& link)
{
    TransportConnection& connection = m_Connections[link.id];
    const int32_t state = m_Slots[link.id].state.load(std::memory_order_seq_cst);
    if (!IsLiveSlot(state))
        return;
    const ConnectionConfig& config = ConfigOf(connection).Config;
    if (IsTimeAfter(m_Now, connection.lastReceive + config.DisconnectTimeout) ||
        config.DisconnectTimeout < connection.rtt.load(std::memory_order_relaxed)) {
        PrintToLog("Log: connection {%d} has been disconnected by timeout; address {%s}\n", connection.localId,
                   AddressToText(reinterpret_cast<const sockaddr*>(&connection.peer), connection.peerLength).c_str());
        CloseConnection(connection, ErrTimeout);
        return;
    }
    SendPing(connection);
    bool reduced = state == kSlotAccepted;
    if (!reduced && connection.reducedPings > 0) {
        --connection.reducedPings;
        reduced = true;
    }
    m_Timers.AddPing(connection.timer, reduced ? config.ReducedPingTimeout : config.PingTimeout, m_Now);
}

} // namespace onet
