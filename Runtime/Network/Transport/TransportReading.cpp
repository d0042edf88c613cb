// Reading a received data event for Receive: plain messages whole, combined messages one part a call, fragments
// into their channel's reassembly store until their group is whole.
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/TransportLibrary.h"
#include "Runtime/Network/Transport/TransportTime.h"

#include <cstring>

namespace onet {

namespace {
bool HasRoom(const uint8_t* buffer, int bufferSize, uint32_t size)
{
    return buffer && bufferSize >= 0 && size <= static_cast<uint32_t>(bufferSize);
}

void ClearStore(HostEngine& host, ReassemblyStore& store)
{
    for (TransportEvent*& fragment : store.fragments) {
        if (fragment)
            host.ReleaseEvent(fragment);
        fragment = nullptr;
    }
    store.open = false;
    store.received = 0;
    store.count = 0;
    store.bytes = 0;
}
} // namespace

TransportEvent* HostEngine::TakeNewestState(uint16_t connectionId, uint8_t channel)
{
    TransportConnection& connection = m_Connections[connectionId];
    if (!connection.traffic || channel >= connection.traffic->channels.size())
        return nullptr;
    return connection.traffic->channels[channel].receiveSlot.exchange(nullptr, std::memory_order_acq_rel);
}

void HostEngine::ResetReassembly(uint16_t connectionId)
{
    TransportConnection& connection = m_Connections[connectionId];
    if (!connection.traffic)
        return;
    for (ChannelTraffic& lane : connection.traffic->channels)
        if (lane.store)
            ClearStore(*this, *lane.store);
}

int32_t TransportLibrary::ReadPlain(HostEngine& host, TransportEvent* event, ReceivedEvent& out, uint8_t* buffer,
                                    int bufferSize, uint8_t& error)
{
    out.receivedSize = event->length;
    if (!HasRoom(buffer, bufferSize, event->length)) {
        // Kept for a call with room enough.
        host.ReadingEvent() = event;
        error = ErrTooLong;
        return EventData;
    }
    if (event->length)
        std::memcpy(buffer, event->data, event->length);
    host.ReleaseEvent(event);
    return EventData;
}

int32_t TransportLibrary::ReadCombinedPart(HostEngine& host, const FrozenConnectionConfig& config,
                                           TransportEvent* event, ReceivedEvent& out, uint8_t* buffer, int bufferSize,
                                           uint8_t& error)
{
    const uint32_t prefix = CombinedPrefixSize(config.Config.MaxCombinedReliableMessageSize);
    const bool newestOnly = (config.ChannelRows[event->channelId].bits & kQosNewestState) != 0;
    for (;;) {
        // The network side checked the parts; a remainder that is not a whole part is dropped all the same.
        if (event->length < prefix) {
            host.ReleaseEvent(event);
            return EventNothing;
        }
        const uint32_t part = prefix == 1 ? event->data[0] : ReadU16(event->data);
        if (part > event->length - prefix) {
            host.ReleaseEvent(event);
            return EventNothing;
        }
        const uint32_t step = prefix + part;
        if (newestOnly && step < event->length) {
            event->data += step;
            event->length = static_cast<uint16_t>(event->length - step);
            continue;
        }
        out.receivedSize = static_cast<int32_t>(part);
        if (!HasRoom(buffer, bufferSize, part)) {
            host.ReadingEvent() = event;
            error = ErrTooLong;
            return EventData;
        }
        if (part)
            std::memcpy(buffer, event->data + prefix, part);
        event->data += step;
        event->length = static_cast<uint16_t>(event->length - step);
        if (event->length == 0)
            host.ReleaseEvent(event);
        else
            host.ReadingEvent() = event;
        return EventData;
    }
}

int32_t TransportLibrary::ReadFragment(HostEngine& host, TransportEvent* event, ReceivedEvent& out, uint8_t* buffer,
                                       int bufferSize, uint8_t& error)
{
    TransportConnection& connection = host.GetConnection(event->connectionId);
    ReassemblyStore* found = connection.traffic && event->channelId < connection.traffic->channels.size()
                                 ? connection.traffic->channels[event->channelId].store.get()
                                 : nullptr;
    const uint32_t count = event->fragmentCount;
    const uint32_t index = event->fragmentIndex;
    if (!found || count == 0 || count > kMaxFragments || index >= count) {
        host.ReleaseEvent(event);
        return EventNothing;
    }
    ReassemblyStore& store = *found;
    if (store.open && event->fragmentGroup != store.group) {
        if (IsSerialNewer8(store.group, event->fragmentGroup)) {
            host.ReleaseEvent(event);
            return EventNothing;
        }
        ClearStore(host, store);
    }
    if (!store.open) {
        store.open = true;
        store.group = event->fragmentGroup;
        store.count = count;
    }
    if (count != store.count || store.fragments[index]) {
        host.ReleaseEvent(event);
        return EventNothing;
    }
    if (store.received + 1 < store.count) {
        store.fragments[index] = event;
        ++store.received;
        store.bytes += event->length;
        return EventNothing;
    }
    // The last fragment: the whole message is tested against the buffer before anything is stored.
    const uint32_t total = store.bytes + event->length;
    out.receivedSize = static_cast<int32_t>(total);
    if (!HasRoom(buffer, bufferSize, total)) {
        host.ReadingEvent() = event;
        error = ErrTooLong;
        return EventData;
    }
    store.fragments[index] = event;
    uint32_t written = 0;
    for (uint32_t i = 0; i < store.count; ++i) {
        const TransportEvent* fragment = store.fragments[i];
        if (!fragment || written + fragment->length > total)
            break;
        std::memcpy(buffer + written, fragment->data, fragment->length);
        written += fragment->length;
    }
    ClearStore(host, store);
    return EventData;
}

} // namespace onet
