#pragma once

// A relay server on 127.0.0.1 that the test pumps itself: it registers hosts (type 5 with connection id 0), answers
// a peer's relay request (type 5) with the host of its network, counts keep-alives (7) and disconnects (6), and
// forwards a packet behind the 4-byte prefix to the endpoint the prefix names, without the prefix. Endpoints are
// numbered from 1 in the order they first sent. Replies can be scripted to fail.
#include "Runtime/Network/Tests/Support/TransportTestSupport.h"

#include <cstring>
#include <map>
#include <memory>
#include <poll.h>
#include <vector>

namespace transport_test {

class RelayStandIn
{
public:
    uint16_t Port() const { return m_Socket.Port(); }

    // Handles every datagram waiting now; returns how many.
    int Pump()
    {
        int handled = 0;
        for (;;) {
            std::vector<Bytes> datagrams;
            std::vector<sockaddr_storage> senders;
            if (!m_Socket.TakeFrom(datagrams, senders))
                break;
            for (size_t i = 0; i < datagrams.size(); ++i) {
                Handle(datagrams[i], senders[i]);
                ++handled;
            }
        }
        return handled;
    }

    // What the relay sends to the endpoint: a hostile or scripted packet.
    void SendTo(uint16_t endpoint, const Bytes& bytes)
    {
        if (endpoint >= 1 && endpoint <= m_Endpoints.size())
            m_Socket.SendTo(m_Endpoints[endpoint - 1], bytes);
    }

    uint16_t EndpointOfHost(uint64_t networkId) const
    {
        const auto found = m_Hosts.find(networkId);
        return found == m_Hosts.end() ? 0 : found->second;
    }

    // Scripted replies: the error byte of every reply, and a host reply whose two node values differ.
    uint8_t replyError = 0;
    bool splitNode = false;

    uint32_t keepAlives = 0;
    uint32_t disconnects = 0;
    uint32_t forwarded = 0;
    std::vector<uint16_t> forwardedSlots;

private:
    // A bare socket that also tells who sent what.
    class Endpoint
    {
    public:
        Endpoint()
        {
            int family = onet::kFamilyIPv4;
            m_Handle = onet::OpenBoundSocket("127.0.0.1", 0, &family);
            m_Socket = std::make_unique<onet::UdpSocket>(m_Handle, family);
        }
        uint16_t Port() const { return onet::LocalPort(m_Handle); }
        bool TakeFrom(std::vector<Bytes>& datagrams, std::vector<sockaddr_storage>& senders)
        {
            pollfd entry{m_Handle, POLLIN, 0};
            if (poll(&entry, 1, 0) != 1)
                return false;
            Bytes bytes(4096);
            sockaddr_storage from{};
            socklen_t length = sizeof(from);
            const int read = onet::ReceiveFrom(*m_Socket, bytes.data(), static_cast<int>(bytes.size()),
                                               reinterpret_cast<sockaddr*>(&from), &length);
            if (read <= 0)
                return false;
            bytes.resize(static_cast<size_t>(read));
            datagrams.push_back(bytes);
            senders.push_back(from);
            return true;
        }
        void SendTo(const sockaddr_storage& to, const Bytes& bytes)
        {
            onet::SendTo(*m_Socket, bytes.data(), static_cast<int>(bytes.size()),
                         reinterpret_cast<const sockaddr*>(&to), sizeof(sockaddr_in));
        }

    private:
        int m_Handle = -1;
        std::unique_ptr<onet::UdpSocket> m_Socket;
    };

    static uint64_t LoadId(const uint8_t* from)
    {
        uint64_t id = 0;
        for (int i = 7; i >= 0; --i)
            id = (id << 8) | from[i];
        return id;
    }

    uint16_t EndpointOf(const sockaddr_storage& from)
    {
        for (size_t i = 0; i < m_Endpoints.size(); ++i)
            if (std::memcmp(&m_Endpoints[i], &from, sizeof(sockaddr_in)) == 0)
                return static_cast<uint16_t>(i + 1);
        m_Endpoints.push_back(from);
        return static_cast<uint16_t>(m_Endpoints.size());
    }

    void Reply(uint16_t to, uint16_t connectionId, uint16_t first, uint16_t second)
    {
        Bytes reply(onet::kRelayReplySize);
        reply[2] = onet::kPacketRelayConnect;
        reply[3] = replyError;
        onet::WriteU16(reply.data() + 4, connectionId);
        onet::WriteU16(reply.data() + 6, first);
        onet::WriteU16(reply.data() + 8, second);
        SendTo(to, reply);
    }

    void Handle(const Bytes& bytes, const sockaddr_storage& from)
    {
        const uint16_t sender = EndpointOf(from);
        if (bytes.size() < 4)
            return;
        const uint16_t destination = onet::ReadU16(bytes.data());
        if (destination != 0) {
            // Behind the prefix: where it goes, then the sender's slot.
            ++forwarded;
            forwardedSlots.push_back(onet::ReadU16(bytes.data() + 2));
            SendTo(destination, Bytes(bytes.begin() + 4, bytes.end()));
            return;
        }
        switch (bytes[2]) {
        case onet::kPacketRelayConnect: {
            if (bytes.size() != onet::kRelayConnectSize)
                return;
            const uint64_t network = LoadId(bytes.data() + 7);
            const uint16_t connectionId = onet::ReadU16(bytes.data() + 25);
            if (connectionId == 0) {
                m_Hosts[network] = sender;
                const uint16_t node = m_NextNode++;
                Reply(sender, 0, node, static_cast<uint16_t>(splitNode ? node + 1 : node));
            } else {
                // The peer's slot is its own endpoint; the relay address is the host's.
                Reply(sender, connectionId, sender, EndpointOfHost(network));
            }
            break;
        }
        case onet::kPacketRelayKeepAlive:
            ++keepAlives;
            break;
        case onet::kPacketRelayDisconnect:
            ++disconnects;
            for (auto it = m_Hosts.begin(); it != m_Hosts.end();)
                it = it->second == sender ? m_Hosts.erase(it) : std::next(it);
            break;
        default:
            break;
        }
    }

    Endpoint m_Socket;
    std::vector<sockaddr_storage> m_Endpoints;
    std::map<uint64_t, uint16_t> m_Hosts;
    uint16_t m_NextNode = 100;
};

} // namespace transport_test
