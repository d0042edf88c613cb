// A transport host's reading of user packets into pooled received events, against the same checks written
// plainly into a reserved vector. 10,000 packets of 8 messages each; both sides count the messages and sum their
// payload bytes, which must agree with what the packets hold.
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/PacketFormats.h"
#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace onet;

constexpr int kPackets = 10000;
constexpr int kMessagesPerPacket = 8;
constexpr uint16_t kMaxPacket = 1500;
constexpr uint8_t kToken[2] = {0x21, 0x43};

ConnectionConfig BenchConfig()
{
    ConnectionConfig config;
    config.AddChannel(0);
    config.AddChannel(3);
    return config;
}

// The packets, their payload total and the pool that holds them.
struct Packets
{
    Packets() : pool("BenchPackets", kMaxPacket + kPacketBufferOverhead, kPackets)
    {
        const ConnectionConfig config = BenchConfig();
        for (int i = 0; i < kPackets; ++i) {
            PacketBuffer* packet = TakePacketBuffer(pool);
            uint8_t* data = packet->Data();
            size_t size = WriteUserHeader(data, 1, static_cast<uint16_t>(i + 1), kToken, config.AckWidth, 0, 0);
            for (int m = 0; m < kMessagesPerPacket; ++m) {
                const uint8_t channel = static_cast<uint8_t>(m & 1);
                const QosRow& qos = LookupQos(config.Channels[channel]);
                const size_t payload = 8 + static_cast<size_t>((i + m) % 24);
                const size_t header =
                    WriteMessageHeader(data + size, channel, qos.bits, static_cast<uint16_t>(qos.headerBytes + payload),
                                       false, static_cast<uint16_t>(i * 8 + m), 0, 0, 0, 0);
                std::memset(data + size + header, m, payload);
                size += header + payload;
                payloadBytes += payload;
            }
            packet->length = static_cast<uint16_t>(size);
            buffers.push_back(packet);
        }
    }

    BufferPool pool;
    std::vector<PacketBuffer*> buffers;
    uint64_t payloadBytes = 0;
};

Packets& GetPackets()
{
    static Packets packets;
    return packets;
}

void BM_PooledEvents(benchmark::State& state)
{
    Packets& packets = GetPackets();
    std::atomic<uint32_t> incoming{0};
    HostEngine host(HostTopology(BenchConfig(), 2), 0, 7, &incoming, kMaxPacket, 0);
    host.GetSlot(1).state.store(kSlotReported);
    uint64_t messages = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        host.GetConnection(1).window = PacketIdWindow();
        for (PacketBuffer* packet : packets.buffers) {
            host.ReadDatagram(*packet);
            while (TransportEvent* event = host.GetReceived().Pop()) {
                ++messages;
                bytes += event->length;
                host.ReleaseEvent(event);
            }
        }
    }
    KeepInMemory(messages);
    KeepInMemory(bytes);
    const uint64_t passes = static_cast<uint64_t>(state.iterations());
    CheckEqual(state, messages, passes * kPackets * kMessagesPerPacket, "messages parsed");
    CheckEqual(state, bytes, passes * packets.payloadBytes, "payload bytes");
    CheckEqual(state, host.GetSlot(1).state.load(), kSlotReported, "the connection still open");
    state.SetItemsProcessed(static_cast<int64_t>(passes) * kPackets * kMessagesPerPacket);
}

struct PlainMessage
{
    const uint8_t* data;
    uint16_t length;
    uint8_t channel;
};

// The same checks as the host's, without pools, queues or connection records.
bool ParsePlain(const PacketBuffer& packet, const ConnectionConfig& config, uint16_t slotCount, uint16_t& lastId,
                std::vector<PlainMessage>& out)
{
    const uint8_t* data = packet.Data();
    if (packet.length < kMinPacketLength)
        return false;
    const uint16_t connection = ReadU16(data);
    if (connection == 0 || connection >= slotCount)
        return false;
    if (std::memcmp(data + 4, kToken, 2) != 0)
        return false;
    const uint16_t id = ReadU16(data + 2);
    if (id == lastId)
        return false;
    lastId = id;
    const size_t ack = AckFieldSize(config.AckWidth);
    if (packet.length < kUserHeaderSize + ack)
        return false;
    size_t offset = kUserHeaderSize + ack;
    while (offset < packet.length) {
        const size_t remaining = packet.length - offset;
        const uint8_t channel = data[offset];
        if (channel >= config.Channels.size())
            return false;
        const QosRow& qos = LookupQos(config.Channels[channel]);
        const size_t length = remaining >= 3 ? (ReadU16(data + offset + 1) & 0x7FFFu) : 0;
        if (remaining < qos.headerBytes || length > remaining || length < qos.headerBytes)
            return false;
        out.push_back({data + offset + qos.headerBytes, static_cast<uint16_t>(length - qos.headerBytes), channel});
        offset += length;
    }
    return true;
}

void BM_PlainVector(benchmark::State& state)
{
    Packets& packets = GetPackets();
    const ConnectionConfig config = BenchConfig();
    std::vector<PlainMessage> out;
    out.reserve(static_cast<size_t>(kPackets) * kMessagesPerPacket);
    uint64_t messages = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        out.clear();
        uint16_t lastId = 0;
        for (const PacketBuffer* packet : packets.buffers)
            ParsePlain(*packet, config, 3, lastId, out);
        for (const PlainMessage& message : out) {
            ++messages;
            bytes += message.length;
        }
    }
    KeepInMemory(messages);
    KeepInMemory(bytes);
    const uint64_t passes = static_cast<uint64_t>(state.iterations());
    CheckEqual(state, messages, passes * kPackets * kMessagesPerPacket, "messages parsed");
    CheckEqual(state, bytes, passes * packets.payloadBytes, "payload bytes");
    state.SetItemsProcessed(static_cast<int64_t>(passes) * kPackets * kMessagesPerPacket);
}

BENCHMARK(BM_PooledEvents)->Name("TransportPackets/PooledEvents")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainVector)->Name("TransportPackets/PlainVector")->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    GetPackets();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio times: pooled events / plain vector = %.2f (target at most 1.3)\n",
                    reporter.Ratio("TransportPackets/PooledEvents", "TransportPackets/PlainVector"));
    });
}
