#pragma once

// Hosts stepped by the test itself (cycle model 2) under a clock the test moves, and a bare socket on loopback that
// plays a peer which answers only what the test makes it answer.
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/PacketFormats.h"
#include "Runtime/Network/Transport/TransportLibrary.h"
#include "Runtime/Network/Transport/TransportSockets.h"
#include "Runtime/Network/Transport/TransportTime.h"

#include <gtest/gtest.h>

#include <memory>
#include <poll.h>
#include <vector>

namespace transport_test {

using Bytes = std::vector<uint8_t>;

// The transport's clock in whole milliseconds, moved only by the test.
class ManualClock
{
public:
    ManualClock()
    {
        Milliseconds() = 100000;
        onet::SetTransportClockForTests(&Seconds);
    }
    ~ManualClock() { onet::SetTransportClockForTests(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    static void Advance(uint32_t ms) { Milliseconds() += ms; }

private:
    static double& Milliseconds()
    {
        static double ms = 0;
        return ms;
    }
    static double Seconds() { return Milliseconds() / 1000.0; }
};

inline onet::GlobalConfig PolledConfig()
{
    onet::GlobalConfig config;
    config.InitReactorModel(2);
    return config;
}

inline onet::ConnectionConfig ChannelsConfig(std::initializer_list<uint8_t> channels)
{
    onet::ConnectionConfig config;
    for (uint8_t qos : channels)
        config.AddChannel(qos);
    return config;
}

// A library stepped by hand: each step moves the clock past the thread's awake time-out first.
class SteppedLibrary
{
public:
    SteppedLibrary() : library(std::make_unique<onet::TransportLibrary>(PolledConfig())) {}

    void Step(uint32_t ms = 11)
    {
        ManualClock::Advance(ms);
        library->GetReactor().Step();
    }

    // Adds a host on 127.0.0.1, any port, and steps until it is active.
    int AddHost(const onet::ConnectionConfig& config, uint16_t connections = 4)
    {
        const int id = library->AddHost(onet::HostTopology(config, connections), "127.0.0.1", 0, 0, 0);
        EXPECT_GE(id, 0);
        uint8_t error = 0;
        onet::ReceivedEvent event;
        for (int i = 0; i < 4; ++i) {
            library->GetReactor().Step();
            library->ReceiveFromHost(id, event, nullptr, 0, error);
        }
        return id;
    }

    onet::HostEngine& Host(int id) { return *library->GetHost(id); }
    uint16_t Port(int id) { return onet::LocalPort(Host(id).GetSocket()->GetHandle()); }

    // The next event of the host that is not EventNothing within `steps` steps.
    int32_t Next(int hostId, onet::ReceivedEvent& event, uint8_t& error, int steps = 50)
    {
        for (int i = 0; i < steps; ++i) {
            error = 0;
            const int32_t type = library->ReceiveFromHost(hostId, event, nullptr, 0, error);
            if (type != onet::EventNothing)
                return type;
            Step();
        }
        return onet::EventNothing;
    }

    std::unique_ptr<onet::TransportLibrary> library;
};

// A bare UDP socket on 127.0.0.1 that sends what the test writes and keeps what it is sent.
class RawPeer
{
public:
    RawPeer()
    {
        int family = onet::kFamilyIPv4;
        const int handle = onet::OpenBoundSocket("127.0.0.1", 0, &family);
        EXPECT_NE(handle, onet::kInvalidSocket);
        m_Socket = std::make_unique<onet::UdpSocket>(handle, family);
    }

    uint16_t Port() const { return onet::LocalPort(m_Socket->GetHandle()); }

    void Send(uint16_t port, const Bytes& bytes)
    {
        sockaddr_storage address{};
        const int length = onet::ResolveAddress("127.0.0.1", port, reinterpret_cast<sockaddr*>(&address),
                                                sizeof(address), onet::kFamilyIPv4);
        ASSERT_GT(length, 0);
        EXPECT_TRUE(onet::SendTo(*m_Socket, bytes.data(), static_cast<int>(bytes.size()),
                                 reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(length)));
    }

    // Every datagram waiting now.
    std::vector<Bytes> Take()
    {
        std::vector<Bytes> datagrams;
        for (;;) {
            pollfd entry{m_Socket->GetHandle(), POLLIN, 0};
            if (poll(&entry, 1, 0) != 1)
                break;
            Bytes bytes(2048);
            sockaddr_storage from{};
            socklen_t fromLength = sizeof(from);
            const int length = onet::ReceiveFrom(*m_Socket, bytes.data(), static_cast<int>(bytes.size()),
                                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (length <= 0)
                break;
            bytes.resize(static_cast<size_t>(length));
            datagrams.push_back(bytes);
        }
        return datagrams;
    }

private:
    std::unique_ptr<onet::UdpSocket> m_Socket;
};

inline Bytes ConnectRequest(uint16_t senderId, const uint8_t token[2], uint32_t frozenChecksum,
                            uint32_t version = onet::kLibraryVersion)
{
    Bytes bytes(onet::kConnectRequestSize);
    onet::SystemHeader header{onet::kPacketConnectRequest, 1, {token[0], token[1]}, senderId, 0};
    onet::WriteConnectRequest(bytes.data(), header, frozenChecksum);
    onet::WriteU32(bytes.data() + 11, version);
    return bytes;
}

inline Bytes Ping(uint16_t packetId, const uint8_t token[2], uint16_t senderId, uint16_t addressee,
                  const uint8_t addresseeToken[2], uint8_t overflowDrop = 0, uint8_t networkDrop = 0)
{
    Bytes bytes(onet::kPingSize);
    onet::SystemHeader header{onet::kPacketPing, packetId, {token[0], token[1]}, senderId, addressee};
    onet::PingFields fields{1, 0, 0, overflowDrop, networkDrop, {addresseeToken[0], addresseeToken[1]}};
    onet::WritePing(bytes.data(), header, fields);
    return bytes;
}

inline Bytes Disconnect(uint16_t addressee, const uint8_t token[2], uint8_t reason)
{
    Bytes bytes(onet::kDisconnectSize);
    onet::SystemHeader header{onet::kPacketDisconnect, 0, {token[0], token[1]}, 0, addressee};
    onet::WriteDisconnect(bytes.data(), header, static_cast<onet::DisconnectReason>(reason));
    return bytes;
}

} // namespace transport_test
