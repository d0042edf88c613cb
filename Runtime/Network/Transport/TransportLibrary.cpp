#include "Runtime/Network/Transport/TransportLibrary.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/TransportSockets.h"
#include "Runtime/Network/Transport/TransportTime.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace onet {

namespace {
uint32_t PacketBlockSize(const GlobalConfig& config)
{
    return static_cast<uint32_t>(config.MaxPacketSize) + kPacketBufferOverhead;
}

std::unique_ptr<TransportLibrary>& SharedLibrary()
{
    static std::unique_ptr<TransportLibrary> library;
    return library;
}

// The managed update, looked up once per script domain.
struct ManagedUpdateCache
{
    bool looked = false;
    ScriptingMethod method{};
};

ManagedUpdateCache& GetManagedUpdateCache()
{
    static ManagedUpdateCache cache;
    return cache;
}

void ForgetManagedUpdate()
{
    GetManagedUpdateCache() = ManagedUpdateCache();
}

void RegisterManagedUpdateCache()
{
    static const bool registered = (RegisterScriptingCache(&ForgetManagedUpdate, &ForgetManagedUpdate), true);
    (void)registered;
}

void CallManagedUpdate()
{
    ManagedUpdateCache& cache = GetManagedUpdateCache();
    if (!cache.looked) {
        cache.method = GetScriptingMethod("OrbelEngine.Networking.dll", "OrbelEngine.Networking", "NetworkIdentity",
                                          "ONetStaticUpdate");
        cache.looked = true;
    }
    if (!cache.method.method)
        return;
    ManagedCall call(cache.method);
    call.Invoke(nullptr);
}
} // namespace

TransportLibrary::TransportLibrary(const GlobalConfig& config)
    : m_Config(config),
      m_ReceivedMessages("ReceivedMessagesBus", PacketBlockSize(config), config.ReactorMaximumReceivedMessages),
      m_SentMessages("SentMessagesBus", PacketBlockSize(config), config.ReactorMaximumSentMessages),
      m_SentPackets("SentPacketBus", PacketBlockSize(config), config.ReactorMaximumSentMessages)
{
    // POSIX sockets need no library start-up.
    m_Started = true;
    m_Reactor = std::make_unique<TransportReactor>(m_Config, m_ReceivedMessages);
    m_Reactor->Start();
    const int found = FindBroadcastAddresses(m_BroadcastAddresses, kMaxBroadcastAddresses);
    m_BroadcastCount = found < 0 ? 0 : found;
}

TransportLibrary::~TransportLibrary()
{
    m_Reactor->Stop();
    m_Reactor.reset();
    // Before the pools their events and buffers go back to.
    m_Waiting.clear();
    m_Removing.clear();
    m_Active.clear();
    m_Hosts.clear();
    m_Started = false;
}

uint32_t TransportLibrary::GetNetIOTimeuS() const
{
    return static_cast<uint32_t>(m_Reactor->GetAverageCycleMs() * 1000.0);
}

void InitTransport(const GlobalConfig* config)
{
    if (SharedLibrary())
        return;
    SharedLibrary() = std::make_unique<TransportLibrary>(config ? *config : GlobalConfig());
    RegisterManagedUpdateCache();
    GetPlayerLoopCallbacks().TransportUpdate = &TransportFrameUpdate;
}

void ShutdownTransport()
{
    if (!SharedLibrary())
        return;
    GetPlayerLoopCallbacks().TransportUpdate = nullptr;
    SharedLibrary().reset();
}

TransportLibrary* GetTransportLibrary()
{
    return SharedLibrary().get();
}

uint32_t GetNetworkTimestamp()
{
    return TransportTime();
}

void TransportFrameUpdate()
{
    TransportLibrary* library = GetTransportLibrary();
    if (!library)
        return;
    if (!library->GetReactor().HasThread())
        library->GetReactor().Step();
    CallManagedUpdate();
}

} // namespace onet
