#pragma once

#include "Platform/PeerLayer/LightweightDatabaseClient.h"
#include "Platform/PeerLayer/RakPeerInterface.h"
#include "Runtime/Objects/GameManager.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One advertised game server of the last host-list reply.
struct HostData
{
    int useNat = 0;
    std::string gameType;
    std::string gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<std::string> IP;
    int port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

// The master server interface (class 155, manager-context slot 14): a game server advertises its row on a master
// server over the network manager's peer, so that the master server sees the game's own address; host-list
// queries go over a private peer. Nothing is sent before a game names the master server's address (or the
// default host is configured). Main thread only.
class MasterServerInterface : public GlobalGameManager
{
public:
    static constexpr int kClassID = 155;
    static constexpr unsigned short kDefaultPort = 23466;
    static constexpr int kDefaultUpdateRate = 10;
    static constexpr int kHostRowCells = 8;
    // Seconds between two registrations, and without a query before the query peer shuts down.
    static constexpr int64_t kRegistrationInterval = 2;
    static constexpr int64_t kQueryPeerIdleTime = 20;

    MasterServerInterface(int label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass();
    void PrepareForDeletion() override;
    void Update() override;
    // The quit reset (run after the scripts heard of the quit).
    void ApplicationQuitHook() override;

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void SendHostUpdate();
    void UnregisterHost();
    void QueryHostList(const std::string& gameType);
    void QueryHostList() { QueryHostList(std::string(m_GameType)); }
    void ClearHostList() { m_HostList.clear(); }
    const std::vector<HostData>& GetHostList() const { return m_HostList; }
    // One message from the master server, arrived on either peer.
    void ProcessPacket(const Packet& packet);
    // The network manager's disconnect: unregister and close the connection to the master server.
    void NetworkManagerDisconnecting();

    const SystemAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    // A dotted address or a host name, resolved now; unresolvable text leaves the address unassigned.
    void SetMasterServerAddressText(const std::string& host);
    std::string GetMasterServerAddressText() const;
    void SetMasterServerPort(int port) { m_MasterServerAddress.port = static_cast<unsigned short>(port); }
    int GetMasterServerPort() const { return m_MasterServerAddress.port; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    // A redirect moves host rows and queries to another host: followed only when allowed (off by default).
    void SetFollowRedirects(bool follow) { m_FollowRedirects = follow; }
    bool GetFollowRedirects() const { return m_FollowRedirects; }

    bool IsRegistered() const { return m_Registered; }
    bool IsRegistrationPending() const { return m_RegistrationPending; }
    bool IsQueryPending() const { return m_QueryPending; }
    int64_t GetRowIdentifier() const { return m_RowIdentifier; }
    const std::string& GetGameType() const { return m_GameType; }
    RakPeerInterface& GetQueryPeer() { return *m_QueryPeer; }
    const DatabaseCellUpdate* GetHostRow() const { return m_HostRow; }

    // Test seam: the calendar clock in seconds (null restores the system's).
    void SetClockForTests(std::function<int64_t()> clock) { m_Clock = std::move(clock); }

private:
    int64_t Now() const;
    bool ResolveAddress();
    void ConnectQueryPeer();
    void ConnectNetworkManagerPeer(RakPeerInterface& peer);
    bool EnsureNetworkManagerPeerConnected();
    bool RebuildHostRow();
    void ReadHostList(BitStream& in);
    void Redirect(BitStream& in, const SystemAddress& sender);
    void SendToAll(const struct ComponentMessage& message, int argument);

    RakPeerInterface* m_QueryPeer = nullptr;
    LightweightDatabaseClient m_QueryClient;
    LightweightDatabaseClient m_RegistrationClient;
    bool m_RegistrationPending = false;
    bool m_QueryPending = false;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostData> m_HostList;
    int64_t m_RowIdentifier = -1;
    bool m_Registered = false;
    int64_t m_LastUpdateTime = 0;
    int64_t m_LastQueryTime = 0;
    SystemAddress m_MasterServerAddress;
    int m_UpdateRate = kDefaultUpdateRate;
    bool m_DedicatedServer = false;
    bool m_FollowRedirects = false;
    DatabaseCellUpdate m_HostRow[kHostRowCells];
    std::function<int64_t()> m_Clock;
};

// The interface in slot 14, or null.
MasterServerInterface* GetMasterServerInterfacePtr();
