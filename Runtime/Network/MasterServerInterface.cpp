#include "Runtime/Network/MasterServerInterface.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Network/NetworkAddresses.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentMessage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace {
constexpr int kMasterConnectAttempts = 12;
constexpr int kMasterConnectIntervalMs = 500;
constexpr int kQueryPeerSleepMs = 30;
constexpr int kQueryPeerThreadPriority = -99999;
constexpr const char* kCannotResolve = "Cannot resolve master server address, you must be connected to the internet "
                                       "before using it or set the address to something accessible to you.";

enum MasterServerEvent
{
    kEmptyGameType = 0,
    kEmptyGameName = 1,
    kHostNotRunning = 2,
    kRegistrationSucceeded = 3,
    kHostListReceived = 4,
};

enum MasterServerConnectionError
{
    kQueryPeerStartFailed = -2,
    kQueryPeerConnectRefused = -3,
    kManagerPeerConnectRefused = -5,
};

void MasterServerError(const std::string& text)
{
    ReportMessage(text.c_str(), 0, "", 0, kReportError);
}

void MasterServerLog(const std::string& text)
{
    ReportMessage(text.c_str(), 0, "", 0, kReportLog);
}

// The network manager's levelled reports; without a manager they stay silent.
const NetworkManager* Reporter()
{
    return GetNetworkManagerPtr();
}

// A number cell as the list holds it: truncated towards zero, 0 when absent or out of the int range.
int NumberOf(const DatabaseCell* cell)
{
    if (cell == nullptr || cell->type != DatabaseCellType::kNumeric || !std::isfinite(cell->number) ||
        std::fabs(cell->number) >= 2147483648.0)
        return 0;
    return static_cast<int>(cell->number);
}

const DatabaseCell* TextCell(const DatabaseCell* cell)
{
    return cell != nullptr && cell->type != DatabaseCellType::kNumeric ? cell : nullptr;
}
} // namespace

void MasterServerInterface::RegisterClass()
{
    RegisterDerivedClass<MasterServerInterface, GlobalGameManager>("MasterServerInterface", false);
}

MasterServerInterface* GetMasterServerInterfacePtr()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kMasterServerInterface);
    return manager && IsDerivedFrom(*manager, MasterServerInterface::kClassID)
               ? static_cast<MasterServerInterface*>(manager)
               : nullptr;
}

MasterServerInterface::MasterServerInterface(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_QueryPeer = RakNetworkFactory::GetRakPeerInterface();
    m_MasterServerAddress.port = kDefaultPort;
    m_LastQueryTime = Now();
    static const char* const kColumns[kHostRowCells] = {
        "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
    static const DatabaseCellType kTypes[kHostRowCells] = {
        DatabaseCellType::kNumeric, DatabaseCellType::kString, DatabaseCellType::kNumeric, DatabaseCellType::kNumeric,
        DatabaseCellType::kNumeric, DatabaseCellType::kBinary, DatabaseCellType::kNumeric, DatabaseCellType::kString};
    for (int i = 0; i < kHostRowCells; ++i) {
        m_HostRow[i].columnName = kColumns[i];
        m_HostRow[i].columnType = kTypes[i];
    }
}

void MasterServerInterface::PrepareForDeletion()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->GetPeer().DetachPlugin(&m_RegistrationClient);
    if (RakPeerInterface* peer = m_RegistrationClient.GetPeer())
        peer->DetachPlugin(&m_RegistrationClient);
    RakNetworkFactory::DestroyRakPeerInterface(m_QueryPeer);
    m_QueryPeer = nullptr;
    GlobalGameManager::PrepareForDeletion();
}

int64_t MasterServerInterface::Now() const
{
    return m_Clock ? m_Clock() : static_cast<int64_t>(std::time(nullptr));
}

void MasterServerInterface::SendToAll(const ComponentMessage& message, int argument)
{
    MessageData data = MessageData::ForInt(argument);
    SendMessageToAllActiveGameObjects(message, data);
}

// ---- the address ----

bool MasterServerInterface::ResolveAddress()
{
    // An address without its IPv4 part takes the default host's (the port stays); nothing is sent towards an
    // address that was never named.
    if (m_MasterServerAddress.binaryAddress == UNASSIGNED_SYSTEM_ADDRESS.binaryAddress)
        m_MasterServerAddress.binaryAddress = 0;
    ResolveDefaultAddress(m_MasterServerAddress, GetNetworkServiceHosts().masterServer.c_str(), kCannotResolve);
    if (m_MasterServerAddress.binaryAddress != 0)
        return true;
    m_MasterServerAddress.binaryAddress = UNASSIGNED_SYSTEM_ADDRESS.binaryAddress;
    return false;
}

void MasterServerInterface::SetMasterServerAddressText(const std::string& host)
{
    const unsigned short port = m_MasterServerAddress.port;
    m_MasterServerAddress = UNASSIGNED_SYSTEM_ADDRESS;
    m_MasterServerAddress.port = port;
    if (!m_MasterServerAddress.SetBinaryAddress(host.c_str())) {
        const std::string dotted = host.empty() ? std::string() : DNSLookup(host.c_str());
        if (!dotted.empty())
            m_MasterServerAddress.SetBinaryAddress(dotted.c_str());
    }
}

std::string MasterServerInterface::GetMasterServerAddressText() const
{
    return m_MasterServerAddress.binaryAddress == UNASSIGNED_SYSTEM_ADDRESS.binaryAddress
               ? std::string()
               : m_MasterServerAddress.ToString(false);
}

// ---- connecting ----

void MasterServerInterface::ConnectQueryPeer()
{
    SocketDescriptor socket(0, nullptr);
    if (!m_QueryPeer->Startup(1, kQueryPeerSleepMs, &socket, 1, kQueryPeerThreadPriority))
        SendToAll(kOnFailedToConnectToMasterServer, kQueryPeerStartFailed);
    m_QueryPeer->AttachPlugin(&m_QueryClient);
    if (m_QueryPeer->Connect(m_MasterServerAddress.ToString(false).c_str(), m_MasterServerAddress.port, nullptr, 0, 0,
                             kMasterConnectAttempts, kMasterConnectIntervalMs, 0)) {
        m_QueryPending = true;
        return;
    }
    if (m_QueryPeer->NumberOfConnections() >= m_QueryPeer->GetMaximumNumberOfPeers())
        MasterServerError("Internal error while connecting to master server. Too many connected peers.");
    else {
        MasterServerError("Internal error while attempting to connect to master server.");
        SendToAll(kOnFailedToConnectToMasterServer, kQueryPeerConnectRefused);
    }
}

void MasterServerInterface::ConnectNetworkManagerPeer(RakPeerInterface& peer)
{
    if (!peer.Connect(m_MasterServerAddress.ToString(false).c_str(), m_MasterServerAddress.port, nullptr, 0, 0,
                      kMasterConnectAttempts, kMasterConnectIntervalMs, 0)) {
        MasterServerError("Internal error while attempting to connect to master server\n");
        SendToAll(kOnFailedToConnectToMasterServer, kManagerPeerConnectRefused);
    }
    if (const NetworkManager* manager = Reporter())
        manager->NetworkInfo("Attempting to connect to master server at %s:%d",
                             m_MasterServerAddress.ToString(false).c_str(), m_MasterServerAddress.port);
    m_RegistrationPending = true;
}

bool MasterServerInterface::EnsureNetworkManagerPeerConnected()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || !ResolveAddress())
        return false;
    RakPeerInterface& peer = manager->GetPeer();
    if (peer.IsConnected(m_MasterServerAddress, false, false) && peer.IsActive())
        return true;
    ConnectNetworkManagerPeer(peer);
    return false;
}

// ---- the host row ----

bool MasterServerInterface::RebuildHostRow()
{
    const NetworkManager* manager = GetNetworkManagerPtr();
    const int self = m_DedicatedServer ? 0 : 1;
    char addresses[kMaxLocalAddresses * kLocalAddressSize];
    const int addressCount = GetLocalAddresses(addresses);
    if (addressCount == 0)
        MasterServerError("Could not retrieve internal IP address. Host registration failed.");
    RakPeerInterface* peer = manager != nullptr ? &const_cast<NetworkManager*>(manager)->GetPeer() : nullptr;
    DatabaseCell current[kHostRowCells];
    current[0].SetNumber(manager != nullptr && manager->GetUseNat() ? 1 : 0);
    current[1].SetText(m_GameName);
    current[2].SetNumber(static_cast<double>((manager ? manager->GetConnectionIDs().size() : 0) + self));
    current[3].SetNumber(static_cast<double>((manager ? manager->GetMaxConnections() : 0) + self));
    current[4].SetNumber(manager != nullptr && manager->HasIncomingPassword() ? 1 : 0);
    current[5].SetBinary(addresses, static_cast<size_t>(addressCount) * kLocalAddressSize);
    current[6].SetNumber(peer != nullptr && peer->IsActive() ? peer->GetInternalID().port : 0);
    current[7].SetText(m_Comment);
    bool changed = false;
    for (int i = 0; i < kHostRowCells; ++i)
        changed = changed || m_HostRow[i].cell.isEmpty || m_HostRow[i].cell != current[i];
    if (changed)
        for (int i = 0; i < kHostRowCells; ++i)
            m_HostRow[i].cell = current[i];
    return changed;
}

// ---- registration ----

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
                                         const std::string& comment)
{
    if (m_RegistrationPending || Now() - m_LastUpdateTime < kRegistrationInterval)
        return;
    if (gameType.empty()) {
        MasterServerError("Empty game type given during host registration, aborting");
        SendToAll(kOnMasterServerEvent, kEmptyGameType);
        return;
    }
    if (gameName.empty()) {
        MasterServerError("Empty game name given during host registration, aborting");
        SendToAll(kOnMasterServerEvent, kEmptyGameName);
        return;
    }
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || !manager->GetPeer().IsActive() || manager->GetPeer().GetInternalID().port == 0) {
        MasterServerError("It's not possible to register a host until it is running.");
        SendToAll(kOnMasterServerEvent, kHostNotRunning);
        return;
    }
    // The arguments may be the stored fields themselves (the connection's acceptance passes them).
    const std::string type = gameType, name = gameName, text = comment;
    m_GameType = type;
    m_GameName = name;
    m_Comment = text;
    manager->GetPeer().AttachPlugin(&m_RegistrationClient);
    if (!EnsureNetworkManagerPeerConnected())
        return;
    RebuildHostRow();
    m_LastUpdateTime = Now();
    m_RegistrationClient.UpdateRow(m_GameType.c_str(), nullptr, RUM_UPDATE_OR_ADD_ROW, false, 0, m_HostRow,
                                   kHostRowCells, m_MasterServerAddress);
    manager->NetworkLog("Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", "
                        "%d, %d, %s, \"%s\"",
                        manager->GetUseNat() ? "" : "non-", m_GameName.c_str(), NumberOf(&m_HostRow[2].cell),
                        NumberOf(&m_HostRow[3].cell),
                        manager->HasIncomingPassword() ? "password protected" : "not password protected",
                        m_Comment.c_str());
    m_Registered = true;
}

void MasterServerInterface::SendHostUpdate()
{
    if (!EnsureNetworkManagerPeerConnected() || !RebuildHostRow())
        return;
    m_LastUpdateTime = Now();
    const bool hasRowId = m_RowIdentifier != -1;
    m_RegistrationClient.UpdateRow(m_GameType.c_str(), nullptr, RUM_UPDATE_OR_ADD_ROW, hasRowId,
                                   static_cast<uint32_t>(m_RowIdentifier), m_HostRow, kHostRowCells,
                                   m_MasterServerAddress);
    if (const NetworkManager* manager = Reporter()) {
        if (hasRowId)
            manager->NetworkInfo("Sent host update to master server with identifier %d",
                                 static_cast<int>(m_RowIdentifier));
        else
            manager->NetworkInfo("Sent new host update to master server");
    }
    m_Registered = true;
}

void MasterServerInterface::UnregisterHost()
{
    if (NetworkManager* manager = GetNetworkManagerPtr()) {
        RakPeerInterface& peer = manager->GetPeer();
        if (peer.IsConnected(m_MasterServerAddress, false, false))
            m_RegistrationClient.RemoveRow(m_GameType.c_str(), nullptr, static_cast<uint32_t>(m_RowIdentifier),
                                           m_MasterServerAddress);
        if (manager->IsServer())
            peer.DetachPlugin(&m_RegistrationClient);
    }
    m_RowIdentifier = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

void MasterServerInterface::NetworkManagerDisconnecting()
{
    UnregisterHost();
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->GetPeer().CloseConnection(m_MasterServerAddress, true, 0, LOW_PRIORITY);
}

// ---- queries ----

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    m_LastQueryTime = Now();
    if (m_QueryPending)
        return;
    if (gameType.empty()) {
        MasterServerError("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    if (!ResolveAddress())
        return;
    if (m_QueryPeer->IsActive() && m_QueryPeer->IsConnected(m_MasterServerAddress, false, false))
        m_QueryClient.QueryTable(m_GameType.c_str(), nullptr, m_MasterServerAddress);
    else
        ConnectQueryPeer();
}

// ---- the master server's messages ----

void MasterServerInterface::ProcessPacket(const Packet& packet)
{
    if (packet.length == 0)
        return;
    const NetworkManager* manager = Reporter();
    const std::string sender = packet.systemAddress.ToString(true);
    BitStream in(packet.data, packet.length);
    in.IgnoreBytes(1);
    switch (packet.data[0]) {
    case ID_CONNECTION_REQUEST_ACCEPTED:
        if (manager)
            manager->NetworkInfo("Connected to master server at %s", sender.c_str());
        if (m_RegistrationPending) {
            m_RegistrationPending = false;
            RegisterHost(m_GameType, m_GameName, m_Comment);
        }
        if (m_QueryPending) {
            m_QueryPending = false;
            QueryHostList(m_GameType);
        }
        break;
    case ID_CONNECTION_ATTEMPT_FAILED:
        MasterServerError("Failed to connect to master server at " + sender);
        SendToAll(kOnFailedToConnectToMasterServer, ID_CONNECTION_ATTEMPT_FAILED);
        m_RegistrationPending = false;
        m_Registered = false;
        // A query waiting for this connection would otherwise block every later query.
        m_QueryPending = false;
        break;
    case ID_ALREADY_CONNECTED:
        if (manager)
            manager->NetworkError("Already connected to the master server, the server probably hasn't cleaned up "
                                  "because of an abrupt disconnection.");
        SendToAll(kOnFailedToConnectToMasterServer, ID_ALREADY_CONNECTED);
        m_QueryPending = false;
        break;
    case ID_DISCONNECTION_NOTIFICATION:
        if (manager)
            manager->NetworkInfo("Disconnected from master server");
        SendToAll(kOnDisconnectedFromMasterServer, ID_DISCONNECTION_NOTIFICATION);
        m_QueryPending = false;
        break;
    case ID_CONNECTION_LOST:
        if (manager != nullptr && manager->IsServer()) {
            manager->NetworkInfo("Lost connection to master server, reconnecting and resending host info");
            m_RegistrationPending = false;
            m_Registered = false;
            SendHostUpdate();
        } else {
            MasterServerError("Connection with master server lost");
            SendToAll(kOnDisconnectedFromMasterServer, ID_CONNECTION_LOST);
            m_QueryPending = false;
        }
        break;
    case ID_CONNECTION_BANNED:
        MasterServerError("Temporarily banned from the master server");
        SendToAll(kOnFailedToConnectToMasterServer, ID_CONNECTION_BANNED);
        break;
    case ID_DATABASE_QUERY_REPLY:
        if (manager)
            manager->NetworkInfo("Incoming host list query response from master server.");
        ReadHostList(in);
        SendToAll(kOnMasterServerEvent, kHostListReceived);
        break;
    case ID_DATABASE_UNKNOWN_TABLE:
        MasterServerError("Unkown game type");
        break;
    case ID_DATABASE_INCORRECT_PASSWORD:
        MasterServerError("Incorrect master server password");
        break;
    case ID_MASTER_SERVER_SET_GUID: {
        uint32_t identifier = 0;
        if (!in.Read(identifier))
            break;
        if (manager)
            manager->NetworkInfo("Received identifier %u from master server", identifier);
        SendToAll(kOnMasterServerEvent, kRegistrationSucceeded);
        m_RowIdentifier = identifier;
        break;
    }
    case ID_MASTER_SERVER_UPDATE_SERVER:
        Redirect(in, packet.systemAddress);
        break;
    case ID_MASTER_SERVER_MSG: {
        std::string text;
        if (LightweightDatabaseClient::ReadServerMessage(in, text) && !text.empty())
            MasterServerLog("Message from master server: " + text);
        break;
    }
    default:
        if (manager)
            manager->NetworkError("Unknown message from master server (%s) %d", sender.c_str(), packet.data[0]);
        break;
    }
}

void MasterServerInterface::ReadHostList(BitStream& in)
{
    DatabaseTable table;
    const bool read = LightweightDatabaseClient::ReadTable(in, table);
    m_HostList.clear();
    if (!read)
        return;
    for (const DatabaseRow& row : table.rows) {
        auto cell = [&row](size_t index) -> const DatabaseCell* {
            return index < row.cells.size() && !row.cells[index].isEmpty ? &row.cells[index] : nullptr;
        };
        const DatabaseCell* name = TextCell(cell(5));
        const DatabaseCell* block = TextCell(cell(9));
        const DatabaseCell* guid = TextCell(cell(12));
        if (name == nullptr || block == nullptr || block->bytes.empty() || NumberOf(cell(10)) == 0 || guid == nullptr) {
            MasterServerError("Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        host.useNat = NumberOf(cell(4));
        host.gameType = m_GameType;
        host.gameName = name->bytes;
        host.connectedPlayers = NumberOf(cell(6));
        host.playerLimit = NumberOf(cell(7));
        host.passwordProtected =
            cell(8) != nullptr && cell(8)->type == DatabaseCellType::kNumeric && cell(8)->number != 0;
        const std::string& bytes = block->bytes;
        if (bytes.size() % kLocalAddressSize != 0) {
            char text[96];
            std::snprintf(text, sizeof(text), "Malformed data inside IP information packet. Size was %f",
                          static_cast<double>(bytes.size()));
            MasterServerError(text);
        } else
            for (size_t at = 0; at < bytes.size() && bytes[at] != 0; at += kLocalAddressSize) {
                const size_t end = bytes.find('\0', at);
                host.IP.push_back(bytes.substr(at, std::min<size_t>(end, at + kLocalAddressSize) - at));
            }
        host.port = NumberOf(cell(10));
        if (const DatabaseCell* comment = TextCell(cell(11)))
            host.comment = comment->bytes;
        host.guid = guid->bytes;
        m_HostList.push_back(std::move(host));
    }
}

void MasterServerInterface::Redirect(BitStream& in, const SystemAddress& sender)
{
    SystemAddress masterServer, facilitator;
    if (!LightweightDatabaseClient::ReadAddress(in, masterServer) ||
        !LightweightDatabaseClient::ReadAddress(in, facilitator))
        return;
    if (!m_FollowRedirects) {
        MasterServerLog("Ignored a redirect from the master server at " + sender.ToString(true) + " to " +
                        masterServer.ToString(true) + ": redirects are off");
        return;
    }
    NetworkManager* manager = GetNetworkManagerPtr();
    const SystemAddress previous = m_MasterServerAddress;
    if (manager != nullptr) {
        manager->SetFacilitatorAddress(facilitator);
        manager->SetMasterServerAddress(previous);
    }
    m_MasterServerAddress = masterServer;
    m_RegistrationPending = false;
    m_Registered = false;
    if (manager != nullptr && manager->IsServer()) {
        manager->GetPeer().CloseConnection(previous, true, 0, LOW_PRIORITY);
        manager->NetworkInfo("Redirecting master server host updates to %s", masterServer.ToString(true).c_str());
        manager->NetworkInfo("Changing facilitator location to %s", facilitator.ToString(true).c_str());
        SendHostUpdate();
        return;
    }
    if (manager != nullptr) {
        manager->NetworkInfo("Redirecting master server host list queries to %s", masterServer.ToString(true).c_str());
        manager->NetworkInfo("Changing facilitator location to %s", facilitator.ToString(true).c_str());
    }
    m_QueryPeer->Shutdown(200, 0, LOW_PRIORITY);
    m_QueryPeer->DetachPlugin(&m_QueryClient);
    // The connection a waiting query waited for is gone with the peer.
    m_QueryPending = false;
    QueryHostList(std::string(m_GameType));
}

// ---- the frame and the quit ----

void MasterServerInterface::Update()
{
    const int64_t now = Now();
    if (m_UpdateRate > 0 && m_Registered && now - m_LastUpdateTime > m_UpdateRate && m_GameName.size() >= 2 &&
        !m_RegistrationPending)
        SendHostUpdate();
    if (!m_QueryPeer->IsActive())
        return;
    if (!m_Registered && !m_RegistrationPending && now - m_LastQueryTime > kQueryPeerIdleTime)
        m_QueryPeer->Shutdown(50, 0, LOW_PRIORITY);
    while (Packet* packet = m_QueryPeer->Receive()) {
        ProcessPacket(*packet);
        m_QueryPeer->DeallocatePacket(packet);
    }
}

void MasterServerInterface::ApplicationQuitHook()
{
    m_QueryPeer->Shutdown(100, 0, LOW_PRIORITY);
    m_HostList.clear();
    m_MasterServerAddress = UNASSIGNED_SYSTEM_ADDRESS;
    m_MasterServerAddress.port = kDefaultPort;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_RegistrationPending = false;
    m_QueryPending = false;
    m_Registered = false;
    m_DedicatedServer = false;
    m_RowIdentifier = -1;
    m_UpdateRate = kDefaultUpdateRate;
}
