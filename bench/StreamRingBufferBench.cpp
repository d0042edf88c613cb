// Throughput of the stream ring buffer between two threads: 4-byte values against a byte queue guarded by a
// mutex and a condition variable of the same capacity, and 64 KB blocks against single-thread memcpy and against
// a bare spinning hand-off, the most any two-thread stream can move on the machine.
#include "Runtime/Foundation/Threads/AtomicOps.h"
#include "Runtime/Foundation/Threads/StreamRingBuffer.h"
#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr size_t kRingSize = 64 * 1024;
constexpr uint32_t kValuesPerRun = 1 << 20;
constexpr size_t kBlockSize = 64 * 1024;
constexpr size_t kBlocksPerRun = 256;

// The conventional queue: one lock and two conditions per value.
class LockedByteQueue
{
public:
    explicit LockedByteQueue(size_t capacity) : m_Bytes(capacity) {}

    void Push(const void* data, size_t size)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_NotFull.wait(lock, [&] { return m_Bytes.size() - m_Count >= size; });
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t index = 0; index < size; ++index)
            m_Bytes[(m_Head + m_Count + index) % m_Bytes.size()] = bytes[index];
        m_Count += size;
        m_NotEmpty.notify_one();
    }

    void Pop(void* data, size_t size)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_NotEmpty.wait(lock, [&] { return m_Count >= size; });
        auto* bytes = static_cast<uint8_t*>(data);
        for (size_t index = 0; index < size; ++index)
            bytes[index] = m_Bytes[(m_Head + index) % m_Bytes.size()];
        m_Head = (m_Head + size) % m_Bytes.size();
        m_Count -= size;
        m_NotFull.notify_one();
    }

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_Head = 0;
    size_t m_Count = 0;
    std::mutex m_Lock;
    std::condition_variable m_NotFull;
    std::condition_variable m_NotEmpty;
};

// Every value of every run arrived: the values 0 to n - 1, summed.
void CheckValues(benchmark::State& state, uint64_t sum)
{
    CheckEqual(state, sum, uint64_t(state.iterations()) * (uint64_t(kValuesPerRun) * (kValuesPerRun - 1) / 2),
               "the sum of the values read");
}

// The block read last holds the source's bytes (the reader's buffer starts empty).
void CheckBlock(benchmark::State& state, const std::vector<uint8_t>& destination)
{
    CheckWork(state, std::all_of(destination.begin(), destination.end(), [](uint8_t byte) { return byte == 0x5A; }),
              "the last block read holds the bytes written");
}

// The writer publishes every 64 values, as a command recorder publishes groups of commands.
void BM_RingValues(benchmark::State& state)
{
    StreamRingBuffer ring(StreamRingBuffer::kModeThreaded, kRingSize);
    uint64_t sum = 0;
    for (auto _ : state) {
        std::thread reader([&] {
            for (uint32_t index = 0; index < kValuesPerRun; ++index) {
                sum += ring.ReadValue<uint32_t>();
                if ((index & 63) == 63)
                    ring.ReleaseRead();
            }
            ring.ReleaseRead();
        });
        for (uint32_t index = 0; index < kValuesPerRun; ++index) {
            ring.WriteValue<uint32_t>(index);
            if ((index & 63) == 63)
                ring.SubmitWrite();
        }
        ring.SubmitWrite();
        reader.join();
    }
    benchmark::DoNotOptimize(sum);
    CheckValues(state, sum);
    state.SetBytesProcessed(int64_t(state.iterations()) * kValuesPerRun * 4);
}
BENCHMARK(BM_RingValues)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LockedQueueValues(benchmark::State& state)
{
    LockedByteQueue queue(kRingSize);
    uint64_t sum = 0;
    for (auto _ : state) {
        std::thread reader([&] {
            for (uint32_t index = 0; index < kValuesPerRun; ++index) {
                uint32_t value;
                queue.Pop(&value, sizeof(value));
                sum += value;
            }
        });
        for (uint32_t index = 0; index < kValuesPerRun; ++index)
            queue.Push(&index, sizeof(index));
        reader.join();
    }
    benchmark::DoNotOptimize(sum);
    CheckValues(state, sum);
    state.SetBytesProcessed(int64_t(state.iterations()) * kValuesPerRun * 4);
}
BENCHMARK(BM_LockedQueueValues)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RingLargeBlocks(benchmark::State& state)
{
    StreamRingBuffer ring(StreamRingBuffer::kModeThreaded, kRingSize);
    std::vector<uint8_t> source(kBlockSize, 0x5A);
    std::vector<uint8_t> destination(kBlockSize);
    // range(0): the chunk size; half the ring is what users take, smaller chunks let both sides copy at once.
    const size_t chunk = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        std::thread reader([&] {
            for (size_t block = 0; block < kBlocksPerRun; ++block)
                ring.ReadLarge(destination.data(), kBlockSize, 16, chunk);
        });
        for (size_t block = 0; block < kBlocksPerRun; ++block)
            ring.WriteLarge(source.data(), kBlockSize, 16, chunk);
        reader.join();
    }
    benchmark::DoNotOptimize(destination.data());
    CheckBlock(state, destination);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlocksPerRun * kBlockSize);
    // Seconds per run each side slept on its semaphore: tells waiting on the other side from copying.
    state.counters["writer_blocked_s"] =
        benchmark::Counter(ring.GetWriterStallTime(), benchmark::Counter::kAvgIterations);
    state.counters["reader_blocked_s"] =
        benchmark::Counter(ring.GetReaderStallTime(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RingLargeBlocks)->Arg(kRingSize / 2)->Arg(kRingSize / 8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same blocks through a ring of the same size with nothing but two positions and spinning: no framing, no
// semaphores, no wait limit. Every byte still crosses from the writer's core to the reader's, so this is the
// ceiling for the stream above, where cache-hot memcpy is not.
void BM_SpinHandoffBlocks(benchmark::State& state)
{
    struct alignas(64) Position
    {
        std::atomic<uint64_t> value{0};
    };
    Position written;
    Position read;
    std::vector<uint8_t> ring(kRingSize);
    std::vector<uint8_t> source(kBlockSize, 0x5A);
    std::vector<uint8_t> destination(kBlockSize);
    const size_t chunk = static_cast<size_t>(state.range(0));
    const uint64_t total = uint64_t(kBlocksPerRun) * kBlockSize;
    for (auto _ : state) {
        written.value.store(0);
        read.value.store(0);
        std::thread reader([&] {
            for (uint64_t position = 0; position < total; position += chunk) {
                while (written.value.load(std::memory_order_acquire) < position + chunk)
                    CpuPause();
                std::memcpy(destination.data() + position % kBlockSize, ring.data() + position % kRingSize, chunk);
                read.value.store(position + chunk, std::memory_order_release);
            }
        });
        for (uint64_t position = 0; position < total; position += chunk) {
            while (position + chunk - read.value.load(std::memory_order_acquire) > kRingSize)
                CpuPause();
            std::memcpy(ring.data() + position % kRingSize, source.data() + position % kBlockSize, chunk);
            written.value.store(position + chunk, std::memory_order_release);
        }
        reader.join();
    }
    benchmark::DoNotOptimize(destination.data());
    CheckBlock(state, destination);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(BM_SpinHandoffBlocks)->Arg(kRingSize / 2)->Arg(kRingSize / 8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes copied once by one thread.
void BM_MemcpyBlocks(benchmark::State& state)
{
    std::vector<uint8_t> source(kBlockSize, 0x5A);
    std::vector<uint8_t> destination(kBlockSize);
    for (auto _ : state) {
        for (size_t block = 0; block < kBlocksPerRun; ++block) {
            std::memcpy(destination.data(), source.data(), kBlockSize);
            benchmark::ClobberMemory();
        }
    }
    CheckBlock(state, destination);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlocksPerRun * kBlockSize);
}
BENCHMARK(BM_MemcpyBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nring / locked queue, 4-byte values = %.2f\n",
                    reporter.Ratio("BM_RingValues/real_time", "BM_LockedQueueValues/real_time"));
        for (const char* chunk : {"32768", "8192"})
            std::printf("ring / spinning hand-off, 64 KB blocks in %s-byte chunks = %.2f\n", chunk,
                        reporter.Ratio(std::string("BM_RingLargeBlocks/") + chunk + "/real_time",
                                       std::string("BM_SpinHandoffBlocks/") + chunk + "/real_time"));
    });
}
