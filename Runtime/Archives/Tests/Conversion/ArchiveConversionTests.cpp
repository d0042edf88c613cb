#include "Runtime/Archives/ArchiveConversionWorker.h"
#include "Runtime/Archives/Tests/Support/ArchiveFixtures.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <zlib.h>

namespace archive_conversion_tests {
constexpr uint32_t kPiece = 65536;
constexpr uint64_t kChunk = StreamingMemoryFileData::kDefaultChunkSize;

// Decides the output on the header, as a bundle load does, and counts what it was told.
class RecordingListener : public ArchiveConversionListener
{
public:
    bool OnHeaderRead(ArchiveConversionWorker& worker, ArchiveStorageReader& reader) override
    {
        EXPECT_EQ(worker.GetReader(), &reader);
        opened = worker.OpenOutput(path.c_str(), kind, blockSize);
        openedAgain = worker.OpenOutput(path.c_str(), kind, blockSize);
        if (hold)
            worker.HoldForTesting(true);
        headerReads.fetch_add(1);
        return answerHeader;
    }
    bool OnDirectoryRead(ArchiveConversionWorker&, ArchiveStorageReader& reader) override
    {
        EXPECT_EQ(headerReads.load(), 1) << "the directory is reported after the header";
        EXPECT_TRUE(reader.IsDirectoryReady());
        directoryReads.fetch_add(1);
        return true;
    }

    EngineString path;
    uint32_t kind = kCompressionLZ4;
    uint32_t blockSize = 131072;
    bool answerHeader = true;
    bool hold = false;
    bool opened = false;
    bool openedAgain = true;
    std::atomic<int> headerReads{0};
    std::atomic<int> directoryReads{0};
};

std::vector<PackedArchiveNode> BundleNodes(size_t scale = 1)
{
    return {{"CAB-scene", CompressibleBytes(300000 * scale), 4},
            {"CAB-scene.resS", RandomBytes(200000 * scale), 0},
            {"empty", {}, 0},
            {"small.txt", CompressibleBytes(777), 0}};
}

std::vector<uint8_t> Concatenated(const std::vector<PackedArchiveNode>& nodes)
{
    std::vector<uint8_t> stream;
    for (const PackedArchiveNode& node : nodes)
        stream.insert(stream.end(), node.bytes.begin(), node.bytes.end());
    return stream;
}

// Feeds the bytes in pieces; the first result that is not 0 or 1 ends the feed. Returns the last result.
int Feed(ArchiveConversionWorker& worker, const std::vector<uint8_t>& bytes, size_t piece, size_t from = 0,
         size_t to = SIZE_MAX)
{
    int result = 0;
    to = std::min(to, bytes.size());
    for (size_t at = from; at < to && result >= 0; at += piece)
        result = worker.Write(bytes.data() + at, static_cast<uint32_t>(std::min(piece, to - at)));
    return result;
}

template <typename Condition> void WaitUntil(Condition condition)
{
    while (!condition())
        std::this_thread::yield();
}

// Once finished a worker takes no more bytes: every Write fails at once, more of them than a thread's window holds.
void ExpectWritesRefusedAfterFinish(ArchiveConversionWorker& worker)
{
    const std::vector<uint8_t> piece(kChunk, 0);
    for (uint64_t i = 0; i < StreamingMemoryFileData::kBoundedChunks + 2; ++i)
        ASSERT_EQ(worker.Write(piece.data(), static_cast<uint32_t>(piece.size())), -1) << "write " << i;
}

class ConvertingArchives : public ArchiveFixture
{
protected:
    ConvertingArchives() { m_Listener.path = m_Folder / "out.orbel"; }

    std::vector<uint8_t> PackBytes(const std::vector<PackedArchiveNode>& nodes, const ArchivePackOptions& options)
    {
        return ReadBytes(Pack(nodes, options, "source.orbel"));
    }

    RecordingListener m_Listener;
};

TEST_F(ConvertingArchives, HeaderIsReadOnceItsBytesAreThereAndTheDirectoryAfterIt)
{
    const std::vector<PackedArchiveNode> nodes = BundleNodes();
    ArchivePackOptions options;
    options.blockInfoAtEnd = false;
    const std::vector<uint8_t> source = PackBytes(nodes, options);
    ArchiveConversionWorker worker(&m_Listener, false);
    EXPECT_EQ(worker.Write(source.data(), 10), 1);
    EXPECT_EQ(worker.GetReader(), nullptr);
    EXPECT_EQ(m_Listener.headerReads.load(), 0);
    // The header and its record fit the first 4 KiB: the output is chosen long before the data is in.
    EXPECT_EQ(worker.Write(source.data() + 10, 4086), 1);
    EXPECT_EQ(m_Listener.headerReads.load(), 1);
    EXPECT_EQ(m_Listener.directoryReads.load(), 1);
    EXPECT_EQ(worker.GetEndPosition(), source.size());
    EXPECT_LT(worker.GetConvertedPosition(), worker.GetEndPosition());
    EXPECT_EQ(Feed(worker, source, 4096, 4096), 0);
    EXPECT_EQ(worker.GetConvertedPosition(), source.size());
    EXPECT_TRUE(worker.Finish(nullptr));
    EXPECT_EQ(m_Listener.headerReads.load(), 1);
    EXPECT_EQ(m_Listener.directoryReads.load(), 1);
    EXPECT_TRUE(m_Listener.opened);
    EXPECT_FALSE(m_Listener.openedAgain) << "a second output is refused";
    EXPECT_TRUE(ReadBytes(m_Listener.path) == source);
}

enum class Source
{
    LZ4,
    LZ4HC,
    LZ4LargeBlocks,
    LZMAStreamed,
};

struct TargetCase
{
    const char* name;
    Source source;
    uint32_t kind;
    bool threaded;
    size_t piece;
    bool copied; // else re-cut by the writer
    size_t scale = 1;
};

// The data writer cannot write kind-3 blocks: its LZ4 blocks are marked so in a record at the start.
void MarkLZ4BlocksAsHighCompression(std::vector<uint8_t>& bytes, ArchiveStorageReader& reader)
{
    const uint64_t record = ArchiveHeaderSize(reader.GetHeader());
    ASSERT_EQ(reader.GetHeader().flags & (kArchiveBlockInfoAtEnd | kArchiveCompressionMask), 0u);
    int marked = 0;
    for (size_t i = 0; i < reader.GetBlocks().size(); ++i) {
        uint8_t& flags = bytes[record + 20 + i * 10 + 9];
        if ((flags & kArchiveCompressionMask) == kCompressionLZ4) {
            flags = static_cast<uint8_t>((flags & ~kArchiveCompressionMask) | kCompressionLZ4HC);
            ++marked;
        }
    }
    ASSERT_GT(marked, 0);
}

class ConversionTargets : public ConvertingArchives, public testing::WithParamInterface<TargetCase>
{
};

TEST_P(ConversionTargets, OutputOpensWithTheReaderAndEveryNodeIsIdentical)
{
    const TargetCase& test = GetParam();
    std::vector<PackedArchiveNode> nodes = BundleNodes(test.scale);
    if (test.source == Source::LZ4LargeBlocks) {
        // The first 1 MiB block shrinks to more than 7 chunks, the second is stored.
        nodes = {{"noise", RandomBytes(600000), 0},
                 {"text", CompressibleBytes(600000), 4},
                 {"tail", RandomBytes(1200000), 0}};
    }
    ArchivePackOptions options;
    options.compression = test.source == Source::LZMAStreamed ? "lzma-streamed" : "lz4";
    options.blockInfoAtEnd = test.source != Source::LZ4HC && !test.threaded && test.scale == 1;
    if (test.source == Source::LZ4LargeBlocks)
        options.blockSize = 1 << 20;
    std::vector<uint8_t> source = PackBytes(nodes, options);
    if (test.source == Source::LZ4HC) {
        MarkLZ4BlocksAsHighCompression(source, *OpenReader(m_Folder / "source.orbel"));
        WriteBytes(m_Folder / "source.orbel", source);
    }
    m_Listener.kind = test.kind;
    uint32_t crc = 1;
    {
        ArchiveConversionWorker worker(&m_Listener, test.threaded);
        // On the thread the rest follows once the header is read: from there the feeder is held to its window.
        const size_t first = std::min(test.piece, source.size());
        EXPECT_GE(worker.Write(source.data(), static_cast<uint32_t>(first)), 0);
        if (test.threaded)
            WaitUntil([&] { return m_Listener.headerReads.load() == 1; });
        EXPECT_GE(Feed(worker, source, test.piece, first), 0);
        ASSERT_TRUE(worker.Finish(&crc));
        ExpectWritesRefusedAfterFinish(worker);
    }
    ASSERT_TRUE(m_Listener.opened);
    const std::vector<uint8_t> output = ReadBytes(m_Listener.path);
    ArchiveStorageReader* reader = OpenReader(m_Listener.path);
    ExpectNodes(*reader, nodes);
    if (test.copied) {
        EXPECT_TRUE(output == source);
        EXPECT_EQ(crc, 0u);
        return;
    }
    const std::vector<uint8_t> stream = Concatenated(nodes);
    EXPECT_EQ(crc, crc32(0, stream.data(), static_cast<uInt>(stream.size())));
    const ArchiveBlockList& blocks = reader->GetBlocks();
    if (test.kind == kCompressionNone) {
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].flags, kArchiveBlockStreamed);
        EXPECT_EQ(blocks[0].uncompressedSize, stream.size());
        return;
    }
    ASSERT_EQ(blocks.size(), (stream.size() + 131071) / 131072);
    for (size_t i = 0; i + 1 < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].uncompressedSize, 131072u) << i;
        EXPECT_FALSE(blocks[i].IsStreamed());
    }
    EXPECT_EQ(blocks[0].CompressionKind(), kCompressionLZ4);
}

const TargetCase kTargetCases[] = {
    {"LZ4KeptAsLZ4IsCopied", Source::LZ4, kCompressionLZ4, false, kPiece, true},
    {"LZ4KeptAsLZ4IsCopiedOnTheThread", Source::LZ4, kCompressionLZ4, true, kPiece, true},
    {"LZ4ToStoredIsOneStreamedBlock", Source::LZ4, kCompressionNone, false, 7000, false},
    {"LZ4ToStoredOnTheThread", Source::LZ4, kCompressionNone, true, kPiece, false},
    {"HighCompressionCountsAsLZ4", Source::LZ4HC, kCompressionLZ4, false, kPiece, true},
    {"StreamedLZMAIsReblockedIntoLZ4", Source::LZMAStreamed, kCompressionLZ4, false, kPiece, false},
    {"StreamedLZMAIsReblockedOnTheThread", Source::LZMAStreamed, kCompressionLZ4, true, 5000, false},
    // Writes larger than the window the thread keeps: inline the feeder is the worker and is never held.
    {"LargeWritesInline", Source::LZ4, kCompressionNone, false, 1u << 20, false, 12},
    {"WholeSourceInOneWriteOnTheThread", Source::LZ4, kCompressionNone, true, SIZE_MAX / 2, false},
    // Blocks read whole that are larger than that window could never be all there if the feeder were held.
    {"BlocksLargerThanTheWindowOnTheThread", Source::LZ4LargeBlocks, kCompressionNone, true, kPiece, false},
};

INSTANTIATE_TEST_SUITE_P(Targets, ConversionTargets, testing::ValuesIn(kTargetCases),
                         [](const testing::TestParamInfo<TargetCase>& info) { return info.param.name; });

TEST_F(ConvertingArchives, FinishBeforeEveryByteArrivedFails)
{
    ArchivePackOptions options;
    options.blockInfoAtEnd = false;
    const std::vector<uint8_t> source = PackBytes(BundleNodes(), options);
    for (bool threaded : {false, true}) {
        for (uint32_t kind : {kCompressionLZ4, kCompressionNone}) {
            SCOPED_TRACE(testing::Message() << "threaded " << threaded << " kind " << kind);
            RecordingListener listener;
            listener.path = m_Folder / "short.orbel";
            listener.kind = kind;
            ArchiveConversionWorker worker(&listener, threaded);
            EXPECT_GE(Feed(worker, source, kPiece, 0, source.size() - 100), 0);
            uint32_t crc = 1;
            EXPECT_FALSE(worker.Finish(&crc));
            EXPECT_EQ(crc, 0u);
            EXPECT_EQ(listener.headerReads.load(), 1);
            ExpectWritesRefusedAfterFinish(worker);
        }
    }
}

TEST_F(ConvertingArchives, HeaderRefusedByTheListenerStopsTheConversion)
{
    ArchivePackOptions options;
    options.blockInfoAtEnd = false;
    const std::vector<uint8_t> source = PackBytes(BundleNodes(4), options);
    m_Listener.answerHeader = false;
    {
        ArchiveConversionWorker worker(&m_Listener, false);
        EXPECT_EQ(worker.Write(source.data(), 10), 1);
        EXPECT_EQ(worker.Write(source.data() + 10, kPiece), -1);
        EXPECT_EQ(worker.Write(source.data() + 10 + kPiece, kPiece), -1);
        EXPECT_FALSE(worker.Finish(nullptr));
        EXPECT_EQ(m_Listener.directoryReads.load(), 0);
    }
    RecordingListener threadedListener;
    threadedListener.path = m_Folder / "threaded.orbel";
    threadedListener.answerHeader = false;
    ArchiveConversionWorker worker(&threadedListener, true);
    ASSERT_EQ(worker.Write(source.data(), kPiece), 0);
    WaitUntil([&] { return threadedListener.headerReads.load() == 1; });
    // The stream is held to its window from the header on: the feeder cannot outrun the failure by more.
    std::vector<int> results;
    for (size_t at = kPiece; at < source.size(); at += kPiece)
        results.push_back(
            worker.Write(source.data() + at, static_cast<uint32_t>(std::min<size_t>(kPiece, source.size() - at))));
    const auto failed = std::find(results.begin(), results.end(), -1);
    ASSERT_NE(failed, results.end());
    EXPECT_LE(failed - results.begin(), static_cast<std::ptrdiff_t>(StreamingMemoryFileData::kBoundedChunks + 1));
    EXPECT_TRUE(std::all_of(failed, results.end(), [](int result) { return result == -1; }));
    EXPECT_FALSE(worker.Finish(nullptr));
    EXPECT_EQ(threadedListener.headerReads.load(), 1);
}

TEST_F(ConvertingArchives, OutputIsOpenedOnceAndOnlyOverAReader)
{
    const std::vector<uint8_t> source = PackBytes(BundleNodes(), ArchivePackOptions{});
    {
        ArchiveConversionWorker worker(&m_Listener, false);
        EXPECT_FALSE(worker.OpenOutput(m_Listener.path.c_str(), kCompressionLZ4, 131072));
        EXPECT_EQ(Feed(worker, source, kPiece), 0);
        EXPECT_TRUE(m_Listener.opened);
        EXPECT_FALSE(m_Listener.openedAgain);
        EXPECT_FALSE(worker.OpenOutput(m_Listener.path.c_str(), kCompressionNone, 131072));
        EXPECT_TRUE(worker.Finish(nullptr));
    }
    // A copy and a re-cut both name the path they could not open.
    for (uint32_t kind : {kCompressionLZ4, kCompressionNone}) {
        SCOPED_TRACE(kind);
        RecordingListener listener;
        listener.path = m_Folder / "missing/out.orbel";
        listener.kind = kind;
        ArchiveConversionWorker worker(&listener, false);
        ReportCapture capture;
        EXPECT_EQ(Feed(worker, source, kPiece), -1);
        EXPECT_TRUE(
            capture.Contains("Unable to open archive file for writing: '" + std::string(listener.path.c_str()) + "'"));
        EXPECT_FALSE(listener.opened);
        EXPECT_FALSE(worker.Finish(nullptr));
    }
}

TEST_F(ConvertingArchives, BadSourcesFailWithoutBufferingBeyondTheCap)
{
    struct BadCase
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<BadCase> cases;
    ArchiveHeader header;
    header.flags = kArchiveDirectoryInBlockInfo;
    header.compressedBlockInfoSize = UINT32_MAX;
    header.uncompressedBlockInfoSize = UINT32_MAX;
    header.totalSize = 5ull << 30;
    WriteArchiveHeader(header, cases.emplace_back(BadCase{"4 GB block-info record", {}}).bytes);
    // A record at the end of a container said to be 4 GB: everything before it would be buffered.
    header.flags |= kArchiveBlockInfoAtEnd;
    header.compressedBlockInfoSize = header.uncompressedBlockInfoSize = 100;
    header.totalSize = 4ull << 30;
    WriteArchiveHeader(header, cases.emplace_back(BadCase{"record at the end of 4 GB", {}}).bytes);
    cases.push_back({"no container", RandomBytes(4096)});
    cases.push_back({"an archive with its directory in a header record", {}});
    const char kOldArchive[] = "OrbelArchive";
    cases.back().bytes.assign(kOldArchive, kOldArchive + sizeof(kOldArchive));
    // A record whose node count runs past its end.
    ArchivePackOptions atStart;
    atStart.blockInfoAtEnd = false;
    std::vector<uint8_t> damaged = PackBytes(BundleNodes(), atStart);
    const uint64_t record = ArchiveHeaderSize(OpenReader(m_Folder / "source.orbel")->GetHeader());
    const size_t blocks = OpenReader(m_Folder / "source.orbel")->GetBlocks().size();
    damaged[record + 20 + blocks * 10] = 0x7F;
    cases.push_back({"node count past the record", damaged});

    // A legacy stored stream is opened only whole: one whose header says 4 GB.
    ArchivePackOptions raw;
    raw.kind = "raw";
    std::vector<uint8_t> hugeRaw = PackBytes(BundleNodes(), raw);
    const uint8_t total[4] = {uint8_t(hugeRaw.size() >> 24), uint8_t(hugeRaw.size() >> 16),
                              uint8_t(hugeRaw.size() >> 8), uint8_t(hugeRaw.size())};
    const auto totalAt = std::search(hugeRaw.begin(), hugeRaw.begin() + 128, total, total + 4);
    ASSERT_NE(totalAt, hugeRaw.begin() + 128);
    std::fill_n(totalAt, 4, 0xFF);
    cases.push_back({"raw stream of 4 GB", hugeRaw});

    const uint64_t cap = kMaxArchiveBlockInfoSize + 4096;
    for (BadCase& test : cases) {
        SCOPED_TRACE(test.name);
        test.bytes.resize(std::max<size_t>(test.bytes.size(), 2 * kPiece));
        {
            RecordingListener listener;
            listener.path = m_Folder / "bad.orbel";
            ArchiveConversionWorker worker(&listener, false);
            ReportCapture quiet;
            uint64_t fed = 0;
            int result = 0;
            // Zeros follow the header for as long as the worker takes them, up to past the cap.
            const std::vector<uint8_t> zeros(kPiece, 0);
            while (result >= 0 && fed <= cap) {
                const bool head = fed < test.bytes.size();
                const uint8_t* bytes = head ? test.bytes.data() + fed : zeros.data();
                const uint32_t size =
                    head ? static_cast<uint32_t>(std::min<uint64_t>(kPiece, test.bytes.size() - fed)) : kPiece;
                result = worker.Write(bytes, size);
                fed += size;
            }
            quiet.Finish();
            EXPECT_EQ(result, -1);
            EXPECT_LE(fed, cap);
            EXPECT_FALSE(worker.Finish(nullptr));
            EXPECT_EQ(listener.headerReads.load(), 0);
        }
        // On the thread the failure shows in Finish and in every later Write.
        RecordingListener listener;
        listener.path = m_Folder / "bad.orbel";
        ArchiveConversionWorker worker(&listener, true);
        ReportCapture quiet;
        Feed(worker, test.bytes, kPiece);
        const bool finished = worker.Finish(nullptr);
        quiet.Finish();
        EXPECT_FALSE(finished);
        EXPECT_EQ(worker.Write(test.bytes.data(), kPiece), -1);
        EXPECT_EQ(listener.headerReads.load(), 0);
    }
}

// A legacy stored stream gives its directory only when opened whole: the header is taken with its last byte.
TEST_F(ConvertingArchives, ALegacyRawStreamIsOpenedOnceAllOfItIsIn)
{
    ArchivePackOptions options;
    options.kind = "raw";
    const std::vector<PackedArchiveNode> nodes = BundleNodes();
    const std::vector<uint8_t> source = PackBytes(nodes, options);
    ArchiveConversionWorker worker(&m_Listener, false);
    EXPECT_EQ(Feed(worker, source, kPiece, 0, source.size() - 1), 1);
    EXPECT_EQ(m_Listener.headerReads.load(), 0);
    EXPECT_EQ(worker.Write(source.data() + source.size() - 1, 1), 0);
    EXPECT_EQ(m_Listener.headerReads.load(), 1);
    ASSERT_TRUE(worker.Finish(nullptr));
    ExpectNodes(*OpenReader(m_Listener.path), nodes);
}

// A feeder on its own thread, counting the pieces the worker took.
class Feeder
{
public:
    Feeder(ArchiveConversionWorker& worker, const std::vector<uint8_t>& bytes, size_t from)
        : m_Thread([this, &worker, &bytes, from] {
              for (size_t at = from; at < bytes.size(); at += kPiece) {
                  const int result = worker.Write(bytes.data() + at,
                                                  static_cast<uint32_t>(std::min<size_t>(kPiece, bytes.size() - at)));
                  last = result;
                  if (result != 0)
                      return;
                  fed.fetch_add(1);
              }
          })
    {
    }
    ~Feeder() { Join(); }
    void Join()
    {
        if (m_Thread.joinable())
            m_Thread.join();
    }

    std::atomic<size_t> fed{0};
    std::atomic<int> last{0};

private:
    std::thread m_Thread;
};

class ConversionThreads : public ConvertingArchives
{
protected:
    // A source whose header and record come first; the worker is held once it has read them. A damaged source has
    // its first block's stored bytes overwritten.
    void StartHeld(ArchiveConversionWorker& worker, const char* compression, uint32_t kind, bool damaged = false)
    {
        ArchivePackOptions options;
        options.blockInfoAtEnd = false;
        options.compression = compression;
        m_Source = PackBytes(m_Nodes, options);
        if (damaged) {
            ArchiveStorageReader& reader = *OpenReader(m_Folder / "source.orbel");
            ASSERT_EQ(reader.GetBlocks()[0].CompressionKind(), kCompressionLZ4);
            const size_t start = static_cast<size_t>(reader.GetDataPosition());
            std::fill_n(m_Source.begin() + std::ptrdiff_t(start), reader.GetBlocks()[0].compressedSize, 0xFF);
        }
        m_Listener.kind = kind;
        m_Listener.hold = true;
        ASSERT_EQ(worker.Write(m_Source.data(), kPiece), 0);
        WaitUntil([&] { return m_Listener.headerReads.load() == 1; });
    }

    std::vector<PackedArchiveNode> m_Nodes;
    std::vector<uint8_t> m_Source;
};

TEST_F(ConversionThreads, FeederIsHeldSevenChunksAheadAndResumesWhenTheWorkerReleases)
{
    // 32 MB in stored blocks, copied.
    m_Nodes = {{"CAB-big", CompressibleBytes(32u << 20), 4}};
    ArchiveConversionWorker worker(&m_Listener, true);
    StartHeld(worker, "none", kCompressionLZ4);
    Feeder feeder(worker, m_Source, kPiece);
    WaitUntil([&] { return worker.IsFeederWaiting(); });
    // Nothing was released: the stream holds every piece taken, and the feeder waits once it is past 7 chunks.
    const uint64_t buffered = (1 + feeder.fed.load()) * uint64_t(kPiece);
    EXPECT_GT(buffered, StreamingMemoryFileData::kBoundedChunks * kChunk);
    EXPECT_LE(buffered, (StreamingMemoryFileData::kBoundedChunks + 1) * kChunk);
    EXPECT_EQ(worker.GetConvertedPosition(), 0u);
    worker.HoldForTesting(false);
    feeder.Join();
    EXPECT_EQ(feeder.last.load(), 0);
    EXPECT_EQ(feeder.fed.load(), (m_Source.size() - 1) / kPiece);
    uint32_t crc = 0;
    ASSERT_TRUE(worker.Finish(&crc));
    ExpectNodes(*OpenReader(m_Listener.path), m_Nodes);
}

TEST_F(ConversionThreads, DestroyingAWorkerMidConversionUnblocksTheFeeder)
{
    // Half of it shrinks: LZ4 blocks re-cut into a stored stream.
    m_Nodes = {{"CAB-big", CompressibleBytes(16u << 20), 4}, {"CAB-big.resS", RandomBytes(16u << 20), 0}};
    auto worker = std::make_unique<ArchiveConversionWorker>(&m_Listener, true);
    StartHeld(*worker, "lz4", kCompressionNone);
    Feeder feeder(*worker, m_Source, kPiece);
    WaitUntil([&] { return worker->IsFeederWaiting(); });
    worker.reset();
    feeder.Join();
    EXPECT_EQ(feeder.last.load(), -1);
    EXPECT_LT(feeder.fed.load() * uint64_t(kPiece), m_Source.size());
}

// The worker fails while the feeder waits for room: the whole stream is let go, so the waiting Write returns -1 having
// taken nothing more, and so does every later one.
TEST_F(ConversionThreads, AFailingWorkerReleasesAFeederWaitingForRoom)
{
    m_Nodes = {{"CAB-text", CompressibleBytes(1u << 20), 4}, {"CAB-noise", RandomBytes(2u << 20), 0}};
    ArchiveConversionWorker worker(&m_Listener, true);
    StartHeld(worker, "lz4", kCompressionNone, true);
    Feeder feeder(worker, m_Source, kPiece);
    WaitUntil([&] { return worker.IsFeederWaiting(); });
    const size_t fedWhenWaiting = feeder.fed.load();
    ASSERT_LT((1 + fedWhenWaiting) * uint64_t(kPiece), m_Source.size());
    ReportCapture quiet;
    worker.HoldForTesting(false);
    feeder.Join();
    EXPECT_EQ(feeder.last.load(), -1);
    EXPECT_EQ(feeder.fed.load(), fedWhenWaiting);
    EXPECT_EQ(worker.GetConvertedPosition(), 0u);
    EXPECT_EQ(worker.Write(m_Source.data(), kPiece), -1);
    EXPECT_FALSE(worker.Finish(nullptr));
}

// The fuzz program's seeds: a target byte and four piece-size bytes before bundles of every block compression.
TEST_F(ConvertingArchives, FuzzSeedsWrittenWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS names no folder";
    const std::vector<PackedArchiveNode> nodes = {{"CAB-1", CompressibleBytes(3000), 4},
                                                  {"CAB-1.resS", RandomBytes(700), 0}};
    struct Seed
    {
        const char* name;
        const char* kind;
        const char* compression;
        bool atEnd;
        uint8_t choice; // bit 0: LZ4 target; bits 1-3: block size 1024 << n
    } seeds[] = {
        {"none-front-to-lz4", "fs", "none", false, 1},
        {"lz4-end-copied", "fs", "lz4", true, 1},
        {"lz4-front-to-stored", "fs", "lz4", false, 0},
        {"lzma-end-to-lz4", "fs", "lzma", true, 1},
        {"lzma-streamed-front-to-lz4", "fs", "lzma-streamed", false, 3},
        {"web-to-stored", "web", "lzma", true, 0},
        {"raw-to-lz4", "raw", "none", false, 1},
    };
    for (const Seed& seed : seeds) {
        ArchivePackOptions options;
        options.kind = seed.kind;
        options.compression = seed.compression;
        options.blockInfoAtEnd = seed.atEnd;
        options.blockSize = 1024;
        const std::vector<uint8_t> archive = ReadBytes(Pack(nodes, options));
        ASSERT_FALSE(archive.empty());
        std::vector<uint8_t> bytes = {seed.choice, 3, 0, 17, 1};
        bytes.insert(bytes.end(), archive.begin(), archive.end());
        WriteFuzzSeed(folder, seed.name, bytes);
    }
}
} // namespace archive_conversion_tests
