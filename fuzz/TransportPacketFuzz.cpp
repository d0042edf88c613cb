// Datagrams fed to a transport host's network side whose connection slots sit in states the input chooses. Input:
// ack mode (0 unreliable channels, 1 a reliable one, 2 with long acks), the states of slots 1 to 4, which slots
// know their peer's token, a fourth channel's quality of service, then datagrams as a big-endian length and bytes.
// Every event must point inside its packet, and everything taken from the pools must come back.
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/PacketFormats.h"
#include "fuzz/FuzzSupport.h"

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

void DrainEvents(HostEngine& host)
{
    while (TransportEvent* event = host.GetReceived().Pop()) {
        if (event->channelId == kConnectionEventChannel) {
            Check(event->buffer == nullptr);
        } else {
            Check(event->buffer != nullptr);
            const uint8_t* start = event->buffer->Data();
            Check(event->data >= start + kUserHeaderSize);
            Check(event->data + event->length <= start + event->buffer->length);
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
    ConnectionConfig config;
    config.AddChannel(0);
    config.AddChannel(data[0] % 3 == 0 ? 1 : 3);
    config.AddChannel(4);
    config.AddChannel(data[6]);
    config.InitIsAcksLong(data[0] % 3 == 2);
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
    }
    BufferPool pool("FuzzPackets", kMaxPacket + kPacketBufferOverhead, 4);

    size_t at = 7;
    while (at + 2 <= size) {
        size_t length = ReadU16(data + at);
        at += 2;
        if (length > size - at)
            length = size - at;
        if (length > kMaxPacket)
            length = kMaxPacket;
        PacketBuffer* packet = TakePacketBuffer(pool);
        Check(packet != nullptr);
        std::memcpy(packet->Data(), data + at, length);
        packet->length = static_cast<uint16_t>(length);
        at += length;
        host.ReadDatagram(*packet);
        packet->Release();
        DrainEvents(host);
        host.ReleaseSystemPackets();
        Check(pool.CountInUse() == 0);
        Check(host.GetReceivedEventPool().CountInUse() == 0);
    }
    return 0;
}
