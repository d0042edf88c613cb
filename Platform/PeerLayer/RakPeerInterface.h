#pragma once

#include "Platform/PeerLayer/BitStream.h"
#include "Platform/PeerLayer/DatagramSocket.h"
#include "Platform/PeerLayer/PeerDatagram.h"
#include "Platform/PeerLayer/PeerTypes.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The peer of the legacy networking. It speaks only to other peers of this kind: a connection starts with a
// request, a challenge and a proof of the password (the password itself never travels), and every message
// then goes reliable and in order on one channel, acknowledged and resent until acknowledged. It has no thread
// of its own: Receive moves the datagrams and runs the timers, so the owner calls it once per frame.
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

    bool Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char orderingChannel,
              const SystemAddress& target, bool broadcast);
    Packet* Receive();
    void DeallocatePacket(Packet* packet);

    void SetMaximumIncomingConnections(unsigned short count) { m_MaximumIncomingConnections = count; }
    unsigned short GetMaximumIncomingConnections() const { return m_MaximumIncomingConnections; }
    void SetIncomingPassword(const char* passwordData, int passwordDataLength);
    void GetIncomingPassword(char* passwordData, int* passwordDataLength) const;
    // There is no encryption layer: the call is refused with an error and returns false.
    bool InitializeSecurity(const char* publicKeyE, const char* publicKeyN, const char* privKeyP, const char* privKeyQ);
    void DisableSecurity() {}
    void SetOccasionalPing(bool doPing) { m_OccasionalPing = doPing; }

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

    // Test seams: every call above logs a line; a call named here fails (Startup, Connect, Send); a packet
    // put in is handed out by Receive before anything that arrives.
    const std::vector<std::string>& GetCallLog() const { return m_CallLog; }
    void ClearCallLog() { m_CallLog.clear(); }
    void SetFailingCall(const std::string& name, bool fail);
    void InjectPacket(const SystemAddress& sender, const RakNetGUID& guid, const uint8_t* data, size_t length);

    // Time without a word from a connected peer after which it counts as lost, and between resends.
    static constexpr uint64_t kTimeoutMs = 10000;
    static constexpr uint64_t kResendMs = 100;
    static constexpr uint64_t kKeepAliveMs = 1000;
    // Messages a connection holds back waiting for a missing earlier one; later ones are dropped (resent).
    static constexpr size_t kMaxHeldBack = 1024;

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
        std::map<uint32_t, std::vector<uint8_t>> heldBack;
        std::deque<Unacked> unacked;
        int lastPing = 0;
    };

    bool Fails(const char* call);
    void Log(const std::string& line) { m_CallLog.push_back(line); }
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
    void Deliver(const SystemAddress& sender, const RakNetGUID& guid, const uint8_t* data, size_t size);
    void DeliverNotice(const SystemAddress& sender, const RakNetGUID& guid, uint8_t id);
    void Proof(const Connection& connection, const std::vector<uint8_t>& password, uint8_t* mac) const;

    PeerBackEnd m_BackEnd;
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
};

namespace RakNetworkFactory {
// The back-end of peers made from now on: UDP by default, the in-process network in tests.
void SetPeerBackEnd(PeerBackEnd backEnd);
PeerBackEnd GetPeerBackEnd();
RakPeerInterface* GetRakPeerInterface();
void DestroyRakPeerInterface(RakPeerInterface* peer);
} // namespace RakNetworkFactory
