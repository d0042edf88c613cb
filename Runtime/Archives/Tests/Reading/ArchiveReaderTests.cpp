#include "Runtime/Archives/Tests/Support/ArchiveFixtures.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <cstring>

namespace archive_reader_tests {
std::vector<PackedArchiveNode> SampleNodes()
{
    return {{"CAB-level0", CompressibleBytes(70000), 4},
            {"CAB-level0.resS", RandomBytes(50000), 0},
            {"empty", {}, 0},
            {"sharedassets0.assets", CompressibleBytes(200000), 4}};
}

using ReadingArchives = ArchiveFixture;

// Every container kind and block compression the data writer packs reads back byte for byte.
TEST_F(ReadingArchives, EveryKindAndCompressionReadsBackTheSources)
{
    struct Case
    {
        const char* kind;
        const char* compression;
        bool atEnd;
        bool web;
        ArchiveKind expected;
    } cases[] = {
        {"fs", "none", true, false, kArchiveOrbelFS},
        {"fs", "lz4", true, false, kArchiveOrbelFS},
        {"fs", "lzma", true, false, kArchiveOrbelFS},
        {"fs", "lzma-streamed", true, false, kArchiveOrbelFS},
        {"fs", "lz4", false, false, kArchiveOrbelFS},
        {"fs", "lzma", false, true, kArchiveOrbelFS},
        {"fs", "none", true, true, kArchiveOrbelFS},
        {"archive", "none", true, false, kArchiveOrbelArchive},
        {"archive", "lz4", true, false, kArchiveOrbelArchive},
        {"archive", "lzma", true, false, kArchiveOrbelArchive},
        {"archive", "lzma-streamed", true, false, kArchiveOrbelArchive},
        {"raw", "none", true, false, kArchiveOrbelRaw},
    };
    const std::vector<PackedArchiveNode> nodes = SampleNodes();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.compression + (c.atEnd ? " at end" : "") + (c.web ? " web" : ""));
        ArchivePackOptions options;
        options.kind = c.kind;
        options.compression = c.compression;
        options.blockInfoAtEnd = c.atEnd;
        options.webHeader = c.web;
        options.blockSize = 65536;
        ArchiveStorageReader* reader = OpenReader(Pack(nodes, options));
        EXPECT_EQ(reader->GetKind(), c.expected);
        if (c.web) {
            EXPECT_EQ(reader->GetHeader().signature, "OrbelWeb");
        }
        ExpectNodes(*reader, nodes);
    }
}

TEST_F(ReadingArchives, HeaderVersionAboveSixIsRefusedWithThePath)
{
    ArchivePackOptions options;
    options.version = 7;
    const EngineString path = Pack(SampleNodes(), options);
    ReportCapture capture;
    OpenReader(path, -1);
    EXPECT_TRUE(capture.Contains("Unable to read header from archive file: " + std::string(path.c_str())))
        << capture.Finish();
}

TEST_F(ReadingArchives, BlockInfoAtTheEndOfAContainerOfSizeZeroIsRefused)
{
    ArchivePackOptions options;
    const EngineString path = Pack(SampleNodes(), options);
    std::vector<uint8_t> bytes = ReadBytes(path);
    // The total size follows the signature, the version and the two engine strings.
    const size_t at = 8 + 4 + std::strlen(kArchiveEngineVersion) + 1 + std::strlen(kArchiveEngineRevision) + 1;
    std::memset(bytes.data() + at, 0, 8);
    WriteBytes(path, bytes);
    ReportCapture capture;
    OpenReader(path, -1);
    EXPECT_TRUE(capture.Contains("Unable to read header from archive file")) << capture.Finish();
}

// LZMA blocks the codec could not shrink keep kind 1 with equal sizes and are copied as they are.
TEST_F(ReadingArchives, EqualSizedLZMABlocksAreReadRaw)
{
    const std::vector<PackedArchiveNode> nodes = {{"noise", RandomBytes(100000), 0}};
    ArchivePackOptions options;
    options.compression = "lzma";
    options.blockSize = 40000;
    ArchiveStorageReader* reader = OpenReader(Pack(nodes, options));
    ASSERT_EQ(reader->GetBlocks().size(), 3u);
    for (const ArchiveBlock& block : reader->GetBlocks()) {
        EXPECT_EQ(block.CompressionKind(), kCompressionLZMA);
        EXPECT_EQ(block.compressedSize, block.uncompressedSize);
    }
    ExpectNodes(*reader, nodes);
}

TEST_F(ReadingArchives, RangeAcrossBlocksCopiesEachInOrder)
{
    const std::vector<uint8_t> source = CompressibleBytes(10000);
    ArchivePackOptions options;
    options.blockSize = 1000;
    ArchiveStorageReader* reader = OpenReader(Pack({{"data", source, 0}}, options));
    ASSERT_EQ(reader->GetBlocks().size(), 10u);
    EXPECT_EQ(reader->GetBlocks()[3].CompressionKind(), kCompressionLZ4);
    // From the middle of block 3 into block 5.
    std::vector<uint8_t> read(2000);
    uint64_t got = 0;
    ASSERT_TRUE(reader->Read(3500, read.size(), read.data(), &got));
    EXPECT_EQ(got, 2000u);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), source.begin() + 3500));
    // At the stream's end a read fails; inside it a read of nothing succeeds.
    EXPECT_FALSE(reader->Read(10000, 1, read.data(), &got));
    EXPECT_TRUE(reader->Read(9999, 0, read.data(), &got));
    EXPECT_EQ(got, 0u);
    // A read past the end stops at the end.
    ASSERT_TRUE(reader->Read(9990, 100, read.data(), &got));
    EXPECT_EQ(got, 10u);
}

TEST_F(ReadingArchives, LegacyWebStreamSkipsTheSizeFieldAndBuildsItsDirectoryFromTheStream)
{
    const std::vector<PackedArchiveNode> nodes = {{"Scene", CompressibleBytes(3000), 0},
                                                  {"Scene.resS", RandomBytes(500), 0}};
    ArchivePackOptions options;
    options.kind = "web";
    const EngineString path = Pack(nodes, options);
    ArchiveStorageReader* reader = OpenReader(path);
    EXPECT_EQ(reader->GetKind(), kArchiveOrbelWeb);
    EXPECT_TRUE(reader->GetNodes().empty());
    EXPECT_FALSE(reader->IsDirectoryReady());
    // Raw offsets 0-4 are the property bytes; offset 5 is the byte after the 8-byte size field.
    const std::vector<uint8_t> file = ReadBytes(path);
    const uint64_t data = reader->GetDataPosition();
    uint8_t raw[6] = {};
    uint64_t got = 0;
    ASSERT_TRUE(reader->ReadRaw(0, 6, raw, &got));
    ASSERT_EQ(got, 6u);
    EXPECT_EQ(std::memcmp(raw, file.data() + data, 5), 0);
    EXPECT_EQ(raw[5], file[data + 13]);
    // The directory is the stream's start: small reads build it up.
    std::vector<uint8_t> head(8);
    ASSERT_TRUE(reader->Read(0, head.size(), head.data(), &got));
    EXPECT_FALSE(reader->IsDirectoryReady());
    std::vector<uint8_t> more(64);
    ASSERT_TRUE(reader->Read(8, more.size(), more.data(), &got));
    ASSERT_TRUE(reader->IsDirectoryReady());
    ASSERT_EQ(reader->GetNodes().size(), 2u);
    EXPECT_EQ(reader->GetNodes()[0].flags, static_cast<uint32_t>(kArchiveNodeSerializedFile));
    EXPECT_EQ(reader->GetNodes()[1].flags, 0u);
    ExpectNodes(*reader, nodes);
}

TEST(LegacyArchiveNodeFlags, SerializedFilesAreNamedByTheirExtension)
{
    struct Case
    {
        const char* path;
        uint32_t flags;
    } cases[] = {{"CAB-1", 4},  {"a.b/level0", 4}, {"x.assets", 4}, {"x.sharedAssets", 4},
                 {"x.resS", 0}, {"x.ASSETS", 0},   {"x.", 4},       {"dir.d/x.resource", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(LegacyArchiveNodeFlags(c.path), c.flags) << c.path;
}

TEST_F(ReadingArchives, ReadsFailAfterTheLastCloseUntilTheFileOpensAgain)
{
    const std::vector<uint8_t> source = CompressibleBytes(5000);
    ArchiveStorageReader* reader = OpenReader(Pack({{"data", source, 0}}, ArchivePackOptions()));
    std::vector<uint8_t> read(100);
    uint64_t got = 0;
    ASSERT_TRUE(reader->Read(0, 100, read.data(), &got));
    EXPECT_EQ(reader->GetWholeBlockDecodeCount(), 1u);
    ASSERT_TRUE(reader->OpenFile());
    reader->CloseFile();
    EXPECT_TRUE(reader->Read(100, 100, read.data(), &got)); // still open once
    reader->CloseFile();
    EXPECT_FALSE(reader->Read(0, 100, read.data(), &got));
    EXPECT_FALSE(reader->ReadRaw(0, 1, read.data(), &got));
    ASSERT_TRUE(reader->OpenFile());
    ASSERT_TRUE(reader->Read(0, 100, read.data(), &got));
    EXPECT_TRUE(std::equal(read.begin(), read.end(), source.begin()));
    EXPECT_EQ(reader->GetWholeBlockDecodeCount(), 2u); // the cached block went with the close
}

TEST_F(ReadingArchives, SignaturesNameArchiveFiles)
{
    const EngineString packed = Pack({{"a", CompressibleBytes(10), 0}}, ArchivePackOptions());
    const EngineString other = m_Folder / "other";
    WriteBytes(other, {'O', 'r', 'b', 'e', 'l', 'X', 0, 0});
    FileAccessor file;
    ASSERT_TRUE(file.Open(packed.c_str(), kFileOpenRead));
    EXPECT_TRUE(ArchiveStorageReader::IsArchiveFile(file));
    ASSERT_TRUE(file.Open(other.c_str(), kFileOpenRead));
    EXPECT_FALSE(ArchiveStorageReader::IsArchiveFile(file));
    ReportCapture capture;
    OpenReader(other, -1);
    OpenReader(m_Folder / "missing", 1);
    EXPECT_TRUE(capture.Contains("Unable to open archive file: " + std::string((m_Folder / "missing").c_str())));
}
} // namespace archive_reader_tests

namespace archive_reader_tests {
// A legacy web stream whose block is 8 bytes or shorter has no size field to skip.
TEST_F(ReadingArchives, ShortLegacyWebBlockKeepsItsSize)
{
    ArchivePackOptions options;
    options.kind = "web";
    const EngineString path = Pack({{"a", CompressibleBytes(100), 4}}, options);
    std::vector<uint8_t> bytes = ReadBytes(path);
    // The last step's compressed end follows the signature, version, engine strings and three counts.
    const size_t compressedEndAt = 9 + 4 + 6 + 8 + 16;
    bytes[compressedEndAt] = bytes[compressedEndAt + 1] = bytes[compressedEndAt + 2] = 0;
    bytes[compressedEndAt + 3] = 8;
    WriteBytes(path, bytes);
    ArchiveStorageReader* reader = OpenReader(path);
    ASSERT_EQ(reader->GetBlocks().size(), 1u);
    EXPECT_EQ(reader->GetBlocks()[0].compressedSize, 8u);
    uint8_t raw[8] = {};
    uint64_t got = 0;
    ASSERT_TRUE(reader->ReadRaw(0, 8, raw, &got));
    ASSERT_EQ(got, 8u);
    EXPECT_EQ(std::memcmp(raw, bytes.data() + reader->GetDataPosition(), 8), 0);
}
} // namespace archive_reader_tests
