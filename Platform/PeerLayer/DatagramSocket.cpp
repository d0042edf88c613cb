#include "Platform/PeerLayer/DatagramSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

uint32_t LoopbackAddress()
{
    return htonl(INADDR_LOOPBACK);
}

namespace {
// The in-process network: sockets by port on 127.0.0.1, each with its queue of waiting datagrams.
class LoopbackSocket;
std::mutex g_LoopbackLock;
std::map<uint16_t, LoopbackSocket*> g_LoopbackPorts;
constexpr uint16_t kFirstLoopbackPort = 40000;
// Waiting datagrams a socket keeps before it drops new ones, as a full socket buffer would.
constexpr size_t kLoopbackQueueLimit = 4096;

class LoopbackSocket final : public DatagramSocket
{
public:
    ~LoopbackSocket() override
    {
        std::lock_guard<std::mutex> lock(g_LoopbackLock);
        if (m_Port != 0)
            g_LoopbackPorts.erase(m_Port);
    }
    bool Bind(uint16_t port) override
    {
        std::lock_guard<std::mutex> lock(g_LoopbackLock);
        if (port == 0) {
            for (uint32_t candidate = kFirstLoopbackPort; candidate <= 0xFFFF && port == 0; ++candidate)
                if (g_LoopbackPorts.count(static_cast<uint16_t>(candidate)) == 0)
                    port = static_cast<uint16_t>(candidate);
            if (port == 0)
                return false;
        } else if (g_LoopbackPorts.count(port) != 0)
            return false;
        g_LoopbackPorts[port] = this;
        m_Port = port;
        return true;
    }
    uint16_t BoundPort() const override { return m_Port; }
    bool SendTo(const SystemAddress& target, const uint8_t* data, size_t size) override
    {
        std::lock_guard<std::mutex> lock(g_LoopbackLock);
        if (target.binaryAddress != LoopbackAddress())
            return true; // gone into the void, as on a network nobody answers
        auto found = g_LoopbackPorts.find(target.port);
        if (found == g_LoopbackPorts.end() || found->second->m_Queue.size() >= kLoopbackQueueLimit)
            return true;
        SystemAddress sender;
        sender.binaryAddress = LoopbackAddress();
        sender.port = m_Port;
        found->second->m_Queue.push_back({sender, std::vector<uint8_t>(data, data + size)});
        return true;
    }
    bool ReceiveFrom(SystemAddress& sender, std::vector<uint8_t>& data) override
    {
        std::lock_guard<std::mutex> lock(g_LoopbackLock);
        if (m_Queue.empty())
            return false;
        sender = m_Queue.front().first;
        data = std::move(m_Queue.front().second);
        m_Queue.pop_front();
        return true;
    }
    bool IsLossless() const override { return true; }
    bool ResolveHost(const char* host, uint32_t& address) const override
    {
        in_addr parsed;
        if (host == nullptr || inet_pton(AF_INET, host, &parsed) != 1)
            return false;
        address = parsed.s_addr;
        return true;
    }

private:
    uint16_t m_Port = 0;
    std::deque<std::pair<SystemAddress, std::vector<uint8_t>>> m_Queue;
};

class UdpSocket final : public DatagramSocket
{
public:
    ~UdpSocket() override
    {
        if (m_Socket >= 0)
            close(m_Socket);
    }
    bool Bind(uint16_t port) override
    {
        m_Socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (m_Socket < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        socklen_t length = sizeof(address);
        if (bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            fcntl(m_Socket, F_SETFL, fcntl(m_Socket, F_GETFL) | O_NONBLOCK) != 0 ||
            getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(m_Socket);
            m_Socket = -1;
            return false;
        }
        m_Port = ntohs(address.sin_port);
        return true;
    }
    uint16_t BoundPort() const override { return m_Port; }
    bool SendTo(const SystemAddress& target, const uint8_t* data, size_t size) override
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = target.binaryAddress;
        address.sin_port = htons(target.port);
        return sendto(m_Socket, data, size, 0, reinterpret_cast<sockaddr*>(&address), sizeof(address)) >= 0;
    }
    bool ReceiveFrom(SystemAddress& sender, std::vector<uint8_t>& data) override
    {
        data.resize(65536);
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        const ssize_t got =
            recvfrom(m_Socket, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&address), &length);
        if (got < 0) {
            data.clear();
            return false;
        }
        data.resize(static_cast<size_t>(got));
        sender.binaryAddress = address.sin_addr.s_addr;
        sender.port = ntohs(address.sin_port);
        return true;
    }
    bool IsLossless() const override { return false; }
    bool ResolveHost(const char* host, uint32_t& address) const override
    {
        if (host == nullptr || *host == 0)
            return false;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
            return false;
        address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
        freeaddrinfo(found);
        return true;
    }

private:
    int m_Socket = -1;
    uint16_t m_Port = 0;
};
} // namespace

std::unique_ptr<DatagramSocket> CreateDatagramSocket(PeerBackEnd backEnd)
{
    if (backEnd == PeerBackEnd::kInProcess)
        return std::make_unique<LoopbackSocket>();
    return std::make_unique<UdpSocket>();
}
