// The sending half of a connection's data path: queueing a script's message (fragmenting when the channel does),
// the send pump that packs queued messages into packets, combining, the send window, acknowledgements and resends.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/TransportTime.h"

#include <algorithm>
#include <cstring>

namespace onet {

namespace {
uint32_t PacketRoom(const ConnectionTraffic& traffic)
{
    const uint32_t used = traffic.packet ? traffic.packet->length : 0;
    return traffic.packetCapacity > used ? traffic.packetCapacity - used : 0;
}
} // namespace

void HostEngine::SetSendPools(BufferPool* messages, BufferPool* packets)
{
    m_SentMessages = messages;
    m_SentPackets = packets;
}

void HostEngine::ReleaseSentEvent(TransportEvent* event)
{
    if (!event)
        return;
    if (event->buffer)
        event->buffer->Release();
    event->buffer = nullptr;
    m_SentEvents.Give(event);
}

TransportEvent* HostEngine::MakeSentMessage(uint16_t connectionId, uint8_t channel, uint32_t headerBytes,
                                            const uint8_t* data, uint32_t length)
{
    PacketBuffer* buffer = m_SentMessages ? TakePacketBuffer(*m_SentMessages) : nullptr;
    if (buffer && buffer->capacity < headerBytes + length) {
        buffer->Release();
        buffer = nullptr;
    }
    if (!buffer) {
        TransportReport(kReportError, "No memory to allocate message with len {%d} ", static_cast<int>(length));
        return nullptr;
    }
    TransportEvent* event = static_cast<TransportEvent*>(m_SentEvents.Take());
    if (!event) {
        buffer->Release();
        TransportReport(kReportError, "No free outgoing events for connectionId {%d}, channelId {%d}", connectionId,
                        channel);
        return nullptr;
    }
    std::memset(event, 0, sizeof(*event));
    std::memcpy(buffer->Data() + headerBytes, data, length);
    buffer->length = static_cast<uint16_t>(headerBytes + length);
    event->buffer = buffer;
    event->data = buffer->Data();
    event->length = buffer->length;
    event->salt = m_Salt;
    event->hostId = m_HostId;
    event->connectionId = connectionId;
    event->channelId = channel;
    return event;
}

bool HostEngine::QueueMessage(uint16_t connectionId, uint8_t channel, const uint8_t* data, uint32_t length,
                              uint8_t& error)
{
    if (connectionId == 0 || connectionId >= m_Topology.SlotCount ||
        m_Slots[connectionId].state.load(std::memory_order_seq_cst) != kSlotReported) {
        error = ErrBadConnection;
        return false;
    }
    TransportConnection& connection = m_Connections[connectionId];
    const FrozenConnectionConfig& config = ConfigOf(connection);
    if (channel >= config.ChannelCount || !connection.traffic) {
        error = ErrBadChannel;
        return false;
    }
    const ConnectionConfig& values = config.Config;
    ConnectionTraffic& traffic = *connection.traffic;
    ChannelTraffic& lane = traffic.channels[channel];
    const uint32_t headerBytes = config.ChannelRows[channel].headerBytes;
    const int32_t room = static_cast<int32_t>(values.MaxSentMessageQueueSize) - traffic.outgoing.Count();
    if (room <= 0) {
        error = ErrNoResources;
        return false;
    }
    const int32_t maxLength = static_cast<int32_t>(values.PacketSize) - static_cast<int32_t>(kMessageHeaderRoom);
    if (!(lane.bits & kQosFragmented)) {
        if (static_cast<int64_t>(length) > maxLength || length >= 32768) {
            TransportReport(kReportWarning,
                            "Channel {%d} for connection {%d} does not support fragmented messages; MTU: {%d}, message "
                            "length: {%d}, max length {%d} ",
                            channel, connectionId, values.PacketSize, static_cast<int>(length), maxLength);
            error = ErrTooLong;
            return false;
        }
        TransportEvent* event = MakeSentMessage(connectionId, channel, headerBytes, data, length);
        if (!event) {
            error = ErrNoResources;
            return false;
        }
        if (lane.bits & kQosNewestState) {
            // The marker is made before the slot changes, so a filled slot always has one on its way.
            TransportEvent* marker = static_cast<TransportEvent*>(m_SentEvents.Take());
            if (!marker) {
                ReleaseSentEvent(event);
                error = ErrNoResources;
                return false;
            }
            std::memset(marker, 0, sizeof(*marker));
            marker->connectionId = connectionId;
            marker->channelId = channel;
            TransportEvent* previous = lane.sendSlot.exchange(event, std::memory_order_acq_rel);
            if (previous) {
                ReleaseSentEvent(previous);
                m_SentEvents.Give(marker);
                return true;
            }
            event = marker;
        }
        if (!traffic.outgoing.Push(event)) {
            ReleaseSentEvent(event);
            error = ErrNoResources;
            return false;
        }
        return true;
    }
    // A fragment must fit an empty packet beside the largest headers, or it would wait for room forever.
    if (values.FragmentSize == 0 || static_cast<int32_t>(values.FragmentSize) > maxLength) {
        error = ErrTooLong;
        return false;
    }
    const uint32_t count = (length + values.FragmentSize - 1) / values.FragmentSize;
    const uint32_t freeEvents = m_SentEvents.GetLimit() - std::min(m_SentEvents.GetLimit(), m_SentEvents.CountInUse());
    if (count == 0 || count > kMaxFragments || static_cast<int32_t>(count) > room || count > freeEvents) {
        error = ErrNoResources;
        return false;
    }
    TransportEvent* fragments[kMaxFragments];
    const uint8_t group = NextFragmentGroup(lane.sendGroup);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = i * values.FragmentSize;
        const uint32_t size = std::min<uint32_t>(length - offset, values.FragmentSize);
        fragments[i] = MakeSentMessage(connectionId, channel, headerBytes, data + offset, size);
        if (!fragments[i]) {
            for (uint32_t made = 0; made < i; ++made)
                ReleaseSentEvent(fragments[made]);
            TransportReport(kReportWarning, "no free memory for long message");
            error = ErrTooLong;
            return false;
        }
        fragments[i]->fragmentGroup = group;
        fragments[i]->fragmentIndex = static_cast<uint8_t>(i);
        fragments[i]->fragmentCount = static_cast<uint8_t>(count);
    }
    lane.sendGroup = group;
    for (uint32_t i = 0; i < count; ++i) {
        if (!traffic.outgoing.Push(fragments[i])) {
            for (uint32_t left = i; left < count; ++left)
                ReleaseSentEvent(fragments[left]);
            error = ErrNoResources;
            return false;
        }
    }
    return true;
}

// --- The network side ---

bool HostEngine::IsAckDue(const TransportConnection& connection) const
{
    const ConnectionTraffic& traffic = *connection.traffic;
    return traffic.ackCountdown != 0 &&
           static_cast<uint32_t>(m_Now - traffic.lastPacketSent) > ConfigOf(connection).Config.AckDelay;
}

bool HostEngine::EnsurePacket(TransportConnection& connection)
{
    ConnectionTraffic& traffic = *connection.traffic;
    if (traffic.packet)
        return true;
    traffic.packet = m_SentPackets ? TakePacketBuffer(*m_SentPackets) : nullptr;
    if (!traffic.packet)
        return false;
    // A relayed packet goes out behind the relay prefix.
    const uint32_t prefix = connection.relayMode == kRelayRelayed ? kRelayPrefixSize : 0;
    traffic.packetCapacity = static_cast<uint16_t>(
        std::min<uint32_t>(traffic.packet->capacity, ConfigOf(connection).Config.PacketSize) - prefix);
    traffic.packet->length = traffic.headerSize;
    traffic.packetHasMessages = false;
    return true;
}

void HostEngine::SendUserPacket(TransportConnection& connection)
{
    ConnectionTraffic& traffic = *connection.traffic;
    PacketBuffer* packet = traffic.packet;
    if (!packet)
        return;
    const ConnectionConfig& config = ConfigOf(connection).Config;
    if (IsAckDue(connection))
        --traffic.ackCountdown;
    uint8_t* data = packet->Data();
    WriteUserHeader(data, connection.remoteId, ++connection.packetCounter, connection.ownToken, config.AckWidth,
                    traffic.received.last, traffic.received.mask);
    if (!SendToPeer(connection, data, packet->length))
        PrintToLog("Error: sent failed\n");
    traffic.lastPacketSent = m_Now;
    packet->Release();
    traffic.packet = nullptr;
    traffic.packetHasMessages = false;
}

void HostEngine::SendPacketIfWorth(TransportConnection& connection)
{
    if (connection.traffic->packetHasMessages || IsAckDue(connection))
        SendUserPacket(connection);
}

bool HostEngine::TakeTokens(TransportConnection& connection, uint32_t size)
{
    ConnectionTraffic& traffic = *connection.traffic;
    if (traffic.bucketSize == 0)
        return true;
    const uint64_t added = uint64_t{m_Now - traffic.bucketRefill} * traffic.bucketRate / 1000;
    traffic.bucketTokens = static_cast<uint32_t>(std::min<uint64_t>(traffic.bucketTokens + added, traffic.bucketSize));
    traffic.bucketRefill = m_Now;
    if (size > traffic.bucketTokens)
        return false;
    traffic.bucketTokens -= size;
    return true;
}

void HostEngine::Combine(TransportConnection& connection, TransportEvent* first)
{
    ConnectionTraffic& traffic = *connection.traffic;
    const FrozenConnectionConfig& config = ConfigOf(connection);
    const ConnectionConfig& values = config.Config;
    const uint32_t prefix = CombinedPrefixSize(values.MaxCombinedReliableMessageSize);
    const uint32_t headerBytes = config.ChannelRows[first->channelId].headerBytes;
    PacketBuffer* buffer = first->buffer;
    const uint32_t room = std::min<uint32_t>(buffer->capacity, PacketRoom(traffic));
    uint32_t added = 0;
    while (added < values.MaxCombinedReliableMessageCount) {
        if (!traffic.lookahead)
            traffic.lookahead = traffic.outgoing.Pop();
        TransportEvent* next = traffic.lookahead;
        if (!next)
            break;
        const uint32_t nextPayload = next->buffer ? next->buffer->length - headerBytes : 0;
        const uint32_t firstExtra = added == 0 ? prefix : 0;
        if (!next->buffer || next->channelId != first->channelId ||
            nextPayload > values.MaxCombinedReliableMessageSize ||
            buffer->length + firstExtra + prefix + nextPayload > room)
            break;
        // The following message is taken now and its buffer loaded while this one is copied: a queued buffer was
        // last touched when the script sent it, hundreds of buffers ago.
        traffic.lookahead = traffic.outgoing.Pop();
        if (traffic.lookahead && traffic.lookahead->buffer) {
            __builtin_prefetch(traffic.lookahead->buffer);
            __builtin_prefetch(traffic.lookahead->buffer->Data() + headerBytes);
        }
        if (added == 0) {
            // The first message's payload takes its own prefix.
            const uint32_t firstPayload = buffer->length - headerBytes;
            uint8_t* payload = buffer->Data() + headerBytes;
            std::memmove(payload + prefix, payload, firstPayload);
            WritePartPrefix(payload, prefix, firstPayload);
            buffer->length = static_cast<uint16_t>(buffer->length + prefix);
            first->combined = true;
        }
        uint8_t* at = buffer->Data() + buffer->length;
        WritePartPrefix(at, prefix, nextPayload);
        std::memcpy(at + prefix, next->buffer->Data() + headerBytes, nextPayload);
        buffer->length = static_cast<uint16_t>(buffer->length + prefix + nextPayload);
        ReleaseSentEvent(next);
        ++added;
    }
}

void HostEngine::WritePartPrefix(uint8_t* at, uint32_t prefix, uint32_t length)
{
    if (prefix == 1)
        at[0] = static_cast<uint8_t>(length);
    else
        WriteU16(at, static_cast<uint16_t>(length));
}

void HostEngine::ArmResend(TransportConnection& connection, SendWindowEntry& entry, uint32_t ms)
{
    entry.timer.id = connection.localId;
    m_Timers.AddResend(entry.timer, ms, m_Now);
}

uint32_t HostEngine::ResendTimeFor(const TransportConnection& connection, const TransportEvent& message) const
{
    const FrozenConnectionConfig& config = ConfigOf(connection);
    const bool allCost = (config.ChannelRows[message.channelId].bits & kQosAllCost) != 0;
    return ResendTime(config.Config, connection.rtt.load(std::memory_order_relaxed), connection.sendInterval, allCost);
}

void HostEngine::Pump(TransportConnection& connection)
{
    ConnectionTraffic& traffic = *connection.traffic;
    if (IsTimeAfter(traffic.nextSendTime, m_Now))
        return;
    traffic.nextSendTime += connection.sendInterval;
    if (!EnsurePacket(connection)) {
        PrintToLog("Error: Cannot allocate new packet for sending\n");
        return;
    }
    const FrozenConnectionConfig& config = ConfigOf(connection);
    for (;;) {
        TransportEvent* message = traffic.pending;
        if (!message) {
            message = traffic.lookahead ? traffic.lookahead : traffic.outgoing.Pop();
            traffic.lookahead = nullptr;
        }
        traffic.pending = nullptr;
        if (!message)
            break;
        ChannelTraffic& lane = traffic.channels[message->channelId];
        if (!message->buffer) {
            // A newest-state marker: what goes is the channel's latest message.
            TransportEvent* latest = lane.sendSlot.exchange(nullptr, std::memory_order_acq_rel);
            m_SentEvents.Give(message);
            if (!latest)
                continue;
            message = latest;
        }
        const bool reliable = (lane.bits & kQosReliable) != 0;
        if (reliable && traffic.window.IsFull()) {
            traffic.pending = message;
            SendPacketIfWorth(connection);
            return;
        }
        const uint32_t headerBytes = config.ChannelRows[message->channelId].headerBytes;
        if (lane.bits == kQosReliable && !message->combined &&
            message->buffer->length - headerBytes <= config.Config.MaxCombinedReliableMessageSize)
            Combine(connection, message);
        const uint32_t size = message->buffer->length;
        if (PacketRoom(traffic) < size) {
            if (!traffic.packetHasMessages) {
                // Never fits: dropped rather than blocking the connection.
                PrintToLog("Warning: message of %u bytes does not fit a packet, connection {%d}\n", size,
                           connection.localId);
                ReleaseSentEvent(message);
                continue;
            }
            traffic.pending = message;
            SendUserPacket(connection);
            if (!EnsurePacket(connection)) {
                PrintToLog("Error: Cannot allocate new packet for sending\n");
                return;
            }
            continue;
        }
        if (!TakeTokens(connection, size)) {
            traffic.pending = message;
            SendPacketIfWorth(connection);
            return;
        }
        uint8_t sequence = 0;
        if (lane.bits & (kQosSequenced | kQosNewestState))
            sequence = ++lane.sendSequence;
        const uint16_t reliableId = static_cast<uint16_t>(traffic.window.lastSentId + 1);
        WriteMessageHeader(message->buffer->Data(), message->channelId, lane.bits, message->buffer->length,
                           message->combined, reliableId, message->fragmentGroup, message->fragmentIndex,
                           message->fragmentCount, sequence);
        std::memcpy(traffic.packet->Data() + traffic.packet->length, message->buffer->Data(), size);
        traffic.packet->length = static_cast<uint16_t>(traffic.packet->length + size);
        traffic.packetHasMessages = true;
        if (!reliable) {
            ReleaseSentEvent(message);
            continue;
        }
        SendWindow& window = traffic.window;
        window.newest = (window.newest + 1) % window.size;
        ++window.inFlight;
        window.lastSentId = reliableId;
        SendWindowEntry& entry = window.entries[window.newest];
        entry.event = message;
        entry.acknowledged = false;
        ArmResend(connection, entry, ResendTimeFor(connection, *message));
    }
    SendPacketIfWorth(connection);
}

void HostEngine::OnResend(TimerLink& link)
{
    static_assert(offsetof(SendWindowEntry, timer) == 0);
    SendWindowEntry& entry = *reinterpret_cast<SendWindowEntry*>(&link);
    if (link.id >= m_Topology.SlotCount)
        return;
    TransportConnection& connection = m_Connections[link.id];
    const int32_t state = m_Slots[link.id].state.load(std::memory_order_seq_cst);
    if (state == kSlotFree || state == kSlotDisconnectRequested || state == kSlotClosed || !connection.traffic ||
        !entry.event || entry.acknowledged)
        return;
    ConnectionTraffic& traffic = *connection.traffic;
    if (!EnsurePacket(connection)) {
        PrintToLog("Error: no free messages for send packet\n");
        ArmResend(connection, entry, ConfigOf(connection).Config.MinUpdateTimeout);
        return;
    }
    PacketBuffer* message = entry.event->buffer;
    if (PacketRoom(traffic) < message->length) {
        ArmResend(connection, entry, ConfigOf(connection).Config.MinUpdateTimeout);
        return;
    }
    std::memcpy(traffic.packet->Data() + traffic.packet->length, message->Data(), message->length);
    traffic.packet->length = static_cast<uint16_t>(traffic.packet->length + message->length);
    traffic.packetHasMessages = true;
    ArmResend(connection, entry, ResendTimeFor(connection, *entry.event));
}

void HostEngine::ProcessAcks(TransportConnection& connection, uint16_t ackId, uint64_t mask)
{
    SendWindow& window = connection.traffic->window;
    const uint16_t distance = static_cast<uint16_t>(window.lastSentId - ackId);
    if (distance >= kAckOutOfWindow) {
        PrintToLog("Warning: Incoming message has out of window acknowledged id; connection {%d} ack Id {%d} out Id "
                   "{%d}\n",
                   connection.localId, ackId, window.lastSentId);
        return;
    }
    for (uint32_t k = 0; k < 64 && distance + k < window.inFlight; ++k) {
        if (!(mask & (uint64_t{1} << k)))
            continue;
        SendWindowEntry& entry = window.entries[window.Back(distance + k)];
        if (entry.acknowledged || !entry.event)
            continue;
        entry.acknowledged = true;
        m_Timers.Remove(entry.timer);
        if (entry.event->buffer)
            entry.event->buffer->Release();
        entry.event->buffer = nullptr;
    }
    while (window.inFlight > 0) {
        SendWindowEntry& oldest = window.entries[window.Back(window.inFlight - 1)];
        if (!oldest.acknowledged)
            break;
        ReleaseSentEvent(oldest.event);
        oldest.event = nullptr;
        oldest.acknowledged = false;
        --window.inFlight;
    }
}

void HostEngine::ReleaseReceivedEvent(TransportEvent* event)
{
    if (!event)
        return;
    if (event->buffer)
        event->buffer->Release();
    m_ReceivedEvents.Give(event);
}

void HostEngine::ReleaseTraffic(TransportConnection& connection)
{
    if (!connection.traffic)
        return;
    ConnectionTraffic& traffic = *connection.traffic;
    if (traffic.packet)
        traffic.packet->Release();
    traffic.packet = nullptr;
    traffic.packetHasMessages = false;
    ReleaseSentEvent(traffic.pending);
    traffic.pending = nullptr;
    ReleaseSentEvent(traffic.lookahead);
    traffic.lookahead = nullptr;
    SendWindow& window = traffic.window;
    for (SendWindowEntry& entry : window.entries) {
        m_Timers.Remove(entry.timer);
        ReleaseSentEvent(entry.event);
        entry.event = nullptr;
        entry.acknowledged = false;
    }
    window.inFlight = 0;
    window.newest = window.size - 1;
    window.lastSentId = 0;
    while (TransportEvent* event = traffic.outgoing.Pop())
        ReleaseSentEvent(event);
    for (ChannelTraffic& lane : traffic.channels) {
        ReleaseSentEvent(lane.sendSlot.exchange(nullptr, std::memory_order_acq_rel));
        ReleaseReceivedEvent(lane.receiveSlot.exchange(nullptr, std::memory_order_acq_rel));
        if (lane.ring) {
            for (TransportEvent*& held : lane.ring->events) {
                ReleaseReceivedEvent(held);
                held = nullptr;
            }
            lane.ring->head = 0;
            lane.ring->nextExpected = 1;
        }
        lane.sendSequence = 0;
        lane.lastSequence = 0;
        // The script side sends again only once the connection is reported, after this.
        lane.sendGroup = 0;
        lane.groupOpen = false;
        lane.lastGroup = 0;
        lane.remainingFragments = 0;
    }
    traffic.received.Reset(ConfigOf(connection).Config.AckWidth);
    traffic.ackCountdown = 0;
    traffic.headerSize = static_cast<uint8_t>(kUserHeaderSize + AckFieldSize(ConfigOf(connection).Config.AckWidth));
}

void HostEngine::StartTraffic(TransportConnection& connection)
{
    if (!connection.traffic)
        return;
    connection.traffic->nextSendTime = m_Now;
    connection.traffic->lastPacketSent = m_Now;
    connection.traffic->bucketRefill = m_Now;
    connection.traffic->bucketTokens = connection.traffic->bucketSize;
}

} // namespace onet
