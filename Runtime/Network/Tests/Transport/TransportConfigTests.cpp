// The configuration records: their guards and texts, the ack width, the frozen topology and the checksum peers
// compare.
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Transport/TransportConfig.h"

#include <gtest/gtest.h>

#include <cstring>

namespace transport_config_tests {

using namespace onet;

TEST(TransportConfig, PacketSizeAndChannelGuards)
{
    ConnectionConfig config;
    {
        ReportCapture log;
        EXPECT_FALSE(config.InitPacketSize(27));
        EXPECT_TRUE(log.Contains("Packet size {27} is too small, min MTU {28}"));
    }
    EXPECT_EQ(config.PacketSize, 1500);
    EXPECT_TRUE(config.InitPacketSize(28));
    EXPECT_EQ(config.PacketSize, 28);

    {
        ReportCapture log;
        EXPECT_EQ(config.GetChannel(0), 0);
        EXPECT_TRUE(log.Contains("Channel num out of range max channel {-1} requested channel {0}"));
    }
    for (int i = 0; i < 254; ++i)
        ASSERT_EQ(config.AddChannel(static_cast<uint8_t>(i % kQosCount)), i);
    {
        ReportCapture log;
        EXPECT_EQ(config.AddChannel(3), 0);
        EXPECT_TRUE(log.Contains("exceeded channel limit, maximum allowed channels is 255"));
    }
    EXPECT_EQ(config.ChannelSize(), 254);
    EXPECT_EQ(config.GetChannel(253), 253 % kQosCount);
    ReportCapture log;
    EXPECT_EQ(config.GetChannel(254), 0);
    EXPECT_TRUE(log.Contains("Channel num out of range max channel {253} requested channel {254}"));
}

TEST(TransportConfig, AckWidthFollowsReliableChannelsAndLongAcks)
{
    struct Case
    {
        std::vector<uint8_t> channels;
        bool acksLong;
        uint32_t width;
    };
    const Case cases[] = {
        {{0, 1, 2, 6}, false, 0}, {{0, 1, 2, 6}, true, 0}, {{0, 3}, false, 1},
        {{0, 3}, true, 2},        {{8}, false, 1},         {{7, 0}, true, 2},
    };
    for (const Case& c : cases) {
        ConnectionConfig before;
        ConnectionConfig after;
        before.InitIsAcksLong(c.acksLong);
        for (uint8_t qos : c.channels) {
            before.AddChannel(qos);
            after.AddChannel(qos);
        }
        after.InitIsAcksLong(c.acksLong);
        EXPECT_EQ(before.AckWidth, c.width);
        EXPECT_EQ(after.AckWidth, c.width);
        EXPECT_EQ(HostTopology(before, 1).DefaultConfig.AckWidth, c.width);
    }
}

TEST(TransportConfig, QosTableAndWrongNumbers)
{
    const uint8_t bits[kQosCount] = {0x00, 0x02, 0x08, 0x01, 0x03, 0x09, 0x04, 0x05, 0x11};
    const uint8_t header[kQosCount] = {3, 6, 4, 5, 8, 6, 4, 6, 5};
    for (int number = 0; number < kQosCount; ++number) {
        EXPECT_EQ(LookupQos(number).bits, bits[number]);
        EXPECT_EQ(LookupQos(number).headerBytes, header[number]);
    }
    ReportCapture log;
    EXPECT_EQ(LookupQos(9).number, 0);
    EXPECT_TRUE(log.Contains("Error: wrong qos type: {9} Unreliable will use instead"));
}

TEST(TransportConfig, CopiesMendAZeroMinUpdateTimeout)
{
    ConnectionConfig config;
    config.MinUpdateTimeout = 0;
    config.AddChannel(3);
    ReportCapture log;
    HostTopology topology(config, 4);
    topology.AddSpecialConnectionConfig(config);
    const FrozenConnectionConfig frozen = FreezeConnectionConfig(config);
    const std::string text = log.Finish();
    const std::string expected = "MinUpdateTimeout should be >0. Default value 10ms will be used instead.";
    size_t count = 0;
    for (size_t at = text.find(expected); at != std::string::npos; at = text.find(expected, at + 1))
        ++count;
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(topology.DefaultConfig.MinUpdateTimeout, 10u);
    EXPECT_EQ(topology.SpecialConfigs[0].MinUpdateTimeout, 10u);
    EXPECT_EQ(frozen.Config.MinUpdateTimeout, 10u);
    EXPECT_EQ(config.MinUpdateTimeout, 0u);
}

TEST(TransportConfig, FrozenTopologyDerivesSlotsAndLimits)
{
    ConnectionConfig base;
    base.AddChannel(0);
    base.AddChannel(3);
    ConnectionConfig first = base;
    first.AddChannel(5);
    first.PacketSize = 1400;
    first.MinUpdateTimeout = 5;
    ConnectionConfig second = base;
    second.PacketSize = 1600;
    second.DisconnectTimeout = 9000;

    HostTopology topology(base, 10);
    EXPECT_EQ(topology.AddSpecialConnectionConfig(first), 1);
    EXPECT_EQ(topology.AddSpecialConnectionConfig(second), 2);
    const FrozenTopology frozen = FreezeTopology(topology);
    EXPECT_EQ(frozen.SlotCount, 13u);
    EXPECT_EQ(frozen.SlotConfig(0), nullptr);
    EXPECT_EQ(frozen.SlotConfig(1)->Config.PacketSize, 1400);
    EXPECT_EQ(frozen.SlotConfig(2)->Config.PacketSize, 1600);
    EXPECT_EQ(frozen.SlotConfig(3), &frozen.DefaultConfig);
    EXPECT_EQ(frozen.SlotConfig(12), &frozen.DefaultConfig);
    EXPECT_EQ(frozen.SlotConfig(13), nullptr);
    EXPECT_EQ(frozen.MaxPacketSize, 1600);
    EXPECT_EQ(frozen.MinUpdateTimeout, 5u);
    EXPECT_EQ(frozen.TotalChannelCount, 11u * 2 + 3 + 2);
    EXPECT_EQ(frozen.DefaultConfig.MaxTimerInterval, 10u + 5000);
    EXPECT_EQ(frozen.MaxTimerInterval, 10u + 9000);
    EXPECT_EQ(frozen.SlotConfig(1)->ChannelCount, 3);
}

TEST(TransportConfig, SpecialConfigurationsStopBeforeTheCountWraps)
{
    HostTopology topology(ConnectionConfig(), 1);
    topology.SpecialConfigs.resize(65534);
    EXPECT_EQ(topology.AddSpecialConnectionConfig(ConnectionConfig()), 65535);
    ReportCapture log;
    EXPECT_EQ(topology.AddSpecialConnectionConfig(ConnectionConfig()), 0);
    EXPECT_TRUE(log.Contains("exceeded special config limit, maximum allowed channels is 65535"));
    EXPECT_EQ(topology.SpecialConfigs.size(), 65535u);
}

// The checksum recomputed from the byte list: channels, sizes and timers most significant byte first, then the
// ack width and the two flags.
uint32_t ChecksumByHand(const ConnectionConfig& c)
{
    std::vector<uint8_t> bytes(c.Channels.begin(), c.Channels.end());
    auto put = [&](uint32_t value, int size) {
        for (int i = size - 1; i >= 0; --i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    put(c.PacketSize, 2);
    put(c.FragmentSize, 2);
    for (uint32_t v : {c.ResendTimeout, c.DisconnectTimeout, c.ConnectTimeout, c.MinUpdateTimeout, c.PingTimeout,
                       c.ReducedPingTimeout, 5000u, 5000u, c.AllCostTimeout})
        put(v, 4);
    bytes.push_back(static_cast<uint8_t>(c.AckWidth));
    bytes.push_back(c.IsAcksLong);
    bytes.push_back(c.UsePlatformSpecificProtocols);
    return CRC32End(CRC32Update(CRC32Begin(), bytes.data(), bytes.size()));
}

TEST(TransportConfig, ChecksumCoversTheListedFieldsInOrder)
{
    ConnectionConfig config;
    config.AddChannel(3);
    config.AddChannel(0);
    config.PacketSize = 0x1234;
    config.PingTimeout = 0x01020304;
    const uint32_t crc = ChecksumByHand(config);
    EXPECT_EQ(ComputeConfigChecksum(config), crc);
    const FrozenConnectionConfig frozen = FreezeConnectionConfig(config);
    // Frozen: most significant byte first gives the CRC least significant byte first (the wire's order).
    const uint8_t frozenBytes[4] = {static_cast<uint8_t>(frozen.Checksum >> 24),
                                    static_cast<uint8_t>(frozen.Checksum >> 16),
                                    static_cast<uint8_t>(frozen.Checksum >> 8), static_cast<uint8_t>(frozen.Checksum)};
    const uint8_t wire[4] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc >> 16),
                             static_cast<uint8_t>(crc >> 24)};
    EXPECT_EQ(std::memcmp(frozenBytes, wire, 4), 0);

    ConnectionConfig delayed = config;
    delayed.AckDelay = 500;
    delayed.NetworkDropThreshold = 50;
    delayed.MaxSentMessageQueueSize = 7;
    EXPECT_EQ(ComputeConfigChecksum(delayed), crc);
    ConnectionConfig platform = config;
    platform.UsePlatformSpecificProtocols = 1;
    EXPECT_NE(ComputeConfigChecksum(platform), crc);
    ConnectionConfig reordered;
    reordered.AddChannel(0);
    reordered.AddChannel(3);
    reordered.PacketSize = config.PacketSize;
    reordered.PingTimeout = config.PingTimeout;
    EXPECT_EQ(ChecksumByHand(reordered), ComputeConfigChecksum(reordered));
    EXPECT_NE(ComputeConfigChecksum(reordered), crc);
}

} // namespace transport_config_tests
