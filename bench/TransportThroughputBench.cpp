// 100,000 messages of 100 bytes on a reliable channel from one transport host to another on 127.0.0.1, against a
// plain sendto/recvfrom loop carrying the datagrams the transport put on the wire in both directions (recorded
// once through a forwarding socket), so both sides make the same socket calls. The transport's clock moves 11 ms a
// step, so no pacing waits. Both sides check the count and a checksum of what they carried.
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/TransportLibrary.h"
#include "Runtime/Network/Transport/TransportSockets.h"
#include "Runtime/Network/Transport/TransportTime.h"
#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <vector>

namespace {

using namespace onet;
using Bytes = std::vector<uint8_t>;

constexpr int kMessages = 100000;
constexpr int kMessageSize = 100;

double& ClockMs()
{
    static double ms = 1000;
    return ms;
}

double ClockSeconds()
{
    return ClockMs() / 1000.0;
}

uint64_t Mix(uint64_t sum, const uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        sum = sum * 1099511628211ull + bytes[i];
    return sum;
}

// Message `index`'s payload: byte i is index x 7 + i (mod 256), copied out of one ramp so that generating it costs
// a copy, as a script handing over its array would, rather than a byte loop timed as the transport's work.
void FillMessage(uint8_t* bytes, int index)
{
    static const auto ramp = [] {
        std::array<uint8_t, 256 + kMessageSize> values{};
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<uint8_t>(i);
        return values;
    }();
    std::memcpy(bytes, ramp.data() + static_cast<uint8_t>(index * 7), kMessageSize);
}

struct Socket
{
    Socket()
    {
        int family = kFamilyIPv4;
        handle = OpenBoundSocket("127.0.0.1", 0, &family);
        socket = std::make_unique<UdpSocket>(handle, family);
    }
    sockaddr_in Address() const
    {
        sockaddr_in address{};
        ResolveAddress("127.0.0.1", LocalPort(handle), reinterpret_cast<sockaddr*>(&address), sizeof(address),
                       kFamilyIPv4);
        return address;
    }
    int handle = -1;
    std::unique_ptr<UdpSocket> socket;
};

// The recorded wire: each datagram and whether it went from the sender to the receiver.
struct Wire
{
    std::vector<Bytes> datagrams;
    std::vector<bool> forward;
    uint64_t checksum = 0;
};

// One transfer: the sender's library and hosts, optionally through a socket that forwards and records.
struct Transfer
{
    explicit Transfer(Wire* wire) : m_Wire(wire)
    {
        GlobalConfig global;
        global.InitReactorModel(2);
        library = std::make_unique<TransportLibrary>(global);
        ConnectionConfig config;
        config.AddChannel(3);
        receiver = library->AddHost(HostTopology(config, 2), "127.0.0.1", 0, 0, 0);
        sender = library->AddHost(HostTopology(config, 2), "127.0.0.1", 0, 0, 0);
        Step();
        const uint16_t receiverPort = LocalPort(library->GetHost(receiver)->GetSocket()->GetHandle());
        uint8_t error = 0;
        connection = library->Connect(sender, "127.0.0.1", wire ? LocalPort(m_Relay.handle) : receiverPort, 0, error);
        m_ReceiverAddress = Relay::Address(receiverPort);
        for (int i = 0; i < 100 && connected < 2; ++i) {
            Step();
            ReceivedEvent event;
            for (int host : {sender, receiver})
                if (library->ReceiveFromHost(host, event, nullptr, 0, error) == EventConnect)
                    ++connected;
        }
    }

    void Step()
    {
        ClockMs() += 11;
        library->GetReactor().Step();
        if (m_Wire)
            Forward();
    }

    // Sends every message and reads them on the other side: the count and the payload checksum.
    void Run(int& delivered, uint64_t& checksum)
    {
        Bytes message(kMessageSize);
        Bytes buffer(2048);
        int sent = 0;
        uint8_t error = 0;
        for (int steps = 0; delivered < kMessages && steps < 200000; ++steps) {
            // Within the library's 1,024 outgoing message buffers, so that no send is refused.
            while (sent < kMessages && sent - delivered < 900) {
                FillMessage(message.data(), sent);
                error = 0;
                if (!library->Send(sender, connection, 0, message.data(), kMessageSize, error))
                    break;
                ++sent;
            }
            Step();
            ReceivedEvent event;
            for (;;) {
                error = 0;
                const int32_t type = library->ReceiveFromHost(receiver, event, buffer.data(), 2048, error);
                if (type == EventNothing)
                    break;
                if (type == EventData && error == ErrOk) {
                    ++delivered;
                    checksum = Mix(checksum, buffer.data(), static_cast<size_t>(event.receivedSize));
                }
            }
            while (library->ReceiveFromHost(sender, event, buffer.data(), 2048, error) != EventNothing)
                error = 0;
        }
    }

    // The recording socket passes each datagram on: the sender's to the receiver, the receiver's back.
    void Forward()
    {
        for (;;) {
            pollfd entry{m_Relay.handle, POLLIN, 0};
            if (poll(&entry, 1, 0) != 1)
                return;
            Bytes bytes(4096);
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            const int read = ReceiveFrom(*m_Relay.socket, bytes.data(), static_cast<int>(bytes.size()),
                                         reinterpret_cast<sockaddr*>(&from), &length);
            if (read <= 0)
                return;
            bytes.resize(static_cast<size_t>(read));
            const bool forward = from.sin_port != m_ReceiverAddress.sin_port;
            if (forward)
                m_SenderAddress = from;
            const sockaddr_in& to = forward ? m_ReceiverAddress : m_SenderAddress;
            SendTo(*m_Relay.socket, bytes.data(), read, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
            m_Wire->datagrams.push_back(bytes);
            m_Wire->forward.push_back(forward);
            m_Wire->checksum = Mix(m_Wire->checksum, bytes.data(), bytes.size());
        }
    }

    std::unique_ptr<TransportLibrary> library;
    int sender = -1;
    int receiver = -1;
    uint16_t connection = 0;
    int connected = 0;

private:
    struct Relay : Socket
    {
        static sockaddr_in Address(uint16_t port)
        {
            sockaddr_in address{};
            ResolveAddress("127.0.0.1", port, reinterpret_cast<sockaddr*>(&address), sizeof(address), kFamilyIPv4);
            return address;
        }
    };
    Wire* m_Wire;
    Relay m_Relay;
    sockaddr_in m_ReceiverAddress{};
    sockaddr_in m_SenderAddress{};
};

uint64_t ExpectedChecksum()
{
    uint64_t checksum = 0;
    Bytes message(kMessageSize);
    for (int sent = 0; sent < kMessages; ++sent) {
        FillMessage(message.data(), sent);
        checksum = Mix(checksum, message.data(), message.size());
    }
    return checksum;
}

Wire& RecordedWire()
{
    static Wire wire = [] {
        Wire recorded;
        Transfer transfer(&recorded);
        int delivered = 0;
        uint64_t checksum = 0;
        transfer.Run(delivered, checksum);
        return recorded;
    }();
    return wire;
}

void BM_Transport(benchmark::State& state)
{
    const uint64_t expected = ExpectedChecksum();
    for (auto _ : state) {
        state.PauseTiming();
        Transfer transfer(nullptr);
        state.ResumeTiming();
        int delivered = 0;
        uint64_t checksum = 0;
        transfer.Run(delivered, checksum);
        state.PauseTiming();
        CheckEqual(state, transfer.connected, 2, "both hosts connected");
        CheckEqual(state, delivered, kMessages, "messages delivered");
        CheckEqual(state, checksum, expected, "payload checksum");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
}

void BM_PlainSockets(benchmark::State& state)
{
    const Wire& wire = RecordedWire();
    Socket a, b;
    const sockaddr_in toA = a.Address();
    const sockaddr_in toB = b.Address();
    Bytes buffer(4096);
    for (auto _ : state) {
        uint64_t checksum = 0;
        size_t carried = 0;
        for (size_t i = 0; i < wire.datagrams.size(); ++i) {
            const Bytes& datagram = wire.datagrams[i];
            Socket& from = wire.forward[i] ? a : b;
            Socket& to = wire.forward[i] ? b : a;
            const sockaddr_in& address = wire.forward[i] ? toB : toA;
            SendTo(*from.socket, datagram.data(), static_cast<int>(datagram.size()),
                   reinterpret_cast<const sockaddr*>(&address), sizeof(address));
            sockaddr_in sender{};
            socklen_t length = sizeof(sender);
            int read = -1;
            while (read <= 0)
                read = ReceiveFrom(*to.socket, buffer.data(), static_cast<int>(buffer.size()),
                                   reinterpret_cast<sockaddr*>(&sender), &length);
            checksum = Mix(checksum, buffer.data(), static_cast<size_t>(read));
            ++carried;
        }
        state.PauseTiming();
        CheckEqual(state, carried, wire.datagrams.size(), "datagrams carried");
        CheckEqual(state, checksum, wire.checksum, "datagram checksum");
        CheckWork(state, !wire.datagrams.empty(), "the transfer was recorded");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
}

BENCHMARK(BM_Transport)->Name("TransportThroughput/Transport")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainSockets)->Name("TransportThroughput/PlainSockets")->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    SetTransportClockForTests(&ClockSeconds);
    std::printf("recorded %zu datagrams\n", RecordedWire().datagrams.size());
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nratio times: transport / plain sockets = %.2f (target at most 1.5)\n",
                    reporter.Ratio("TransportThroughput/Transport/iterations:1",
                                   "TransportThroughput/PlainSockets/iterations:1"));
    });
}
