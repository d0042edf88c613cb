#include "Runtime/Network/Transport/ConnectionTraffic.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Network/Transport/PacketFormats.h"

#include <algorithm>

namespace onet {

void ReliableReceiveWindow::Reset(uint32_t newWidth)
{
    width = newWidth == 1 ? 32 : 64;
    last = 0;
    mask = Bits();
}

bool ReliableReceiveWindow::Check(uint16_t id) const
{
    const uint16_t ahead = static_cast<uint16_t>(id - last);
    if (ahead >= 1 && ahead <= 32767) {
        if (ahead > width) {
            PrintToLog("Warning: receive reliable message younger than window size last was {%d} incoming is {%d}\n",
                       last, id);
            return false;
        }
        // The `ahead` oldest ids, which the move would push out of the mask, must all have arrived.
        const uint64_t low = ahead >= width ? 0 : (uint64_t{1} << (width - ahead)) - 1;
        const uint64_t leaving = Bits() & ~low;
        if ((mask & leaving) != leaving) {
            PrintToLog("Warning: not all old messages was acknowledged\n");
            return false;
        }
        return true;
    }
    const uint16_t behind = static_cast<uint16_t>(last - id);
    if (behind >= width) {
        PrintToLog("Warning: receive reliable message older then window size\n");
        return false;
    }
    return (mask & (uint64_t{1} << behind)) == 0;
}

void ReliableReceiveWindow::Record(uint16_t id)
{
    const uint16_t ahead = static_cast<uint16_t>(id - last);
    if (ahead >= 1 && ahead <= 32767) {
        mask = ((ahead >= width ? 0 : mask << ahead) | 1) & Bits();
        last = id;
        return;
    }
    const uint16_t behind = static_cast<uint16_t>(last - id);
    if (behind < width)
        mask |= uint64_t{1} << behind;
}

ConnectionTraffic::ConnectionTraffic(const FrozenConnectionConfig& config) : channels(config.ChannelCount), outgoing(4)
{
    for (uint32_t i = 0; i < config.ChannelCount; ++i) {
        ChannelTraffic& channel = channels[i];
        channel.bits = config.ChannelRows[i].bits;
        if ((channel.bits & (kQosReliable | kQosSequenced)) == (kQosReliable | kQosSequenced))
            channel.ring = std::make_unique<OrderingRing>();
        if (channel.bits & kQosFragmented)
            channel.store = std::make_unique<ReassemblyStore>();
    }
    window.size = config.Config.AckWidth == 1 ? 32 : 64;
    window.newest = window.size - 1;
    received.Reset(config.Config.AckWidth);
}

uint32_t ResendTime(const ConnectionConfig& config, uint32_t roundTrip, uint32_t sendInterval, bool allCost)
{
    if (allCost)
        return config.AllCostTimeout;
    const double time = 1.14 * roundTrip + 1.5 * config.AckDelay + 2.0 * sendInterval;
    return time < config.ResendTimeout ? static_cast<uint32_t>(time) : config.ResendTimeout;
}

bool CombinedPartsFit(const uint8_t* payload, uint32_t length, uint32_t prefixSize)
{
    uint32_t offset = 0;
    while (offset < length) {
        if (length - offset < prefixSize)
            return false;
        const uint32_t part = prefixSize == 1 ? payload[offset] : ReadU16(payload + offset);
        offset += prefixSize;
        if (part > length - offset)
            return false;
        offset += part;
    }
    return true;
}

} // namespace onet
