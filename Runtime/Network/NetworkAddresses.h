#pragma once

#include "Platform/PeerLayer/PeerTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Host names of the maker's services and of the address the local-IP probe routes towards. Settings, empty by
// default: nothing leaves the machine until a game names them.
struct NetworkServiceHosts
{
    std::string facilitator;
    std::string proxy;
    std::string connectionTester;
    std::string localIPProbe;
    std::string masterServer;
};
NetworkServiceHosts& GetNetworkServiceHosts();

// The dotted IPv4 address of a host, following at most kMaxDnsAliases aliases; empty when none is found.
constexpr int kMaxDnsAliases = 8;
std::string DNSLookup(const char* host);
// Fills an unset address's IPv4 part (its port stays) from the host; reports errorText when it cannot.
void ResolveDefaultAddress(SystemAddress& address, const char* host, const char* errorText);

// Up to ten dotted addresses of 16 characters each (zero-terminated) in the 160-byte buffer, loop-back left out;
// returns how many were written.
constexpr int kMaxLocalAddresses = 10;
constexpr int kLocalAddressSize = 16;
int GetLocalAddresses(char (&buffer)[kMaxLocalAddresses * kLocalAddressSize]);
// True when any local address is one others on the internet can reach.
bool HavePublicAddress();
bool IsPublicIPv4(uint32_t hostOrderAddress);
// The local address of the route towards the probe host; "0.0.0.0" when there is none.
std::string GetLocalIP();

// Test seams. The first DNS record of a name: type 1 (A, dotted text) or 5 (CNAME, the alias target), or a
// non-zero status; and the machine's IPv4 interface addresses in network byte order. Null restores the system.
struct DnsRecord
{
    int type = 0;
    std::string text;
};
using DnsRecordSource = std::function<int(const char* host, DnsRecord& record)>;
void SetDnsRecordSourceForTests(DnsRecordSource source);
using InterfaceAddressSource = std::function<std::vector<uint32_t>()>;
void SetInterfaceAddressSourceForTests(InterfaceAddressSource source);
