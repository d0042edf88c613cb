#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Hash/GenerateHash.h"
#include "Runtime/Foundation/Hash/MD5.h"
#include "Runtime/Foundation/Hash/MurmurHash.h"
#include "Runtime/Foundation/Hash/SpookyHash.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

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

template <typename Hash> void RunHash(benchmark::State& state, Hash hash)
{
    const std::vector<uint8_t> data = Bytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(hash(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void CRC32(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* p, size_t n) { return CRC32End(CRC32Update(CRC32Begin(), p, n)); });
}

void CRC32Zlib(benchmark::State& state)
{
    RunHash(state, [](const uint8_t* p, size_t n) { return crc32_z(0, p, n); });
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

BENCHMARK_MAIN();
