#include "Runtime/Network/NetworkAddresses.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <cstring>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
DnsRecordSource g_DnsSource;
InterfaceAddressSource g_InterfaceSource;

std::string DottedText(uint32_t networkOrderAddress)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr address;
    address.s_addr = networkOrderAddress;
    inet_ntop(AF_INET, &address, text, sizeof(text));
    return text;
}

// The first record of the name's A answer, from the system's resolver.
int SystemFirstDnsRecord(const char* host, DnsRecord& record)
{
    unsigned char answer[NS_PACKETSZ * 4];
    const int length = res_query(host, ns_c_in, ns_t_a, answer, sizeof(answer));
    if (length < 0)
        return h_errno != 0 ? h_errno : -1;
    ns_msg message;
    ns_rr first;
    if (ns_initparse(answer, length, &message) != 0 || ns_msg_count(message, ns_s_an) == 0 ||
        ns_parserr(&message, ns_s_an, 0, &first) != 0)
        return NO_DATA;
    record.type = ns_rr_type(first);
    if (record.type == ns_t_a && ns_rr_rdlen(first) == 4) {
        uint32_t address = 0;
        std::memcpy(&address, ns_rr_rdata(first), 4);
        record.text = DottedText(address);
        return 0;
    }
    if (record.type == ns_t_cname) {
        char alias[NS_MAXDNAME];
        if (ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), ns_rr_rdata(first), alias, sizeof(alias)) < 0)
            return NO_DATA;
        record.text = alias;
        return 0;
    }
    return NO_DATA;
}

std::vector<uint32_t> SystemInterfaceAddresses()
{
    std::vector<uint32_t> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        PrintToLog("getifaddrs failed with error %d\n", errno);
        return addresses;
    }
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET)
            addresses.push_back(reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    freeifaddrs(list);
    return addresses;
}

std::string LookUp(const char* host, int aliasesLeft)
{
    DnsRecord record;
    const int status = g_DnsSource ? g_DnsSource(host, record) : SystemFirstDnsRecord(host, record);
    if (status != 0) {
        PrintToLog("DNSLookup: Error looking up %s (%d)\n", host, status);
        return std::string();
    }
    if (record.type == 5) {
        // An alias loop, or a chain longer than anyone configures, ends the walk.
        if (aliasesLeft <= 0) {
            PrintToLog("DNSLookup: Too many aliases for %s\n", host);
            return std::string();
        }
        return LookUp(record.text.c_str(), aliasesLeft - 1);
    }
    return record.type == 1 ? record.text : std::string();
}
} // namespace

NetworkServiceHosts& GetNetworkServiceHosts()
{
    static NetworkServiceHosts hosts;
    return hosts;
}

void SetDnsRecordSourceForTests(DnsRecordSource source)
{
    g_DnsSource = std::move(source);
}

void SetInterfaceAddressSourceForTests(InterfaceAddressSource source)
{
    g_InterfaceSource = std::move(source);
}

std::string DNSLookup(const char* host)
{
    if (host == nullptr || *host == 0)
        return std::string();
    return LookUp(host, kMaxDnsAliases);
}

void ResolveDefaultAddress(SystemAddress& address, const char* host, const char* errorText)
{
    if (address.binaryAddress != 0 && address != UNASSIGNED_SYSTEM_ADDRESS)
        return;
    std::string text = DNSLookup(host);
    if (text.empty() && host != nullptr && *host != 0 && !g_DnsSource) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found != nullptr) {
            text = DottedText(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
            freeaddrinfo(found);
        }
    }
    if (text.empty() || !address.SetBinaryAddress(text.c_str()))
        ReportMessage(errorText, 0, "", 0, kReportError);
}

int GetLocalAddresses(char (&buffer)[kMaxLocalAddresses * kLocalAddressSize])
{
    std::memset(buffer, 0, sizeof(buffer));
    const std::vector<uint32_t> addresses = g_InterfaceSource ? g_InterfaceSource() : SystemInterfaceAddresses();
    int kept = 0;
    for (uint32_t address : addresses) {
        if (kept == kMaxLocalAddresses)
            break;
        const std::string text = DottedText(address);
        if (text == "127.0.0.1")
            continue;
        std::snprintf(buffer + kept * kLocalAddressSize, kLocalAddressSize, "%s", text.c_str());
        ++kept;
    }
    return kept;
}

bool IsPublicIPv4(uint32_t hostOrder)
{
    auto strictlyBetween = [hostOrder](uint32_t low, uint32_t high) { return hostOrder > low && hostOrder < high; };
    const bool isPrivate = strictlyBetween(0x0A000000u, 0x0AFFFFFFu) || strictlyBetween(0xA9FE0000u, 0xA9FEFFFFu) ||
                           strictlyBetween(0xAC100000u, 0xAC1FFFFFu) || strictlyBetween(0xC0A80000u, 0xC0A8FFFFu) ||
                           hostOrder == 0x7F000001u;
    return !isPrivate;
}

bool HavePublicAddress()
{
    char buffer[kMaxLocalAddresses * kLocalAddressSize];
    const int count = GetLocalAddresses(buffer);
    for (int i = 0; i < count; ++i) {
        in_addr address;
        if (inet_pton(AF_INET, buffer + i * kLocalAddressSize, &address) == 1 && IsPublicIPv4(ntohl(address.s_addr)))
            return true;
    }
    return false;
}

std::string GetLocalIP()
{
    std::string result = "0.0.0.0";
    const std::string& probe = GetNetworkServiceHosts().localIPProbe;
    in_addr target{};
    if (probe.empty() || inet_pton(AF_INET, probe.c_str(), &target) != 1)
        return result;
    const int descriptor = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (descriptor < 0) {
        PrintToLog("GetLocalIP: Error setting socket, %d", errno);
        return result;
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(80);
    remote.sin_addr = target;
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    // A connected datagram socket sends nothing: only the route is chosen.
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) != 0)
        PrintToLog("GetLocalIP: Error during connect, %d\n", errno);
    else if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        PrintToLog("GetLocalIP: Error using getsockname, %d\n", errno);
    else
        result = DottedText(local.sin_addr.s_addr);
    close(descriptor);
    return result;
}
