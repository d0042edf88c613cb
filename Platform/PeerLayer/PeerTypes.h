#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Message identifiers of the peer layer: the first byte of every packet it hands to the application.
enum DefaultMessageIDTypes : uint8_t
{
    ID_RPC = 11,
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    ID_ALREADY_CONNECTED = 16,
    ID_NEW_INCOMING_CONNECTION = 17,
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,
    ID_DISCONNECTION_NOTIFICATION = 19,
    ID_CONNECTION_LOST = 20,
    ID_RSA_PUBLIC_KEY_MISMATCH = 21,
    ID_CONNECTION_BANNED = 22,
    ID_INVALID_PASSWORD = 23,
    ID_MODIFIED_PACKET = 26,
    ID_TIMESTAMP = 27,
    ID_PONG = 28,
    ID_NAT_TARGET_NOT_CONNECTED = 69,
    ID_NAT_TARGET_UNRESPONSIVE = 70,
    ID_NAT_CONNECTION_TO_TARGET_LOST = 71,
    ID_NAT_PUNCHTHROUGH_FAILED = 73,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
};

enum PacketPriority
{
    SYSTEM_PRIORITY,
    HIGH_PRIORITY,
    MEDIUM_PRIORITY,
    LOW_PRIORITY,
};

enum PacketReliability
{
    UNRELIABLE,
    UNRELIABLE_SEQUENCED,
    RELIABLE,
    RELIABLE_ORDERED,
    RELIABLE_SEQUENCED,
};

// An IPv4 address (network byte order) and a port.
struct SystemAddress
{
    uint32_t binaryAddress = 0xFFFFFFFF;
    uint16_t port = 0xFFFF;

    bool operator==(const SystemAddress& other) const
    {
        return binaryAddress == other.binaryAddress && port == other.port;
    }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }

    // Dotted text, with ":port" when asked for.
    std::string ToString(bool writePort = true) const;
    // Takes a dotted IPv4 text; false (address unchanged) for anything else.
    bool SetBinaryAddress(const char* text);
};

extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

struct RakNetGUID
{
    uint64_t g = 0xFFFFFFFFFFFFFFFFull;
    int systemIndex = -1;

    bool operator==(const RakNetGUID& other) const { return g == other.g; }
    bool operator!=(const RakNetGUID& other) const { return g != other.g; }
    // Decimal text.
    std::string ToString() const;
    // Decimal text back to a GUID; false for anything else.
    bool FromString(const char* text);
};

extern const RakNetGUID UNASSIGNED_RAKNET_GUID;

// One message handed to the application; freed with DeallocatePacket.
struct Packet
{
    SystemAddress systemAddress;
    RakNetGUID guid;
    unsigned int length = 0;
    unsigned int bitSize = 0;
    uint8_t* data = nullptr;
    std::vector<uint8_t> bytes; // owns data
};

struct SocketDescriptor
{
    unsigned short port = 0;
    char hostAddress[32] = {};

    SocketDescriptor() = default;
    SocketDescriptor(unsigned short inPort, const char* inHostAddress);
};

namespace RakNet {
// Milliseconds of a monotonic clock.
uint64_t GetTime();
} // namespace RakNet
