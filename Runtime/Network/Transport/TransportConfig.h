#pragma once

#include <cstdint>
#include <vector>

// The three records scripts fill before the transport runs, the frozen forms hosts keep, the checksum peers
// compare when they connect, and the quality-of-service table of channels.
namespace onet {

struct GlobalConfig
{
    uint32_t ThreadAwakeTimeout = 10;
    uint8_t ReactorModel = 0;
    uint16_t ReactorMaximumReceivedMessages = 1024;
    uint16_t ReactorMaximumSentMessages = 1024;
    uint16_t MaxPacketSize = 2000;

    void InitThreadAwakeTimeout(uint32_t value) { ThreadAwakeTimeout = value; }
    void InitReactorModel(uint8_t value) { ReactorModel = value; }
    void InitReactorMaximumReceivedMessages(uint16_t value) { ReactorMaximumReceivedMessages = value; }
    void InitReactorMaximumSentMessages(uint16_t value) { ReactorMaximumSentMessages = value; }
    void InitMaxPacketSize(uint16_t value) { MaxPacketSize = value; }
};

// Behaviour bits of a quality of service.
enum QosBits : uint8_t
{
    kQosReliable = 0x01,
    kQosFragmented = 0x02,
    kQosNewestState = 0x04,
    kQosSequenced = 0x08,
    kQosAllCost = 0x10,
};

struct QosRow
{
    uint8_t number;
    uint8_t bits;
    uint8_t headerBytes;
    const char* description;
};

constexpr int kQosCount = 9;
extern const QosRow kQosTable[kQosCount];
const QosRow& ReportWrongQos(int number);
// Rows 0 to 8; another number reports an error and gives row 0. Inline: the packet reader asks once a message.
inline const QosRow& LookupQos(int number)
{
    if (number < 0 || number >= kQosCount)
        return ReportWrongQos(number);
    return kQosTable[number];
}

constexpr uint16_t kMinPacketSize = 28;
constexpr int kMaxChannels = 254;
constexpr uint32_t kDefaultMinUpdateTimeout = 10;
constexpr uint32_t kLibraryVersion = 0x00010001;

struct ConnectionConfig
{
    uint16_t PacketSize = 1500;
    uint16_t FragmentSize = 500;
    uint32_t ResendTimeout = 1200;
    uint32_t DisconnectTimeout = 2000;
    uint32_t ConnectTimeout = 2000;
    uint32_t MinUpdateTimeout = kDefaultMinUpdateTimeout;
    uint32_t PingTimeout = 500;
    uint32_t ReducedPingTimeout = 100;
    uint32_t RelayRetryInterval = 5000;
    uint32_t RelayKeepAliveInterval = 5000;
    uint32_t AllCostTimeout = 20;
    uint32_t AckWidth = 0;
    uint8_t IsAcksLong = 0;
    uint8_t UsePlatformSpecificProtocols = 0;
    uint8_t NetworkDropThreshold = 5;
    uint8_t OverflowDropThreshold = 5;
    uint8_t MaxConnectionAttempt = 10;
    uint32_t AckDelay = 33;
    uint16_t MaxCombinedReliableMessageSize = 100;
    uint16_t MaxCombinedReliableMessageCount = 10;
    uint16_t MaxSentMessageQueueSize = 1024;
    uint16_t WebSocketReceiveBufferMaxSize = 0;
    std::vector<uint8_t> Channels;

    // False (with an error) below 28 bytes; the size is kept then.
    bool InitPacketSize(uint16_t value);
    void InitIsAcksLong(bool flag);
    // The new channel's id, or 0 with an error when 254 channels exist.
    uint8_t AddChannel(uint8_t qos);
    // The channel's quality of service, or 0 with an error for an id past the list.
    uint8_t GetChannel(int id) const;
    int ChannelSize() const { return static_cast<int>(Channels.size()); }

    bool HasReliableChannel() const;
    // The ack width the channels and IsAcksLong call for.
    uint32_t DerivedAckWidth() const;
};

// A copy of the scalar fields and channels; a MinUpdateTimeout of 0 is reported and becomes 10.
ConnectionConfig CopyConnectionConfig(const ConnectionConfig& source);

// The CRC-32 over the channels, sizes, timers and flags (not the thresholds, attempts, AckDelay, combination limits,
// queue or web-socket sizes).
uint32_t ComputeConfigChecksum(const ConnectionConfig& config);

// What the packet reader needs of a channel's quality of service, looked up once when the configuration is frozen.
struct ChannelQos
{
    uint8_t bits = 0;
    uint8_t headerBytes = 0;
    // False for a number outside the table: the reader asks LookupQos again, which reports it.
    bool known = false;
};

struct FrozenConnectionConfig
{
    ConnectionConfig Config;
    uint8_t ChannelCount = 0;
    // One per channel of Config.
    std::vector<ChannelQos> ChannelRows;
    // The CRC-32 byte-swapped: written most significant byte first it gives the wire's order.
    uint32_t Checksum = 0;
    uint32_t MaxTimerInterval = 0;
};

FrozenConnectionConfig FreezeConnectionConfig(const ConnectionConfig& config);

struct HostTopology
{
    HostTopology(const ConnectionConfig& defaultConfig, uint16_t defaultMaxConnections);

    // The new count; past 65535 entries it refuses with an error and gives 0.
    uint16_t AddSpecialConnectionConfig(const ConnectionConfig& config);

    uint16_t DefaultMaxConnections;
    uint16_t ReceivedPoolSize = 1024;
    uint16_t SentMessagePoolSize = 1024;
    float MessagePoolSizeGrowthFactor = 0.75f;
    ConnectionConfig DefaultConfig;
    std::vector<ConnectionConfig> SpecialConfigs;
};

struct FrozenTopology
{
    uint16_t ReceivedPoolSize = 0;
    uint16_t SentMessagePoolSize = 0;
    float MessagePoolSizeGrowthFactor = 0;
    FrozenConnectionConfig DefaultConfig;
    std::vector<FrozenConnectionConfig> SpecialConfigs;
    uint32_t SlotCount = 0;
    uint32_t MaxTimerInterval = 0;
    uint16_t MaxPacketSize = 0;
    uint32_t TotalChannelCount = 0;
    uint32_t MinUpdateTimeout = 0;

    // The configuration of a connection slot: null for the reserved slot 0 and past the slots.
    const FrozenConnectionConfig* SlotConfig(uint32_t slot) const;
};

FrozenTopology FreezeTopology(const HostTopology& topology);

} // namespace onet
