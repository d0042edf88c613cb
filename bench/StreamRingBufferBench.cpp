// Throughput of the stream ring buffer between two threads: 4-byte values against a byte queue guarded by a
// mutex and a condition variable of the same capacity, and 64 KB blocks against single-thread memcpy.
#include "Runtime/Foundation/Threads/StreamRingBuffer.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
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
    state.SetBytesProcessed(int64_t(state.iterations()) * kValuesPerRun * 4);
}
BENCHMARK(BM_LockedQueueValues)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RingLargeBlocks(benchmark::State& state)
{
    StreamRingBuffer ring(StreamRingBuffer::kModeThreaded, kRingSize);
    std::vector<uint8_t> source(kBlockSize, 0x5A);
    std::vector<uint8_t> destination(kBlockSize);
    const size_t chunk = ring.GetHalfSize();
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
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlocksPerRun * kBlockSize);
}
BENCHMARK(BM_RingLargeBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlocksPerRun * kBlockSize);
}
BENCHMARK(BM_MemcpyBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
