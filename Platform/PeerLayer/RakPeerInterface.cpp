#include "Platform/PeerLayer/RakPeerInterface.h"

#include "Platform/PeerLayer/StringCompressor.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <algorithm>
#include <chrono>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <unistd.h>

namespace {
PeerBackEnd g_PeerBackEnd = PeerBackEnd::kUdp;

template <typename T> T RandomValue()
{
    T value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof(value)) != 1)
        value = static_cast<T>(RakNet::GetTime() * 2654435761u);
    return value;
}

void AppendBigEndian(std::vector<uint8_t>& bytes, uint64_t value, size_t count)
{
    for (size_t i = count; i-- > 0;)
        bytes.push_back(static_cast<uint8_t>(value >> (i * 8)));
}
} // namespace

void WriteRPCPacket(BitStream& out, const char* name, const BitStream* arguments, const uint64_t* timestamp)
{
    out.Write(static_cast<uint8_t>(ID_RPC));
    StringCompressor::Instance().EncodeString(name, kMaxRPCNameLength, &out);
    out.WriteBit(timestamp != nullptr);
    if (timestamp != nullptr)
        out.Write(*timestamp);
    const size_t bits = arguments != nullptr ? arguments->GetNumberOfBitsUsed() : 0;
    out.Write(static_cast<uint32_t>(bits));
    if (bits != 0)
        out.WriteStreamBits(arguments->GetData(), bits);
}

RakPeerInterface::RakPeerInterface(PeerBackEnd backEnd) : m_BackEnd(backEnd)
{
    m_Guid.g = RandomValue<uint64_t>();
}

RakPeerInterface::~RakPeerInterface()
{
    while (!m_Plugins.empty())
        DetachPlugin(m_Plugins.back());
    Shutdown(0, 0, LOW_PRIORITY);
    StopThread();
    for (Packet* packet : m_Waiting)
        delete packet;
}

// A peer that sends for hours would otherwise keep a line per send: the older half goes when the log is full.
void RakPeerInterface::Log(const std::string& line)
{
    if (m_CallLog.size() >= kMaxCallLogLines)
        m_CallLog.erase(m_CallLog.begin(), m_CallLog.begin() + kMaxCallLogLines / 2);
    m_CallLog.push_back(line);
}

bool RakPeerInterface::Fails(const char* call)
{
    return m_FailingCalls.count(call) != 0;
}

void RakPeerInterface::SetFailingCall(const std::string& name, bool fail)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (fail)
        m_FailingCalls.insert(name);
    else
        m_FailingCalls.erase(name);
}

bool RakPeerInterface::Startup(unsigned short maxConnections, int threadSleepTimer,
                               const SocketDescriptor* socketDescriptors, unsigned socketDescriptorCount,
                               int threadPriority)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    const unsigned short port =
        socketDescriptors != nullptr && socketDescriptorCount > 0 ? socketDescriptors[0].port : 0;
    Log("Startup " + std::to_string(maxConnections) + " " + std::to_string(threadSleepTimer) + " port " +
        std::to_string(port) + " " + std::to_string(threadPriority));
    if (Fails("Startup"))
        return false;
    if (IsActive())
        return true;
    std::unique_ptr<DatagramSocket> socket = CreateDatagramSocket(m_BackEnd);
    if (!socket->Bind(port))
        return false;
    m_Socket = std::move(socket);
    m_MaxConnections = maxConnections;
    m_ExternalID = UNASSIGNED_SYSTEM_ADDRESS;
    if (!m_Socket->IsLossless()) {
        m_StopThread = false;
        m_Thread = std::thread(&RakPeerInterface::ThreadLoop, this, std::max(threadSleepTimer, 1));
    }
    return true;
}

bool RakPeerInterface::Connect(const char* host, unsigned short remotePort, const char* passwordData,
                               int passwordDataLength, unsigned, unsigned sendConnectionAttemptCount,
                               unsigned timeBetweenSendConnectionAttemptsMS, uint32_t)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Log(std::string("Connect ") + (host != nullptr ? host : "") + ":" + std::to_string(remotePort) + " attempts " +
        std::to_string(sendConnectionAttemptCount) + " interval " +
        std::to_string(timeBetweenSendConnectionAttemptsMS));
    uint32_t binaryAddress = 0;
    if (!IsActive() || Fails("Connect") || !m_Socket->ResolveHost(host, binaryAddress) ||
        m_Connections.size() >= m_MaxConnections)
        return false;
    SystemAddress address;
    address.binaryAddress = binaryAddress;
    address.port = remotePort;
    if (FindConnection(address) != nullptr) {
        DeliverNotice(address, UNASSIGNED_RAKNET_GUID, ID_ALREADY_CONNECTED);
        return true;
    }
    Connection connection;
    connection.address = address;
    connection.clientNonce = RandomValue<uint32_t>();
    if (passwordData != nullptr && passwordDataLength > 0)
        connection.password.assign(passwordData, passwordData + passwordDataLength);
    connection.attemptsLeft = sendConnectionAttemptCount > 0 ? sendConnectionAttemptCount : 1;
    connection.attemptInterval = timeBetweenSendConnectionAttemptsMS;
    connection.lastHeard = RakNet::GetTime();
    connection.timeoutMs = m_TimeoutMs;
    m_Connections.push_back(std::move(connection));
    SendAttempt(m_Connections.back());
    return true;
}

void RakPeerInterface::StopThread()
{
    if (!m_Thread.joinable())
        return;
    m_StopThread = true;
    m_Thread.join();
}

void RakPeerInterface::ThreadLoop(int sleepMs)
{
    while (!m_StopThread) {
        {
            std::lock_guard<std::recursive_mutex> lock(m_Mutex);
            Pump();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    }
}

void RakPeerInterface::Shutdown(unsigned blockDuration, unsigned char, PacketPriority)
{
    // The thread stops first: the blocking wait below moves the datagrams itself.
    StopThread();
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!IsActive())
        return;
    Log("Shutdown " + std::to_string(blockDuration));
    for (Connection& connection : m_Connections)
        if (connection.state == State::kConnected)
            CloseConnection(connection.address, true, 0, LOW_PRIORITY);
    // Give the notifications the time asked for to be acknowledged.
    const uint64_t end = RakNet::GetTime() + blockDuration;
    while (!m_Socket->IsLossless() && RakNet::GetTime() < end &&
           std::any_of(m_Connections.begin(), m_Connections.end(),
                       [](const Connection& c) { return c.state == State::kDisconnecting && !c.unacked.empty(); })) {
        Pump();
        usleep(1000);
    }
    m_Connections.clear();
    m_Socket.reset();
}

void RakPeerInterface::CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification, unsigned char,
                                       PacketPriority)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Log("CloseConnection " + target.ToString() + (sendDisconnectionNotification ? " notify" : ""));
    Connection* connection = FindConnection(target);
    if (connection == nullptr)
        return;
    if (!sendDisconnectionNotification || connection->state != State::kConnected) {
        RemoveConnection(target);
        return;
    }
    PeerDatagram datagram;
    datagram.kind = DatagramKind::kDisconnect;
    datagram.number = connection->nextSendSequence++;
    std::vector<uint8_t> bytes = EncodeDatagram(datagram);
    const uint64_t now = RakNet::GetTime();
    connection->unacked.push_back({datagram.number, bytes, now, now, false});
    connection->state = State::kDisconnecting;
    SendDatagram(*connection, datagram);
    if (m_Socket->IsLossless())
        RemoveConnection(target);
}

bool RakPeerInterface::IsConnected(const SystemAddress& address, bool includeInProgress,
                                   bool includeDisconnecting) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    const Connection* connection = FindConnection(address);
    if (connection == nullptr)
        return false;
    if (connection->state == State::kConnected)
        return true;
    if (connection->state == State::kDisconnecting)
        return includeDisconnecting;
    return includeInProgress;
}

unsigned short RakPeerInterface::NumberOfConnections() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return static_cast<unsigned short>(std::min<size_t>(m_Connections.size(), 0xFFFF));
}

unsigned short RakPeerInterface::GetMaximumNumberOfPeers() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_MaxConnections;
}

void RakPeerInterface::AttachPlugin(PluginInterface* plugin)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Log("AttachPlugin");
    if (plugin == nullptr || std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
        return;
    m_Plugins.push_back(plugin);
    plugin->OnAttach(this);
}

void RakPeerInterface::DetachPlugin(PluginInterface* plugin)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Log("DetachPlugin");
    const auto found = std::find(m_Plugins.begin(), m_Plugins.end(), plugin);
    if (found == m_Plugins.end())
        return;
    m_Plugins.erase(found);
    plugin->OnDetach(this);
}

bool RakPeerInterface::Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
                            char orderingChannel, const SystemAddress& target, bool broadcast)
{
    const size_t size = bitStream != nullptr ? bitStream->GetNumberOfBytesUsed() : 0;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Log("Send " + target.ToString() + " " + std::to_string(size) + " bytes priority " + std::to_string(priority) +
        " reliability " + std::to_string(reliability) + " channel " + std::to_string(orderingChannel) +
        (broadcast ? " broadcast" : ""));
    if (Fails("Send"))
        return false;
    return SendLocked(bitStream != nullptr ? bitStream->GetData() : nullptr, size, target, broadcast, reliability);
}

bool RakPeerInterface::SendLocked(const uint8_t* data, size_t size, const SystemAddress& target, bool broadcast,
                                  PacketReliability reliability)
{
    if (!IsActive() || size == 0)
        return false;
    if (size > m_MaximumMessageSize) {
        ORBEL_ERROR(("A message of " + std::to_string(size) + " bytes is longer than the peer's bound of " +
                     std::to_string(m_MaximumMessageSize) + " bytes and was not sent.")
                        .c_str());
        return false;
    }
    bool sent = false;
    for (Connection& connection : m_Connections) {
        if (connection.state != State::kConnected)
            continue;
        if (broadcast ? connection.address == target : connection.address != target)
            continue;
        // An unreliable sequenced message goes once, in one datagram; a longer one goes reliably.
        if (reliability == UNRELIABLE_SEQUENCED && size <= kMaxDatagramPayload) {
            PeerDatagram datagram;
            datagram.kind = DatagramKind::kSequenced;
            datagram.guid = m_Guid.g;
            datagram.number = connection.nextUnreliableSend++;
            datagram.payload = data;
            datagram.payloadSize = size;
            SendDatagram(connection, datagram);
        } else
            SendData(connection, data, size);
        sent = true;
    }
    return sent || broadcast;
}

Packet* RakPeerInterface::Receive()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (IsActive() && !m_Thread.joinable())
        Pump();
    for (const std::string& error : m_PendingErrors)
        ORBEL_ERROR(error.c_str());
    m_PendingErrors.clear();
    if (m_Waiting.empty())
        return nullptr;
    Packet* packet = m_Waiting.front();
    m_Waiting.pop_front();
    return packet;
}

void RakPeerInterface::DeallocatePacket(Packet* packet)
{
    delete packet;
}

void RakPeerInterface::SetIncomingPassword(const char* passwordData, int passwordDataLength)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Log("SetIncomingPassword " + std::to_string(passwordDataLength));
    m_IncomingPassword.clear();
    if (passwordData != nullptr && passwordDataLength > 0)
        m_IncomingPassword.assign(passwordData, passwordData + passwordDataLength);
}

void RakPeerInterface::GetIncomingPassword(char* passwordData, int* passwordDataLength) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (passwordDataLength == nullptr)
        return;
    if (passwordData == nullptr) {
        *passwordDataLength = static_cast<int>(m_IncomingPassword.size());
        return;
    }
    const size_t count = std::min(m_IncomingPassword.size(), static_cast<size_t>(std::max(*passwordDataLength, 0)));
    std::copy_n(m_IncomingPassword.begin(), count, passwordData);
    *passwordDataLength = static_cast<int>(count);
}

bool RakPeerInterface::InitializeSecurity(const char*, const char*, const char*, const char*)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Log("InitializeSecurity");
    ORBEL_ERROR("The network security layer is not available: connections stay unencrypted (passwords are "
                "still checked without being sent).");
    return false;
}

SystemAddress RakPeerInterface::GetInternalID(const SystemAddress&, int) const
{
    if (!IsActive())
        return UNASSIGNED_SYSTEM_ADDRESS;
    SystemAddress address;
    address.binaryAddress = LoopbackAddress();
    address.port = m_Socket->BoundPort();
    return address;
}

SystemAddress RakPeerInterface::GetExternalID(const SystemAddress&) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_ExternalID;
}

RakNetGUID RakPeerInterface::GetGuidFromSystemAddress(const SystemAddress& address) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (address == UNASSIGNED_SYSTEM_ADDRESS)
        return m_Guid;
    const Connection* connection = FindConnection(address);
    return connection != nullptr ? connection->guid : UNASSIGNED_RAKNET_GUID;
}

int RakPeerInterface::GetLastPing(const SystemAddress& address) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    const Connection* connection = FindConnection(address);
    return connection != nullptr && connection->state == State::kConnected ? connection->lastPing : -1;
}

bool RakPeerInterface::Ping(const char* host, unsigned short remotePort, bool, unsigned)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Log(std::string("Ping ") + (host != nullptr ? host : "") + ":" + std::to_string(remotePort));
    uint32_t binaryAddress = 0;
    if (!IsActive() || !m_Socket->ResolveHost(host, binaryAddress))
        return false;
    SystemAddress target;
    target.binaryAddress = binaryAddress;
    target.port = remotePort;
    PeerDatagram datagram;
    datagram.kind = DatagramKind::kPing;
    datagram.time = RakNet::GetTime();
    SendDatagramTo(target, datagram);
    return true;
}

void RakPeerInterface::InjectPacket(const SystemAddress& sender, const RakNetGUID& guid, const uint8_t* data,
                                    size_t length)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Deliver(sender, guid, data, length);
}

void RakPeerInterface::RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction function)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (uniqueID != nullptr && function)
        m_Procedures[uniqueID] = std::move(function);
}

void RakPeerInterface::UnregisterAsRemoteProcedureCall(const char* uniqueID)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (uniqueID != nullptr)
        m_Procedures.erase(uniqueID);
}

bool RakPeerInterface::IsRegisteredRemoteProcedure(const char* uniqueID) const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return uniqueID != nullptr && m_Procedures.count(uniqueID) != 0;
}

bool RakPeerInterface::RPC(const char* uniqueID, const BitStream* bitStream, PacketPriority priority,
                           PacketReliability reliability, char orderingChannel, const SystemAddress& target,
                           bool broadcast, const uint64_t* includedTimestamp)
{
    if (uniqueID == nullptr)
        return false;
    BitStream packet;
    WriteRPCPacket(packet, uniqueID, bitStream, includedTimestamp);
    return Send(&packet, priority, reliability, orderingChannel, target, broadcast);
}

std::string RakPeerInterface::HandleRPCPacket(const uint8_t* data, size_t length, const SystemAddress& sender)
{
    BitStream packet(data, length);
    uint8_t id = 0;
    char name[kMaxRPCNameLength];
    bool hasTimestamp = false;
    uint64_t timestamp = 0;
    uint32_t bits = 0;
    if (!packet.Read(id) || id != ID_RPC || !StringCompressor::Instance().DecodeString(name, sizeof(name), &packet) ||
        !packet.ReadBit(hasTimestamp) || (hasTimestamp && !packet.Read(timestamp)) || !packet.Read(bits))
        return "Malformed RPC packet from " + sender.ToString();
    // The count comes from the sender: it may claim no more bits than the packet holds.
    if (bits > packet.GetNumberOfUnreadBits())
        return "RPC '" + std::string(name) + "' from " + sender.ToString() + " claims " + std::to_string(bits) +
               " bits but holds " + std::to_string(packet.GetNumberOfUnreadBits());
    RPCFunction function;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        auto found = m_Procedures.find(name);
        if (found != m_Procedures.end())
            function = found->second;
    }
    if (!function)
        return "RPC '" + std::string(name) + "' from " + sender.ToString() + " is not registered";
    std::vector<uint8_t> input((bits + 7) / 8);
    packet.ReadStreamBits(input.data(), bits);
    RPCParameters parameters;
    parameters.functionName = name;
    parameters.input = input.data();
    parameters.numberOfBitsOfData = bits;
    parameters.sender = sender;
    parameters.hasTimestamp = hasTimestamp;
    parameters.remoteTimestamp = timestamp;
    parameters.recipient = this;
    // Outside the lock: a procedure sends on this peer.
    function(&parameters);
    return std::string();
}

void RakPeerInterface::SetMaximumMessageSize(size_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // The fragments carry the whole size in 32 bits.
    m_MaximumMessageSize = std::min<size_t>(bytes, 0xFFFFFFFFu);
}

size_t RakPeerInterface::GetMaximumMessageSize() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_MaximumMessageSize;
}

void RakPeerInterface::SetTimeoutTime(uint64_t timeMs, const SystemAddress& target)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (target == UNASSIGNED_SYSTEM_ADDRESS)
        m_TimeoutMs = timeMs;
    for (Connection& connection : m_Connections)
        if (target == UNASSIGNED_SYSTEM_ADDRESS || connection.address == target)
            connection.timeoutMs = timeMs;
}

RakPeerInterface::Connection* RakPeerInterface::FindConnection(const SystemAddress& address)
{
    for (Connection& connection : m_Connections)
        if (connection.address == address)
            return &connection;
    return nullptr;
}

const RakPeerInterface::Connection* RakPeerInterface::FindConnection(const SystemAddress& address) const
{
    return const_cast<RakPeerInterface*>(this)->FindConnection(address);
}

void RakPeerInterface::RemoveConnection(const SystemAddress& address)
{
    m_Connections.erase(std::remove_if(m_Connections.begin(), m_Connections.end(),
                                       [&](const Connection& c) { return c.address == address; }),
                        m_Connections.end());
}

size_t RakPeerInterface::CountIncoming() const
{
    return static_cast<size_t>(
        std::count_if(m_Connections.begin(), m_Connections.end(), [](const Connection& c) { return c.incoming; }));
}

void RakPeerInterface::SendDatagramTo(const SystemAddress& target, const PeerDatagram& datagram)
{
    PeerDatagram stamped = datagram;
    stamped.guid = m_Guid.g;
    const std::vector<uint8_t> bytes = EncodeDatagram(stamped);
    m_Socket->SendTo(target, bytes.data(), bytes.size());
}

void RakPeerInterface::SendDatagram(Connection& connection, const PeerDatagram& datagram)
{
    connection.lastSent = RakNet::GetTime();
    SendDatagramTo(connection.address, datagram);
}

void RakPeerInterface::SendAttempt(Connection& connection)
{
    PeerDatagram datagram;
    if (connection.state == State::kRequesting) {
        datagram.kind = DatagramKind::kConnectRequest;
        datagram.number = connection.clientNonce;
    } else {
        datagram.kind = DatagramKind::kProof;
        Proof(connection, connection.password, datagram.mac);
    }
    connection.attemptsLeft -= connection.attemptsLeft > 0 ? 1 : 0;
    connection.nextAttempt = RakNet::GetTime() + connection.attemptInterval;
    SendDatagram(connection, datagram);
}

void RakPeerInterface::SendData(Connection& connection, const uint8_t* data, size_t size)
{
    PeerDatagram datagram;
    if (size <= kMaxDatagramPayload) {
        datagram.kind = DatagramKind::kData;
        datagram.payload = data;
        datagram.payloadSize = size;
        SendSequenced(connection, datagram);
        return;
    }
    // Longer messages go as pieces in sequence, each naming the whole size.
    datagram.kind = DatagramKind::kFragment;
    datagram.total = static_cast<uint32_t>(size);
    for (size_t at = 0; at < size; at += kMaxDatagramPayload) {
        datagram.payload = data + at;
        datagram.payloadSize = std::min(kMaxDatagramPayload, size - at);
        SendSequenced(connection, datagram);
    }
}

void RakPeerInterface::SendSequenced(Connection& connection, PeerDatagram& datagram)
{
    datagram.guid = m_Guid.g;
    datagram.number = connection.nextSendSequence++;
    const uint64_t now = RakNet::GetTime();
    std::vector<uint8_t> bytes = EncodeDatagram(datagram);
    m_Socket->SendTo(connection.address, bytes.data(), bytes.size());
    connection.lastSent = now;
    connection.unacked.push_back({datagram.number, std::move(bytes), now, now, false});
}

// The proof a client gives of the password: both nonces and both GUIDs signed with it, so that neither the
// password nor a reusable answer travels.
void RakPeerInterface::Proof(const Connection& connection, const std::vector<uint8_t>& password, uint8_t* mac) const
{
    const uint64_t clientGuid = connection.incoming ? connection.guid.g : m_Guid.g;
    const uint64_t serverGuid = connection.incoming ? m_Guid.g : connection.guid.g;
    std::vector<uint8_t> message;
    AppendBigEndian(message, connection.clientNonce, 4);
    AppendBigEndian(message, connection.serverNonce, 4);
    AppendBigEndian(message, clientGuid, 8);
    AppendBigEndian(message, serverGuid, 8);
    const uint8_t noKey = 0;
    unsigned int length = kDatagramMacSize;
    HMAC(EVP_sha256(), password.empty() ? &noKey : password.data(), static_cast<int>(password.size()), message.data(),
         message.size(), mac, &length);
}

void RakPeerInterface::DeliverNotice(const SystemAddress& sender, const RakNetGUID& guid, uint8_t id)
{
    Deliver(sender, guid, &id, 1);
}

void RakPeerInterface::Deliver(const SystemAddress& sender, const RakNetGUID& guid, const uint8_t* data, size_t size)
{
    Packet* packet = new Packet;
    packet->systemAddress = sender;
    packet->guid = guid;
    packet->bytes.assign(data, data + size);
    packet->data = packet->bytes.data();
    packet->length = static_cast<unsigned int>(size);
    packet->bitSize = static_cast<unsigned int>(size * 8);
    m_Waiting.push_back(packet);
}

void RakPeerInterface::Pump()
{
    SystemAddress sender;
    std::vector<uint8_t> bytes;
    while (IsActive() && m_Socket->ReceiveFrom(sender, bytes))
        HandleDatagram(sender, bytes);
    // The timers count whole milliseconds: more than one run in the same one finds nothing new.
    const uint64_t now = RakNet::GetTime();
    if (IsActive() && now != m_LastTimers) {
        m_LastTimers = now;
        RunTimers();
    }
}

void RakPeerInterface::HandleDatagram(const SystemAddress& sender, const std::vector<uint8_t>& bytes)
{
    PeerDatagram datagram;
    if (!ParseDatagram(bytes.data(), bytes.size(), datagram))
        return;
    RakNetGUID guid;
    guid.g = datagram.guid;
    const uint64_t now = RakNet::GetTime();
    if (datagram.kind == DatagramKind::kPing) {
        PeerDatagram pong;
        pong.kind = DatagramKind::kPong;
        pong.time = datagram.time;
        SendDatagramTo(sender, pong);
        return;
    }
    if (datagram.kind == DatagramKind::kPong) {
        std::vector<uint8_t> message{ID_PONG};
        AppendBigEndian(message, datagram.time, 8);
        Deliver(sender, guid, message.data(), message.size());
        return;
    }
    Connection* connection = FindConnection(sender);
    if (datagram.kind == DatagramKind::kConnectRequest) {
        if (connection != nullptr && !(connection->incoming && connection->state == State::kAwaitingProof)) {
            PeerDatagram refused;
            refused.kind = DatagramKind::kRefused;
            refused.reason = connection->incoming ? ID_ALREADY_CONNECTED : ID_CONNECTION_ATTEMPT_FAILED;
            SendDatagramTo(sender, refused);
            return;
        }
        if (connection == nullptr) {
            if (CountIncoming() >= m_MaximumIncomingConnections || m_Connections.size() >= m_MaxConnections) {
                PeerDatagram refused;
                refused.kind = DatagramKind::kRefused;
                refused.reason = ID_NO_FREE_INCOMING_CONNECTIONS;
                SendDatagramTo(sender, refused);
                return;
            }
            Connection incoming;
            incoming.address = sender;
            incoming.incoming = true;
            incoming.state = State::kAwaitingProof;
            incoming.serverNonce = RandomValue<uint32_t>();
            incoming.timeoutMs = m_TimeoutMs;
            m_Connections.push_back(std::move(incoming));
            connection = &m_Connections.back();
        }
        connection->guid = guid;
        connection->clientNonce = datagram.number;
        connection->lastHeard = now;
        PeerDatagram challenge;
        challenge.kind = DatagramKind::kChallenge;
        challenge.number = connection->serverNonce;
        SendDatagram(*connection, challenge);
        return;
    }
    if (connection == nullptr)
        return;
    // Until the challenge arrives a client does not know the server's GUID.
    if (connection->state != State::kRequesting && guid != connection->guid)
        return;
    connection->lastHeard = now;
    switch (datagram.kind) {
    case DatagramKind::kChallenge:
        if (connection->state == State::kRequesting ||
            (connection->state == State::kProving && datagram.number == connection->serverNonce)) {
            connection->guid = guid;
            connection->serverNonce = datagram.number;
            connection->state = State::kProving;
            connection->attemptsLeft += 1;
            SendAttempt(*connection);
        }
        break;
    case DatagramKind::kProof:
        if (connection->state == State::kAwaitingProof) {
            uint8_t expected[kDatagramMacSize];
            Proof(*connection, m_IncomingPassword, expected);
            if (CRYPTO_memcmp(expected, datagram.mac, kDatagramMacSize) != 0) {
                PeerDatagram refused;
                refused.kind = DatagramKind::kRefused;
                refused.reason = ID_INVALID_PASSWORD;
                SendDatagramTo(sender, refused);
                RemoveConnection(sender);
                return;
            }
            connection->state = State::kConnected;
            DeliverNotice(sender, guid, ID_NEW_INCOMING_CONNECTION);
        }
        if (connection->state == State::kConnected && connection->incoming) {
            PeerDatagram accepted;
            accepted.kind = DatagramKind::kAccepted;
            accepted.number = sender.binaryAddress;
            accepted.port = sender.port;
            SendDatagram(*connection, accepted);
        }
        break;
    case DatagramKind::kAccepted:
        if (connection->state == State::kProving) {
            connection->state = State::kConnected;
            m_ExternalID.binaryAddress = datagram.number;
            m_ExternalID.port = datagram.port;
            DeliverNotice(sender, guid, ID_CONNECTION_REQUEST_ACCEPTED);
        }
        break;
    case DatagramKind::kRefused:
        if (connection->state == State::kRequesting || connection->state == State::kProving) {
            const uint8_t reason = datagram.reason;
            RemoveConnection(sender);
            if (reason == ID_ALREADY_CONNECTED || reason == ID_NO_FREE_INCOMING_CONNECTIONS ||
                reason == ID_INVALID_PASSWORD)
                DeliverNotice(sender, guid, reason);
            else
                DeliverNotice(sender, guid, ID_CONNECTION_ATTEMPT_FAILED);
        }
        break;
    case DatagramKind::kAck:
        for (auto entry = connection->unacked.begin(); entry != connection->unacked.end(); ++entry)
            if (entry->sequence == datagram.number) {
                if (!entry->resent)
                    connection->lastPing = static_cast<int>(now - entry->firstSent);
                connection->unacked.erase(entry);
                break;
            }
        if (connection->state == State::kDisconnecting && connection->unacked.empty())
            RemoveConnection(sender);
        break;
    case DatagramKind::kSequenced: {
        // Neither acknowledged nor held back: a message older than one delivered already is dropped.
        if (connection->state != State::kConnected)
            break;
        const int32_t ahead = static_cast<int32_t>(datagram.number - connection->nextUnreliableExpected);
        if (ahead < 0)
            break;
        connection->nextUnreliableExpected = datagram.number + 1;
        Deliver(sender, guid, datagram.payload, datagram.payloadSize);
        break;
    }
    case DatagramKind::kData:
    case DatagramKind::kFragment:
    case DatagramKind::kDisconnect: {
        if (connection->state != State::kConnected)
            break;
        // A fragment that announces more than the bound, or no more than one datagram, is no message of ours.
        if (datagram.kind == DatagramKind::kFragment &&
            (datagram.total > m_MaximumMessageSize || datagram.total <= kMaxDatagramPayload ||
             datagram.payloadSize > datagram.total)) {
            CloseForFault(sender, guid,
                          "A fragment from " + sender.ToString() + " announces a message of " +
                              std::to_string(datagram.total) + " bytes (bound " + std::to_string(m_MaximumMessageSize) +
                              "): the connection was closed.");
            return;
        }
        PeerDatagram ack;
        ack.kind = DatagramKind::kAck;
        ack.number = datagram.number;
        SendDatagram(*connection, ack);
        const int32_t ahead = static_cast<int32_t>(datagram.number - connection->nextExpectedSequence);
        if (ahead < 0)
            break; // a resend of something delivered
        HeldBack message{datagram.kind, datagram.total,
                         std::vector<uint8_t>(datagram.payload, datagram.payload + datagram.payloadSize)};
        if (ahead > 0) {
            if (connection->heldBack.size() < kMaxHeldBack &&
                connection->heldBackBytes + message.bytes.size() <= kMaxHeldBackBytes &&
                connection->heldBack.count(datagram.number) == 0) {
                connection->heldBackBytes += message.bytes.size();
                connection->heldBack.emplace(datagram.number, std::move(message));
            }
            break;
        }
        while (true) {
            connection->nextExpectedSequence++;
            if (!TakeInOrder(sender, guid, std::move(message)))
                return;
            connection = FindConnection(sender);
            auto next = connection->heldBack.find(connection->nextExpectedSequence);
            if (next == connection->heldBack.end())
                break;
            message = std::move(next->second);
            connection->heldBackBytes -= message.bytes.size();
            connection->heldBack.erase(next);
        }
        break;
    }
    default:
        break;
    }
}

bool RakPeerInterface::TakeInOrder(const SystemAddress& sender, const RakNetGUID& guid, HeldBack message)
{
    Connection& connection = *FindConnection(sender);
    const bool assembling = !connection.assembly.empty();
    // The disconnection notice comes in order after the data.
    if (message.kind == DatagramKind::kDisconnect) {
        RemoveConnection(sender);
        DeliverNotice(sender, guid, ID_DISCONNECTION_NOTIFICATION);
        return false;
    }
    if (message.kind == DatagramKind::kData) {
        if (assembling) {
            CloseForFault(sender, guid,
                          "A message from " + sender.ToString() +
                              " broke into a fragmented one: the connection was closed.");
            return false;
        }
        Deliver(sender, guid, message.bytes.data(), message.bytes.size());
        return true;
    }
    if ((assembling && message.total != connection.assemblyTotal) ||
        connection.assembly.size() + message.bytes.size() > message.total) {
        CloseForFault(sender, guid,
                      "The fragments from " + sender.ToString() +
                          " do not add up to their message: the connection was closed.");
        return false;
    }
    connection.assemblyTotal = message.total;
    connection.assembly.insert(connection.assembly.end(), message.bytes.begin(), message.bytes.end());
    if (connection.assembly.size() == connection.assemblyTotal) {
        Deliver(sender, guid, connection.assembly.data(), connection.assembly.size());
        connection.assembly = std::vector<uint8_t>();
        connection.assemblyTotal = 0;
    }
    return true;
}

void RakPeerInterface::CloseForFault(const SystemAddress& sender, const RakNetGUID& guid, const std::string& why)
{
    m_PendingErrors.push_back(why);
    RemoveConnection(sender);
    DeliverNotice(sender, guid, ID_CONNECTION_LOST);
}

void RakPeerInterface::RunTimers()
{
    const uint64_t now = RakNet::GetTime();
    std::vector<std::pair<SystemAddress, RakNetGUID>> lost, failed, closed;
    for (Connection& connection : m_Connections) {
        switch (connection.state) {
        case State::kRequesting:
        case State::kProving:
            if (now >= connection.nextAttempt) {
                if (connection.attemptsLeft == 0)
                    failed.push_back({connection.address, connection.guid});
                else
                    SendAttempt(connection);
            }
            break;
        case State::kAwaitingProof:
            if (now - connection.lastHeard > connection.timeoutMs)
                closed.push_back({connection.address, connection.guid});
            break;
        case State::kConnected:
        case State::kDisconnecting:
            if (now - connection.lastHeard > connection.timeoutMs) {
                (connection.state == State::kConnected ? lost : closed)
                    .push_back({connection.address, connection.guid});
                break;
            }
            for (Unacked& entry : connection.unacked)
                if (now - entry.lastSent >= kResendMs) {
                    m_Socket->SendTo(connection.address, entry.datagram.data(), entry.datagram.size());
                    entry.lastSent = now;
                    entry.resent = true;
                    connection.lastSent = now;
                }
            // Keep-alives come often enough that a short time-out does not close a quiet connection.
            if (now - connection.lastSent >= std::min<uint64_t>(kKeepAliveMs, connection.timeoutMs / 4)) {
                PeerDatagram keepAlive;
                keepAlive.kind = DatagramKind::kKeepAlive;
                SendDatagram(connection, keepAlive);
            }
            break;
        }
    }
    for (const auto& [address, guid] : failed) {
        RemoveConnection(address);
        DeliverNotice(address, guid, ID_CONNECTION_ATTEMPT_FAILED);
    }
    for (const auto& [address, guid] : lost) {
        RemoveConnection(address);
        DeliverNotice(address, guid, ID_CONNECTION_LOST);
    }
    for (const auto& entry : closed)
        RemoveConnection(entry.first);
}

void RakNetworkFactory::SetPeerBackEnd(PeerBackEnd backEnd)
{
    g_PeerBackEnd = backEnd;
}

PeerBackEnd RakNetworkFactory::GetPeerBackEnd()
{
    return g_PeerBackEnd;
}

RakPeerInterface* RakNetworkFactory::GetRakPeerInterface()
{
    return new RakPeerInterface(g_PeerBackEnd);
}

void RakNetworkFactory::DestroyRakPeerInterface(RakPeerInterface* peer)
{
    delete peer;
}
