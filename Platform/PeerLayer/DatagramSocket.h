#pragma once

#include "Platform/PeerLayer/PeerTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

// Where a peer's datagrams go: a UDP socket, or the in-process loop-back network that tests use.
class DatagramSocket
{
public:
    virtual ~DatagramSocket() = default;
    // Binds the port (0: any free one); false when it is taken or the socket cannot be made.
    virtual bool Bind(uint16_t port) = 0;
    virtual uint16_t BoundPort() const = 0;
    virtual bool SendTo(const SystemAddress& target, const uint8_t* data, size_t size) = 0;
    // The next waiting datagram, without blocking; false when none waits.
    virtual bool ReceiveFrom(SystemAddress& sender, std::vector<uint8_t>& data) = 0;
    // True when nothing sent is ever lost (the loop-back network), so nobody waits for acknowledgements.
    virtual bool IsLossless() const = 0;
    // Turns a host text into an IPv4 address in network order; false when it names nothing reachable.
    virtual bool ResolveHost(const char* host, uint32_t& address) const = 0;
};

enum class PeerBackEnd
{
    kUdp,
    kInProcess,
};

std::unique_ptr<DatagramSocket> CreateDatagramSocket(PeerBackEnd backEnd);

// 127.0.0.1 in network byte order.
uint32_t LoopbackAddress();
