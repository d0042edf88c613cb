#pragma once

#include "Platform/PeerLayer/RakPeerInterface.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

// A client that joins a server over UDP on 127.0.0.1 like any other and then sends whatever a test gives it:
// messages no honest peer sends. `pump` runs the server's frames while the peer waits.
class HostilePeer
{
public:
    HostilePeer()
    {
        SocketDescriptor any(0, nullptr);
        m_Peer.Startup(2, 1, &any, 1, -99999);
    }

    // Connects, sends the join message and waits for the first message whose ID is `welcomeID`.
    bool Join(uint16_t port, const std::vector<uint8_t>& joinMessage, uint8_t welcomeID,
              const std::function<void()>& pump)
    {
        m_Server.SetBinaryAddress("127.0.0.1");
        m_Server.port = port;
        if (!m_Peer.Connect("127.0.0.1", port, "", 0, 0, 12, 500, 0))
            return false;
        bool joined = false;
        WaitFor([&] { return Has(ID_CONNECTION_REQUEST_ACCEPTED); }, pump);
        if (Has(ID_CONNECTION_REQUEST_ACCEPTED) && Send(joinMessage))
            joined = WaitFor([&] { return Has(welcomeID); }, pump);
        return joined;
    }
    bool Send(const std::vector<uint8_t>& bytes)
    {
        const BitStream stream(bytes.data(), bytes.size());
        return m_Peer.Send(&stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_Server, false);
    }
    bool Send(const BitStream& stream)
    {
        return m_Peer.Send(&stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_Server, false);
    }
    // Runs `pump` and takes what arrives until done() (true) or a generous deadline (false).
    bool WaitFor(const std::function<bool()>& done, const std::function<void()>& pump)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            Take();
            if (done())
                return true;
            if (pump)
                pump();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }
    bool Has(uint8_t id) const
    {
        for (const std::vector<uint8_t>& bytes : m_Received)
            if (bytes[0] == id)
                return true;
        return false;
    }
    RakPeerInterface& Peer() { return m_Peer; }
    const SystemAddress& Server() const { return m_Server; }
    SystemAddress Address() const { return m_Peer.GetInternalID(); }
    const std::vector<std::vector<uint8_t>>& Received() const { return m_Received; }

private:
    void Take()
    {
        while (Packet* packet = m_Peer.Receive()) {
            m_Received.emplace_back(packet->data, packet->data + packet->length);
            m_Peer.DeallocatePacket(packet);
        }
    }

    RakPeerInterface m_Peer{PeerBackEnd::kUdp};
    SystemAddress m_Server;
    std::vector<std::vector<uint8_t>> m_Received;
};
