// The transport's two threads: the queues and pools they share, and the network thread that comes and goes with
// the library and reads the sockets of the hosts handed to it.
#include "Runtime/Network/Transport/BufferPool.h"
#include "Runtime/Network/Transport/EventQueue.h"
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/PacketFormats.h"
#include "Runtime/Network/Transport/TransportLibrary.h"
#include "Runtime/Network/Transport/TransportReactor.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace transport_thread_tests {

using namespace onet;

int CountThreadsNamed(const std::string& name)
{
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        count += line == name ? 1 : 0;
    }
    closedir(tasks);
    return count;
}

// Waits for a condition that another thread makes true; the bound only ends a broken run.
template <typename Condition> bool Eventually(Condition condition)
{
    for (int i = 0; i < 20000000; ++i) {
        if (condition())
            return true;
        std::this_thread::yield();
    }
    return false;
}

TEST(TransportThreads, QueueCarriesAMillionPointersInOrder)
{
    constexpr uintptr_t kCount = 1000000;
    EventQueue<void> queue(16);
    std::thread producer([&] {
        for (uintptr_t i = 1; i <= kCount; ++i) {
            while (!queue.Push(reinterpret_cast<void*>(i))) {
            }
        }
    });
    uintptr_t expected = 1;
    bool inOrder = true;
    while (expected <= kCount) {
        void* value = queue.Pop();
        if (!value) {
            std::this_thread::yield();
            continue;
        }
        inOrder = inOrder && reinterpret_cast<uintptr_t>(value) == expected;
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.Pop(), nullptr);
}

TEST(TransportThreads, ChainQueueCarriesChainsInOrderToAConsumerThatReusesEachValue)
{
    struct Item
    {
        Item* link;
        uint32_t value;
    };
    constexpr uint32_t kCount = 200000;
    std::vector<Item> items(kCount + 1);
    Item& stale = items[kCount];
    stale.value = 0;
    EventChainQueue<Item> queue(16);
    std::thread producer([&] {
        // Chains of 1 to 8 values, each value's number its place in the order.
        for (uint32_t i = 0; i < kCount;) {
            const uint32_t length = std::min<uint32_t>(1 + i % 8, kCount - i);
            for (uint32_t k = 0; k < length; ++k) {
                items[i + k].value = i + k + 1;
                items[i + k].link = k + 1 < length ? &items[i + k + 1] : nullptr;
            }
            while (!queue.PushChain(&items[i], &items[i + length - 1], length)) {
            }
            i += length;
        }
    });
    uint32_t expected = 1;
    bool inOrder = true;
    bool countNeverBelowZero = true;
    while (expected <= kCount) {
        countNeverBelowZero = countNeverBelowZero && queue.Count() >= 0;
        Item* item = queue.Pop();
        if (!item) {
            std::this_thread::yield();
            continue;
        }
        inOrder = inOrder && item->value == expected;
        // The value is reused at once, as a released event is: a later take must not follow its old link.
        item->link = &stale;
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(countNeverBelowZero);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.Pop(), nullptr);
}

TEST(TransportThreads, PoolsStopAtTheirLimitAndTakeBackWhatAnotherThreadGives)
{
    BufferPool pool("TestBus", 100 + kPacketBufferOverhead, 3);
    PacketBuffer* buffers[3];
    for (PacketBuffer*& buffer : buffers) {
        buffer = TakePacketBuffer(pool);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->capacity, 100);
        // 100 plus the header is no multiple of 8: each block must still start aligned for the header.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % alignof(PacketBuffer), 0u);
    }
    EXPECT_EQ(TakePacketBuffer(pool), nullptr);
    EXPECT_EQ(pool.CountInUse(), 3u);

    // A second reference keeps a buffer out; the last release, on another thread, gives it back.
    buffers[0]->Retain();
    std::thread other([&] {
        for (PacketBuffer* buffer : buffers)
            buffer->Release();
    });
    other.join();
    EXPECT_EQ(pool.CountInUse(), 1u);
    buffers[0]->Release();
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(TakePacketBuffer(pool), nullptr);
    EXPECT_EQ(TakePacketBuffer(pool), nullptr);

    BufferPool empty("EmptyBus", sizeof(TransportEvent), 0);
    EXPECT_EQ(empty.Take(), nullptr);
    // Bubbles hold at least 1024 blocks.
    EXPECT_EQ(BufferPool::BubbleSizeFor(36, 0), (1024u * 36 / 4096 + 1) * 4096);
    EXPECT_EQ(BufferPool::BubbleSizeFor(2152, 2048), (2048u * 2152 / 4096 + 1) * 4096);
}

TEST(TransportThreads, NetworkThreadStartsAndStopsWithTheLibrary)
{
    ASSERT_EQ(CountThreadsNamed("ONET"), 0);
    InitTransport(nullptr);
    ASSERT_NE(GetTransportLibrary(), nullptr);
    EXPECT_TRUE(GetTransportLibrary()->IsStarted());
    EXPECT_EQ(GetTransportLibrary()->GetMaxPacketSize(), 2000);
    EXPECT_EQ(GetPlayerLoopCallbacks().TransportUpdate, &TransportFrameUpdate);
    EXPECT_TRUE(Eventually([] { return CountThreadsNamed("ONET") == 1; }));
    // A second Init keeps the running library.
    TransportLibrary* first = GetTransportLibrary();
    InitTransport(nullptr);
    EXPECT_EQ(GetTransportLibrary(), first);
    ShutdownTransport();
    EXPECT_EQ(GetTransportLibrary(), nullptr);
    EXPECT_EQ(GetPlayerLoopCallbacks().TransportUpdate, nullptr);
    EXPECT_EQ(CountThreadsNamed("ONET"), 0);

    GlobalConfig polled;
    polled.InitReactorModel(2);
    InitTransport(&polled);
    EXPECT_FALSE(GetTransportLibrary()->GetReactor().HasThread());
    EXPECT_EQ(CountThreadsNamed("ONET"), 0);
    ShutdownTransport();
}

// A host with one connected slot on 127.0.0.1 and a plain socket that sends it a user packet.
struct LoopbackHost
{
    LoopbackHost(TransportLibrary& library)
        : host(Topology(), 0, 5, &library.GetIncomingCounter(), library.GetMaxPacketSize(), 0)
    {
        EXPECT_TRUE(host.OpenSocket("127.0.0.1", 0));
        host.GetSlot(1).state.store(kSlotReported);
        host.HostState().store(kHostAdding);
    }

    static HostTopology Topology()
    {
        ConnectionConfig config;
        config.AddChannel(0);
        return HostTopology(config, 2);
    }

    void SendMessage(uint16_t packetId)
    {
        uint8_t packet[16];
        const uint8_t token[2] = {0, 0};
        size_t size = WriteUserHeader(packet, 1, packetId, token, 0, 0, 0);
        size += WriteMessageHeader(packet + size, 0, 0, 5, false, 0, 0, 0, 0, 0);
        packet[size++] = 0xA1;
        packet[size++] = 0xB2;
        sockaddr_storage to{};
        const int length = ResolveAddress("127.0.0.1", LocalPort(host.GetSocket()->GetHandle()),
                                          reinterpret_cast<sockaddr*>(&to), sizeof(to), kFamilyIPv4);
        EXPECT_TRUE(SendTo(sender, packet, static_cast<int>(size), reinterpret_cast<sockaddr*>(&to),
                           static_cast<socklen_t>(length)));
    }

    HostEngine host;
    UdpSocket sender;
};

TEST(TransportThreads, HandedOverHostIsReadByTheNetworkThread)
{
    for (uint8_t model : {0, 1}) {
        GlobalConfig config;
        config.InitReactorModel(model);
        config.InitThreadAwakeTimeout(1);
        TransportLibrary library(config);
        LoopbackHost loopback(library);
        TransportReactor& reactor = library.GetReactor();
        ASSERT_TRUE(reactor.HandOff(&loopback.host));
        reactor.Wake();
        HostEngine* done = nullptr;
        ASSERT_TRUE(Eventually([&] { return (done = reactor.TakeDone()) != nullptr; })) << int(model);
        EXPECT_EQ(done, &loopback.host);
        loopback.host.HostState().store(kHostActive);

        loopback.SendMessage(1);
        TransportEvent* event = nullptr;
        ASSERT_TRUE(Eventually([&] { return (event = loopback.host.GetReceived().Pop()) != nullptr; })) << int(model);
        EXPECT_EQ(event->length, 2);
        EXPECT_EQ(event->data[1], 0xB2);
        loopback.host.ReleaseEvent(event);
        EXPECT_TRUE(Eventually([&] { return library.GetIncomingCounter().load() == 1; }));

        // Removal: the thread closes the socket and gives the host back.
        loopback.host.HostState().store(kHostRemoving);
        ASSERT_TRUE(reactor.HandOff(&loopback.host));
        reactor.Wake();
        ASSERT_TRUE(Eventually([&] { return reactor.TakeDone() != nullptr; }));
        reactor.Stop();
        EXPECT_EQ(loopback.host.GetSocket(), nullptr);
    }
}

TEST(TransportThreads, PolledModelStepsOnceAFrame)
{
    GlobalConfig config;
    config.InitReactorModel(2);
    InitTransport(&config);
    TransportLibrary& library = *GetTransportLibrary();
    LoopbackHost loopback(library);
    ASSERT_TRUE(library.GetReactor().HandOff(&loopback.host));
    loopback.SendMessage(1);
    pollfd entry{loopback.host.GetSocket()->GetHandle(), POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 10000), 1);
    EXPECT_EQ(loopback.host.GetReceived().Pop(), nullptr);
    // One frame hands the host over and reads its socket.
    GetPlayerLoopCallbacks().TransportUpdate();
    EXPECT_EQ(library.GetReactor().TakeDone(), &loopback.host);
    TransportEvent* event = loopback.host.GetReceived().Pop();
    ASSERT_NE(event, nullptr);
    loopback.host.ReleaseEvent(event);
    ShutdownTransport();
}

} // namespace transport_thread_tests

namespace transport_thread_tests {

// The script side's slot changes and reads race the network thread's handshake, pings and close.
TEST(TransportThreads, HostsConnectAndDisconnectWhileTheNetworkThreadRuns)
{
    for (uint8_t model : {0, 1}) {
        GlobalConfig global;
        global.InitReactorModel(model);
        global.InitThreadAwakeTimeout(1);
        TransportLibrary library(global);
        ConnectionConfig config;
        config.AddChannel(0);
        const int a = library.AddHost(HostTopology(config, 4), "127.0.0.1", 0, 0, 0);
        const int b = library.AddHost(HostTopology(config, 4), "127.0.0.1", 0, 0, 0);
        ASSERT_EQ(a, 0);
        ASSERT_EQ(b, 1);
        uint8_t error = 0;
        ReceivedEvent event;
        // Both hosts become active before the connect is asked.
        ASSERT_TRUE(Eventually([&] {
            library.Receive(event, nullptr, 0, error);
            return library.GetHost(a)->HostState().load() == kHostActive &&
                   library.GetHost(b)->HostState().load() == kHostActive;
        })) << int(model);
        const uint16_t port = LocalPort(library.GetHost(a)->GetSocket()->GetHandle());
        const uint16_t id = library.Connect(b, "127.0.0.1", port, 0, error);
        ASSERT_NE(id, 0);

        // Events of both hosts, in whatever order they come.
        auto await = [&](int32_t wanted, int count) {
            std::vector<int> hosts;
            Eventually([&] {
                error = 0;
                if (library.Receive(event, nullptr, 0, error) == wanted) {
                    EXPECT_EQ(error, ErrOk);
                    hosts.push_back(event.hostId);
                }
                return static_cast<int>(hosts.size()) == count;
            });
            std::sort(hosts.begin(), hosts.end());
            return hosts;
        };
        EXPECT_EQ(await(EventConnect, 2), (std::vector<int>{a, b})) << int(model);
        library.GetCurrentRtt(b, id, error);
        EXPECT_EQ(error, ErrOk);
        EXPECT_TRUE(library.Disconnect(b, id, error));
        EXPECT_EQ(await(EventDisconnect, 2), (std::vector<int>{a, b})) << int(model);

        EXPECT_TRUE(library.RemoveHost(a));
        EXPECT_TRUE(Eventually([&] {
            library.Receive(event, nullptr, 0, error);
            return library.GetHost(a) == nullptr;
        }));
    }
}

} // namespace transport_thread_tests
