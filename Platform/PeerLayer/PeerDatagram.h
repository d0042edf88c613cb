#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The datagrams the peers exchange: a kind byte, the sender's GUID, then the kind's fields in network order.
enum class DatagramKind : uint8_t
{
    kConnectRequest = 1, // number: client nonce
    kChallenge = 2,      // number: server nonce
    kProof = 3,          // mac: HMAC-SHA-256 of both nonces and GUIDs under the password
    kAccepted = 4,       // number and port: the client's address as the server sees it
    kRefused = 5,        // reason: 16, 18 or 23
    kData = 6,           // number: sequence; payload: one application message
    kAck = 7,            // number: acknowledged sequence
    kDisconnect = 8,     // number: sequence; in order after the data sent before it
    kPing = 9,           // time
    kPong = 10,          // time, echoed
    kKeepAlive = 11,
    kFragment = 12,  // number: sequence; total: the whole message's size; payload: its next piece
    kSequenced = 13, // number: sequence of its own; payload: one message, sent once, dropped when stale
};

constexpr size_t kDatagramMacSize = 32;
// Largest message a data datagram carries; keeps every datagram within one UDP datagram.
constexpr size_t kMaxDatagramPayload = 60000;

struct PeerDatagram
{
    DatagramKind kind = DatagramKind::kKeepAlive;
    uint64_t guid = 0;
    uint32_t number = 0;
    uint32_t total = 0;
    uint16_t port = 0;
    uint64_t time = 0;
    uint8_t reason = 0;
    uint8_t mac[kDatagramMacSize] = {};
    const uint8_t* payload = nullptr; // points into the parsed bytes
    size_t payloadSize = 0;
};

// Parses received bytes; false for anything that is not exactly one well-formed datagram.
bool ParseDatagram(const uint8_t* data, size_t size, PeerDatagram& datagram);
std::vector<uint8_t> EncodeDatagram(const PeerDatagram& datagram);
