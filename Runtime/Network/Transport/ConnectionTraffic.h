#pragma once

#include "Runtime/Network/Transport/BufferPool.h"
#include "Runtime/Network/Transport/EventQueue.h"
#include "Runtime/Network/Transport/TimerWheel.h"
#include "Runtime/Network/Transport/TransportConfig.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The data path of one connection: the reliable windows of both sides, the per-channel ordering, newest-state and
// fragment records, and the outgoing queue between the script side and the network thread.
namespace onet {

constexpr uint32_t kMaxFragments = 128;
constexpr uint8_t kOrderingRingSize = 66;
// The fixed header of a message on the wire in front of a channel's own fields, and the most a packet header and a
// message header take together (what an unfragmented message must leave of a packet).
constexpr uint32_t kMessageHeaderRoom = 28;
// A delivered acknowledgement further back than this is outside any window.
constexpr uint16_t kAckOutOfWindow = 513;

// Receiving reliable ids: the newest id and a mask of the `width` ids up to it (bit k = id last - k arrived).
// Ids before the first are taken as arrived.
struct ReliableReceiveWindow
{
    uint16_t last = 0;
    uint64_t mask = ~uint64_t{0};
    uint32_t width = 64;

    void Reset(uint32_t newWidth);
    // Whether `id` may be taken; logs why not. Records nothing.
    bool Check(uint16_t id) const;
    void Record(uint16_t id);
    uint64_t Bits() const { return width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }
};

struct SendWindowEntry
{
    // First: a fired timer's link leads back to its entry.
    TimerLink timer;
    TransportEvent* event = nullptr;
    bool acknowledged = false;
};

// Reliable messages sent and not yet acknowledged, oldest first in a ring.
struct SendWindow
{
    std::array<SendWindowEntry, 64> entries;
    uint32_t size = 64;
    uint32_t newest = 63;
    uint32_t inFlight = 0;
    uint16_t lastSentId = 0;

    bool IsFull() const { return inFlight >= size; }
    uint32_t Back(uint32_t steps) const { return (newest + size - steps % size) % size; }
};

// Reliable sequenced channels: messages held until the ones before them arrived.
struct OrderingRing
{
    uint8_t head = 0;
    uint8_t nextExpected = 1;
    std::array<TransportEvent*, kMaxFragments> events{};
};

// Fragmented channels (script side): the fragments of one group at a time.
struct ReassemblyStore
{
    uint8_t group = 0;
    bool open = false;
    uint32_t received = 0;
    uint32_t count = 0;
    uint32_t bytes = 0;
    std::array<TransportEvent*, kMaxFragments> fragments{};
};

struct ChannelTraffic
{
    uint8_t bits = 0;
    // Sending (network thread): the sequence counter; (script side) the fragment group counter.
    uint8_t sendSequence = 0;
    uint8_t sendGroup = 0;
    // The newest message of a newest-state channel waiting to go, exchanged between the two threads.
    std::atomic<TransportEvent*> sendSlot{nullptr};
    // Receiving (network thread).
    uint8_t lastSequence = 0;
    bool groupOpen = false;
    // Both sides start each connection at group 0, so that the first group is 1.
    uint8_t lastGroup = 0;
    uint8_t openGroup = 0;
    uint8_t remainingFragments = 0;
    // The newest received event of a newest-state channel, taken by the script side.
    std::atomic<TransportEvent*> receiveSlot{nullptr};
    std::unique_ptr<OrderingRing> ring;
    std::unique_ptr<ReassemblyStore> store;
};

struct ConnectionTraffic
{
    explicit ConnectionTraffic(const FrozenConnectionConfig& config);

    std::vector<ChannelTraffic> channels;
    EventQueue<TransportEvent> outgoing;
    TransportEvent* pending = nullptr;
    // Taken from the queue to see whether it combines, not yet placed: it goes before the rest of the queue.
    TransportEvent* lookahead = nullptr;
    PacketBuffer* packet = nullptr;
    uint16_t packetCapacity = 0;
    uint8_t headerSize = 6;
    bool packetHasMessages = false;
    SendWindow window;
    ReliableReceiveWindow received;
    uint8_t ackCountdown = 0;
    uint32_t lastPacketSent = 0;
    uint32_t nextSendTime = 0;
    // Relayed peers: bytes per second, bucket size (0: no limit), tokens and the last refill.
    uint32_t bucketRate = 0;
    uint32_t bucketSize = 0;
    uint32_t bucketTokens = 0;
    uint32_t bucketRefill = 0;
};

// min(1.14 x round trip + 1.5 x AckDelay + 2 x interval, ResendTimeout); all-cost channels wait AllCostTimeout.
uint32_t ResendTime(const ConnectionConfig& config, uint32_t roundTrip, uint32_t sendInterval, bool allCost);
// The group after `group`, 0 skipped.
inline uint8_t NextFragmentGroup(uint8_t group)
{
    return group == 255 ? 1 : static_cast<uint8_t>(group + 1);
}
// Bytes of a combined part's length prefix for the reader's or writer's combination limit.
inline uint32_t CombinedPrefixSize(uint16_t maxCombinedSize)
{
    return maxCombinedSize < 256 ? 1 : 2;
}
// Checks a combined message's parts; false when a prefix runs past the message.
bool CombinedPartsFit(const uint8_t* payload, uint32_t length, uint32_t prefixSize);

} // namespace onet
