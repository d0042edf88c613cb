// Four threads send 16-byte events while the owner dispatches them: the lock-free event queue against a
// mutex-guarded std::deque of the same records, each record dispatched through a map lookup and a handler call.
// The closing line prints the ratio of events per second (event queue / deque).

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Threads/EventQueue.h"
#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int kSenders = 4;
constexpr uint64_t kEventsPerSender = 100000;
constexpr EventTypeId kBenchEvent = {0xB, 0xE, 0x7C, 0x4};

class CountingHandler : public EventHandler
{
public:
    void HandleEvent(const EventTypeId*, const void* payload) override
    {
        uint32_t word;
        std::memcpy(&word, payload, sizeof(word));
        m_Sum += word;
        ++m_Count;
    }
    void GetEventType(EventTypeId* type) const override { *type = kBenchEvent; }

    uint64_t m_Sum = 0;
    uint64_t m_Count = 0;
};

// Every event reached the handler with its payload: the senders' numbers summed, each sent by every sender.
void CheckDispatched(benchmark::State& state, const CountingHandler& handler)
{
    const uint64_t rounds = uint64_t(state.iterations());
    CheckEqual(state, handler.m_Count, rounds * kSenders * kEventsPerSender, "the events dispatched") &&
        CheckEqual(state, handler.m_Sum, rounds * kEventsPerSender * (kSenders * (kSenders - 1) / 2),
                   "the sum of the senders' numbers");
}

template <typename Send, typename Drain> void RunSenders(Send&& send, Drain&& drain)
{
    std::atomic<int> running{kSenders};
    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; ++sender)
        senders.emplace_back([&, sender] {
            uint32_t payload[4] = {static_cast<uint32_t>(sender), 0, 0, 0};
            for (uint64_t index = 0; index < kEventsPerSender; ++index) {
                payload[1] = static_cast<uint32_t>(index);
                send(payload);
            }
            running.fetch_sub(1, std::memory_order_release);
        });
    while (running.load(std::memory_order_acquire) > 0)
        drain();
    for (std::thread& sender : senders)
        sender.join();
    drain();
}

void BM_EventQueueFourSenders(benchmark::State& state)
{
    EventQueue queue(kGlobalEventRingSize);
    CountingHandler handler;
    queue.AddHandler(&handler);
    for (auto _ : state)
        RunSenders([&](const uint32_t* payload) { queue.SendEvent(kBenchEvent, payload, 16); },
                   [&] { queue.DispatchEvents(); });
    CheckDispatched(state, handler);
    state.SetItemsProcessed(static_cast<int64_t>(handler.m_Count));
    queue.RemoveHandler(&handler);
}

// The same records and dispatch work behind one lock.
struct DequeRecord
{
    uint32_t length;
    EventTypeId type;
    uint8_t payload[16];
};

void BM_MutexDequeFourSenders(benchmark::State& state)
{
    std::mutex lock;
    std::deque<DequeRecord> records;
    std::map<EventTypeId, EventHandler*> handlers;
    CountingHandler handler;
    handlers[kBenchEvent] = &handler;
    for (auto _ : state)
        RunSenders(
            [&](const uint32_t* payload) {
                DequeRecord record{16 + 16, kBenchEvent, {}};
                std::memcpy(record.payload, payload, 16);
                std::lock_guard<std::mutex> guard(lock);
                records.push_back(record);
            },
            [&] {
                for (;;) {
                    DequeRecord record;
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        if (records.empty())
                            return;
                        record = records.front();
                        records.pop_front();
                    }
                    auto found = handlers.find(record.type);
                    if (found != handlers.end())
                        found->second->HandleEvent(&record.type, record.payload);
                }
            });
    CheckDispatched(state, handler);
    state.SetItemsProcessed(static_cast<int64_t>(handler.m_Count));
}

BENCHMARK(BM_EventQueueFourSenders)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutexDequeFourSenders)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    // Both sides dispatch the same events, so the time ratio is the inverse of the rate ratio.
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        const double queue = reporter.TimeOf("BM_EventQueueFourSenders/real_time");
        const double deque = reporter.TimeOf("BM_MutexDequeFourSenders/real_time");
        if (queue > 0.0 && deque > 0.0)
            std::printf("\n4 senders, 16-byte events: event queue %.2f M/s, mutex deque %.2f M/s, ratio %.2f\n",
                        kSenders * kEventsPerSender / (queue * 1e3), kSenders * kEventsPerSender / (deque * 1e3),
                        deque / queue);
    });
}
