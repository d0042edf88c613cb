// Parses arbitrary bytes as a peer datagram (a parsed one encodes back to the same bytes), then sends them from the
// in-process network to a listening peer, which handles them as they arrive and hands out whatever they produce.
#include "fuzz/FuzzSupport.h"

#include "Platform/PeerLayer/DatagramSocket.h"
#include "Platform/PeerLayer/PeerDatagram.h"
#include "Platform/PeerLayer/RakPeerInterface.h"

#include <memory>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

struct Network
{
    RakPeerInterface listener{PeerBackEnd::kInProcess};
    std::unique_ptr<DatagramSocket> sender = CreateDatagramSocket(PeerBackEnd::kInProcess);

    Network()
    {
        SocketDescriptor any(0, nullptr);
        listener.Startup(8, 1, &any, 1, -99999);
        listener.SetMaximumIncomingConnections(4);
        sender->Bind(0);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PeerDatagram datagram;
    if (ParseDatagram(data, size, datagram)) {
        const std::vector<uint8_t> encoded = EncodeDatagram(datagram);
        Check(encoded.size() == size && std::equal(encoded.begin(), encoded.end(), data));
    }
    static Network network;
    network.sender->SendTo(network.listener.GetInternalID(), data, size);
    while (Packet* packet = network.listener.Receive()) {
        Check(packet->length > 0 && packet->data == packet->bytes.data());
        network.listener.DeallocatePacket(packet);
    }
    return 0;
}
