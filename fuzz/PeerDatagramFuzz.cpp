// Parses arbitrary bytes as a peer datagram (a parsed one encodes back to the same bytes), then sends them from the
// in-process network to a listening peer, which handles them as they arrive and hands out whatever they produce.
// The input's first byte chooses the sender: an unconnected socket, or one that has joined the listener, whose
// input is a run of sequenced data, fragment and disconnect datagrams (kind, sequence step, announced size, piece)
// so that reordering, holding back and reassembly see them.
#include "fuzz/FuzzSupport.h"

#include "Platform/PeerLayer/DatagramSocket.h"
#include "Platform/PeerLayer/PeerDatagram.h"
#include "Platform/PeerLayer/RakPeerInterface.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

constexpr uint64_t kJoinedGuid = 0x1122334455667788ull;

void AppendNumber(std::vector<uint8_t>& bytes, uint64_t value, size_t count)
{
    for (size_t i = count; i-- > 0;)
        bytes.push_back(static_cast<uint8_t>(value >> (i * 8)));
}

struct Network
{
    RakPeerInterface listener{PeerBackEnd::kInProcess};
    std::unique_ptr<DatagramSocket> sender = CreateDatagramSocket(PeerBackEnd::kInProcess);
    std::unique_ptr<DatagramSocket> joined = CreateDatagramSocket(PeerBackEnd::kInProcess);
    uint32_t nextSequence = 0;

    Network()
    {
        SocketDescriptor any(0, nullptr);
        listener.Startup(8, 1, &any, 1, -99999);
        listener.SetMaximumIncomingConnections(4);
        listener.SetMaximumMessageSize(200000);
        sender->Bind(0);
        joined->Bind(0);
    }
    void Send(DatagramSocket& socket, const PeerDatagram& datagram)
    {
        const std::vector<uint8_t> bytes = EncodeDatagram(datagram);
        socket.SendTo(listener.GetInternalID(), bytes.data(), bytes.size());
    }
    void Drain()
    {
        while (Packet* packet = listener.Receive()) {
            Check(packet->length > 0 && packet->length <= 200000 && packet->data == packet->bytes.data());
            listener.DeallocatePacket(packet);
        }
    }
    // Joins (again, after an input closed the connection) with the empty password, by the listener's hand-shake.
    void Join()
    {
        SystemAddress address;
        address.binaryAddress = LoopbackAddress();
        address.port = joined->BoundPort();
        if (listener.IsConnected(address, false, false))
            return;
        PeerDatagram request;
        request.kind = DatagramKind::kConnectRequest;
        request.guid = kJoinedGuid;
        request.number = 7;
        Send(*joined, request);
        Drain();
        SystemAddress from;
        std::vector<uint8_t> bytes;
        PeerDatagram challenge;
        while (joined->ReceiveFrom(from, bytes))
            if (ParseDatagram(bytes.data(), bytes.size(), challenge) && challenge.kind == DatagramKind::kChallenge)
                break;
        Check(challenge.kind == DatagramKind::kChallenge);
        std::vector<uint8_t> message;
        AppendNumber(message, 7, 4);
        AppendNumber(message, challenge.number, 4);
        AppendNumber(message, kJoinedGuid, 8);
        AppendNumber(message, challenge.guid, 8);
        PeerDatagram proof;
        proof.kind = DatagramKind::kProof;
        proof.guid = kJoinedGuid;
        const uint8_t noKey = 0;
        unsigned int length = kDatagramMacSize;
        HMAC(EVP_sha256(), &noKey, 0, message.data(), message.size(), proof.mac, &length);
        Send(*joined, proof);
        Drain();
        while (joined->ReceiveFrom(from, bytes)) {
        }
        Check(listener.IsConnected(address, false, false));
        nextSequence = 0;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Network network;
    FuzzInput input(data, size);
    if (!input.TakeFlag()) {
        PeerDatagram datagram;
        if (ParseDatagram(input.Rest(), input.RestSize(), datagram)) {
            const std::vector<uint8_t> encoded = EncodeDatagram(datagram);
            Check(encoded.size() == input.RestSize() && std::equal(encoded.begin(), encoded.end(), input.Rest()));
        }
        network.sender->SendTo(network.listener.GetInternalID(), input.Rest(), input.RestSize());
        network.Drain();
        return 0;
    }
    network.Join();
    while (input.RestSize() > 0) {
        PeerDatagram datagram;
        datagram.guid = kJoinedGuid;
        const size_t kind = input.TakeSize(3);
        datagram.kind = kind == 0   ? DatagramKind::kData
                        : kind == 1 ? DatagramKind::kDisconnect
                                    : DatagramKind::kFragment;
        // Mostly the next sequence, sometimes ahead (held back) or behind (a resend).
        const size_t step = input.TakeSize(4);
        datagram.number = network.nextSequence + static_cast<uint32_t>(step == 4 ? 0xFFFFFFFF : step);
        if (step == 0)
            ++network.nextSequence;
        // Sizes up to past the listener's bound.
        datagram.total = static_cast<uint32_t>(input.TakeSize(0xFFFF) * (1 + input.TakeSize(4)));
        const size_t piece = std::min<size_t>(input.TakeSize(2000), input.RestSize());
        std::vector<uint8_t> bytes(input.Rest(), input.Rest() + piece);
        input.Skip(piece);
        // Fragments long enough to announce may repeat their piece up to one datagram's worth.
        if (datagram.kind == DatagramKind::kFragment && !bytes.empty())
            while (bytes.size() * 2 <= kMaxDatagramPayload && bytes.size() * 2 <= datagram.total)
                bytes.insert(bytes.end(), bytes.begin(), bytes.end());
        datagram.payload = bytes.data();
        datagram.payloadSize = datagram.kind == DatagramKind::kDisconnect ? 0 : bytes.size();
        if (datagram.kind != DatagramKind::kDisconnect && bytes.empty())
            continue;
        network.Send(*network.joined, datagram);
        network.Drain();
    }
    SystemAddress from;
    std::vector<uint8_t> acks;
    while (network.joined->ReceiveFrom(from, acks)) {
    }
    return 0;
}
