#include "Runtime/Network/NetworkManager.h"

#include "Platform/PeerLayer/PeerTypes.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/TimeSinceStartup.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkPing.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/Settings/InputManager.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {
constexpr int kConnectAttempts = 12;
constexpr int kConnectIntervalMs = 500;
constexpr int kThreadSleepTimer = 1;
constexpr int kThreadPriority = -99999;
// Seconds a ping to several hosts waits for the first answer.
constexpr int64_t kPingTargetsTimeout = 5;

enum ConnectionErrorCode
{
    kCreateSocketOrThreadFailure = -2,
    kConnectionRefused = -3,
    kEmptyConnectTarget = -4,
    kNATTargetUnresponsive = -5,
};

void ReportNetwork(unsigned int mode, int instanceID, const char* format, va_list args)
{
    char message[2048];
    std::vsnprintf(message, sizeof(message), format, args);
    ReportMessage(message, 0, "", 0, mode, instanceID);
}

void ReportError(const std::string& text)
{
    ReportMessage(text.c_str(), 0, "", 0, kReportError);
}

void ReportLog(const std::string& text)
{
    ReportMessage(text.c_str(), 0, "", 0, kReportLog);
}

int64_t SystemSeconds()
{
    return static_cast<int64_t>(std::time(nullptr));
}
} // namespace

// ---- class, storage and lifetime ----

IMPLEMENT_OBJECT_TRANSFER_SLOTS(NetworkManager)

void NetworkManager::RegisterClass()
{
    RegisterDerivedClass<NetworkManager, GlobalGameManager>("NetworkManager", false);
}

void RegisterNetworkClassCallbacks()
{
    RegisterClassCallbacks(NetworkManager::kClassID, &NetworkManager::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(MasterServerInterface::kClassID, &MasterServerInterface::RegisterClass, nullptr, nullptr,
                           nullptr);
    RegisterNetworkViewClassCallbacks();
}

NetworkManager* GetNetworkManagerPtr()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kNetworkManager);
    return manager && IsDerivedFrom(*manager, NetworkManager::kClassID) ? static_cast<NetworkManager*>(manager)
                                                                        : nullptr;
}

NetworkManager::NetworkManager(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_Peer = RakNetworkFactory::GetRakPeerInterface();
    m_Peer->SetOccasionalPing(true);
    Disconnect(0, true);
    RegisterInternalRPCs();
    RegisterKnownScriptRPCs();
}

void NetworkManager::Reset()
{
    GlobalGameManager::Reset();
    m_DebugLevel = 0;
    m_Sendrate = 15.0f;
    m_AssetToPrefab.entries.clear();
}

void NetworkManager::AwakeAfterLoad(int mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    m_PrefabToAsset.clear();
    for (const NetworkPrefabEntry& entry : m_AssetToPrefab.entries)
        m_PrefabToAsset[entry.second.GetInstanceID()] = entry.first;
}

void NetworkManager::PrepareForDeletion()
{
    m_PingThread.WaitForExit(false);
    for (PingState* ping : m_PingQueue)
        ping->Release();
    m_PingQueue.clear();
    m_SynchronisedViews.Clear();
    m_UnsynchronisedViews.Clear();
    m_AllViews.Clear();
    RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
    m_Peer = nullptr;
    GlobalGameManager::PrepareForDeletion();
}

// ---- reports and messages ----

void NetworkManager::NetworkError(const char* format, ...) const
{
    if (m_DebugLevel < 0)
        return;
    va_list args;
    va_start(args, format);
    ReportNetwork(kReportError, 0, format, args);
    va_end(args);
}

void NetworkManager::NetworkInfo(const char* format, ...) const
{
    if (m_DebugLevel < 1)
        return;
    va_list args;
    va_start(args, format);
    ReportNetwork(kReportLog, 0, format, args);
    va_end(args);
}

void NetworkManager::NetworkLog(const char* format, ...) const
{
    if (m_DebugLevel < 2)
        return;
    va_list args;
    va_start(args, format);
    ReportNetwork(kReportLog, 0, format, args);
    va_end(args);
}

void NetworkManager::SendToAll(const ComponentMessage& message)
{
    MessageData data;
    SendMessageToAllActiveGameObjects(message, data);
}

void NetworkManager::SendToAll(const ComponentMessage& message, int argument)
{
    MessageData data = MessageData::ForInt(argument);
    SendMessageToAllActiveGameObjects(message, data);
}

void NetworkManager::ReportFailedToConnect(int code)
{
    SendToAll(kOnFailedToConnect, code);
}

// ---- starting, connecting and disconnecting ----

bool NetworkManager::StartPeer(int maxConnections, int port)
{
    SocketDescriptor socket(static_cast<unsigned short>(port), nullptr);
    return m_Peer->Startup(static_cast<unsigned short>(maxConnections), kThreadSleepTimer, &socket, 1, kThreadPriority);
}

void NetworkManager::SetupServerViewIDs()
{
    m_ViewIDAllocator.Initialize(50, m_MinimumViewIDs, 0, -1);
    m_ViewIDAllocator.FeedAvailableBatchOnServer(m_ViewIDAllocator.AllocateBatch(0));
}

int NetworkManager::InitializeServer(int connections, int listenPort, bool useNat)
{
    Disconnect(200, false);
    m_MaxConnections = connections;
    SetUseNat(useNat);
    // Counts and ports from scripts must fit the peer's unsigned 16-bit fields.
    if (connections < 0 || connections > 0xFFFF - 2 || listenPort < 0 || listenPort > 0xFFFF ||
        !StartPeer(connections + 2, listenPort)) {
        ReportError("Failed to initialize network interface. Is the listen port already in use?");
        return kCreateSocketOrThreadFailure;
    }
    m_Peer->SetMaximumIncomingConnections(static_cast<unsigned short>(connections));
    m_PlayerID = 0;
    m_LastPlayerID = 0;
    m_SendGroupMask = 0xFFFFFFFF;
    SetupServerViewIDs();
    m_PeerType = kServer;
    NetworkInfo("Running as server. Player ID is 0.");
    SendToAll(kOnServerInitialized, m_PlayerID);
    return 0;
}

int NetworkManager::ConnectToAddress(const std::string& host, int remotePort, int localPort,
                                     const std::string& password)
{
    Disconnect(200, true);
    if (localPort < 0 || localPort > 0xFFFF || !StartPeer(2, localPort)) {
        ReportError("Failed to initialize network connection before connecting.");
        return kCreateSocketOrThreadFailure;
    }
    return ConnectDirect(host, remotePort, password);
}

int NetworkManager::ConnectDirect(const std::string& host, int port, const std::string& password)
{
    SetUseNat(false);
    if (port < 0 || port > 0xFFFF ||
        !m_Peer->Connect(host.c_str(), static_cast<unsigned short>(port), password.data(),
                         static_cast<int>(password.size()), 0, kConnectAttempts, kConnectIntervalMs, 0)) {
        ReportError("Failed to connect. This is caused by an incorrect parameters, internal error or too many "
                    "existing connections.");
        return kConnectionRefused;
    }
    NetworkInfo("Running as client. No player ID set yet.");
    return 0;
}

int NetworkManager::ConnectToAddressList(const std::vector<std::string>& hosts, int remotePort, int localPort,
                                         const std::string& password)
{
    if (hosts.size() == 1)
        return ConnectToAddress(hosts[0], remotePort, localPort, password);
    if (hosts.empty()) {
        ReportError("Empty host IP list given in Connect\n");
        return kEmptyConnectTarget;
    }
    if (!password.empty())
        m_ConnectPassword = password;
    for (const std::string& host : hosts) {
        if (host.empty())
            continue;
        if (!m_Peer->IsActive() && (localPort < 0 || localPort > 0xFFFF || !StartPeer(2, localPort))) {
            ReportError("Failed to initialize network connection before connecting.");
            return kCreateSocketOrThreadFailure;
        }
        m_Peer->Ping(host.c_str(), static_cast<unsigned short>(remotePort), false, 0);
        m_PingingTargets = true;
        m_PingStartTime = SystemSeconds();
    }
    return 0;
}

void NetworkManager::Disconnect(int blockMs, bool resetSecurity)
{
    // Only the manager in its slot is the one the interface registers through.
    MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
    if (masterServer != nullptr && GetNetworkManagerPtr() == this)
        masterServer->NetworkManagerDisconnecting();
    m_Peer->Shutdown(blockMs > 0 ? static_cast<unsigned>(blockMs) : 0, 0, LOW_PRIORITY);
    if (m_PeerType == kServer || m_PeerType == kClient)
        SendToAll(kOnDisconnectedFromServer, ID_DISCONNECTION_NOTIFICATION);
    if (resetSecurity) {
        m_Peer->DisableSecurity();
        m_Peer->SetIncomingPassword(nullptr, 0);
    }
    m_Players.clear();
    m_PeerType = kDisconnected;
    m_MessageQueueRunning = true;
    m_SendGroupMask = 0;
    m_LevelPrefix = 0;
    m_ServerAddress = UNASSIGNED_SYSTEM_ADDRESS;
    m_ConnectPassword.clear();
    m_PingingTargets = false;
    m_LastPlayerID = 0;
    m_PlayerID = -1;
    m_LastSendTime = -1.0;
    m_UsedScopeIndices.clear();
    ClearRPCBuffer();
    m_AllViews.ForEach([](NetworkView& view) { view.ClearOwnerState(); });
}

void NetworkManager::CloseConnection(int playerID, bool sendNotification)
{
    for (const ConnectedPlayer& player : m_Players)
        if (player.playerID == playerID) {
            m_Peer->CloseConnection(player.address, sendNotification, 0, LOW_PRIORITY);
            return;
        }
    ReportError("Couldn't close connection because the player is not connected.");
}

void NetworkManager::InitializeSecurity()
{
    if (m_Peer->IsActive()) {
        ReportError("You may not be connected when initializing security layer.");
        return;
    }
    m_Peer->InitializeSecurity(nullptr, nullptr, nullptr, nullptr);
}

void NetworkManager::ApplicationQuitHook()
{
    InputManager* input = GetInputManager();
    if (input == nullptr || !input->GetShouldQuit())
        return;
    Disconnect(100, true);
    SetMinimumAllocatableViewIDs(100);
    SetUseNat(false);
    m_MaxConnections = 0;
    m_PingThread.WaitForExit(false);
}

void NetworkManager::StartPing(PingState* ping)
{
    ping->Retain();
    if (m_PingThread.IsRunning()) {
        m_PingQueue.push_back(ping);
        return;
    }
    m_PingThread.WaitForExit(false);
    m_PingThread.Run(&PingThreadEntry, ping);
}

// ---- settings ----

void NetworkManager::SetIncomingPassword(const std::string& password)
{
    m_Peer->SetIncomingPassword(password.empty() ? nullptr : password.data(), static_cast<int>(password.size()));
}

std::string NetworkManager::GetIncomingPassword() const
{
    int length = 0;
    m_Peer->GetIncomingPassword(nullptr, &length);
    std::string password(static_cast<size_t>(length > 0 ? length : 0), '\0');
    m_Peer->GetIncomingPassword(password.data(), &length);
    password.resize(static_cast<size_t>(length > 0 ? length : 0));
    return password;
}

void NetworkManager::SetMaxConnections(int count)
{
    if (count == -1)
        count = static_cast<int>(m_Players.size());
    // The peer's count is unsigned 16-bit; other negative counts accept nobody.
    m_Peer->SetMaximumIncomingConnections(
        static_cast<unsigned short>(count < 0 ? 0 : (count > 0xFFFF ? 0xFFFF : count)));
    m_MaxConnections = count;
}

void NetworkManager::SetUseNat(bool useNat)
{
    // No punch-through plug-in exists yet: the flag is kept for the settings that read it.
    m_UseNat = useNat;
}

void NetworkManager::SetFacilitatorAddress(const SystemAddress& address)
{
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
}

void NetworkManager::SetMinimumAllocatableViewIDs(int count)
{
    m_MinimumViewIDs = count;
    m_ViewIDAllocator.SetMinimum(count);
}

// ---- players ----

std::vector<int> NetworkManager::GetConnectionIDs() const
{
    std::vector<int> ids;
    ids.reserve(m_Players.size());
    for (const ConnectedPlayer& player : m_Players)
        ids.push_back(player.playerID);
    return ids;
}

ConnectedPlayer* NetworkManager::FindPlayer(const SystemAddress& address)
{
    for (ConnectedPlayer& player : m_Players)
        if (player.address == address)
            return &player;
    return nullptr;
}

int NetworkManager::GetPlayerIDForAddress(const SystemAddress& address) const
{
    for (const ConnectedPlayer& player : m_Players)
        if (player.address == address)
            return player.playerID;
    return -1;
}

SystemAddress NetworkManager::GetPlayerAddress(int playerID) const
{
    for (const ConnectedPlayer& player : m_Players)
        if (player.playerID == playerID)
            return player.address;
    return UNASSIGNED_SYSTEM_ADDRESS;
}

std::string NetworkManager::GetPlayerAddressText(int playerID) const
{
    const SystemAddress address = GetPlayerAddress(playerID);
    return address == UNASSIGNED_SYSTEM_ADDRESS ? std::string() : address.ToString(false);
}

int NetworkManager::GetPlayerPort(int playerID) const
{
    const SystemAddress address = GetPlayerAddress(playerID);
    return address == UNASSIGNED_SYSTEM_ADDRESS ? 0 : address.port;
}

int NetworkManager::GetLastPing(int playerID) const
{
    const SystemAddress address = GetPlayerAddress(playerID);
    return address == UNASSIGNED_SYSTEM_ADDRESS ? -1 : m_Peer->GetLastPing(address);
}

double NetworkManager::GetTime() const
{
    return static_cast<double>(RakNet::GetTime()) / 1000.0;
}

// ---- the frame ----

void NetworkManager::Update()
{
    m_Packet = m_MessageQueueRunning ? m_Peer->Receive() : nullptr;
    if (m_PingingTargets && SystemSeconds() - m_PingStartTime > kPingTargetsTimeout) {
        m_PingingTargets = false;
        NetworkError("Unable to connect internally to NAT target(s), no response.");
        ReportFailedToConnect(kNATTargetUnresponsive);
    }
    if (!m_PingQueue.empty() && !m_PingThread.IsRunning()) {
        m_PingThread.WaitForExit(false);
        m_PingThread.Run(&PingThreadEntry, m_PingQueue.front());
        m_PingQueue.pop_front();
    }
    while (m_Packet != nullptr) {
        // A time stamp (27 and eight bytes) puts the message ID at byte 9.
        uint8_t id = m_Packet->length > 0 ? m_Packet->data[0] : 0;
        if (id == ID_TIMESTAMP && m_Packet->length > 9)
            id = m_Packet->data[9];
        MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
        if (masterServer != nullptr && m_Packet->systemAddress == masterServer->GetMasterServerAddress())
            masterServer->ProcessPacket(*m_Packet);
        else if (m_Packet->length > 0)
            ProcessPacket(id);
        m_Peer->DeallocatePacket(m_Packet);
        m_Packet = m_MessageQueueRunning ? m_Peer->Receive() : nullptr;
    }
    if (!m_Peer->IsActive())
        return;
    const double now = GetTimeSinceStartup();
    if (now > m_LastSendTime + 1.0 / m_Sendrate && !m_Players.empty()) {
        SendStateUpdates();
        m_LastSendTime = now;
    }
    std::this_thread::yield();
}

void NetworkManager::ProcessPacket(uint8_t id)
{
    const SystemAddress sender = m_Packet->systemAddress;
    const std::string senderText = sender.ToString(true);
    switch (id) {
    case 1:
        break;
    case ID_RPC: {
        const std::string error = m_Peer->HandleRPCPacket(m_Packet->data, m_Packet->length, sender);
        if (!error.empty())
            NetworkError("%s", error.c_str());
        break;
    }
    case ID_CONNECTION_REQUEST_ACCEPTED:
        ConnectionAccepted();
        break;
    case ID_CONNECTION_ATTEMPT_FAILED:
        ReportError("The connection request to " + senderText +
                    " failed. Are you sure the server can be connected to?");
        ReportFailedToConnect(ID_CONNECTION_ATTEMPT_FAILED);
        break;
    case ID_ALREADY_CONNECTED:
        NetworkError("Failed to connect to %s because this system is already connected. This can occur when the "
                     "network connection is disconnected too quickly for the remote system to receive the "
                     "disconnect notification, for example when using Network.Disconnect(0).",
                     senderText.c_str());
        ReportFailedToConnect(ID_ALREADY_CONNECTED);
        break;
    case ID_NEW_INCOMING_CONNECTION:
        if (m_PeerType == kServer)
            NetworkInfo("New connection established (%s)", senderText.c_str());
        else {
            m_Peer->CloseConnection(sender, true, 0, LOW_PRIORITY);
            NetworkError("New incoming connection but not a server.");
        }
        break;
    case ID_NO_FREE_INCOMING_CONNECTIONS:
        ReportError("The system we attempted to connect to is not accepting new connections.");
        ReportFailedToConnect(ID_NO_FREE_INCOMING_CONNECTIONS);
        break;
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST:
        ConnectionClosed(id);
        break;
    case ID_RSA_PUBLIC_KEY_MISMATCH:
        ReportError("We preset an RSA public key which does not match what the system we connected to is using.");
        ReportFailedToConnect(ID_RSA_PUBLIC_KEY_MISMATCH);
        break;
    case ID_CONNECTION_BANNED:
        ReportError("We are banned from the system we attempted to connect to.");
        ReportFailedToConnect(ID_CONNECTION_BANNED);
        break;
    case ID_INVALID_PASSWORD:
        ReportError("The remote system is using a password and has refused our connection because we did not set "
                    "the correct password.");
        ReportFailedToConnect(ID_INVALID_PASSWORD);
        break;
    case ID_MODIFIED_PACKET:
        ReportError("A packet has been tampered with in transit.");
        break;
    case ID_PONG:
        ReportLog("Received pong from " + senderText);
        if (m_PingingTargets) {
            m_PingingTargets = false;
            ConnectDirect(sender.ToString(false), sender.port, m_ConnectPassword);
        }
        break;
    case NET_STATE_CHANGE:
    case NET_STATE_FULL:
        ReceiveStateUpdate(sender);
        break;
    case NET_WELCOME:
        ReceiveWelcome();
        break;
    case NET_PURGE_RPCS:
        ReceivePurgeRPCs();
        break;
    case NET_JOIN_REQUEST:
        RegisterNewClient(UNASSIGNED_SYSTEM_ADDRESS);
        break;
    default:
        NetworkError("Unhandled message %d from %s", m_Packet->data[0], senderText.c_str());
        break;
    }
}

void NetworkManager::ConnectionAccepted()
{
    const SystemAddress sender = m_Packet->systemAddress;
    m_Scratch.Reset();
    m_Scratch.Write(static_cast<uint8_t>(NET_JOIN_REQUEST));
    m_Scratch.Write(static_cast<int32_t>(kNetworkProtocolVersion));
    m_ServerAddress = sender;
    if (!m_Peer->Send(&m_Scratch, HIGH_PRIORITY, RELIABLE_ORDERED, 0, sender, false))
        ReportError("Failed to send client init to server.");
    NetworkInfo("Connected to %s\n", sender.ToString(true).c_str());
}

void NetworkManager::ConnectionClosed(uint8_t id)
{
    const SystemAddress sender = m_Packet->systemAddress;
    if (m_PeerType == kServer && (sender == m_MasterServerAddress || sender == m_PreviousFacilitatorAddress))
        return;
    if (m_PeerType == kServer) {
        NetworkInfo("A client has disconnected from this server. Player ID %d, IP %s", GetPlayerIDForAddress(sender),
                    sender.ToString(true).c_str());
        ClientDisconnected(sender);
        return;
    }
    ReportLog("The server has disconnected from the client. Most likely the server has shut down.");
    ServerDisconnected(id);
}

void NetworkManager::ClientDisconnected(const SystemAddress& address)
{
    ConnectedPlayer* player = FindPlayer(address);
    if (player == nullptr || player->playerID == -1) {
        ReportError("A client which was not in the connected player list disconnected. ???");
        return;
    }
    player->disconnecting = true;
    SendToAll(kOnPlayerDisconnected, player->playerID);
    // The handlers may have changed the list: look the player up again.
    for (auto it = m_Players.begin(); it != m_Players.end(); ++it)
        if (it->address == address) {
            const int scope = it->scopeIndex;
            if (scope >= 0 && static_cast<size_t>(scope) < m_UsedScopeIndices.size())
                m_UsedScopeIndices[static_cast<size_t>(scope)] = false;
            m_Players.erase(it);
            break;
        }
}

void NetworkManager::ServerDisconnected(uint8_t id)
{
    SendToAll(kOnDisconnectedFromServer, id);
    m_PeerType = kDisconnected;
    m_Players.clear();
}

// ---- the join hand-shake ----

void NetworkManager::RegisterNewClient(const SystemAddress& relayedAddress)
{
    // A peer registers once per connection: a repeated request would add a player and batches each time.
    const SystemAddress joining =
        relayedAddress != UNASSIGNED_SYSTEM_ADDRESS ? relayedAddress : m_Packet->systemAddress;
    if (FindPlayer(joining) != nullptr) {
        NetworkError("Ignored another join request from %s, which is already a player", joining.ToString().c_str());
        return;
    }
    const int playerID = ++m_LastPlayerID;
    m_Scratch.SetData(m_Packet->data, m_Packet->length);
    m_Scratch.IgnoreBytes(1);
    int32_t version = 0;
    m_Scratch.Read(version);
    NetworkLog("Network protocol version %d connected", version);

    m_Scratch.Reset();
    ConnectedPlayer player;
    player.playerID = playerID;
    player.scopeIndex = AllocateScopeIndex();
    player.guid = m_Packet->guid.ToString();
    if (relayedAddress != UNASSIGNED_SYSTEM_ADDRESS) {
        player.address = relayedAddress;
        player.relayed = true;
        NetworkInfo("Registering new proxied client %s", relayedAddress.ToString(true).c_str());
        m_Scratch.Write(static_cast<uint8_t>(NET_RELAY_TO_CLIENT));
        m_Scratch.Write(~relayedAddress.binaryAddress);
        m_Scratch.Write(relayedAddress.port);
    } else
        player.address = m_Packet->systemAddress;
    m_Players.push_back(player);

    const int batchSize = m_ViewIDAllocator.GetBatchSize();
    const int batches = (m_MinimumViewIDs - 1) / batchSize + 1;
    m_Scratch.Write(static_cast<uint8_t>(NET_WELCOME));
    m_Scratch.Write(static_cast<int32_t>(1));
    m_Scratch.Write(static_cast<int32_t>(m_PlayerID));
    m_Scratch.Write(static_cast<int32_t>(playerID));
    m_Scratch.Write(static_cast<int32_t>(batchSize));
    m_Scratch.Write(static_cast<int32_t>(batches));
    for (int i = 0; i < batches; ++i)
        m_Scratch.Write(static_cast<int32_t>(m_ViewIDAllocator.AllocateBatch(playerID)));
    NetworkLog("Allocated %d batches of size %d for player %d", batches, batchSize, playerID);

    if (!m_Peer->Send(&m_Scratch, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_Packet->systemAddress, false))
        ReportError("Failed to send initialization message to new client");
    else
        NetworkInfo("Sent initalization to player %d", playerID);
    const ConnectedPlayer joined = m_Players.back();
    SendBufferedRPCs(joined);
    SendToAll(kOnPlayerConnected, playerID);
}

void NetworkManager::ReceiveWelcome()
{
    // The welcome comes once per connection: another would list the server twice.
    if (FindPlayer(m_Packet->systemAddress) != nullptr) {
        NetworkError("Ignored another welcome from %s", m_Packet->systemAddress.ToString().c_str());
        return;
    }
    m_Scratch.SetData(m_Packet->data, m_Packet->length);
    m_Scratch.IgnoreBytes(1);
    int32_t version = 0, serverPlayerID = 0, batchSize = 0, batchCount = 0;
    m_Scratch.Read(version);
    m_Scratch.Read(serverPlayerID);
    m_Scratch.Read(m_PlayerID);
    m_Scratch.Read(batchSize);
    m_Scratch.Read(batchCount);
    m_ViewIDAllocator.Initialize(batchSize, m_MinimumViewIDs, serverPlayerID, m_PlayerID);
    // The count comes from the network: only as many indices as the packet holds are read.
    for (int32_t i = 0; i < batchCount; ++i) {
        int32_t batch = 0;
        if (!m_Scratch.Read(batch))
            break;
        m_ViewIDAllocator.FeedAvailableBatch(batch);
    }
    ConnectedPlayer server;
    server.playerID = serverPlayerID;
    server.scopeIndex = 0;
    server.address = m_Packet->systemAddress;
    m_Players.push_back(server);
    m_PeerType = kClient;
    m_SendGroupMask = 0xFFFFFFFF;
    SendToAll(kOnConnectedToServer);
    NetworkInfo("Set player ID to %d\n", m_PlayerID);
}
