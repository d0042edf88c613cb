#include "Runtime/Network/Transport/TransportConfig.h"

#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <algorithm>
#include <cstdio>

namespace onet {

constexpr QosRow kQosTable[kQosCount] = {
    {0, 0x00, 3, "Unreliable"},
    {1, kQosFragmented, 6, "UnreliableFragmented"},
    {2, kQosSequenced, 4, "UnreliableSequenced"},
    {3, kQosReliable, 5, "Reliable"},
    {4, kQosReliable | kQosFragmented, 8, "ReliableFragmented"},
    {5, kQosReliable | kQosSequenced, 6, "ReliableSequenced"},
    {6, kQosNewestState, 4, "StateUpdate"},
    {7, kQosReliable | kQosNewestState, 6, "ReliableStateUpdate"},
    {8, kQosReliable | kQosAllCost, 5, "AllCostDelivery"},
};

namespace {

void ReportConfigError(const char* message)
{
    ReportMessage(message, 0, "", 0, kReportError);
}

bool IsReliableQos(uint8_t number)
{
    return number < kQosCount && (kQosTable[number].bits & kQosReliable) != 0;
}

void AppendBigEndian(std::vector<uint8_t>& bytes, uint32_t value, int size)
{
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t LargestTimerInterval(const ConnectionConfig& config)
{
    const uint32_t largest = std::max({config.ConnectTimeout, config.ResendTimeout, config.PingTimeout,
                                       config.ReducedPingTimeout, config.RelayRetryInterval,
                                       config.RelayKeepAliveInterval, config.AllCostTimeout, config.DisconnectTimeout});
    return config.MinUpdateTimeout + largest;
}
} // namespace

const QosRow& ReportWrongQos(int number)
{
    char message[96];
    std::snprintf(message, sizeof(message), "Error: wrong qos type: {%d} Unreliable will use instead", number);
    ReportConfigError(message);
    return kQosTable[0];
}

bool ConnectionConfig::InitPacketSize(uint16_t value)
{
    if (value < kMinPacketSize) {
        char message[96];
        std::snprintf(message, sizeof(message), "Packet size {%d} is too small, min MTU {%d}", value, kMinPacketSize);
        ReportConfigError(message);
        return false;
    }
    PacketSize = value;
    return true;
}

void ConnectionConfig::InitIsAcksLong(bool flag)
{
    IsAcksLong = flag ? 1 : 0;
    if (flag && HasReliableChannel())
        AckWidth = 2;
}

uint8_t ConnectionConfig::AddChannel(uint8_t qos)
{
    if (Channels.size() >= static_cast<size_t>(kMaxChannels)) {
        ReportConfigError("exceeded channel limit, maximum allowed channels is 255");
        return 0;
    }
    Channels.push_back(qos);
    if (IsReliableQos(qos))
        AckWidth = IsAcksLong ? 2 : 1;
    return static_cast<uint8_t>(Channels.size() - 1);
}

uint8_t ConnectionConfig::GetChannel(int id) const
{
    if (id < 0 || id >= ChannelSize()) {
        char message[128];
        std::snprintf(message, sizeof(message), "Channel num out of range max channel {%d} requested channel {%d}",
                      ChannelSize() - 1, id);
        ReportConfigError(message);
        return 0;
    }
    return Channels[static_cast<size_t>(id)];
}

bool ConnectionConfig::HasReliableChannel() const
{
    return std::any_of(Channels.begin(), Channels.end(), IsReliableQos);
}

uint32_t ConnectionConfig::DerivedAckWidth() const
{
    if (!HasReliableChannel())
        return 0;
    return IsAcksLong ? 2 : 1;
}

ConnectionConfig CopyConnectionConfig(const ConnectionConfig& source)
{
    ConnectionConfig copy = source;
    if (copy.MinUpdateTimeout == 0) {
        ReportConfigError("MinUpdateTimeout should be >0. Default value 10ms will be used instead.");
        copy.MinUpdateTimeout = kDefaultMinUpdateTimeout;
    }
    return copy;
}

uint32_t ComputeConfigChecksum(const ConnectionConfig& config)
{
    std::vector<uint8_t> bytes(config.Channels.begin(), config.Channels.end());
    AppendBigEndian(bytes, config.PacketSize, 2);
    AppendBigEndian(bytes, config.FragmentSize, 2);
    for (uint32_t timer : {config.ResendTimeout, config.DisconnectTimeout, config.ConnectTimeout,
                           config.MinUpdateTimeout, config.PingTimeout, config.ReducedPingTimeout,
                           config.RelayRetryInterval, config.RelayKeepAliveInterval, config.AllCostTimeout})
        AppendBigEndian(bytes, timer, 4);
    bytes.push_back(static_cast<uint8_t>(config.AckWidth));
    bytes.push_back(config.IsAcksLong);
    bytes.push_back(config.UsePlatformSpecificProtocols);
    return CRC32End(CRC32Update(CRC32Begin(), bytes.data(), bytes.size()));
}

FrozenConnectionConfig FreezeConnectionConfig(const ConnectionConfig& config)
{
    FrozenConnectionConfig frozen;
    frozen.Config = CopyConnectionConfig(config);
    frozen.ChannelCount = static_cast<uint8_t>(frozen.Config.Channels.size());
    frozen.ChannelRows.reserve(frozen.Config.Channels.size());
    for (const uint8_t number : frozen.Config.Channels) {
        const bool known = number < kQosCount;
        const QosRow& row = kQosTable[known ? number : 0];
        frozen.ChannelRows.push_back({row.bits, row.headerBytes, known});
    }
    frozen.Checksum = __builtin_bswap32(ComputeConfigChecksum(frozen.Config));
    frozen.MaxTimerInterval = LargestTimerInterval(frozen.Config);
    return frozen;
}

HostTopology::HostTopology(const ConnectionConfig& defaultConfig, uint16_t defaultMaxConnections)
    : DefaultMaxConnections(defaultMaxConnections), DefaultConfig(CopyConnectionConfig(defaultConfig))
{
    DefaultConfig.AckWidth = DefaultConfig.DerivedAckWidth();
}

uint16_t HostTopology::AddSpecialConnectionConfig(const ConnectionConfig& config)
{
    // The count is 16-bit: one more would wrap it and hide the configurations behind it.
    if (SpecialConfigs.size() >= 65535) {
        ReportConfigError("exceeded special config limit, maximum allowed channels is 65535");
        return 0;
    }
    SpecialConfigs.push_back(CopyConnectionConfig(config));
    return static_cast<uint16_t>(SpecialConfigs.size());
}

const FrozenConnectionConfig* FrozenTopology::SlotConfig(uint32_t slot) const
{
    if (slot == 0 || slot >= SlotCount)
        return nullptr;
    if (slot <= SpecialConfigs.size())
        return &SpecialConfigs[slot - 1];
    return &DefaultConfig;
}

FrozenTopology FreezeTopology(const HostTopology& topology)
{
    FrozenTopology frozen;
    frozen.ReceivedPoolSize = topology.ReceivedPoolSize;
    frozen.SentMessagePoolSize = topology.SentMessagePoolSize;
    frozen.MessagePoolSizeGrowthFactor = topology.MessagePoolSizeGrowthFactor;
    frozen.DefaultConfig = FreezeConnectionConfig(topology.DefaultConfig);
    frozen.SpecialConfigs.reserve(topology.SpecialConfigs.size());
    for (const ConnectionConfig& special : topology.SpecialConfigs)
        frozen.SpecialConfigs.push_back(FreezeConnectionConfig(special));

    frozen.SlotCount =
        static_cast<uint32_t>(topology.DefaultMaxConnections) + static_cast<uint32_t>(frozen.SpecialConfigs.size()) + 1;
    frozen.MaxTimerInterval = frozen.DefaultConfig.MaxTimerInterval;
    frozen.MaxPacketSize = frozen.DefaultConfig.Config.PacketSize;
    frozen.MinUpdateTimeout = frozen.DefaultConfig.Config.MinUpdateTimeout;
    frozen.TotalChannelCount =
        (static_cast<uint32_t>(topology.DefaultMaxConnections) + 1) * frozen.DefaultConfig.ChannelCount;
    for (const FrozenConnectionConfig& special : frozen.SpecialConfigs) {
        frozen.MaxTimerInterval = std::max(frozen.MaxTimerInterval, special.MaxTimerInterval);
        frozen.MaxPacketSize = std::max(frozen.MaxPacketSize, special.Config.PacketSize);
        frozen.MinUpdateTimeout = std::min(frozen.MinUpdateTimeout, special.Config.MinUpdateTimeout);
        frozen.TotalChannelCount += special.ChannelCount;
    }
    return frozen;
}

} // namespace onet
