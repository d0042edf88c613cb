#pragma once

#include "Runtime/Network/Transport/BufferPool.h"
#include "Runtime/Network/Transport/TransportConfig.h"
#include "Runtime/Network/Transport/TransportReactor.h"

#include <atomic>
#include <memory>
#include <sys/socket.h>
#include <vector>

// The transport's native object: the global configuration, the shared buffer pools, the network thread and the
// broadcast addresses. One shared instance lives between Init and Shutdown; owners of a private one construct it.
namespace onet {

constexpr int kMaxBroadcastAddresses = 16;
constexpr int kMaxHosts = 16;
constexpr int kWebSocketHostId = 65534;
constexpr uint32_t kMaxMessageLength = 65527;

class HostEngine;

enum TransportEventType : int32_t
{
    EventData = 0,
    EventConnect = 1,
    EventDisconnect = 2,
    EventNothing = 3,
    EventBroadcast = 4,
};

// What one read of the received events gives besides its type.
struct ReceivedEvent
{
    int32_t hostId = -1;
    int32_t connectionId = 0;
    int32_t channelId = 0;
    int32_t receivedSize = 0;
};

class TransportLibrary
{
public:
    explicit TransportLibrary(const GlobalConfig& config);
    ~TransportLibrary();
    TransportLibrary(const TransportLibrary&) = delete;
    TransportLibrary& operator=(const TransportLibrary&) = delete;

    const GlobalConfig& GetConfig() const { return m_Config; }
    bool IsStarted() const { return m_Started; }
    TransportReactor& GetReactor() { return *m_Reactor; }
    BufferPool& GetReceivedMessages() { return m_ReceivedMessages; }
    BufferPool& GetSentMessages() { return m_SentMessages; }
    BufferPool& GetSentPackets() { return m_SentPackets; }
    std::atomic<uint32_t>& GetIncomingCounter() { return m_Incoming; }
    int GetBroadcastAddressCount() const { return m_BroadcastCount; }
    const uint32_t* GetBroadcastAddresses() const { return m_BroadcastAddresses; }

    uint16_t GetMaxPacketSize() const { return m_Config.MaxPacketSize; }
    // The cycle's moving average in microseconds, truncated.
    uint32_t GetNetIOTimeuS() const;

    // Hosts: the id, or -1 with the reason reported.
    int AddHost(const HostTopology& topology, const char* address, uint16_t port, int simulatorMin, int simulatorMax);
    // Web-socket hosts come with their own transport; refused until then.
    int AddWsHost(const HostTopology* topology, const char* address, uint16_t port);
    bool RemoveHost(int hostId);
    // The host for a per-host operation, or null with ErrBadHost (reported).
    HostEngine* CheckHost(int hostId, uint8_t& error);
    HostEngine* GetHost(int hostId);

    uint16_t Connect(int hostId, const char* address, uint16_t port, uint16_t exceptionId, uint8_t& error);
    uint16_t ConnectEndPoint(int hostId, const sockaddr* address, int length, uint16_t exceptionId, uint8_t& error);
    uint16_t ConnectWithSimulator(int hostId, uint8_t& error);
    bool Disconnect(int hostId, int connectionId, uint8_t& error);
    uint16_t ConnectToNetworkPeer(int hostId, const char* relayAddress, uint16_t port, uint16_t exceptionId,
                                  uint16_t relaySlot, uint64_t networkId, uint64_t sourceId, uint16_t nodeId,
                                  uint32_t bytesPerSecond, float bucketSizeFactor, uint8_t& error);
    bool ConnectAsNetworkHost(int hostId, const char* relayAddress, uint16_t port, uint64_t networkId,
                              uint64_t sourceId, uint16_t nodeId, uint8_t& error);
    void DisconnectNetworkHost(int hostId, uint8_t& error);
    int32_t ReceiveRelayEventFromHost(int hostId, uint8_t& error);
    bool Send(int hostId, int connectionId, int channelId, const uint8_t* data, int length, uint8_t& error);
    int32_t Receive(ReceivedEvent& event, uint8_t* buffer, int bufferSize, uint8_t& error);
    int32_t ReceiveFromHost(int hostId, ReceivedEvent& event, uint8_t* buffer, int bufferSize, uint8_t& error);

    // Statistics of a connection in state 12, else ErrBadConnection and 0.
    uint32_t GetCurrentRtt(int hostId, int connectionId, uint8_t& error);
    uint32_t GetPacketSentRate(int hostId, int connectionId, uint8_t& error);
    uint32_t GetPacketReceivedRate(int hostId, int connectionId, uint8_t& error);
    // Gives the sent rate, as the peer's own figure never reaches this side.
    uint32_t GetRemotePacketReceivedRate(int hostId, int connectionId, uint8_t& error);
    uint32_t GetNetworkLostPacketNum(int hostId, int connectionId, uint8_t& error);
    uint32_t GetRemoteDelayTimeMS(int hostId, int connectionId, uint32_t remoteTime, uint8_t& error);

    uint32_t GetOutgoingCounter() const { return m_Outgoing; }
    void SetPacketStat(int direction, int index, uint32_t messages, uint32_t bytes);

private:
    // Takes one notification of the network thread and hands the waiting hosts over; false when no host exists.
    bool HandOver();
    int32_t ReadHost(HostEngine& host, ReceivedEvent& event, uint8_t* buffer, int bufferSize, uint8_t& error);
    // One data event for Receive (TransportReading.cpp); EventNothing when it gave nothing to read yet.
    int32_t ReadPlain(HostEngine& host, TransportEvent* event, ReceivedEvent& out, uint8_t* buffer, int bufferSize,
                      uint8_t& error);
    int32_t ReadCombinedPart(HostEngine& host, const FrozenConnectionConfig& config, TransportEvent* event,
                             ReceivedEvent& out, uint8_t* buffer, int bufferSize, uint8_t& error);
    int32_t ReadFragment(HostEngine& host, TransportEvent* event, ReceivedEvent& out, uint8_t* buffer, int bufferSize,
                         uint8_t& error);
    void DestroyHost(HostEngine* host);
    int CountHosts() const;
    template <typename Figure> uint32_t Statistic(int hostId, int connectionId, uint8_t& error, Figure figure);

    std::vector<std::unique_ptr<HostEngine>> m_Hosts;
    std::vector<HostEngine*> m_Waiting;
    std::vector<HostEngine*> m_Removing;
    std::vector<HostEngine*> m_Active;
    size_t m_Cursor = 0;
    uint32_t m_Outgoing = 0;
    uint32_t m_PacketStats[2][255] = {};

    GlobalConfig m_Config;
    BufferPool m_ReceivedMessages;
    BufferPool m_SentMessages;
    BufferPool m_SentPackets;
    std::atomic<uint32_t> m_Incoming{0};
    bool m_Started = false;
    std::unique_ptr<TransportReactor> m_Reactor;
    uint32_t m_BroadcastAddresses[kMaxBroadcastAddresses] = {};
    int m_BroadcastCount = 0;
};

// The shared instance: Init with no configuration takes the defaults and does nothing when one exists; both
// install and clear the per-frame callback.
void InitTransport(const GlobalConfig* config);
void ShutdownTransport();
TransportLibrary* GetTransportLibrary();
uint32_t GetNetworkTimestamp();

// The per-frame callback: with cycle model 2 one network step, then the managed update when its method exists.
void TransportFrameUpdate();

} // namespace onet
