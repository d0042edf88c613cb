#include "Runtime/Archives/ArchiveWriter.h"
#include "Runtime/Archives/Tests/Support/ArchiveFixtures.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

namespace archive_writer_tests {
using WritingArchives = ArchiveFixture;

TEST_F(WritingArchives, BlocksAreCutAtTheBlockSizeAndReadBack)
{
    const std::vector<uint8_t> noise = RandomBytes(300000);
    const EngineString path = m_Folder / "cut.orbel";
    uint32_t crc = 0;
    {
        ArchiveWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str()));
        ASSERT_TRUE(writer.BeginBlock(false, kCompressionLZ4, 1, 131072));
        // Pieces of every shape: a whole block from the caller's memory, then parts across block ends.
        ASSERT_TRUE(writer.AddData(noise.data(), 131072));
        ASSERT_TRUE(writer.AddData(noise.data() + 131072, 100000));
        ASSERT_TRUE(writer.AddData(noise.data() + 231072, 68928));
        ASSERT_TRUE(writer.AddNode("noise", 0, 0, noise.size()));
        ASSERT_TRUE(writer.Finish(&crc));
    }
    EXPECT_EQ(crc, CRC32End(CRC32Update(CRC32Begin(), noise.data(), noise.size())));
    ArchiveStorageReader* reader = OpenReader(path);
    const ArchiveBlockList& blocks = reader->GetBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    const uint32_t sizes[] = {131072, 131072, 37856};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(blocks[i].uncompressedSize, sizes[i]);
        // Noise does not shrink: stored as it is.
        EXPECT_EQ(blocks[i].CompressionKind(), kCompressionNone);
        EXPECT_EQ(blocks[i].compressedSize, sizes[i]);
    }
    EXPECT_EQ(reader->GetHeader().flags & (kArchiveBlockInfoAtEnd | kArchiveDirectoryInBlockInfo),
              kArchiveBlockInfoAtEnd | kArchiveDirectoryInBlockInfo);
    ExpectNodes(*reader, {{"noise", noise, 0}});
}

TEST_F(WritingArchives, CompressibleBlocksAreLZ4AndStreamedBlocksAreOne)
{
    const std::vector<uint8_t> text = CompressibleBytes(200000);
    const EngineString path = m_Folder / "mixed.orbel";
    {
        ArchiveWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str()));
        ASSERT_TRUE(writer.BeginBlock(false, kCompressionLZ4, 1, 65536));
        ASSERT_TRUE(writer.AddData(text.data(), 100000));
        ASSERT_TRUE(writer.BeginBlock(true, kCompressionNone, 1, UINT32_MAX));
        ASSERT_TRUE(writer.AddData(text.data() + 100000, 60000));
        ASSERT_TRUE(writer.AddData(text.data() + 160000, 40000));
        ASSERT_TRUE(writer.AddNode("a", 4, 0, 100000));
        ASSERT_TRUE(writer.AddNode("b", 0, 100000, 100000));
        ASSERT_TRUE(writer.Finish(nullptr));
    }
    ArchiveStorageReader* reader = OpenReader(path);
    const ArchiveBlockList& blocks = reader->GetBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].CompressionKind(), kCompressionLZ4);
    EXPECT_LT(blocks[0].compressedSize, blocks[0].uncompressedSize);
    EXPECT_EQ(blocks[1].uncompressedSize, 100000u - 65536u);
    EXPECT_TRUE(blocks[2].IsStreamed());
    EXPECT_EQ(blocks[2].uncompressedSize, 100000u);
    ExpectNodes(*reader, {{"a", std::vector<uint8_t>(text.begin(), text.begin() + 100000), 4},
                          {"b", std::vector<uint8_t>(text.begin() + 100000, text.end()), 0}});
}

TEST_F(WritingArchives, NodesMayNotRepeatOrOverlap)
{
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Open((m_Folder / "nodes.orbel").c_str()));
    ReportCapture capture;
    EXPECT_TRUE(writer.AddNode("a", 0, 0, 100));
    EXPECT_TRUE(writer.AddNode("c", 0, 100, 50));
    EXPECT_FALSE(writer.AddNode("b", 0, 99, 2));
    EXPECT_FALSE(writer.AddNode("a", 0, 500, 2));
    EXPECT_FALSE(writer.AddNode("zero", 0, 50, 0));
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("Node 'b' overlaps with existing node 'a' in the archive"), std::string::npos) << log;
    EXPECT_NE(log.find("Node 'a' already exists in the archive"), std::string::npos) << log;
    EXPECT_NE(log.find("Node 'zero' overlaps with existing node 'a' in the archive"), std::string::npos) << log;
    EXPECT_EQ(writer.GetNodes().size(), 2u);
}

TEST_F(WritingArchives, MisuseIsRefusedWithItsMessage)
{
    const EngineString path = m_Folder / "misuse.orbel";
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str()));
    ReportCapture capture;
    const uint8_t byte = 1;
    EXPECT_FALSE(writer.AddData(&byte, 1));
    EXPECT_FALSE(writer.BeginBlock(false, kCompressionLZMA, 1, 1000)); // the engine writes no LZMA
    EXPECT_TRUE(capture.Contains("BeginBlock must be called before adding any data to the archive '" +
                                 std::string(path.c_str()) + "'!"))
        << capture.Finish();
    ReportCapture opening;
    ArchiveWriter nowhere;
    EXPECT_FALSE(nowhere.Open((m_Folder / "no/such/folder/a.orbel").c_str()));
    EXPECT_TRUE(opening.Contains("Unable to open archive file for writing: '")) << opening.Finish();
}

TEST_F(WritingArchives, EmptyContainerHoldsNoBlocksButItsNodes)
{
    const EngineString path = m_Folder / "empty.orbel";
    {
        ArchiveWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str(), kArchiveWebCompatibleHeader));
        ASSERT_TRUE(writer.BeginBlock(false, kCompressionLZ4, 1, 131072));
        ASSERT_TRUE(writer.AddNode("nothing", 0, 0, 0));
        ASSERT_TRUE(writer.Finish(nullptr));
        EXPECT_EQ(writer.GetDataPosition(), ArchiveHeaderSize(writer.GetHeader()));
    }
    ArchiveStorageReader* reader = OpenReader(path);
    EXPECT_EQ(reader->GetHeader().signature, "OrbelWeb");
    EXPECT_TRUE(reader->GetBlocks().empty());
    ASSERT_EQ(reader->GetNodes().size(), 1u);
    EXPECT_EQ(reader->GetUncompressedSize(), 0u);
    uint8_t byte = 0;
    uint64_t got = 0;
    EXPECT_FALSE(reader->Read(0, 1, &byte, &got));
}

// The data writer packs a folder the same way every time, in every kind and compression.
TEST_F(WritingArchives, PackedFoldersAreReproducible)
{
    const EngineString folder = m_Folder / "game";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
    WriteBytes(folder + "/level0", CompressibleBytes(40000));
    WriteBytes(folder + "/sub/level0.resS", RandomBytes(30000));
    const char* descriptions[] = {
        R"({"folder": "game", "compression": "none"})",
        R"({"folder": "game", "compression": "lz4", "blockSize": 16384})",
        R"({"folder": "game", "compression": "lzma", "blockInfoAtEnd": false})",
        R"({"folder": "game", "compression": "lzma-streamed", "webHeader": true})",
        R"({"folder": "game", "kind": "archive", "compression": "lz4"})",
        R"({"folder": "game", "kind": "web"})",
        R"({"folder": "game", "kind": "raw"})",
    };
    for (const char* description : descriptions) {
        SCOPED_TRACE(description);
        std::string error;
        ASSERT_TRUE(PackArchiveFromJson(description, m_Folder.Path().c_str(), (m_Folder / "one").c_str(), error))
            << error;
        ASSERT_TRUE(PackArchiveFromJson(description, m_Folder.Path().c_str(), (m_Folder / "two").c_str(), error))
            << error;
        EXPECT_TRUE(ReadBytes(m_Folder / "one") == ReadBytes(m_Folder / "two"));
        ArchiveStorageReader* reader = OpenReader(m_Folder / "one");
        if (!reader->IsDirectoryReady()) {
            uint8_t head[256];
            uint64_t got = 0;
            ASSERT_TRUE(reader->Read(0, sizeof(head), head, &got));
        }
        ExpectNodes(*reader, {{"level0", CompressibleBytes(40000), 4}, {"sub/level0.resS", RandomBytes(30000), 0}});
    }
    std::string error;
    EXPECT_FALSE(PackArchiveFromJson(R"({"folder": "game", "compression": "zip"})", m_Folder.Path().c_str(),
                                     (m_Folder / "bad").c_str(), error));
    EXPECT_EQ(error, "\"compression\" must be one of its named values");
}
} // namespace archive_writer_tests
