#pragma once

#include "Runtime/Network/Transport/BufferPool.h"
#include "Runtime/Network/Transport/ConnectionTraffic.h"
#include "Runtime/Network/Transport/EventQueue.h"
#include "Runtime/Network/Transport/PacketFormats.h"
#include "Runtime/Network/Transport/TimerWheel.h"
#include "Runtime/Network/Transport/TransportConfig.h"
#include "Runtime/Network/Transport/TransportSockets.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The network side of one UDP host: its socket, timer wheel, connection records and the routing of every received
// datagram. Only the network thread touches it once it is handed over.
namespace onet {

enum TransportError : uint8_t
{
    ErrOk = 0,
    ErrBadHost = 1,
    ErrBadConnection = 2,
    ErrBadChannel = 3,
    ErrNoResources = 4,
    ErrMalformed = 5,
    ErrTimeout = 6,
    ErrTooLong = 7,
    ErrBadOperation = 8,
    ErrVersionMismatch = 9,
    ErrConfigMismatch = 10,
};

// An error or warning (kReportError, kReportWarning) of the script-facing operations, formatted as printf does.
void TransportReport(unsigned int mode, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Slot states (bit flags).
enum SlotState : int32_t
{
    kSlotFree = 1,
    kSlotDisconnectRequested = 2,
    kSlotClosed = 3,
    kSlotConnectRequested = 4,
    kSlotConnected = 8,
    kSlotReported = 12,
    kSlotAccepted = 20,
};

// Packets seen recently: the newest id and a mask of the 32 ids up to it (bit k = id newest - k).
struct PacketIdWindow
{
    bool valid = false;
    uint16_t last = 0;
    uint32_t mask = 0;
    // What the last accepted id says was lost: the ids it skipped, or -1 for a jump the window does not follow.
    int32_t lost = 0;

    void Start(uint16_t id);
    // False for a duplicate or an id too old to tell.
    bool Accept(uint16_t id);
};

struct ConnectionSlot
{
    uint16_t connectionId = 0;
    std::atomic<int32_t> state{kSlotFree};
    std::atomic<uint8_t> lastError{ErrOk};
    const FrozenConnectionConfig* config = nullptr;
};

constexpr uint32_t kNoRoundTrip = 0xFFFFFFFFu;

// How a connection reaches its peer: directly, waiting for the relay's answer, or through the relay.
enum RelayMode : uint8_t
{
    kRelayDirect = 1,
    kRelayWaiting = 4,
    kRelayRelayed = 12,
};

constexpr uint32_t kRelayPrefixSize = 4;

struct TransportConnection
{
    TimerLink timer;
    uint16_t localId = 0;
    uint16_t remoteId = 0;
    uint8_t remoteToken[2] = {};
    bool remoteTokenKnown = false;
    // A random odd 16-bit number, most significant byte first.
    uint8_t ownToken[2] = {};
    PacketIdWindow window;
    uint16_t packetCounter = 0;
    sockaddr_storage peer{};
    socklen_t peerLength = 0;
    uint32_t lastReceive = 0;
    // The ping exchange: the peer's clock of its last ping and when it arrived here.
    uint32_t remoteSendTime = 0;
    uint32_t arrivalTime = 0;
    uint32_t sendInterval = kDefaultMinUpdateTimeout;
    uint32_t reducedPings = 32;
    uint8_t attemptsLeft = 0;
    uint8_t ipOverhead = 0;
    // The current ping interval (wrapping at 256 as stored) and what the last ping made of it.
    uint8_t intervalSent = 0;
    uint8_t intervalReceived = 0;
    uint32_t intervalExpected = 0;
    uint32_t intervalLost = 0;
    uint8_t ownOverflowDrop = 0;
    uint8_t ownNetworkDrop = 0;
    uint8_t peerOverflowDrop = 0;
    uint8_t peerNetworkDrop = 0;
    // Read by the script side in state 12.
    std::atomic<uint32_t> rtt{0};
    std::atomic<uint32_t> smallestRtt{kNoRoundTrip};
    std::atomic<uint32_t> clockOffset{0};
    std::atomic<uint32_t> lastSentCount{0};
    std::atomic<uint32_t> lastReceivedCount{0};
    std::atomic<uint32_t> lostSinceConnect{0};
    // The peer's acknowledgement of our reliable messages, as the last packet carried it.
    uint16_t peerAckId = 0;
    uint64_t peerAckMask = 0;
    uint32_t receivedBytes = 0;
    uint32_t overflowBytes = 0;
    // The data path: windows, channels and the outgoing queue.
    std::unique_ptr<ConnectionTraffic> traffic;
    // The relay record.
    uint8_t relayMode = kRelayDirect;
    uint8_t relayAttempts = 0;
    uint16_t relayAddress = 0;
    uint16_t relaySlot = 0;
    uint16_t nodeId = 0;
    uint8_t networkId[8] = {};
    uint8_t sourceId[8] = {};
};

// A host's own registration with a relay.
enum HostRelayState : int32_t
{
    kHostRelayIdle = 1,
    kHostRelayDisconnectRequested = 2,
    kHostRelayClosed = 3,
    kHostRelayRequesting = 4,
    kHostRelayConnected = 8,
    kHostRelayReported = 12,
};

struct HostRelayRecord
{
    std::atomic<int32_t> state{kHostRelayIdle};
    uint8_t networkId[8] = {};
    uint8_t sourceId[8] = {};
    uint16_t nodeId = 0;
    uint8_t attempts = 0;
    uint32_t lastRequest = 0;
    uint32_t lastKeepAlive = 0;
    sockaddr_storage address{};
    socklen_t addressLength = 0;
};

// Caps of the lists of received system packets: connect requests and disconnects, pings.
constexpr size_t kMaxListedRequests = 50;
constexpr size_t kMaxListedPings = 200;

// What a received datagram became; the later connection and broadcast steps consume the lists.
struct ReceivedSystemPackets
{
    std::vector<PacketBuffer*> connectRequests;
    std::vector<PacketBuffer*> disconnects;
    std::vector<PacketBuffer*> pings;
    uint32_t relayReplies = 0;
    uint32_t relayDisconnects = 0;
    uint32_t broadcasts = 0;
};

class HostEngine : public TimerHandler
{
public:
    // The slot's operations the script side calls (main thread).
    uint16_t Connect(const char* address, uint16_t port, uint16_t exceptionId, uint8_t& error);
    uint16_t ConnectEndPoint(const sockaddr* address, int length, uint16_t exceptionId, uint8_t& error);
    bool Disconnect(uint16_t connectionId, uint8_t& error);
    // Relays (HostRelay.cpp): a peer reached through a relay, and the host's own registration with one.
    uint16_t ConnectToNetworkPeer(const char* relayAddress, uint16_t port, uint16_t exceptionId, uint16_t relaySlot,
                                  uint64_t networkId, uint64_t sourceId, uint16_t nodeId, uint32_t bytesPerSecond,
                                  float bucketSizeFactor, uint8_t& error);
    bool ConnectAsNetworkHost(const char* relayAddress, uint16_t port, uint64_t networkId, uint64_t sourceId,
                              uint16_t nodeId, uint8_t& error);
    void DisconnectNetworkHost(uint8_t& error);
    int32_t ReceiveRelayEventFromHost();
    HostRelayRecord& GetRelay() { return m_Relay; }
    // Now minus the remote time and the clock offset, or 0 (ErrBadOperation before a round trip).
    uint32_t GetRemoteDelayTimeMS(uint16_t connectionId, uint32_t remoteTime, uint8_t& error);
    // Null (ErrBadConnection) unless the slot is connected and reported.
    TransportConnection* ReportedConnection(uint16_t connectionId, uint8_t& error);
    uint32_t GetSlotCount() const { return m_Topology.SlotCount; }
    // Queues a script's message (slot in state 12); fragments it on a fragmented channel.
    bool QueueMessage(uint16_t connectionId, uint8_t channel, const uint8_t* data, uint32_t length, uint8_t& error);
    // The library's pools of outgoing messages and packets; without them nothing is sent.
    void SetSendPools(BufferPool* messages, BufferPool* packets);
    BufferPool& GetSentEventPool() { return m_SentEvents; }
    // Script side: the newest received state of a channel (null when a later marker took it already).
    TransportEvent* TakeNewestState(uint16_t connectionId, uint8_t channel);
    // Script side: the reassembly stores of a connection start empty.
    void ResetReassembly(uint16_t connectionId);

    // One network cycle after the reads: the timers, the system packets, then the slots' requests.
    void Update(uint32_t now);

    // `incoming` is the library's counter of received user messages.
    HostEngine(const HostTopology& topology, uint16_t hostId, uint32_t salt, std::atomic<uint32_t>* incoming,
               uint16_t maxPacketSize, uint32_t now);
    ~HostEngine() override;
    HostEngine(const HostEngine&) = delete;
    HostEngine& operator=(const HostEngine&) = delete;

    // Opens and binds the socket; false when that fails.
    bool OpenSocket(const char* address, uint16_t port);
    UdpSocket* GetSocket() { return m_Socket.get(); }

    // Routes one datagram; the buffer keeps the caller's reference, which must be its only one (a datagram just
    // read, not yet seen by another thread).
    void ReadDatagram(PacketBuffer& packet);
    // Reads up to `budget` datagrams into buffers of the pool; returns how many were read.
    int ReadSocket(BufferPool& pool, int budget);
    void UpdateTimers(uint32_t now)
    {
        m_Now = now;
        m_Timers.Tick(now, *this);
    }

    const FrozenTopology& GetTopology() const { return m_Topology; }
    ConnectionSlot& GetSlot(uint32_t id) { return m_Slots[id]; }
    TransportConnection& GetConnection(uint32_t id) { return m_Connections[id]; }
    TimerWheel& GetTimers() { return m_Timers; }
    ReceivedSystemPackets& GetSystemPackets() { return m_System; }
    // Received events for the script side, in arrival order.
    EventChainQueue<TransportEvent>& GetReceived() { return m_Received; }
    BufferPool& GetReceivedEventPool() { return m_ReceivedEvents; }
    uint16_t GetHostId() const { return m_HostId; }
    // 0 created, 1 handed over for adding, 2 handed over for removal, 3 active; written by both threads.
    std::atomic<int32_t>& HostState() { return m_HostState; }
    // Closes the socket (the thread's last step for a removed host).
    void CloseSocket() { m_Socket.reset(); }
    uint32_t GetSalt() const { return m_Salt; }
    // Releases the buffers of every listed system packet.
    void ReleaseSystemPackets();
    // Gives back an event taken from the received queue, with its buffer reference. Consumer side only: the
    // references of one packet's events and the events themselves are given back together, at the first event of
    // another packet or when the queue is empty.
    void ReleaseEvent(TransportEvent* event);

    void OnConnectAttempt(TimerLink& link) override;
    void OnPing(TimerLink& link) override;
    void OnResend(TimerLink& link) override;
    // Gives back a received event the network side still holds (ordering rings, newest-state slots).
    void ReleaseReceivedEvent(TransportEvent* event);

    // Script side only: set once the host is asked to go.
    bool IsRemoved() const { return m_Removed; }
    void SetRemoved() { m_Removed = true; }
    // Script side only: an event too large for the caller's buffer, kept for the next read.
    TransportEvent*& ReadingEvent() { return m_Reading; }

private:
    void ReadSystemPacket(PacketBuffer& packet);
    void ReadUserPacket(PacketBuffer& packet, uint16_t connectionId);
    void ReadMessages(PacketBuffer& packet, TransportConnection& connection, const FrozenConnectionConfig& config,
                      size_t offset);
    void AcceptConnection(TransportConnection& connection, uint16_t packetId);
    // An accepted packet: the interval's counts and the losses its id shows.
    void CountArrival(TransportConnection& connection);
    void CloseConnection(TransportConnection& connection, TransportError error);
    uint16_t ClaimSlot(uint16_t exceptionId, uint8_t& error);
    // The peer's address for the socket's family, or 0 with the error reported (ErrBadOperation).
    int ResolvePeer(const char* address, uint16_t port, sockaddr_storage& peer, uint8_t& error);
    // Claims a slot for the resolved peer and asks the network side to connect it (unless `publish` is false: the
    // caller finishes the record and sets the state itself).
    uint16_t RequestConnection(const sockaddr* address, socklen_t length, uint16_t exceptionId, uint8_t& error,
                               bool publish = true);
    void ResetConnection(TransportConnection& connection);
    void ProcessConnectRequests();
    void ProcessDisconnects();
    void ProcessPings();
    void ProcessPing(TransportConnection& connection, const uint8_t* ping);
    void CompleteByPing(TransportConnection& connection, const uint8_t* ping);
    void AdaptInterval(TransportConnection& connection, const FrozenConnectionConfig& config);
    void Attempt(TransportConnection& connection);
    void SendPing(TransportConnection& connection);
    void SendDisconnect(TransportConnection& connection, DisconnectReason reason);
    void SendRefusal(const PacketBuffer& request, DisconnectReason reason);
    bool SendToPeer(TransportConnection& connection, const uint8_t* data, size_t length);
    SystemHeader HeaderFor(TransportConnection& connection, uint8_t type);
    const FrozenConnectionConfig& ConfigOf(const TransportConnection& connection) const;
    bool QueueConnectionEvent(uint16_t connectionId);
    void List(std::vector<PacketBuffer*>& list, PacketBuffer& packet);
    void FlushReleases();

    // Sending (HostSending.cpp).
    TransportEvent* MakeSentMessage(uint16_t connectionId, uint8_t channel, uint32_t headerBytes, const uint8_t* data,
                                    uint32_t length);
    void ReleaseSentEvent(TransportEvent* event);
    bool IsAckDue(const TransportConnection& connection) const;
    bool EnsurePacket(TransportConnection& connection);
    void SendUserPacket(TransportConnection& connection);
    void SendPacketIfWorth(TransportConnection& connection);
    bool TakeTokens(TransportConnection& connection, uint32_t size);
    void Combine(TransportConnection& connection, TransportEvent* first);
    static void WritePartPrefix(uint8_t* at, uint32_t prefix, uint32_t length);
    void ArmResend(TransportConnection& connection, SendWindowEntry& entry, uint32_t ms);
    uint32_t ResendTimeFor(const TransportConnection& connection, const TransportEvent& message) const;
    void Pump(TransportConnection& connection);
    void ProcessAcks(TransportConnection& connection, uint16_t ackId, uint64_t mask);
    void ReleaseTraffic(TransportConnection& connection);
    // Relays (HostRelay.cpp).
    void ReadRelayReply(PacketBuffer& packet);
    void ReadRelayDisconnect(PacketBuffer& packet);
    void UpdateHostRelay();
    void SendToRelay(const uint8_t* data, size_t length);
    void AttemptRelay(TransportConnection& connection);
    void StartTraffic(TransportConnection& connection);

    // Receiving (HostReceiving.cpp): the reliable check and the channel handling of one message.
    struct ReceivedChain
    {
        TransportEvent* first = nullptr;
        TransportEvent* last = nullptr;
        uint32_t count = 0;
        // Events made from the packet being read, delivered or held.
        uint32_t references = 0;
        // An event of the packet reached a slot the script side reads: its references change atomically.
        bool shared = false;
        void Append(TransportEvent* event)
        {
            if (last)
                last->link = event;
            else
                first = event;
            last = event;
            ++count;
        }
    };
    // False when the message is malformed and the connection must close.
    bool AdmitMessage(PacketBuffer& packet, TransportConnection& connection, const FrozenConnectionConfig& config,
                      const ChannelQos& qos, const uint8_t* message, size_t length, ReceivedChain& chain);
    TransportEvent* MakeReceivedEvent(PacketBuffer& packet, TransportConnection& connection, const ChannelQos& qos,
                                      const uint8_t* message, size_t length, ReceivedChain& chain);

    FrozenTopology m_Topology;
    uint16_t m_HostId;
    uint32_t m_Salt;
    std::atomic<uint32_t>* m_Incoming;
    uint16_t m_MaxPacketSize;
    std::vector<ConnectionSlot> m_Slots;
    std::vector<TransportConnection> m_Connections;
    TimerWheel m_Timers;
    BufferPool m_ReceivedEvents;
    EventChainQueue<TransportEvent> m_Received;
    ReceivedSystemPackets m_System;
    std::unique_ptr<UdpSocket> m_Socket;
    std::atomic<int32_t> m_HostState{0};
    // The consumer's references not yet dropped, all of one buffer.
    PacketBuffer* m_PendingBuffer = nullptr;
    int32_t m_PendingReferences = 0;
    // The consumer's given-back events not yet in the pool, linked through `link`.
    TransportEvent* m_PendingEvents = nullptr;
    TransportEvent* m_LastPendingEvent = nullptr;
    uint32_t m_PendingEventCount = 0;
    uint32_t m_Now;
    // Outgoing: the events of this host, the library's message and packet pools, the pump's round-robin cursor.
    BufferPool m_SentEvents;
    BufferPool* m_SentMessages = nullptr;
    BufferPool* m_SentPackets = nullptr;
    uint32_t m_PumpCursor = 0;
    HostRelayRecord m_Relay;
    bool m_Removed = false;
    TransportEvent* m_Reading = nullptr;
};

} // namespace onet
