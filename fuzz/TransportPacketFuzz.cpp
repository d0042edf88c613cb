// Datagrams fed to a transport host's network side whose connection slots sit in states the input chooses. Input:
// ack mode (0 unreliable channels, 1 a reliable one, 2 with long acks), the states of slots 1 to 4, which slots
// know their peer's token, a fourth channel's quality of service, then datagrams as a big-endian length and bytes.
// Channels 4 to 8 add every other quality of service (sequenced, reliable sequenced, newest state, reliable newest
// state, all-cost), so that acknowledgements, ordering rings, newest-state slots, combined messages and fragment
// groups are all reached; every datagram comes from the one peer address that connections and the relay use, so
// relay replies and disconnects reach their handling. After each datagram the host runs a network cycle 37 ms later
// (connect requests, disconnects and pings against free, connecting and connected slots, attempts, resends and
// time-outs, the send pump) and the script side takes its events as Receive does; a length's top bit also makes a
// script call chosen by the length: connect a free slot or disconnect it, send a message (fragmented on a
// fragmented channel), or register with the relay. Every event must point inside its packet, combined parts must
// stay inside their message and fragments name an index below their count, every slot must stay in a known state,
// and once every connection is closed everything taken from the pools must come back.
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/PacketFormats.h"
#include "Runtime/Network/Transport/TransportTime.h"
#include "fuzz/FuzzSupport.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

using namespace onet;

constexpr int32_t kStates[] = {
    kSlotFree,    kSlotDisconnectRequested, kSlotClosed, kSlotConnectRequested, kSlotConnected, kSlotReported,
    kSlotAccepted};
constexpr uint16_t kMaxPacket = 2000;

uint32_t FixedCalendar()
{
    return 1234567u;
}

bool IsKnownState(int32_t state)
{
    for (int32_t known : kStates)
        if (state == known)
            return true;
    return false;
}

void CheckDataEvent(const TransportEvent& event, const FrozenConnectionConfig& config)
{
    Check(event.buffer != nullptr);
    const uint8_t* start = event.buffer->Data();
    Check(event.data >= start + kUserHeaderSize);
    Check(event.data + event.length <= start + event.buffer->length);
    if (event.combined)
        Check(CombinedPartsFit(event.data, event.length,
                               CombinedPrefixSize(config.Config.MaxCombinedReliableMessageSize)));
    if (config.ChannelRows[event.channelId].bits & kQosFragmented)
        Check(event.fragmentCount >= 1 && event.fragmentCount <= kMaxFragments &&
              event.fragmentIndex < event.fragmentCount);
}

void DrainEvents(HostEngine& host)
{
    while (TransportEvent* event = host.GetReceived().Pop()) {
        const FrozenConnectionConfig* config = host.GetSlot(event->connectionId).config;
        Check(config != nullptr);
        if (event->channelId != kConnectionEventChannel && !event->buffer) {
            // A newest-state marker: what is read is the channel's newest state.
            Check(event->channelId < config->ChannelCount &&
                  (config->ChannelRows[event->channelId].bits & kQosNewestState));
            if (TransportEvent* newest = host.TakeNewestState(event->connectionId, event->channelId)) {
                CheckDataEvent(*newest, *config);
                host.ReleaseEvent(newest);
            }
        } else if (event->channelId == kConnectionEventChannel) {
            Check(event->buffer == nullptr);
            // What Receive does with a connection event.
            std::atomic<int32_t>& state = host.GetSlot(event->connectionId).state;
            int32_t expected = kSlotConnected;
            if (!state.compare_exchange_strong(expected, kSlotReported) && expected == kSlotClosed)
                state.store(kSlotFree);
        } else {
            CheckDataEvent(*event, *config);
        }
        Check(event->connectionId >= 1 && event->connectionId <= 4);
        host.ReleaseEvent(event);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7)
        return 0;
    // Tokens and salts drawn from one seed: a run repeats.
    SetTransportCalendarForTests(&FixedCalendar);
    ConnectionConfig config;
    config.AddChannel(0);
    config.AddChannel(data[0] % 3 == 0 ? 1 : 3);
    config.AddChannel(4);
    config.AddChannel(data[6]);
    for (uint8_t quality : {2, 5, 6, 7, 8})
        config.AddChannel(quality);
    config.InitIsAcksLong(data[0] % 3 == 2);
    // Small enough that a few inputs reach the fragment and combination limits.
    config.FragmentSize = 300;
    HostTopology topology(config, 4);
    // A small event pool reaches the overflow path.
    topology.ReceivedPoolSize = 6;
    std::atomic<uint32_t> incoming{0};
    HostEngine host(topology, 1, 0x5A17u, &incoming, kMaxPacket, 0);
    for (uint16_t id = 1; id <= 4; ++id) {
        host.GetSlot(id).state.store(kStates[data[id] % 7]);
        TransportConnection& connection = host.GetConnection(id);
        connection.remoteTokenKnown = (data[5] >> (id - 1)) & 1;
        connection.remoteToken[0] = 0x10;
        connection.remoteToken[1] = static_cast<uint8_t>(id);
        connection.remoteId = static_cast<uint16_t>(id + 4);
        // Known own tokens let pings reach their processing.
        connection.ownToken[0] = 0x20;
        connection.ownToken[1] = static_cast<uint8_t>(id);
    }
    uint32_t now = 0;
    // Ordering rings hold packets: room for all of them.
    BufferPool pool("FuzzPackets", kMaxPacket + kPacketBufferOverhead, 512);
    BufferPool messages("FuzzMessages", kMaxPacket + kPacketBufferOverhead, 256);
    BufferPool packets("FuzzSentPackets", kMaxPacket + kPacketBufferOverhead, 8);
    host.SetSendPools(&messages, &packets);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(9);
    peer.sin_addr.s_addr = htonl(0x7F000001u);
    static uint8_t payload[3000];

    size_t at = 7;
    while (at + 2 <= size) {
        const uint16_t field = ReadU16(data + at);
        const bool scriptCall = (field & 0x8000) != 0;
        size_t length = field & 0x7FFF;
        at += 2;
        if (length > size - at)
            length = size - at;
        if (length > kMaxPacket)
            length = kMaxPacket;
        PacketBuffer* packet = TakePacketBuffer(pool);
        if (!packet)
            break;
        std::memcpy(packet->Data(), data + at, length);
        packet->length = static_cast<uint16_t>(length);
        std::memcpy(&packet->address, &peer, sizeof(peer));
        packet->addressLength = sizeof(peer);
        at += length;
        host.ReadDatagram(*packet);
        packet->Release();
        if (scriptCall) {
            const uint16_t id = static_cast<uint16_t>(1 + length % 4);
            uint8_t error = 0;
            const uint32_t call = static_cast<uint32_t>(length / 4) % 4;
            if (call == 0 && host.GetSlot(id).state.load() == kSlotFree) {
                host.ConnectEndPoint(reinterpret_cast<sockaddr*>(&peer), sizeof(peer), 0, error);
            } else if (call == 1) {
                host.Disconnect(id, error);
            } else if (call == 2) {
                // A message of the next byte's channel, as long as the length says (a long one is fragmented).
                const uint8_t channel = at < size ? data[at] % 9 : 0;
                const uint32_t bytes = static_cast<uint32_t>((length * 37) % sizeof(payload)) + 1;
                std::memset(payload, static_cast<int>(length), bytes);
                host.QueueMessage(id, channel, payload, bytes, error);
            } else {
                host.ConnectAsNetworkHost("127.0.0.1", 9, 0x1122334455667788ull, 5, 0, error);
            }
        }
        now += 37;
        host.Update(now);
        DrainEvents(host);
        for (uint16_t id = 1; id <= 4; ++id)
            Check(IsKnownState(host.GetSlot(id).state.load()));
        Check(host.GetSystemPackets().connectRequests.empty() && host.GetSystemPackets().pings.empty());
    }
    // Closing every connection gives back what their windows, rings and slots held.
    for (uint16_t id = 1; id <= 4; ++id) {
        const int32_t state = host.GetSlot(id).state.load();
        if (state != kSlotFree && state != kSlotClosed)
            host.GetSlot(id).state.store(kSlotDisconnectRequested);
    }
    host.Update(now + 37);
    DrainEvents(host);
    Check(pool.CountInUse() == 0);
    Check(host.GetReceivedEventPool().CountInUse() == 0);
    Check(host.GetSentEventPool().CountInUse() == 0);
    Check(messages.CountInUse() == 0);
    Check(packets.CountInUse() == 0);
    return 0;
}
