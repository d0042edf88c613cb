#include "Platform/Icmp/Icmp.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
std::mutex g_ResponderLock;
IcmpResponder g_Responder;

struct IcmpSocket
{
    int descriptor = -1;
    bool raw = false;
    uint16_t sequence = 0;
};

constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;
constexpr size_t kIcmpHeaderSize = 8;

uint16_t Checksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (size & 1)
        sum += static_cast<uint32_t>(data[size - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

uint16_t ReadBigEndian16(const uint8_t* data)
{
    return static_cast<uint16_t>(data[0] << 8 | data[1]);
}

// Fills the reply record and its copy of the data; false when the buffer cannot hold them.
bool WriteReply(void* replyBuffer, uint32_t replySize, uint32_t address, uint32_t status, uint32_t roundTrip,
                const void* data, uint16_t dataSize)
{
    if (replyBuffer == nullptr || replySize < sizeof(ICMP_ECHO_REPLY) + dataSize + 8u)
        return false;
    ICMP_ECHO_REPLY reply{};
    reply.Address = address;
    reply.Status = status;
    reply.RoundTripTime = roundTrip;
    reply.DataSize = dataSize;
    uint8_t* bytes = static_cast<uint8_t*>(replyBuffer);
    reply.Data = bytes + sizeof(ICMP_ECHO_REPLY);
    std::memcpy(bytes, &reply, sizeof(reply));
    if (dataSize > 0 && data != nullptr)
        std::memcpy(bytes + sizeof(ICMP_ECHO_REPLY), data, dataSize);
    return true;
}
} // namespace

void SetIcmpResponderForTests(IcmpResponder responder)
{
    std::lock_guard<std::mutex> lock(g_ResponderLock);
    g_Responder = std::move(responder);
}

IcmpHandle IcmpCreateFile()
{
    {
        std::lock_guard<std::mutex> lock(g_ResponderLock);
        if (g_Responder)
            return new IcmpSocket();
    }
    IcmpSocket* handle = new IcmpSocket();
    handle->descriptor = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (handle->descriptor < 0) {
        handle->descriptor = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        handle->raw = true;
    }
    if (handle->descriptor < 0) {
        delete handle;
        return INVALID_HANDLE_VALUE_ICMP;
    }
    return handle;
}

bool IcmpCloseHandle(IcmpHandle handle)
{
    IcmpSocket* socketHandle = static_cast<IcmpSocket*>(handle);
    if (socketHandle == nullptr)
        return false;
    if (socketHandle->descriptor >= 0)
        close(socketHandle->descriptor);
    delete socketHandle;
    return true;
}

bool IsEchoReplyFor(const uint8_t* data, size_t size, bool withIPHeader, uint16_t identifier, uint16_t sequence)
{
    if (data == nullptr)
        return false;
    size_t offset = 0;
    if (withIPHeader) {
        if (size < 20 || (data[0] >> 4) != 4)
            return false;
        offset = static_cast<size_t>(data[0] & 0x0F) * 4;
        if (offset < 20)
            return false;
    }
    if (size < offset + kIcmpHeaderSize)
        return false;
    const uint8_t* icmp = data + offset;
    if (icmp[0] != kEchoReply || icmp[1] != 0 || ReadBigEndian16(icmp + 6) != sequence)
        return false;
    return !withIPHeader || ReadBigEndian16(icmp + 4) == identifier;
}

uint32_t IcmpSendEcho(IcmpHandle handle, uint32_t destinationAddress, const void* requestData, uint16_t requestSize,
                      IP_OPTION_INFORMATION*, void* replyBuffer, uint32_t replySize, uint32_t timeout)
{
    IcmpSocket* socketHandle = static_cast<IcmpSocket*>(handle);
    if (socketHandle == nullptr || (requestSize > 0 && requestData == nullptr))
        return 0;
    {
        std::lock_guard<std::mutex> lock(g_ResponderLock);
        if (g_Responder) {
            const int roundTrip = g_Responder(destinationAddress);
            if (roundTrip < 0)
                return 0;
            return WriteReply(replyBuffer, replySize, destinationAddress, IP_SUCCESS, static_cast<uint32_t>(roundTrip),
                              requestData, requestSize)
                       ? 1
                       : 0;
        }
    }
    if (socketHandle->descriptor < 0)
        return 0;
    const uint16_t identifier = static_cast<uint16_t>(getpid());
    const uint16_t sequence = ++socketHandle->sequence;
    std::vector<uint8_t> packet(kIcmpHeaderSize + requestSize, 0);
    packet[0] = kEchoRequest;
    packet[4] = static_cast<uint8_t>(identifier >> 8);
    packet[5] = static_cast<uint8_t>(identifier);
    packet[6] = static_cast<uint8_t>(sequence >> 8);
    packet[7] = static_cast<uint8_t>(sequence);
    if (requestSize > 0)
        std::memcpy(packet.data() + kIcmpHeaderSize, requestData, requestSize);
    const uint16_t sum = Checksum(packet.data(), packet.size());
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum);

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = destinationAddress;
    const auto start = std::chrono::steady_clock::now();
    if (sendto(socketHandle->descriptor, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&target),
               sizeof(target)) < 0)
        return 0;
    const auto deadline = start + std::chrono::milliseconds(timeout);
    std::vector<uint8_t> answer(65536);
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return 0;
        pollfd waiting{socketHandle->descriptor, POLLIN, 0};
        const int left =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        if (poll(&waiting, 1, left > 0 ? left : 1) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t fromSize = sizeof(from);
        const ssize_t got = recvfrom(socketHandle->descriptor, answer.data(), answer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got <= 0 || from.sin_addr.s_addr != destinationAddress ||
            !IsEchoReplyFor(answer.data(), static_cast<size_t>(got), socketHandle->raw, identifier, sequence))
            continue;
        const auto roundTrip =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        return WriteReply(replyBuffer, replySize, destinationAddress, IP_SUCCESS, static_cast<uint32_t>(roundTrip),
                          requestData, requestSize)
                   ? 1
                   : 0;
    }
}
