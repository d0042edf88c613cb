// The library's hosts on the script side: adding and removing them, their hand-over to the network thread, the
// per-host checks, the reads of received events and the connection operations scripts call.
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/TransportLibrary.h"
#include "Runtime/Network/Transport/TransportTime.h"

#include <algorithm>
#include <cstring>

namespace onet {

namespace {
void UnlinkHost(std::vector<HostEngine*>& list, HostEngine* host)
{
    list.erase(std::remove(list.begin(), list.end(), host), list.end());
}

bool IsHostListed(const std::vector<HostEngine*>& list, const HostEngine* host)
{
    return std::find(list.begin(), list.end(), host) != list.end();
}
} // namespace

int TransportLibrary::CountHosts() const
{
    return static_cast<int>(std::count_if(m_Hosts.begin(), m_Hosts.end(), [](const auto& host) { return !!host; }));
}

HostEngine* TransportLibrary::GetHost(int hostId)
{
    return hostId >= 0 && static_cast<size_t>(hostId) < m_Hosts.size() ? m_Hosts[hostId].get() : nullptr;
}

void TransportLibrary::DestroyHost(HostEngine* host)
{
    const uint16_t id = host->GetHostId();
    UnlinkHost(m_Waiting, host);
    UnlinkHost(m_Removing, host);
    UnlinkHost(m_Active, host);
    if (m_Cursor > m_Active.size())
        m_Cursor = 0;
    if (id < m_Hosts.size() && m_Hosts[id].get() == host)
        m_Hosts[id].reset();
}

bool TransportLibrary::HandOver()
{
    if (HostEngine* done = m_Reactor->TakeDone()) {
        const int32_t state = done->HostState().load(std::memory_order_seq_cst);
        if (state == kHostAdding) {
            done->HostState().store(kHostActive, std::memory_order_seq_cst);
            // A host whose removal was asked meanwhile waits on the removal list instead.
            if (!done->IsRemoved() && !IsHostListed(m_Active, done))
                m_Active.push_back(done);
        } else if (state == kHostRemoving) {
            DestroyHost(done);
        }
    }
    // A host handed over and not yet given back is on no list but still keeps the thread busy.
    if (CountHosts() == 0) {
        m_Reactor->Idle();
        return false;
    }
    for (auto it = m_Waiting.begin(); it != m_Waiting.end();) {
        (*it)->HostState().store(kHostAdding, std::memory_order_seq_cst);
        if (m_Reactor->HandOff(*it)) {
            it = m_Waiting.erase(it);
        } else {
            (*it)->HostState().store(kHostCreated, std::memory_order_seq_cst);
            ++it;
        }
    }
    for (auto it = m_Removing.begin(); it != m_Removing.end();) {
        HostEngine* host = *it;
        if (host->HostState().load(std::memory_order_seq_cst) == kHostAdding) {
            ++it;
            continue;
        }
        const int32_t previous = host->HostState().exchange(kHostRemoving, std::memory_order_seq_cst);
        if (m_Reactor->HandOff(host)) {
            it = m_Removing.erase(it);
        } else {
            host->HostState().store(previous, std::memory_order_seq_cst);
            ++it;
        }
    }
    m_Reactor->Wake();
    return true;
}

int TransportLibrary::AddHost(const HostTopology& topology, const char* address, uint16_t port, int simulatorMin,
                              int simulatorMax)
{
    HandOver();
    const uint32_t connections = uint32_t{topology.DefaultMaxConnections} + topology.SpecialConfigs.size();
    if (connections == 0 || connections >= 65535) {
        TransportReport(kReportError, "Number of connections should be > 0 and < 65535");
        return -1;
    }
    if (CountHosts() >= kMaxHosts) {
        TransportReport(kReportError, "maximum hosts cannot exceed {%d}", kMaxHosts);
        return -1;
    }
    size_t id = 0;
    while (id < m_Hosts.size() && m_Hosts[id])
        ++id;
    auto host = std::make_unique<HostEngine>(topology, static_cast<uint16_t>(id), TransportRandom(), &m_Incoming,
                                             m_Config.MaxPacketSize, TransportTime());
    host->SetSendPools(&m_SentMessages, &m_SentPackets);
    if (!host->OpenSocket(address, port)) {
        TransportReport(kReportError,
                        "Cannot open socket on ip {%s} and port {%d}; check please your network, most probably port "
                        "has been already occupied",
                        address && *address ? address : "*", port);
        return -1;
    }
    if (simulatorMin != 0 || simulatorMax != 0) {
        TransportReport(kReportError,
                        "network simulation allowed only for editor or developer build or in debug mode only");
        return -1;
    }
    const bool wasIdle = m_Active.empty();
    HostEngine* raw = host.get();
    if (id == m_Hosts.size())
        m_Hosts.push_back(std::move(host));
    else
        m_Hosts[id] = std::move(host);
    raw->HostState().store(kHostAdding, std::memory_order_seq_cst);
    if (!m_Reactor->HandOff(raw)) {
        raw->HostState().store(kHostCreated, std::memory_order_seq_cst);
        m_Waiting.push_back(raw);
    }
    if (wasIdle)
        m_Reactor->Wake();
    return static_cast<int>(id);
}

int TransportLibrary::AddWsHost(const HostTopology* topology, const char*, uint16_t)
{
    if (!topology)
        TransportReport(kReportError, "topology is not defined");
    else
        TransportReport(kReportError, "Cannot initialize web socket server");
    return -1;
}

bool TransportLibrary::RemoveHost(int hostId)
{
    HandOver();
    if (hostId == kWebSocketHostId) {
        TransportReport(kReportError, "web socket host doesn't exist");
        return false;
    }
    if (m_Hosts.empty()) {
        TransportReport(kReportError, "host id out of bound id {%d} no host exists", hostId);
        return false;
    }
    if (hostId < 0 || static_cast<size_t>(hostId) >= m_Hosts.size()) {
        TransportReport(kReportError, "host id out of bound id {%d} max id {%d}", hostId,
                        static_cast<int>(m_Hosts.size()));
        return false;
    }
    HostEngine* host = m_Hosts[hostId].get();
    if (!host) {
        TransportReport(kReportError, "host id {%d} has been already deleted", hostId);
        return false;
    }
    switch (host->HostState().load(std::memory_order_seq_cst)) {
    case kHostCreated:
        DestroyHost(host);
        return true;
    case kHostAdding:
        host->SetRemoved();
        if (!IsHostListed(m_Removing, host))
            m_Removing.push_back(host);
        return true;
    case kHostRemoving:
        host->SetRemoved();
        TransportReport(kReportWarning, "host id {%d} has been already in removed queue, wait for notification please",
                        hostId);
        return false;
    default:
        break;
    }
    host->HostState().store(kHostRemoving, std::memory_order_seq_cst);
    const auto at = std::find(m_Active.begin(), m_Active.end(), host);
    if (at != m_Active.end()) {
        if (static_cast<size_t>(at - m_Active.begin()) < m_Cursor)
            --m_Cursor;
        m_Active.erase(at);
    }
    if (m_Cursor >= m_Active.size())
        m_Cursor = 0;
    host->SetRemoved();
    if (!m_Reactor->HandOff(host)) {
        host->HostState().store(kHostActive, std::memory_order_seq_cst);
        m_Removing.push_back(host);
    }
    m_Reactor->Wake();
    return true;
}

HostEngine* TransportLibrary::CheckHost(int hostId, uint8_t& error)
{
    if (hostId == kWebSocketHostId) {
        TransportReport(kReportError, "web socket host doesn't exist");
        error = ErrBadHost;
        return nullptr;
    }
    if (hostId < 0 || static_cast<size_t>(hostId) >= m_Hosts.size()) {
        TransportReport(kReportError, "host id out of bound id {%d} max id should be greater 0 and less than {%d}",
                        hostId, static_cast<int>(m_Hosts.size()));
        error = ErrBadHost;
        return nullptr;
    }
    HostEngine* host = m_Hosts[hostId].get();
    if (!host || host->IsRemoved()) {
        TransportReport(kReportError, "host id {%d} has been already deleted", hostId);
        error = ErrBadHost;
        return nullptr;
    }
    return host;
}

uint16_t TransportLibrary::Connect(int hostId, const char* address, uint16_t port, uint16_t exceptionId, uint8_t& error)
{
    HostEngine* host = CheckHost(hostId, error);
    return host ? host->Connect(address, port, exceptionId, error) : 0;
}

uint16_t TransportLibrary::ConnectEndPoint(int hostId, const sockaddr* address, int length, uint16_t exceptionId,
                                           uint8_t& error)
{
    HostEngine* host = CheckHost(hostId, error);
    return host ? host->ConnectEndPoint(address, length, exceptionId, error) : 0;
}

uint16_t TransportLibrary::ConnectWithSimulator(int, uint8_t& error)
{
    TransportReport(kReportError,
                    "network simulation allowed only for editor or developer build or in debug mode only");
    error = ErrBadOperation;
    return 0;
}

bool TransportLibrary::Disconnect(int hostId, int connectionId, uint8_t& error)
{
    HostEngine* host = CheckHost(hostId, error);
    if (!host)
        return false;
    if (connectionId <= 0 || connectionId > 0xFFFF) {
        error = ErrBadConnection;
        return false;
    }
    return host->Disconnect(static_cast<uint16_t>(connectionId), error);
}

bool TransportLibrary::Send(int hostId, int connectionId, int channelId, const uint8_t* data, int length,
                            uint8_t& error)
{
    if (length <= 0) {
        TransportReport(kReportError, "Cannot send message of 0 bytes length");
        error = ErrMalformed;
        return false;
    }
    if (static_cast<uint32_t>(length) > kMaxMessageLength) {
        TransportReport(kReportError, "Max message size cannot be greater than %d", kMaxMessageLength);
        error = ErrTooLong;
        return false;
    }
    HostEngine* host = CheckHost(hostId, error);
    if (!host)
        return false;
    if (connectionId <= 0 || connectionId > 0xFFFF || !host->ReportedConnection(connectionId, error))
        return error = ErrBadConnection, false;
    const FrozenConnectionConfig* config = host->GetSlot(connectionId).config;
    if (!config || channelId < 0 || channelId >= config->ChannelCount) {
        TransportReport(kReportError, "Wrong channelId {%d} for connectionId {%d}", channelId, connectionId);
        return error = ErrBadChannel, false;
    }
    if (!data) {
        TransportReport(kReportError, "Data buffer is not initialized");
        return error = ErrBadOperation, false;
    }
    if (!host->QueueMessage(static_cast<uint16_t>(connectionId), static_cast<uint8_t>(channelId), data,
                            static_cast<uint32_t>(length), error))
        return false;
    ++m_Outgoing;
    return true;
}

int32_t TransportLibrary::ReadHost(HostEngine& host, ReceivedEvent& out, uint8_t* buffer, int bufferSize,
                                   uint8_t& error)
{
    if (error != ErrOk) {
        TransportReport(kReportWarning, "Before call Receive function, error should be set to OK");
        error = ErrOk;
    }
    out.hostId = host.GetHostId();
    for (;;) {
        TransportEvent*& reading = host.ReadingEvent();
        TransportEvent* event = reading ? reading : host.GetReceived().Pop();
        reading = nullptr;
        if (!event)
            return EventNothing;
        if (event->salt != host.GetSalt()) {
            host.ReleaseEvent(event);
            continue;
        }
        out.connectionId = event->connectionId;
        out.channelId = event->channelId;
        out.receivedSize = 0;
        if (event->connectionId >= host.GetSlotCount()) {
            host.ReleaseEvent(event);
            continue;
        }
        if (event->channelId == kConnectionEventChannel) {
            ConnectionSlot& slot = host.GetSlot(event->connectionId);
            host.ResetReassembly(event->connectionId);
            host.ReleaseEvent(event);
            int32_t state = kSlotConnected;
            if (slot.state.compare_exchange_strong(state, kSlotReported, std::memory_order_seq_cst))
                return EventConnect;
            if (state == kSlotClosed) {
                error = slot.lastError.exchange(ErrOk, std::memory_order_seq_cst);
                slot.state.store(kSlotFree, std::memory_order_seq_cst);
                return EventDisconnect;
            }
            continue;
        }
        const FrozenConnectionConfig* config = host.GetSlot(event->connectionId).config;
        if (!config || event->channelId >= config->ChannelCount) {
            host.ReleaseEvent(event);
            continue;
        }
        const uint8_t bits = config->ChannelRows[event->channelId].bits;
        if ((bits & kQosNewestState) && !event->buffer) {
            // A marker: what is read is the channel's newest state.
            const uint16_t connectionId = event->connectionId;
            const uint8_t channelId = event->channelId;
            host.ReleaseEvent(event);
            event = host.TakeNewestState(connectionId, channelId);
            if (!event)
                continue;
        }
        int32_t type = EventData;
        if (event->combined)
            type = ReadCombinedPart(host, *config, event, out, buffer, bufferSize, error);
        else if (bits & kQosFragmented)
            type = ReadFragment(host, event, out, buffer, bufferSize, error);
        else
            type = ReadPlain(host, event, out, buffer, bufferSize, error);
        if (type != EventNothing)
            return type;
    }
}

int32_t TransportLibrary::Receive(ReceivedEvent& event, uint8_t* buffer, int bufferSize, uint8_t& error)
{
    if (!HandOver())
        return EventNothing;
    const size_t count = m_Active.size();
    if (m_Cursor >= count)
        m_Cursor = 0;
    // From the cursor to the end, then the hosts before it.
    for (size_t step = 0; step < count; ++step) {
        const size_t index = (m_Cursor + step) % count;
        const int32_t type = ReadHost(*m_Active[index], event, buffer, bufferSize, error);
        if (type != EventNothing) {
            m_Cursor = index + 1 < count ? index + 1 : 0;
            return type;
        }
    }
    return EventNothing;
}

int32_t TransportLibrary::ReceiveFromHost(int hostId, ReceivedEvent& event, uint8_t* buffer, int bufferSize,
                                          uint8_t& error)
{
    HandOver();
    HostEngine* host = CheckHost(hostId, error);
    if (!host)
        return EventNothing;
    return ReadHost(*host, event, buffer, bufferSize, error);
}

template <typename Figure>
uint32_t TransportLibrary::Statistic(int hostId, int connectionId, uint8_t& error, Figure figure)
{
    HostEngine* host = CheckHost(hostId, error);
    if (!host)
        return 0;
    if (connectionId <= 0 || connectionId > 0xFFFF)
        return error = ErrBadConnection, 0;
    TransportConnection* connection = host->ReportedConnection(static_cast<uint16_t>(connectionId), error);
    return connection ? figure(*connection, host->GetSlot(connectionId).config->Config) : 0;
}

namespace {
uint32_t RatePerSecond(uint32_t packets, const ConnectionConfig& config)
{
    return config.PingTimeout ? packets * 1000 / config.PingTimeout : 0;
}
} // namespace

uint32_t TransportLibrary::GetCurrentRtt(int hostId, int connectionId, uint8_t& error)
{
    return Statistic(hostId, connectionId, error, [](TransportConnection& connection, const ConnectionConfig&) {
        return connection.rtt.load(std::memory_order_relaxed);
    });
}

uint32_t TransportLibrary::GetPacketSentRate(int hostId, int connectionId, uint8_t& error)
{
    return Statistic(hostId, connectionId, error, [](TransportConnection& connection, const ConnectionConfig& config) {
        return RatePerSecond(connection.lastSentCount.load(std::memory_order_relaxed), config);
    });
}

uint32_t TransportLibrary::GetPacketReceivedRate(int hostId, int connectionId, uint8_t& error)
{
    return Statistic(hostId, connectionId, error, [](TransportConnection& connection, const ConnectionConfig& config) {
        return RatePerSecond(connection.lastReceivedCount.load(std::memory_order_relaxed), config);
    });
}

uint32_t TransportLibrary::GetRemotePacketReceivedRate(int hostId, int connectionId, uint8_t& error)
{
    return GetPacketSentRate(hostId, connectionId, error);
}

uint32_t TransportLibrary::GetNetworkLostPacketNum(int hostId, int connectionId, uint8_t& error)
{
    return Statistic(hostId, connectionId, error, [](TransportConnection& connection, const ConnectionConfig&) {
        return connection.lostSinceConnect.load(std::memory_order_relaxed);
    });
}

uint32_t TransportLibrary::GetRemoteDelayTimeMS(int hostId, int connectionId, uint32_t remoteTime, uint8_t& error)
{
    HostEngine* host = CheckHost(hostId, error);
    if (!host)
        return 0;
    if (connectionId <= 0 || connectionId > 0xFFFF)
        return error = ErrBadConnection, 0;
    return host->GetRemoteDelayTimeMS(static_cast<uint16_t>(connectionId), remoteTime, error);
}

void TransportLibrary::SetPacketStat(int direction, int index, uint32_t messages, uint32_t)
{
    if ((direction == 0 || direction == 1) && index >= 0 && index < 255)
        m_PacketStats[direction][index] = messages;
}

} // namespace onet
