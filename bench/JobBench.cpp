// Per-job overhead of the job system and a parallel loop over 1,000,000 small items, each against oneTBB on
// the same work; the closing lines print the ratios of the medians (job system time / oneTBB time). Single jobs
// are judged on the paired line, whose two sides are timed back to back in every round. The bare rows are
// floors measured in the same run: the same work handed over without the job system.

#include "Runtime/Foundation/Jobs/JobRangeSplit.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Threads/AtomicQueue.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Runtime/Foundation/Threads/Semaphore.h"

#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr int kEmptyJobs = 10000;
constexpr int kItems = 1000000;
// Smallest slice worth a job of its own: a few microseconds of work per batch.
constexpr int kMinimumItemsPerBatch = 4096;

// The empty jobs' and tasks' calls, counted on a line per thread so that counting shares nothing: each side's
// evidence that every job ran. A thread takes its slot on its first call.
struct alignas(64) CallSlot
{
    std::atomic<int64_t> calls{0};
};
constexpr int kCallSlots = 256;
CallSlot g_CallSlots[kCallSlots];
std::atomic<int> g_NextCallSlot{0};

inline void CountCall()
{
    thread_local CallSlot& slot = g_CallSlots[g_NextCallSlot.fetch_add(1) % kCallSlots];
    slot.calls.store(slot.calls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// The calls counted since the last take (every job waited for, so every count is in).
int64_t TakeCalls()
{
    int64_t calls = 0;
    for (CallSlot& slot : g_CallSlots)
        calls += slot.calls.exchange(0, std::memory_order_acq_rel);
    return calls;
}

void CheckCalls(benchmark::State& state, int64_t perIteration)
{
    CheckEqual(state, TakeCalls(), int64_t(state.iterations()) * perIteration, "the empty jobs run");
}

void EmptyJob(void*)
{
    CountCall();
}
void EmptyRangeJob(void*, unsigned int)
{
    CountCall();
}

// Single jobs, each with its own ticket, then one wait per ticket.
void BM_JobSystemEmptySingleJobs(benchmark::State& state)
{
    std::vector<JobTicket> tickets(kEmptyJobs);
    TakeCalls();
    for (auto _ : state) {
        for (JobTicket& ticket : tickets)
            SubmitJob(ticket, &EmptyJob, nullptr);
        for (JobTicket& ticket : tickets)
            WaitForJobTicket(ticket);
    }
    CheckCalls(state, kEmptyJobs);
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}
BENCHMARK(BM_JobSystemEmptySingleJobs)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TbbEmptySingleTasks(benchmark::State& state)
{
    tbb::task_group group;
    TakeCalls();
    for (auto _ : state) {
        for (int index = 0; index < kEmptyJobs; ++index)
            group.run([] { CountCall(); });
        group.wait();
    }
    CheckCalls(state, kEmptyJobs);
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}
BENCHMARK(BM_TbbEmptySingleTasks)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The figure single jobs are judged on. Other load on the machine comes and goes over seconds, so two
// benchmarks measured apart can see different machines; here every round times the job system and oneTBB
// back to back over the same number of batches (alternating which goes first) and keeps the ratio of the
// pair. The reported ratio is the median over the rounds, the times are the sides' medians per batch.
constexpr int kPairedRounds = 15;
constexpr int kBatchesPerRound = 8;

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double TimeJobSystemBatches(std::vector<JobTicket>& tickets)
{
    const auto start = std::chrono::steady_clock::now();
    for (int batch = 0; batch < kBatchesPerRound; ++batch) {
        for (JobTicket& ticket : tickets)
            SubmitJob(ticket, &EmptyJob, nullptr);
        for (JobTicket& ticket : tickets)
            WaitForJobTicket(ticket);
    }
    return SecondsSince(start);
}

double TimeTbbBatches(tbb::task_group& group)
{
    const auto start = std::chrono::steady_clock::now();
    for (int batch = 0; batch < kBatchesPerRound; ++batch) {
        for (int index = 0; index < kEmptyJobs; ++index)
            group.run([] { CountCall(); });
        group.wait();
    }
    return SecondsSince(start);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_EmptySingleJobsPaired(benchmark::State& state)
{
    std::vector<JobTicket> tickets(kEmptyJobs);
    tbb::task_group group;
    std::vector<double> ours, theirs, ratios;
    TakeCalls();
    for (auto _ : state) {
        double oursTime, theirsTime;
        if (state.iterations() % 2 == 0) {
            oursTime = TimeJobSystemBatches(tickets);
            theirsTime = TimeTbbBatches(group);
        } else {
            theirsTime = TimeTbbBatches(group);
            oursTime = TimeJobSystemBatches(tickets);
        }
        ours.push_back(oursTime / kBatchesPerRound);
        theirs.push_back(theirsTime / kBatchesPerRound);
        ratios.push_back(oursTime / theirsTime);
    }
    CheckCalls(state, 2 * kBatchesPerRound * kEmptyJobs);
    state.counters["ratio"] = Median(ratios);
    state.counters["job_system_us"] = Median(ours) * 1e6;
    state.counters["oneTBB_us"] = Median(theirs) * 1e6;
}
BENCHMARK(BM_EmptySingleJobsPaired)->Iterations(kPairedRounds)->Unit(benchmark::kMillisecond);

// The floor under single jobs: the bare hand-off of the same number of empty items from this thread to as many
// threads as the job system has workers, through the job system's queue, each item counted once done. No
// bundle, ticket, pool or wake-up: only the queue and one count per item.
struct HandOff
{
    AtomicQueue* queue = CreateAtomicQueue();
    std::vector<std::atomic<AtomicQueueNode*>> returned = std::vector<std::atomic<AtomicQueueNode*>>(kEmptyJobs);
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};

    void Consume()
    {
        while (!stop.load(std::memory_order_relaxed)) {
            if (AtomicQueueNode* node = queue->Dequeue())
                returned[done.fetch_add(1, std::memory_order_acq_rel)].store(node, std::memory_order_release);
            else
                CpuPause();
        }
    }
};

void BM_BareQueueHandOff(benchmark::State& state)
{
    HandOff handOff;
    std::vector<AtomicQueueNode*> nodes(kEmptyJobs);
    for (AtomicQueueNode*& node : nodes)
        node = AllocateAtomicQueueNode();
    std::vector<std::thread> consumers;
    for (unsigned int index = 0; index < GetJobWorkerCount(); ++index)
        consumers.emplace_back([&handOff] { handOff.Consume(); });
    for (auto _ : state) {
        handOff.done.store(0, std::memory_order_relaxed);
        for (AtomicQueueNode* node : nodes)
            handOff.queue->Enqueue(node);
        while (handOff.done.load(std::memory_order_acquire) < kEmptyJobs)
            CpuPause();
        for (int index = 0; index < kEmptyJobs; ++index) {
            while (!(nodes[index] = handOff.returned[index].exchange(nullptr, std::memory_order_acquire)))
                CpuPause();
        }
    }
    handOff.stop.store(true);
    for (std::thread& consumer : consumers)
        consumer.join();
    CheckWork(state,
              handOff.done.load() == kEmptyJobs && std::all_of(nodes.begin(), nodes.end(), [](auto* n) { return n; }),
              "every item of the last run came back");
    // The queue keeps one node as its dummy and frees it; one of ours is left over instead.
    for (AtomicQueueNode* node : nodes) {
        if (node)
            FreeAtomicQueueNode(node);
    }
    DestroyAtomicQueue(handOff.queue);
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}
BENCHMARK(BM_BareQueueHandOff)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor of any first-in first-out hand-off from one submitting thread: a ring the submitter alone fills,
// each slot claimed by one consumer with one compare-exchange of the shared read index, a completion word per
// item (the item's own line, which the submitter filled) written by its consumer and read back by the submitter, as a
// ticket would be. Nothing else: no bundle, pool, dependency or wake-up.
struct RingItem
{
    alignas(64) std::atomic<uint32_t> done{0};
    std::atomic<uint32_t> job{0};

    void Fill(uint32_t generation) { job.store(generation, std::memory_order_relaxed); }
    void Finish() { done.store(job.load(std::memory_order_relaxed), std::memory_order_release); }
    uint32_t Done() const { return done.load(std::memory_order_acquire); }
};

// The same hand-off where each item also owns the records a single job is made of, each on a line of its own
// and written by both sides as the job system writes them: the bundle (filled by the submitter, started and
// completed by the consumer), its job node (filled by the submitter, given back by the consumer) and its queue
// node (filled by the submitter, written by the dequeuing consumer). Slots are reused every run, as pooled
// records are, so the submitter takes back lines the consumers wrote last. Still no pool, ticket, dependency
// or wake-up: the floor of any hand-off that keeps a pooled bundle, job node and queue node per job.
struct RecordRingItem
{
    struct alignas(64) Line
    {
        std::atomic<uintptr_t> word{0};
    };
    RingItem ticket;
    Line node;
    Line queueNode;

    void Fill(uint32_t generation)
    {
        node.word.store(generation, std::memory_order_relaxed);
        queueNode.word.store(generation, std::memory_order_relaxed);
        ticket.Fill(generation);
    }
    void Finish()
    {
        queueNode.word.store(queueNode.word.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        node.word.store(node.word.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        ticket.Finish();
    }
    uint32_t Done() const { return ticket.Done(); }
};

template <typename Item>
struct RingHandOff
{
    static constexpr uint32_t kSize = 16384;
    static_assert(kSize >= kEmptyJobs, "every item of one run has a slot");
    alignas(64) std::atomic<uint32_t> read{0};
    alignas(64) std::atomic<uint32_t> written{0};
    alignas(64) std::atomic<bool> stop{false};
    std::vector<Item> items = std::vector<Item>(kSize);
    uint32_t generation = 0;

    void Consume()
    {
        while (!stop.load(std::memory_order_relaxed)) {
            uint32_t index = read.load(std::memory_order_relaxed);
            if (index != written.load(std::memory_order_acquire) &&
                read.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
                items[index % kSize].Finish();
            else
                CpuPause();
        }
    }
};

template <typename Item>
void BareRingHandOff(benchmark::State& state)
{
    RingHandOff<Item> ring;
    std::vector<std::thread> consumers;
    for (unsigned int index = 0; index < GetJobWorkerCount(); ++index)
        consumers.emplace_back([&ring] { ring.Consume(); });
    uint32_t next = 0;
    for (auto _ : state) {
        ++ring.generation;
        const uint32_t first = next;
        for (int index = 0; index < kEmptyJobs; ++index) {
            ring.items[next % ring.kSize].Fill(ring.generation);
            ring.written.store(++next, std::memory_order_release);
        }
        for (uint32_t index = first; index != next; ++index) {
            while (ring.items[index % ring.kSize].Done() != ring.generation)
                CpuPause();
        }
    }
    ring.stop.store(true);
    for (std::thread& consumer : consumers)
        consumer.join();
    bool done = true;
    for (uint32_t index = next - kEmptyJobs; index != next; ++index)
        done = done && ring.items[index % ring.kSize].Done() == ring.generation;
    CheckWork(state, state.iterations() == 0 || done, "every item of the last run was done");
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}

void BM_BareRingHandOff(benchmark::State& state)
{
    BareRingHandOff<RingItem>(state);
}
BENCHMARK(BM_BareRingHandOff)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareRecordRingHandOff(benchmark::State& state)
{
    BareRingHandOff<RecordRingItem>(state);
}
BENCHMARK(BM_BareRecordRingHandOff)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One range submission of many empty jobs.
void BM_JobSystemEmptyRangeJobs(benchmark::State& state)
{
    TakeCalls();
    for (auto _ : state) {
        JobTicket ticket;
        SubmitJobRange(ticket, &EmptyRangeJob, nullptr, kEmptyJobs, nullptr);
        WaitForJobTicket(ticket);
    }
    CheckCalls(state, kEmptyJobs);
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}
BENCHMARK(BM_JobSystemEmptyRangeJobs)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TbbEmptyRangeTasks(benchmark::State& state)
{
    TakeCalls();
    for (auto _ : state)
        tbb::parallel_for(0, kEmptyJobs, [](int) { CountCall(); });
    CheckCalls(state, kEmptyJobs);
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}
BENCHMARK(BM_TbbEmptyRangeTasks)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The small item of the parallel loop.
inline float ItemWork(float value)
{
    return std::sqrt(value) * 0.5f + 1.0f;
}

// Slices of the loop when it is cut four times finer than the job system cuts it, for the bare measurement.
constexpr int kFineSlices = 4 * kMaxJobBatches;

struct LoopData
{
    std::vector<float> input;
    std::vector<float> output;
    JobRangeSlice slices[kFineSlices];

    LoopData() : input(kItems), output(kItems)
    {
        for (int index = 0; index < kItems; ++index)
            input[index] = static_cast<float>(index);
    }

    // Every item of the last loop was worked out.
    bool AllDone() const
    {
        for (int index = 0; index < kItems; ++index)
            if (output[index] != ItemWork(input[index]))
                return false;
        return true;
    }

    void RunSlice(int sliceIndex)
    {
        const JobRangeSlice& slice = slices[sliceIndex];
        const float* from = input.data();
        float* to = output.data();
        for (int index = slice.start; index < slice.start + slice.count; ++index)
            to[index] = ItemWork(from[index]);
    }
};

void CheckLoop(benchmark::State& state, const LoopData& data)
{
    CheckWork(state, data.AllDone(), "the last loop worked out every item");
}

void LoopSliceJob(void* userData, unsigned int sliceIndex)
{
    static_cast<LoopData*>(userData)->RunSlice(static_cast<int>(sliceIndex));
}

void BM_JobSystemParallelLoop(benchmark::State& state)
{
    LoopData data;
    for (auto _ : state) {
        const int slices = SplitJobRange(data.slices, kItems, kMinimumItemsPerBatch);
        JobTicket ticket;
        SubmitJobRange(ticket, &LoopSliceJob, &data, static_cast<unsigned int>(slices), nullptr);
        WaitForJobTicket(ticket);
        benchmark::DoNotOptimize(data.output.data());
    }
    CheckLoop(state, data);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_JobSystemParallelLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor of the loop for a given cut: the slices handed to threads that already spin for them, as many as
// the job system has workers, plus this thread. Each slice is claimed with one compare-exchange of a shared
// claim index and counted done once; no bundle, node, pool, ticket or wake-up. Claims and the published end
// only grow, so a late claimer of one loop can never take a slice of the next.
struct SpinningLoop
{
    alignas(64) std::atomic<uint64_t> claimed{0};
    alignas(64) std::atomic<uint64_t> end{0};
    alignas(64) std::atomic<uint64_t> done{0};
    alignas(64) std::atomic<bool> stop{false};
    LoopData data;
    int sliceCount = 0;

    // Runs slices of the current loop until none is left to claim.
    void ClaimSlices()
    {
        for (;;) {
            const uint64_t last = end.load(std::memory_order_acquire);
            uint64_t claim = claimed.load(std::memory_order_relaxed);
            if (claim >= last)
                return;
            if (!claimed.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
                continue;
            data.RunSlice(static_cast<int>(claim - (last - sliceCount)));
            done.fetch_add(1, std::memory_order_acq_rel);
        }
    }

    // Idle threads give way now and then, as the job system's spinning threads do, so that a thread the system
    // preempted in the middle of a slice gets back to it.
    static void PauseOrYield(unsigned int& spin)
    {
        if ((++spin & 255) == 0)
            std::this_thread::yield();
        else
            CpuPause();
    }

    void Spin()
    {
        unsigned int spin = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            if (claimed.load(std::memory_order_relaxed) < end.load(std::memory_order_acquire))
                ClaimSlices();
            else
                PauseOrYield(spin);
        }
    }
};

void BareSpinningLoop(benchmark::State& state, bool fine)
{
    SpinningLoop loop;
    // The job system's own cut, or one four times finer.
    loop.sliceCount = fine ? SplitRangeIntoBatches(loop.data.slices, kItems, kFineSlices)
                           : SplitJobRange(loop.data.slices, kItems, kMinimumItemsPerBatch);
    std::vector<std::thread> threads;
    for (unsigned int index = 0; index < GetJobWorkerCount(); ++index)
        threads.emplace_back([&loop] { loop.Spin(); });
    for (auto _ : state) {
        const uint64_t last = loop.end.load(std::memory_order_relaxed) + static_cast<uint64_t>(loop.sliceCount);
        loop.end.store(last, std::memory_order_release);
        loop.ClaimSlices();
        unsigned int spin = 0;
        while (loop.done.load(std::memory_order_acquire) < last)
            SpinningLoop::PauseOrYield(spin);
        benchmark::DoNotOptimize(loop.data.output.data());
    }
    loop.stop.store(true);
    for (std::thread& thread : threads)
        thread.join();
    CheckLoop(state, loop.data);
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_BareSpinningLoop(benchmark::State& state)
{
    BareSpinningLoop(state, false);
}
BENCHMARK(BM_BareSpinningLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareSpinningFineLoop(benchmark::State& state)
{
    BareSpinningLoop(state, true);
}
BENCHMARK(BM_BareSpinningFineLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TbbParallelLoop(benchmark::State& state)
{
    LoopData data;
    for (auto _ : state) {
        const float* input = data.input.data();
        float* output = data.output.data();
        tbb::parallel_for(tbb::blocked_range<int>(0, kItems), [=](const tbb::blocked_range<int>& range) {
            for (int index = range.begin(); index < range.end(); ++index)
                output[index] = ItemWork(input[index]);
        });
        benchmark::DoNotOptimize(data.output.data());
    }
    CheckLoop(state, data);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_TbbParallelLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SerialLoop(benchmark::State& state)
{
    LoopData data;
    for (auto _ : state) {
        for (int index = 0; index < kItems; ++index)
            data.output[index] = ItemWork(data.input[index]);
        benchmark::DoNotOptimize(data.output.data());
    }
    CheckLoop(state, data);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_SerialLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Where one loop's time goes, printed instead of the benchmarks when JOB_LOOP_PROBE=n is set: over n loops of
// the job system, the median time from the submission to each thread's first slice (earliest first; -1 when
// fewer threads took part), to the end of the last slice and to the wait's return; the spread of slice times;
// how many loops some thread ran more than two slices in; the slices each thread ran; oneTBB's loop time with the
// same pauses and, with pauses, the floor of a loop on threads woken from sleep.
struct ProbeSlice
{
    int64_t start;
    int64_t end;
    int thread;
};

int64_t ProbeNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int ProbeThreadIndex()
{
    static std::atomic<int> next{0};
    thread_local int index = next.fetch_add(1);
    return index;
}

struct ProbeData
{
    LoopData loop;
    ProbeSlice slices[kMaxJobBatches];
};

void ProbeSliceJob(void* userData, unsigned int sliceIndex)
{
    ProbeData* data = static_cast<ProbeData*>(userData);
    const int64_t start = ProbeNow();
    data->loop.RunSlice(static_cast<int>(sliceIndex));
    data->slices[sliceIndex] = ProbeSlice{start, ProbeNow(), ProbeThreadIndex()};
}

double MicrosecondsAt(std::vector<int64_t>& values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[static_cast<size_t>(fraction * (values.size() - 1))] / 1000.0;
}

void RunLoopProbe(int loops, int gapMicroseconds)
{
    ProbeData data;
    const int mainThread = ProbeThreadIndex();
    const int threads = static_cast<int>(GetJobWorkerCount()) + 1;
    std::vector<std::vector<int64_t>> firstStarts(threads);
    std::vector<int64_t> lastEnds, returns, sliceTimes;
    std::map<int, int> slicesPerThread;
    int overShare = 0;
    for (int loop = 0; loop < loops; ++loop) {
        if (gapMicroseconds > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(gapMicroseconds));
        const int64_t submitted = ProbeNow();
        const int slices = SplitJobRange(data.loop.slices, kItems, kMinimumItemsPerBatch);
        JobTicket ticket;
        SubmitJobRange(ticket, &ProbeSliceJob, &data, static_cast<unsigned int>(slices), nullptr);
        WaitForJobTicket(ticket);
        returns.push_back(ProbeNow() - submitted);
        std::map<int, int64_t> first;
        std::map<int, int> counts;
        int64_t lastEnd = 0;
        for (int index = 0; index < slices; ++index) {
            const ProbeSlice& slice = data.slices[index];
            auto [found, inserted] = first.emplace(slice.thread, slice.start);
            found->second = std::min(found->second, slice.start);
            ++counts[slice.thread];
            ++slicesPerThread[slice.thread == mainThread ? -1 : slice.thread];
            lastEnd = std::max(lastEnd, slice.end);
            sliceTimes.push_back(slice.end - slice.start);
        }
        lastEnds.push_back(lastEnd - submitted);
        std::vector<int64_t> starts;
        for (auto& entry : first)
            starts.push_back(entry.second - submitted);
        std::sort(starts.begin(), starts.end());
        for (int rank = 0; rank < threads; ++rank)
            firstStarts[rank].push_back(rank < static_cast<int>(starts.size()) ? starts[rank] : -1000);
        overShare += std::any_of(counts.begin(), counts.end(), [](auto& entry) { return entry.second > 2; }) ? 1 : 0;
    }
    std::printf("loop probe, %d loops %d us apart, us from the submission (medians)\n  first slice per thread:", loops,
                gapMicroseconds);
    for (int rank = 0; rank < threads; ++rank)
        std::printf(" %.1f", MicrosecondsAt(firstStarts[rank], 0.5));
    std::printf("\n  last slice ends %.1f, wait returns %.1f; loops with a thread running 3+ slices: %d\n",
                MicrosecondsAt(lastEnds, 0.5), MicrosecondsAt(returns, 0.5), overShare);
    std::printf("  slice time p10 %.1f p50 %.1f p90 %.1f p99 %.1f\n  slices per thread (main thread -1):",
                MicrosecondsAt(sliceTimes, 0.1), MicrosecondsAt(sliceTimes, 0.5), MicrosecondsAt(sliceTimes, 0.9),
                MicrosecondsAt(sliceTimes, 0.99));
    for (auto& entry : slicesPerThread)
        std::printf(" %d:%d", entry.first, entry.second);
    // oneTBB over the same items with the same pauses, for comparison.
    std::vector<int64_t> tbbLoops;
    const float* input = data.loop.input.data();
    float* output = data.loop.output.data();
    for (int loop = 0; loop < loops; ++loop) {
        if (gapMicroseconds > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(gapMicroseconds));
        const int64_t started = ProbeNow();
        tbb::parallel_for(tbb::blocked_range<int>(0, kItems), [=](const tbb::blocked_range<int>& range) {
            for (int index = range.begin(); index < range.end(); ++index)
                output[index] = ItemWork(input[index]);
        });
        tbbLoops.push_back(ProbeNow() - started);
    }
    std::printf("\n  oneTBB loop with the same pauses %.1f\n", MicrosecondsAt(tbbLoops, 0.5));
    if (gapMicroseconds <= 0)
        return;
    // The floor after a pause: the same slices handed to threads that sleep on a semaphore and are woken the way
    // the job system wakes its workers, one signal per sleeping thread from the submitting thread.
    SpinningLoop woken;
    woken.sliceCount = SplitJobRange(woken.data.slices, kItems, kMinimumItemsPerBatch);
    Semaphore wake;
    std::vector<std::thread> sleepers;
    for (unsigned int index = 0; index < GetJobWorkerCount(); ++index) {
        sleepers.emplace_back([&] {
            for (;;) {
                wake.WaitForSignal();
                if (woken.stop.load(std::memory_order_acquire))
                    return;
                woken.ClaimSlices();
            }
        });
    }
    std::vector<int64_t> wokenLoops, signalling;
    for (int loop = 0; loop < loops; ++loop) {
        std::this_thread::sleep_for(std::chrono::microseconds(gapMicroseconds));
        const int64_t started = ProbeNow();
        const uint64_t last = woken.end.load(std::memory_order_relaxed) + static_cast<uint64_t>(woken.sliceCount);
        woken.end.store(last, std::memory_order_release);
        for (size_t index = 0; index < sleepers.size(); ++index)
            wake.Signal();
        signalling.push_back(ProbeNow() - started);
        woken.ClaimSlices();
        unsigned int spin = 0;
        while (woken.done.load(std::memory_order_acquire) < last)
            SpinningLoop::PauseOrYield(spin);
        wokenLoops.push_back(ProbeNow() - started);
    }
    woken.stop.store(true, std::memory_order_release);
    for (size_t index = 0; index < sleepers.size(); ++index)
        wake.Signal();
    for (std::thread& sleeper : sleepers)
        sleeper.join();
    std::printf("  bare loop on threads woken from sleep %.1f (signalling them took %.1f)\n",
                MicrosecondsAt(wokenLoops, 0.5), MicrosecondsAt(signalling, 0.5));
}

// One line of the closing figures: the medians of both sides (microseconds per iteration) and their ratio.
void PrintRatio(const TimingReporter& reporter, const char* what, const std::string& ours, const std::string& theirs,
                double perItems)
{
    const double oursTime = reporter.TimeOf(ours + "/real_time");
    const double theirsTime = reporter.TimeOf(theirs + "/real_time");
    if (oursTime <= 0.0 || theirsTime <= 0.0)
        return;
    std::printf("%-28s job system %10.3f us, oneTBB %10.3f us, ratio %.2f, job system per item %.3f us\n", what,
                oursTime, theirsTime, oursTime / theirsTime, oursTime / perItems);
}

// The paired figure: the median over the rounds of each round's median ratio over its pairs.
void PrintPairedRatio(const TimingReporter& reporter, const char* what, const std::string& benchmark)
{
    const std::string name = benchmark + "/iterations:" + std::to_string(kPairedRounds);
    const double ratio = reporter.CounterOf(name, "ratio");
    if (ratio <= 0.0)
        return;
    std::printf("%-28s job system %10.3f us, oneTBB %10.3f us, paired ratio %.2f\n", what,
                reporter.CounterOf(name, "job_system_us"), reporter.CounterOf(name, "oneTBB_us"), ratio);
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    // JOB_WORKERS=n measures with n workers instead of one per logical processor but one.
    const char* workers = std::getenv("JOB_WORKERS");
    CreateJobSystem(workers ? std::atoi(workers) : -1);
    std::printf("job system workers: %u\n", GetJobWorkerCount());
    if (const char* probeLoops = std::getenv("JOB_LOOP_PROBE")) {
        // JOB_LOOP_PROBE_GAP=us pauses between the loops, as frames do, so that idle workers have gone to sleep.
        const char* gap = std::getenv("JOB_LOOP_PROBE_GAP");
        RunLoopProbe(std::atoi(probeLoops), gap ? std::atoi(gap) : 0);
        DestroyJobSystem();
        return 0;
    }
    const int result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\n");
        PrintPairedRatio(reporter, "empty single jobs, paired", "BM_EmptySingleJobsPaired");
        PrintRatio(reporter, "empty single jobs", "BM_JobSystemEmptySingleJobs", "BM_TbbEmptySingleTasks", kEmptyJobs);
        PrintRatio(reporter, "bare queue hand-off", "BM_BareQueueHandOff", "BM_TbbEmptySingleTasks", kEmptyJobs);
        PrintRatio(reporter, "bare ring hand-off", "BM_BareRingHandOff", "BM_TbbEmptySingleTasks", kEmptyJobs);
        PrintRatio(reporter, "bare ring, job records", "BM_BareRecordRingHandOff", "BM_TbbEmptySingleTasks",
                   kEmptyJobs);
        PrintRatio(reporter, "empty range jobs", "BM_JobSystemEmptyRangeJobs", "BM_TbbEmptyRangeTasks", kEmptyJobs);
        PrintRatio(reporter, "parallel loop, 1e6 items", "BM_JobSystemParallelLoop", "BM_TbbParallelLoop", kItems);
        PrintRatio(reporter, "bare spinning loop", "BM_BareSpinningLoop", "BM_TbbParallelLoop", kItems);
        PrintRatio(reporter, "bare spinning loop, 4x finer", "BM_BareSpinningFineLoop", "BM_TbbParallelLoop", kItems);
    });
    DestroyJobSystem();
    return result;
}
