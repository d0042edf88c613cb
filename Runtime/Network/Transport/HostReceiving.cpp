// The receiving half of a connection's data path: the reliable window check and the channel handling of one
// message (newest state, sequencing, ordering, fragment groups) before it joins the events scripts read.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/TransportTime.h"

#include <cstring>

namespace onet {

TransportEvent* HostEngine::MakeReceivedEvent(PacketBuffer& packet, TransportConnection& connection,
                                              const ChannelQos& qos, const uint8_t* message, size_t length,
                                              ReceivedChain& chain)
{
    TransportEvent* event = static_cast<TransportEvent*>(m_ReceivedEvents.Take());
    if (!event) {
        connection.overflowBytes += static_cast<uint32_t>(length);
        return nullptr;
    }
    TransportEvent made{};
    made.buffer = &packet;
    made.data = message + qos.headerBytes;
    made.length = static_cast<uint16_t>(length - qos.headerBytes);
    made.salt = m_Salt;
    made.hostId = m_HostId;
    made.connectionId = connection.localId;
    made.channelId = message[0];
    made.combined = (message[1] & 0x80u) != 0;
    if (qos.bits & kQosFragmented) {
        const size_t field = (qos.bits & kQosReliable) ? 5 : 3;
        made.fragmentGroup = message[field];
        made.fragmentIndex = message[field + 1];
        made.fragmentCount = message[field + 2];
    }
    *event = made;
    ++chain.references;
    return event;
}

bool HostEngine::AdmitMessage(PacketBuffer& packet, TransportConnection& connection,
                              const FrozenConnectionConfig& config, const ChannelQos& qos, const uint8_t* message,
                              size_t length, ReceivedChain& chain)
{
    if (!connection.traffic)
        return true;
    ConnectionTraffic& traffic = *connection.traffic;
    ChannelTraffic& lane = traffic.channels[message[0]];
    const uint8_t* payload = message + qos.headerBytes;
    const uint32_t payloadLength = static_cast<uint32_t>(length - qos.headerBytes);
    // A combined part whose prefix runs past its message would be read past it.
    if ((message[1] & 0x80u) &&
        !CombinedPartsFit(payload, payloadLength, CombinedPrefixSize(config.Config.MaxCombinedReliableMessageSize))) {
        PrintToLog("Warning: combined message is not well formed, connection {%d} will be closed\n",
                   connection.localId);
        return false;
    }
    const bool reliable = (qos.bits & kQosReliable) != 0;
    const uint16_t reliableId = reliable ? ReadU16(message + 3) : 0;
    if (reliable) {
        traffic.ackCountdown = 3;
        if (!traffic.received.Check(reliableId))
            return true;
    }
    // The byte after the reliable id: the sequence number, or the fragment triple.
    const uint8_t* field = message + (reliable ? 5 : 3);
    if (qos.bits & kQosFragmented) {
        const uint8_t group = field[0];
        const uint8_t index = field[1];
        const uint8_t count = field[2];
        if (count == 0 || count > kMaxFragments || index >= count)
            return true;
        if (reliable) {
            // Groups arrive one after the other.
            if (group != (lane.groupOpen ? lane.openGroup : NextFragmentGroup(lane.lastGroup)))
                return true;
            TransportEvent* event = MakeReceivedEvent(packet, connection, qos, message, length, chain);
            if (!event)
                return true;
            if (!lane.groupOpen) {
                lane.groupOpen = true;
                lane.openGroup = group;
                lane.remainingFragments = static_cast<uint8_t>(count - 1);
            } else {
                --lane.remainingFragments;
            }
            if (lane.remainingFragments == 0) {
                lane.groupOpen = false;
                lane.lastGroup = group;
            }
            traffic.received.Record(reliableId);
            chain.Append(event);
            return true;
        }
    } else if (qos.bits & kQosNewestState) {
        if (!IsSerialNewer8(field[0], lane.lastSequence)) {
            // Stale, but acknowledged: a resent stale state would be stale again, for ever.
            if (reliable)
                traffic.received.Record(reliableId);
            return true;
        }
        TransportEvent* event = MakeReceivedEvent(packet, connection, qos, message, length, chain);
        if (!event)
            return true;
        // Taken before the slot changes: the reader may empty the slot at any moment, and a filled slot must always
        // have a marker on its way.
        TransportEvent* marker = static_cast<TransportEvent*>(m_ReceivedEvents.Take());
        if (!marker) {
            --chain.references;
            m_ReceivedEvents.Give(event);
            connection.overflowBytes += static_cast<uint32_t>(length);
            return true;
        }
        lane.lastSequence = field[0];
        if (reliable)
            traffic.received.Record(reliableId);
        // The script side may take and release the event at once: its reference is counted before.
        packet.Retain();
        --chain.references;
        chain.shared = true;
        if (TransportEvent* previous = lane.receiveSlot.exchange(event, std::memory_order_acq_rel)) {
            ReleaseReceivedEvent(previous);
            m_ReceivedEvents.Give(marker);
            return true;
        }
        std::memset(marker, 0, sizeof(*marker));
        marker->salt = m_Salt;
        marker->hostId = m_HostId;
        marker->connectionId = connection.localId;
        marker->channelId = message[0];
        chain.Append(marker);
        return true;
    } else if (qos.bits & kQosSequenced) {
        if (!reliable) {
            if (!IsSerialNewer8(field[0], lane.lastSequence))
                return true;
            TransportEvent* event = MakeReceivedEvent(packet, connection, qos, message, length, chain);
            if (!event)
                return true;
            lane.lastSequence = field[0];
            chain.Append(event);
            return true;
        }
        OrderingRing& ring = *lane.ring;
        const uint8_t distance = static_cast<uint8_t>(field[0] - ring.nextExpected);
        // A distance of the ring's size would land on the head and be delivered out of order.
        const uint8_t position = static_cast<uint8_t>((ring.head + distance) % kOrderingRingSize);
        if (distance >= kOrderingRingSize || ring.events[position])
            return true;
        TransportEvent* event = MakeReceivedEvent(packet, connection, qos, message, length, chain);
        if (!event)
            return true;
        traffic.received.Record(reliableId);
        ring.events[position] = event;
        while (TransportEvent* next = ring.events[ring.head]) {
            ring.events[ring.head] = nullptr;
            chain.Append(next);
            ring.head = static_cast<uint8_t>((ring.head + 1) % kOrderingRingSize);
            ++ring.nextExpected;
        }
        return true;
    }
    TransportEvent* event = MakeReceivedEvent(packet, connection, qos, message, length, chain);
    if (!event)
        return true;
    if (reliable)
        traffic.received.Record(reliableId);
    chain.Append(event);
    return true;
}

} // namespace onet
