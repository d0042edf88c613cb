#include "Runtime/Archives/Tests/Support/ArchiveFixtures.h"

#include <latch>
#include <thread>

namespace archive_sharing_tests {
using SharingArchives = ArchiveFixture;

// Two threads read the same LZ4 block: one decodes it, the other waits and copies from the same entry. Both start
// together, over fresh readers, so that both miss the block before either has taken an entry for it.
TEST_F(SharingArchives, TwoReadersOfOneBlockDecodeItOnce)
{
    const std::vector<uint8_t> source = CompressibleBytes(1 << 20);
    ArchivePackOptions options;
    options.blockSize = 1 << 20;
    const EngineString path = Pack({{"data", source, 0}}, options);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ArchiveStorageReader* reader = OpenReader(path);
        ASSERT_EQ(reader->GetBlocks().size(), 1u);
        ASSERT_EQ(reader->GetBlocks()[0].CompressionKind(), kCompressionLZ4);
        std::vector<uint8_t> first(1000);
        std::vector<uint8_t> second(1000);
        std::latch start(2);
        std::thread other([&] {
            start.arrive_and_wait();
            uint64_t got = 0;
            EXPECT_TRUE(reader->Read(500000, second.size(), second.data(), &got));
        });
        start.arrive_and_wait();
        uint64_t got = 0;
        EXPECT_TRUE(reader->Read(0, first.size(), first.data(), &got));
        other.join();
        EXPECT_EQ(reader->GetWholeBlockDecodeCount(), 1u);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), source.begin()));
        EXPECT_TRUE(std::equal(second.begin(), second.end(), source.begin() + 500000));
    }
}

// Streamed blocks are stepped by one reader at a time; readers of different windows each get their bytes.
TEST_F(SharingArchives, ReadersOfAStreamedBlockGetTheirOwnWindows)
{
    const std::vector<uint8_t> source = CompressibleBytes(600000);
    ArchivePackOptions options;
    options.compression = "lzma-streamed";
    ArchiveStorageReader* reader = OpenReader(Pack({{"data", source, 0}}, options));
    ASSERT_TRUE(reader->HasStreamedCompressedBlocks());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<uint8_t> read(70000);
            for (uint64_t position = t * 1000; position + read.size() <= source.size(); position += 140000) {
                uint64_t got = 0;
                EXPECT_TRUE(reader->Read(position, read.size(), read.data(), &got));
                EXPECT_EQ(got, read.size());
                EXPECT_TRUE(std::equal(read.begin(), read.end(), source.begin() + static_cast<long>(position)));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}
} // namespace archive_sharing_tests
