#include "Platform/PeerLayer/PeerTypes.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;
const RakNetGUID UNASSIGNED_RAKNET_GUID;

std::string SystemAddress::ToString(bool writePort) const
{
    char text[32];
    in_addr address;
    address.s_addr = binaryAddress;
    inet_ntop(AF_INET, &address, text, sizeof(text));
    if (writePort) {
        const size_t used = std::strlen(text);
        std::snprintf(text + used, sizeof(text) - used, ":%u", static_cast<unsigned>(port));
    }
    return text;
}

bool SystemAddress::SetBinaryAddress(const char* text)
{
    in_addr address;
    if (text == nullptr || inet_pton(AF_INET, text, &address) != 1)
        return false;
    binaryAddress = address.s_addr;
    return true;
}

std::string RakNetGUID::ToString() const
{
    char text[32];
    std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(g));
    return text;
}

bool RakNetGUID::FromString(const char* text)
{
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != 0)
        return false;
    g = value;
    return true;
}

SocketDescriptor::SocketDescriptor(unsigned short inPort, const char* inHostAddress) : port(inPort)
{
    if (inHostAddress != nullptr)
        std::snprintf(hostAddress, sizeof(hostAddress), "%s", inHostAddress);
}

uint64_t RakNet::GetTime()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
