// Four threads send 16-byte events while the owner dispatches them: the lock-free event queue against a
// mutex-guarded std::deque of the same records, each record dispatched through a map lookup and a handler call.
// The closing line prints the ratio of events per second (event queue / deque).

#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Threads/EventQueue.h"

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
    if (handler.m_Count != state.iterations() * kSenders * kEventsPerSender)
        state.SkipWithError("events were lost");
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
    if (handler.m_Count != state.iterations() * kSenders * kEventsPerSender)
        state.SkipWithError("events were lost");
    state.SetItemsProcessed(static_cast<int64_t>(handler.m_Count));
}

BENCHMARK(BM_EventQueueFourSenders)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_MutexDequeFourSenders)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// Keeps the median events per second of each benchmark for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end())
                m_Rates[run.run_name.function_name] = rate->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatio() const
    {
        auto ours = m_Rates.find("BM_EventQueueFourSenders");
        auto theirs = m_Rates.find("BM_MutexDequeFourSenders");
        if (ours == m_Rates.end() || theirs == m_Rates.end() || theirs->second <= 0.0)
            return;
        std::printf("4 senders, 16-byte events: event queue %.2f M/s, mutex deque %.2f M/s, ratio %.2f\n",
                    ours->second / 1e6, theirs->second / 1e6, ours->second / theirs->second);
    }

private:
    std::map<std::string, double> m_Rates;
};
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    benchmark::Shutdown();
    return 0;
}
