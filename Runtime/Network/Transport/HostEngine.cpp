#include "Runtime/Network/Transport/HostEngine.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Network/Transport/PacketFormats.h"
#include "Runtime/Network/Transport/TransportTime.h"

#include <cstddef>
#include <cstring>

namespace onet {

// Given-back events are chained through `link` in the place the block pool keeps its free-list link.
static_assert(offsetof(TransportEvent, link) == 0);

void PacketIdWindow::Start(uint16_t id)
{
    valid = true;
    last = id;
    mask = 0xFFFFFFFFu;
}

bool PacketIdWindow::Accept(uint16_t id)
{
    lost = 0;
    if (!valid) {
        valid = true;
        last = id;
        mask = 1;
        return true;
    }
    if (IsSerialNewer16(id, last)) {
        const uint16_t jump = static_cast<uint16_t>(id - last);
        // A longer jump is taken without moving the window, and counted as -1 lost.
        if (jump > 32) {
            lost = -1;
            return true;
        }
        lost = jump - 1;
        mask = jump == 32 ? 1u : (mask << jump) | 1u;
        last = id;
        return true;
    }
    const uint16_t back = static_cast<uint16_t>(last - id);
    if (back >= 32)
        return false;
    const uint32_t bit = 1u << back;
    if (mask & bit)
        return false;
    mask |= bit;
    return true;
}

HostEngine::HostEngine(const HostTopology& topology, uint16_t hostId, uint32_t salt, std::atomic<uint32_t>* incoming,
                       uint16_t maxPacketSize, uint32_t now)
    : m_Topology(FreezeTopology(topology)), m_HostId(hostId), m_Salt(salt), m_Incoming(incoming),
      m_MaxPacketSize(maxPacketSize), m_Slots(m_Topology.SlotCount), m_Connections(m_Topology.SlotCount),
      m_Timers(m_Topology.MinUpdateTimeout, m_Topology.MaxTimerInterval, now),
      m_ReceivedEvents("ReceivedEventBus", sizeof(TransportEvent), m_Topology.ReceivedPoolSize), m_Received(16),
      m_Now(now), m_SentEvents("SentEventBus", sizeof(TransportEvent), m_Topology.SentMessagePoolSize)
{
    for (uint32_t id = 0; id < m_Topology.SlotCount; ++id) {
        m_Slots[id].connectionId = static_cast<uint16_t>(id);
        m_Slots[id].config = m_Topology.SlotConfig(id);
        m_Connections[id].localId = static_cast<uint16_t>(id);
        m_Connections[id].timer.id = id;
        if (m_Slots[id].config)
            m_Connections[id].traffic = std::make_unique<ConnectionTraffic>(*m_Slots[id].config);
        ResetConnection(m_Connections[id]);
        ReleaseTraffic(m_Connections[id]);
    }
}

HostEngine::~HostEngine()
{
    if (m_Reading)
        ReleaseEvent(m_Reading);
    m_Reading = nullptr;
    for (TransportConnection& connection : m_Connections)
        ReleaseTraffic(connection);
    ReleaseSystemPackets();
    while (TransportEvent* event = m_Received.Pop())
        ReleaseEvent(event);
    FlushReleases();
}

bool HostEngine::OpenSocket(const char* address, uint16_t port)
{
    int family = kFamilyIPv4;
    const int handle = OpenBoundSocket(address, port, &family);
    if (handle == kInvalidSocket)
        return false;
    m_Socket = std::make_unique<UdpSocket>(handle, family);
    return m_Socket->IsUsable();
}

void HostEngine::ReleaseSystemPackets()
{
    for (std::vector<PacketBuffer*>* list : {&m_System.connectRequests, &m_System.disconnects, &m_System.pings}) {
        for (PacketBuffer* packet : *list)
            packet->Release();
        list->clear();
    }
}

void HostEngine::FlushReleases()
{
    if (m_PendingBuffer)
        m_PendingBuffer->Release(m_PendingReferences);
    m_PendingBuffer = nullptr;
    m_PendingReferences = 0;
    m_ReceivedEvents.GiveChain(m_PendingEvents, m_LastPendingEvent, m_PendingEventCount);
    m_PendingEvents = nullptr;
    m_LastPendingEvent = nullptr;
    m_PendingEventCount = 0;
}

void HostEngine::ReleaseEvent(TransportEvent* event)
{
    if (event->buffer) {
        if (event->buffer != m_PendingBuffer) {
            FlushReleases();
            m_PendingBuffer = event->buffer;
        }
        ++m_PendingReferences;
    }
    // The event's link is its block's first bytes: the given-back events form a chain the pool takes in one step.
    event->link = m_PendingEvents;
    if (!m_PendingEvents)
        m_LastPendingEvent = event;
    m_PendingEvents = event;
    ++m_PendingEventCount;
    if (m_Received.Count() == 0)
        FlushReleases();
}

int HostEngine::ReadSocket(BufferPool& pool, int budget)
{
    int read = 0;
    // Buffers smaller than a packet header (a MaxPacketSize below 6) could only ever hold rejected datagrams.
    if (pool.GetBlockSize() < kPacketBufferOverhead + kMinPacketLength)
        return 0;
    // What arrives now counts as received now (the last update's time may be a cycle old).
    m_Now = TransportTime();
    while (m_Socket && read < budget) {
        PacketBuffer* packet = TakePacketBuffer(pool);
        if (!packet)
            break;
        packet->addressLength = sizeof(packet->address);
        const int length = ReceiveFrom(*m_Socket, packet->Data(), packet->capacity,
                                       reinterpret_cast<sockaddr*>(&packet->address), &packet->addressLength);
        if (length <= 0) {
            packet->Release();
            break;
        }
        packet->length = static_cast<uint16_t>(length);
        ++read;
        ReadDatagram(*packet);
        packet->Release();
    }
    return read;
}

void HostEngine::ReadDatagram(PacketBuffer& packet)
{
    if (packet.length < kMinPacketLength) {
        PrintToLog("Warning: Received packet has size less than Packet header, possible hack attack\n");
        return;
    }
    const uint16_t connectionId = ReadU16(packet.Data());
    if (connectionId == 0) {
        ReadSystemPacket(packet);
        return;
    }
    if (connectionId >= m_Topology.SlotCount) {
        PrintToLog("Warning: wrong connectionId in received user packet\n");
        return;
    }
    ReadUserPacket(packet, connectionId);
}

void HostEngine::List(std::vector<PacketBuffer*>& list, PacketBuffer& packet)
{
    // A packet arriving at a full list is dropped: a flood holds at most one cycle's worth.
    const size_t room = &list == &m_System.pings ? kMaxListedPings : kMaxListedRequests;
    if (list.size() >= room)
        return;
    packet.Retain();
    list.push_back(&packet);
}

void HostEngine::ReadSystemPacket(PacketBuffer& packet)
{
    const uint8_t* data = packet.Data();
    const uint8_t type = data[2];
    if (type == kPacketBroadcast) {
        ++m_System.broadcasts;
        return;
    }
    // Only the relay's packets may be 10 bytes long; every other type's header needs all 11.
    const bool fromRelay = type == kPacketRelayConnect || type == kPacketRelayDisconnect;
    if (packet.length < kSystemHeaderSize && !(fromRelay && packet.length == kRelayReplySize)) {
        PrintToLog("Warning: received system packet has size less than system message header, possible hack attack\n");
        return;
    }
    if (type == kPacketRelayConnect) {
        ++m_System.relayReplies;
        ReadRelayReply(packet);
        return;
    }
    if (type == kPacketRelayDisconnect) {
        // The relay's disconnect names a network id in bytes 3-10: a 10-byte packet lacks its last byte.
        if (packet.length >= kRelayDisconnectReceivedSize)
            ++m_System.relayDisconnects;
        ReadRelayDisconnect(packet);
        return;
    }
    const SystemHeader header = ReadSystemHeader(data);
    if (header.addresseeId >= m_Topology.SlotCount) {
        PrintToLog("Warning: received system packet has wrong connection id\n");
        return;
    }
    if (header.addresseeId != 0) {
        const int32_t state = m_Slots[header.addresseeId].state.load(std::memory_order_acquire);
        if (state & (kSlotFree | kSlotDisconnectRequested))
            return;
        const TransportConnection& connection = m_Connections[header.addresseeId];
        if (connection.remoteTokenKnown && std::memcmp(connection.remoteToken, header.token, 2) != 0) {
            PrintToLog("Warning: received system packet belongs to wrong session\n");
            return;
        }
    }
    switch (type) {
    case kPacketConnectRequest:
    case kPacketConnectRequestRelay:
        List(m_System.connectRequests, packet);
        break;
    case kPacketDisconnect:
        if (header.addresseeId != 0)
            List(m_System.disconnects, packet);
        break;
    case kPacketPing:
        if (header.addresseeId == 0)
            break;
        {
            TransportConnection& connection = m_Connections[header.addresseeId];
            if (!connection.window.Accept(header.packetId)) {
                PrintToLog("Warning: Packet has been already received, connection {%d}\n", header.addresseeId);
                break;
            }
            CountArrival(connection);
            connection.lastReceive = m_Now;
            if (packet.length != kPingSize) {
                PrintToLog("Warning: malformed ping received\n");
                break;
            }
            List(m_System.pings, packet);
        }
        break;
    default:
        PrintToLog("Warning: received unknown type of system request\n");
        break;
    }
}

void HostEngine::ReadUserPacket(PacketBuffer& packet, uint16_t connectionId)
{
    ConnectionSlot& slot = m_Slots[connectionId];
    TransportConnection& connection = m_Connections[connectionId];
    const int32_t state = slot.state.load(std::memory_order_acquire);
    if (!(state & (kSlotConnected | 16)) || !slot.config)
        return;
    const uint8_t* data = packet.Data();
    const uint16_t packetId = ReadU16(data + 2);
    // The token is checked before a waiting connection is completed: a stranger's packet must not complete it.
    if (connection.remoteTokenKnown && std::memcmp(connection.remoteToken, data + 4, 2) != 0) {
        PrintToLog("Warning: received user packet belongs to wrong session\n");
        return;
    }
    const bool accepting = state == kSlotAccepted;
    if (accepting)
        AcceptConnection(connection, packetId);
    if (!accepting && !connection.window.Accept(packetId)) {
        PrintToLog("Warning: Packet has been already received, connection {%d}\n", connectionId);
        return;
    }
    if (accepting)
        connection.window.lost = 0;
    CountArrival(connection);
    connection.lastReceive = m_Now;
    if (packet.length > kUserHeaderSize + m_MaxPacketSize) {
        PrintToLog("Warning: received not well-formed packet, connection {%d} will be closed\n", connectionId);
        CloseConnection(connection, ErrMalformed);
        return;
    }
    const FrozenConnectionConfig& config = *slot.config;
    const size_t ackBytes = AckFieldSize(config.Config.AckWidth);
    if (packet.length < kUserHeaderSize + ackBytes) {
        PrintToLog("Warning: received packet too short to hold regular acks, connection {%d} will be closed\n",
                   connectionId);
        CloseConnection(connection, ErrMalformed);
        return;
    }
    if (ackBytes) {
        connection.peerAckId = ReadU16(data + 6);
        if (ackBytes == 6) {
            connection.peerAckMask = ReadU32(data + 8);
        } else {
            uint64_t mask = 0;
            for (int i = 7; i >= 0; --i)
                mask = (mask << 8) | data[8 + i];
            connection.peerAckMask = mask;
        }
        if (connection.traffic)
            ProcessAcks(connection, connection.peerAckId, connection.peerAckMask);
    }
    ReadMessages(packet, connection, config, kUserHeaderSize + ackBytes);
}

void HostEngine::ReadMessages(PacketBuffer& packet, TransportConnection& connection,
                              const FrozenConnectionConfig& config, size_t offset)
{
    // Locals the event stores below cannot alias, so the walk keeps them in registers.
    const uint8_t* data = packet.Data();
    const size_t packetLength = packet.length;
    const ChannelQos* rows = config.ChannelRows.data();
    const uint8_t channelCount = config.ChannelCount;
    const uint32_t salt = m_Salt;
    const uint16_t hostId = m_HostId;
    const uint16_t connectionId = connection.localId;
    uint32_t receivedBytes = 0;
    uint32_t overflowBytes = 0;
    // The packet's events are linked and published as one chain after the walk: one queue entry per packet.
    ReceivedChain chain;
    bool malformed = false;
    while (offset < packetLength) {
        const size_t remaining = packetLength - offset;
        const uint8_t channel = data[offset];
        if (channel >= channelCount) {
            PrintToLog("Warning: Received packet contains message for non-existing channel. Possible hack attack, "
                       "connection will be closed. Connection {%d}, channel {%d}\n",
                       connectionId, channel);
            malformed = true;
            break;
        }
        const ChannelQos qos = rows[channel];
        if (!qos.known)
            LookupQos(config.Config.Channels[channel]);
        // A length that cannot hold its own header would stall or overrun the walk: malformed as well.
        const size_t length = remaining >= 3 ? (ReadU16(data + offset + 1) & 0x7FFFu) : 0;
        if (remaining < qos.headerBytes || length > remaining || length < qos.headerBytes) {
            PrintToLog("Warning: this packet is not well formed. Possible hack attack, connection will be closed. "
                       "Connection {%d}\n",
                       connectionId);
            malformed = true;
            break;
        }
        const uint8_t* message = data + offset;
        receivedBytes += static_cast<uint32_t>(length);
        offset += length;
        if (qos.bits != 0 || (message[1] & 0x80u)) {
            // Reliable, ordered, newest-state, fragmented or combined: the channel decides.
            if (!AdmitMessage(packet, connection, config, qos, message, length, chain)) {
                malformed = true;
                break;
            }
            continue;
        }
        TransportEvent* event = static_cast<TransportEvent*>(m_ReceivedEvents.Take());
        if (!event) {
            overflowBytes += static_cast<uint32_t>(length);
            continue;
        }
        TransportEvent made{};
        made.buffer = &packet;
        made.data = message + qos.headerBytes;
        made.length = static_cast<uint16_t>(length - qos.headerBytes);
        made.salt = salt;
        made.hostId = hostId;
        made.connectionId = connectionId;
        made.channelId = channel;
        *event = made;
        chain.Append(event);
        ++chain.references;
    }
    connection.receivedBytes += receivedBytes;
    connection.overflowBytes += overflowBytes;
    if (chain.references) {
        // One reference per event. Unless an event reached a slot the script side reads, no other thread can see
        // the datagram before its chain is published (the push's release store): a plain store then.
        if (chain.shared) {
            packet.references.fetch_add(static_cast<int32_t>(chain.references), std::memory_order_acq_rel);
        } else {
            const int32_t references = packet.references.load(std::memory_order_relaxed);
            packet.references.store(references + static_cast<int32_t>(chain.references), std::memory_order_relaxed);
        }
    }
    if (chain.count && !m_Received.PushChain(chain.first, chain.last, chain.count)) {
        for (TransportEvent* event = chain.first; event;) {
            TransportEvent* next = event == chain.last ? nullptr : event->link;
            ReleaseReceivedEvent(event);
            event = next;
        }
        chain.count = 0;
    }
    if (m_Incoming && chain.count)
        m_Incoming->fetch_add(chain.count, std::memory_order_relaxed);
    // After the messages before it, as their events are.
    if (malformed)
        CloseConnection(connection, ErrMalformed);
}

void HostEngine::CountArrival(TransportConnection& connection)
{
    const int32_t lost = connection.window.lost;
    ++connection.intervalReceived;
    connection.intervalLost += static_cast<uint32_t>(lost);
    connection.intervalExpected += static_cast<uint32_t>(lost + 1);
    connection.lostSinceConnect.store(connection.lostSinceConnect.load(std::memory_order_relaxed) +
                                          static_cast<uint32_t>(lost),
                                      std::memory_order_relaxed);
}

void HostEngine::AcceptConnection(TransportConnection& connection, uint16_t packetId)
{
    // The ping timer armed at acceptance goes on.
    if (!connection.timer.IsListed())
        m_Timers.AddPing(connection.timer, ConfigOf(connection).Config.ReducedPingTimeout, m_Now);
    connection.window.Start(packetId);
    StartTraffic(connection);
    m_Slots[connection.localId].state.store(kSlotConnected, std::memory_order_seq_cst);
    QueueConnectionEvent(connection.localId);
}

void HostEngine::CloseConnection(TransportConnection& connection, TransportError error)
{
    m_Timers.Remove(connection.timer);
    ReleaseTraffic(connection);
    ResetConnection(connection);
    ConnectionSlot& slot = m_Slots[connection.localId];
    slot.lastError.store(error, std::memory_order_seq_cst);
    slot.state.store(kSlotClosed, std::memory_order_seq_cst);
    QueueConnectionEvent(connection.localId);
}

bool HostEngine::QueueConnectionEvent(uint16_t connectionId)
{
    TransportEvent* event = static_cast<TransportEvent*>(m_ReceivedEvents.Take());
    if (!event)
        return false;
    std::memset(event, 0, sizeof(*event));
    event->salt = m_Salt;
    event->hostId = m_HostId;
    event->connectionId = connectionId;
    event->channelId = kConnectionEventChannel;
    if (m_Received.Push(event))
        return true;
    m_ReceivedEvents.Give(event);
    return false;
}

} // namespace onet
