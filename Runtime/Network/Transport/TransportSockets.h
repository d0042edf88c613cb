#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <vector>

// The transport's thin layer over POSIX datagram sockets: non-blocking sockets, sends and receives with the
// transport's silent error cases, dual-stack binding, numeric address texts and the broadcast addresses.
namespace onet {

// Address families as the transport's callers and stored records number them.
constexpr int kFamilyIPv4 = 2;
constexpr int kFamilyIPv6 = 23;
constexpr int kInvalidSocket = -1;

// The system's text for an error number, in one static buffer of 1024 characters shared by every caller.
const char* SystemErrorText(int code);

// The last socket error of this thread (errno).
int GetLastSocketError();

// True when the handle is invalid and the last socket error differs from the expected one; then, when `what` is
// given, reports "Socket: <what>, error: <text>(<code>)". A valid handle clears the last error and gives false.
bool CheckSocketResult(int handle, const char* what, int expectedError);

class UdpSocket
{
public:
    // A new IPv4 datagram socket.
    UdpSocket();
    // Adopts the handle and makes it non-blocking.
    explicit UdpSocket(int handle, int family = kFamilyIPv4);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    int GetHandle() const { return m_Handle; }
    bool IsUsable() const { return m_Usable; }
    int GetFamily() const { return m_Family; }
    int GetFlags() const { return m_Flags; }

    const sockaddr_storage& GetLastSendAddress() const { return m_SendAddress; }
    socklen_t GetLastSendAddressLength() const { return m_SendAddressLength; }
    const sockaddr_storage& GetLastReceiveAddress() const { return m_ReceiveAddress; }
    socklen_t GetLastReceiveAddressLength() const { return m_ReceiveAddressLength; }

private:
    void MakeNonBlocking();
    friend bool SendTo(UdpSocket&, const void*, int, const sockaddr*, socklen_t);
    friend int ReceiveFrom(UdpSocket&, void*, int, sockaddr*, socklen_t*);

    int m_Handle = kInvalidSocket;
    int m_Flags = 0;
    bool m_Usable = false;
    int m_Family = kFamilyIPv4;
    sockaddr_storage m_SendAddress{};
    socklen_t m_SendAddressLength = 0;
    sockaddr_storage m_ReceiveAddress{};
    socklen_t m_ReceiveAddressLength = 0;
};

bool EnableBroadcast(UdpSocket& socket);
// The bound port, or 0xFFFF when it cannot be read.
uint16_t LocalPort(int handle);
// True when more than 0 bytes went out; without an address the socket's connected peer is used.
bool SendTo(UdpSocket& socket, const void* data, int length, const sockaddr* address, socklen_t addressLength);
// Bytes received, or 0 (would block, interrupted and a refused peer are silent).
int ReceiveFrom(UdpSocket& socket, void* buffer, int size, sockaddr* address, socklen_t* addressLength);

// A bound socket for the address text (none: every address) and port, or -1; `family` receives 2 or 23.
int OpenBoundSocket(const char* address, uint16_t port, int* family);
// The numeric address for family 2 or 23 (IPv4 texts are mapped for 23) written to `destination`: its length,
// or -1. Host names are not resolved.
int ResolveAddress(const char* text, uint16_t port, sockaddr* destination, socklen_t destinationSize, int family);
// "host:port" in numeric form, or "xxxx:xx".
std::string AddressToText(const sockaddr* address, socklen_t length);
// The numeric host text and the port, or port -1.
int AddressToHostAndPort(const sockaddr* address, socklen_t length, char* host, size_t hostSize);

// One interface record as the system lists it (IPv4 only; addresses and masks as stored, network order).
struct InterfaceRecord
{
    bool up;
    bool broadcast;
    bool loopback;
    uint32_t address;
    uint32_t netmask;
};
// Tests replace the system's list; null restores it. The source returns false when the query fails.
using InterfaceSource = std::function<bool(std::vector<InterfaceRecord>& records)>;
void SetInterfaceSourceForTests(InterfaceSource source);

// The broadcast addresses (as stored) of the first `capacity` interfaces that are up, broadcast-capable and not
// loopback, without duplicates, ascending by their stored 32-bit value: the count, or -1.
int FindBroadcastAddresses(uint32_t* table, int capacity);

} // namespace onet
