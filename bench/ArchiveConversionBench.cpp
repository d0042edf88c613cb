// A 32 MB container fed to the conversion worker in 64 KB pieces, converted on the worker's own thread, against
// the least the same conversion must do: stored blocks re-cut into 128 KiB LZ4 blocks against LZ4_compress_default
// over the same blocks and write() of the results; LZ4 blocks copied unchanged against write() of the same bytes.
// Plain stored blocks already read in place for an LZ4 target and would be copied: the stored source's blocks are
// marked as LZMA blocks that LZMA could not shrink (kept as they are, read as they are), which are re-cut.
#include "Runtime/Archives/ArchiveConversionWorker.h"
#include "Runtime/Archives/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Tools/DataWriter/ArchivePacker.h"
#include "bench/BenchTimings.h"
#include "bench/WordText.h"

#include <fcntl.h>
#include <lz4.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
constexpr size_t kArchiveSize = 32u << 20;
constexpr size_t kPieceSize = 64u << 10;
constexpr uint32_t kBlockSize = 131072;

struct Fixture
{
    std::string folder;
    std::vector<uint8_t> stored; // stored blocks, the record at the front
    std::vector<uint8_t> lz4;    // LZ4 blocks, the record at the front
    std::vector<uint8_t> text;

    Fixture()
    {
        CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile), nullptr);
        char pattern[] = "/tmp/orbel-conversion-bench-XXXXXX";
        folder = mkdtemp(pattern);
        text = WordText(kArchiveSize);
        text.resize(kArchiveSize);
        stored = Pack("none");
        MarkStoredBlocksAsUnshrunkLZMA(stored);
        lz4 = Pack("lz4");
    }
    ~Fixture()
    {
        std::filesystem::remove_all(folder);
        DestroyFileSystem();
    }

    std::vector<uint8_t> Pack(const char* compression)
    {
        ArchivePackOptions options;
        options.compression = compression;
        options.blockSize = kBlockSize;
        options.blockInfoAtEnd = false;
        const std::string path = folder + "/" + compression + ".orbel";
        std::string error;
        if (!PackArchive({{"data", text, 0}}, options, path, error)) {
            std::fprintf(stderr, "packing failed: %s\n", error.c_str());
            std::exit(1);
        }
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void MarkStoredBlocksAsUnshrunkLZMA(std::vector<uint8_t>& bytes)
    {
        ArchiveStorageReader* reader = ArchiveStorageReader::Create();
        if (reader->Open((folder + "/none.orbel").c_str()) != 0)
            std::exit(1);
        const uint64_t record = ArchiveHeaderSize(reader->GetHeader());
        for (size_t i = 0; i < reader->GetBlocks().size(); ++i)
            bytes[record + 20 + i * 10 + 9] = kCompressionLZMA;
        reader->CloseFile();
        reader->Release();
    }

    std::string Output() const { return folder + "/out.orbel"; }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

class OutputListener : public ArchiveConversionListener
{
public:
    OutputListener(const std::string& path, uint32_t kind) : m_Path(path), m_Kind(kind) {}
    bool OnHeaderRead(ArchiveConversionWorker& worker, ArchiveStorageReader&) override
    {
        return worker.OpenOutput(m_Path.c_str(), m_Kind, kBlockSize);
    }
    bool OnDirectoryRead(ArchiveConversionWorker&, ArchiveStorageReader&) override { return true; }

private:
    std::string m_Path;
    uint32_t m_Kind;
};

// The worker's output is a whole archive again: its stream holds the text, checked at its middle, in blocks of the
// kind.
bool OutputHoldsText(uint32_t kind)
{
    const std::vector<uint8_t>& text = GetFixture().text;
    ArchiveStorageReader* reader = ArchiveStorageReader::Create();
    bool same = reader->Open(GetFixture().Output().c_str()) == 0 && reader->GetUncompressedSize() == text.size() &&
                !reader->GetBlocks().empty();
    for (const ArchiveBlock& block : same ? reader->GetBlocks() : ArchiveBlockList())
        same = same && block.CompressionKind() == kind;
    std::vector<uint8_t> middle(4096);
    uint64_t read = 0;
    same = same && reader->Read(text.size() / 2, middle.size(), middle.data(), &read) && read == middle.size() &&
           std::equal(middle.begin(), middle.end(), text.begin() + std::ptrdiff_t(text.size() / 2));
    reader->CloseFile();
    reader->Release();
    return same;
}

// What the last iteration wrote, when the plain side wrote it.
bool OutputHasSize(uint64_t size)
{
    std::error_code error;
    return std::filesystem::file_size(GetFixture().Output(), error) == size && !error;
}

void Convert(benchmark::State& state, const std::vector<uint8_t>& source, uint32_t kind)
{
    std::filesystem::remove(GetFixture().Output());
    OutputListener listener(GetFixture().Output(), kind);
    for (auto _ : state) {
        ArchiveConversionWorker worker(&listener, true);
        for (size_t at = 0; at < source.size(); at += kPieceSize) {
            if (worker.Write(source.data() + at, static_cast<uint32_t>(std::min(kPieceSize, source.size() - at))) < 0)
                return state.SkipWithError("write failed");
        }
        uint32_t crc = 0;
        if (!worker.Finish(&crc))
            return state.SkipWithError("finish failed");
    }
    CheckWork(state, OutputHoldsText(kind), "the converted archive holds the text in blocks of its kind");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}

void ReblockWorker(benchmark::State& state)
{
    Convert(state, GetFixture().stored, kCompressionLZ4);
}

// LZ4_compress_default over each 128 KiB block of the same data and write() of every result.
void ReblockPlain(benchmark::State& state)
{
    const std::vector<uint8_t>& text = GetFixture().text;
    std::vector<char> compressed(LZ4_compressBound(kBlockSize));
    std::filesystem::remove(GetFixture().Output());
    uint64_t written = 0;
    for (auto _ : state) {
        written = 0;
        const int descriptor = open(GetFixture().Output().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (size_t at = 0; at < text.size(); at += kBlockSize) {
            const int size = LZ4_compress_default(reinterpret_cast<const char*>(text.data() + at), compressed.data(),
                                                  static_cast<int>(std::min<size_t>(kBlockSize, text.size() - at)),
                                                  static_cast<int>(compressed.size()));
            if (size <= 0 || write(descriptor, compressed.data(), static_cast<size_t>(size)) != size)
                return close(descriptor), state.SkipWithError("compress failed");
            written += uint64_t(size);
        }
        close(descriptor);
    }
    CheckWork(state, written > 0 && OutputHasSize(written), "the last iteration wrote every compressed block");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(GetFixture().stored.size()));
}

void CopyWorker(benchmark::State& state)
{
    Convert(state, GetFixture().lz4, kCompressionLZ4);
}

void CopyPlain(benchmark::State& state)
{
    const std::vector<uint8_t>& source = GetFixture().lz4;
    std::filesystem::remove(GetFixture().Output());
    for (auto _ : state) {
        const int descriptor = open(GetFixture().Output().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (size_t at = 0; at < source.size(); at += kPieceSize) {
            const size_t size = std::min(kPieceSize, source.size() - at);
            if (write(descriptor, source.data() + at, size) != static_cast<ssize_t>(size))
                return close(descriptor), state.SkipWithError("write failed");
        }
        close(descriptor);
    }
    CheckWork(state, OutputHasSize(source.size()), "the last iteration wrote every byte");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}
} // namespace

BENCHMARK(ReblockWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReblockPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CopyWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CopyPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    RecordMainThread();
    GetFixture();
    return RunBenchProgram(argc, argv, [](const TimingReporter& reporter) {
        std::printf(
            "\nstored to 128 KiB LZ4 blocks: worker / LZ4_compress_default + write = %.2f (target at most 1.3)\n",
            reporter.Ratio("ReblockWorker/real_time", "ReblockPlain/real_time"));
        std::printf("LZ4 blocks copied: worker / write of the same bytes = %.2f (target at most 1.2)\n",
                    reporter.Ratio("CopyWorker/real_time", "CopyPlain/real_time"));
    });
}
