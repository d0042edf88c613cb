#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Threads/EventQueue.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr EventTypeId kNumberEvent = {1, 2, 3, 4};
constexpr EventTypeId kOtherEvent = {1, 2, 3, 5};

// Records every event it takes as (name, first payload word).
class RecordingHandler : public EventHandler
{
public:
    RecordingHandler(std::vector<std::string>& log, const char* name, EventTypeId type = kNumberEvent)
        : m_Log(log), m_Name(name), m_Type(type)
    {
    }
    void HandleEvent(const EventTypeId*, const void* payload) override
    {
        uint32_t value;
        std::memcpy(&value, payload, sizeof(value));
        m_Log.push_back(m_Name + " " + std::to_string(value));
        if (m_OnEvent)
            m_OnEvent();
    }
    void GetEventType(EventTypeId* type) const override { *type = m_Type; }
    EventHandler* GetFinalHandler() override { return m_Final; }

    std::vector<std::string>& m_Log;
    std::string m_Name;
    EventTypeId m_Type;
    EventHandler* m_Final = nullptr;
    std::function<void()> m_OnEvent;
};

void SendNumber(EventQueue& queue, uint32_t value, EventTypeId type = kNumberEvent)
{
    queue.SendEvent(type, &value, sizeof(value));
}

void SendHandlerEvent(EventQueue& queue, const EventTypeId& type, EventHandler* handler)
{
    queue.SendEvent(type, &handler, sizeof(handler));
}

using Log = std::vector<std::string>;
} // namespace

TEST(EventRingBuffer, RecordsAreReadInReservationOrderWhenALaterWriterCommitsFirst)
{
    EventRingBuffer ring(256);
    const uint32_t first = 1, second = 2, third = 3;
    uint8_t* earlier = ring.Reserve(sizeof(uint32_t));
    uint8_t* later = ring.Reserve(sizeof(uint32_t));
    ASSERT_NE(earlier, nullptr);
    ASSERT_NE(later, nullptr);

    uint8_t record[16];
    ring.Commit(later, &second, 0, sizeof(second));
    EXPECT_FALSE(ring.Read(record)) << "the later record waits for the earlier one";

    // The earlier writer commits from another thread; both records then arrive in reservation order.
    std::thread earlierWriter([&] { ring.Commit(earlier, &first, 0, sizeof(first)); });
    earlierWriter.join();
    uint32_t value;
    ASSERT_TRUE(ring.Read(record));
    std::memcpy(&value, record, sizeof(value));
    EXPECT_EQ(value, first);
    ASSERT_TRUE(ring.Read(record));
    std::memcpy(&value, record, sizeof(value));
    EXPECT_EQ(value, second);
    EXPECT_FALSE(ring.Read(record));

    // A record reserved but not committed holds back nothing else once it commits.
    uint8_t* pending = ring.Reserve(sizeof(uint32_t));
    EXPECT_FALSE(ring.Read(record));
    ring.Commit(pending, &third, 0, sizeof(third));
    ASSERT_TRUE(ring.Read(record));
    std::memcpy(&value, record, sizeof(value));
    EXPECT_EQ(value, third);
}

TEST(EventRingBuffer, RefusesRecordsThatWouldReachTheReadPosition)
{
    EventRingBuffer ring(64);
    // 20-byte records take 24 bytes: two fit, a third would reach the read position at 0.
    ASSERT_NE(ring.Reserve(20), nullptr);
    ASSERT_NE(ring.Reserve(20), nullptr);
    EXPECT_EQ(ring.Reserve(20), nullptr);
    EXPECT_NE(ring.Reserve(8), nullptr) << "12 bytes still fit before the end";
    EXPECT_EQ(ring.Reserve(0), nullptr) << "a record never makes the ring completely full";
    EXPECT_EQ(ring.Reserve(ring.GetLargestRecord() + 1), nullptr);
}

TEST(EventRingBuffer, TakesItsBufferWithTheFirstReservationWhicheverThreadsRaceForIt)
{
    EventRingBuffer ring(256);
    EXPECT_FALSE(ring.HasBuffer()) << "a ring nobody writes to takes no memory";
    uint8_t record[256];
    EXPECT_FALSE(ring.Read(record));
    EXPECT_EQ(ring.GetLargestRecord(), 248u);

    // Writers that all find the ring without a buffer share the one that goes in first.
    constexpr uint32_t kWriters = 8;
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    for (uint32_t value = 1; value <= kWriters; ++value)
        writers.emplace_back([&, value] {
            while (!go.load())
                std::this_thread::yield();
            uint8_t* reserved = ring.Reserve(sizeof(value));
            ASSERT_NE(reserved, nullptr);
            ring.Commit(reserved, &value, 0, sizeof(value));
        });
    go.store(true);
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_TRUE(ring.HasBuffer());
    uint32_t seen = 0;
    while (ring.Read(record)) {
        uint32_t value;
        std::memcpy(&value, record, sizeof(value));
        ASSERT_GE(value, 1u);
        ASSERT_LE(value, kWriters);
        seen |= 1u << value;
    }
    EXPECT_EQ(seen, ((1u << kWriters) - 1) << 1) << "every writer's record arrives once";
}

class EventQueueTest : public testing::Test
{
protected:
    Log m_Log;
};

TEST_F(EventQueueTest, HandlersRunLastAddedFirstThenTheFinalHandler)
{
    EventQueue queue(4096);
    RecordingHandler first(m_Log, "first"), second(m_Log, "second"), final(m_Log, "final");
    RecordingHandler other(m_Log, "other", kOtherEvent);
    first.m_Final = &final;
    queue.AddHandler(&first);
    queue.AddHandler(&second);
    queue.AddHandler(&other);
    SendNumber(queue, 7);
    SendNumber(queue, 8, kOtherEvent);
    SendNumber(queue, 9, EventTypeId{9, 9, 9, 9});
    EXPECT_EQ(m_Log, Log{}) << "nothing runs before the dispatch";
    queue.DispatchEvents();
    EXPECT_EQ(m_Log, (Log{"second 7", "first 7", "final 7", "other 8"}));
}

TEST_F(EventQueueTest, RemovalDuringDispatchSkipsOnlyTheRemovedHandler)
{
    EventQueue queue(4096);
    RecordingHandler last(m_Log, "last"), victim(m_Log, "victim"), self(m_Log, "self"), remover(m_Log, "remover");
    queue.AddHandler(&last);
    queue.AddHandler(&self);
    queue.AddHandler(&victim);
    queue.AddHandler(&remover);
    // Order: remover, victim, self, last. The remover takes out the victim right after it; self leaves during its
    // own call.
    remover.m_OnEvent = [&] { queue.RemoveHandler(&victim); };
    self.m_OnEvent = [&] { queue.RemoveHandler(&self); };
    SendNumber(queue, 1);
    SendNumber(queue, 2);
    queue.DispatchEvents();
    EXPECT_EQ(m_Log, (Log{"remover 1", "self 1", "last 1", "remover 2", "last 2"}));
}

TEST_F(EventQueueTest, HandlerEventsFromAWorkerApplyFromTheFollowingEvents)
{
    EventQueue queue(4096);
    RecordingHandler handler(m_Log, "handler");
    std::thread worker([&] {
        SendNumber(queue, 1);
        SendHandlerEvent(queue, kAddHandlerEventType, &handler);
        SendNumber(queue, 2);
        SendHandlerEvent(queue, kRemoveHandlerEventType, &handler);
        SendNumber(queue, 3);
    });
    worker.join();
    queue.DispatchEvents();
    EXPECT_EQ(m_Log, Log{"handler 2"});
}

TEST_F(EventQueueTest, EmptyPayloadIsATwentyByteRecord)
{
    EventQueue queue(4096);
    RecordingHandler handler(m_Log, "handler");
    queue.AddHandler(&handler);
    SendNumber(queue, 5);
    queue.DispatchEvents();
    const uint64_t before = queue.GetRingBuffer().GetReservePosition();
    queue.SendEvent(kNumberEvent, nullptr, 0);
    EXPECT_EQ(queue.GetRingBuffer().GetReservePosition() - before, 20u);
    queue.DispatchEvents();
    // The payload points into the dispatch buffer, where the previous payload's bytes still are.
    EXPECT_EQ(m_Log, (Log{"handler 5", "handler 5"}));
}

TEST_F(EventQueueTest, PayloadsAboveTheLimitAreRefused)
{
    EventQueue queue(64 * 1024);
    RecordingHandler handler(m_Log, "handler");
    queue.AddHandler(&handler);
    std::vector<uint8_t> payload(kMaxEventPayloadSize + 1, 0);
    struct Case
    {
        size_t size;
        bool accepted;
    };
    for (const Case& c :
         {Case{kMaxEventPayloadSize, true}, Case{kMaxEventPayloadSize + 1, false}, Case{size_t(1) << 40, false}}) {
        const uint64_t before = queue.GetRingBuffer().GetReservePosition();
        ReportCapture capture;
        queue.SendEvent(kNumberEvent, payload.data(), c.size);
        const bool stored = queue.GetRingBuffer().GetReservePosition() != before;
        EXPECT_EQ(stored, c.accepted) << c.size;
        EXPECT_EQ(capture.Contains("above the limit of 8196 bytes"), !c.accepted) << c.size;
    }
    queue.DispatchEvents();
    EXPECT_EQ(m_Log.size(), 1u);
}

TEST_F(EventQueueTest, RecordCrossingTheRingEndArrivesIntact)
{
    EventQueue queue(64);
    std::vector<std::vector<uint8_t>> received;
    struct BytesHandler : EventHandler
    {
        explicit BytesHandler(std::vector<std::vector<uint8_t>>& out) : m_Out(out) {}
        void HandleEvent(const EventTypeId*, const void* payload) override
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(payload);
            m_Out.emplace_back(bytes, bytes + 19);
        }
        void GetEventType(EventTypeId* type) const override { *type = kNumberEvent; }
        std::vector<std::vector<uint8_t>>& m_Out;
    } handler(received);
    queue.AddHandler(&handler);
    // 19-byte payloads take 40 bytes of the 64-byte ring, so the second record wraps.
    std::vector<std::vector<uint8_t>> sent;
    for (uint8_t round = 0; round < 3; ++round) {
        std::vector<uint8_t> payload(19);
        for (size_t index = 0; index < payload.size(); ++index)
            payload[index] = static_cast<uint8_t>(round * 32 + index);
        queue.SendEvent(kNumberEvent, payload.data(), payload.size());
        sent.push_back(payload);
        queue.DispatchEvents();
    }
    EXPECT_EQ(received, sent);
}

TEST_F(EventQueueTest, OwnerSendingIntoAFullRingDispatchesFirst)
{
    EventQueue queue(128);
    RecordingHandler handler(m_Log, "handler");
    queue.AddHandler(&handler);
    // Each 4-byte event takes 24 bytes: five fit in 128 bytes, the sixth needs the pending ones dispatched.
    for (uint32_t value = 1; value <= 5; ++value)
        SendNumber(queue, value);
    EXPECT_EQ(m_Log, Log{});
    SendNumber(queue, 6);
    EXPECT_EQ(m_Log, (Log{"handler 1", "handler 2", "handler 3", "handler 4", "handler 5"}));
    queue.DispatchEvents();
    EXPECT_EQ(m_Log.back(), "handler 6");
}

TEST_F(EventQueueTest, EventsOfFourSendersArriveCompleteAndInEachSendersOrder)
{
    // A small ring, so that senders also find it full and wait for the owner.
    EventQueue queue(1024);
    constexpr int kSenders = 4;
    constexpr uint32_t kEventsPerSender = 4000;
    std::vector<uint32_t> lastSeen(kSenders, 0);
    uint32_t received = 0, outOfOrder = 0;
    struct OrderHandler : EventHandler
    {
        void HandleEvent(const EventTypeId*, const void* payload) override
        {
            uint32_t words[4];
            std::memcpy(words, payload, sizeof(words));
            const uint32_t sender = words[0], sequence = words[1];
            if (sequence != (*lastSeen)[sender] + 1 || words[2] != sequence * 3 || words[3] != ~sequence)
                ++*outOfOrder;
            (*lastSeen)[sender] = sequence;
            ++*received;
        }
        void GetEventType(EventTypeId* type) const override { *type = kNumberEvent; }
        std::vector<uint32_t>* lastSeen;
        uint32_t* received;
        uint32_t* outOfOrder;
    } handler;
    handler.lastSeen = &lastSeen;
    handler.received = &received;
    handler.outOfOrder = &outOfOrder;
    queue.AddHandler(&handler);

    std::atomic<int> running{kSenders};
    std::vector<std::thread> senders;
    for (uint32_t sender = 0; sender < kSenders; ++sender)
        senders.emplace_back([&, sender] {
            for (uint32_t sequence = 1; sequence <= kEventsPerSender; ++sequence) {
                const uint32_t words[4] = {sender, sequence, sequence * 3, ~sequence};
                queue.SendEvent(kNumberEvent, words, sizeof(words));
            }
            --running;
        });
    while (running.load() > 0)
        queue.DispatchEvents();
    for (std::thread& sender : senders)
        sender.join();
    queue.DispatchEvents();
    EXPECT_EQ(received, kSenders * kEventsPerSender);
    EXPECT_EQ(outOfOrder, 0u);
}

TEST(GlobalEventQueue, IsRegisteredUnderItsIdentifierWhileItExists)
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    ASSERT_EQ(GetGlobalEventQueue(), nullptr);
    CreateGlobalEventQueue(kMemPermanent);
    EventQueue* queue = GetGlobalEventQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(registry->GetInterface(kGlobalEventQueueInterfaceGUID), queue);
    EXPECT_EQ(queue->GetRingBuffer().GetSize(), 4u * 1024 * 1024);
    CreateGlobalEventQueue(kMemPermanent);
    EXPECT_EQ(GetGlobalEventQueue(), queue) << "a second creation keeps the queue";

    DestroyGlobalEventQueue();
    EXPECT_EQ(GetGlobalEventQueue(), nullptr);
    EXPECT_EQ(registry->GetInterface(kGlobalEventQueueInterfaceGUID), nullptr);
}

TEST(GlobalEventQueue, TakesItsRingWithTheFirstEventNotAtCreation)
{
    ASSERT_EQ(GetGlobalEventQueue(), nullptr);
    CreateGlobalEventQueue(kMemPermanent);
    EventQueue* queue = GetGlobalEventQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_FALSE(queue->GetRingBuffer().HasBuffer());
    Log log;
    RecordingHandler handler(log, "first");
    queue->AddHandler(&handler);
    SendNumber(*queue, 7);
    EXPECT_TRUE(queue->GetRingBuffer().HasBuffer());
    queue->DispatchEvents();
    EXPECT_EQ(log, Log{"first 7"});
    queue->RemoveHandler(&handler);
    DestroyGlobalEventQueue();
}
