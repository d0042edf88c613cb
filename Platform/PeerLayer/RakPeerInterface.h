#pragma once

#include "Platform/PeerLayer/BitStream.h"
#include "Platform/PeerLayer/DatagramSocket.h"
#include "Platform/PeerLayer/PeerDatagram.h"
#include "Platform/PeerLayer/PeerTypes.h"
#include "Platform/PeerLayer/PluginInterface.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class RakPeerInterface;

// What a registered remote procedure gets: the caller's argument bits (laid out as in a stream), who sent them
// and the time stamp the caller put in (hasTimestamp false: none).
struct RPCParameters
{
    const char* functionName = nullptr;
    const uint8_t* input = nullptr;
    size_t numberOfBitsOfData = 0;
    SystemAddress sender;
    bool hasTimestamp = false;
    uint64_t remoteTimestamp = 0;
    RakPeerInterface* recipient = nullptr;
};
using RPCFunction = std::function<void(RPCParameters*)>;

// The ID_RPC packet: ID 11, the name through StringCompressor, a time-stamp bit (and the 64-bit time when set),
// the 32-bit bit count and the bits.
constexpr int kMaxRPCNameLength = 256;
void WriteRPCPacket(BitStream& out, const char* name, const BitStream* arguments, const uint64_t* timestamp);

// The peer of the legacy networking. It speaks only to other peers of this kind: a connection starts with a
// request, a challenge and a proof of the password (the password itself never travels), and every message
// then goes reliable and in order on one channel, acknowledged and resent until acknowledged; a message longer
// than one datagram travels as fragments in that order and is handed out whole. Over UDP a thread of its own
// reads, acknowledges, resends, keeps alive and times out, so Receive only takes finished messages; on the
// in-process network Receive moves the datagrams itself, so tests run without threads.
class RakPeerInterface
{
public:
    explicit RakPeerInterface(PeerBackEnd backEnd);
    ~RakPeerInterface();
    RakPeerInterface(const RakPeerInterface&) = delete;
    RakPeerInterface& operator=(const RakPeerInterface&) = delete;

    bool Startup(unsigned short maxConnections, int threadSleepTimer, const SocketDescriptor* socketDescriptors,
                 unsigned socketDescriptorCount, int threadPriority);
    bool Connect(const char* host, unsigned short remotePort, const char* passwordData, int passwordDataLength,
                 unsigned connectionSocketIndex, unsigned sendConnectionAttemptCount,
                 unsigned timeBetweenSendConnectionAttemptsMS, uint32_t timeoutTime);
    void Shutdown(unsigned blockDuration, unsigned char orderingChannel, PacketPriority priority);
    bool IsActive() const { return m_Socket != nullptr; }
    void CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification, unsigned char orderingChannel,
                         PacketPriority priority);
    bool IsConnected(const SystemAddress& address, bool includeInProgress, bool includeDisconnecting) const;
    // Connections in any state (connecting, connected, closing), and how many Startup allowed.
    unsigned short NumberOfConnections() const;
    unsigned short GetMaximumNumberOfPeers() const;

    // A plug-in is attached once however often it is attached; the peer lets every plug-in go when destroyed.
    void AttachPlugin(PluginInterface* plugin);
    void DetachPlugin(PluginInterface* plugin);

    bool Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char orderingChannel,
              const SystemAddress& target, bool broadcast);
    Packet* Receive();
    void DeallocatePacket(Packet* packet);

    // Remote procedures by name: only registered names run on arrival.
    void RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction function);
    void UnregisterAsRemoteProcedureCall(const char* uniqueID);
    bool IsRegisteredRemoteProcedure(const char* uniqueID) const;
    // Sends an ID_RPC packet as Send does; a null stream sends no bits, a null time stamp none.
    bool RPC(const char* uniqueID, const BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
             char orderingChannel, const SystemAddress& target, bool broadcast, const uint64_t* includedTimestamp);
    // Runs an arrived ID_RPC packet's procedure; the error text when the packet is malformed or its name is not
    // registered (nothing runs then), else empty.
    std::string HandleRPCPacket(const uint8_t* data, size_t length, const SystemAddress& sender);

    // Longest message Send takes and a connection reassembles (default 4 MiB).
    void SetMaximumMessageSize(size_t bytes);
    size_t GetMaximumMessageSize() const;
    // Time without a word after which a connection counts as lost; the unassigned address sets every connection's
    // (and that of connections made later).
    void SetTimeoutTime(uint64_t timeMs, const SystemAddress& target);

    // The peer's thread reads the limit as requests arrive, so it changes under the peer's lock.
    void SetMaximumIncomingConnections(unsigned short count)
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        m_MaximumIncomingConnections = count;
    }
    unsigned short GetMaximumIncomingConnections() const
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        return m_MaximumIncomingConnections;
    }
    void SetIncomingPassword(const char* passwordData, int passwordDataLength);
    void GetIncomingPassword(char* passwordData, int* passwordDataLength) const;
    // There is no encryption layer: the call is refused with an error and returns false.
    bool InitializeSecurity(const char* publicKeyE, const char* publicKeyN, const char* privKeyP, const char* privKeyQ);
    void DisableSecurity() {}
    // Kept for callers; connections are kept alive either way.
    void SetOccasionalPing(bool doPing) { m_OccasionalPing = doPing; }
    bool GetOccasionalPing() const { return m_OccasionalPing; }

    // This peer's address: 127.0.0.1 and the bound port while active.
    SystemAddress GetInternalID(const SystemAddress& systemAddress = UNASSIGNED_SYSTEM_ADDRESS, int index = 0) const;
    // The address the server saw this peer connect from; unassigned until a server accepted it.
    SystemAddress GetExternalID(const SystemAddress& target) const;
    // The connected peer's GUID; this peer's own for the unassigned address.
    RakNetGUID GetGuidFromSystemAddress(const SystemAddress& address) const;
    // The last measured round trip in ms, -1 when not connected.
    int GetLastPing(const SystemAddress& address) const;
    // An unconnected ping; a peer that answers comes back as ID_PONG.
    bool Ping(const char* host, unsigned short remotePort, bool onlyReplyOnAcceptingConnections,
              unsigned connectionSocketIndex = 0);

    // Test seams: every call above logs a line (the latest kMaxCallLogLines / 2 at least are kept); a call named here
    // fails (Startup, Connect, Send); a packet put in is handed out by Receive before anything that arrives.
    const std::vector<std::string>& GetCallLog() const { return m_CallLog; }
    void ClearCallLog() { m_CallLog.clear(); }
    void SetFailingCall(const std::string& name, bool fail);
    void InjectPacket(const SystemAddress& sender, const RakNetGUID& guid, const uint8_t* data, size_t length);

    // Default time without a word from a connected peer after which it counts as lost, and between resends.
    static constexpr uint64_t kTimeoutMs = 10000;
    static constexpr size_t kDefaultMaximumMessageSize = 4u << 20;
    static constexpr size_t kMaxCallLogLines = 8192;
    static constexpr uint64_t kResendMs = 100;
    static constexpr uint64_t kKeepAliveMs = 1000;
    // Messages a connection holds back waiting for a missing earlier one; later ones are dropped (resent).
    static constexpr size_t kMaxHeldBack = 1024;
    // Bytes a connection holds back; past them later datagrams are dropped too.
    static constexpr size_t kMaxHeldBackBytes = 8u << 20;

private:
    struct Unacked
    {
        uint32_t sequence;
        std::vector<uint8_t> datagram;
        uint64_t lastSent;
        uint64_t firstSent;
        bool resent;
    };
    enum class State
    {
        kRequesting,    // client: request sent
        kProving,       // client: proof sent
        kAwaitingProof, // server: challenge sent
        kConnected,
        kDisconnecting, // notification sent, waiting for its acknowledgement
    };
    struct HeldBack
    {
        DatagramKind kind;
        uint32_t total;
        std::vector<uint8_t> bytes;
    };
    struct Connection
    {
        SystemAddress address;
        RakNetGUID guid;
        State state = State::kRequesting;
        bool incoming = false;
        uint32_t clientNonce = 0;
        uint32_t serverNonce = 0;
        std::vector<uint8_t> password;
        unsigned attemptsLeft = 0;
        uint64_t attemptInterval = 500;
        uint64_t nextAttempt = 0;
        uint64_t lastHeard = 0;
        uint64_t lastSent = 0;
        uint32_t nextSendSequence = 0;
        uint32_t nextExpectedSequence = 0;
        // Unreliable sequenced messages: their own numbering, the next one not stale.
        uint32_t nextUnreliableSend = 0;
        uint32_t nextUnreliableExpected = 0;
        std::map<uint32_t, HeldBack> heldBack;
        size_t heldBackBytes = 0;
        std::deque<Unacked> unacked;
        int lastPing = 0;
        uint64_t timeoutMs = kTimeoutMs;
        // The message being reassembled from fragments and its announced size.
        std::vector<uint8_t> assembly;
        uint32_t assemblyTotal = 0;
    };

    bool Fails(const char* call);
    void Log(const std::string& line);
    void Pump();
    void HandleDatagram(const SystemAddress& sender, const std::vector<uint8_t>& bytes);
    void RunTimers();
    Connection* FindConnection(const SystemAddress& address);
    const Connection* FindConnection(const SystemAddress& address) const;
    void RemoveConnection(const SystemAddress& address);
    size_t CountIncoming() const;
    void SendDatagram(Connection& connection, const PeerDatagram& datagram);
    void SendDatagramTo(const SystemAddress& target, const PeerDatagram& datagram);
    void SendAttempt(Connection& connection);
    void SendData(Connection& connection, const uint8_t* data, size_t size);
    void SendSequenced(Connection& connection, PeerDatagram& datagram);
    bool SendLocked(const uint8_t* data, size_t size, const SystemAddress& target, bool broadcast,
                    PacketReliability reliability = RELIABLE_ORDERED);
    // Takes one in-order message; false when the connection was closed (removed) on the way.
    bool TakeInOrder(const SystemAddress& sender, const RakNetGUID& guid, HeldBack message);
    void CloseForFault(const SystemAddress& sender, const RakNetGUID& guid, const std::string& why);
    void ThreadLoop(int sleepMs);
    void StopThread();
    void Deliver(const SystemAddress& sender, const RakNetGUID& guid, const uint8_t* data, size_t size);
    void DeliverNotice(const SystemAddress& sender, const RakNetGUID& guid, uint8_t id);
    void Proof(const Connection& connection, const std::vector<uint8_t>& password, uint8_t* mac) const;

    PeerBackEnd m_BackEnd;
    uint64_t m_LastTimers = 0;
    std::unique_ptr<DatagramSocket> m_Socket;
    RakNetGUID m_Guid;
    unsigned short m_MaxConnections = 0;
    unsigned short m_MaximumIncomingConnections = 0;
    std::vector<uint8_t> m_IncomingPassword;
    bool m_OccasionalPing = false;
    SystemAddress m_ExternalID;
    std::vector<Connection> m_Connections;
    std::deque<Packet*> m_Waiting;
    std::vector<std::string> m_CallLog;
    std::set<std::string> m_FailingCalls;
    std::vector<PluginInterface*> m_Plugins;
    std::unordered_map<std::string, RPCFunction> m_Procedures;
    size_t m_MaximumMessageSize = kDefaultMaximumMessageSize;
    uint64_t m_TimeoutMs = kTimeoutMs;
    // Faults the thread found, reported by the next Receive on the owner's thread.
    std::vector<std::string> m_PendingErrors;
    // Every member above is guarded by it once the thread runs; public calls take it (they call each other).
    mutable std::recursive_mutex m_Mutex;
    std::thread m_Thread;
    std::atomic<bool> m_StopThread{false};
};

namespace RakNetworkFactory {
// The back-end of peers made from now on: UDP by default, the in-process network in tests.
void SetPeerBackEnd(PeerBackEnd backEnd);
PeerBackEnd GetPeerBackEnd();
RakPeerInterface* GetRakPeerInterface();
void DestroyRakPeerInterface(RakPeerInterface* peer);
} // namespace RakNetworkFactory
