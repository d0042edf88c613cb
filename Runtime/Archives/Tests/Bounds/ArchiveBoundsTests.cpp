#include "Runtime/Archives/Tests/Support/ArchiveFixtures.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <climits>
#include <functional>

namespace archive_bounds_tests {
// A stored "OrbelFS" container (record after the header) made from its parts, with a hook to damage the header
// and one to damage the record's bytes.
struct Parts
{
    ArchiveBlockList blocks;
    ArchiveNodeList nodes;
    std::vector<uint8_t> data;
    std::function<void(ArchiveHeader&)> header;
    std::function<void(std::vector<uint8_t>&)> record;
};

std::vector<uint8_t> Build(const Parts& parts)
{
    const uint8_t hash[16] = {};
    std::vector<uint8_t> record;
    WriteArchiveBlockInfo(hash, parts.blocks, parts.nodes, record);
    if (parts.record)
        parts.record(record);
    ArchiveHeader header;
    header.flags = kArchiveDirectoryInBlockInfo;
    header.compressedBlockInfoSize = static_cast<uint32_t>(record.size());
    header.uncompressedBlockInfoSize = static_cast<uint32_t>(record.size());
    header.totalSize = ArchiveHeaderSize(header) + record.size() + parts.data.size();
    if (parts.header)
        parts.header(header);
    std::vector<uint8_t> out;
    WriteArchiveHeader(header, out);
    out.insert(out.end(), record.begin(), record.end());
    out.insert(out.end(), parts.data.begin(), parts.data.end());
    return out;
}

ArchiveBlock Block(uint32_t uncompressed, uint32_t compressed, uint16_t flags)
{
    ArchiveBlock block;
    block.uncompressedSize = uncompressed;
    block.compressedSize = compressed;
    block.flags = flags;
    return block;
}

ArchiveNode Node(const char* path, uint64_t offset, uint64_t size)
{
    ArchiveNode node;
    node.path = path;
    node.offset = offset;
    node.size = size;
    return node;
}

void SetU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

using ArchiveBounds = ArchiveFixture;

// Each damaged container is refused as a whole, and nothing it sizes is allocated.
TEST_F(ArchiveBounds, DamagedContainersAreRefusedBeforeTheyAllocate)
{
    const std::vector<uint8_t> data(64, 0x11);
    const ArchiveBlockList oneBlock = {Block(64, 64, 0)};
    const ArchiveNodeList oneNode = {Node("a", 0, 64)};
    struct Case
    {
        const char* name;
        Parts parts;
    } cases[] = {
        {"block count beyond the record",
         {oneBlock, oneNode, data, nullptr, [](auto& r) { SetU32(r, 16, 0x10000000); }}},
        {"node count beyond the record",
         {oneBlock, oneNode, data, nullptr, [](auto& r) { SetU32(r, 30, 0x7FFFFFFF); }}},
        {"block-info record above 64 MiB",
         {oneBlock, oneNode, data, [](ArchiveHeader& h) { h.uncompressedBlockInfoSize = (64u << 20) + 1; }, nullptr}},
        {"compressed block-info record above 64 MiB",
         {oneBlock, oneNode, data,
          [](ArchiveHeader& h) {
              h.flags |= kCompressionLZ4;
              h.compressedBlockInfoSize = (64u << 20) + 1;
              h.uncompressedBlockInfoSize = (64u << 20) + 1;
          },
          nullptr}},
        {"decoded record smaller than the stored one",
         {oneBlock, oneNode, data, [](ArchiveHeader& h) { h.uncompressedBlockInfoSize -= 1; }, nullptr}},
        {"node past the stream", {oneBlock, {Node("a", 10, 60)}, data, nullptr, nullptr}},
        {"node whose end wraps", {oneBlock, {Node("a", UINT64_MAX - 4, 10)}, data, nullptr, nullptr}},
        {"path with ..", {oneBlock, {Node("a/../../etc", 0, 64)}, data, nullptr, nullptr}},
        {"absolute path", {oneBlock, {Node("/etc/passwd", 0, 64)}, data, nullptr, nullptr}},
        {"path longer than a file path",
         {oneBlock, {Node(std::string(1040, 'p').c_str(), 0, 64)}, data, nullptr, nullptr}},
        {"blocks beyond the file", {{Block(64, 64, 0), Block(1u << 30, 1u << 30, 0)}, oneNode, data, nullptr, nullptr}},
        {"block decoded whole above 64 MiB",
         {{Block((64u << 20) + 1, 64, kCompressionLZ4)}, {}, data, nullptr, nullptr}},
        {"block-info past the file",
         {oneBlock, oneNode, data,
          [](ArchiveHeader& h) {
              h.compressedBlockInfoSize += 1000;
              h.uncompressedBlockInfoSize += 1000;
          },
          nullptr}},
        {"record at the end of a container of size 0",
         {oneBlock, oneNode, data,
          [](ArchiveHeader& h) {
              h.flags |= kArchiveBlockInfoAtEnd;
              h.totalSize = 0;
          },
          nullptr}},
        {"header cut short", {oneBlock, oneNode, {}, nullptr, [](auto& r) { r.resize(3); }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = Build(c.parts);
        if (std::string(c.name) == "header cut short")
            bytes.resize(20);
        const EngineString path = m_Folder / "damaged.orbel";
        WriteBytes(path, bytes);
        FileHeapPeak peak;
        ReportCapture capture;
        OpenReader(path, -1);
        EXPECT_TRUE(capture.Contains("Unable to read header from archive file: " + std::string(path.c_str())))
            << capture.Finish();
        EXPECT_LT(peak.Rise(), size_t(1) << 20);
    }
}

TEST(ArchiveNodePaths, OnlyRelativePathsWithoutParentPartsAreSafe)
{
    struct Case
    {
        const char* path;
        bool safe;
    } cases[] = {{"CAB-1", true}, {"a/b.resS", true}, {"..x/y..", true},   {"", true},    {"..", false},
                 {"a/..", false}, {"../a", false},    {"a\\..\\b", false}, {"/a", false}, {"\\a", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeArchiveNodePath(c.path), c.safe) << c.path;
}

// A streamed LZMA block whose properties ask for a 4 GiB window: its reads fail, the container stays open, and
// no window is allocated.
TEST_F(ArchiveBounds, StreamedLZMAWindowAboveTheCapFailsTheBlockOnly)
{
    std::vector<uint8_t> data = {0x5D, 0xFF, 0xFF, 0xFF, 0xFF};
    data.resize(64, 0);
    Parts parts;
    parts.blocks = {Block(0xFFFFFF00u, 64, kCompressionLZMA | kArchiveBlockStreamed)};
    parts.nodes = {Node("big", 0, 0xFFFFFF00u)};
    parts.data = data;
    const EngineString path = m_Folder / "window.orbel";
    WriteBytes(path, Build(parts));
    ArchiveStorageReader* reader = OpenReader(path);
    FileHeapPeak peak;
    std::vector<uint8_t> read(4096);
    uint64_t got = 0;
    EXPECT_FALSE(reader->Read(0, read.size(), read.data(), &got));
    EXPECT_FALSE(reader->Read(0, read.size(), read.data(), &got)); // again from the start: the entry was reset
    EXPECT_LT(peak.Rise(), size_t(1) << 20);
}

// A streamed LZMA block whose properties ask for a 4 GiB window decodes with a window cut to its own size.
TEST_F(ArchiveBounds, StreamedLZMAWindowIsCutToTheBlock)
{
    ArchivePackOptions options;
    options.compression = "lzma-streamed";
    const std::vector<uint8_t> source = CompressibleBytes(200000);
    const EngineString path = Pack({{"data", source, 0}}, options);
    std::vector<uint8_t> bytes = ReadBytes(path);
    ArchiveStorageReader* intact = OpenReader(path);
    const uint64_t properties = intact->GetDataPosition();
    for (int i = 1; i <= 4; ++i)
        bytes[properties + i] = 0xFF;
    WriteBytes(path, bytes);
    ArchiveStorageReader* reader = OpenReader(path);
    FileHeapPeak peak;
    std::vector<uint8_t> read(source.size());
    uint64_t got = 0;
    ASSERT_TRUE(reader->Read(0, read.size(), read.data(), &got));
    EXPECT_EQ(got, source.size());
    EXPECT_TRUE(read == source);
    EXPECT_LT(peak.Rise(), size_t(16) << 20);
}

// A block that decodes to another size than it declares fails its reads; the next read tries again.
TEST_F(ArchiveBounds, DamagedBlockFailsItsReadsOnly)
{
    ArchivePackOptions options;
    options.blockSize = 1000;
    const std::vector<uint8_t> source = CompressibleBytes(3000);
    const EngineString path = Pack({{"data", source, 0}}, options);
    std::vector<uint8_t> bytes = ReadBytes(path);
    ArchiveStorageReader* reader = OpenReader(path);
    const uint64_t data = reader->GetDataPosition();
    const ArchiveBlockList blocks = reader->GetBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    ASSERT_EQ(blocks[1].CompressionKind(), kCompressionLZ4);
    // Block 1's stored bytes become garbage.
    for (uint32_t i = 0; i < blocks[1].compressedSize; ++i)
        bytes[data + blocks[0].compressedSize + i] = 0xFF;
    WriteBytes(path, bytes);
    ArchiveStorageReader* damaged = OpenReader(path);
    std::vector<uint8_t> read(1000);
    uint64_t got = 0;
    EXPECT_FALSE(damaged->Read(1000, 1000, read.data(), &got));
    EXPECT_FALSE(damaged->Read(1000, 1000, read.data(), &got));
    ASSERT_TRUE(damaged->Read(2000, 1000, read.data(), &got));
    EXPECT_TRUE(std::equal(read.begin(), read.end(), source.begin() + 2000));
}
} // namespace archive_bounds_tests

namespace archive_bounds_tests {
uint64_t GetU64(const std::vector<uint8_t>& bytes, size_t at)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | bytes[at + i];
    return value;
}

void SetU64(std::vector<uint8_t>& bytes, size_t at, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (56 - 8 * i));
}

uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint32_t>(GetU64(bytes, at - 4) & 0xFFFFFFFFu);
}

// Fields of the legacy web header written by the data writer (version 3: no hash): after the signature, the
// version and the two engine strings.
constexpr size_t kLegacyFields = 9 + 4 + 6 + 8;
constexpr size_t kLegacyHeaderSizeAt = kLegacyFields + 4;
constexpr size_t kLegacySecondCountAt = kLegacyFields + 8;
constexpr size_t kLegacyStepCountAt = kLegacyFields + 12;
constexpr size_t kLegacyCompressedEndAt = kLegacyFields + 16;
constexpr size_t kLegacyUncompressedEndAt = kLegacyFields + 20;

// Where the block records of a packed "OrbelArchive" start: they end where its data begins.
size_t OrbelArchiveRecordsAt(const std::vector<uint8_t>& bytes, size_t blockCount)
{
    const size_t headerPosition = 13 + 8;
    const size_t distance = GetU32(bytes, headerPosition + 4 + 6 + 8 + 24);
    const size_t dataPosition = GetU32(bytes, headerPosition + distance);
    return dataPosition - (blockCount + 1) * 16;
}

// The legacy kinds' and "OrbelArchive"'s own fields, damaged one at a time in containers the data writer packed.
TEST_F(ArchiveBounds, DamagedLegacyAndOlderContainersAreRefused)
{
    const std::vector<PackedArchiveNode> nodes = {{"a", CompressibleBytes(3000), 4}, {"b.resS", RandomBytes(900), 0}};
    ArchivePackOptions raw;
    raw.kind = "raw";
    ArchivePackOptions archive;
    archive.kind = "archive";
    archive.blockSize = 1000;
    const size_t archiveBlocks = 4;
    struct Case
    {
        const char* name;
        const ArchivePackOptions* options;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"step count below the second count", &raw, [](auto& b) { SetU32(b, kLegacySecondCountAt, 2); }},
        {"step count beyond the header", &raw, [](auto& b) { SetU32(b, kLegacyStepCountAt, 0x7FFFFFFF); }},
        {"stream position past the file", &raw, [](auto& b) { SetU32(b, kLegacyHeaderSizeAt, 0xFFFFFF00u); }},
        {"stream past the file", &raw, [](auto& b) { SetU32(b, kLegacyCompressedEndAt, 0x7FFFFFFF); }},
        {"directory count beyond the stream", &raw,
         [](auto& b) { SetU32(b, GetU32(b, kLegacyHeaderSizeAt), 0x10000000); }},
        {"header record past the file", &archive, [](auto& b) { SetU64(b, 13, 1ull << 40); }},
        {"version other than 5", &archive, [](auto& b) { SetU32(b, 21, 6); }},
        {"compressed offsets that decrease", &archive,
         [&](auto& b) {
             const size_t at = OrbelArchiveRecordsAt(b, archiveBlocks);
             SetU64(b, at + 32, GetU64(b, at + 16) - 1);
         }},
        {"uncompressed offsets that decrease", &archive,
         [&](auto& b) {
             const size_t at = OrbelArchiveRecordsAt(b, archiveBlocks) - (archiveBlocks + 1) * 8;
             SetU64(b, at + 16, GetU64(b, at + 8) - 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineString path = Pack(nodes, *c.options, "older.orbel");
        ArchiveStorageReader* intact = OpenReader(path);
        if (c.options == &archive) {
            ASSERT_EQ(intact->GetBlocks().size(), archiveBlocks);
        }
        std::vector<uint8_t> bytes = ReadBytes(path);
        c.damage(bytes);
        WriteBytes(path, bytes);
        FileHeapPeak peak;
        ReportCapture capture;
        OpenReader(path, -1);
        EXPECT_TRUE(capture.Contains("Unable to read header from archive file")) << capture.Finish();
        EXPECT_LT(peak.Rise(), size_t(1) << 20);
    }
}

// A legacy web stream that declares less than its directory: the directory is never taken from bytes beyond it.
TEST_F(ArchiveBounds, LegacyDirectoryStopsAtTheDeclaredStreamSize)
{
    ArchivePackOptions options;
    options.kind = "web";
    const EngineString path = Pack({{"level0", CompressibleBytes(2000), 4}}, options);
    std::vector<uint8_t> bytes = ReadBytes(path);
    SetU32(bytes, kLegacyUncompressedEndAt, 12);
    WriteBytes(path, bytes);
    ArchiveStorageReader* reader = OpenReader(path);
    ASSERT_EQ(reader->GetUncompressedSize(), 12u);
    uint8_t read[64] = {};
    uint64_t got = 0;
    ASSERT_TRUE(reader->Read(0, sizeof(read), read, &got));
    EXPECT_EQ(got, 12u);
    EXPECT_FALSE(reader->Read(12, 10, read, &got));
    EXPECT_FALSE(reader->IsDirectoryReady());
    EXPECT_TRUE(reader->GetNodes().empty());
}
} // namespace archive_bounds_tests
