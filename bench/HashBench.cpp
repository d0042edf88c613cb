#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Hash/GenerateHash.h"
#include "Runtime/Foundation/Hash/MD5.h"
#include "Runtime/Foundation/Hash/MurmurHash.h"
#include "Runtime/Foundation/Hash/SpookyHash.h"
#include "bench/BenchTimings.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

// Throughput of the engine's hashes over small keys and large buffers; zlib's CRC-32 as a yardstick.

namespace {
std::vector<uint8_t> Bytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = 1;
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// Every pass hashes the bytes again (they may have changed, as far as the compiler knows), and the last pass's hash
// must be the one the same hash gives untimed.
template <typename Hash> void RunHash(benchmark::State& state, Hash hash)
{
    std::vector<uint8_t> data = Bytes(static_cast<size_t>(state.range(0)));
    const auto expected = hash(data.data(), data.size());
    auto last = decltype(expected){};
    for (auto _ : state) {
        KeepInMemory(data.front());
        last = hash(data.data(), data.size());
        KeepInMemory(last);
    }
    CheckWork(state, last == expected, "the last pass's hash is the bytes' hash");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void CRC32(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* p, size_t n) { return CRC32End(CRC32Update(CRC32Begin(), p, n)); });
}

void CRC32Zlib(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* p, size_t n) { return uint32_t(crc32_z(0, p, n)); });
}

// The engine's CRC-32 is zlib's: both sides compute the same figure.
bool CRC32Agrees()
{
    const std::vector<uint8_t> data = Bytes(65536);
    return CRC32End(CRC32Update(CRC32Begin(), data.data(), data.size())) == crc32_z(0, data.data(), data.size());
}

void Murmur2A(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* p, size_t n) { return MurmurHash2A(p, n, 0x9747B28Cu); });
}

void Murmur64A(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* p, size_t n) { return MurmurHash64A(p, n, 0xDEADBEEF186726FEull); });
}

void Murmur3(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* p, size_t n) {
        uint32_t h = 0;
        MurmurHash3_x86_32(p, n, 0xDEADBEEFu, &h);
        return h;
    });
}

void Spooky128(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* p, size_t n) {
        uint64_t a = 0, b = 0;
        SpookyHash128(p, n, &a, &b);
        return a ^ b;
    });
}

void MD5(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* p, size_t n) {
        MD5Context context;
        MD5Init(&context);
        MD5Update(&context, p, n);
        uint8_t digest[16];
        MD5Final(&context, digest);
        return digest[0];
    });
}

void SHA1Text(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* p, size_t n) { return GenerateHash(p, n).size(); });
}
} // namespace

BENCHMARK(CRC32)->Arg(16)->Arg(65536);
BENCHMARK(CRC32Zlib)->Arg(16)->Arg(65536);
BENCHMARK(Murmur2A)->Arg(16)->Arg(65536);
BENCHMARK(Murmur64A)->Arg(12)->Arg(65536);
BENCHMARK(Murmur3)->Arg(16)->Arg(65536);
BENCHMARK(Spooky128)->Arg(16)->Arg(65536);
BENCHMARK(MD5)->Arg(16)->Arg(65536);
BENCHMARK(SHA1Text)->Arg(64)->Arg(65536);

int main(int argc, char** argv)
{
    if (!CRC32Agrees()) {
        std::fprintf(stderr, "the engine's CRC-32 differs from zlib's\n");
        return 1;
    }
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf("\nCRC-32 engine / zlib, 64 KiB = %.2f\n", reporter.Ratio("CRC32/65536", "CRC32Zlib/65536"));
    });
}
