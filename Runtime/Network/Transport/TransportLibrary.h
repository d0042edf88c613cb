#pragma once

#include "Runtime/Network/Transport/BufferPool.h"
#include "Runtime/Network/Transport/TransportConfig.h"
#include "Runtime/Network/Transport/TransportReactor.h"

#include <atomic>
#include <memory>

// The transport's native object: the global configuration, the shared buffer pools, the network thread and the
// broadcast addresses. One shared instance lives between Init and Shutdown; owners of a private one construct it.
namespace onet {

constexpr int kMaxBroadcastAddresses = 16;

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

private:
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
