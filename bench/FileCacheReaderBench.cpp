// 4 KB reads of a 64 MB file through the block cache of serialized files (7168-byte blocks, read ahead on the
// read thread) against a plain pread loop with the same block size. The file is read once first, so the
// page cache is warm for both. Prints the cache's sequential and random throughput as a ratio to the loop's.
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileCacheReader.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Serialize/BufferedCacheReader.h"
#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr size_t kFileSize = 64 << 20;
constexpr size_t kBlockSize = 7168;
constexpr size_t kReadSize = 4096;
constexpr size_t kRandomReads = 4096;

std::string g_Path;

std::vector<size_t> RandomPositions()
{
    std::mt19937_64 random(5);
    std::vector<size_t> positions(kRandomReads);
    for (size_t& position : positions)
        position = random() % (kFileSize - kReadSize);
    return positions;
}

// The piece read last is the file's bytes at its position, read again untimed.
void CheckPiece(benchmark::State& state, const std::vector<uint8_t>& piece, size_t position)
{
    std::vector<uint8_t> expected(piece.size());
    const int descriptor = open(g_Path.c_str(), O_RDONLY);
    const bool read = descriptor >= 0 && pread(descriptor, expected.data(), expected.size(), off_t(position)) ==
                                             static_cast<ssize_t>(expected.size());
    if (descriptor >= 0)
        close(descriptor);
    CheckWork(state, read && piece == expected, "the last piece holds the file's bytes");
}

// Reads the range through whole blocks, as a block cache would, copying the piece out.
void PreadRange(int descriptor, std::vector<uint8_t>& block, uint8_t* out, size_t position, size_t size)
{
    while (size > 0) {
        size_t blockStart = position / kBlockSize * kBlockSize;
        ssize_t got = pread(descriptor, block.data(), kBlockSize, static_cast<off_t>(blockStart));
        if (got <= 0)
            return;
        size_t offset = position - blockStart;
        size_t piece = std::min(size, static_cast<size_t>(got) - offset);
        std::memcpy(out, block.data() + offset, piece);
        out += piece;
        position += piece;
        size -= piece;
    }
}

void BM_PreadSequential(benchmark::State& state)
{
    int descriptor = open(g_Path.c_str(), O_RDONLY);
    std::vector<uint8_t> block(kBlockSize);
    std::vector<uint8_t> out(kReadSize);
    for (auto _ : state) {
        // Sequential pieces share blocks: each block is read once, as the cache does.
        size_t cachedBlock = ~size_t(0);
        for (size_t position = 0; position + kReadSize <= kFileSize; position += kReadSize) {
            size_t done = 0;
            while (done < kReadSize) {
                size_t at = position + done;
                size_t index = at / kBlockSize;
                if (index != cachedBlock) {
                    pread(descriptor, block.data(), kBlockSize, static_cast<off_t>(index * kBlockSize));
                    cachedBlock = index;
                }
                size_t piece = std::min(kReadSize - done, kBlockSize - at % kBlockSize);
                std::memcpy(out.data() + done, block.data() + at % kBlockSize, piece);
                done += piece;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    close(descriptor);
    CheckPiece(state, out, kFileSize - kReadSize);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_FileCacheReaderSequential(benchmark::State& state)
{
    std::vector<uint8_t> out(kReadSize);
    for (auto _ : state) {
        FileCacheReader cache(g_Path.c_str(), kBlockSize);
        BufferedCacheReader cursor;
        cursor.InitRead(cache, 0, kFileSize);
        for (size_t position = 0; position + kReadSize <= kFileSize; position += kReadSize) {
            cursor.ReadBytes(out.data(), kReadSize);
            benchmark::DoNotOptimize(out.data());
        }
        cursor.End();
    }
    CheckPiece(state, out, kFileSize - kReadSize);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

void BM_PreadRandom(benchmark::State& state)
{
    int descriptor = open(g_Path.c_str(), O_RDONLY);
    std::vector<uint8_t> block(kBlockSize);
    std::vector<uint8_t> out(kReadSize);
    const std::vector<size_t> positions = RandomPositions();
    for (auto _ : state) {
        for (size_t position : positions) {
            PreadRange(descriptor, block, out.data(), position, kReadSize);
            benchmark::DoNotOptimize(out.data());
        }
    }
    close(descriptor);
    CheckPiece(state, out, positions.back());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRandomReads * kReadSize));
}

void BM_FileCacheReaderRandom(benchmark::State& state)
{
    std::vector<uint8_t> out(kReadSize);
    const std::vector<size_t> positions = RandomPositions();
    FileCacheReader cache(g_Path.c_str(), kBlockSize);
    BufferedCacheReader cursor;
    cursor.InitRead(cache, 0, kFileSize);
    for (auto _ : state) {
        for (size_t position : positions) {
            cursor.SetPosition(position);
            cursor.ReadBytes(out.data(), kReadSize);
            benchmark::DoNotOptimize(out.data());
        }
    }
    cursor.End();
    CheckPiece(state, out, positions.back());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRandomReads * kReadSize));
}

BENCHMARK(BM_PreadSequential)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileCacheReaderSequential)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreadRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileCacheReaderRandom)->Unit(benchmark::kMillisecond);

bool MakeFile()
{
    const char* base = std::getenv("TMPDIR");
    g_Path = std::string(base && base[0] == '/' ? base : "/tmp") + "/orbel-bench-XXXXXX";
    int descriptor = mkstemp(g_Path.data());
    if (descriptor < 0)
        return false;
    std::vector<uint8_t> chunk(1 << 20);
    std::mt19937 random(1);
    bool written = true;
    for (size_t done = 0; done < kFileSize && written; done += chunk.size()) {
        for (uint8_t& byte : chunk)
            byte = static_cast<uint8_t>(random());
        written = write(descriptor, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
    }
    // Warm the page cache.
    for (off_t position = 0; written && position < static_cast<off_t>(kFileSize); position += chunk.size())
        written = pread(descriptor, chunk.data(), chunk.size(), position) > 0;
    close(descriptor);
    return written;
}
} // namespace

int main(int argc, char** argv)
{
    CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
    if (!MakeFile()) {
        std::fprintf(stderr, "could not write the benchmark file\n");
        return 1;
    }
    // Both sides read the same bytes, so the time ratio is the throughput ratio.
    const int result = RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nFileCacheReader / pread loop throughput, sequential 4 KB reads = %.2f (target at least 0.8)\n",
                    reporter.Ratio("BM_PreadSequential", "BM_FileCacheReaderSequential"));
        std::printf("FileCacheReader / pread loop throughput, random 4 KB reads = %.2f\n",
                    reporter.Ratio("BM_PreadRandom", "BM_FileCacheReaderRandom"));
    });
    DestroyAsyncReadManager();
    DestroyFileSystem();
    unlink(g_Path.c_str());
    return result;
}
