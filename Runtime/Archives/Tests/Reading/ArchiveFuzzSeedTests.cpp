#include "Runtime/Archives/Tests/Support/ArchiveFixtures.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"

namespace archive_fuzz_seed_tests {
using ArchiveFuzzSeeds = ArchiveFixture;

// The fuzz program's seeds: every kind, every block compression and both header options, small enough to mutate.
TEST_F(ArchiveFuzzSeeds, WrittenWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS names no folder";
    const std::vector<PackedArchiveNode> nodes = {{"CAB-1", CompressibleBytes(3000), 4},
                                                  {"CAB-1.resS", RandomBytes(700), 0},
                                                  {"dir/sharedassets0.assets", CompressibleBytes(1500), 4}};
    struct Seed
    {
        const char* name;
        const char* kind;
        const char* compression;
        bool atEnd;
        bool web;
    } seeds[] = {
        {"fs-none-end", "fs", "none", true, false},
        {"fs-lz4-end", "fs", "lz4", true, false},
        {"fs-lz4-front", "fs", "lz4", false, false},
        {"fs-lzma-web", "fs", "lzma", true, true},
        {"fs-lzma-streamed-front-web", "fs", "lzma-streamed", false, true},
        {"archive-lz4", "archive", "lz4", true, false},
        {"archive-lzma-streamed", "archive", "lzma-streamed", true, false},
        {"web", "web", "lzma", true, false},
        {"raw", "raw", "none", true, false},
    };
    for (const Seed& seed : seeds) {
        ArchivePackOptions options;
        options.kind = seed.kind;
        options.compression = seed.compression;
        options.blockInfoAtEnd = seed.atEnd;
        options.webHeader = seed.web;
        options.blockSize = 1024;
        const std::vector<uint8_t> bytes = ReadBytes(Pack(nodes, options));
        ASSERT_FALSE(bytes.empty());
        WriteFuzzSeed(folder, seed.name, bytes);
    }
}
} // namespace archive_fuzz_seed_tests
