#include "Platform/PeerLayer/PeerDatagram.h"

#include <cstring>

namespace {
struct DatagramReader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool ok = true;

    uint64_t Number(size_t bytes)
    {
        if (size - at < bytes) {
            ok = false;
            return 0;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value = value << 8 | data[at++];
        return value;
    }
};

void AppendNumber(std::vector<uint8_t>& bytes, uint64_t value, size_t count)
{
    for (size_t i = count; i-- > 0;)
        bytes.push_back(static_cast<uint8_t>(value >> (i * 8)));
}
} // namespace

bool ParseDatagram(const uint8_t* data, size_t size, PeerDatagram& datagram)
{
    if (data == nullptr || size < 9)
        return false;
    DatagramReader reader{data, size};
    const uint8_t kind = static_cast<uint8_t>(reader.Number(1));
    if (kind < static_cast<uint8_t>(DatagramKind::kConnectRequest) ||
        kind > static_cast<uint8_t>(DatagramKind::kSequenced))
        return false;
    datagram = PeerDatagram();
    datagram.kind = static_cast<DatagramKind>(kind);
    datagram.guid = reader.Number(8);
    switch (datagram.kind) {
    case DatagramKind::kConnectRequest:
    case DatagramKind::kChallenge:
    case DatagramKind::kAck:
    case DatagramKind::kDisconnect:
        datagram.number = static_cast<uint32_t>(reader.Number(4));
        break;
    case DatagramKind::kProof:
        if (size - reader.at < kDatagramMacSize)
            return false;
        std::memcpy(datagram.mac, data + reader.at, kDatagramMacSize);
        reader.at += kDatagramMacSize;
        break;
    case DatagramKind::kAccepted:
        datagram.number = static_cast<uint32_t>(reader.Number(4));
        datagram.port = static_cast<uint16_t>(reader.Number(2));
        break;
    case DatagramKind::kRefused:
        datagram.reason = static_cast<uint8_t>(reader.Number(1));
        break;
    case DatagramKind::kData:
    case DatagramKind::kFragment:
    case DatagramKind::kSequenced:
        datagram.number = static_cast<uint32_t>(reader.Number(4));
        if (datagram.kind == DatagramKind::kFragment)
            datagram.total = static_cast<uint32_t>(reader.Number(4));
        datagram.payload = data + reader.at;
        datagram.payloadSize = size - reader.at;
        if (!reader.ok || datagram.payloadSize == 0 || datagram.payloadSize > kMaxDatagramPayload)
            return false;
        return true;
    case DatagramKind::kPing:
    case DatagramKind::kPong:
        datagram.time = reader.Number(8);
        break;
    case DatagramKind::kKeepAlive:
        break;
    }
    return reader.ok && reader.at == size;
}

std::vector<uint8_t> EncodeDatagram(const PeerDatagram& datagram)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(16 + datagram.payloadSize);
    bytes.push_back(static_cast<uint8_t>(datagram.kind));
    AppendNumber(bytes, datagram.guid, 8);
    switch (datagram.kind) {
    case DatagramKind::kConnectRequest:
    case DatagramKind::kChallenge:
    case DatagramKind::kAck:
    case DatagramKind::kDisconnect:
        AppendNumber(bytes, datagram.number, 4);
        break;
    case DatagramKind::kProof:
        bytes.insert(bytes.end(), datagram.mac, datagram.mac + kDatagramMacSize);
        break;
    case DatagramKind::kAccepted:
        AppendNumber(bytes, datagram.number, 4);
        AppendNumber(bytes, datagram.port, 2);
        break;
    case DatagramKind::kRefused:
        bytes.push_back(datagram.reason);
        break;
    case DatagramKind::kData:
    case DatagramKind::kFragment:
    case DatagramKind::kSequenced:
        AppendNumber(bytes, datagram.number, 4);
        if (datagram.kind == DatagramKind::kFragment)
            AppendNumber(bytes, datagram.total, 4);
        bytes.insert(bytes.end(), datagram.payload, datagram.payload + datagram.payloadSize);
        break;
    case DatagramKind::kPing:
    case DatagramKind::kPong:
        AppendNumber(bytes, datagram.time, 8);
        break;
    case DatagramKind::kKeepAlive:
        break;
    }
    return bytes;
}
