#pragma once

#include "Platform/PeerLayer/BitStream.h"
#include "Platform/PeerLayer/RakPeerInterface.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/ViewIDBatchAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class GameObject;
class PingState;
struct ComponentMessage;

// An asset's GUID, stored as four "unsigned int" fields "data[0]" to "data[3]".
struct NetworkAssetGUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    bool operator<(const NetworkAssetGUID& other) const
    {
        for (int i = 0; i < 4; ++i)
            if (data[i] != other.data[i])
                return data[i] < other.data[i];
        return false;
    }
    bool operator==(const NetworkAssetGUID& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] &&
               data[3] == other.data[3];
    }
    static const char* GetTypeString() { return "GUID"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};

struct NetworkPrefabEntry
{
    NetworkAssetGUID first;
    PPtr<GameObject> second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// The prefabs network instantiation may create, in stored order; stored as a map (an array of pairs).
struct NetworkPrefabMap
{
    std::vector<NetworkPrefabEntry> entries;
};

template <> struct SerializeTraits<NetworkPrefabMap>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kMayHoldReferences = true;
    template <typename TransferFunction> static void Transfer(NetworkPrefabMap& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries, kNoTransferMetaFlags);
    }
};

// The manager's record of one peer this side is connected to.
struct ConnectedPlayer
{
    int32_t playerID = -1;
    int32_t scopeIndex = 0;
    SystemAddress address;
    uint32_t receiveGroupMask = 0xFFFFFFFF;
    uint32_t sendGroupMask = 0xFFFFFFFF;
    bool disconnecting = false;
    bool relayed = false;
    std::string guid;
};

// A call the server keeps for players that join later; the stream holds a copy of the call's bits.
struct BufferedRPC
{
    std::string name;
    int32_t senderPlayerID = -1;
    NetworkViewID viewID;
    int32_t group = 0;
    std::unique_ptr<BitStream> stream;
};

// RPC modes: the low two bits choose the targets, the bit of value 4 buffers the call.
enum RPCMode
{
    kRPCServer = 0,
    kRPCOthers = 1,
    kRPCAll = 2,
    kRPCOnePlayer = 3,
    kRPCBuffered = 4,
};

// Own message IDs next to the peer layer's.
enum NetworkMessageID : uint8_t
{
    NET_STATE_CHANGE = 127,
    NET_STATE_FULL = 128,
    NET_WELCOME = 129,
    NET_PURGE_RPCS = 130,
    NET_JOIN_REQUEST = 131,
    NET_RELAY_JOIN = 132,
    NET_RELAY_TO_SERVER = 133,
    NET_RELAY_TO_CLIENT = 134,
    NET_RELAYED = 135,
    NET_RELAY_SETUP = 136,
};

constexpr int kNetworkProtocolVersion = 1;

// The legacy networking's global manager (class 149, manager-context slot 13): one peer that runs the server or
// the client side of a networked game, the connected players, the view-ID batches, and the script messages that
// report what happens. Main thread only.
class NetworkManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 149;
    enum PeerType
    {
        kDisconnected = 0,
        kServer = 1,
        kClient = 2,
    };

    NetworkManager(int label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        GlobalGameManager::Transfer(transfer);
        transfer.Transfer(m_DebugLevel, "m_DebugLevel");
        transfer.Transfer(m_Sendrate, "m_Sendrate");
        transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
    }
    void Reset() override;
    void AwakeAfterLoad(int mode) override;
    void PrepareForDeletion() override;
    void Update() override;
    void ApplicationQuitHook() override;

    // Connection operations; the results are 0 or the negative codes below.
    int InitializeServer(int connections, int listenPort, bool useNat);
    int ConnectToAddress(const std::string& host, int remotePort, int localPort, const std::string& password);
    int ConnectToAddressList(const std::vector<std::string>& hosts, int remotePort, int localPort,
                             const std::string& password);
    void Disconnect(int blockMs, bool resetSecurity = true);
    void CloseConnection(int playerID, bool sendNotification);
    void InitializeSecurity();
    // Runs the ping on the ping thread now, or after the pings queued before it; the manager holds a reference
    // until the thread is done with it.
    void StartPing(PingState* ping);
    size_t GetQueuedPingCount() const { return m_PingQueue.size(); }
    // Waits until the ping thread has finished its current ping.
    void WaitForPingThread() { m_PingThread.WaitForExit(false); }

    void SetIncomingPassword(const std::string& password);
    std::string GetIncomingPassword() const;
    void SetMaxConnections(int count);
    int GetMaxConnections() const { return m_MaxConnections; }
    void SetUseNat(bool useNat);
    bool GetUseNat() const { return m_UseNat; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    float GetSendRate() const { return m_Sendrate; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    bool GetMessageQueueRunning() const { return m_MessageQueueRunning; }
    void SetLevelPrefix(int prefix) { m_LevelPrefix = prefix; }
    int GetLevelPrefix() const { return m_LevelPrefix; }
    void SetMinimumAllocatableViewIDs(int count);
    int GetMinimumAllocatableViewIDs() const { return m_MinimumViewIDs; }

    int GetPeerType() const { return m_PeerType; }
    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    int GetPlayerID() const { return m_PlayerID; }
    const std::vector<ConnectedPlayer>& GetPlayerList() const { return m_Players; }
    std::vector<int> GetConnectionIDs() const;
    SystemAddress GetPlayerAddress(int playerID) const;
    int GetPlayerIDForAddress(const SystemAddress& address) const;
    std::string GetPlayerAddressText(int playerID) const;
    int GetPlayerPort(int playerID) const;
    int GetLastPing(int playerID) const;
    double GetTime() const;
    bool HasIncomingPassword() const { return !GetIncomingPassword().empty(); }
    const ViewIDBatchAllocator& GetViewIDAllocator() const { return m_ViewIDAllocator; }
    RakPeerInterface& GetPeer() { return *m_Peer; }
    // Where the NAT facilitator is (the one before is kept), and the master server's old address after a
    // redirect: a server ignores those peers' disconnects.
    void SetFacilitatorAddress(const SystemAddress& address);
    const SystemAddress& GetFacilitatorAddress() const { return m_FacilitatorAddress; }
    void SetMasterServerAddress(const SystemAddress& address) { m_MasterServerAddress = address; }

    // The reverse of the prefab map, rebuilt on load.
    const std::map<int, NetworkAssetGUID>& GetPrefabInstanceIDs() const { return m_PrefabToAsset; }
    NetworkPrefabMap& GetAssetToPrefab() { return m_AssetToPrefab; }

    // Remote procedure calls: routing, the buffer for later joiners and the group masks.
    void RegisterRPC(const char* name, RPCFunction handler);
    // Script call names run ReceiveRPC on arrival.
    void RegisterScriptRPC(const char* name);
    void RegisterKnownScriptRPCs();
    void BroadcastRPC(const char* name, int mode, const BitStream* stream, const NetworkViewID& viewID, int group);
    void SendRPCToAll(const char* name, const BitStream* stream, PacketPriority priority, const SystemAddress& excluded,
                      const uint64_t* timestamp, int group);
    void SendRPCToPlayer(const char* name, const ConnectedPlayer& player, const BitStream* stream, int group);
    void RelayRPCToPlayer(const char* name, const BitStream* stream, int playerID);
    // The server's part of an arriving call before it runs; false (refused with an error) when the sender is no
    // connected player.
    bool ForwardArrivingRPC(const char* name, int mode, const NetworkViewID& viewID, int group,
                            const uint64_t* timestamp, const SystemAddress& sender, const BitStream* stream);
    void AddRPCToBuffer(const char* name, int senderPlayerID, const NetworkViewID& viewID, int group,
                        const BitStream* stream);
    void SendBufferedRPCs(const ConnectedPlayer& player);
    // Player -1 takes every sender, the zero view ID every view. A client sends the request to its server.
    void RemoveRPCs(int playerID, const NetworkViewID& viewID, uint32_t groupMask);
    const std::list<BufferedRPC>& GetRPCBuffer() const { return m_RPCBuffer; }
    // Calls and bytes the buffer keeps per sending player; later ones are delivered, not buffered.
    void SetRPCBufferLimits(size_t calls, size_t bytes);
    bool MayReceiveFrom(const SystemAddress& address, int group) const;
    bool MaySendTo(const SystemAddress& address, int group) const;
    void SetReceivingEnabled(int playerID, int group, bool enabled);
    void SetSendingEnabled(int playerID, int group, bool enabled);
    void SetSendingGlobal(int group, bool enabled);
    bool IsGroupSendingEnabled(int group) const;

    // Network views: the three lists, look-ups by ID, scene IDs and the state messages.
    void AddToSynchronisedViews(NetworkView& view) { m_SynchronisedViews.Insert(view.GetListNode()); }
    void AddToUnsynchronisedViews(NetworkView& view) { m_UnsynchronisedViews.Insert(view.GetListNode()); }
    void AddToAllViews(NetworkView& view) { m_AllViews.Insert(view.GetAllViewsNode()); }
    const NetworkViewList& GetSynchronisedViews() const { return m_SynchronisedViews; }
    const NetworkViewList& GetUnsynchronisedViews() const { return m_UnsynchronisedViews; }
    const NetworkViewList& GetAllViews() const { return m_AllViews; }
    // Reports its own error when no enabled view has the ID.
    NetworkView* FindNetworkView(const NetworkViewID& viewID) const;
    NetworkViewID ValidateSceneViewID(const NetworkView& view, const NetworkViewID& viewID) const;
    NetworkViewID NextSceneViewID() const;
    int GetViewIDOwner(const NetworkViewID& viewID) const { return m_ViewIDAllocator.FindOwner(viewID); }
    bool IsViewIDMine(const NetworkViewID& viewID) const { return GetViewIDOwner(viewID) == m_PlayerID; }
    size_t GetUsedScopeIndexCount() const { return m_UsedScopeIndices.size(); }
    // One send tick: every synchronised view of an enabled group sends its state.
    void SendStateUpdates();

    static constexpr size_t kDefaultRPCBufferCalls = 1024;
    static constexpr size_t kDefaultRPCBufferBytes = 1u << 20;

    // View IDs, network instantiation and destruction. A client that has used up its IDs gets the zero ID until
    // the batches it asked for arrive.
    NetworkViewID AllocateViewID();
    // Null (reported) when not connected or the object is no registered prefab.
    Object* Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group);
    // Clones the prefab an instantiation payload names; `wellFormed` (optional) tells whether the payload read.
    Object* InstantiateFromStream(BitStream& stream, const SystemAddress& sender, uint64_t timestamp,
                                  bool* wellFormed = nullptr);
    void DestroyViewID(const NetworkViewID& viewID);
    void DestroyPlayerObjects(int playerID);

    // Level-gated reports of the legacy networking.
    void NetworkError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void NetworkInfo(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void NetworkLog(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    void RegisterInternalRPCs();
    void ReceiveViewIDBatchRequest(const RPCParameters& call);
    void ReceiveViewIDBatch(const RPCParameters& call);
    void ReceiveNetworkInstantiate(const RPCParameters& call);
    void ReceiveNetworkDestroy(const RPCParameters& call);
    int ConnectDirect(const std::string& host, int port, const std::string& password);
    void ProcessPacket(uint8_t id);
    void ConnectionAccepted();
    void ConnectionClosed(uint8_t id);
    void RegisterNewClient(const SystemAddress& relayedAddress);
    void ReceiveWelcome();
    void ReceivePurgeRPCs();
    void ReceiveStateUpdate(const SystemAddress& sender);
    void RemoveBufferedRPCs(int playerID, const NetworkViewID& viewID, uint32_t groupMask);
    void ClearRPCBuffer();
    int AllocateScopeIndex();
    void ClientDisconnected(const SystemAddress& address);
    void ServerDisconnected(uint8_t id);
    void SetupServerViewIDs();
    void ReportFailedToConnect(int code);
    void SendToAll(const ComponentMessage& message);
    void SendToAll(const ComponentMessage& message, int argument);
    ConnectedPlayer* FindPlayer(const SystemAddress& address);
    bool StartPeer(int maxConnections, int port);

    bool m_MessageQueueRunning = true;
    double m_LastSendTime = -1.0;
    int m_PeerType = kDisconnected;
    int m_PlayerID = -1;
    int m_LastPlayerID = 0;
    int m_MinimumViewIDs = 100;
    RakPeerInterface* m_Peer = nullptr;
    Packet* m_Packet = nullptr;
    int m_LevelPrefix = 0;
    BitStream m_Scratch;
    SystemAddress m_ServerAddress;
    std::string m_ConnectPassword;
    std::vector<ConnectedPlayer> m_Players;
    int m_DebugLevel = 0;
    float m_Sendrate = 15.0f;
    ViewIDBatchAllocator m_ViewIDAllocator;
    uint32_t m_SendGroupMask = 0;
    bool m_UseNat = false;
    bool m_PingingTargets = false;
    int64_t m_PingStartTime = 0;
    std::vector<bool> m_UsedScopeIndices;
    int m_MaxConnections = 0;
    Thread m_PingThread;
    std::deque<PingState*> m_PingQueue;
    NetworkPrefabMap m_AssetToPrefab;
    std::map<int, NetworkAssetGUID> m_PrefabToAsset;
    std::list<BufferedRPC> m_RPCBuffer;
    struct BufferUse
    {
        size_t calls = 0;
        size_t bytes = 0;
    };
    std::map<int32_t, BufferUse> m_RPCBufferUse;
    std::set<int32_t> m_RPCBufferFullReported;
    size_t m_RPCBufferCalls = kDefaultRPCBufferCalls;
    size_t m_RPCBufferBytes = kDefaultRPCBufferBytes;
    SystemAddress m_FacilitatorAddress = {UNASSIGNED_SYSTEM_ADDRESS.binaryAddress, 50005};
    SystemAddress m_PreviousFacilitatorAddress;
    SystemAddress m_MasterServerAddress;
    NetworkViewList m_SynchronisedViews;
    NetworkViewList m_UnsynchronisedViews;
    NetworkViewList m_AllViews;
};

// The manager in slot 13, or null.
NetworkManager* GetNetworkManagerPtr();

// Records the networking area's classes for the next RegisterAllClasses.
void RegisterNetworkClassCallbacks();
