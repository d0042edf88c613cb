#include "Runtime/Network/Transport/TransportSockets.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

namespace onet {

namespace {
InterfaceSource& InterfaceSourceOverride()
{
    static InterfaceSource source;
    return source;
}

bool ListSystemInterfaces(std::vector<InterfaceRecord>& records)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_netmask)
            continue;
        InterfaceRecord record{};
        record.up = (entry->ifa_flags & IFF_UP) != 0;
        record.broadcast = (entry->ifa_flags & IFF_BROADCAST) != 0;
        record.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        record.address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        record.netmask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
        records.push_back(record);
    }
    freeifaddrs(list);
    return true;
}

bool IsSilentSocketError(int error)
{
    return error == EWOULDBLOCK || error == EAGAIN || error == EINTR;
}

int TransportFamily(int systemFamily)
{
    return systemFamily == AF_INET6 ? kFamilyIPv6 : kFamilyIPv4;
}

// Numeric resolution of one text for one family: the address length, or -1 with the resolver's text logged.
int ResolveNumeric(const char* text, uint16_t port, sockaddr* destination, socklen_t destinationSize, int family)
{
    char service[8];
    std::snprintf(service, sizeof(service), "%hu", port);
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* result = nullptr;
    const int status = getaddrinfo(text, service, &hints, &result);
    if (status != 0) {
        PrintToLog("getaddrinfo: %s\n", gai_strerror(status));
        return -1;
    }
    int length = -1;
    if (result && result->ai_addrlen <= destinationSize) {
        std::memset(destination, 0, destinationSize);
        std::memcpy(destination, result->ai_addr, result->ai_addrlen);
        length = static_cast<int>(result->ai_addrlen);
    }
    freeaddrinfo(result);
    return length;
}
} // namespace

const char* SystemErrorText(int code)
{
    static char buffer[1024];
    // The GNU variant may return a static text instead of filling the buffer.
    const char* text = strerror_r(code, buffer, sizeof(buffer));
    if (text != buffer) {
        std::strncpy(buffer, text, sizeof(buffer) - 1);
        buffer[sizeof(buffer) - 1] = '\0';
    }
    return buffer;
}

int GetLastSocketError()
{
    return errno;
}

bool CheckSocketResult(int handle, const char* what, int expectedError)
{
    if (handle != kInvalidSocket) {
        errno = 0;
        return false;
    }
    const int error = GetLastSocketError();
    if (error == expectedError)
        return false;
    if (what) {
        char message[1200];
        std::snprintf(message, sizeof(message), "Socket: %s, error: %s(%d)", what, SystemErrorText(error), error);
        ReportMessage(message, 0, "", 0, kReportError);
    }
    return true;
}

UdpSocket::UdpSocket() : m_Handle(socket(AF_INET, SOCK_DGRAM, 0)), m_Family(kFamilyIPv4)
{
    CheckSocketResult(m_Handle, "unable to create socket", 0);
    m_Usable = m_Handle != kInvalidSocket;
    if (m_Usable)
        MakeNonBlocking();
}

UdpSocket::UdpSocket(int handle, int family) : m_Handle(handle), m_Usable(handle != kInvalidSocket), m_Family(family)
{
    if (m_Usable)
        MakeNonBlocking();
}

UdpSocket::~UdpSocket()
{
    if (m_Handle != kInvalidSocket)
        close(m_Handle);
}

void UdpSocket::MakeNonBlocking()
{
    const int flags = fcntl(m_Handle, F_GETFL, 0);
    if (flags < 0 || fcntl(m_Handle, F_SETFL, flags | O_NONBLOCK) < 0) {
        ReportMessage("failed to set blocking mode", 0, "", 0, kReportError);
        PrintToLog("Error: cannot set socket in non block mode\n");
        m_Usable = false;
    }
}

bool EnableBroadcast(UdpSocket& socket)
{
    const int on = 1;
    return setsockopt(socket.GetHandle(), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == 0;
}

uint16_t LocalPort(int handle)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0xFFFF;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    return 0xFFFF;
}

bool SendTo(UdpSocket& socket, const void* data, int length, const sockaddr* address, socklen_t addressLength)
{
    if (length <= 0)
        return false;
    ssize_t sent;
    if (address) {
        const socklen_t kept = std::min<socklen_t>(addressLength, sizeof(socket.m_SendAddress));
        std::memcpy(&socket.m_SendAddress, address, kept);
        socket.m_SendAddressLength = kept;
        sent = sendto(socket.GetHandle(), data, static_cast<size_t>(length), socket.GetFlags() | MSG_NOSIGNAL, address,
                      addressLength);
    } else {
        sent = send(socket.GetHandle(), data, static_cast<size_t>(length), socket.GetFlags() | MSG_NOSIGNAL);
    }
    if (sent > 0)
        return true;
    const int error = GetLastSocketError();
    if (sent < 0 && !IsSilentSocketError(error))
        PrintToLog("Error: send udp socket error {%d}\n", error);
    return false;
}

int ReceiveFrom(UdpSocket& socket, void* buffer, int size, sockaddr* address, socklen_t* addressLength)
{
    if (size <= 0)
        return 0;
    const ssize_t received =
        recvfrom(socket.GetHandle(), buffer, static_cast<size_t>(size), socket.GetFlags(), address, addressLength);
    if (received < 0) {
        const int error = GetLastSocketError();
        // A refused peer (an ICMP port-unreachable answer to an earlier send) is as silent as an empty socket.
        if (!IsSilentSocketError(error) && error != ECONNREFUSED && error != ECONNRESET)
            PrintToLog("Error: recv udp socket error {%d}\n", error);
        return 0;
    }
    if (address && addressLength) {
        const socklen_t kept = std::min<socklen_t>(*addressLength, sizeof(socket.m_ReceiveAddress));
        std::memcpy(&socket.m_ReceiveAddress, address, kept);
        socket.m_ReceiveAddressLength = kept;
    }
    return static_cast<int>(received);
}

int OpenBoundSocket(const char* address, uint16_t port, int* family)
{
    char service[8];
    std::snprintf(service, sizeof(service), "%hu", port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* results = nullptr;
    const int status = getaddrinfo(address, service, &hints, &results);
    if (status != 0) {
        PrintToLog("getaddrinfo: %s\n", gai_strerror(status));
        return kInvalidSocket;
    }
    int handle = kInvalidSocket;
    for (addrinfo* entry = results; entry; entry = entry->ai_next) {
        handle = socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
        if (handle == kInvalidSocket)
            continue;
        if (entry->ai_family == AF_INET6) {
            const int off = 0;
            if (setsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) != 0) {
                PrintToLog("Cannot switch socket in dual mode");
                close(handle);
                handle = kInvalidSocket;
                continue;
            }
        }
        if (bind(handle, entry->ai_addr, entry->ai_addrlen) != 0) {
            PrintToLog("Socket: bind failed, error: Only one usage of each socket address (protocol/network "
                       "address/port) is normally permitted.\n");
            close(handle);
            freeaddrinfo(results);
            return kInvalidSocket;
        }
        if (family)
            *family = TransportFamily(entry->ai_family);
        break;
    }
    freeaddrinfo(results);
    if (handle == kInvalidSocket)
        PrintToLog("Error: cannot bind socket\n");
    return handle;
}

int ResolveAddress(const char* text, uint16_t port, sockaddr* destination, socklen_t destinationSize, int family)
{
    if (!text || !destination)
        return -1;
    if (family == kFamilyIPv4)
        return ResolveNumeric(text, port, destination, destinationSize, AF_INET);
    if (family == kFamilyIPv6) {
        const int length = ResolveNumeric(text, port, destination, destinationSize, AF_INET6);
        if (length >= 0)
            return length;
        char mapped[300];
        if (std::snprintf(mapped, sizeof(mapped), "::FFFF:%s", text) >= static_cast<int>(sizeof(mapped)))
            return -1;
        return ResolveNumeric(mapped, port, destination, destinationSize, AF_INET6);
    }
    PrintToLog("invalid address {%s} or port {%d}\n", text, port);
    return -1;
}

std::string AddressToText(const sockaddr* address, socklen_t length)
{
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    const int status =
        getnameinfo(address, length, host, sizeof(host), service, sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV);
    if (status != 0) {
        PrintToLog("getnameinfo: %s\n", gai_strerror(status));
        return "xxxx:xx";
    }
    return std::string(host) + ":" + service;
}

int AddressToHostAndPort(const sockaddr* address, socklen_t length, char* host, size_t hostSize)
{
    char service[NI_MAXSERV];
    const int status = getnameinfo(address, length, host, static_cast<socklen_t>(hostSize), service, sizeof(service),
                                   NI_NUMERICHOST | NI_NUMERICSERV);
    if (status != 0) {
        PrintToLog("getnameinfo: %s\n", gai_strerror(status));
        return -1;
    }
    return std::atoi(service);
}

void SetInterfaceSourceForTests(InterfaceSource source)
{
    InterfaceSourceOverride() = std::move(source);
}

int FindBroadcastAddresses(uint32_t* table, int capacity)
{
    if (!table || capacity <= 0)
        return -1;
    std::vector<InterfaceRecord> records;
    const bool listed = InterfaceSourceOverride() ? InterfaceSourceOverride()(records) : ListSystemInterfaces(records);
    if (!listed)
        return -1;
    if (records.size() > static_cast<size_t>(capacity))
        records.resize(static_cast<size_t>(capacity));
    std::vector<uint32_t> found;
    for (const InterfaceRecord& record : records) {
        if (record.up && record.broadcast && !record.loopback)
            found.push_back(record.address | ~record.netmask);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::copy(found.begin(), found.end(), table);
    return static_cast<int>(found.size());
}

} // namespace onet
